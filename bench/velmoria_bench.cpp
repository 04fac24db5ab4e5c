// Benchmark of the record layer and the program against their floors.
//
// It makes its own registers (every table filled with realistic rows in one
// transaction, starting from the shipped empty record database), then times
// each figure on our side and on its floor in the same run, alternating,
// over several rounds, and prints the medians and their ratio. The floor is
// the raw SQLCipher C API on a copy of the same file with the same journal
// settings as our engine. The figures also go to a CSV file, written again
// after every figure; a figure that fails is reported as failed (in the
// table, the CSV and the exit status) and the others still run.
//
//   velmoria_bench [--rows N] [--rounds N] [--delete N (a fifth of the rows)] [--delete-chunks N]
//                  [--idle-seconds S] [--dir FOLDER] [--csv FILE] [--keep] [--registers FILE]
//                  [--only open,search,...,cleanup,timer,startup,open-bare,browse-show,
//                         grid-scroll,post-refresh,modify-refresh,delete-to-bin,export,matching,
//                         followups-detail,reminders,deal,statistics,
//                         server-open,server-post-refresh,change-seen,server-restore,backup-generation,
//                         quick-search,quick-registration,quick-search-server,million]
#include "bench/datagen.h"
#include "bench/daily_figure.h"
#include "bench/stats_figure.h"
#include "bench/matching_figure.h"
#include "bench/quick_figure.h"
#include "bench/measure.h"
#include "bench/million_figure.h"
#include "bench/raw.h"
#include "bench/windows.h"

#include "data/cleanup.h"
#include "data/dm.h"
#include "data/embedded.h"
#include "data/engine.h"
#include "data/query.h"
#include "data/schema.h"
#include "platform/error.h"
#include "platform/local_time.h"
#include "reportengine/preview.h"
#include "reportengine/report.h"
#include "reports/query_source.h"
#include "reports/report_holders.h"
#include "ui/style.h"

#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <limits>
#include <stdexcept>

using namespace bench;

namespace bench {
// bench/export_figure.cpp: the registers out to CSV and XLSX.
std::vector<Figure> exportFigures(Connection &ours, sqlite3 *floor, int rounds, const QString &dir);
Figure openBareFigure(Connection &ours, sqlite3 *floor, int rounds);
Figure browseShowFigure(Connection &ours, sqlite3 *floor, int rounds);
Figure gridScrollFigure(Connection &ours, int rounds);
Figure postRefreshFigure(Connection &ours, sqlite3 *floor, int rounds);
Figure modifyRefreshFigure(Connection &ours, sqlite3 *floor, int rounds);
Figure deleteToBinFigure(Connection &ours, sqlite3 *floor, int rounds);
// bench/server_figures.cpp: the rent-seekers on a PostgreSQL server.
Figure serverOpenFigure(const QString &registers, int rounds);
Figure serverPostRefreshFigure(const QString &registers, int rounds);
Figure changeSeenFigure(const QString &registers, int rounds);
Figure serverRestoreFigure(const QString &registers, int rounds);
// bench/backup_figure.cpp: a backup generation against the bare online backup.
Figure backupGenerationFigure(Connection &ours, sqlite3 *floor, int rounds, const QString &dir);
}

namespace {

// The run's settings, filled from the command line in main; these defaults are what a run without
// options uses, except deleteRows, which main sets to rows / 5 when --delete is absent (100000
// rows give a pass of 20000).
struct Options {
    int rows = 100000;
    int rounds = 5;
    int deleteRows = 0;   // a fifth of the rows unless given
    // The deletion pass is split into this many chunks, alternating between our side and the
    // floor; each deletes deleteRows / deleteChunks rows, so a remainder is never deleted (10 rows
    // in 4 chunks delete 2 per chunk, 8 in all).
    int deleteChunks = 4;
    // Passed to countTimerFigure as the number of idle seconds over which the count timers' CPU
    // time is taken.
    double idleSeconds = 10;
    QString dir;
    // A relative name, so the CSV lands in the current working folder unless a path is given.
    QString csv = QStringLiteral("velmoria_bench.csv");
    // The folder whose house.mdb is copied as the empty starting point of the registers, here and
    // for the million figure's small registers.
    QString shipped;
    bool keep = false;
    QString registers;   // registers made before, used instead of making them
};

// The rent-seeker table, read whole by the open, memory, deletion, registration and report
// figures.
const QString kSeekerTable = QStringLiteral("求租人信息表");
const QString kSelectSeekers = QStringLiteral("select * from 求租人信息表");
// Every criterion is a LIKE over a named parameter; the floor binds the same SQL by position, so
// the placeholders must stay in the order of kSearchParams.
const QString kSearchSeekers = QStringLiteral(
    "select * from 求租人信息表 where 姓名 like:name and 性别 like:sex and 年龄 like:age and 籍贯 like:jiguan and "
    "身份证号 like:shenfenzheng and 合租情况 like:hezu and 婚姻状况 like:hunying and 联系电话 like:dianhua and "
    "工作 like:gongzuo");
// Index i names the parameter that criterion i of searchFigure fills, so a criteria vector may
// hold at most nine entries; every caller passes exactly nine.
const char *const kSearchParams[] = {"name", "sex", "age", "jiguan", "shenfenzheng", "hezu", "hunying", "dianhua", "gongzuo"};

// Ends the figure being taken (or, before the figures, the run) with the
// reason.
[[noreturn]] void fail(const QString &what) { raiseError(what); }

// --- the floor: the raw engine --------------------------------------------------

struct RawDb {
    // Owned by this object and closed by the destructor; null until the open succeeds.
    sqlite3 *db = nullptr;
    // A floor connection on an existing file, with the settings of our engine; any failure here
    // throws through fail.
    explicit RawDb(const QString &path)
    {
        // Without SQLITE_OPEN_CREATE the file must already exist, so every caller copies the
        // registers into place first.
        if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            fail(QStringLiteral("cannot open %1").arg(path));
        // The journal settings and the search matching of our engine.
        exec("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; PRAGMA foreign_keys=OFF;");
        // Without the record matching the floor's LIKE searches would not find what ours finds,
        // and the row-count checks of the search figures would fail.
        installRecordMatching(db);
        // A locked database is retried for up to 2000 ms before a statement reports busy.
        sqlite3_busy_timeout(db, 2000);
    }
    // close_v2 lets the handle go even if a statement is still open, finishing the close once that
    // statement is finalized.
    ~RawDb() { sqlite3_close_v2(db); }
    // Runs one or several statements; any error ends the figure being taken with SQLite's message.
    void exec(const char *sql)
    {
        char *err = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            // The message is copied before sqlite3_free releases it; when SQLite left no message
            // the connection's last error text is used instead.
            const QString m = QString::fromUtf8(err ? err : sqlite3_errmsg(db));
            sqlite3_free(err);
            fail(m);
        }
    }
    // Returns a prepared statement that the caller must finalize; a failed preparation throws
    // instead of returning null.
    sqlite3_stmt *prepare(const QString &sql) const
    {
        return prepareOrFail(db, sql);
    }
};

QString pragmaText(sqlite3 *db, const char *pragma)
{
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, pragma, -1, &st, nullptr);
    QString v;
    // sqlite3_finalize accepts a null statement, so a failed preparation still reaches the
    // finalize below without harm.
    if (st && sqlite3_step(st) == SQLITE_ROW)
        v = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return v;
}

// The UTF-8 bytes of every value of a result, each value in its text form.
long long valueBytes(const RawDb &raw, const QString &sql)
{
    // The statement is stepped to its end; each non-null value adds its size, NULLs add nothing.
    sqlite3_stmt *st = raw.prepare(sql);
    const int n = sqlite3_column_count(st);
    long long total = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
        for (int c = 0; c < n; ++c)
            if (sqlite3_column_type(st, c) != SQLITE_NULL) {
                // The value is fetched as text first, so the size read next is that of its UTF-8
                // text form; an integer 12345 counts 5 bytes.
                sqlite3_column_text(st, c);
                total += sqlite3_column_bytes(st, c);
            }
    sqlite3_finalize(st);
    return total;
}

// --- the data -------------------------------------------------------------------

void makeRegisters(const QString &path, int rows)
{
    // Every record table is filled through one raw connection, all inside a single transaction
    // committed at the end.
    RawDb raw(path);
    raw.exec("BEGIN");
    // The same seed on every call, so the rows made depend only on the table and the row count.
    RowMaker maker(20240601);
    for (const TableDef *t : schema::recordTables()) {
        // One prepared insert per table, reset after each row; bindCell fills parameters from 1 in
        // cell order, so the cells must follow the columns of insertSql.
        sqlite3_stmt *st = raw.prepare(insertSql(*t));
        for (int r = 0; r < rows; ++r) {
            const std::vector<Cell> cells = maker.row(*t, rows);
            for (size_t i = 0; i < cells.size(); ++i)
                bindCell(st, int(i) + 1, cells[i]);
            // A failing insert throws out of the open transaction; the RawDb destructor then
            // closes the connection.
            if (sqlite3_step(st) != SQLITE_DONE)
                fail(QString::fromUtf8(sqlite3_errmsg(raw.db)));
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    }
    // A single commit for all tables keeps the generation to one journal write, instead of one per
    // row.
    raw.exec("COMMIT");
}

// A record connection on `path` as the program opens it; the caller owns it and must keep it alive
// while queries use it.
std::unique_ptr<Connection> ourConnection(const QString &path)
{
    auto c = std::make_unique<Connection>();
    c->setConnectionString(recordConnectionString(path));
    // Every table the program's own connection holds (the recycle bin and
    // the history among them), so that a write costs what it costs there.
    c->setRequiredTables(schema::recordDatabase());
    // Connects only after the connection string and required tables are set.
    c->connect();
    return c;
}

// Seconds to milliseconds: 0.0123 s gives 12.3 ms.
double ms(double seconds) { return seconds * 1000.0; }

// --- the figures ----------------------------------------------------------------

Figure openFigure(Connection &ours, const RawDb &floor, const Options &o)
{
    // Times opening the whole rent-seeker table through Query against a bare read of the same SQL,
    // alternating over o.rounds rounds.
    Figure f;
    f.name = QStringLiteral("open");
    f.unit = QStringLiteral("ms");
    f.ours = QStringLiteral("Query::open of \"%1\"").arg(kSelectSeekers);
    f.floor = QStringLiteral("prepare/step loop over the same SQL copying every value into a std::string");
    f.goal = 1.5;
    f.goalText = QStringLiteral("<= 1.5x");
    size_t floorRows = 0;
    int ourRows = 0, columns = 0;
    alternate(
        f, o.rounds,
        [&] {
            // The query is built before the clock starts; only open and the record count are
            // timed.
            Query q(&ours, kSelectSeekers, kSeekerTable);
            const double t0 = nowSeconds();
            q.open();
            ourRows = q.recordCount();
            const double t1 = nowSeconds();
            // Read after t1, so the column count is outside the timed span.
            columns = q.columnCount();
            return ms(t1 - t0);
        },
        [&] {
            Values values;
            const double t0 = nowSeconds();
            // No binds: the plain select has no parameters; plainRead returns the number of rows
            // read.
            floorRows = plainRead(floor.db, kSelectSeekers, {}, values);
            return ms(nowSeconds() - t0);
        });
    // The figure is void unless both sides read the same number of rows.
    if (size_t(ourRows) != floorRows)
        fail(QStringLiteral("open: ours read %1 rows, the floor %2").arg(ourRows).arg(floorRows));
    f.note = QStringLiteral("%1 rows, %2 columns").arg(ourRows).arg(columns);
    return f;
}

// Times a rent-seeker search; each criterion becomes a LIKE pattern bound by name on our side and
// by position on the floor.
Figure searchFigure(Connection &ours, const RawDb &floor, const Options &o, const QString &label,
                    const std::vector<QString> &criteria)
{
    Figure f;
    f.name = label;
    f.unit = QStringLiteral("ms");
    QStringList shown;
    Query::Params params;
    Binds binds;
    for (size_t i = 0; i < criteria.size(); ++i) {
        // Criteria are wrapped in %, so "王" becomes "%王%" and an empty criterion becomes "%%",
        // matching any non-null value.
        const QString pattern = QStringLiteral("%") + criteria[i] + QStringLiteral("%");
        params.emplace_back(QString::fromLatin1(kSearchParams[i]), pattern);
        binds.push_back(pattern.toStdString());
        shown << QStringLiteral("%1=\"%2\"").arg(QString::fromLatin1(kSearchParams[i]), pattern);
    }
    // The figure's text lists each parameter with its pattern, as name="%王%".
    f.ours = QStringLiteral("Query::requery with the rent-seeker search SQL, %1").arg(shown.join(QLatin1Char(' ')));
    f.floor = QStringLiteral("the same SQL and bindings, plain loop copying every value into a std::string");
    f.goal = 1.3;
    f.goalText = QStringLiteral("<= 1.3x");
    size_t floorRows = 0;
    int ourRows = 0;
    alternate(
        f, o.rounds,
        [&] {
            // A fresh query over the plain select each round; requery then replaces its SQL with
            // the search and its parameters.
            Query q(&ours, kSelectSeekers, kSeekerTable);
            const double t0 = nowSeconds();
            q.requery(kSearchSeekers, params, kSeekerTable);
            // recordCount is inside the timed span, as the search window needs it.
            ourRows = q.recordCount();
            return ms(nowSeconds() - t0);
        },
        [&] {
            Values values;
            const double t0 = nowSeconds();
            floorRows = plainRead(floor.db, kSearchSeekers, binds, values);
            return ms(nowSeconds() - t0);
        });
    // A search that finds a different number of rows on each side fails the figure, whatever the
    // times.
    if (size_t(ourRows) != floorRows)
        fail(QStringLiteral("%1: ours found %2 rows, the floor %3").arg(label).arg(ourRows).arg(floorRows));
    f.note = QStringLiteral("%1 rows found").arg(ourRows);
    return f;
}

// The search as the search window runs it: re-query, count, refresh.
Figure searchWindowFigure(Connection &ours, const RawDb &floor, const Options &o)
{
    // Runs the plain search first for its row check and its ours/floor texts, then drops its
    // samples and times the window's sequence in their place.
    Figure f = searchFigure(ours, floor, o, QStringLiteral("search+refresh"), std::vector<QString>(9));
    f.ours = QStringLiteral("as the search window does it: Query::requery, recordCount, refresh; all nine criteria empty");
    f.oursSamples.clear();
    f.floorSamples.clear();
    Query::Params params;
    Binds binds;
    for (const char *p : kSearchParams) {
        // Every parameter gets "%%", the same pattern an empty criterion gives in searchFigure.
        params.emplace_back(QString::fromLatin1(p), QStringLiteral("%%"));
        binds.emplace_back("%%");
    }
    alternate(
        f, o.rounds,
        [&] {
            Query q(&ours, kSelectSeekers, kSeekerTable);
            const double t0 = nowSeconds();
            q.requery(kSearchSeekers, params, kSeekerTable);
            (void)q.recordCount();
            // refresh is timed on our side only; the floor still does a single read, so the
            // refresh's cost shows in the ratio.
            q.refresh();
            return ms(nowSeconds() - t0);
        },
        [&] {
            Values values;
            const double t0 = nowSeconds();
            plainRead(floor.db, kSearchSeekers, binds, values);
            return ms(nowSeconds() - t0);
        });
    return f;
}

// Times registering one new rent-seeker on a query holding the whole table against one bare INSERT
// plus a full read.
Figure registrationFigure(Connection &ours, const RawDb &floor, const Options &o)
{
    Figure f;
    f.name = QStringLiteral("registration");
    f.unit = QStringLiteral("ms");
    f.ours = QStringLiteral("insert, setColumn for all 25 columns, post, refresh on a query holding the whole table");
    f.floor = QStringLiteral("one plain INSERT of the same values plus a plain full read");
    f.goal = 1.3;
    f.goalText = QStringLiteral("<= 1.3x");
    // The table definition that insertSql turns into the floor's INSERT.
    const TableDef &t = schema::rentSeekers();
    // A separate seed from the one that made the registers.
    RowMaker maker(777);
    // Opened once outside the rounds; each round registers a row through it, so it grows by one
    // row a round.
    Query q(&ours, kSelectSeekers, kSeekerTable);
    q.open();
    const QString sql = insertSql(t);
    int lastRows = 0;
    alternate(
        f, o.rounds,
        [&] {
            // Each side makes its row before its clock starts, so only the write and the read are
            // timed.
            const std::vector<Cell> cells = registrationRow(maker);
            const double t0 = nowSeconds();
            // Registers the row and refreshes the query; the label names the figure in its errors.
            registerAndRefresh(q, cells, "registration");
            const double t1 = nowSeconds();
            // Taken after t1, so the count is untimed; it feeds the note.
            lastRows = q.recordCount();
            return ms(t1 - t0);
        },
        [&] {
            const std::vector<Cell> cells = registrationRow(maker);
            Values values;
            const double t0 = nowSeconds();
            // The prepare is inside the timed span, and the INSERT runs in autocommit, its own
            // transaction.
            sqlite3_stmt *st = floor.prepare(sql);
            for (size_t i = 0; i < cells.size(); ++i)
                bindCell(st, int(i) + 1, cells[i]);
            if (sqlite3_step(st) != SQLITE_DONE)
                fail(QString::fromUtf8(sqlite3_errmsg(floor.db)));
            sqlite3_finalize(st);
            // The full read stands for our refresh of the whole table after the post.
            plainRead(floor.db, kSelectSeekers, {}, values);
            return ms(nowSeconds() - t0);
        });
    f.note = QStringLiteral("the query held %1 rows after the last round").arg(lastRows);
    return f;
}

// Record-by-record deletion through a query (the detail windows' delete, one
// row after another): the query holds the whole table and its first row is
// deleted again and again. Both sides delete the same number of rows, in
// chunks that alternate between them, so that both meet the same disk.
Figure deletionFigure(Connection &ours, const RawDb &floor, const Options &o)
{
    // Rows per chunk: 20000 rows in 4 chunks give 5000.
    Figure f;
    const int chunk = o.deleteRows / o.deleteChunks;
    f.name = QStringLiteral("deletion pass");
    f.unit = QStringLiteral("ms");
    f.ours = QStringLiteral("%1 rows deleted one at a time through Query (first, remove) on a query holding the whole "
                            "table; timed in %2 chunks of %3 rows")
                 .arg(chunk * o.deleteChunks)
                 .arg(o.deleteChunks)
                 .arg(chunk);
    f.floor = QStringLiteral("plain loop of DELETE by key over as many rows, each its own transaction, same journal "
                             "settings, same chunks");
    f.goal = 1.3;
    f.goalText = QStringLiteral("<= 1.3x");
    const QString key = schema::rentSeekers().keyColumn();
    // A query over the whole table whose first row is removed again and again.
    Query q(&ours, kSelectSeekers, kSeekerTable);
    q.open();
    const int before = q.recordCount();
    // The chunks count as the rounds here, so each sample is the time of one chunk.
    alternate(
        f, o.deleteChunks,
        [&] {
            const double t0 = nowSeconds();
            for (int i = 0; i < chunk; ++i) {
                // Moving to the first row before each removal makes every removal delete the
                // current first row.
                q.first();
                q.remove();
            }
            return ms(nowSeconds() - t0);
        },
        [&] {
            // The floor's keys for this chunk are read before its clock starts; rows deleted in
            // earlier chunks are gone, so each chunk gets new keys.
            std::vector<sqlite3_int64> keys;
            {
                sqlite3_stmt *st = floor.prepare(QStringLiteral("select \"%1\" from 求租人信息表 limit %2").arg(key).arg(chunk));
                while (sqlite3_step(st) == SQLITE_ROW)
                    keys.push_back(sqlite3_column_int64(st, 0));
                sqlite3_finalize(st);
            }
            const double t0 = nowSeconds();
            // Each DELETE runs in autocommit, one transaction per row, as each removal of ours is.
            sqlite3_stmt *st = floor.prepare(QStringLiteral("DELETE FROM 求租人信息表 WHERE \"%1\" = ?").arg(key));
            for (sqlite3_int64 k : keys) {
                sqlite3_bind_int64(st, 1, k);
                if (sqlite3_step(st) != SQLITE_DONE)
                    fail(QString::fromUtf8(sqlite3_errmsg(floor.db)));
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
            return ms(nowSeconds() - t0);
        },
        false);
    // Our query must have lost exactly the rows of all chunks; anything else fails the figure.
    if (q.recordCount() != before - chunk * o.deleteChunks)
        fail(QStringLiteral("deletion pass: %1 rows left of %2").arg(q.recordCount()).arg(before));
    // Sums of all chunk samples give the whole pass: 4 chunks of 10000 ms make 40.0 s, and over
    // 20000 rows that is 2.00 ms per row.
    double oursTotal = 0, floorTotal = 0;
    for (double x : f.oursSamples)
        oursTotal += x;
    for (double x : f.floorSamples)
        floorTotal += x;
    f.note = QStringLiteral("whole pass: ours %1 s, floor %2 s (%3 ms and %4 ms per row)")
                 .arg(oursTotal / 1000, 0, 'f', 1)
                 .arg(floorTotal / 1000, 0, 'f', 1)
                 .arg(oursTotal / (chunk * o.deleteChunks), 0, 'f', 2)
                 .arg(floorTotal / (chunk * o.deleteChunks), 0, 'f', 2);
    return f;
}

// The cleanup's pass as the wait window runs it, over every record of the
// four tables, each side on a fresh copy of the registers. The floor reads
// the keys beforehand, untimed, and deletes them by key in one transaction
// per table.
Figure cleanupFigure(const QString &dir, const QString &base, const Options &o)
{
    // Times emptying the four record tables, our side through EmptyingPass and the floor through
    // bare deletes, each round on fresh copies.
    Figure f;
    f.name = QStringLiteral("cleanup");
    f.unit = QStringLiteral("ms");
    f.ours = QStringLiteral("the cleanup pass (EmptyingPass, as the wait window runs it, without the window) over the "
                            "four table queries: each given its whole-table SQL, the table's rows deleted in key order "
                            "in bounded transactions, each committed, the query opened again; %1 rows per table")
                 .arg(o.rows);
    f.floor = QStringLiteral("plain loop of DELETE by key over the same rows inside one transaction per table, same "
                             "journal settings; keys read beforehand, untimed");
    f.goal = 2.0;
    f.goalText = QStringLiteral("<= 2x");
    const QStringList tables = {QStringLiteral("出租房信息表"), QStringLiteral("出售房信息表"),
                                QStringLiteral("求租人信息表"), QStringLiteral("求购人信息表")};
    // Both files sit in the run's folder and are removed once the figure ends.
    const QString oursPath = dir + QStringLiteral("/cleanup_ours.mdb");
    const QString floorPath = dir + QStringLiteral("/cleanup_floor.mdb");
    // Removes the copy left by the round before and its journal, copies the registers again and
    // gives the owner read and write.
    auto fresh = [&](const QString &path) {
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-journal"));
        if (!QFile::copy(base, path))
            fail(QStringLiteral("cannot copy the registers to %1").arg(path));
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    };
    // The key column of a record table by name; a name not in the schema throws, and fail never
    // returning lets the lambda's type come from the return.
    auto keyOf = [](const QString &table) {
        for (const TableDef *d : schema::recordTables())
            if (QString::fromUtf8(d->name) == table)
                return d->keyColumn();
        fail(QStringLiteral("no table %1").arg(table));
    };
    // Rows left in the four tables together; a table whose count cannot be prepared adds nothing.
    auto leftIn = [&](sqlite3 *db) {
        qint64 n = 0;
        for (const QString &t : tables) {
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(db, QStringLiteral("SELECT count(*) FROM \"%1\"").arg(t).toUtf8().constData(), -1, &st, nullptr);
            if (st && sqlite3_step(st) == SQLITE_ROW)
                n += sqlite3_column_int64(st, 0);
            sqlite3_finalize(st);
        }
        return n;
    };
    qint64 oursDeleted = 0, floorDeleted = 0;
    std::vector<double> transactions, countingMs;
    alternate(
        f, o.rounds,
        [&] {
            // A new copy and a new connection each round, so every round empties full tables.
            fresh(oursPath);
            std::unique_ptr<Connection> c = ourConnection(oursPath);
            std::vector<std::unique_ptr<Query>> queries;
            std::vector<EmptyingPass::Table> targets;
            for (const QString &t : tables) {
                // A selection of the whole table with no condition, given to both the query and
                // the pass.
                const Selection whole = Selection::of(t, QString());
                queries.push_back(std::make_unique<Query>(c.get(), whole));
                targets.push_back({queries.back().get(), whole});
            }
            // The pass owns the table list; the queries it points to live in `queries` until the
            // round ends.
            EmptyingPass pass(std::move(targets));
            int steps = 0;
            const double t0 = nowSeconds();
            pass.step();   // the count of the records first
            countingMs.push_back(ms(nowSeconds() - t0));
            // Every further step does part of the deletion; the loop ends at the step that returns
            // false.
            while (pass.step())
                ++steps;
            const double t1 = nowSeconds();
            // Counts the steps that returned true plus the final one that returned false.
            transactions.push_back(steps + 1);
            // The check runs after t1, so counting the remaining rows is untimed.
            if (leftIn(c->handle()) != 0)
                fail(QStringLiteral("cleanup: ours left rows behind"));
            // The pass's own count of deleted rows, compared with the floor's at the end.
            oursDeleted = pass.deleted();
            return ms(t1 - t0);
        },
        [&] {
            fresh(floorPath);
            RawDb raw(floorPath);
            // One key list per table, in the order of `tables`, read before the clock starts.
            std::vector<std::vector<sqlite3_int64>> keys;
            for (const QString &t : tables) {
                keys.emplace_back();
                sqlite3_stmt *st = raw.prepare(QStringLiteral("select \"%1\" from \"%2\"").arg(keyOf(t), t));
                while (sqlite3_step(st) == SQLITE_ROW)
                    keys.back().push_back(sqlite3_column_int64(st, 0));
                sqlite3_finalize(st);
            }
            floorDeleted = 0;
            const double t0 = nowSeconds();
            // One transaction per table; the count of deletes done is kept for the comparison
            // below.
            for (int i = 0; i < tables.size(); ++i) {
                raw.exec("BEGIN");
                sqlite3_stmt *st = raw.prepare(QStringLiteral("DELETE FROM \"%1\" WHERE \"%2\" = ?").arg(tables[i], keyOf(tables[i])));
                for (sqlite3_int64 k : keys[size_t(i)]) {
                    sqlite3_bind_int64(st, 1, k);
                    if (sqlite3_step(st) != SQLITE_DONE)
                        fail(QString::fromUtf8(sqlite3_errmsg(raw.db)));
                    sqlite3_reset(st);
                    ++floorDeleted;
                }
                sqlite3_finalize(st);
                raw.exec("COMMIT");
            }
            const double t1 = nowSeconds();
            if (leftIn(raw.db) != 0)
                fail(QStringLiteral("cleanup: the floor left rows behind"));
            return ms(t1 - t0);
        },
        false);
    // The copies are removed before the comparison, so a failing check leaves no files behind.
    QFile::remove(oursPath);
    QFile::remove(floorPath);
    // Both sides must have deleted the same number of rows in their last round.
    if (oursDeleted != floorDeleted)
        fail(QStringLiteral("cleanup: ours deleted %1 rows, the floor %2").arg(oursDeleted).arg(floorDeleted));
    f.note = QStringLiteral("%1 rows deleted per round on each side; ours in %2 transactions (median), after counting "
                            "the records in %3 ms (median); each round starts from a fresh copy of the registers")
                 .arg(oursDeleted)
                 .arg(median(transactions), 0, 'f', 0)
                 .arg(median(countingMs), 0, 'f', 1);
    return f;
}

// Compares the resident memory an open query adds with the text size of the values it holds; taken
// directly, without alternating.
Figure memoryFigure(Connection &ours, const RawDb &floor, const Options &o)
{
    Figure f;
    f.name = QStringLiteral("memory");
    f.unit = QStringLiteral("MB");
    f.ours = QStringLiteral("resident bytes added by an open query holding the whole rent-seeker table");
    f.floor = QStringLiteral("the UTF-8 bytes of its values (each value in its text form)");
    // The system load at the time of taking, kept with the figure.
    f.load = loadAverage();
    const double mb = 1024.0 * 1024.0;
    // The value bytes are read once through the floor's file; they do not change between rounds.
    const long long values = valueBytes(floor, kSelectSeekers);
    int rows = 0;
    {
        Query warm(&ours, kSelectSeekers, kSeekerTable);  // fills the engine's page cache first
        warm.open();
        rows = warm.recordCount();
    }
    // At least three samples, otherwise half the rounds: 5 rounds give 3, 10 give 5.
    for (int r = 0; r < std::max(3, o.rounds / 2); ++r) {
        Query q(&ours, kSelectSeekers, kSeekerTable);
        // The difference in resident bytes around one open; each query is destroyed at the end of
        // its round.
        const long long before = residentBytes();
        q.open();
        const long long after = residentBytes();
        f.oursSamples.push_back(double(after - before) / mb);
        // The floor sample is the same value every round.
        f.floorSamples.push_back(double(values) / mb);
    }
    // The limit: twice the value bytes plus 64 bytes a row; 50 MB of values over 100000 rows give
    // 100 MB + 6.1 MB = 106.1 MB.
    f.limitValue = (2.0 * double(values) + 64.0 * rows) / mb;
    f.goalText = QStringLiteral("<= 2x values + 64 B/row = %1 MB").arg(f.limitValue, 0, 'f', 1);
    // Marks the figure as a measured quantity against limitValue rather than a timing against a
    // goal ratio.
    f.measured = true;
    // The last value turns the median back from MB into bytes per row.
    f.note = QStringLiteral("%1 rows; %2 bytes of values, %3 bytes per row; ours %4 bytes per row")
                 .arg(rows)
                 .arg(values)
                 .arg(double(values) / rows, 0, 'f', 1)
                 .arg(f.oursMedian() * mb / rows, 0, 'f', 1);
    return f;
}

// --- the print-outs --------------------------------------------------------------

// The rent-seeker report's layout as its holder reads it.
const rpt::ReportDefinition &seekerReport()
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static TForm_out_qiouzuren holder;
    return holder.definition();
}

// The floor of the report figures: the same text items, drawn with a bare
// QPainter into one QPicture per page, the pages cut as the report cuts them.
struct BareReport {
    // References only: the definition and the query must outlive this object.
    const rpt::ReportDefinition &def;
    const Query &q;
    // One font per entry of def.fonts, resolved once; items select one by their font index.
    std::vector<QFont> fonts;
    // Indexes follow def.detail.items, so columns[k] belongs to item k.
    std::vector<int> columns;   // per detail item: its column, -1 for a literal
    explicit BareReport(const rpt::ReportDefinition &d, const Query &query) : def(d), q(query)
    {
        // Resolving fonts here keeps the conversion out of every timed page.
        for (const rpt::FontSpec &f : def.fonts)
            fonts.push_back(f.font());
        for (const rpt::BandItem &it : def.detail.items)
            columns.push_back(it.kind == rpt::ItemKind::Field ? q.columnIndex(it.text) : -1);
    }
    // Draws every item of a band at `top` millimetres, converted to points; with a non-empty
    // `value` every item shows that value instead of its text.
    void drawBand(QPainter &p, const rpt::Band &band, double top, const QString &value) const
    {
        for (const rpt::BandItem &it : band.items) {
            p.setFont(fonts[size_t(it.font)]);
            p.setPen(def.fonts[size_t(it.font)].colour);
            // Millimetres become points by * 72 / 25.4: an item at 25.4 mm lands at 72 pt.
            p.drawText(QPointF((def.marginLeft + it.x) * 72 / 25.4, (top + it.y) * 72 / 25.4), value.isEmpty() ? it.text : value);
        }
    }
    // Draws page `page` of `report` (its record ranges) into a picture.
    void drawPage(QPicture &pic, const rpt::Report &report, int page) const
    {
        // The painter records into the picture and ends when it goes out of scope.
        QPainter p(&pic);
        drawPage(p, report, page);
    }
    // Draws it with `p`, in points.
    void drawPage(QPainter &p, const rpt::Report &report, int page) const
    {
        // The page's record ranges come from the report's own cut, so both sides lay out the same
        // records per page.
        const rpt::PageRecord &pr = report.pageRecord(page);
        // The title band only on pages whose record asks for it.
        if (pr.title)
            drawBand(p, def.title, def.marginTop, QString());
        // One block per record: block 2 with detailTop 30 mm and a detail height of 8 mm starts at
        // 46 mm.
        for (uint32_t b = 0; b < pr.blocks; ++b) {
            const int row = int(pr.firstRecord + b);
            const double top = pr.detailTop + b * def.detail.height;
            for (size_t k = 0; k < def.detail.items.size(); ++k) {
                const rpt::BandItem &it = def.detail.items[k];
                p.setFont(fonts[size_t(it.font)]);
                p.drawText(QPointF((def.marginLeft + it.x) * 72 / 25.4, (top + it.y) * 72 / 25.4),
                           columns[k] < 0 ? it.text : q.displayText(row, columns[k]));
            }
        }
        // A negative summaryTop means the page has no summary band.
        if (pr.summaryTop >= 0)
            drawBand(p, def.summary, pr.summaryTop, QStringLiteral("共有 %1个求租人").arg(report.recordCount()));
        // The footer sits its own height above the bottom margin: 297 - 10 - 8 = 279 mm on a 297
        // mm page; page numbers start at 1.
        drawBand(p, def.pageFooter, def.pageHeight - def.marginBottom - def.pageFooter.height,
                 QStringLiteral("第 %1 页").arg(page + 1));
    }
};

// Times laying out the whole rent-seeker report against drawing the same pages with a bare
// painter.
Figure reportLayoutFigure(Connection &ours, const Options &o)
{
    Figure f;
    f.name = QStringLiteral("report-layout");
    f.unit = QStringLiteral("ms");
    f.ours = QStringLiteral("Report::layout of the rent-seeker report over the open query (texts read, pages cut)");
    f.floor = QStringLiteral("the same text items drawn with a bare QPainter into one QPicture per page");
    f.goal = 1.5;
    f.goalText = QStringLiteral("<= 1.5x");
    Query q(&ours, kSelectSeekers, kSeekerTable);
    q.open();
    const rpt::ReportDefinition &def = seekerReport();
    const QuerySource source(q);
    // Laid out once, untimed; every floor round draws the pages this cut gives.
    const auto shape = rpt::Report::layout(def, source);   // the page cuts the floor follows
    const BareReport bare(def, q);
    int pages = 0;
    alternate(
        f, o.rounds,
        [&] {
            const double t0 = nowSeconds();
            // Only the layout is timed; the page count is read after t1.
            auto r = rpt::Report::layout(def, source);
            const double t1 = nowSeconds();
            pages = r->pageCount();
            return ms(t1 - t0);
        },
        [&] {
            // The pictures are made before the clock starts, one per page.
            std::vector<QPicture> pictures(size_t(shape->pageCount()));
            const double t0 = nowSeconds();
            for (int p = 0; p < shape->pageCount(); ++p)
                bare.drawPage(pictures[size_t(p)], *shape, p);
            return ms(nowSeconds() - t0);
        });
    // The record count is the query's row count, the page count that of our last round.
    f.note = QStringLiteral("%1 records, %2 pages").arg(q.rowCount()).arg(pages);
    return f;
}

// Times the road from layout to page 1 shown in a preview window against laying out and painting
// only page 1 into an image of the same size.
Figure reportFirstPageFigure(Connection &ours, const Options &o)
{
    Figure f;
    f.name = QStringLiteral("report-first-page");
    f.unit = QStringLiteral("ms");
    f.ours = QStringLiteral("from the print-out's layout to page 1 painted in a new preview window (offscreen)");
    f.floor = QStringLiteral("one page laid out (the report over the records of page 1) and drawn with a bare QPainter "
                             "into an image of the size the preview shows it");
    f.goal = 3;
    f.goalText = QStringLiteral("<= 3x");
    Query q(&ours, kSelectSeekers, kSeekerTable);
    q.open();
    const rpt::ReportDefinition &def = seekerReport();
    const QuerySource source(q);
    const BareReport bare(def, q);
    // The records that fill page 1, for the floor.
    rpt::TableSource onePage(q.columnNames());
    // The number of records on page 1 is taken from a layout made untimed, so the floor lays out
    // only those.
    const int perPage = int(rpt::Report::layout(def, source, QDateTime::currentDateTime(), true)->pageRecord(0).blocks);
    // Page 1's records are copied as display texts into a table source of the same columns.
    for (int row = 0; row < perPage; ++row) {
        QStringList texts;
        for (int c = 0; c < q.columnCount(); ++c)
            texts << q.displayText(row, c);
        onePage.addRow(texts);
    }
    // The page's size and scale on the screen, as the preview first shows it.
    double pixelsPerPoint = 1;
    QSize paper;
    {
        // One untimed preview gives the zoom and the page size in pixels for the floor's image.
        auto r = rpt::Report::layout(def, source, QDateTime::currentDateTime(), true);
        rpt::PreviewWindow w(r);
        w.showFirstPage(10000);
        // Pixels per millimetre from zoom and logical DPI: zoom 1 at 96 DPI gives 3.78, so
        // pixelsPerPoint is 1.33 and a 210 mm page is 794 pixels wide.
        const double pixelsPerMm = w.zoom() * w.logicalDpiX() / 25.4;
        pixelsPerPoint = pixelsPerMm * 25.4 / 72;
        paper = QSize(qRound(def.pageWidth * pixelsPerMm), qRound(def.pageHeight * pixelsPerMm));
        r->completeSnapshot();
        w.close();
    }
    // The same page only recorded, not drawn: what the floor was before it
    // drew the page's pixels, given in the note.
    std::vector<double> recorded;
    alternate(
        f, o.rounds,
        [&] {
            // Ours is timed from layout to page 1 on the screen; the check and closing the window
            // come after t1.
            const double t0 = nowSeconds();
            auto r = rpt::Report::layout(def, source, QDateTime::currentDateTime(), true);
            rpt::PreviewWindow w(r);
            w.showFirstPage(10000);
            const double t1 = nowSeconds();
            // A preview with no page would make the time meaningless, so the figure fails instead.
            if (!w.pageOnScreen())
                fail(QStringLiteral("report-first-page: the preview showed no page"));
            r->completeSnapshot();
            w.close();
            return ms(t1 - t0);
        },
        [&] {
            const double t0 = nowSeconds();
            // The floor's layout is over page 1's records only, then drawn into a white image at
            // the preview's scale.
            auto r = rpt::Report::layout(def, onePage);
            const double laidOut = nowSeconds() - t0;
            QImage image(paper, QImage::Format_RGB32);
            image.fill(Qt::white);
            {
                QPainter p(&image);
                p.setRenderHint(QPainter::TextAntialiasing);
                // The page is drawn in points, so the painter scales points to the preview's
                // pixels.
                p.scale(pixelsPerPoint, pixelsPerPoint);
                bare.drawPage(p, *r, 0);
            }
            const double t1 = nowSeconds();
            // Recording into a QPicture runs after t1, so it is only added to `recorded`, which
            // the note reports.
            QPicture pic;
            bare.drawPage(pic, *r, 0);
            recorded.push_back(ms(laidOut + nowSeconds() - t1));
            return ms(t1 - t0);
        });
    // The middle element after sorting; with an even count it takes the upper one, index 2 of 4.
    std::sort(recorded.begin(), recorded.end());
    const double recordedMedian = recorded.empty() ? 0 : recorded[recorded.size() / 2];
    f.note = QStringLiteral("%1 records; the rest of the texts are read after page 1 is on the screen; page %2x%3 pixels; "
                            "the page laid out and only recorded into a QPicture (no text shaped or drawn) took %4 ms")
                 .arg(q.rowCount())
                 .arg(paper.width())
                 .arg(paper.height())
                 .arg(recordedMedian, 0, 'f', 2);
    return f;
}

// A single export, reported as pages per second with no floor.
Figure reportPdfFigure(Connection &ours, const QString &dir)
{
    Figure f;
    f.name = QStringLiteral("report-pdf");
    f.unit = QStringLiteral("pages/s");
    f.ours = QStringLiteral("Report::exportPdf of the rent-seeker report (fonts embedded)");
    f.floor = QStringLiteral("none: reported");
    // The largest double as goal, so this figure is reported without a limit to meet.
    f.goal = std::numeric_limits<double>::max();
    f.goalText = QStringLiteral("reported");
    Query q(&ours, kSelectSeekers, kSeekerTable);
    q.open();
    auto r = rpt::Report::layout(seekerReport(), QuerySource(q));
    const QString file = dir + QStringLiteral("/seekers.pdf");
    f.load = loadAverage();
    const double t0 = nowSeconds();
    if (!r->exportPdf(file))
        fail(QStringLiteral("report-pdf: cannot write %1").arg(file));
    const double seconds = nowSeconds() - t0;
    // Pages over seconds: 300 pages in 2 s give 150 pages/s.
    f.oursSamples.push_back(r->pageCount() / seconds);
    f.measured = true;
    f.note = QStringLiteral("%1 pages in %2 s, %3 MB").arg(r->pageCount()).arg(seconds, 0, 'f', 1)
                 .arg(double(QFileInfo(file).size()) / 1048576.0, 0, 'f', 1);
    // The PDF is only measured, then removed.
    QFile::remove(file);
    return f;
}

// The processor's model name, the core count and the system's name; on a system without
// /proc/cpuinfo the model part stays empty.
QString machine()
{
    QString cpu;
    QFile f(QStringLiteral("/proc/cpuinfo"));
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith("model name")) {
                // The text after the first colon, trimmed of the surrounding blanks.
                cpu = QString::fromUtf8(line.mid(line.indexOf(':') + 1)).trimmed();
                break;
            }
    return QStringLiteral("%1, %2 cores, %3").arg(cpu).arg(QThread::idealThreadCount()).arg(QSysInfo::prettyProductName());
}

}  // namespace

int main(int argc, char **argv)
{
    // Windows are drawn offscreen unless the environment already chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The process reads the zone of local times as the program does.
    readLocalTimeZoneOnce();
    // The application must exist before the style is installed and any window is made.
    QApplication app(argc, argv);
    // The program's windows in the program's own style, as it shows them.
    style::installApplicationStyle();

    // Each option's help text names its default, which Options and the code below supply.
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Velmoria benchmark against the raw engine"));
    parser.addHelpOption();
    QCommandLineOption rowsOpt(QStringLiteral("rows"), QStringLiteral("Rows per table (100000)."), QStringLiteral("n"));
    QCommandLineOption roundsOpt(QStringLiteral("rounds"), QStringLiteral("Timed rounds per figure (5)."), QStringLiteral("n"));
    QCommandLineOption deleteOpt(QStringLiteral("delete"), QStringLiteral("Rows per deletion pass (a fifth of the rows)."), QStringLiteral("n"));
    QCommandLineOption deleteChunksOpt(QStringLiteral("delete-chunks"), QStringLiteral("Alternating chunks of the deletion pass (4)."), QStringLiteral("n"));
    QCommandLineOption idleOpt(QStringLiteral("idle-seconds"), QStringLiteral("Idle time for the count timers (10)."), QStringLiteral("s"));
    QCommandLineOption dirOpt(QStringLiteral("dir"), QStringLiteral("Folder for the data (a new temporary folder)."), QStringLiteral("folder"));
    QCommandLineOption csvOpt(QStringLiteral("csv"), QStringLiteral("CSV file (velmoria_bench.csv)."), QStringLiteral("file"));
    QCommandLineOption shippedOpt(QStringLiteral("shipped"), QStringLiteral("Folder of the shipped empty databases."), QStringLiteral("folder"));
    QCommandLineOption keepOpt(QStringLiteral("keep"), QStringLiteral("Keep the data folder."));
    QCommandLineOption registersOpt(QStringLiteral("registers"),
                                    QStringLiteral("Use these registers (a registers.mdb kept from a run of as many rows) instead of making them."),
                                    QStringLiteral("file"));
    QCommandLineOption onlyOpt(QStringLiteral("only"), QStringLiteral("Comma-separated figures to run (default: all)."), QStringLiteral("list"));
    parser.addOptions({rowsOpt, roundsOpt, deleteOpt, deleteChunksOpt, idleOpt, dirOpt, csvOpt, shippedOpt, keepOpt, registersOpt, onlyOpt});
    // process prints the help or the error and exits the process for --help and for unknown
    // options.
    parser.process(app);

    std::vector<Figure> figures;
    QStringList failed;
    // Errors here, before any figure runs, end the program with status 1 through the catch below.
    try {
        Options o;
        // A value that is not a number reads as 0 and is then rejected by the check below.
        if (parser.isSet(rowsOpt)) o.rows = parser.value(rowsOpt).toInt();
        if (parser.isSet(roundsOpt)) o.rounds = parser.value(roundsOpt).toInt();
        // The default comes from the rows just read: --rows 500 gives a pass of 100.
        o.deleteRows = parser.isSet(deleteOpt) ? parser.value(deleteOpt).toInt() : o.rows / 5;
        if (parser.isSet(deleteChunksOpt)) o.deleteChunks = parser.value(deleteChunksOpt).toInt();
        if (parser.isSet(idleOpt)) o.idleSeconds = parser.value(idleOpt).toDouble();
        if (parser.isSet(csvOpt)) o.csv = parser.value(csvOpt);
        // Without --shipped, the folder built in at compile time by VELMORIA_SHIPPED_DATA.
        o.shipped = parser.isSet(shippedOpt) ? parser.value(shippedOpt) : QStringLiteral(VELMORIA_SHIPPED_DATA);
        o.keep = parser.isSet(keepOpt);
        o.registers = parser.value(registersOpt);
        // Empty parts are dropped; names that match no figure select nothing and are not reported.
        QStringList only = parser.value(onlyOpt).split(QLatin1Char(','), Qt::SkipEmptyParts);
        // With no --only every figure runs.
        auto wanted = [&](const char *name) { return only.isEmpty() || only.contains(QString::fromLatin1(name)); };
        // rows below 5 make rows / 5 zero, so such a run fails here unless --delete gives a
        // positive pass.
        if (o.rows < 1 || o.rounds < 1 || o.deleteRows < 1 || o.deleteChunks < 1 || o.deleteRows < o.deleteChunks)
            fail(QStringLiteral("rows, rounds and deletions must be positive"));
        // The pass deletes from a table of `rows` rows, so it may not ask for more.
        if (o.deleteRows > o.rows)
            fail(QStringLiteral("the deletion passes would delete more rows than the table holds"));

        // Made even when --dir is given; it then stays unused and is removed when it goes out of
        // scope.
        QTemporaryDir temp(QDir::tempPath() + QStringLiteral("/velmoria_bench_XXXXXX"));
        QString dir;
        if (parser.isSet(dirOpt)) {
            dir = parser.value(dirOpt);
            // A folder given by --dir is created if needed and is never removed, whatever --keep
            // says.
            QDir().mkpath(dir);
        } else {
            if (!temp.isValid())
                fail(QStringLiteral("no temporary folder"));
            // Only a temporary folder is kept or removed by --keep.
            temp.setAutoRemove(!o.keep);
            dir = temp.path();
        }

        QTextStream out(stdout);
        // The header is printed now and written at the top of every CSV.
        const QString header = QStringLiteral("machine: %1\nload at start: %2\nrows per table: %3; rounds: %4; deletion pass: %5 rows per side in %6 chunks; data in %7")
                                   .arg(machine(), loadAverage())
                                   .arg(o.rows)
                                   .arg(o.rounds)
                                   .arg(o.deleteRows)
                                   .arg(o.deleteChunks)
                                   .arg(dir);
        out << header << '\n';
        out.flush();

        // The registers are made once into base; ours and the floor get byte-for-byte copies of
        // it.
        const QString base = dir + QStringLiteral("/registers.mdb");
        const QString oursPath = dir + QStringLiteral("/ours.mdb");
        const QString floorPath = dir + QStringLiteral("/floor.mdb");
        // Files left by an earlier run into the same folder would make QFile::copy fail, so they
        // are removed first.
        for (const QString &p : {base, oursPath, floorPath})
            QFile::remove(p);
        // The time printed below covers the copies as well as the generation.
        const double g0 = nowSeconds();
        if (!o.registers.isEmpty()) {
            // Registers made by an earlier run (its --keep), of as many rows.
            if (!QFile::copy(o.registers, base))
                fail(QStringLiteral("cannot copy %1").arg(o.registers));
            // The copy is made writable by its owner before it is used.
            QFile(base).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        } else {
            if (!QFile::copy(o.shipped + QStringLiteral("/house.mdb"), base))
                fail(QStringLiteral("cannot copy %1/house.mdb").arg(o.shipped));
            QFile(base).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            // Fills the copied empty database with o.rows rows in each record table.
            makeRegisters(base, o.rows);
        }
        // Both sides start from identical files.
        if (!QFile::copy(base, oursPath) || !QFile::copy(base, floorPath))
            fail(QStringLiteral("cannot copy the registers"));
        // Printed the same way whether the registers were made or copied.
        out << QStringLiteral("made %1 rows in each of the four tables in %2 s (%3 MB file)\n")
                   .arg(o.rows)
                   .arg(nowSeconds() - g0, 0, 'f', 1)
                   .arg(double(QFileInfo(base).size()) / 1048576.0, 0, 'f', 1);

        // Every figure runs, whatever became of the ones before it: one that
        // fails is kept as failed with its reason, and the CSV is written again
        // after each, so that nothing measured is lost.
        auto run = [&](const char *name, const std::function<Figure()> &fn) {
            // A figure not selected by --only is skipped without a line.
            if (!wanted(name))
                return;
            out << QStringLiteral("running %1 ...\n").arg(QString::fromLatin1(name));
            out.flush();
            try {
                // A figure that throws is caught here, so the figures after it still run.
                figures.push_back(fn());
            } catch (const std::exception &e) {
                // The benchmark's own errors carry their message; any other std::exception gives
                // its what() text.
                const auto *v = dynamic_cast<const VError *>(&e);
                Figure f;
                f.name = QString::fromLatin1(name);
                f.failure = v ? v->message() : QString::fromLocal8Bit(e.what());
                // The failed figure is kept in the table and the CSV with its reason.
                figures.push_back(f);
                failed << f.name;
                std::fprintf(stderr, "velmoria_bench: %s failed: %s\n", name, f.failure.toUtf8().constData());
            }
            // The CSV is rewritten after every figure, failed or not; its result is checked only
            // in the final write.
            writeCsv(o.csv, figures, header);
        };
        {
            // Both connections live only for the figures in this block and are closed before the
            // cleanup, timer and startup figures.
            std::unique_ptr<Connection> ours = ourConnection(oursPath);
            RawDb floor(floorPath);
            // Printing both sides' journal settings shows that they match before any figure is
            // taken.
            out << QStringLiteral("journal settings: ours journal_mode=%1 synchronous=%2; floor journal_mode=%3 synchronous=%4\n\n")
                       .arg(pragmaText(ours->handle(), "PRAGMA journal_mode"), pragmaText(ours->handle(), "PRAGMA synchronous"),
                            pragmaText(floor.db, "PRAGMA journal_mode"), pragmaText(floor.db, "PRAGMA synchronous"));
            out.flush();

            // The figures share the two files, so a figure's writes are seen by every figure after
            // it.
            run("open", [&] { return openFigure(*ours, floor, o); });
            run("search", [&] {
                return searchFigure(*ours, floor, o, QStringLiteral("search"), std::vector<QString>(9));
            });
            run("search-narrow", [&] {
                std::vector<QString> c(9);
                c[0] = QStringLiteral("王");
                c[1] = QStringLiteral("男");
                return searchFigure(*ours, floor, o, QStringLiteral("search (王, 男)"), c);
            });
            run("search-window", [&] { return searchWindowFigure(*ours, floor, o); });
            run("memory", [&] { return memoryFigure(*ours, floor, o); });
            // Adds a row to each side's table every round, so later figures read a table grown by
            // the rounds.
            run("registration", [&] { return registrationFigure(*ours, floor, o); });
            // Removes deleteRows rows from each side's rent-seeker table; every figure after it
            // reads the smaller table.
            run("deletion", [&] { return deletionFigure(*ours, floor, o); });
            run("report-layout", [&] { return reportLayoutFigure(*ours, o); });
            run("report-first-page", [&] { return reportFirstPageFigure(*ours, o); });
            run("report-pdf", [&] { return reportPdfFigure(*ours, dir); });
            // Two figures come back: the first is stored here directly, the second through run.
            run("export", [&] {
                std::vector<Figure> both = exportFigures(*ours, floor.db, o.rounds, dir);
                figures.push_back(both[0]);
                return both[1];
            });
            run("matching", [&] { return matchingFigure(*ours, floor.db, o.rounds); });
            run("followups-detail", [&] { return followUpsDetailFigure(*ours, floor.db, o.rows, o.rounds); });
            run("reminders", [&] { return remindersFigure(*ours, floor.db, o.rows, o.rounds); });
            run("deal", [&] { return dealFigure(*ours, floor.db, o.rows, o.rounds); });
            // Adds o.rows deals to both files when ours holds fewer.
            run("statistics", [&] { return statisticsFigure(*ours, floor.db, o.rows, o.rounds); });
            run("open-bare", [&] { return openBareFigure(*ours, floor.db, o.rounds); });
            run("browse-show", [&] { return browseShowFigure(*ours, floor.db, o.rounds); });
            run("grid-scroll", [&] { return gridScrollFigure(*ours, o.rounds); });
            run("post-refresh", [&] { return postRefreshFigure(*ours, floor.db, o.rounds); });
            run("modify-refresh", [&] { return modifyRefreshFigure(*ours, floor.db, o.rounds); });
            run("backup-generation", [&] { return backupGenerationFigure(*ours, floor.db, o.rounds, dir); });
            run("delete-to-bin", [&] { return deleteToBinFigure(*ours, floor.db, o.rounds); });
            run("quick-search", [&] {
                // Works from the base registers, not from the two shared files; the first figure
                // is stored directly, the other through run.
                std::vector<Figure> all = quickSearchFigures(base, dir, o.rounds);
                figures.push_back(all[0]);
                return all[1];
            });
            run("quick-registration", [&] { return quickRegistrationFigure(base, dir, o.rounds); });
            run("quick-search-server", [&] {
                // Only when more than one figure comes back is the first stored directly; the last
                // always goes through run.
                std::vector<Figure> all = quickSearchServerFigures(base, o.rounds);
                if (all.size() > 1)
                    figures.push_back(all[0]);
                return all.back();
            });
            // The server figures take the base registers' path and set up their own data from it.
            run("server-open", [&] { return serverOpenFigure(base, o.rounds); });
            run("server-post-refresh", [&] { return serverPostRefreshFigure(base, o.rounds); });
            run("change-seen", [&] { return changeSeenFigure(base, o.rounds); });
            run("server-restore", [&] { return serverRestoreFigure(base, o.rounds); });
            // Last: its registrations add rows to the server figures' register.
            run("million", [&] {
                // A second, smaller set of registers made from the shipped empty database in the
                // same folder.
                const QString small = dir + QStringLiteral("/registers-small.mdb");
                QFile::remove(small);
                if (!QFile::copy(o.shipped + QStringLiteral("/house.mdb"), small))
                    fail(QStringLiteral("cannot copy %1/house.mdb").arg(o.shipped));
                QFile(small).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
                MillionSetup m;
                m.rows = o.rows;
                // At most 10000 rows: 100000 rows give 10000, 500 give 500.
                m.smallRows = std::min(10000, o.rows);
                makeRegisters(small, m.smallRows);
                m.rounds = o.rounds;
                m.registers = base;
                m.smallRegisters = small;
                m.ours = ours.get();
                m.floor = floor.db;
                // The server's figures are appended after the local ones.
                std::vector<Figure> all = millionFigures(m);
                for (Figure &f : serverMillionFigures(base, o.rounds))
                    all.push_back(f);
                // The last figure goes back to run, which stores it and rewrites the CSV; all the
                // others are stored here in order.
                const Figure lastOne = all.back();
                all.pop_back();
                for (Figure &f : all)
                    figures.push_back(f);
                return lastOne;
            });
        }
        // Runs after the shared connections are closed and works on its own copies of base.
        run("cleanup", [&] { return cleanupFigure(dir, base, o); });
        // The count-timer figure with the idle time of --idle-seconds.
        run("timer", [&] { return countTimerFigure(dir, o.idleSeconds); });
        run("startup", [&] { return startupFigure(dir, o.rounds); });

        out << '\n';
        out.flush();
        // The table of all figures, failed ones included.
        printTable(figures);
        const QString end = QStringLiteral("load at end: %1").arg(loadAverage());
        out << end << '\n';
        // The final CSV adds the load at the end after the header.
        if (writeCsv(o.csv, figures, header + QLatin1Char('\n') + end))
            out << QStringLiteral("figures written to %1\n").arg(QFileInfo(o.csv).absoluteFilePath());
        else
            out << QStringLiteral("could not write %1\n").arg(o.csv);
        // The names of failed figures, in the order they ran.
        if (!failed.isEmpty())
            out << QStringLiteral("figures that failed: %1\n").arg(failed.join(QStringLiteral(", ")));
        out.flush();
    } catch (const std::exception &e) {
        // before the figures: the data could not be made
        const auto *v = dynamic_cast<const VError *>(&e);
        // Reached only by errors outside run, which catches those of the figures itself.
        std::fprintf(stderr, "velmoria_bench: %s\n", v ? v->message().toUtf8().constData() : e.what());
        return 1;
    }
    // Any failed figure makes the exit status 1.
    return failed.isEmpty() ? 0 : 1;
}
