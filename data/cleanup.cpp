#include "data/cleanup.h"
#include "data/sql_names.h"

#include "data/engine.h"
#include "data/history.h"
#include "data/quick_index.h"
#include "data/query.h"
#include "data/schema.h"
#include "data/transfer.h"
#include "platform/error.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <algorithm>

namespace {
// A transaction of deletions takes about this long: the progress moves a
// few times a second while the commits stay a small share of the time.
constexpr qint64 kTransactionMs = 200;
constexpr int kFewestRows = 500;
constexpr int kMostRows = 100000;

qint64 rowsIn(Connection &c, const QString &table) { return rowCount(c, table); }

// Deletes the first `rows` rows of the table in key order in one
// transaction, committed before it returns; on a failure nothing of it is
// deleted. Returns how many rows went.
int deleteLeadingRows(Connection &c, const QString &table, int rows)
{
    const QString key = c.keyColumn(table);
    if (key.isEmpty())
        raiseError(QStringLiteral("Insufficient key column information for updating or refreshing"));
    int n = 0;
    c.inTransaction([&] {
        // The deletions are kept in the history like any other (on a server
        // its triggers keep them); the recycle bin is not filled.
        if (history::keptHere(c) && history::registerOf(table)) {
            if (c.engine().isServer()) {
                history::tellServer(c, QString());
            } else {
                Statement kept(c, QStringLiteral("INSERT INTO \"修改记录\" (\"时间\", \"工作站\", \"登记表\", \"记录号\", \"操作\") "
                                                 "SELECT $1, $2, $3, %2, $4 FROM %1 ORDER BY %2 LIMIT $5")
                                      .arg(quotedName(table), quotedName(key)));
                kept.bind(1, QDateTime::currentDateTime());
                kept.bind(2, history::deskIdentity());
                kept.bind(3, table);
                kept.bind(4, history::deletedAction());
                kept.bind(5, rows);
                kept.step();
            }
        }
        Statement st(c, QStringLiteral("DELETE FROM %1 WHERE %2 IN (SELECT %2 FROM %1 ORDER BY %2 LIMIT $1)")
                            .arg(quotedName(table), quotedName(key)));
        st.bind(1, rows);
        st.step();
        n = int(st.rowsChanged());
    });
    return n;
}
// The rows of other tables of the record database that point at records of
// `table` no longer there (the marks of matching) go with them.
void dropReferencesTo(Connection &c, const QString &table)
{
    for (const TableDef *t : schema::recordDatabase())
        for (const RecordReference &r : t->references) {
            if (table != QString::fromUtf8(r.table))
                continue;
            Statement st(c, QStringLiteral("DELETE FROM %1 WHERE %2 = $1 AND %3 NOT IN (SELECT %4 FROM %5)")
                                .arg(quotedName(QString::fromUtf8(t->name)), quotedName(QString::fromUtf8(r.whenColumn)),
                                     quotedName(QString::fromUtf8(r.column)), quotedName(c.keyColumn(table)), quotedName(table)));
            st.bind(1, QString::fromUtf8(r.whenValue));
            st.step();
        }
}
}  // namespace

EmptyingPass::EmptyingPass(std::vector<Table> tables) : m_tables(std::move(tables)) {}

void EmptyingPass::setTransactionRows(int rows)
{
    m_rows = std::max(1, rows);
    m_fixed = true;
}

void EmptyingPass::reopen(Table &t)
{
    if (t.query->selection() != t.whole)
        t.query->setSelection(t.whole);
    t.query->open();
}

bool EmptyingPass::step()
{
    if (m_finished)
        return false;
    if (!m_started) {
        // How many records the pass is about to delete, for the progress.
        m_total = 0;
        for (const Table &t : m_tables)
            m_total += rowsIn(*t.query->connection(), t.whole.table);
        m_started = true;
        m_finished = m_tables.empty();
        return !m_finished;
    }
    Table &t = m_tables[m_current];
    // The query lets go of whatever selection a screen had set.
    if (t.query->selection() != t.whole || t.query->isOpen())
        t.query->setSelection(t.whole);
    const int asked = m_rows;
    int n = 0;
    try {
        QElapsedTimer clock;
        clock.start();
        n = deleteLeadingRows(*t.query->connection(), t.whole.table, asked);
        m_deleted += n;
        // The table is empty: what pointed at its records goes too.
        if (n < asked) {
            dropReferencesTo(*t.query->connection(), t.whole.table);
            if (const TableDef *reg = history::registerOf(t.whole.table))
                quick::forgetRegister(*t.query->connection(), *reg);
        }
        if (!m_fixed && n == asked) {
            const qint64 ms = std::max<qint64>(1, clock.elapsed());
            m_rows = int(std::clamp<qint64>(qint64(n) * kTransactionMs / ms, kFewestRows, kMostRows));
        }
    } catch (const VError &) {
        // The screens show what is left.
        try {
            reopen(t);
        } catch (const VError &) {
            // the first error is the one to report
        }
        throw;
    }
    if (n < asked) {
        // The table is empty: the query holds it again.
        reopen(t);
        ++m_current;
        m_finished = m_current >= m_tables.size();
    }
    return !m_finished;
}
