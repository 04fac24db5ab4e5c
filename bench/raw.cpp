/*
 * Gives every figure the same raw-engine floors and the shared steps of a registration.
 * prepareOrFail feeds bareRead, plainRead and the callers' own statements, and bareRead, plainRead
 * and runDone each finalise the statement they step. registrationRow builds the cells and
 * registerAndRefresh writes them through a Query in the same column order that insertSql and
 * bindCell use on the floor's side. alternateRegistrations ties the two sides together for one
 * figure. OurDataModule points the program's global DM at its own data module for as long as it
 * lives.
 */
#include "bench/raw.h"

#include "data/dm.h"
#include "data/engine.h"
#include "data/query.h"
#include "data/schema.h"

#include <QStringList>
#include "platform/error.h"

namespace bench {

// Key columns are skipped, so the markers line up with the cells that registrationRow produces.
// With three non-key columns the values part reads "$1,$2,$3" when numbered and "?,?,?" otherwise,
// because each "$n" comes from the count of markers already added plus one.
QString insertSql(const TableDef &t, bool numbered)
{
    QStringList cols, marks;
    for (const ColumnDef &c : t.columns)
        if (c.kind != ColumnKind::Key) {
            cols << QStringLiteral("\"%1\"").arg(QString::fromUtf8(c.name));
            marks << (numbered ? QStringLiteral("$%1").arg(marks.size() + 1) : QStringLiteral("?"));
        }
    return QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
        .arg(QString::fromUtf8(t.name), cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
}

// `i` advances only over non-key columns, so `cells` must hold one cell per non-key column, in
// table order.
void registerAndRefresh(Query &q, const std::vector<Cell> &cells, const char *figure)
{
    const TableDef &t = schema::rentSeekers();
    q.insert();
    size_t i = 0;
    for (const ColumnDef &c : t.columns)
        if (c.kind == ColumnKind::CrossReference)  // the form writes the text "0"
            q.setColumn(QString::fromUtf8(c.name), QString::number(cells[i++].number));
        else if (c.kind != ColumnKind::Key)
            q.setColumn(QString::fromUtf8(c.name), cells[i++].toVariant(c.kind));
    // The refresh follows the post because the key check below reads the row as the refresh leaves
    // it.
    q.post();
    q.refresh();
    if (q.column(t.keyColumn()).isNull())
        raiseError(QStringLiteral("%1: the new row has no key after the refresh").arg(QLatin1String(figure)));
}

void alternateRegistrations(Figure &f, int rounds, Query &q,
                            const std::function<void(const std::vector<Cell> &)> &floorInsert)
{
    // Both sides draw from this one maker, so every round on either side gets a row of its own.
    RowMaker maker(4242);
    // Kept as a local so the pointer passed into registerAndRefresh stays valid for all rounds.
    const QByteArray figure = f.name.toUtf8();
    alternate(
        f, rounds,
        [&] {
            // The cells are built before t0, so making the row is never timed on either side.
            const std::vector<Cell> cells = registrationRow(maker);
            const double t0 = nowSeconds();
            registerAndRefresh(q, cells, figure.constData());
            return (nowSeconds() - t0) * 1000.0;
        },
        [&] {
            const std::vector<Cell> cells = registrationRow(maker);
            const double t0 = nowSeconds();
            floorInsert(cells);
            return (nowSeconds() - t0) * 1000.0;
        });
}

// On failure the engine's message is raised and no statement is returned.
sqlite3_stmt *prepareOrFail(sqlite3 *db, const QString &sql)
{
    const QByteArray s = sql.toUtf8();
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, s.constData(), int(s.size()), &st, nullptr) != SQLITE_OK)
        raiseError(QString::fromUtf8(sqlite3_errmsg(db)));
    return st;
}

void runDone(sqlite3 *db, sqlite3_stmt *st)
{
    // The statement is finalised before the result is checked, so it is freed even when the step
    // fails.
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        raiseError(QString::fromUtf8(sqlite3_errmsg(db)));
}

// Prepares the SQL and hands it to the statement overload, which finalises it.
size_t bareRead(sqlite3 *db, const QString &sql, size_t *bytes) { return bareRead(db, prepareOrFail(db, sql), bytes); }

size_t bareRead(sqlite3 *db, sqlite3_stmt *st, size_t *bytes)
{
    const int n = sqlite3_column_count(st);
    size_t rows = 0;
    size_t touched = 0;
    int rc;
    // Any result other than SQLITE_ROW ends the loop, and anything but SQLITE_DONE is then raised
    // after the statement has been freed.
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        for (int c = 0; c < n; ++c) {
            const unsigned char *t = sqlite3_column_text(st, c);
            const int len = sqlite3_column_bytes(st, c);
            // Adding each value's length and its first byte makes the loop read the text itself,
            // not only its size. For a value "ab", 2 plus the code of 'a' is added, and an empty
            // or null value adds 0.
            touched += size_t(len) + (t && len ? t[0] : 0);
        }
        ++rows;
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        raiseError(QString::fromUtf8(sqlite3_errmsg(db)));
    // The volatile store gives the sum a use, so the per-column reads cannot be dropped as work
    // with no effect.
    static volatile size_t sink;
    sink = touched;
    if (bytes)
        *bytes += touched;
    return rows;
}

void execOrFail(sqlite3 *db, const char *sql)
{
    char *err = nullptr;
    // When the engine gives no message, "error" is raised instead. The engine's buffer is freed
    // before raising because the text has already been copied into `m`.
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        const QString m = QString::fromUtf8(err ? err : "error");
        sqlite3_free(err);
        raiseError(m);
    }
}

OurDataModule::OurDataModule(const Connection &ours) : m_dm(std::make_unique<TDM>())
{
    // DM is set before connecting. If connecting throws, DM is cleared again so it does not point
    // at the module that `m_dm` destroys while unwinding.
    DM = m_dm.get();
    try {
        m_dm->ADOConnection1->setConnectionString(recordConnectionString(ours.databasePath()));
        m_dm->ADOConnection1->connect();
    } catch (...) {
        DM = nullptr;
        throw;
    }
}

// Only DM is cleared here. The module itself is destroyed afterwards by `m_dm`.
OurDataModule::~OurDataModule() { DM = nullptr; }

size_t plainRead(sqlite3 *db, const QString &sql, const Binds &binds, Values &out)
{
    sqlite3_stmt *st = prepareOrFail(db, sql);
    // Binds are placed by position from 1, each as text copied by the engine (SQLITE_TRANSIENT).
    for (size_t i = 0; i < binds.size(); ++i)
        sqlite3_bind_text(st, int(i) + 1, binds[i].data(), int(binds[i].size()), SQLITE_TRANSIENT);
    const int n = sqlite3_column_count(st);
    size_t rows = 0;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        for (int c = 0; c < n; ++c) {
            const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
            // The explicit length keeps embedded zero bytes, and a null value is stored as an
            // empty string. Each row appends exactly one string per column to `out`.
            out.emplace_back(t ? t : "", size_t(sqlite3_column_bytes(st, c)));
        }
        ++rows;
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        raiseError(QString::fromUtf8(sqlite3_errmsg(db)));
    return rows;
}

void bindCell(sqlite3_stmt *st, int index, const Cell &c)
{
    switch (c.kind) {
    case Cell::Null: sqlite3_bind_null(st, index); break;
    case Cell::Int: sqlite3_bind_int64(st, index, c.number); break;
    // SQLITE_TRANSIENT makes the engine copy the text, so `c` need not outlive the statement.
    case Cell::Text: sqlite3_bind_text(st, index, c.text.data(), int(c.text.size()), SQLITE_TRANSIENT); break;
    }
}

std::vector<Cell> registrationRow(RowMaker &maker)
{
    const TableDef &t = schema::rentSeekers();
    std::vector<Cell> cells = maker.row(t, 100000);
    size_t i = 0;
    for (const ColumnDef &c : t.columns) {
        if (c.kind == ColumnKind::Key)
            continue;
        // A null cell, or an empty one in a Label column, takes the first item of that column's
        // list, so every list reads as chosen.
        if (cells[i].kind == Cell::Null || (c.kind == ColumnKind::Label && cells[i].text.empty())) {
            cells[i].kind = Cell::Text;
            cells[i].text = listItems(QString::fromUtf8(c.name)).front();
        }
        // The house taken is always written as the number 0, whatever the maker produced.
        if (c.kind == ColumnKind::CrossReference) {
            cells[i].kind = Cell::Int;
            cells[i].number = 0;
        }
        ++i;
    }
    return cells;
}

}  // namespace bench
