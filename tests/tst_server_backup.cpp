// The registers moved from a desk's file onto a server and back with the
// backup window's two buttons, through the real start-up: every row of the
// four registers and the administrators arrive unchanged; a restore on the
// server reaches the other desks; the cleanup empties the server's registers;
// a server line holding a password is refused. Skipped, with the reason,
// where no server can be reached.
#include "data/backup.h"
#include "data/cleanup.h"
#include "data/schema.h"
#include "data/server.h"
#include "data/transfer.h"
#include "maintenance/maintenance_windows.h"
#include "matching/store.h"
#include "platform/profile.h"
#include "tests/support/harness.h"
#include "tests/support/server_db.h"
#include "tests/support/startup_run.h"
#include "tests/support/ui_driver.h"
#include "app/mainform.h"

#include <QDir>
#include <QFile>
#include <QProgressDialog>
#include <QStatusBar>
#include <QtTest>

namespace {

// Every row of a table, each cell with its kind, in key order.
QStringList rowsOf(Connection &c, const TableDef &t)
{
    QStringList out;
    Statement st(c, QStringLiteral("SELECT * FROM \"%1\" ORDER BY 1").arg(QString::fromUtf8(t.name)));
    while (st.step()) {
        QStringList cells;
        for (int i = 0; i < st.columnCount(); ++i) {
            const engine::Cell v = st.cell(i);
            const char kind = "NIRT"[v.kind];
            cells << QLatin1Char(kind) + (v.kind == engine::Cell::Null ? QString() : st.text(i));
        }
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

QStringList fileRows(const QString &path, const TableDef &t, const QString &description = QString())
{
    Connection c;
    c.setConnectionString(description.isEmpty() ? recordConnectionString(path) : description);
    return rowsOf(c, t);
}

// Rows of every kind of value into the four registers of a file: dates,
// nulls, empty texts, numbers kept as text, cross-references, rare characters.
qint64 seedRegisters(const QString &house)
{
    Connection c;
    c.setConnectionString(recordConnectionString(house));
    qint64 rows = 0;
    c.inTransaction([&] {
        for (int i = 1; i <= 40; ++i) {
            const QVariant date = i % 7 ? QVariant(QDateTime(QDate(2005, 1 + i % 12, 1 + i % 28), QTime(i % 24, 5, 9)))
                                        : QVariant();
            const QVariant text = i % 5 ? QVariant(QStringLiteral("城东𠀀 '%1' \"路\"\n第二行").arg(i)) : QVariant(QString());
            const qint64 cross = i % 3 ? 0 : 4000000000LL + i;
            auto insert = [&](const QString &sql, const QVariantList &values) {
                Statement st(c, sql);
                for (int k = 0; k < values.size(); ++k)
                    st.bind(k + 1, values[k]);
                st.step();
                ++rows;
            };
            insert(QStringLiteral("INSERT INTO 出租房信息表 (房产地域, 所处路段, 登记日期, 登记日期整数, 获租人, 租金) VALUES ($1, $2, $3, $4, $5, $6)"),
                   {QStringLiteral("城东"), text, date, 20050101 + i, cross, QStringLiteral("0042")});
            insert(QStringLiteral("INSERT INTO 出售房信息表 (房产地域, 备注, 登记日期, 购买人) VALUES ($1, $2, $3, $4)"),
                   {QStringLiteral("城西"), text, date, cross});
            insert(QStringLiteral("INSERT INTO 求租人信息表 (姓名, 年龄, 身份证号, 登记时间, 现租住房号) VALUES ($1, $2, $3, $4, $5)"),
                   {QStringLiteral("张%1").arg(i), QStringLiteral("0%1").arg(i), QStringLiteral("110101199001011234"), date, cross});
            insert(QStringLiteral("INSERT INTO 求购人信息表 (姓名, 备注, 登记时间, 现已购买的房号) VALUES ($1, $2, $3, $4)"),
                   {QStringLiteral("李%1").arg(i), text, date, QVariant()});
        }
        // keys with gaps, as deletions leave them
        c.exec(QStringLiteral("DELETE FROM 出租房信息表 WHERE 出租房号 IN (3, 4, 17)"));
    });
    return rows - 3;
}

bool loginAdmin(StartupRun &run)
{
    return run.run([](Tform_logon *d) { loginAsAdministrator(d, QStringLiteral("velmoria")); });
}

// Names the server in the run's option.ini; the backup choice is manual.
void useServer(StartupRun &run, const QString &server)
{
    const QString ini = run.folder() + QStringLiteral("option.ini");
    run.setBackupChoice(QString());
    QVERIFY(writeProfileString(ini, QStringLiteral("database"), QStringLiteral("server"), server));
}

QString statusText() { return Mainform->findChild<QStatusBar *>(QStringLiteral("StatusBar1"))->currentMessage(); }

// Clicks a button of the backup window (answering Yes to its question) and
// gives the texts of the boxes it raised.
void clickBackupWindow(const char *button, QString &texts)
{
    BoxScript boxes;
    boxes.answer(BoxAnswer::Yes);
    form_db_bak->showWindow();
    clickButton(form_db_bak, QString::fromLatin1(button));
    texts = boxes.texts().join(QLatin1String(" / "));
}
// A record database on a file (a copy of the shipped one in `ws`) or on a
// fresh database of the server, connected as the data module connects it.
std::unique_ptr<Connection> recordDatabaseOn(bool server, Workspace &ws, const QString &name)
{
    auto c = std::make_unique<Connection>();
    if (server) {
        c->setConnectionString(serverConnectionString(freshServerDatabase()));
    } else {
        const QString path = ws.folder() + name;
        if (!QFile::copy(ws.housePath(), path))
            harnessFailure(QStringLiteral("cannot copy the shipped record database to ") + path);
        c->setConnectionString(recordConnectionString(path));
    }
    c->setRequiredTables(schema::recordDatabase());
    c->connect();
    return c;
}

void run(Connection &c, const QString &sql)
{
    Statement st(c, sql);
    st.step();
}

// Matching's marks and settings as a database holds them, sorted.
QStringList matchingRows(Connection &c)
{
    QStringList out;
    Statement m(c, QStringLiteral("SELECT 配对, 房号, 客户号, 推荐日期, 不合适 FROM 配对标记"));
    while (m.step())
        out << QStringLiteral("%1|%2|%3|%4|%5").arg(m.text(0)).arg(m.integer(1)).arg(m.integer(2)).arg(m.text(3)).arg(m.integer(4));
    Statement s(c, QStringLiteral("SELECT 项目, 值 FROM 配对设置"));
    while (s.step())
        out << s.text(0) + QLatin1Char('=') + QString::number(s.integer(1));
    out.sort();
    return out;
}

#define CLICK_AND_COMPARE(button, expected)                       \
    do {                                                          \
        QString texts_;                                           \
        clickBackupWindow(button, texts_);                        \
        QCOMPARE(texts_, expected);                               \
    } while (false)
}  // namespace

class TestServerBackup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { SKIP_WITHOUT_SERVER(); }
    void movesFromDeskToServerAndBack();
    void restoreReachesOtherDesks();
    void cleanupEmptiesServerRegisters();
    void passwordInServerLineRefused();
    void matchingTravelsWithTheRegisters_data();
    void matchingTravelsWithTheRegisters();
    void cleanupTakesTheMarksOfEmptiedRecords_data();
    void cleanupTakesTheMarksOfEmptiedRecords();
    void tablesMadeBeforeGetTodaysAnnouncements();
};

void TestServerBackup::movesFromDeskToServerAndBack()
{
    const QString server = freshServerDatabase();
    QMap<QString, QStringList> original;
    QStringList originalAdmins;
    qint64 seeded = 0;
    QByteArray deskBackup;
    {
        // The single desk backs its file up.
        StartupRun desk;
        desk.setBackupChoice(QString());
        seeded = seedRegisters(desk.folder() + QStringLiteral("data/house.mdb"));
        QVERIFY(loginAdmin(desk));
        QVERIFY(statusText().startsWith(QStringLiteral("数据库：本机文件 ")));
        for (const TableDef *t : schema::recordTables())
            original[QString::fromUtf8(t->name)] = rowsOf(*DM->ADOConnection1, *t);
        originalAdmins = rowsOf(*DM->connect_admin, schema::admins());
        CLICK_AND_COMPARE("button_beifen", QStringLiteral("数据库备份成功!"));
        QFile f(desk.backupPath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        deskBackup = f.readAll();
    }
    QVERIFY(seeded > 100);
    QByteArray serverBackup;
    {
        // The first desk on the server restores that file there.
        StartupRun first;
        useServer(first, server);
        {
            QFile f(first.backupPath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(deskBackup);
        }
        QVERIFY(loginAdmin(first));   // the desk file's administrator password now serves on the server
        QVERIFY2(DM->ADOConnection1->onServer() && DM->ADOConnection1->connected(), qPrintable(statusText()));
        QVERIFY2(statusText().startsWith(QStringLiteral("数据库：PostgreSQL ")) &&
                     statusText().endsWith(QStringLiteral("（多个工作站共用）")),
                 qPrintable(statusText()));
        QCOMPARE(rowsOf(*DM->connect_admin, schema::admins()), originalAdmins);
        CLICK_AND_COMPARE("suiButton1", QStringLiteral("注意！该操作将替换原有的数据库文件,是否继续？ / 数据库已经成功恢复!\n共有 %1 条记录写入数据库服务器。").arg(seeded));
        for (const TableDef *t : schema::recordTables())
            QCOMPARE(rowsOf(*DM->ADOConnection1, *t), original[QString::fromUtf8(t->name)]);
        // a registration on the server gets a key above the restored ones
        Query *q = DM->Query_chuzufang;
        q->open();
        q->insert();
        q->setColumn(QStringLiteral("备注"), QStringLiteral("服务器上登记"));
        q->post();
        QCOMPARE(q->column(QStringLiteral("出租房号")).toLongLong(), qint64(41));
        q->remove();   // the cursor stays on the row just posted
        // and its backup is a record file of the embedded engine
        CLICK_AND_COMPARE("button_beifen", QStringLiteral("数据库备份成功!\n备份文件中共有 %1 条记录。").arg(seeded));
        for (const TableDef *t : schema::recordTables())
            QCOMPARE(fileRows(first.backupPath(), *t), original[QString::fromUtf8(t->name)]);
        QFile f(first.backupPath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        serverBackup = f.readAll();
    }
    {
        // Back at a single desk: the server's backup restored into its file.
        StartupRun back;
        back.setBackupChoice(QString());
        {
            QFile f(back.backupPath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(serverBackup);
        }
        QVERIFY(loginAdmin(back));
        CLICK_AND_COMPARE("suiButton1", QStringLiteral("注意！该操作将替换原有的数据库文件,是否继续？ / 数据库已经成功恢复!"));
        for (const TableDef *t : schema::recordTables())
            QCOMPARE(rowsOf(*DM->ADOConnection1, *t), original[QString::fromUtf8(t->name)]);
    }
}

void TestServerBackup::restoreReachesOtherDesks()
{
    const QString server = freshServerDatabase();
    StartupRun run;
    useServer(run, server);
    {
        // a backup file of 1,500 rent-seekers
        QDir(run.folder()).mkpath(QStringLiteral("db_bak"));
        QVERIFY(QFile::copy(run.folder() + QStringLiteral("data/house.mdb"), run.backupPath()));
        Connection file;
        file.setConnectionString(recordConnectionString(run.backupPath()));
        file.exec(QStringLiteral("INSERT INTO 求租人信息表 (姓名) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                 "WHERE i < 1500) SELECT '恢复' || i FROM n"));
    }
    QVERIFY(loginAdmin(run));
    // Another desk holds the register open, with a row of its own.
    Connection other;
    other.setConnectionString(serverConnectionString(server));
    Query seekers(&other, QStringLiteral("select * from 求租人信息表"), QStringLiteral("求租人信息表"));
    seekers.open();
    seekers.insert();
    seekers.setColumn(QStringLiteral("姓名"), QStringLiteral("恢复前"));
    seekers.post();
    QCOMPARE(seekers.recordCount(), 1);
    // What the restore's progress dialog showed, each time it was painted.
    struct Painted : QObject {
        QStringList labels;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (e->type() == QEvent::Paint && o->objectName() == QLatin1String("ProgressDialog_huifu"))
                labels << static_cast<QProgressDialog *>(o)->labelText().section(QLatin1Char('\n'), 1);
            return false;
        }
    } painted;
    qApp->installEventFilter(&painted);
    QString texts;
    clickBackupWindow("suiButton1", texts);
    qApp->removeEventFilter(&painted);
    QVERIFY2(texts.endsWith(QStringLiteral("共有 1500 条记录写入数据库服务器。")), qPrintable(texts));
    // on screen before the first row, and last with every row written
    QVERIFY2(painted.labels.size() >= 3 && painted.labels.first().isEmpty() &&
                 painted.labels.contains(QStringLiteral("已写入 0 / 1500 行")) &&
                 painted.labels.last() == QStringLiteral("已写入 1500 / 1500 行"),
             qPrintable(painted.labels.join(QLatin1String(" | "))));
    // The other desk shows the restored register without a hand on it.
    QTRY_COMPARE_WITH_TIMEOUT(seekers.recordCount(), 1500, 5000);
    seekers.first();
    QCOMPARE(seekers.columnText(QStringLiteral("姓名")), QStringLiteral("恢复1"));
}

void TestServerBackup::cleanupEmptiesServerRegisters()
{
    const QString server = freshServerDatabase();
    StartupRun run;
    useServer(run, server);
    QVERIFY(loginAdmin(run));
    Connection &db = *DM->ADOConnection1;
    db.exec(QStringLiteral("INSERT INTO 出租房信息表 (备注) SELECT 'r' || i FROM generate_series(1, 700) AS i"));
    db.exec(QStringLiteral("INSERT INTO 求购人信息表 (姓名) SELECT 'b' || i FROM generate_series(1, 300) AS i"));
    Connection other;
    other.setConnectionString(serverConnectionString(server));
    Query rentals(&other, QStringLiteral("select * from 出租房信息表"), QStringLiteral("出租房信息表"));
    rentals.open();
    QCOMPARE(rentals.recordCount(), 700);

    EmptyingPass pass({{DM->Query_chuzufang, Selection::of(QStringLiteral("出租房信息表"), QString())},
                       {DM->Query_qiougouren, Selection::of(QStringLiteral("求购人信息表"), QString())}});
    pass.setTransactionRows(128);
    int steps = 0;
    while (pass.step())
        ++steps;
    QCOMPARE(pass.deleted(), qint64(1000));
    QVERIFY2(steps >= 8, "the deletions ran in bounded transactions");
    QCOMPARE(rowCount(db, QStringLiteral("出租房信息表")), qint64(0));
    QCOMPARE(rowCount(db, QStringLiteral("求购人信息表")), qint64(0));
    QCOMPARE(DM->Query_chuzufang->recordCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(rentals.recordCount(), 0, 5000);
}

void TestServerBackup::passwordInServerLineRefused()
{
    StartupRun run;
    const QString server = freshServerDatabase() + QStringLiteral(" password=geheim");
    useServer(run, server);
    const QString ini = run.folder() + QStringLiteral("option.ini");
    QFile f(ini);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    BoxScript boxes;
    run.create();
    QVERIFY(boxes.boxes.size() >= 1);
    const QString text = boxes.boxes[0].text;
    QVERIFY2(text.contains(QStringLiteral(".pgpass")) && text.contains(QStringLiteral("option.ini")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("geheim")), "the password is never shown");
    QVERIFY(!DM->ADOConnection1->connected());
    QVERIFY2(statusText().endsWith(QStringLiteral("未连接")), qPrintable(statusText()));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
}

void TestServerBackup::matchingTravelsWithTheRegisters_data()
{
    QTest::addColumn<bool>("fromServer");
    QTest::addColumn<bool>("toServer");
    QTest::addColumn<bool>("madeBeforeMatching");   // the backup file lacks matching's tables
    QTest::newRow("file to file") << false << false << false;
    QTest::newRow("server to file") << true << false << false;
    QTest::newRow("file to server") << false << true << false;
    QTest::newRow("server to server") << true << true << false;
    QTest::newRow("a file made before matching, to a file") << false << false << true;
    QTest::newRow("a file made before matching, to the server") << false << true << true;
}

// A backup carries the marks and the settings with the registers, and a
// restore replaces the ones in place by them: no mark of a replaced record
// is left on another record with the same number.
void TestServerBackup::matchingTravelsWithTheRegisters()
{
    QFETCH(bool, fromServer);
    QFETCH(bool, toServer);
    QFETCH(bool, madeBeforeMatching);
    using matching::Pair;
    Workspace ws;
    auto source = recordDatabaseOn(fromServer, ws, QStringLiteral("data/source.mdb"));
    auto target = recordDatabaseOn(toServer, ws, QStringLiteral("data/target.mdb"));

    // The source: houses and clients, two marks of the rental pairs, one of
    // the sale pairs, and the administrator's weights.
    for (int i = 1; i <= 3; ++i)
        run(*source, QStringLiteral("INSERT INTO 出租房信息表 (房产地域, 备注) VALUES ('城东', '源%1')").arg(i));
    for (int i = 1; i <= 2; ++i)
        run(*source, QStringLiteral("INSERT INTO 求租人信息表 (姓名) VALUES ('源%1')").arg(i));
    run(*source, QStringLiteral("INSERT INTO 出售房信息表 (房产地域) VALUES ('城西')"));
    run(*source, QStringLiteral("INSERT INTO 求购人信息表 (姓名) VALUES ('源')"));
    matching::markOffered(*source, Pair::Rent, 1, 1, QDate(2024, 3, 5));
    matching::markDismissed(*source, Pair::Rent, 3, 2, true);
    matching::markOffered(*source, Pair::Sale, 1, 1, QDate(2024, 4, 1));
    matching::Settings weights;
    weights.weights[0] = 40;
    weights.moneyAbovePercent = 15;
    matching::saveSettings(*source, weights);
    // The target: other records under the same numbers, with marks of their own.
    for (int i = 1; i <= 5; ++i)
        run(*target, QStringLiteral("INSERT INTO 出租房信息表 (房产地域, 备注) VALUES ('城南', '旧%1')").arg(i));
    for (int i = 1; i <= 2; ++i)
        run(*target, QStringLiteral("INSERT INTO 求租人信息表 (姓名) VALUES ('旧%1')").arg(i));
    matching::markDismissed(*target, Pair::Rent, 1, 1, true);
    matching::markOffered(*target, Pair::Rent, 2, 2, QDate(2023, 1, 1));
    matching::markOffered(*target, Pair::Rent, 5, 1, QDate(2023, 1, 2));
    matching::Settings others;
    others.weights[0] = 10;
    others.areaSteps = 3;
    matching::saveSettings(*target, others);

    QMap<QString, QStringList> registers;
    for (const TableDef *t : schema::recordTables())
        registers[QString::fromUtf8(t->name)] = rowsOf(*source, *t);
    QStringList expected = matchingRows(*source);
    QCOMPARE(expected.size(), 3 + 2 * matching::AttributeCount + 5);

    const QString backup = ws.folder() + QStringLiteral("house.bak");
    backupDatabase(*source, backup);
    if (madeBeforeMatching) {
        Connection old;
        old.setConnectionString(recordConnectionString(backup));
        old.exec(QStringLiteral("DROP TABLE 配对标记; DROP TABLE 配对设置"));
        expected.clear();
    } else {
        // the backup file holds them, whatever engine made it
        Connection file;
        file.setConnectionString(recordConnectionString(backup));
        QCOMPARE(matchingRows(file), expected);
    }
    checkRecordDatabase(backup);
    qint64 rows = -1;
    QCOMPARE(replaceDatabaseFile(*target, backup, &rows), QString());
    if (toServer)
        QCOMPARE(rows, qint64(7));
    for (const TableDef *t : schema::recordTables())
        QCOMPARE(rowsOf(*target, *t), registers[QString::fromUtf8(t->name)]);
    QCOMPARE(matchingRows(*target), expected);
    // and matching reads them there
    const matching::Mark none;
    QCOMPARE(matching::markOf(*target, Pair::Rent, 1, 1), (madeBeforeMatching ? none : matching::Mark{QDate(2024, 3, 5), false}));
    QCOMPARE(matching::markOf(*target, Pair::Rent, 5, 1), none);
    QCOMPARE(matching::loadSettings(*target).weights[0], madeBeforeMatching ? matching::Settings().weights[0] : 40);
    QCOMPARE(matching::loadSettings(*target).areaSteps, matching::Settings().areaSteps);
    // new marks go on being kept
    matching::markOffered(*target, Pair::Rent, 2, 1, QDate(2024, 5, 6));
    QCOMPARE(matching::markOf(*target, Pair::Rent, 2, 1), (matching::Mark{QDate(2024, 5, 6), false}));
}

void TestServerBackup::cleanupTakesTheMarksOfEmptiedRecords_data()
{
    addEngineRows();
}

// Emptying a register takes the marks of its records with them; the marks
// of the registers left alone stay.
void TestServerBackup::cleanupTakesTheMarksOfEmptiedRecords()
{
    QFETCH(bool, server);
    using matching::Pair;
    Workspace ws;
    auto db = recordDatabaseOn(server, ws, QStringLiteral("data/records.mdb"));
    for (const QString &table : {QStringLiteral("出租房信息表"), QStringLiteral("出售房信息表")})
        run(*db, QStringLiteral("INSERT INTO %1 (房产地域) VALUES ('城东')").arg(table));
    for (const QString &table : {QStringLiteral("求租人信息表"), QStringLiteral("求购人信息表")})
        run(*db, QStringLiteral("INSERT INTO %1 (姓名) VALUES ('张')").arg(table));
    matching::markOffered(*db, Pair::Rent, 1, 1, QDate(2024, 3, 5));
    matching::markDismissed(*db, Pair::Sale, 1, 1, true);
    Query rentals(db.get(), QStringLiteral("select * from 出租房信息表"), QStringLiteral("出租房信息表"));
    EmptyingPass pass({{&rentals, Selection::of(QStringLiteral("出租房信息表"), QString())}});
    while (pass.step()) {
    }
    QCOMPARE(pass.deleted(), qint64(1));
    QCOMPARE(matchingRows(*db), QStringList{QStringLiteral("出售|1|1||1")});
}

// A server whose tables were made by an earlier program: matching's tables
// without a trigger (they announced nothing), a register's trigger that
// announces every row of a restore. The next desk to connect gives every
// table of the record database the trigger of today.
void TestServerBackup::tablesMadeBeforeGetTodaysAnnouncements()
{
    const QString server = freshServerDatabase();
    const QString today = QStringLiteral("SELECT c.relname FROM pg_trigger g JOIN pg_class c ON c.oid = g.tgrelid "
                                         "WHERE g.tgname = 'velmoria_notify' AND g.tgqual IS NOT NULL");
    auto announcing = [&] {
        Connection c;
        c.setConnectionString(serverConnectionString(server));
        c.setRequiredTables(schema::recordDatabase());
        QStringList names;
        Statement st(c, today);
        while (st.step())
            names << st.text(0);
        names.sort();
        return names;
    };
    QStringList all;
    for (const TableDef *t : schema::recordDatabase())
        all << QString::fromUtf8(t->name);
    all.sort();
    QCOMPARE(announcing(), all);
    engine::serverAdminExec(server, QStringLiteral(
        "DROP TRIGGER velmoria_notify ON 配对标记; DROP TRIGGER velmoria_notify ON 配对设置; "
        "DROP TRIGGER velmoria_notify ON 出租房信息表; CREATE TRIGGER velmoria_notify AFTER INSERT OR UPDATE OR DELETE "
        "ON 出租房信息表 FOR EACH ROW EXECUTE FUNCTION velmoria_notify('出租房号')"));
    QCOMPARE(announcing(), all);
    // one trigger each, not two
    Connection c;
    c.setConnectionString(serverConnectionString(server));
    Statement st(c, QStringLiteral("SELECT count(*) FROM pg_trigger WHERE tgname = 'velmoria_notify'"));
    QVERIFY(st.step());
    QCOMPARE(st.integer(0), qint64(all.size()));
}

QTEST_MAIN(TestServerBackup)
#include "tst_server_backup.moc"
