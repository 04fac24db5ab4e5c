// The figures of large registers (run with --rows 1000000 --only million):
// the four registers open in their browse windows as a desk has them, and
// what a clerk does on them timed against the raw engine's same work:
//   million-open          the rent-seeker browse window shown until its grid
//                         is painted, against the same at 10,000 records
//   million-memory        the program's resident memory with the four browse
//                         windows open
//   million-count         the count of a whole register as the record layer
//                         asks it of the engine, against a bare count(*);
//                         the note gives, from the same rounds, what an open
//                         with its count and the untaken count take
//   million-search        a search's first screen of rows, without its
//                         count, against the same select with a LIMIT; the
//                         note gives, from the same rounds, the time until
//                         the search window's grid bound to it is painted
//                         and what the count label filled after it takes
//   million-last          a jump to the last row and its screen of rows,
//                         against the bare keyset query for it
//   million-registration  a registration with its refresh, against one
//                         durable INSERT
#include "bench/datagen.h"
#include "bench/measure.h"
#include "bench/million_figure.h"
#include "bench/raw.h"

#include "clients/client_kinds.h"
#include "clients/client_windows.h"
#include "data/dm.h"
#include "data/engine.h"
#include "data/query.h"
#include "data/register_selections.h"
#include "data/schema.h"
#include "listings/listing_windows.h"
#include "platform/error.h"
#include "ui/dbcontrols.h"

#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QFile>
#include <QHeaderView>

#include <memory>

namespace bench {

namespace {

// Rows a browse grid shows on one screen, and what the figures read as the
// first (or last) screen of a result.
constexpr int kScreenRows = 50;

const QString kSeekerTable = QStringLiteral("求租人信息表");
const QString kSeekerKey = QStringLiteral("求租人号");

double ms(double seconds) { return seconds * 1000.0; }

// The four browse windows over one record file, with the data module they
// share, as the program makes them at start.
struct FourWindows {
    std::unique_ptr<TDM> dm;
    std::vector<std::unique_ptr<registers::BrowseScreen>> windows;
    registers::BrowseScreen *seekers = nullptr;
    DBGrid *seekerGrid = nullptr;

    explicit FourWindows(const QString &path)
    {
        dm = std::make_unique<TDM>();
        DM = dm.get();
        dm->ADOConnection1->setConnectionString(recordConnectionString(path));
        dm->ADOConnection1->connect();
        windows.push_back(std::make_unique<Tform_chuzufang>());
        windows.push_back(std::make_unique<TForm_chugoufangxinxi>());
        windows.push_back(std::make_unique<TForm_qiougourenxinxi>());
        windows.push_back(std::make_unique<TForm_qiouzurenxinxi>());
        seekers = windows.back().get();
        seekerGrid = seekers->findChild<DBGrid *>(QStringLiteral("DBGrid1"));
        if (!seekerGrid)
            raiseError(QStringLiteral("million: the rent-seeker browse window has no grid"));
    }
    ~FourWindows()
    {
        windows.clear();
        dm.reset();
        DM = nullptr;
    }
    void showAll()
    {
        DM = dm.get();
        for (auto &w : windows)
            w->showWindow();
        QCoreApplication::processEvents();
    }
    // The hidden rent-seeker window shown again, until its grid has been
    // painted with its first rows: the time in ms. `afterPaint` gets the
    // time until the event loop's turn that painted it ended (with what
    // the window does once its rows are on screen, such as counting them).
    double showSeekers(PaintCounter &counter, std::vector<double> &afterPaint)
    {
        DM = dm.get();
        seekers->hide();
        QCoreApplication::processEvents();
        const int before = counter.paints;
        const double t0 = nowSeconds();
        seekers->showWindow();
        if (!waitForPaint(counter, before, 600))
            raiseError(QStringLiteral("million-open: the grid was never painted"));
        afterPaint.push_back(ms(nowSeconds() - t0));
        return ms(counter.paintEnds[size_t(before)] - t0);
    }
};

// Reads every cell of rows [from, from + count) as the record layer holds
// it (the grid's own cost of making texts is in million-open), up to the
// result's end, without asking its count: the rows read.
int readScreen(const Query &q, int from, int count)
{
    size_t bytes = 0;
    Query::RawCell cell;
    int rows = 0;
    for (int r = std::max(0, from); r < from + count && q.rawCell(r, 0, cell); ++r, ++rows)
        for (int c = 0; c < q.columnCount(); ++c)
            if (q.rawCell(r, c, cell))
                bytes += cell.kind == Query::RawCell::Text ? size_t(cell.size) : sizeof(qint64);
    if (rows > 0 && bytes == 0)
        raiseError(QStringLiteral("million: the rows read held nothing"));
    return rows;
}

double average(const std::vector<double> &v)
{
    double sum = 0;
    for (double x : v)
        sum += x;
    return v.empty() ? 0 : sum / double(v.size());
}


// The raw engine of the file: the SQLCipher C API on a copy of the file.
class FileEngine final : public RawEngine {
public:
    explicit FileEngine(sqlite3 *db) : m_db(db) {}
    long long count(const QString &table) override
    {
        sqlite3_stmt *st = prepareOrFail(m_db, QStringLiteral("select count(*) from %1").arg(table));
        const long long n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
        sqlite3_finalize(st);
        return n;
    }
    size_t read(const engine::Sql &sql, const std::map<QString, QByteArray> &params) override
    {
        sqlite3_stmt *st = prepareOrFail(m_db, sql.text);
        for (int i = 1; i <= sqlite3_bind_parameter_count(st); ++i) {
            const char *name = sqlite3_bind_parameter_name(st, i);
            const auto it = name ? params.find(QString::fromUtf8(name + 1)) : params.end();
            if (it == params.end())
                raiseError(QStringLiteral("no value for parameter %1").arg(i));
            sqlite3_bind_text(st, i, it->second.constData(), int(it->second.size()), SQLITE_TRANSIENT);
        }
        return bareRead(m_db, st);
    }
    void insert(const std::vector<Cell> &cells) override
    {
        sqlite3_stmt *st = prepareOrFail(m_db, insertSql(schema::rentSeekers()));
        for (size_t i = 0; i < cells.size(); ++i)
            bindCell(st, int(i) + 1, cells[i]);
        runDone(m_db, st);
    }

private:
    sqlite3 *m_db;
};

}  // namespace

std::vector<Figure> millionFigures(const MillionSetup &setup)
{
    std::vector<Figure> out;
    const int rounds = setup.rounds;

    // --- the browse window's first rows on screen, and the memory ---------
    Figure open;
    open.name = QStringLiteral("million-open");
    open.unit = QStringLiteral("ms");
    open.ours = QStringLiteral("the hidden rent-seeker browse window shown until its grid has been painted, the other three "
                               "browse windows open, %1 records a register").arg(setup.rows);
    open.floor = QStringLiteral("the same at %1 records a register").arg(setup.smallRows);
    open.goal = 1.3;
    open.goalText = QStringLiteral("<= 1.3x");
    open.load = loadAverage();

    Figure memory;
    memory.name = QStringLiteral("million-memory");
    memory.unit = QStringLiteral("MB");
    memory.ours = QStringLiteral("the program's resident memory with the four browse windows open over %1 records a "
                                 "register").arg(setup.rows);
    memory.floor = QStringLiteral("the same process before the windows were made");
    memory.limitValue = 250;
    memory.goalText = QStringLiteral("<= 250 MB");
    memory.load = loadAverage();
    const double mb = 1024.0 * 1024.0;

    // The large registers' windows first, so that the memory they take is
    // read without the smaller ones; then both sets stay open and the
    // rent-seeker window of each is shown in turn.
    {
        memory.floorSamples.push_back(double(residentBytes()) / mb);
        FourWindows big(setup.registers);
        big.showAll();
        memory.oursSamples.push_back(double(residentBytes()) / mb);
        memory.measured = true;
        FourWindows small(setup.smallRegisters);
        small.showAll();
        PaintCounter bigPaints, smallPaints;
        big.seekerGrid->viewport()->installEventFilter(&bigPaints);
        small.seekerGrid->viewport()->installEventFilter(&smallPaints);
        std::vector<double> bigTurns, smallTurns;
        alternate(
            open, rounds, [&] { return big.showSeekers(bigPaints, bigTurns); },
            [&] { return small.showSeekers(smallPaints, smallTurns); });
        // The grids show every row once the windows have counted them,
        // after their first paint.
        const double deadline = nowSeconds() + 60;
        while ((big.seekerGrid->model()->rowCount() != setup.rows ||
                small.seekerGrid->model()->rowCount() != setup.smallRows) &&
               nowSeconds() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const int bigGridRows = big.seekerGrid->model()->rowCount();
        const int smallGridRows = small.seekerGrid->model()->rowCount();
        if (bigGridRows != setup.rows || smallGridRows != setup.smallRows)
            raiseError(QStringLiteral("million-open: the grids held %1 and %2 rows, the registers %3 and %4")
                           .arg(bigGridRows).arg(smallGridRows).arg(setup.rows).arg(setup.smallRows));
        open.note = QStringLiteral("%1 rows in the grid, %2 at the smaller size; until the end of the event loop's "
                                   "turn that painted it %3 ms, %4 ms at the smaller size (averages)")
                        .arg(bigGridRows)
                        .arg(smallGridRows)
                        .arg(average(bigTurns), 0, 'f', 2)
                        .arg(average(smallTurns), 0, 'f', 2);
        memory.note = QStringLiteral("the four windows shown once");
    }
    out.push_back(open);
    out.push_back(memory);

    // --- the engine's figures on one connection ---------------------------
    FileEngine floor(setup.floor);
    for (Figure &f : registerFigures(setup.ours, floor, rounds, QString()))
        out.push_back(f);
    return out;
}

std::vector<Figure> registerFigures(Connection *ours, RawEngine &floor, int rounds, const QString &suffix)
{
    std::vector<Figure> out;
    const Selection whole = registers::wholeRegister(&TDM::Query_qiouzuren);

    Figure count;
    count.name = QStringLiteral("million-count") + suffix;
    count.unit = QStringLiteral("ms");
    count.ours = QStringLiteral("Query::countSelected() of the whole rent-seeker register, the count the record layer "
                                "asks of the engine for a whole register");
    count.floor = QStringLiteral("select count(*) from 求租人信息表, bare");
    count.goal = 1.2;
    count.goalText = QStringLiteral("<= 1.2x");
    qint64 counted = 0;
    long long bareCount = 0;
    int openedCount = 0;
    std::vector<double> openTimes, untakenTimes;
    const QString untaken = QStringLiteral("现租住房号 IS NULL OR 现租住房号 = 0");
    alternate(
        count, rounds,
        [&] {
            Query q(ours, whole);
            // Not in the figure: the open with its first rows and count,
            // and the untaken count the browse window shows beside it.
            double t0 = nowSeconds();
            q.open();
            openedCount = q.recordCount();
            openTimes.push_back(ms(nowSeconds() - t0));
            t0 = nowSeconds();
            q.countSelected(untaken);
            untakenTimes.push_back(ms(nowSeconds() - t0));
            t0 = nowSeconds();
            counted = q.countSelected();
            return ms(nowSeconds() - t0);
        },
        [&] {
            const double t0 = nowSeconds();
            bareCount = floor.count(kSeekerTable);
            return ms(nowSeconds() - t0);
        });
    if (counted != bareCount || openedCount != bareCount)
        raiseError(QStringLiteral("million-count: ours %1 (on opening %2), the engine %3").arg(counted).arg(openedCount).arg(bareCount));
    count.note = QStringLiteral("%1 records; Query::open with its first rows and recordCount() took %2 ms, the untaken "
                                "count %3 ms (averages)")
                     .arg(counted)
                     .arg(average(openTimes), 0, 'f', 2)
                     .arg(average(untakenTimes), 0, 'f', 2);
    out.push_back(count);

    // The search window's own search: the name holds 王, every other
    // criterion left empty.
    const Selection search = client::rentSeekerSearch().search;
    Query::Params params;
    std::map<QString, QByteArray> binds;
    for (const QString &name : search.parameterNames()) {
        const QString pattern = name == QLatin1String("name") ? QStringLiteral("%王%") : QStringLiteral("%%");
        params.emplace_back(name, pattern);
        binds[name] = pattern.toUtf8();
    }
    Figure searchFigure;
    searchFigure.name = QStringLiteral("million-search") + suffix;
    searchFigure.unit = QStringLiteral("ms");
    searchFigure.ours = QStringLiteral("Query::requery of the rent-seeker search (姓名 like \"%王%\", the others \"%%\"), "
                                       "then every cell of its first %1 rows, with the search window's grid bound to it")
                            .arg(kScreenRows);
    searchFigure.floor = QStringLiteral("the same select with LIMIT %1 and the same bindings, bare").arg(kScreenRows);
    searchFigure.goal = 1.5;
    searchFigure.goalText = QStringLiteral("<= 1.5x");
    engine::Sql limited = ours->engine().selectSql(search);
    limited.text += QStringLiteral(" limit %1").arg(kScreenRows);
    int found = 0, firstRows = 0, gridFirst = 0, gridAll = 0;
    size_t bareRows = 0;
    std::vector<double> countTimes, paintedTimes;
    {
        // The search window's grid: its columns, a screen's height, shown.
        Query q(ours, whole);
        DataSource source(&q);
        DBGrid grid;
        grid.setColumns(client::rentSeekerSearch().grid);
        grid.bind(&source);
        grid.resize(560, 420);
        grid.show();
        PaintCounter paints;
        grid.viewport()->installEventFilter(&paints);
        QCoreApplication::processEvents();
        alternate(
            searchFigure, rounds,
            [&] {
                q.close();
                QCoreApplication::processEvents();
                const int before = paints.paints;
                const double t0 = nowSeconds();
                q.requery(search, params);
                firstRows = readScreen(q, 0, kScreenRows);
                const double t1 = nowSeconds();
                // Not in the figure: the grid painted with those rows, and
                // the count label the window fills after them.
                if (!waitForPaint(paints, before, 600))
                    raiseError(QStringLiteral("million-search: the grid was never painted"));
                paintedTimes.push_back(ms(nowSeconds() - t0));
                gridFirst = grid.model()->rowCount();
                const double t2 = nowSeconds();
                found = q.recordCount();
                countTimes.push_back(ms(nowSeconds() - t2));
                QCoreApplication::processEvents();
                gridAll = grid.model()->rowCount();
                return ms(t1 - t0);
            },
            [&] {
                const double t0 = nowSeconds();
                bareRows = floor.read(limited, binds);
                return ms(nowSeconds() - t0);
            });
        if (bareRows != size_t(std::min(found, kScreenRows)) || size_t(firstRows) != bareRows || gridAll != found)
            raiseError(QStringLiteral("million-search: ours found %1 (%2 on its first screen, %3 in the grid once "
                                      "counted), the engine's first screen %4")
                           .arg(found).arg(firstRows).arg(gridAll).arg(bareRows));
        searchFigure.note = QStringLiteral("%1 records found, %2 rows in the grid when first painted; from the requery "
                                           "until the grid was painted took %3 ms; the count label filled after it "
                                           "took %4 ms (averages)")
                                .arg(found)
                                .arg(gridFirst)
                                .arg(average(paintedTimes), 0, 'f', 2)
                                .arg(average(countTimes), 0, 'f', 2);
        out.push_back(searchFigure);
    }

    Figure last;
    last.name = QStringLiteral("million-last") + suffix;
    last.unit = QStringLiteral("ms");
    last.ours = QStringLiteral("on the whole rent-seeker register just opened and counted (as the browse window counts "
                               "it after its first paint): Query::last, then every cell of the last %1 rows")
                    .arg(kScreenRows);
    last.floor = QStringLiteral("select * from 求租人信息表 order by 求租人号 desc limit %1, bare").arg(kScreenRows);
    last.goal = 1.5;
    last.goalText = QStringLiteral("<= 1.5x");
    const QString keyset =
        QStringLiteral("select * from %1 order by %2 desc limit %3").arg(kSeekerTable, kSeekerKey).arg(kScreenRows);
    QVariant lastKey;
    int lastRows = 0;
    alternate(
        last, rounds,
        [&] {
            // A query opened afresh each round: its first rows held, the
            // last ones not. A jump to the last row needs the count, which
            // the browse window takes after its first paint.
            Query q(ours, whole);
            q.open();
            q.recordCount();
            const double t0 = nowSeconds();
            q.last();
            readScreen(q, q.rowCount() - kScreenRows, kScreenRows);
            const double t1 = nowSeconds();
            lastKey = q.currentKey();
            lastRows = q.rowCount();
            return ms(t1 - t0);
        },
        [&] {
            const double t0 = nowSeconds();
            floor.read(engine::Sql{keyset, {}, {}}, {});
            return ms(nowSeconds() - t0);
        });
    {
        Query newest(ours, QStringLiteral("select max(%1) as k from %2").arg(kSeekerKey, kSeekerTable));
        newest.open();
        if (lastKey.toLongLong() != newest.column(QStringLiteral("k")).toLongLong())
            raiseError(QStringLiteral("million-last: the last row's key is %1, the register's last %2")
                           .arg(lastKey.toString(), newest.column(QStringLiteral("k")).toString()));
    }
    last.note = QStringLiteral("%1 rows").arg(lastRows);
    out.push_back(last);

    Figure registration;
    registration.name = QStringLiteral("million-registration") + suffix;
    registration.unit = QStringLiteral("ms");
    registration.ours = QStringLiteral("insert, setColumn for every column, post, refresh on the open whole rent-seeker "
                                       "register");
    registration.floor = QStringLiteral("one durable INSERT of the same values, bare");
    registration.goal = 3;
    registration.goalText = QStringLiteral("<= 3x");
    Query registers(ours, whole);
    registers.open();
    alternateRegistrations(registration, rounds, registers, [&](const std::vector<Cell> &cells) { floor.insert(cells); });
    registration.note = QStringLiteral("the query held %1 rows after the last round").arg(registers.rowCount());
    out.push_back(registration);
    return out;
}

}  // namespace bench
