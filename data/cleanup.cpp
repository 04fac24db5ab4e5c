#include "data/cleanup.h"

#include "data/engine.h"
#include "data/query.h"

#include <sqlcipher/sqlite3.h>

#include <algorithm>

namespace {
// A transaction of deletions takes about this long, so that the progress
// moves several times a second while commits stay a small share of the time.
constexpr qint64 kTransactionMs = 100;
constexpr int kFewestRows = 200;
constexpr int kMostRows = 50000;
}

EmptyingPass::EmptyingPass(std::vector<Table> tables) : m_tables(std::move(tables)) {}

void EmptyingPass::setTransactionRows(int rows)
{
    m_rows = std::max(1, rows);
    m_fixed = true;
}

bool EmptyingPass::step()
{
    if (m_finished)
        return false;
    if (!m_started) {
        // How many records the pass is about to delete, for the progress.
        m_total = 0;
        for (const Table &t : m_tables) {
            const QString table = Query::tableOf(t.sql);
            Statement st(*t.query->connection(),
                         QStringLiteral("SELECT count(*) FROM \"%1\"").arg(QString(table).replace(QLatin1Char('"'), QLatin1String("\"\""))));
            const qint64 n = st.step() ? sqlite3_column_int64(st.get(), 0) : 0;
            m_counted.push_back(n);
            m_total += n;
        }
        m_started = true;
        m_finished = m_tables.empty();
        return !m_finished;
    }
    Table &t = m_tables[m_current];
    if (!m_requeried) {
        t.query->requery(t.sql);
        m_total += t.query->recordCount() - m_counted[m_current];
        m_requeried = true;
    } else {
        QElapsedTimer clock;
        clock.start();
        const int n = t.query->removeLeading(m_rows);
        m_deleted += n;
        if (!m_fixed) {
            const qint64 ms = std::max<qint64>(1, clock.elapsed());
            m_rows = int(std::clamp<qint64>(qint64(n) * kTransactionMs / ms, kFewestRows, kMostRows));
        }
    }
    if (t.query->recordCount() == 0) {
        ++m_current;
        m_requeried = false;
        m_finished = m_current >= m_tables.size();
    }
    return !m_finished;
}
