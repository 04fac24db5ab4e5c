// A register query that holds pages of its rows, compared step by step with
// one holding every row: two databases made alike, the same steps on each
// (cursor moves, scrolls far from the cursor, jumps, locates, posts,
// deletions, refreshes, and rows another desk changes in between), and
// after each step the same count, cursor, state, signals and rows, for the
// whole register and for a search of it (filter terms, read in pages too).
// The pages are small here (16 rows, 4 kept), so a few hundred rows span
// many.
// Run once with the paged query against the whole one, and once with two
// whole ones, which checks the table of steps itself; each on the file and
// on a server.
#include "data/dm.h"
#include "data/engine.h"
#include "data/query.h"
#include "data/row_store.h"
#include "data/schema.h"
#include "platform/error.h"
#include "tests/support/harness.h"
#include "tests/support/server_db.h"
#include "ui/dbcontrols.h"

#include <QScrollBar>
#include <QtTest>

namespace {
const QString kTable = QStringLiteral("出租房信息表");
const QString kKey = QStringLiteral("出租房号");
const QString kDistrict = QStringLiteral("房产地域");
const QString kTaker = QStringLiteral("获租人");
constexpr int kSeeded = 300;
constexpr int kPageRows = 16;
constexpr int kPagesKept = 4;

Selection wholeRentals() { return Selection::of(kTable, kKey); }

// The rentals whose district holds the pattern and whose taker is the parameter's.
Selection rentalSearch()
{
    return wholeRentals()
        .with({kDistrict, Selection::Compare::Like, QStringLiteral("d"), false})
        .with({kTaker, Selection::Compare::Equal, QStringLiteral("t"), true});
}
const QString kSearchPattern = QStringLiteral("%d%");

// One database with its desk (the query's connection), another desk, the
// query and what it signalled.
struct Side {
    std::unique_ptr<Workspace> ws;
    QString description;
    std::unique_ptr<Connection> desk, other;
    std::unique_ptr<Query> query;
    QStringList signalled;
    int announced = 0;   // rows of the register other desks' words named

    std::unique_ptr<Connection> connect() const
    {
        auto c = std::make_unique<Connection>();
        c->setConnectionString(description);
        c->setRequiredTables(schema::recordTables());
        c->connect();
        return c;
    }
};
}

class TestPages : public QObject {
    Q_OBJECT
private:
    Side m_ref, m_sub;   // the whole result, and the one under test
    bool m_server = false;

    void makeSide(Side &s, bool paged);
    void record(Side &s);
    void seed(Connection &c);
    void apply(Side &s, const QString &step, QVariant *outcome);
    void compare(const QString &step, bool values);
    void waitForWord(int expected);

private Q_SLOTS:
    void initTestCase_data();
    void initTestCase();
    void init();
    void cleanup();
    void steps_data();
    void steps();
    void pagesStayFew();
    void searchReadsOnToItsEnd();
    void otherOrderKeepsWholeResult();
    void gridGrowsAsRead_data();
    void gridGrowsAsRead();
};

void TestPages::initTestCase_data()
{
    QTest::addColumn<bool>("server");
    QTest::addColumn<bool>("paged");
    QTest::newRow("file, pages") << false << true;
    QTest::newRow("file, whole") << false << false;
    QTest::newRow("server, pages") << true << true;
    QTest::newRow("server, whole") << true << false;
}

void TestPages::initTestCase()
{
    rows::paging().pageRows = kPageRows;
    rows::paging().pagesKept = kPagesKept;
}

void TestPages::makeSide(Side &s, bool paged)
{
    s.ws = std::make_unique<Workspace>();
    s.description = m_server ? QStringLiteral("Server=") + freshServerDatabase() : recordConnectionString(s.ws->housePath());
    s.other = s.connect();
    seed(*s.other);
    // Connected after the seeding, so that it hears only the steps' writes.
    s.desk = s.connect();
    s.query = std::make_unique<Query>(s.desk.get(), wholeRentals());
    s.query->setPaging(paged);
    record(s);
    QObject::connect(s.desk.get(), &Connection::remoteChanges, s.desk.get(),
                     [&s](const std::vector<engine::RemoteChange> &changes) {
                         for (const engine::RemoteChange &c : changes)
                             if (c.table == kTable)
                                 ++s.announced;
                     });
}

void TestPages::record(Side &s)
{
    Query *q = s.query.get();
    QStringList *log = &s.signalled;
    connect(q, &Query::opened, q, [log] { *log << QStringLiteral("opened"); });
    connect(q, &Query::aboutToClose, q, [log] { *log << QStringLiteral("aboutToClose"); });
    connect(q, &Query::closed, q, [log] { *log << QStringLiteral("closed"); });
    connect(q, &Query::cursorMoved, q, [log](int r) { *log << QStringLiteral("cursorMoved %1").arg(r); });
    connect(q, &Query::rowChanged, q, [log](int r) { *log << QStringLiteral("rowChanged %1").arg(r); });
    connect(q, &Query::rowInserted, q, [log](int r) { *log << QStringLiteral("rowInserted %1").arg(r); });
    connect(q, &Query::rowRemoved, q, [log](int r) { *log << QStringLiteral("rowRemoved %1").arg(r); });
    connect(q, &Query::rowsRefreshed, q, [log](bool every) { *log << QStringLiteral("rowsRefreshed %1").arg(every); });
    connect(q, &Query::currentRowDeletedElsewhere, q, [log] { *log << QStringLiteral("currentRowDeletedElsewhere"); });
    connect(q, &Query::stateChanged, q, [log](QueryState st) { *log << QStringLiteral("stateChanged %1").arg(int(st)); });
}

// The register's rows, with gaps in the keys where a few were deleted.
void TestPages::seed(Connection &c)
{
    c.inTransaction([&] {
        Statement st(c, QStringLiteral("INSERT INTO 出租房信息表 (房产地域, 获租人) VALUES ($1, $2)"));
        for (int i = 1; i <= kSeeded + 20; ++i) {
            st.reset();
            st.bind(1, QStringLiteral("d%1").arg(i));
            st.bind(2, i % 3 ? i : 0);
            st.step();
        }
        c.exec(QStringLiteral("DELETE FROM 出租房信息表 WHERE 出租房号 % 16 = 5"));
    });
}

void TestPages::init()
{
    QFETCH_GLOBAL(bool, server);
    QFETCH_GLOBAL(bool, paged);
    m_server = server;
    if (server)
        SKIP_WITHOUT_SERVER();
    makeSide(m_ref, false);
    makeSide(m_sub, paged);
}

void TestPages::cleanup()
{
    for (Side *s : {&m_sub, &m_ref}) {
        s->query.reset();
        s->desk.reset();
        s->other.reset();
        s->ws.reset();
        s->signalled.clear();
        s->announced = 0;
    }
}

// Until each desk has heard of the other desk's writes (a server announces
// them; the file says nothing).
void TestPages::waitForWord(int expected)
{
    if (!m_server)
        return;
    QTRY_VERIFY_WITH_TIMEOUT(m_ref.announced >= expected && m_sub.announced >= expected, 5000);
}

// One step on one side; `outcome` receives what the step answers (a locate's row).
void TestPages::apply(Side &s, const QString &step, QVariant *outcome)
{
    Query &q = *s.query;
    const QStringList w = step.split(QLatin1Char(' '));
    const QString &op = w[0];
    const QString arg = w.value(1);
    const int n = arg.toInt();
    if (op == QLatin1String("open")) {
        q.open();
    } else if (op == QLatin1String("reopen")) {
        q.close();
        q.open();
    } else if (op == QLatin1String("first")) {
        q.first();
    } else if (op == QLatin1String("last")) {
        q.last();
    } else if (op == QLatin1String("next")) {
        q.next();
    } else if (op == QLatin1String("prior")) {
        q.prior();
    } else if (op == QLatin1String("moveTo")) {
        q.moveTo(n);
    } else if (op == QLatin1String("scroll")) {
        // rows far from the cursor, as a grid paints them
        QStringList seen;
        for (int r = n; r <= w.value(2).toInt() && r < q.rowCount(); ++r)
            seen << q.displayText(r, q.columnIndex(kDistrict));
        *outcome = seen;
    } else if (op == QLatin1String("locate")) {
        const int row = q.locate(QVariant(qlonglong(n)));
        *outcome = row;
        if (row >= 0)
            q.moveTo(row);
    } else if (op == QLatin1String("insert")) {
        q.insert();
        q.setColumn(kDistrict, arg);
        q.setColumn(kTaker, 0);
        q.post();
    } else if (op == QLatin1String("insertCancel")) {
        q.insert();
        q.setColumn(kDistrict, arg);
        q.cancel();
    } else if (op == QLatin1String("insertLeave")) {
        q.insert();   // nothing entered: a move drops it
        q.next();
    } else if (op == QLatin1String("edit")) {
        q.edit();
        q.setColumn(kDistrict, arg);
        q.post();
    } else if (op == QLatin1String("editCancel")) {
        q.edit();
        q.setColumn(kDistrict, arg);
        q.cancel();
    } else if (op == QLatin1String("remove")) {
        q.remove();
    } else if (op == QLatin1String("drop")) {
        q.dropFromResult(q.cursor());
    } else if (op == QLatin1String("refresh")) {
        q.refresh();
    } else if (op == QLatin1String("otherUpdate")) {
        Statement st(*s.other, QStringLiteral("UPDATE 出租房信息表 SET 房产地域 = $1 WHERE 出租房号 = $2"));
        st.bind(1, w.value(2));
        st.bind(2, n);
        st.step();
    } else if (op == QLatin1String("otherInsert")) {
        Statement st(*s.other, QStringLiteral("INSERT INTO 出租房信息表 (房产地域, 获租人) VALUES ($1, 0)"));
        st.bind(1, arg);
        st.step();
    } else if (op == QLatin1String("otherDelete")) {
        Statement st(*s.other, QStringLiteral("DELETE FROM 出租房信息表 WHERE 出租房号 = $1"));
        st.bind(1, n);
        st.step();
    } else {
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
}

// Both sides alike after a step: count, cursor, state, the signals since the
// last step and, unless the step left the file's rows behind the database,
// every row's key and values, read in a scattered order.
void TestPages::compare(const QString &step, bool values)
{
    Query &a = *m_ref.query, &b = *m_sub.query;
    const QByteArray where = step.toUtf8();
    QVERIFY2(a.rowCount() == b.rowCount(),
             where + ": rows " + QByteArray::number(a.rowCount()) + " / " + QByteArray::number(b.rowCount()));
    QVERIFY2(a.cursor() == b.cursor(),
             where + ": cursor " + QByteArray::number(a.cursor()) + " / " + QByteArray::number(b.cursor()));
    QVERIFY2(a.state() == b.state(), where + ": state");
    QVERIFY2(m_ref.signalled == m_sub.signalled,
             where + ": signals\n  " + m_ref.signalled.join(QStringLiteral(", ")).toUtf8() + "\n  " +
                 m_sub.signalled.join(QStringLiteral(", ")).toUtf8());
    m_ref.signalled.clear();
    m_sub.signalled.clear();
    if (!a.isOpen())
        return;
    QVERIFY2(a.currentKey() == b.currentKey(), where + ": current key " + a.currentKey().toByteArray() + " / " +
                                                   b.currentKey().toByteArray());
    if (!values)
        return;
    const int n = a.rowCount();
    const int cols[] = {a.columnIndex(kKey), a.columnIndex(kDistrict), a.columnIndex(kTaker)};
    for (int i = 0; i < n; ++i) {
        const int r = int((qint64(i) * 97) % n);
        for (int c : cols)
            QVERIFY2(a.value(r, c) == b.value(r, c),
                     where + ": row " + QByteArray::number(r) + " column " + QByteArray::number(c) + ": " +
                         a.displayText(r, c).toUtf8() + " / " + b.displayText(r, c).toUtf8());
    }
    if (b.holdsPages())
        QVERIFY2(b.rowsHeld() <= kPageRows * kPagesKept, where + ": held " + QByteArray::number(b.rowsHeld()));
}

void TestPages::steps_data()
{
    QTest::addColumn<bool>("search");
    QTest::addColumn<QStringList>("steps");
    // The seeded register holds 300 rows with keys 1 to 320 (every 16th
    // from 5 missing), the district of each "d" and its key.
    QTest::newRow("cursor moves") << false << QStringList{"next", "next", "last", "prior", "prior", "first", "moveTo 150",
                                                 "moveTo 999", "prior", "next", "moveTo -4", "next"};
    QTest::newRow("scrolls and jumps") << false << QStringList{"moveTo 200", "scroll 0 40", "scroll 250 299", "last",
                                                      "scroll 100 130", "first", "scroll 280 299", "moveTo 140",
                                                      "scroll 60 64", "prior", "last", "prior"};
    QTest::newRow("locates") << false << QStringList{"locate 1", "locate 150", "locate 320", "locate 21", "locate 9999",
                                            "last", "locate 2", "locate 319", "moveTo 100", "locate 100"};
    QTest::newRow("posts") << false << QStringList{"moveTo 100", "insert A", "next", "insert B", "refresh", "last", "insert C",
                                          "scroll 95 105", "first", "insert D", "refresh", "locate 322",
                                          "moveTo 250", "prior", "last", "reopen", "last"};
    QTest::newRow("edits") << false << QStringList{"moveTo 50", "edit X", "refresh", "last", "edit Y", "moveTo 200",
                                          "editCancel Z", "refresh", "scroll 40 60", "locate 54"};
    QTest::newRow("deletions") << false << QStringList{"moveTo 120", "remove", "remove", "last", "remove", "first",
                                              "remove", "drop", "moveTo 60", "drop", "refresh", "scroll 55 65",
                                              "locate 64", "locate 2", "last", "insert E", "remove", "refresh"};
    QTest::newRow("pending rows") << false << QStringList{"moveTo 30", "insertCancel F", "insertLeave", "moveTo 299",
                                                 "insertLeave", "insertCancel G", "refresh", "last"};
    QTest::newRow("another desk") << false << QStringList{"moveTo 80", "otherUpdate 86 X", "refresh", "otherInsert Y",
                                                 "refresh", "last", "otherUpdate 3 Z", "refresh", "moveTo 200",
                                                 "otherDelete 100", "refresh", "otherDelete 250", "refresh",
                                                 "insert H", "otherUpdate 200 W", "refresh", "scroll 0 20",
                                                 "otherInsert V", "otherDelete 322", "refresh", "reopen", "last"};
    QTest::newRow("another desk, cursor row") << false << QStringList{"moveTo 10", "otherDelete 11", "refresh",
                                                             "otherUpdate 12 Q", "refresh", "last",
                                                             "otherDelete 320", "refresh", "prior", "remove",
                                                             "refresh"};
    // The search selects the districts holding a "d" whose taker is 0: the
    // keys that are multiples of 3, 100 rows; an edit to a district without
    // "d" takes a row out of its terms.
    QTest::newRow("search, moves and jumps")
        << true << QStringList{"next", "last", "prior", "first", "moveTo 40", "scroll 0 30", "scroll 60 90",
                               "moveTo 999", "prior", "locate 111", "locate 112", "locate 1", "locate 9999", "last",
                               "scroll 10 20", "moveTo -3"};
    QTest::newRow("search, posts and edits out of its terms")
        << true << QStringList{"moveTo 20", "edit X", "refresh", "scroll 15 25", "last", "insert A", "prior",
                               "edit dY", "refresh", "moveTo 50", "insertCancel B", "remove", "drop", "refresh",
                               "scroll 40 60", "first", "remove", "last", "refresh", "reopen", "last"};
    QTest::newRow("search, another desk")
        << true << QStringList{"moveTo 30", "otherUpdate 111 dZ", "refresh", "otherInsert dW", "refresh", "last",
                               "otherDelete 114", "refresh", "moveTo 10", "otherDelete 318", "refresh",
                               "otherUpdate 1 dV", "refresh", "scroll 0 20", "reopen", "last"};
    QTest::newRow("search, only what has been read")
        << true << QStringList{"scroll 0 5", "next", "next", "scroll 0 40", "prior", "refresh", "next"};
}

void TestPages::steps()
{
    QFETCH(bool, search);
    QFETCH(QStringList, steps);
    QFETCH_GLOBAL(bool, paged);
    if (search)
        for (Side *s : {&m_ref, &m_sub}) {
            s->query->setSelection(rentalSearch());
            s->query->bind(QStringLiteral("d"), kSearchPattern);
            s->query->bind(QStringLiteral("t"), 0);
            s->signalled.clear();
        }
    compare(QStringLiteral("before"), false);
    int expectedWords = 0;
    bool behind = false;   // the file's rows may be behind what another desk wrote
    for (const QString &step : QStringList{QStringLiteral("open")} + steps) {
        const bool fromOther = step.startsWith(QLatin1String("other"));
        // The file announces nothing: a row another desk deletes stays in a
        // whole result, while pages leave it out; the steps keep to what
        // both show alike.
        if (!m_server && step.startsWith(QLatin1String("otherDelete")))
            continue;
        QVariant a, b;
        apply(m_ref, step, &a);
        if (QTest::currentTestFailed())
            return;
        apply(m_sub, step, &b);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(a == b, qPrintable(step + QStringLiteral(": answers differ")));
        if (fromOther)
            waitForWord(++expectedWords);
        if (!m_server && fromOther)
            behind = true;
        if (step == QLatin1String("refresh") || step == QLatin1String("reopen"))
            behind = false;
        compare(step, !behind);
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(m_sub.query->holdsPages(), paged);
}

// A long walk through the register and jumps to its ends keep only a few
// pages.
void TestPages::pagesStayFew()
{
    QFETCH_GLOBAL(bool, paged);
    if (!paged)
        QSKIP("pages only");
    Query &q = *m_sub.query;
    q.open();
    const int k = q.columnIndex(kKey);
    qint64 previous = 0;
    for (int r = 0; r < q.rowCount(); ++r) {
        const qint64 key = q.value(r, k).toLongLong();
        QVERIFY2(key > previous, qPrintable(QStringLiteral("row %1").arg(r)));
        previous = key;
        QVERIFY(q.rowsHeld() <= kPageRows * kPagesKept);
    }
    QCOMPARE(q.rowCount(), kSeeded);
    q.last();
    QCOMPARE(q.currentKey().toLongLong(), qint64(kSeeded + 20));
    q.first();
    QCOMPARE(q.currentKey().toLongLong(), qint64(1));
    QVERIFY(q.rowsHeld() <= kPageRows * kPagesKept);
}

// A search read row after row, without its size asked, reads on to its end
// and knows its count there; only a few pages are held on the way.
void TestPages::searchReadsOnToItsEnd()
{
    QFETCH_GLOBAL(bool, paged);
    std::vector<qint64> expected;
    {
        Query whole(m_ref.desk.get(), rentalSearch());
        whole.setPaging(false);
        whole.bind(QStringLiteral("d"), kSearchPattern);
        whole.bind(QStringLiteral("t"), 0);
        whole.open();
        for (int r = 0; r < whole.rowCount(); ++r)
            expected.push_back(whole.value(r, whole.columnIndex(kKey)).toLongLong());
    }
    QVERIFY(expected.size() > size_t(3 * kPageRows));
    Query &q = *m_sub.query;
    q.setSelection(rentalSearch());
    q.bind(QStringLiteral("d"), kSearchPattern);
    q.bind(QStringLiteral("t"), 0);
    q.open();
    QCOMPARE(q.holdsPages(), paged);
    const int k = q.columnIndex(kKey);
    std::vector<qint64> read;
    for (int r = 0; q.value(r, k).isValid(); ++r) {
        read.push_back(q.value(r, k).toLongLong());
        if (paged)
            QVERIFY(q.rowsHeld() <= kPageRows * kPagesKept);
    }
    QCOMPARE(read, expected);
    QCOMPARE(q.rowCount(), int(expected.size()));
    q.last();
    QCOMPARE(q.currentKey().toLongLong(), expected.back());
    // Narrowed further, to nothing: an empty result, no cursor.
    q.close();
    q.bind(QStringLiteral("d"), QStringLiteral("%none%"));
    q.open();
    QCOMPARE(q.cursor(), -1);
    QVERIFY(!q.value(0, k).isValid());
    QCOMPARE(q.rowCount(), 0);
}

// A register read in another order than its key's is read whole.
void TestPages::otherOrderKeepsWholeResult()
{
    Selection byDistrict = wholeRentals();
    byDistrict.order = QStringList{kDistrict};
    Query q(m_sub.desk.get(), byDistrict);
    q.open();
    QVERIFY(!q.holdsPages());
    QCOMPARE(q.rowCount(), kSeeded);
}

void TestPages::gridGrowsAsRead_data()
{
    QTest::addColumn<bool>("search");
    QTest::addColumn<QStringList>("steps");
    // On a grid of the register (300 rows) or of a search of it (100 rows),
    // each several pages, a step ending in "~" leaves the result uncounted;
    // "atEnd" expects the cursor on the last row and the grid showing every
    // row. Steps named "other" are another desk's writes, made on both
    // databases alike.
    const QList<std::pair<const char *, QStringList>> steps{
        {"keys down to the end", {"down 10~", "down 20~", "up 7~", "down 15~", "down 400", "atEnd"}},
        {"page down, then ctrl+end until the end", {"pagedown~", "pagedown~", "end~", "end 30", "atEnd", "home"}},
        {"scroll bar dragged to its end",
         {"scroll~", "scroll", "scroll", "scroll", "scroll", "scroll", "scroll", "scroll", "scroll", "down 400", "atEnd"}},
        {"navigator", {"next 20~", "next 25~", "prior 6~", "last", "atEnd", "first", "next 3"}},
        {"locates", {"down 2~", "locate 243~", "locate 9~", "locate 5", "locate 300", "down 3"}},
        {"count asked", {"down 4~", "count", "down 400", "atEnd"}},
        {"deletion past the rows read", {"next 30~", "remove", "down 400", "atEnd", "remove", "atEnd"}},
        {"another desk", {"down 3~", "otherUpdate 6 dQ", "refresh~", "down 20~", "refresh~", "otherUpdate 30 dR",
                          "refresh", "otherInsert dW", "refresh", "down 400", "atEnd", "otherDelete 9", "refresh",
                          "up 5", "otherUpdate 300 dS", "refresh", "home"}},
        {"another desk deletes among the rows read", {"down 30~", "otherDelete 12", "refresh", "down 2", "up 20",
                                                      "otherDelete 318", "refresh", "down 400", "atEnd"}},
    };
    for (const bool search : {true, false})
        for (const auto &[name, list] : steps)
            QTest::addRow("%s, %s", search ? "search" : "register", name) << search << list;
}

// The grid and navigator of a search or of the whole register, as their
// windows have them, grow with the rows read; after each step what the grid
// shows is the first rows of the result as a query holding every row has
// them, with the grid's current row the query's cursor.
void TestPages::gridGrowsAsRead()
{
    QFETCH(bool, search);
    QFETCH(QStringList, steps);
    QFETCH_GLOBAL(bool, paged);
    if (search)
        for (Side *s : {&m_ref, &m_sub}) {
            s->query->setSelection(rentalSearch());
            s->query->bind(QStringLiteral("d"), kSearchPattern);
            s->query->bind(QStringLiteral("t"), 0);
        }
    Query &ref = *m_ref.query, &q = *m_sub.query;
    ref.open();
    DataSource source(&q);
    DBGrid grid;
    grid.setColumns({{kKey, kKey, 60}, {kDistrict, kDistrict, 80}, {kTaker, kTaker, 60}});
    grid.bind(&source);
    DBNavigator nav;
    nav.bind(&source);
    nav.setButtons({DBNavigator::First, DBNavigator::Prior, DBNavigator::Next, DBNavigator::Last},
                   {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    grid.resize(300, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    q.open();
    QVERIFY(ref.rowCount() > 5 * kPageRows);
    QAbstractItemModel *model = grid.model();
    // What the view and the model do after a step, each from the event loop.
    auto settle = [] {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    };
    settle();
    int words = 0;   // the other desk's writes each desk is to hear of
    // The file announces nothing: until a refresh, the whole result shows
    // what it read before another desk's write, and rows read in pages
    // since may show the write; their values are compared after it.
    bool behind = false;
    for (const QString &step : steps) {
        const QStringList w = step.split(QLatin1Char(' '));
        QString op = w[0];
        QString arg = w.value(1);
        const bool uncounted = step.endsWith(QLatin1Char('~'));
        arg.remove(QLatin1Char('~'));
        op.remove(QLatin1Char('~'));
        const int n = arg.toInt();
        const int before = q.cursor();
        auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
            QTest::keyClick(&grid, k, m);
            settle();
        };
        int expectedCursor = -2;   // -2: not expected here
        if (op.startsWith(QLatin1String("other"))) {
            // The file announces nothing: a row another desk deletes stays
            // in a whole result, while pages leave it out.
            if (!m_server && op == QLatin1String("otherDelete"))
                continue;
            QVariant unused;
            apply(m_ref, step, &unused);
            apply(m_sub, step, &unused);
            waitForWord(++words);
            settle();
            behind = !m_server;
        } else if (op == QLatin1String("refresh")) {
            ref.refresh();
            q.refresh();
            settle();
            behind = false;
        } else if (op == QLatin1String("down") || op == QLatin1String("up")) {
            for (int i = 0; i < n; ++i)
                key(op == QLatin1String("down") ? Qt::Key_Down : Qt::Key_Up);
            expectedCursor = std::clamp(before + (op == QLatin1String("down") ? n : -n), 0, ref.rowCount() - 1);
        } else if (op == QLatin1String("pagedown")) {
            key(Qt::Key_PageDown);
        } else if (op == QLatin1String("end")) {
            for (int i = 0; i < std::max(1, n); ++i)
                key(Qt::Key_End, Qt::ControlModifier);
        } else if (op == QLatin1String("home")) {
            key(Qt::Key_Home, Qt::ControlModifier);
            expectedCursor = 0;
        } else if (op == QLatin1String("scroll")) {
            grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
            settle();
        } else if (op == QLatin1String("next") || op == QLatin1String("prior")) {
            QToolButton *b = nav.button(op == QLatin1String("next") ? DBNavigator::Next : DBNavigator::Prior);
            for (int i = 0; i < n; ++i) {
                QVERIFY2(b->isEnabled(), qPrintable(step));
                b->click();
                settle();
            }
            expectedCursor = before + (op == QLatin1String("next") ? n : -n);
        } else if (op == QLatin1String("first") || op == QLatin1String("last")) {
            nav.button(op == QLatin1String("first") ? DBNavigator::First : DBNavigator::Last)->click();
            settle();
            expectedCursor = op == QLatin1String("first") ? 0 : ref.rowCount() - 1;
        } else if (op == QLatin1String("locate")) {
            const int row = q.locate(QVariant(qlonglong(n)));
            QCOMPARE(row, ref.locate(QVariant(qlonglong(n))));
            if (row >= 0)
                q.moveTo(row);
            settle();
            expectedCursor = row >= 0 ? row : before;
        } else if (op == QLatin1String("count")) {
            QCOMPARE(q.recordCount(), ref.rowCount());
            settle();
        } else if (op == QLatin1String("remove")) {
            // the same row on both sides
            ref.moveTo(q.cursor());
            ref.remove();
            q.remove();
            settle();
            expectedCursor = std::min(before, ref.rowCount() - 1);
        } else if (op == QLatin1String("atEnd")) {
            expectedCursor = ref.rowCount() - 1;
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
        const QByteArray where = step.toUtf8();
        const int shown = model->rowCount();
        const int cursor = q.cursor();
        if (expectedCursor != -2)
            QVERIFY2(cursor == expectedCursor,
                     where + ": cursor " + QByteArray::number(cursor) + ", expected " + QByteArray::number(expectedCursor));
        QVERIFY2(cursor >= 0 && cursor < shown, where + ": cursor " + QByteArray::number(cursor) + " of " +
                                                    QByteArray::number(shown) + " rows shown");
        QVERIFY2(grid.currentIndex().row() == cursor,
                 where + ": the grid's row " + QByteArray::number(grid.currentIndex().row()));
        QVERIFY2(shown <= ref.rowCount(), where + ": " + QByteArray::number(shown) + " rows shown");
        if (q.rowCountKnown())
            QVERIFY2(shown == ref.rowCount() && q.rowCount() == ref.rowCount(),
                     where + ": counted " + QByteArray::number(q.rowCount()) + ", " + QByteArray::number(shown) +
                         " rows shown, " + QByteArray::number(ref.rowCount()) + " found");
        if (paged && uncounted)
            QVERIFY2(!q.rowCountKnown() && shown < ref.rowCount(), where + ": counted");
        if (op == QLatin1String("atEnd"))
            QVERIFY2(!nav.button(DBNavigator::Next)->isEnabled() && !nav.button(DBNavigator::Last)->isEnabled(),
                     where + ": next and last still enabled");
        QCOMPARE(q.currentKey(), ref.value(cursor, ref.columnIndex(kKey)));
        if (behind)
            continue;
        for (int r = 0; r < shown; ++r)
            for (int c = 0; c < 3; ++c)
                QVERIFY2(model->index(r, c).data() == ref.displayText(r, ref.columnIndex(grid.queryModel()->columns()[c].field)),
                         where + ": row " + QByteArray::number(r) + " column " + QByteArray::number(c) + ": " +
                             model->index(r, c).data().toString().toUtf8());
    }
}

QTEST_MAIN(TestPages)
#include "tst_pages.moc"
