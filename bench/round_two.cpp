// Figures against the engine's own cost: the bare read loop that only
// touches each value's bytes, one durable plain write, and a plain table view
// over texts held in memory. They cover opening the rent-seeker register,
// showing its browse window, scrolling its grid, and a registration and a
// modification followed by the refresh the screens run after them.
#include "bench/datagen.h"
#include "bench/measure.h"
#include "bench/raw.h"

#include "app/startup.h"
#include "clients/client_windows.h"
#include "data/dm.h"
#include "data/engine.h"
#include "data/query.h"
#include "data/schema.h"
#include "platform/error.h"
#include "ui/dbcontrols.h"

#include <sqlcipher/sqlite3.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include <memory>
#include <vector>

namespace bench {
namespace {

const QString kSeekers = QStringLiteral("select * from 求租人信息表");

double ms(double seconds) { return seconds * 1000.0; }

// Marked noreturn so callers can use it where control must not go on.
[[noreturn]] void failFigure(const QString &what) { raiseError(what); }

// The program's rent-seeker browse window over its own data module.
struct BrowseWindow {
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TForm_qiouzurenxinxi> window;
    DBGrid *grid = nullptr;

    // DM is pointed at this window's own data module before the window is built, so the window
    // works over the file at `path`.
    explicit BrowseWindow(const QString &path)
    {
        setupFonts();
        dm = std::make_unique<TDM>();
        DM = dm.get();
        dm->ADOConnection1->setConnectionString(recordConnectionString(path));
        dm->ADOConnection1->connect();
        window = std::make_unique<TForm_qiouzurenxinxi>();
        grid = window->findChild<DBGrid *>(QStringLiteral("DBGrid1"));
        if (!grid)
            failFigure(QStringLiteral("the rent-seeker browse window has no grid"));
    }
    // The window is destroyed first, while DM still points at the live module. Clearing DM first
    // would leave the window's teardown with no module.
    ~BrowseWindow()
    {
        window.reset();
        DM = nullptr;
    }
};

// A plain model over texts held in memory.
class TextModel : public QAbstractTableModel {
public:
    TextModel(QStringList titles, std::vector<QString> texts)
        : m_titles(std::move(titles)), m_texts(std::move(texts))
    {
    }
    int rowCount(const QModelIndex &p = QModelIndex()) const override
    {
        // The row count is the number of texts divided by the column count. For example, 12 texts
        // under 3 titles make 4 rows.
        return p.isValid() ? 0 : int(m_texts.size() / size_t(m_titles.size()));
    }
    int columnCount(const QModelIndex &p = QModelIndex()) const override { return p.isValid() ? 0 : int(m_titles.size()); }
    QVariant data(const QModelIndex &i, int role) const override
    {
        if (role != Qt::DisplayRole)
            return QVariant();
        // Texts are stored row by row. With 3 columns, row 2, column 1 is text 7.
        return m_texts[size_t(i.row()) * size_t(m_titles.size()) + size_t(i.column())];
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (role != Qt::DisplayRole || o != Qt::Horizontal)
            return QVariant();
        return m_titles.value(section);
    }

private:
    QStringList m_titles;
    std::vector<QString> m_texts;
};

// Scrolls a view page by page from the top to the end, painting each page.
// Returns the number of pages.
int scrollThrough(QTableView &view)
{
    QScrollBar *bar = view.verticalScrollBar();
    // Each pass starts at the top with a painted page, and that page counts as the first.
    bar->setValue(0);
    view.viewport()->repaint();
    int pages = 1;
    // The step is at least 1, so the loop always reaches the end even when the bar reports a page
    // step of 0.
    const int step = std::max(1, bar->pageStep());
    // For example, with a maximum of 900 and a page step of 30, the bar makes 30 moves and the
    // function returns 31 pages.
    while (bar->value() < bar->maximum()) {
        bar->setValue(std::min(bar->maximum(), bar->value() + step));
        view.viewport()->repaint();
        ++pages;
    }
    return pages;
}

}  // namespace

Figure openBareFigure(Connection &ours, sqlite3 *floor, int rounds)
{
    Figure f;
    f.name = QStringLiteral("open-bare");
    f.unit = QStringLiteral("ms");
    f.ours = QStringLiteral("Query::open of \"%1\"").arg(kSeekers);
    f.floor = QStringLiteral("bare prepare/step loop asking each column for its text and length, copying nothing");
    f.goal = 1.5;
    f.goalText = QStringLiteral("<= 1.5x");
    int ourRows = 0;
    size_t floorRows = 0;
    alternate(
        f, rounds,
        [&] {
            // The query is built before t0, so only open() and the record count are timed.
            Query q(&ours, kSeekers, QStringLiteral("求租人信息表"));
            const double t0 = nowSeconds();
            q.open();
            ourRows = q.recordCount();
            return ms(nowSeconds() - t0);
        },
        [&] {
            const double t0 = nowSeconds();
            floorRows = bareRead(floor, kSeekers);
            return ms(nowSeconds() - t0);
        });
    // Both sides must read the same number of rows, or the comparison is raised as a failure.
    if (size_t(ourRows) != floorRows)
        failFigure(QStringLiteral("open-bare: ours read %1 rows, the floor %2").arg(ourRows).arg(floorRows));
    f.note = QStringLiteral("%1 rows").arg(ourRows);
    return f;
}

Figure browseShowFigure(Connection &ours, sqlite3 *floor, int rounds)
{
    Figure f;
    f.name = QStringLiteral("browse-show");
    f.unit = QStringLiteral("ms");
    f.ours = QStringLiteral("the hidden rent-seeker browse window shown: re-query of the whole table, grid model reset, "
                            "first paint of the grid (offscreen)");
    f.floor = QStringLiteral("open-bare of the same SQL");
    f.goal = 1.3;
    f.goalText = QStringLiteral("<= 1.3x");
    BrowseWindow b(ours.databasePath());
    PaintCounter counter;
    b.grid->viewport()->installEventFilter(&counter);
    int rows = 0;
    alternate(
        f, rounds,
        [&] {
            // The window is hidden and its events processed before t0, so each round times a full
            // show from the hidden state.
            b.window->hide();
            QCoreApplication::processEvents();
            // The paint count is taken before the show, so the wait ends only on a paint that
            // comes after it.
            const int before = counter.paints;
            const double t0 = nowSeconds();
            b.window->showWindow();
            if (!waitForPaint(counter, before))
                failFigure(QStringLiteral("browse-show: the grid was never painted"));
            // The row count is read after t1 and stays out of the timing.
            const double t1 = nowSeconds();
            rows = b.grid->model()->rowCount();
            return ms(t1 - t0);
        },
        [&] {
            const double t0 = nowSeconds();
            bareRead(floor, kSeekers);
            return ms(nowSeconds() - t0);
        });
    b.window->hide();
    f.note = QStringLiteral("%1 rows in the grid").arg(rows);
    return f;
}

Figure gridScrollFigure(Connection &ours, int rounds)
{
    Figure f;
    f.name = QStringLiteral("grid-scroll");
    f.unit = QStringLiteral("ms");
    f.ours = QStringLiteral("the rent-seeker browse grid scrolled page by page from the first row to the last, each page "
                            "painted (offscreen)");
    f.floor = QStringLiteral("a QTableView of the same size over a plain model of the same texts, same columns, widths "
                             "and row height, scrolled the same way");
    f.goal = 1.5;
    f.goalText = QStringLiteral("<= 1.5x");
    BrowseWindow b(ours.databasePath());
    // The window is shown and its events processed before its texts are copied, so the grid's
    // model holds its rows.
    b.window->showWindow();
    QCoreApplication::processEvents();
    const QueryModel *model = b.grid->queryModel();
    const int rows = model->rowCount();
    const int cols = model->columnCount();
    QStringList titles;
    std::vector<QString> texts;
    texts.reserve(size_t(rows) * size_t(cols));
    // Every header and cell is copied as display text, so the plain view shows exactly what the
    // grid shows.
    for (int c = 0; c < cols; ++c)
        titles << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            texts.push_back(model->index(r, c).data().toString());
    TextModel plain(titles, std::move(texts));
    QTableView view;
    view.setModel(&plain);
    // The font, fixed row height, header width, column widths and size all match the grid's, so
    // both views scroll the same number of pages. The note reports both page counts.
    view.setFont(b.grid->font());
    view.setWordWrap(false);
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setDefaultSectionSize(b.grid->verticalHeader()->defaultSectionSize());
    view.verticalHeader()->setFixedWidth(b.grid->verticalHeader()->width());
    for (int c = 0; c < cols; ++c)
        view.setColumnWidth(c, b.grid->columnWidth(c));
    view.resize(b.grid->size());
    view.show();
    // The plain view is shown and its events processed before timing, so its first layout is not
    // counted.
    QCoreApplication::processEvents();
    int ourPages = 0, floorPages = 0;
    alternate(
        f, rounds,
        [&] {
            const double t0 = nowSeconds();
            ourPages = scrollThrough(*b.grid);
            return ms(nowSeconds() - t0);
        },
        [&] {
            const double t0 = nowSeconds();
            floorPages = scrollThrough(view);
            return ms(nowSeconds() - t0);
        });
    b.window->hide();
    f.note = QStringLiteral("%1 rows; %2 pages ours, %3 pages floor").arg(rows).arg(ourPages).arg(floorPages);
    return f;
}

Figure postRefreshFigure(Connection &ours, sqlite3 *floor, int rounds)
{
    Figure f;
    f.name = QStringLiteral("post-refresh");
    f.unit = QStringLiteral("ms");
    f.ours = QStringLiteral("insert, setColumn for every column, post, refresh on a query holding the whole table");
    f.floor = QStringLiteral("one durable plain INSERT of the same values");
    f.goal = 3;
    f.goalText = QStringLiteral("<= 3x");
    // The floor inserts with "?" markers, binding the cells in the order insertSql lists its
    // columns.
    const QString insert = insertSql(schema::rentSeekers());
    RowMaker maker(4242);
    // The query stays open across the rounds and holds the whole table, so every refresh covers
    // all rows plus the new ones.
    Query q(&ours, kSeekers, QStringLiteral("求租人信息表"));
    q.open();
    alternate(
        f, rounds,
        [&] {
            const std::vector<Cell> cells = registrationRow(maker);
            const double t0 = nowSeconds();
            registerAndRefresh(q, cells, "post-refresh");
            return ms(nowSeconds() - t0);
        },
        [&] {
            const std::vector<Cell> cells = registrationRow(maker);
            const double t0 = nowSeconds();
            // The floor's prepare lies inside its timing, matching the work that ours does per
            // registration.
            sqlite3_stmt *st = prepareOrFail(floor, insert);
            for (size_t i = 0; i < cells.size(); ++i)
                bindCell(st, int(i) + 1, cells[i]);
            runDone(floor, st);
            return ms(nowSeconds() - t0);
        });
    f.note = QStringLiteral("the query held %1 rows after the last round").arg(q.recordCount());
    return f;
}

Figure modifyRefreshFigure(Connection &ours, sqlite3 *floor, int rounds)
{
    Figure f;
    f.name = QStringLiteral("modify-refresh");
    f.unit = QStringLiteral("ms");
    f.ours = QStringLiteral("edit, setColumn of 联系电话, post (its history row in the same transaction), refresh on a query holding the whole table");
    f.floor = QStringLiteral("one durable plain UPDATE of 联系电话 by key");
    f.goal = 3;
    f.goalText = QStringLiteral("<= 3x");
    const TableDef &t = schema::rentSeekers();
    const QString key = t.keyColumn();
    const QString update = QStringLiteral("UPDATE \"%1\" SET \"联系电话\" = ? WHERE \"%2\" = ?").arg(QString::fromUtf8(t.name), key);
    Query q(&ours, kSeekers, QStringLiteral("求租人信息表"));
    q.open();
    // This count is taken once. The row chosen each round stays below it because ours only edits
    // and never adds rows.
    const int rows = q.recordCount();
    // The floor's keys as they stand now (earlier figures have deleted and
    // added rows), in the order of the query's rows: both sides change the
    // row at the same position.
    std::vector<sqlite3_int64> keys;
    {
        // The keys are read in ascending order and used with the same formula as the row index,
        // taken modulo the number of keys.
        sqlite3_stmt *st = prepareOrFail(floor, QStringLiteral("SELECT \"%1\" FROM \"%2\" ORDER BY 1").arg(key, QString::fromUtf8(t.name)));
        while (sqlite3_step(st) == SQLITE_ROW)
            keys.push_back(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
    }
    if (rows == 0 || keys.empty())
        failFigure(QStringLiteral("modify-refresh: no row to modify"));
    // `round` is advanced only by our side, and the floor reuses its current value.
    int round = 0;
    alternate(
        f, rounds,
        [&] {
            // This gives row 13 for round 0 and row 7932 for round 1, each modulo the row count,
            // so the changes spread over the table.
            const int row = int((qint64(round) * 7919 + 13) % rows);
            // The phone is "139" followed by 10000000 plus the round, padded to 8 digits. Round 5
            // gives "13910000005". The floor uses "138" instead.
            const QString phone = QStringLiteral("139%1").arg(10000000 + round, 8, 10, QLatin1Char('0'));
            ++round;
            // Moving to the row happens before t0 and is not timed.
            q.moveTo(row);
            const double t0 = nowSeconds();
            q.edit();
            q.setColumn(QStringLiteral("联系电话"), phone);
            q.post();
            q.refresh();
            const double t1 = nowSeconds();
            // The check runs after t1, so it stays out of the timing. It raises when the refreshed
            // row does not show the value just posted.
            if (q.columnText(QStringLiteral("联系电话")) != phone)
                failFigure(QStringLiteral("modify-refresh: the refresh does not show the new value"));
            return ms(t1 - t0);
        },
        [&] {
            const sqlite3_int64 id = keys[size_t((qint64(round) * 7919 + 13) % qint64(keys.size()))];
            const QByteArray phone = QStringLiteral("138%1").arg(10000000 + round, 8, 10, QLatin1Char('0')).toUtf8();
            const double t0 = nowSeconds();
            sqlite3_stmt *st = prepareOrFail(floor, update);
            sqlite3_bind_text(st, 1, phone.constData(), phone.size(), SQLITE_TRANSIENT);
            sqlite3_bind_int64(st, 2, id);
            runDone(floor, st);
            // Exactly one row must change, or the key was not found.
            if (sqlite3_changes(floor) != 1)
                failFigure(QStringLiteral("modify-refresh: the floor's update found no row %1").arg(id));
            return ms(nowSeconds() - t0);
        });
    f.note = QStringLiteral("%1 rows in the query").arg(rows);
    return f;
}


// One record deleted through the record layer as a detail window deletes
// it: the row read whole into the recycle bin, the deletion kept in the
// history, all in the deletion's transaction.
Figure deleteToBinFigure(Connection &ours, sqlite3 *floor, int rounds)
{
    Figure f{.name = QStringLiteral("delete-to-bin"),
             .unit = QStringLiteral("ms"),
             .ours = QStringLiteral("last, remove on a query holding the whole table: the record into the recycle bin "
                                    "and the history in the deletion's transaction"),
             .floor = QStringLiteral("one durable plain DELETE by key"),
             .goal = 3,
             .goalText = QStringLiteral("<= 3x")};
    const TableDef &t = schema::rentSeekers();
    const QString key = t.keyColumn();
    Query q(&ours, kSeekers, QStringLiteral("求租人信息表"));
    q.open();
    const int before = q.recordCount();
    std::vector<sqlite3_int64> keys;
    {
        // The keys are read in descending order. The floor deletes from the largest key down and
        // erases each key as it uses it, so no key is deleted twice.
        sqlite3_stmt *st = prepareOrFail(floor, QStringLiteral("SELECT \"%1\" FROM \"%2\" ORDER BY 1 DESC").arg(key, QString::fromUtf8(t.name)));
        while (sqlite3_step(st) == SQLITE_ROW)
            keys.push_back(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
    }
    // Both sides need more than rounds plus 2 rows. With 10 rounds, each needs at least 13.
    if (before <= rounds + 2 || keys.size() <= size_t(rounds) + 2)
        failFigure(QStringLiteral("delete-to-bin: too few rows to delete"));
    const QString remove = QStringLiteral("DELETE FROM \"%1\" WHERE \"%2\" = ?").arg(QString::fromUtf8(t.name), key);
    alternate(
        f, rounds,
        [&] {
            // Moving to the last row happens before t0, so only remove() is timed.
            q.last();
            const double t0 = nowSeconds();
            q.remove();
            return ms(nowSeconds() - t0);
        },
        [&] {
            if (keys.empty())
                failFigure(QStringLiteral("delete-to-bin: the floor ran out of rows"));
            const sqlite3_int64 id = keys.front();
            keys.erase(keys.begin());
            const double t0 = nowSeconds();
            sqlite3_stmt *st = prepareOrFail(floor, remove);
            sqlite3_bind_int64(st, 1, id);
            runDone(floor, st);
            if (sqlite3_changes(floor) != 1)
                failFigure(QStringLiteral("delete-to-bin: the floor's delete found no row %1").arg(id));
            return ms(nowSeconds() - t0);
        });
    // The note counts what the rounds actually deleted, as the drop in the query's record count.
    f.note = QStringLiteral("%1 rows deleted through the query").arg(before - q.recordCount());
    return f;
}

}  // namespace bench
