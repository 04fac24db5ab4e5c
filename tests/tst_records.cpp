// The record layer: every operation and state of a shared query, its exact
// messages, registration, deletion and refresh, the client lookup. Every
// case runs twice: on the desk's own file and on a PostgreSQL server
// (skipped where none can be reached, failed under CI). The search rules,
// the values the engines refuse and the keys never reused are cases of
// tst_record_engines, run on both engines there.
#include "data/dm.h"
#include "data/engine.h"
#include "data/query.h"
#include "data/schema.h"
#include "listings/listing_windows.h"
#include "platform/error.h"
#include "platform/guard.h"
#include "tests/support/harness.h"
#include "tests/support/server_db.h"

#include <QProcess>
#include <QSignalSpy>
#include "tests/support/ui_driver.h"
#include "ui/record_actions.h"

#include <QtTest>

#include <functional>

namespace {
// Rows straight into the rental table, bypassing the record layer.
void seedRentals(Connection &c, const QList<QPair<QString, QVariant>> &districtsAndTenants)
{
    for (const auto &p : districtsAndTenants) {
        Statement st(c, QStringLiteral("INSERT INTO 出租房信息表 (房产地域, 所处路段, 获租人) VALUES ($1, $2, $3)"));
        st.bind(1, p.first.isNull() ? QVariant() : QVariant(p.first));
        st.bind(2, QStringLiteral("路段") + p.first);
        st.bind(3, p.second);
        st.step();
    }
}

const QString kRentals = QStringLiteral("出租房信息表");

// The rentals whose column matches a pattern, as a search asks for them.
Selection rentalsLike(const QString &column, const QString &parameter)
{
    return Selection::of(kRentals, QStringLiteral("出租房号")).with({column, Selection::Compare::Like, parameter, false});
}

int countRows(Connection &c, const QString &sql)
{
    Statement st(c, sql);
    st.step();
    return int(st.integer(0));
}
}

class TestRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data()
    {
        addEngineRows();
    }
    void init()
    {
        QFETCH_GLOBAL(bool, server);
        ws = std::make_unique<Workspace>();
        dm = ws->makeDataModule();
        q = dm->Query_chuzufang;
        serverInfo.clear();
        if (server) {
            SKIP_WITHOUT_SERVER();
            serverInfo = freshServerDatabase();
            QVERIFY(runGuarded([&] { dm->connectServer(serverInfo); }));
        }
    }
    void cleanup()
    {
        ws.reset();
        dm = nullptr;
        q = nullptr;
    }

    void closedQueryRefusesWithExactMessages_data();
    void closedQueryRefusesWithExactMessages();
    void stateTransitions();
    void parametersFollowTheCondition();
    void typedWildcardsPassIntoThePattern();
    void textLooksUpNoNumberedRow();
    void registrationRefreshShowsEngineKey();
    void setColumnErrors();
    void numberTextStoredAsTyped_data();
    void numberTextStoredAsTyped();
    void deletionCursorRules();
    void deleteOnEmptyResultFails();
    void deleteWhileInsertingDropsPendingRow();
    void cursorMovePostsChangedRow();
    void cursorMoveDropsUnchangedInsert();
    void refreshFinishesPendingAndRereads();
    void refreshSeesEveryWriteSinceTheRead_data();
    void refreshSeesEveryWriteSinceTheRead();
    void lookupConversion_data();
    void lookupConversion();
    void disconnectClosesEveryTableQuery();
    void editOnEmptyResultStartsInsert();
    void failedPostKeepsBufferAndDatabase();
    void emptyCrossReferenceWrittenAsZero_data();
    void emptyCrossReferenceWrittenAsZero();
    void dateColumnConversion_data();
    void dateColumnConversion();
    void postOfVanishedRowEndsTheEdit();
    void staleEditKeepsOnlyWhatTheUserChanged();
    void deleteWhileEditingWritesNoChange();
    void refreshAfterOwnPostSeesEveryOtherWrite_data();
    void refreshAfterOwnPostSeesEveryOtherWrite();
    void refreshShowsStoredFormOfPostedValue_data();
    void refreshShowsStoredFormOfPostedValue();
    void untakenCountAskedOfTheEngine_data();
    void untakenCountAskedOfTheEngine();

private:
    std::unique_ptr<Workspace> ws;
    TDM *dm = nullptr;
    Query *q = nullptr;
    QString serverInfo;   // the server database of this case; empty on the file

    // How another desk or program names the same database.
    QString otherDescription() const
    {
        return serverInfo.isEmpty() ? recordConnectionString(ws->housePath()) : serverConnectionString(serverInfo);
    }
    // What the database holds, to compare before and after a failure: the
    // file with its journal, or every row of the rental table on the server.
    QByteArray databaseSnapshot() const
    {
        if (serverInfo.isEmpty())
            return fileSnapshot(ws->housePath());
        Connection c;
        c.setConnectionString(serverConnectionString(serverInfo));
        Statement st(c, QStringLiteral("SELECT * FROM 出租房信息表 ORDER BY 1"));
        QByteArray out;
        while (st.step()) {
            for (int i = 0; i < st.columnCount(); ++i)
                out += (st.isNull(i) ? QByteArray("<null>") : st.bytes(i)) + '\x1f';
            out += '\n';
        }
        return out;
    }
};

void TestRecords::closedQueryRefusesWithExactMessages_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<QString>("message");
    const QString closed = QStringLiteral("Cannot perform this operation on a closed dataset");
    QTest::newRow("record count") << 0 << closed;
    QTest::newRow("first") << 1 << closed;
    QTest::newRow("next") << 2 << closed;
    QTest::newRow("last") << 3 << closed;
    QTest::newRow("insert") << 4 << closed;
    QTest::newRow("delete") << 5 << closed;
    QTest::newRow("refresh") << 6 << closed;
    QTest::newRow("post") << 7 << QStringLiteral("Dataset not in edit or insert mode");
}

void TestRecords::closedQueryRefusesWithExactMessages()
{
    QFETCH(int, op);
    QFETCH(QString, message);
    QVERIFY(!q->isOpen());
    const std::function<void()> ops[] = {
        [&] { q->recordCount(); }, [&] { q->first(); }, [&] { q->next(); },  [&] { q->last(); },
        [&] { q->insert(); },      [&] { q->remove(); }, [&] { q->refresh(); }, [&] { q->post(); },
    };
    QCOMPARE(errorOf(ops[op]), message);
    QVERIFY(!q->isOpen());
}

void TestRecords::stateTransitions()
{
    seedRentals(*dm->ADOConnection1, {{"城东", 0}, {"城西", 0}});
    QSignalSpy states(q, &Query::stateChanged);
    q->open();
    QCOMPARE(q->state(), QueryState::Browsing);
    QCOMPARE(q->recordCount(), 2);
    QCOMPARE(q->cursor(), 0);
    q->open();  // opening an open query does nothing
    QCOMPARE(q->recordCount(), 2);

    q->edit();
    QCOMPARE(q->state(), QueryState::Editing);
    q->setColumn(QStringLiteral("联系人"), QStringLiteral("王五"));
    q->post();
    QCOMPARE(q->state(), QueryState::Browsing);
    QCOMPARE(countRows(*dm->ADOConnection1, QStringLiteral("select count(*) from 出租房信息表 where 联系人='王五'")), 1);

    const QByteArray written = databaseSnapshot();
    q->insert();
    QCOMPARE(q->state(), QueryState::Inserting);
    QCOMPARE(q->recordCount(), 3);
    q->close();  // a pending insert is discarded
    QCOMPARE(q->state(), QueryState::Closed);
    QCOMPARE(databaseSnapshot(), written);
    QCOMPARE(countRows(*dm->ADOConnection1, QStringLiteral("select count(*) from 出租房信息表")), 2);

    q->open();
    q->edit();
    q->setSql(QStringLiteral("select * from 出租房信息表 where 出租房号=:num"));  // replacing the text closes
    QCOMPARE(q->state(), QueryState::Closed);
    QList<QueryState> seen;
    for (const QList<QVariant> &s : states)
        seen << s.at(0).value<QueryState>();
    using S = QueryState;
    QCOMPARE(seen, (QList<QueryState>{S::Browsing, S::Editing, S::Browsing, S::Inserting, S::Closed, S::Browsing,
                                      S::Editing, S::Closed}));
}

void TestRecords::parametersFollowTheCondition()
{
    // a parameter named twice is one, and a quoted text is no parameter
    q->setRows(kRentals, engine::Sql{QStringLiteral("房产地域 <> $1 and 房产类别 <> $2 and 备注 <> ':notaparam' and 房间套型 <> $1"),
                                     {QStringLiteral("diyu"), QStringLiteral("leibie")}, {}});
    QCOMPARE(q->parameterNames(), (QStringList{QStringLiteral("diyu"), QStringLiteral("leibie")}));
    QCOMPARE(errorOf([&] { q->bind(QStringLiteral("num"), 1); }), QStringLiteral("Parameter 'num' not found"));
    q->bind(QStringLiteral("diyu"), QStringLiteral("%%"));
    q->bind(QStringLiteral("leibie"), QStringLiteral("%%"));
    q->open();
    q->close();
    q->open();  // values survive a close and reopen
    QCOMPARE(q->parameterValue(QStringLiteral("diyu")).toString(), QStringLiteral("%%"));
    q->setSql(QStringLiteral("select * from 出租房信息表"));
    QVERIFY(q->parameterNames().isEmpty());
}

void TestRecords::textLooksUpNoNumberedRow()
{
    // A lookup by number with text that is no number finds nothing, on
    // every engine, and refuses nothing.
    seedRentals(*dm->ADOConnection1, {{"城东", 0}});
    const Selection sql = Selection::byKey(kRentals, QStringLiteral("出租房号"), QStringLiteral("num"), true);
    for (const QString &criterion : {QStringLiteral("abc"), QString(""), QStringLiteral("1")}) {
        QCOMPARE(errorOf([&] { q->requery(sql, {{QStringLiteral("num"), criterion}}); }), QStringLiteral("<no error>"));
        QCOMPARE(q->recordCount(), criterion == QLatin1String("1") ? 1 : 0);
    }
}

void TestRecords::typedWildcardsPassIntoThePattern()
{
    // "%" and "_" typed by the user reach the engine unchanged: both act as
    // wildcards, and nothing escapes them.
    seedRentals(*dm->ADOConnection1, {{"城东南", 0}, {"城_东", 0}, {"城西东", 0}});
    const Selection sql = rentalsLike(QStringLiteral("房产地域"), QStringLiteral("diyu"));
    q->requery(sql, {{QStringLiteral("diyu"), QStringLiteral("%城%南%")}});
    QCOMPARE(q->recordCount(), 1);
    q->requery(sql, {{QStringLiteral("diyu"), QStringLiteral("%城_东%")}});
    QCOMPARE(q->recordCount(), 2);  // 城_东 and 城西东
    QCOMPARE(q->columnText(QStringLiteral("房产地域")), QStringLiteral("城_东"));
}

void TestRecords::registrationRefreshShowsEngineKey()
{
    seedRentals(*dm->ADOConnection1, {{"城东", 0}});
    QSignalSpy inserted(q, &Query::rowInserted);
    q->open();
    q->insert();
    q->setColumn(QStringLiteral("房产地域"), QStringLiteral("城北"));
    q->setColumn(QStringLiteral("登记日期"), QDateTime(QDate(2005, 3, 7), QTime(21, 39, 24)));
    q->setColumn(QStringLiteral("登记日期整数"), registrationDateInteger(QDate(2005, 3, 7)));
    q->setColumn(QStringLiteral("获租人"), QStringLiteral("0"));
    q->post();
    q->refresh();
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(q->cursor(), 0);  // inserted at the cursor position and kept there
    QCOMPARE(q->columnText(QStringLiteral("房产地域")), QStringLiteral("城北"));
    const qint64 key = q->column(QStringLiteral("出租房号")).toLongLong();
    QCOMPARE(key, qint64(2));
    QCOMPARE(q->columnText(QStringLiteral("登记日期")), QStringLiteral("2005-3-7 21:39:24"));
    QCOMPARE(q->column(QStringLiteral("登记日期整数")).toLongLong(), qint64(20050307));
    QCOMPARE(q->column(QStringLiteral("获租人")).toLongLong(), qint64(0));
    QVERIFY(q->column(QStringLiteral("房产类别")).isNull());
}

void TestRecords::setColumnErrors()
{
    seedRentals(*dm->ADOConnection1, {{"城东", 0}});
    q->open();
    QCOMPARE(errorOf([&] { q->setColumn(QStringLiteral("房产地域"), QStringLiteral("x")); }),
             QStringLiteral("Dataset not in edit or insert mode"));
    q->edit();
    QCOMPARE(errorOf([&] { q->setColumn(QStringLiteral("租金单价"), QStringLiteral("x")); }),
             QStringLiteral("Field '租金单价' not found"));
    QCOMPARE(errorOf([&] { q->column(QStringLiteral("购买人")); }), QStringLiteral("Field '购买人' not found"));
}

void TestRecords::numberTextStoredAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("plain") << QStringLiteral("35");
    QTest::newRow("leading zero") << QStringLiteral("035");
    QTest::newRow("decimal") << QStringLiteral("1500.50");
    QTest::newRow("words") << QStringLiteral("三十");
    QTest::newRow("empty") << QString(QLatin1String(""));
}

void TestRecords::numberTextStoredAsTyped()
{
    QFETCH(QString, typed);
    Query *c = dm->Query_qiouzuren;
    c->open();
    c->insert();
    c->setColumn(QStringLiteral("年龄"), typed);
    c->setColumn(QStringLiteral("已收取中介费用(元)"), typed);
    c->post();
    c->requery(Selection::of(QStringLiteral("求租人信息表"), QStringLiteral("求租人号"))
                   .with({QStringLiteral("年龄"), Selection::Compare::Like, QStringLiteral("age"), false}), {{QStringLiteral("age"), QStringLiteral("%") + typed + QStringLiteral("%")}});
    QCOMPARE(c->recordCount(), 1);
    QCOMPARE(c->column(QStringLiteral("年龄")).toString(), typed);
    QVERIFY(!c->column(QStringLiteral("年龄")).isNull());
    QCOMPARE(c->columnText(QStringLiteral("已收取中介费用(元)")), typed);
}

void TestRecords::deletionCursorRules()
{
    seedRentals(*dm->ADOConnection1, {{"一", 0}, {"二", 0}, {"三", 0}});
    q->open();
    q->next();
    q->remove();  // the cursor goes to the next row
    QCOMPARE(q->columnText(QStringLiteral("房产地域")), QStringLiteral("三"));
    q->remove();  // the last row deleted: the cursor goes to the new last row
    QCOMPARE(q->recordCount(), 1);
    QCOMPARE(q->cursor(), 0);
    QCOMPARE(q->columnText(QStringLiteral("房产地域")), QStringLiteral("一"));
    q->remove();
    QCOMPARE(q->cursor(), -1);
    QCOMPARE(q->recordCount(), 0);
    QCOMPARE(countRows(*dm->ADOConnection1, QStringLiteral("select count(*) from 出租房信息表")), 0);
}

void TestRecords::deleteOnEmptyResultFails()
{
    q->open();
    QCOMPARE(errorOf([&] { q->remove(); }), QStringLiteral("Cannot perform this operation on an empty dataset"));
}

void TestRecords::deleteWhileInsertingDropsPendingRow()
{
    seedRentals(*dm->ADOConnection1, {{"一", 0}});
    q->open();
    q->insert();
    q->setColumn(QStringLiteral("房产地域"), QStringLiteral("新"));
    q->remove();
    QCOMPARE(q->state(), QueryState::Browsing);
    QCOMPARE(q->recordCount(), 1);
    QCOMPARE(countRows(*dm->ADOConnection1, QStringLiteral("select count(*) from 出租房信息表")), 1);
}

void TestRecords::cursorMovePostsChangedRow()
{
    seedRentals(*dm->ADOConnection1, {{"一", 0}, {"二", 0}});
    q->open();
    q->edit();
    q->setColumn(QStringLiteral("联系电话"), QStringLiteral("13800000000"));
    q->next();
    QCOMPARE(q->state(), QueryState::Browsing);
    QCOMPARE(countRows(*dm->ADOConnection1, QStringLiteral("select count(*) from 出租房信息表 where 联系电话='13800000000' and 房产地域='一'")), 1);
    const QByteArray written = databaseSnapshot();
    q->edit();  // unchanged edit: moving drops it, nothing written
    q->first();
    QCOMPARE(q->state(), QueryState::Browsing);
    QCOMPARE(databaseSnapshot(), written);
}

void TestRecords::cursorMoveDropsUnchangedInsert()
{
    seedRentals(*dm->ADOConnection1, {{"一", 0}, {"二", 0}, {"三", 0}});
    q->open();
    q->next();
    q->insert();  // new row at position 1
    QCOMPARE(q->recordCount(), 4);
    q->moveTo(3);  // the row "三" before the drop
    QCOMPARE(q->recordCount(), 3);
    QCOMPARE(q->columnText(QStringLiteral("房产地域")), QStringLiteral("三"));
}

void TestRecords::refreshFinishesPendingAndRereads()
{
    seedRentals(*dm->ADOConnection1, {{"一", 0}, {"二", 0}});
    q->open();
    q->next();
    // another connection changes the file; refresh re-reads rows we hold but fetches no new ones
    {
        Connection other;
        other.setConnectionString(otherDescription());
        other.connect();
        other.exec(QStringLiteral("update 出租房信息表 set 房产地域='二改' where 房产地域='二'"));
        other.exec(QStringLiteral("insert into 出租房信息表 (房产地域) values ('外来')"));
    }
    q->edit();
    q->setColumn(QStringLiteral("联系人"), QStringLiteral("张三"));
    if (!serverInfo.isEmpty()) {
        // On a server the edit was begun on the row as it was read: the other
        // desk's change is not overwritten unseen. The row shows as it now
        // stands, the entry stays, and the next save applies it.
        const QString err = errorOf([&] { q->refresh(); });
        QVERIFY2(err.startsWith(QStringLiteral("该记录在您读取之后已经被其他工作站修改，您的修改没有保存。")), qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("联系人")), qPrintable(err));
        QCOMPARE(q->state(), QueryState::Editing);
        QCOMPARE(q->columnText(QStringLiteral("房产地域")), QStringLiteral("二改"));
        QCOMPARE(q->columnText(QStringLiteral("联系人")), QStringLiteral("张三"));
    }
    q->refresh();
    QCOMPARE(q->state(), QueryState::Browsing);
    QCOMPARE(q->cursor(), 1);
    // The file's refresh fetches no new rows; a server has announced the
    // other desk's registration, and it joins the result at the end.
    QCOMPARE(q->recordCount(), serverInfo.isEmpty() ? 2 : 3);
    QCOMPARE(q->columnText(QStringLiteral("房产地域")), QStringLiteral("二改"));
    QCOMPARE(q->columnText(QStringLiteral("联系人")), QStringLiteral("张三"));
    q->close();
    q->open();
    QCOMPARE(q->recordCount(), 3);
}

// A refresh with nothing pending must still pick up what was written since
// the rows were read, whoever wrote it, for a whole table and for a search
// that holds a small share of it.
void TestRecords::refreshSeesEveryWriteSinceTheRead_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<bool>("narrow");
    for (const char *w : {"other connection", "other process", "other query", "plain statement", "nobody"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, whole table").arg(QLatin1String(w)))) << QString::fromLatin1(w) << false;
        QTest::newRow(qPrintable(QStringLiteral("%1, search").arg(QLatin1String(w)))) << QString::fromLatin1(w) << true;
    }
}

void TestRecords::refreshSeesEveryWriteSinceTheRead()
{
    QFETCH(QString, writer);
    QFETCH(bool, narrow);
    QList<QPair<QString, QVariant>> rows;
    for (const char *d : {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十", "十一", "十二"})
        rows << qMakePair(QString::fromUtf8(d), QVariant(0));
    seedRentals(*dm->ADOConnection1, rows);
    if (narrow)
        q->requery(rentalsLike(QStringLiteral("所处路段"), QStringLiteral("luduan")),
                   {{QStringLiteral("luduan"), QStringLiteral("%路段二%")}});
    else
        q->open();
    q->moveTo(narrow ? 0 : 1);
    QCOMPARE(q->columnText(QStringLiteral("房产地域")), QStringLiteral("二"));
    const QString update = QStringLiteral("update 出租房信息表 set 房产地域='二改' where 房产地域='二'");
    if (writer == QLatin1String("other connection")) {
        Connection other;
        other.setConnectionString(otherDescription());
        other.connect();
        other.exec(update);
    } else if (writer == QLatin1String("other process")) {
        // The engine's own shell: sqlcipher for the file, psql for the server.
        const QString program = serverInfo.isEmpty() ? QStringLiteral("sqlcipher") : QStringLiteral("psql");
        if (QStandardPaths::findExecutable(program).isEmpty())
            QSKIP(qPrintable(program + QStringLiteral(" is not installed")));
        QProcess shell;
        if (serverInfo.isEmpty())
            shell.start(program, {QStringLiteral("-batch"), ws->housePath()});
        else
            shell.start(program, {QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), serverInfo});
        shell.write((update + QStringLiteral(";\n")).toUtf8());
        shell.closeWriteChannel();
        QVERIFY(shell.waitForFinished(30000));
        QCOMPARE(shell.exitCode(), 0);
    } else if (writer == QLatin1String("other query")) {
        Query other(dm->ADOConnection1, QStringLiteral("select * from 出租房信息表 where 房产地域='二'"), kRentals);
        other.open();
        other.edit();
        other.setColumn(QStringLiteral("房产地域"), QStringLiteral("二改"));
        other.post();
    } else if (writer == QLatin1String("plain statement")) {
        dm->ADOConnection1->exec(update);
    }
    QSignalSpy refreshed(q, &Query::rowsRefreshed);
    q->refresh();
    QCOMPARE(refreshed.count(), 1);
    QCOMPARE(q->columnText(QStringLiteral("房产地域")),
             writer == QLatin1String("nobody") ? QStringLiteral("二") : QStringLiteral("二改"));
    // and a second write after that refresh is seen by the next one
    dm->ADOConnection1->exec(QStringLiteral("update 出租房信息表 set 房产地域='二再改' where 所处路段='路段二'"));
    q->refresh();
    QCOMPARE(q->columnText(QStringLiteral("房产地域")), QStringLiteral("二再改"));
}

// The rental browse window's client lookup on each engine: the text of the
// cross-reference box (read-only there; both engines keep only whole
// numbers in the column) converted to a 32-bit number; the client query is
// closed first, so a number beyond 32 bits leaves it closed.
void TestRecords::lookupConversion_data()
{
    QTest::addColumn<QVariant>("stored");   // the house's 获租人
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("found");
    QTest::newRow("zero") << QVariant(0) << "" << 0;
    QTest::newRow("empty as zero") << QVariant() << "" << 0;
    QTest::newRow("real") << QVariant(1) << "" << 1;
    QTest::newRow("largest 32-bit") << QVariant(2147483647LL) << "" << 0;
    QTest::newRow("beyond 32 bits") << QVariant(4294967296LL) << "'4294967296' is not a valid integer value." << -1;
    QTest::newRow("below 32 bits") << QVariant(-2147483649LL) << "'-2147483649' is not a valid integer value." << -1;
}

void TestRecords::lookupConversion()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, error);
    QFETCH(int, found);
    dm->ADOConnection1->exec(QStringLiteral("insert into 求租人信息表 (姓名) values ('李四')"));
    Statement st(*dm->ADOConnection1, QStringLiteral("insert into 出租房信息表 (所处路段, 获租人) values ('路段一', $1)"));
    st.bind(1, stored);
    st.step();
    Query *clients = dm->Query_qiouzuren;
    clients->open();   // the client screens had it open on the whole table
    Tform_chuzufang browse;
    browse.showWindow();
    QCOMPARE(q->recordCount(), 1);
    BoxScript boxes;
    clickButton(&browse, QStringLiteral("button_huozurenxingxi"));
    QCOMPARE(clients->sql(), QStringLiteral("select * from 求租人信息表 where 求租人号=:num"));
    if (error.isEmpty()) {
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(clients->recordCount(), found);
        if (found)
            QCOMPARE(clients->columnText(QStringLiteral("姓名")), QStringLiteral("李四"));
    } else {
        QCOMPARE(boxes.texts(), QStringList{error});
        QVERIFY(!clients->isOpen());
    }
}

void TestRecords::disconnectClosesEveryTableQuery()
{
    for (Query *t : dm->tableQueries())
        t->open();
    dm->ADOConnection1->disconnect();
    for (Query *t : dm->tableQueries())
        QVERIFY(!t->isOpen());
    dm->ADOConnection1->connect();
    for (Query *t : dm->tableQueries())
        QVERIFY(!t->isOpen());
    QVERIFY(dm->ADOQuery_admin->connection()->connected());
}

void TestRecords::editOnEmptyResultStartsInsert()
{
    q->open();
    q->edit();
    QCOMPARE(q->state(), QueryState::Inserting);
    QCOMPARE(q->recordCount(), 1);
}

void TestRecords::failedPostKeepsBufferAndDatabase()
{
    seedRentals(*dm->ADOConnection1, {{"一", 0}});
    q->open();
    q->insert();
    q->setColumn(QStringLiteral("房产地域"), QStringLiteral("二"));
    q->setColumn(QStringLiteral("获租人"), QStringLiteral("x1"));
    const QByteArray before = databaseSnapshot();
    QVERIFY(!errorOf([&] { q->post(); }).isEmpty());
    QCOMPARE(databaseSnapshot(), before);
    QCOMPARE(q->state(), QueryState::Inserting);
    QCOMPARE(q->columnText(QStringLiteral("房产地域")), QStringLiteral("二"));
    QCOMPARE(countRows(*dm->ADOConnection1, QStringLiteral("select count(*) from 出租房信息表")), 1);
}

// A bound edit emptied by the user writes an empty text; the cross-reference
// then holds 0 ("none"), whichever way the row is posted.
void TestRecords::emptyCrossReferenceWrittenAsZero_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    const struct {
        const char *table, *column;
    } refs[] = {{"出租房信息表", "获租人"}, {"出售房信息表", "购买人"}, {"求租人信息表", "现租住房号"}, {"求购人信息表", "现已购买的房号"}};
    for (const auto &r : refs)
        QTest::newRow(r.column) << QString::fromUtf8(r.table) << QString::fromUtf8(r.column);
}

void TestRecords::emptyCrossReferenceWrittenAsZero()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    Query c(dm->ADOConnection1, Selection::of(table, dm->ADOConnection1->keyColumn(table)));
    c.open();
    c.insert();
    c.setColumn(column, 5);
    c.post();
    c.insert();
    c.setColumn(column, 7);
    c.post();
    c.first();
    c.edit();
    c.setColumn(column, QString(QLatin1String("")));
    c.next();  // the cursor move posts the emptied value
    // stored as a number: the file's engine keeps the type per value, the server per column
    const QString isNumber = serverInfo.isEmpty() ? QStringLiteral("typeof(%1) = 'integer'") : QStringLiteral("pg_typeof(%1) = 'bigint'::regtype");
    QCOMPARE(countRows(*dm->ADOConnection1, QStringLiteral("select count(*) from %1 where %2 = 0 and %3").arg(table, column, isNumber.arg(column))), 1);
    c.first();
    QCOMPARE(c.columnText(column), QStringLiteral("0"));
}

// A date column takes dates, date/times and text in the stored form; an empty
// value is null, and text that is no date is refused before anything is written.
void TestRecords::dateColumnConversion_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("stored");   // "<null>" for null
    QTest::newRow("date and time") << QVariant(QDateTime(QDate(2005, 3, 7), QTime(21, 39, 24))) << "" << "2005-03-07 21:39:24";
    QTest::newRow("date only") << QVariant(QDate(2005, 10, 1)) << "" << "2005-10-01 00:00:00";
    QTest::newRow("stored form") << QVariant(QStringLiteral("2004-02-05 08:05:00")) << "" << "2004-02-05 08:05:00";
    QTest::newRow("shown form") << QVariant(QStringLiteral("2004-2-5 8:05:00")) << "" << "2004-02-05 08:05:00";
    QTest::newRow("shown date") << QVariant(QStringLiteral("2005-3-7")) << "" << "2005-03-07 00:00:00";
    QTest::newRow("empty text") << QVariant(QString(QLatin1String(""))) << "" << "<null>";
    QTest::newRow("invalid date/time") << QVariant(QDateTime()) << "" << "<null>";
    QTest::newRow("invalid date") << QVariant(QDate()) << "" << "<null>";
    QTest::newRow("words") << QVariant(QStringLiteral("明天")) << "'明天' is not a valid date and time" << "2001-01-01 00:00:00";
    QTest::newRow("half a date") << QVariant(QStringLiteral("2005-13-40")) << "'2005-13-40' is not a valid date and time" << "2001-01-01 00:00:00";
}

void TestRecords::dateColumnConversion()
{
    QFETCH(QVariant, value);
    QFETCH(QString, error);
    QFETCH(QString, stored);
    dm->ADOConnection1->exec(QStringLiteral("insert into 出租房信息表 (登记日期) values ('2001-01-01 00:00:00')"));
    q->open();
    q->edit();
    QCOMPARE(errorOf([&] { q->setColumn(QStringLiteral("登记日期"), value); }), error.isEmpty() ? QStringLiteral("<no error>") : error);
    q->post();
    Statement st(*dm->ADOConnection1, QStringLiteral("select 登记日期 from 出租房信息表"));
    QVERIFY(st.step());
    const QString got = st.isNull(0) ? QStringLiteral("<null>") : st.text(0);
    QCOMPARE(got, stored);
}

// Another connection deletes the row being edited: the post fails and
// writes nothing, and the user is told why; the edit ends with the row, so
// that the next move, refresh or registration works as ever.
void TestRecords::postOfVanishedRowEndsTheEdit()
{
    seedRentals(*dm->ADOConnection1, {{"一", 0}, {"二", 0}});
    q->open();
    q->edit();
    q->setColumn(QStringLiteral("联系人"), QStringLiteral("张三"));
    {
        Connection other;
        other.setConnectionString(otherDescription());
        other.connect();
        other.exec(QStringLiteral("delete from 出租房信息表 where 房产地域='一'"));
    }
    const QByteArray before = databaseSnapshot();
    // the server also says in Chinese why the row is gone
    const QString vanished = serverInfo.isEmpty() ? QStringLiteral("Row cannot be located")
                                                  : QStringLiteral("该记录已经被其他工作站删除，您的修改没有保存。\nRow cannot be located");
    QVERIFY(errorOf([&] { q->post(); }).startsWith(vanished));
    QCOMPARE(q->state(), QueryState::Browsing);
    QCOMPARE(q->recordCount(), 1);
    QCOMPARE(q->cursor(), 0);
    QCOMPARE(q->columnText(QStringLiteral("房产地域")), QStringLiteral("二"));
    QCOMPARE(databaseSnapshot(), before);
    QCOMPARE(errorOf([&] { q->next(); }), QStringLiteral("<no error>"));
    QCOMPARE(errorOf([&] { q->refresh(); }), QStringLiteral("<no error>"));
    q->insert();
    q->setColumn(QStringLiteral("联系人"), QStringLiteral("李四"));
    QCOMPARE(errorOf([&] { q->post(); }), QStringLiteral("<no error>"));
    QCOMPARE(countRows(*dm->ADOConnection1, QStringLiteral("select count(*) from 出租房信息表 where 联系人='张三'")), 0);
    QCOMPARE(countRows(*dm->ADOConnection1, QStringLiteral("select count(*) from 出租房信息表")), 2);
}

// On a server, a save refused because another desk changed the row keeps
// only what the user really changed: the values the screen wrote back as
// they were read take the other desk's, so a second save does not undo them.
void TestRecords::staleEditKeepsOnlyWhatTheUserChanged()
{
    if (serverInfo.isEmpty())
        QSKIP("the file keeps no row versions: one desk works on it");
    seedRentals(*dm->ADOConnection1, {{"一", 0}});
    q->open();
    {
        Connection other;
        other.setConnectionString(otherDescription());
        Query theirs(&other, Selection::of(kRentals, QStringLiteral("出租房号")));
        theirs.open();
        theirs.edit();
        theirs.setColumn(QStringLiteral("联系人"), QStringLiteral("他们的联系人"));
        theirs.post();
    }
    q->edit();
    // the screen writes every control back, changed or not
    q->setColumn(QStringLiteral("房产地域"), QStringLiteral("一"));
    q->setColumn(QStringLiteral("联系人"), QString());
    q->setColumn(QStringLiteral("所处路段"), QStringLiteral("新路"));
    const QString err = errorOf([&] { q->post(); });
    QCOMPARE(err, QStringLiteral("该记录在您读取之后已经被其他工作站修改，您的修改没有保存。\n"
                                 "所处路段：现在是“路段一”，您输入的是“新路”\n"
                                 "其他内容已显示为现在的值；您输入的内容仍然保留，核对后再次保存即可。"));
    QCOMPARE(q->state(), QueryState::Editing);
    QCOMPARE(q->columnText(QStringLiteral("联系人")), QStringLiteral("他们的联系人"));
    QCOMPARE(q->columnText(QStringLiteral("所处路段")), QStringLiteral("新路"));
    q->post();
    QCOMPARE(dbValue(*dm->ADOConnection1, QStringLiteral("select 联系人 || '/' || 所处路段 from 出租房信息表")).toString(),
             QStringLiteral("他们的联系人/新路"));
}

// Deleting the row being edited removes it; the pending change is not written
// to any other row.
void TestRecords::deleteWhileEditingWritesNoChange()
{
    seedRentals(*dm->ADOConnection1, {{"一", 0}, {"二", 0}, {"三", 0}});
    q->open();
    q->next();
    q->edit();
    q->setColumn(QStringLiteral("联系人"), QStringLiteral("张三"));
    q->remove();
    QCOMPARE(q->state(), QueryState::Browsing);
    QCOMPARE(q->columnText(QStringLiteral("房产地域")), QStringLiteral("三"));
    QCOMPARE(countRows(*dm->ADOConnection1, QStringLiteral("select count(*) from 出租房信息表 where 房产地域='二'")), 0);
    QCOMPARE(countRows(*dm->ADOConnection1, QStringLiteral("select count(*) from 出租房信息表 where 联系人='张三'")), 0);
    QCOMPARE(countRows(*dm->ADOConnection1, QStringLiteral("select count(*) from 出租房信息表")), 2);
}

// A refresh after the program's own post need re-read only the row that post
// touched, but whatever else was written since the rows were read, before or
// after the post, must show too.
void TestRecords::refreshAfterOwnPostSeesEveryOtherWrite_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<bool>("afterPost");
    QTest::addColumn<QString>("expected");   // row 二 after the refresh
    const struct {
        const char *writer, *expected;
    } cases[] = {{"other connection", "二改"},
                 {"plain statement", "二改"},
                 {"other query, same table", "二改"},
                 {"other query, other table", "二"},
                 {"nobody", "二"}};
    for (const auto &c : cases)
        for (bool after : {false, true})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2 the post").arg(QLatin1String(c.writer), after ? "after" : "before")))
                << QString::fromLatin1(c.writer) << after << QString::fromUtf8(c.expected);
}

void TestRecords::refreshAfterOwnPostSeesEveryOtherWrite()
{
    QFETCH(QString, writer);
    QFETCH(bool, afterPost);
    QFETCH(QString, expected);
    QList<QPair<QString, QVariant>> rows;
    for (const char *d : {"一", "二", "三", "四", "五", "六", "七", "八"})
        rows << qMakePair(QString::fromUtf8(d), QVariant(0));
    seedRentals(*dm->ADOConnection1, rows);
    q->open();
    const int district = q->columnIndex(QStringLiteral("房产地域"));
    const int contact = q->columnIndex(QStringLiteral("联系人"));
    auto write = [&] {
        const QString update = QStringLiteral("update 出租房信息表 set 房产地域='二改' where 房产地域='二'");
        if (writer == QLatin1String("other connection")) {
            Connection other;
            other.setConnectionString(otherDescription());
            other.connect();
            other.exec(update);
        } else if (writer == QLatin1String("plain statement")) {
            dm->ADOConnection1->exec(update);
        } else if (writer == QLatin1String("other query, same table")) {
            Query other(dm->ADOConnection1, QStringLiteral("select * from 出租房信息表 where 房产地域='二'"), kRentals);
            other.open();
            other.edit();
            other.setColumn(QStringLiteral("房产地域"), QStringLiteral("二改"));
            other.post();
        } else if (writer == QLatin1String("other query, other table")) {
            Query other(dm->ADOConnection1, Selection::of(QStringLiteral("求租人信息表"), QStringLiteral("求租人号")));
            other.open();
            other.insert();
            other.setColumn(QStringLiteral("姓名"), QStringLiteral("赵六"));
            other.post();
        }
    };
    if (!afterPost)
        write();
    q->moveTo(4);
    q->edit();
    q->setColumn(QStringLiteral("联系人"), QStringLiteral("王五"));
    q->post();
    if (afterPost)
        write();
    q->refresh();
    QCOMPARE(q->cursor(), 4);
    QCOMPARE(q->displayText(1, district), expected);
    QCOMPARE(q->displayText(4, contact), QStringLiteral("王五"));
    QCOMPARE(q->displayText(3, contact), QString());
    // the next refresh, with nothing written in between, changes nothing
    q->refresh();
    QCOMPARE(q->displayText(1, district), expected);
    QCOMPARE(q->displayText(4, contact), QStringLiteral("王五"));
}

// What a refresh shows of a posted value is what the file holds, in every
// query that holds the row: the one that posted, another on the same
// connection, and one on another connection.
void TestRecords::refreshShowsStoredFormOfPostedValue_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("number text with leading zeros") << "获租人" << QVariant(QStringLiteral("0042")) << "42";
    QTest::newRow("number text with spaces") << "登记日期整数" << QVariant(QStringLiteral(" 20050307 ")) << "20050307";
    QTest::newRow("date into a date column") << "登记日期" << QVariant(QDate(2005, 10, 1)) << "2005-10-1";
    QTest::newRow("date text in the stored form") << "登记日期" << QVariant(QStringLiteral("2004-02-05 08:05:00"))
                                                  << "2004-2-5 8:05:00";
    QTest::newRow("number into a text column") << "联系人" << QVariant(123) << "123";
}

void TestRecords::refreshShowsStoredFormOfPostedValue()
{
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(QString, shown);
    seedRentals(*dm->ADOConnection1, {{"一", 0}, {"二", 0}, {"三", 0}});
    Connection second;
    second.setConnectionString(otherDescription());
    second.connect();
    Query sameConnection(dm->ADOConnection1, rentalsLike(QStringLiteral("所处路段"), QStringLiteral("l")));
    sameConnection.bind(QStringLiteral("l"), QStringLiteral("%路段二%"));
    Query otherConnection(&second, Selection::of(kRentals, QStringLiteral("出租房号")));
    q->open();
    sameConnection.open();
    otherConnection.open();
    q->moveTo(1);
    q->edit();
    q->setColumn(column, value);
    q->post();
    q->refresh();
    sameConnection.refresh();
    otherConnection.refresh();
    QCOMPARE(q->columnText(column), shown);
    QCOMPARE(sameConnection.displayText(0, sameConnection.columnIndex(column)), shown);
    QCOMPARE(otherConnection.displayText(1, otherConnection.columnIndex(column)), shown);
}

// The untaken count of the rental register, asked of the engine over the
// query's selection, through local steps and writes of another connection
// between them. Steps are separated by ";"; "step=n" checks the count after
// it. Writes of the other desk are checked only after a step of this one,
// so that the file (which learns of them at a refresh) and the server
// (which announces them) give the same figures. Seeded: 东一 0, 东二 none,
// 东三 taken, 西一 0, 西二 taken, 西三 0.
void TestRecords::untakenCountAskedOfTheEngine_data()
{
    QTest::addColumn<QString>("steps");
    QTest::newRow("whole register") << "open=4;other-take:东一;refresh=3;insert=4;set:5=3;post=3;other-free:东三;refresh=4;close=0;open=4";
    QTest::newRow("search") << "search:东=2;other-take:东二;insert=2;cancel=1;other-free:东三;refresh=2;all=4";
    QTest::newRow("edit") << "open=4;move:2;edit=4;other-delete:西三;set:0=4;post=4;remove=3;move:0;edit;set:8=2;cancel=3";
    QTest::newRow("other desk's rows in and out of a search")
        << "search:西=2;other-insert:西四;other-insert:东四;refresh=3;other-delete:西一;refresh=2;all=5";
    QTest::newRow("empty result") << "search:南=0;insert=1;set:0=1;post=1;other-take:南;refresh=0;all=4";
}

void TestRecords::untakenCountAskedOfTheEngine()
{
    QFETCH(QString, steps);
    const QString column = QStringLiteral("获租人");
    seedRentals(*dm->ADOConnection1, {{QStringLiteral("东一"), 0}, {QStringLiteral("东二"), QVariant()},
                                      {QStringLiteral("东三"), 5}, {QStringLiteral("西一"), 0},
                                      {QStringLiteral("西二"), 7}, {QStringLiteral("西三"), 0}});
    Connection other;
    other.setConnectionString(otherDescription());
    other.connect();
    auto otherWrites = [&](const QString &sql, const QString &district) {
        Statement st(other, sql.arg(other.marker(1)));
        st.bind(1, district);
        st.step();
    };
    UntakenCounter counter(q, column);
    QStringList done;
    for (const QString &step : steps.split(QLatin1Char(';'))) {
        const QStringList parts = step.split(QLatin1Char('='));
        const QString op = parts[0].section(QLatin1Char(':'), 0, 0);
        const QString arg = parts[0].section(QLatin1Char(':'), 1);
        done << step;
        if (op == QLatin1String("open"))
            q->open();
        else if (op == QLatin1String("close"))
            q->close();
        else if (op == QLatin1String("all"))
            q->requery(Selection::of(kRentals, QStringLiteral("出租房号")));
        else if (op == QLatin1String("search"))
            q->requery(rentalsLike(QStringLiteral("房产地域"), QStringLiteral("diyu")),
                       {{QStringLiteral("diyu"), QStringLiteral("%") + arg + QStringLiteral("%")}});
        else if (op == QLatin1String("refresh"))
            q->refresh();
        else if (op == QLatin1String("insert"))
            q->insert();
        else if (op == QLatin1String("edit"))
            q->edit();
        else if (op == QLatin1String("set")) {
            if (q->state() == QueryState::Inserting)
                q->setColumn(QStringLiteral("房产地域"), QStringLiteral("南一"));
            q->setColumn(column, arg.toInt());
        } else if (op == QLatin1String("post"))
            q->post();
        else if (op == QLatin1String("cancel"))
            q->cancel();
        else if (op == QLatin1String("remove"))
            q->remove();
        else if (op == QLatin1String("move"))
            q->moveTo(arg.toInt());
        else if (op == QLatin1String("other-take"))
            otherWrites(QStringLiteral("update 出租房信息表 set 获租人 = 9 where ") + other.likeSql(QStringLiteral("房产地域"), QStringLiteral("%1")),
                        arg + QStringLiteral("%"));
        else if (op == QLatin1String("other-free"))
            otherWrites(QStringLiteral("update 出租房信息表 set 获租人 = 0 where 房产地域 = %1"), arg);
        else if (op == QLatin1String("other-insert"))
            otherWrites(QStringLiteral("insert into 出租房信息表 (房产地域, 获租人) values (%1, 0)"), arg);
        else if (op == QLatin1String("other-delete"))
            otherWrites(QStringLiteral("delete from 出租房信息表 where 房产地域 = %1"), arg);
        else
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        if (parts.size() > 1 && counter.count() != parts[1].toInt())
            QFAIL(qPrintable(QStringLiteral("after %1: counted %2").arg(done.join(QLatin1Char(';'))).arg(counter.count())));
    }
}

QTEST_MAIN(TestRecords)
#include "tst_records.moc"
