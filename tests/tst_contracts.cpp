// The shared pieces held to their contracts, each on its own table of cases:
// the order of a query's signals, the parameter markers and the table name
// it reads from its SQL text, the untaken counter against a recount after
// random record operations, and the grid's model under QAbstractItemModelTester.
#include "data/dm.h"
#include "data/engine.h"
#include "data/query.h"
#include "platform/error.h"
#include "platform/session.h"
#include "tests/support/harness.h"
#include "ui/dbcontrols.h"
#include "ui/record_actions.h"
#include "clients/client_kinds.h"
#include "listings/listing_kinds.h"
#include "matching/match_screen.h"
#include "matching/match_windows.h"

#include <sqlcipher/sqlite3.h>

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include "tests/support/ui_driver.h"

#include <QtTest>

#include <functional>
#include <iterator>

// Registering Selection with Qt's meta-type system lets a data table carry it as a column through
// QTest::addColumn<Selection> and lets QFETCH read it back in the lookup and search rows further
// down.
Q_DECLARE_METATYPE(Selection)

namespace {
// Rows straight into the rental table, bypassing the record layer.
void seedRentals(Connection &c, const QStringList &districts)
{
    // One INSERT per district, with the road built as 路段 plus the district, so 二 gets the road
    // 路段二. 获租人 is written as 0, which namesNobody below counts as naming nobody.
    for (const QString &d : districts) {
        Statement st(c, QStringLiteral("INSERT INTO 出租房信息表 (房产地域, 所处路段, 获租人) VALUES ($1, $2, 0)"));
        st.bind(1, d);
        st.bind(2, QStringLiteral("路段") + d);
        st.step();
    }
}

// Every signal of a query, in the order it came.
class SignalLog {
public:
    // Each Query signal is tied to a lambda that appends one line of text, so a whole step reads
    // back as a list such as opened, state Browsing, cursor 0. m_context is the receiver, so every
    // connection ends when the log is destroyed.
    explicit SignalLog(Query *q)
    {
        // A state's name is looked up by the integer value of the QueryState it carries; for
        // example, 1 gives Browsing.
        static const char *const states[] = {"Closed", "Browsing", "Inserting", "Editing"};
        QObject::connect(q, &Query::opened, &m_context, [this] { events << QStringLiteral("opened"); });
        QObject::connect(q, &Query::aboutToClose, &m_context, [this] { events << QStringLiteral("aboutToClose"); });
        QObject::connect(q, &Query::closed, &m_context, [this] { events << QStringLiteral("closed"); });
        // The row number is part of the text. It is 0 when three rows open, and -1 when the result
        // is empty.
        QObject::connect(q, &Query::cursorMoved, &m_context, [this](int r) { events << QStringLiteral("cursor %1").arg(r); });
        QObject::connect(q, &Query::rowChanged, &m_context, [this](int r) { events << QStringLiteral("changed %1").arg(r); });
        QObject::connect(q, &Query::rowInserted, &m_context, [this](int r) { events << QStringLiteral("inserted %1").arg(r); });
        QObject::connect(q, &Query::rowRemoved, &m_context, [this](int r) { events << QStringLiteral("removed %1").arg(r); });
        QObject::connect(q, &Query::rowsRefreshed, &m_context, [this] { events << QStringLiteral("refreshed"); });
        QObject::connect(q, &Query::stateChanged, &m_context,
                         [this](QueryState s) { events << QStringLiteral("state ") + QLatin1String(states[int(s)]); });
    }
    // Compared whole against the expected list, so both a wrong order and an extra signal fail.
    QStringList events;

private:
    // Declared after events, so it is destroyed first and its connections are gone before the list
    // they append to.
    QObject m_context;
};

// Runs one step of a script on a rental query of three rows (一, 二, 三).
void runStep(Query *q, const QString &step)
{
    // Each step name maps to one Query call. "empty" swaps in a text that no seeded district
    // matches and keeps the table, so the query can still write; "empty" and "setSql" only set the
    // text and leave the opening to a later step. An unknown name fails through QFAIL, which
    // leaves only this function, so callers check QTest::currentTestFailed themselves.
    if (step == QLatin1String("open")) q->open();
    else if (step == QLatin1String("close")) q->close();
    else if (step == QLatin1String("empty")) q->setSql(QStringLiteral("select * from 出租房信息表 where 房产地域='无'"), QStringLiteral("出租房信息表"));
    else if (step == QLatin1String("first")) q->first();
    else if (step == QLatin1String("next")) q->next();
    else if (step == QLatin1String("prior")) q->prior();
    else if (step == QLatin1String("last")) q->last();
    else if (step == QLatin1String("insert")) q->insert();
    else if (step == QLatin1String("edit")) q->edit();
    else if (step == QLatin1String("set")) q->setColumn(QStringLiteral("联系人"), QStringLiteral("张三"));
    else if (step == QLatin1String("post")) q->post();
    else if (step == QLatin1String("cancel")) q->cancel();
    else if (step == QLatin1String("remove")) q->remove();
    else if (step == QLatin1String("refresh")) q->refresh();
    else if (step == QLatin1String("requery")) q->requery(QStringLiteral("select * from 出租房信息表"), {}, QStringLiteral("出租房信息表"));
    else if (step == QLatin1String("setSql")) q->setSql(QStringLiteral("select * from 出租房信息表 where 出租房号=:num"), QStringLiteral("出租房信息表"));
    else if (step == QLatin1String("search"))
        q->requery(QStringLiteral("select * from 出租房信息表 where 房产地域 like:diyu"), {{QStringLiteral("diyu"), QStringLiteral("%二%")}},
                   QStringLiteral("出租房信息表"));
    else if (step == QLatin1String("other")) {
        // another connection changes a row and adds one
        Connection other;
        // A second connection to the same record database file. Its statements are separate from
        // q's connection, so what q holds changes only when a later refresh or re-query reads the
        // file again.
        other.setConnectionString(recordConnectionString(session::recordDatabasePath()));
        other.connect();
        // Changes the row of district 二 and adds a fourth row that holds only a district, so a
        // re-read differs from the three rows already held.
        other.exec(QStringLiteral("update 出租房信息表 set 联系人='外改' where 房产地域='二'"));
        other.exec(QStringLiteral("insert into 出租房信息表 (房产地域) values ('外来')"));
    }
    else QFAIL(qPrintable(QStringLiteral("no step ") + step));
}

// Whether a cross-reference value names nobody, worked out on its own here:
// null, an empty (or blank) text, or the number 0 in any form.
bool namesNobody(const QVariant &v)
{
    // A database null names nobody.
    if (v.isNull())
        return true;
    // Trimmed, so a text of blanks counts the same as an empty one.
    const QString t = v.toString().trimmed();
    bool number = false;
    // Covers every form of zero. The number 0, the text "0" and " 0 " all give 0 and name nobody.
    // "12" parses to 12 and names someone, and so does a text that is not a number but is not
    // empty either.
    const qlonglong n = t.toLongLong(&number);
    return t.isEmpty() || (number && n == 0);
}
}

// One data module for the whole run (its keyed connection is slow to make);
// every test starts from empty tables and a query of its own.
class TestContracts : public QObject {
    Q_OBJECT
    Workspace ws;
    // The query each test works on. It is made fresh in init, and q is a plain alias to it.
    std::unique_ptr<Query> query;
    Query *q = nullptr;
    // The data module's single connection, shared by every test in the run.
    Connection &db() { return *DM->ADOConnection1; }

private Q_SLOTS:
    // Runs once before all tests. The BoxScript collects any message box shown while the data
    // module is made, and none may appear; after that the module's connection must be up.
    void initTestCase()
    {
        BoxScript none;
        ws.makeDataModule();
        QVERIFY(none.boxes.isEmpty());
        QVERIFY(DM->ADOConnection1->connected());
    }
    void init()
    {
        // Empties all four registers, so each test sees only the rows it seeds.
        for (const char *t : {"出租房信息表", "出售房信息表", "求租人信息表", "求购人信息表"})
            db().exec(QStringLiteral("DELETE FROM ") + QString::fromUtf8(t));
        // Made with its table name, so posts and deletes can write. It is left closed until a step
        // opens it.
        query = std::make_unique<Query>(DM->ADOConnection1, QStringLiteral("select * from 出租房信息表"), QStringLiteral("出租房信息表"));
        q = query.get();
    }
    void cleanup()
    {
        // The query is destroyed before its alias is cleared, so q never outlives it.
        query.reset();
        q = nullptr;
    }

    // Each _data slot fills the table of cases that the slot of the same name then runs once per
    // row.
    void signalOrder_data();
    void signalOrder();
    void parameterMarkers_data();
    void parameterMarkers();
    void tableNameRule_data();
    void tableNameRule();
    void textWithoutTableIsOnlyRead();
    void kindSelectionsGiveTheScreensTexts_data();
    void kindSelectionsGiveTheScreensTexts();
    void untakenCounterMatchesRecount_data();
    void untakenCounterMatchesRecount();
    void gridModelKeepsItsContract_data();
    void gridModelKeepsItsContract();
};

// Grids, counters and bound controls follow a query through its signals; the
// order is part of the contract (a row is inserted before the cursor lands
// on it, removed before the cursor moves off it, the state is left before a
// posted row is announced). Three rows 一, 二, 三; the setup runs unlogged.
void TestContracts::signalOrder_data()
{
    // setup is a list of steps joined by semicolons, run before logging starts; step is the one
    // step whose signals are logged.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QStringList>("emitted");
    // The file bytes before and after the step must differ exactly when this is true.
    QTest::addColumn<bool>("writes");   // whether the step changes the file
    // An empty list, for steps that must stay silent.
    const QStringList none;
    QTest::newRow("open") << "" << "open" << QStringList{"opened", "state Browsing", "cursor 0"} << false;
    QTest::newRow("open, empty result") << "empty" << "open" << QStringList{"opened", "state Browsing", "cursor -1"} << false;
    // Opening an open query and closing a closed one both emit nothing at all.
    QTest::newRow("open an open query") << "open" << "open" << none << false;
    QTest::newRow("close") << "open" << "close" << QStringList{"aboutToClose", "closed", "state Closed"} << false;
    QTest::newRow("close a closed query") << "" << "close" << none << false;
    // The pending new row is dropped by the close without any removed signal, and nothing reaches
    // the file.
    QTest::newRow("close while inserting") << "open;next;insert;set" << "close"
                                           << QStringList{"aboutToClose", "closed", "state Closed"} << false;
    // Inserting after next puts the new row at the cursor's row 1. It is announced before the
    // cursor moves onto it, and only then does the state change.
    QTest::newRow("insert") << "open;next" << "insert" << QStringList{"inserted 1", "cursor 1", "state Inserting"} << false;
    QTest::newRow("insert, empty result") << "empty;open" << "insert" << QStringList{"inserted 0", "cursor 0", "state Inserting"} << false;
    QTest::newRow("edit") << "open;next" << "edit" << QStringList{"state Editing"} << false;
    // On an empty result, edit behaves exactly like insert and creates row 0.
    QTest::newRow("edit, empty result") << "empty;open" << "edit" << QStringList{"inserted 0", "cursor 0", "state Inserting"} << false;
    QTest::newRow("set column") << "open;next;edit" << "set" << QStringList{"changed 1"} << false;
    // The state goes back to Browsing before the written row is announced. That order holds for an
    // edit and for an insert alike.
    QTest::newRow("post an edit") << "open;next;edit;set" << "post" << QStringList{"state Browsing", "changed 1"} << true;
    QTest::newRow("post an insert") << "open;next;insert;set" << "post" << QStringList{"state Browsing", "changed 1"} << true;
    // An edit that changed nothing writes nothing and announces no row.
    QTest::newRow("post an unchanged edit") << "open;edit" << "post" << QStringList{"state Browsing"} << false;
    // Cancelling the new row 1 removes it. The cursor then rests at 1 again, which is now the row
    // that was there before the insert.
    QTest::newRow("cancel an insert") << "open;next;insert;set" << "cancel"
                                      << QStringList{"removed 1", "state Browsing", "cursor 1"} << false;
    // With no row left after the cancel, the cursor is -1.
    QTest::newRow("cancel the only row's insert") << "empty;open;insert" << "cancel"
                                                  << QStringList{"removed 0", "state Browsing", "cursor -1"} << false;
    // A cancelled edit announces row 1 as changed, since its shown values go back.
    QTest::newRow("cancel an edit") << "open;next;edit;set" << "cancel" << QStringList{"state Browsing", "changed 1"} << false;
    // Deleting row 1 of three leaves the cursor at 1, which is now the former third row.
    QTest::newRow("delete") << "open;next" << "remove" << QStringList{"removed 1", "cursor 1"} << true;
    // Deleting row 2, the last one, moves the cursor back to 1.
    QTest::newRow("delete the last row") << "open;last" << "remove" << QStringList{"removed 2", "cursor 1"} << true;
    // The edit is ended first, with its own state and changed signals, and only then is the row
    // removed.
    QTest::newRow("delete while editing") << "open;next;edit;set" << "remove"
                                          << QStringList{"state Browsing", "changed 1", "removed 1", "cursor 1"} << true;
    // Deleting a pending new row acts like cancelling it: it is announced as removed and nothing
    // is written.
    QTest::newRow("delete while inserting") << "open;next;insert;set" << "remove"
                                            << QStringList{"removed 1", "state Browsing", "cursor 1"} << false;
    QTest::newRow("next") << "open" << "next" << QStringList{"cursor 1"} << false;
    // At either end of the rows, a move that cannot go further emits nothing.
    QTest::newRow("next at the last row") << "open;last" << "next" << none << false;
    QTest::newRow("prior at the first row") << "open" << "prior" << none << false;
    // Moving off a changed row writes it before the cursor moves.
    QTest::newRow("next after a change") << "open;edit;set" << "next"
                                         << QStringList{"state Browsing", "changed 0", "cursor 1"} << true;
    // The same signals as a changed row, but the file stays as it was.
    QTest::newRow("next after an unchanged edit") << "open;edit" << "next"
                                                  << QStringList{"state Browsing", "changed 0", "cursor 1"} << false;
    // A new row nobody typed into is dropped when the cursor leaves, and the cursor lands on the
    // old row 1.
    QTest::newRow("next from an untouched new row") << "open;next;insert" << "next"
                                                    << QStringList{"removed 1", "state Browsing", "cursor 1"} << false;
    // A new row with typed entries is kept. After that row is announced, the cursor moves past it
    // to 2.
    QTest::newRow("next from a typed-in new row") << "open;next;insert;set" << "next"
                                                  << QStringList{"state Browsing", "changed 1", "cursor 2"} << true;
    // A plain refresh announces the re-read rows and nothing else.
    QTest::newRow("refresh") << "open" << "refresh" << QStringList{"refreshed"} << false;
    QTest::newRow("refresh after a change") << "open;edit;set" << "refresh"
                                            << QStringList{"state Browsing", "changed 0", "refreshed"} << true;
    // A re-query is a full close followed by a full open, so the cursor starts again at 0 rather
    // than staying at 1.
    QTest::newRow("re-query") << "open;next" << "requery"
                              << QStringList{"aboutToClose", "closed", "state Closed", "opened", "state Browsing", "cursor 0"} << false;
    // Replacing the text closes the query without reopening it, and the pending change is not
    // written.
    QTest::newRow("replace the text while editing") << "open;edit;set" << "setSql"
                                                    << QStringList{"aboutToClose", "closed", "state Closed"} << false;
}

void TestContracts::signalOrder()
{
    QFETCH(QString, setup);
    QFETCH(QString, step);
    QFETCH(QStringList, emitted);
    QFETCH(bool, writes);
    // Three rental rows 一, 二 and 三 go in before every case.
    seedRentals(db(), {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")});
    // The setup steps run before the log exists, so none of their signals are recorded.
    for (const QString &s : setup.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        runStep(q, s);
    // Snapshot of the house database file taken just before the logged step.
    const QByteArray before = fileSnapshot(ws.housePath());
    // Created after the setup, so the log holds only the step's own signals.
    SignalLog log(q);
    runStep(q, step);
    QCOMPARE(log.events, emitted);
    // Checks whether the step reached the file, as the writes column says.
    QCOMPARE(fileSnapshot(ws.housePath()) != before, writes);
}

// The ":name" markers of an SQL text, held against the engine's own reading
// of the same text: every parameter the engine will ask for is in the list,
// and nothing else (names compare without letter case, as binding does).
void TestContracts::parameterMarkers_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QStringList>("names");
    // A text with no marker gives an empty list.
    QTest::newRow("none") << "" << QStringList();
    // A marker written straight after like, with no blank, still counts.
    QTest::newRow("directly after like") << "where 房产地域 like:diyu and 房产类别 like:leibie" << QStringList{"diyu", "leibie"};
    QTest::newRow("after =") << "where 出租房号=:num" << QStringList{"num"};
    QTest::newRow("with blanks") << "where 出租房号 = :num" << QStringList{"num"};
    QTest::newRow("repeated") << "where 房产地域 like:diyu or 所处路段 like:diyu" << QStringList{"diyu"};
    // The first spelling seen is kept; the engine's names are compared without case further down.
    QTest::newRow("repeated in other case") << "where 房产地域 like:Diyu or 所处路段 like:diyu" << QStringList{"Diyu"};
    // The list follows first appearance, so b comes before a and its second use is not listed
    // again.
    QTest::newRow("order of first appearance") << "where 联系人 like:b and 联系电话 like:a and 备注 like:b"
                                               << QStringList{"b", "a"};
    // Text inside single quotes is skipped, including a colon that looks like a marker there.
    QTest::newRow("in a text literal") << "where 备注 like ':notaparam' and 联系人 like:lianxiren" << QStringList{"lianxiren"};
    // The colons of a time of day inside a literal are not markers.
    QTest::newRow("time of day in a literal") << "where 登记日期 = '2005-03-07 21:39:24'" << QStringList();
    // A doubled quote stays inside the literal, so :x is not a marker and the :y after the literal
    // is.
    QTest::newRow("doubled quote in a literal") << "where 备注 = 'it''s :x' and 联系人 = :y" << QStringList{"y"};
    // A colon inside a double-quoted name is skipped, like one inside a literal.
    QTest::newRow("in a quoted name") << "where \"备注\" = :a and \":b\" is null" << QStringList{"a"};
    // The bracketed name is passed over, and the marker after it is read.
    QTest::newRow("in brackets") << "where [备注] = :a" << QStringList{"a"};
    QTest::newRow("in parentheses") << "where (出租房号=:num)" << QStringList{"num"};
    QTest::newRow("digits and underscore") << "where 联系人 = :name_2" << QStringList{"name_2"};
    // A marker name may be Chinese.
    QTest::newRow("Chinese name") << "where 房产地域 like:地域" << QStringList{"地域"};
    // A marker that ends the text is still read.
    QTest::newRow("at the very end") << "where 出租房号=:n" << QStringList{"n"};
    // A colon followed by a blank, here inside a literal, names nothing.
    QTest::newRow("a colon alone") << "where 备注 = ': '" << QStringList();
}

void TestContracts::parameterMarkers()
{
    QFETCH(QString, where);
    QFETCH(QStringList, names);
    const QString sql = QStringLiteral("select * from 出租房信息表 ") + where;
    // Set without a table, so only the markers are checked here.
    q->setSql(sql);
    QCOMPARE(q->parameterNames(), names);

    // The engine prepares the same text, so its own list of parameters can be compared.
    Statement st(db(), sql);
    QStringList engine;
    // SQLite counts parameters from 1, and each name comes back with its leading colon, which the
    // +1 skips. Names are lowercased and listed once each, so Diyu and diyu both count as diyu.
    for (int i = 1; i <= sqlite3_bind_parameter_count(st.get()); ++i) {
        const QString n = QString::fromUtf8(sqlite3_bind_parameter_name(st.get(), i) + 1).toLower();
        if (!engine.contains(n))
            engine << n;
    }
    // Our names, lowercased and in their own order, must equal the engine's list.
    QStringList ours;
    for (const QString &n : names)
        ours << n.toLower();
    QCOMPARE(ours, engine);
    // each of them can be bound, and the text runs
    for (const QString &n : names)
        q->bind(n, QStringLiteral("%"));
    // errorOf returns "<no error>" when the call raises nothing.
    QCOMPARE(errorOf([&] { q->open(); }), QStringLiteral("<no error>"));
}

// The table a post writes to is the one given with a text; a text given
// without one is only read, whatever table it names.
void TestContracts::tableNameRule_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("whole table") << "select * from 出租房信息表";
    QTest::newRow("search") << "select * from 出租房信息表 where 房产地域 like:diyu";
    QTest::newRow("quoted") << "select * from \"出租房信息表\" where 出租房号=:num";
    // Even a text with no from clause gives no table unless one is passed.
    QTest::newRow("no from") << "select 1";
}

void TestContracts::tableNameRule()
{
    QFETCH(QString, sql);
    // A query with no connection and no table is enough to read how the text is taken. The table
    // the text names is not taken as its table, and the query does not count as selecting a whole
    // table.
    Query probe(nullptr, sql);
    QCOMPARE(probe.tableName(), QString());
    QVERIFY(!probe.selectsWholeTable());
    // Setting a text with a table and then one without clears the table again instead of keeping
    // the earlier one.
    probe.setSql(QStringLiteral("select * from 求租人信息表"), QStringLiteral("求租人信息表"));
    probe.setSql(sql);
    QCOMPARE(probe.tableName(), QString());
    // a table given with the text is the one, whatever the text names
    Query given(nullptr, sql, QStringLiteral("修改记录"));
    QCOMPARE(given.tableName(), QStringLiteral("修改记录"));
    probe.setSql(sql, QStringLiteral("修改记录"));
    QCOMPARE(probe.tableName(), QStringLiteral("修改记录"));
}

// A query of a text told no table reads its rows, and refuses to write one.
void TestContracts::textWithoutTableIsOnlyRead()
{
    // Three rows to read, with no table passed to the query.
    seedRentals(db(), {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")});
    Query read(&db(), QStringLiteral("select * from 出租房信息表"));
    read.open();
    QCOMPARE(read.recordCount(), 3);
    read.edit();
    read.setColumn(QStringLiteral("联系人"), QStringLiteral("张三"));
    // Writing a change is refused, and so is deleting, with the error text shown here.
    QCOMPARE(errorOf([&] { read.post(); }), QStringLiteral("Insufficient key column information for updating or refreshing"));
    // Cancelling ends the edit, so the delete is tried from browsing.
    read.cancel();
    QCOMPARE(errorOf([&] { read.remove(); }), QStringLiteral("Insufficient key column information for updating or refreshing"));
    // A lookup by key finds no row and gives -1.
    QCOMPARE(read.locate(QVariant(1)), -1);
    // told its table, the same text writes
    Query written(&db(), QStringLiteral("select * from 出租房信息表"), QStringLiteral("出租房信息表"));
    written.open();
    written.edit();
    written.setColumn(QStringLiteral("联系人"), QStringLiteral("张三"));
    written.post();
    // After the post, looking up the current key gives back the cursor row.
    QCOMPARE(written.locate(written.currentKey()), written.cursor());
}

// Every search and lookup of the kind tables is a selection; the embedded
// engine's text of each is the text the screens have always run, and a
// query made from it knows its table, key, parameters and whether it takes
// the whole table without reading any text.
void TestContracts::kindSelectionsGiveTheScreensTexts_data()
{
    QTest::addColumn<Selection>("selection");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("key");
    // These arrays run in parallel, indexed by i, in the order rental, sale, rent-seeker, buyer.
    // An entry out of order would pair a kind with another kind's text.
    const registers::BrowseKind *browses[] = {&listing::rentalBrowse(), &listing::saleBrowse(),
                                              &client::rentSeekerBrowse(), &client::buyerBrowse()};
    const char *const whole[] = {"select * from 出租房信息表", "select * from 出售房信息表", "select * from 求租人信息表",
                                 "select * from 求购人信息表"};
    const char *const keys[] = {"出租房号", "出购房号", "求租人号", "求购人号"};
    // each browse window looks up the other side's record
    const char *const lookups[] = {"select * from 求租人信息表 where 求租人号=:num", "select * from 求购人信息表 where 求购人号=:num",
                                   "select * from 出租房信息表 where 出租房号 =:num", "select * from 出售房信息表 where 出购房号 =:num"};
    const char *const otherKeys[] = {"求租人号", "求购人号", "出租房号", "出购房号"};
    // The match screens' lookups must give the same texts as the browse windows'.
    const matching::MatchKind *matches[] = {&matching::rentalMatch(), &matching::saleMatch(), &matching::rentSeekerMatch(),
                                            &matching::buyerMatch()};
    // Three rows per kind: the whole register, the browse lookup and the match lookup, which makes
    // 12.
    for (int i = 0; i < 4; ++i) {
        const QString name = browses[i]->objectName;
        QTest::addRow("%s whole", qPrintable(name)) << browses[i]->whole << QString::fromUtf8(whole[i]) << QString::fromUtf8(keys[i]);
        QTest::addRow("%s lookup", qPrintable(name))
            << browses[i]->lookupSelection << QString::fromUtf8(lookups[i]) << QString::fromUtf8(otherKeys[i]);
        QTest::addRow("%s lookup", qPrintable(matches[i]->objectName))
            << matches[i]->lookup << QString::fromUtf8(lookups[i]) << QString::fromUtf8(otherKeys[i]);
    }
    // The rental search ends its like terms with 租金 and 租金单位; the sale search in the next row ends
    // with 出售价格.
    QTest::newRow("rental search") << listing::rentalSearch().search
        << QStringLiteral("select * from 出租房信息表 where 房产地域 like:diyu and 房产类别 like:leibie and 所处路段 "
                          "like:luduan and 房间面积 like:mianji and 房间楼层 like:louceng and 房产权属 like:quanshu and "
                          "联系人 like:lianxiren and 联系电话 like:lianxidianhua and 装修情况 like:zhuangxiou and 房间套型 "
                          "like:taoxing and 租金 like:zujin and 租金单位 like:danwei")
        << QStringLiteral("出租房号");
    QTest::newRow("sale search") << listing::saleSearch().search
        << QStringLiteral("select * from 出售房信息表 where 房产地域 like:diyu and 房产类别 like:leibie and 所处路段 "
                          "like:luduan and 房间面积 like:mianji and 房间楼层 like:louceng and 房产权属 like:quanshu and "
                          "联系人 like:lianxiren and 联系电话 like:lianxidianhua and 装修情况 like:zhuangxiou and 房间套型 "
                          "like:taoxing and 出售价格 like:jiage")
        << QStringLiteral("出购房号");
    // Shared by two rows, the plain search and the one with a house number.
    const QString seekers = QStringLiteral(
        "select * from 求租人信息表 where 姓名 like:name and 性别 like:sex and 年龄 like:age and 籍贯 "
        "like:jiguan and 身份证号 like:shenfenzheng and 合租情况 like:hezu and 婚姻状况 like:hunying and "
        "联系电话 like:dianhua and 工作 like:gongzuo");
    QTest::newRow("rent-seeker search") << client::rentSeekerSearch().search << seekers << QStringLiteral("求租人号");
    // its house-number criterion, when it holds a number, adds its term
    Selection byHouse = client::rentSeekerSearch().search;
    for (const registers::Field &f : client::rentSeekerSearch().criteria)
        if (f.match == registers::Match::WholeNumber)
            byHouse.terms << f.term;
    QTest::newRow("rent-seeker search by house number")
        << byHouse << seekers + QStringLiteral(" and 现租住房号 =:fanghao") << QStringLiteral("求租人号");
    QTest::newRow("buyer search") << client::buyerSearch().search
        << QStringLiteral("select * from 求购人信息表 where 姓名 like:name and 性别 like:sex and 年龄 like:age and 籍贯 "
                          "like:jiguan and 身份证 like:shenfenzheng and 联系电话 like:dianhua")
        << QStringLiteral("求购人号");
    // the data module's table queries start on their whole registers
    for (Query *table : DM->tableQueries())
        QTest::addRow("%s at the start", qPrintable(table->objectName()))
            << table->selection() << table->sql() << table->selection().key;
}

void TestContracts::kindSelectionsGiveTheScreensTexts()
{
    QFETCH(Selection, selection);
    QFETCH(QString, sql);
    QFETCH(QString, key);
    QVERIFY(selection.isValid());
    // The text the embedded engine makes for the selection must equal the expected text exactly.
    QCOMPARE(embeddedSelectSql(selection), sql);
    QCOMPARE(selection.key, key);
    // the data module's queries start on exactly these texts
    const QString start = sql.section(QStringLiteral(" where "), 0, 0);
    bool known = false;
    // That whole-register text must be one of the data module's table queries.
    for (Query *table : DM->tableQueries())
        known = known || table->sql() == start;
    QVERIFY2(known, qPrintable(start));

    // A query made straight from the selection takes its text, table and parameters.
    Query made(DM->ADOConnection1, selection);
    QCOMPARE(made.sql(), sql);
    QCOMPARE(made.tableName(), selection.table);
    // The table is the fourth blank-separated word of "select * from T ...".
    QCOMPARE(made.tableName(), sql.section(QLatin1Char(' '), 3, 3));
    QCOMPARE(made.selectsWholeTable(), !sql.contains(QStringLiteral(" where ")));
    QCOMPARE(made.parameterNames(), selection.parameterNames());
    // it opens on the engine and holds the key column it names
    for (const QString &name : made.parameterNames())
        made.bind(name, name == QLatin1String("num") || name == QLatin1String("fanghao") ? QVariant(1) : QVariant(QStringLiteral("%")));
    made.open();
    // The key the selection names must be a column of the opened result.
    QVERIFY(made.columnIndex(key) >= 0);
    // init emptied the tables, so the opened result has no current row and its key is null.
    QVERIFY(made.currentKey().isNull());
    // a text given afterwards lets go of the selection, and of its table
    made.setSql(QStringLiteral("select * from 管理员表"));
    QVERIFY(!made.selection().isValid());
    QCOMPARE(made.tableName(), QString());
}

// The untaken counter asks the engine again after every change its query
// announces; after every step of a long random run of record operations it
// must equal a count made afresh over what the database holds for the
// query's selection at the last such change, the pending row counted with
// its entries.
void TestContracts::untakenCounterMatchesRecount_data()
{
    // Each register is paired with its cross-reference column and run on two seeds, which gives 8
    // runs.
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<quint32>("seed");
    const struct {
        const char *table, *column;
    } refs[] = {{"出租房信息表", "获租人"}, {"出售房信息表", "购买人"}, {"求租人信息表", "现租住房号"}, {"求购人信息表", "现已购买的房号"}};
    for (const auto &r : refs)
        for (quint32 seed : {1u, 2u})
            QTest::addRow("%s, seed %u", r.column, seed) << QString::fromUtf8(r.table) << QString::fromUtf8(r.column) << seed;
}

void TestContracts::untakenCounterMatchesRecount()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(quint32, seed);
        // Seeded, so a failing run repeats step for step.
        QRandomGenerator random(seed);
    // Values typed in through the query mix types. Null, 0, "" and "0" name nobody, while 7, "12"
    // and 3 name someone.
    const QVariant values[] = {QVariant(), QVariant(qlonglong(0)), QVariant(qlonglong(7)), QVariant(QStringLiteral("")),
                               QVariant(QStringLiteral("0")), QVariant(QStringLiteral("12")), QVariant(3)};
    auto someValue = [&] { return values[random.bounded(int(std::size(values)))]; };
    // what the engine stores: null or a whole number
    const QVariant stored[] = {QVariant(), QVariant(qlonglong(0)), QVariant(qlonglong(7)), QVariant(qlonglong(12))};
    auto someStored = [&] { return stored[random.bounded(int(std::size(stored)))]; };
    // Twelve rows to begin with, each holding one stored value.
    for (int i = 0; i < 12; ++i) {
        Statement st(db(), QStringLiteral("INSERT INTO %1 (%2) VALUES ($1)").arg(table, column));
        st.bind(1, someStored());
        st.step();
    }
    const QString key = db().keyColumn(table);
    Query query(&db(), QStringLiteral("select * from ") + table, table);
    UntakenCounter counter(&query, column);
    QStringList done;
    // Closed counts 0. Otherwise a fresh read-only query runs the same text with the same
    // parameter values, then the pending row is added. For example, with rows null, 7 and 0 and
    // the 7 row being edited to "", the rows other than the edited one give 2, and the pending ""
    // makes 3.
    auto recount = [&] {
        if (!query.isOpen())
            return 0;
        Query fresh(&db(), query.sql());
        for (const QString &name : query.parameterNames())
            fresh.bind(name, query.parameterValue(name));
        fresh.open();
        const int col = fresh.columnIndex(column);
        const int keyCol = fresh.columnIndex(key);
        const bool inserting = query.state() == QueryState::Inserting;
        const bool editing = query.state() == QueryState::Editing;
        const QVariant edited = editing ? query.currentKey() : QVariant();
        int n = 0;
        for (int r = 0; r < fresh.rowCount(); ++r)
            if (!editing || fresh.value(r, keyCol) != edited)
                n += namesNobody(fresh.value(r, col));
        if (inserting || editing)
            n += namesNobody(query.value(query.cursor(), query.columnIndex(column)));
        return n;
    };
    // The changes after which the figure is asked again; between them (a
    // cursor move, another writer's commit on the file) it stays.
    bool announced = true;
    // Any of these signals marks that a new figure is due. Cursor moves and another writer's
    // commit emit none of them, so the expected figure, and the counter's, stay as they were.
    for (auto signal : {&Query::opened, &Query::closed})
        connect(&query, signal, this, [&] { announced = true; });
    connect(&query, &Query::rowsRefreshed, this, [&] { announced = true; });
    connect(&query, &Query::stateChanged, this, [&] { announced = true; });
    for (auto signal : {&Query::rowInserted, &Query::rowRemoved, &Query::rowChanged})
        connect(&query, signal, this, [&] { announced = true; });
    int expected = 0;
    // The counter is checked after each of the 300 steps.
    for (int step = 0; step < 300; ++step) {
        QString op;
        try {
            // Values 0 to 12 pick a named step and 13 falls to next. Cases 3 and 4 share edit+set,
            // which makes it twice as likely.
            switch (random.bounded(14)) {
            case 0: op = QStringLiteral("open"); query.open(); break;
            case 1: op = QStringLiteral("close"); query.close(); break;
            case 2: op = QStringLiteral("insert"); query.insert(); break;
            case 3:
            case 4: op = QStringLiteral("edit+set"); query.edit(); query.setColumn(column, someValue()); break;
            case 5: op = QStringLiteral("post"); query.post(); break;
            case 6: op = QStringLiteral("cancel"); query.cancel(); break;
            case 7: op = QStringLiteral("delete"); query.remove(); break;
            case 8: op = QStringLiteral("refresh"); query.refresh(); break;
            case 9: {
                op = QStringLiteral("move");
                // A row within the held rows. The bound is kept at least 1, so a closed or empty
                // query still draws 0.
                query.moveTo(random.bounded(qMax(1, query.isOpen() ? query.rowCount() : 1)));
                break;
            }
            case 10: {
                // another writer changes rows under the query; a refresh reads them
                op = QStringLiteral("other writer");
                Connection other;
                other.setConnectionString(recordConnectionString(ws.housePath()));
                other.connect();
                // Changes the rows whose key modulo 3 equals a random 0, 1 or 2.
                Statement st(other, QStringLiteral("UPDATE %1 SET %2 = $1 WHERE %3 % 3 = $2").arg(table, column, key));
                st.bind(1, someStored());
                st.bind(2, random.bounded(3));
                st.step();
                break;
            }
            case 11: {
                op = QStringLiteral("search");
                // Keeps the keys of one parity and passes the table, so the query can still write.
                query.requery(QStringLiteral("select * from %1 where %2 % 2 = :odd").arg(table, key),
                              {{QStringLiteral("odd"), random.bounded(2)}}, table);
                break;
            }
            case 12: op = QStringLiteral("show all"); query.requery(QStringLiteral("select * from ") + table, {}, table); break;
            default: op = QStringLiteral("next"); query.next(); break;
            }
        } catch (const VError &) {
            op += QStringLiteral(" (refused)");
        }
        done << op;
        // The figure is recounted only after an announced change, and then the flag is cleared.
        if (announced)
            expected = recount();
        announced = false;
        const int got = counter.count();
        // The message lists every step so far, so the run can be followed back.
        if (got != expected)
            QFAIL(qPrintable(QStringLiteral("after %1: counted %2, a recount gives %3").arg(done.join(QStringLiteral(", "))).arg(got).arg(expected)));
    }
    // the run went through every kind of step
    for (const char *kind : {"open", "close", "insert", "edit+set", "post", "cancel", "delete", "refresh", "move",
                             "other writer", "search", "show all", "next"})
        QVERIFY2(done.contains(QString::fromLatin1(kind)), kind);
}


// The grid's model under Qt's own model checker through every kind of change
// of its query; after each step the model shows exactly what the query holds
// and marks the cursor row alone.
void TestContracts::gridModelKeepsItsContract_data()
{
    // Each row is a list of runStep names, run one after another on the three seeded rental rows.
    QTest::addColumn<QString>("steps");
    QTest::newRow("insert, cancel") << "open;next;insert;cancel;insert;set;cancel";
    QTest::newRow("insert, post, refresh") << "open;next;insert;set;post;refresh";
    QTest::newRow("edit, cancel, post") << "open;next;edit;set;cancel;edit;set;post";
    QTest::newRow("delete down to empty") << "open;next;remove;last;remove;remove;insert;cancel";
    QTest::newRow("delete while editing and inserting") << "open;edit;set;remove;insert;remove";
    QTest::newRow("moves over pending rows") << "open;next;insert;next;insert;set;last;first;edit;set;next";
    QTest::newRow("re-query") << "open;last;requery;search;requery";
    QTest::newRow("refresh after other writers") << "open;last;other;refresh;requery";
    QTest::newRow("close and open") << "open;insert;close;open;edit;set;close;open";
    QTest::newRow("empty result") << "empty;open;insert;cancel;edit;set;post;refresh";
    QTest::newRow("replace the text") << "open;setSql;empty;open";
}

void TestContracts::gridModelKeepsItsContract()
{
    QFETCH(QString, steps);
    seedRentals(db(), {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")});
    DataSource source(q);
    DBGrid grid;
    // The fourth column names a field the table lacks, so it must show empty text.
    grid.setColumns({{QStringLiteral("出租房号"), QStringLiteral("出租房号"), 60},
                     {QStringLiteral("房产地域"), QStringLiteral("房产地域"), 80},
                     {QStringLiteral("联系人"), QStringLiteral("联系人"), 80},
                     {QStringLiteral("无此列"), QStringLiteral("无此列"), 40}});
    grid.bind(&source);
    grid.show();
    QAbstractItemModel *model = grid.model();
    // Qt's model checker watches every model signal. In QtTest mode, a violation fails the current
    // test instead of aborting.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QStringList done;
    for (const QString &step : steps.split(QLatin1Char(';'))) {
        runStep(q, step);
        done << step;
        const QString where = done.join(QLatin1Char(';'));
        // Catches both a model checker failure and an unknown step, and names the steps done so
        // far.
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("the model checker failed after ") + where));
        // A closed query shows no rows.
        const int rows = q->isOpen() ? q->rowCount() : 0;
        QVERIFY2(model->rowCount() == rows, qPrintable(where));
        QStringList shown, held, marked;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < 4; ++c) {
                shown << model->index(r, c).data().toString();
                // The first three columns find their field by the header caption, which equals the
                // field name here. The fourth gets -1 and is expected empty.
                const int col = c < 3 ? q->columnIndex(model->headerData(c, Qt::Horizontal).toString()) : -1;
                held << (col < 0 ? QString() : q->displayText(r, col));
            }
            // A row counts as marked when its vertical header holds text.
            if (!model->headerData(r, Qt::Vertical).toString().isEmpty())
                marked << QString::number(r);
        }
        QVERIFY2(shown == held, qPrintable(where));
        // Only the cursor row is marked, and no row is marked when the cursor is -1.
        QVERIFY2(marked == (q->cursor() >= 0 ? QStringList{QString::number(q->cursor())} : QStringList()), qPrintable(where));
    }
}

QTEST_MAIN(TestContracts)
#include "tst_contracts.moc"
