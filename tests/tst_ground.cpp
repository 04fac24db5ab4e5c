// The ground under every screen: the shipped database files, the data
// module's connections, durability of posted changes, the date helpers,
// the error guard, settings files and file copies.
#include "data/dm.h"
#include "data/engine.h"
#include "data/password.h"
#include "data/schema.h"
#include "platform/files.h"
#include "platform/guard.h"
#include "platform/lazy_library.h"
#include "platform/local_time.h"
#include "platform/profile.h"
#include "platform/session.h"
#include "tests/support/harness.h"

#include <sqlcipher/sqlite3.h>

#include <QDir>

#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <memory>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Runs the sqlcipher shell on an existing file (the shell would create a
// missing one).
QString runShell(const QString &db, const QString &input, int *exitCode = nullptr)
{
    if (!QFile::exists(db))
        return QStringLiteral("<no file %1>").arg(db);
    QProcess p;
    p.start(QStringLiteral("sqlcipher"), {QStringLiteral("-batch"), db});
    p.write(input.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(30000);
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}
}

class TestGround : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void shippedDatabasesHoldTheTables_data();
    void shippedDatabasesHoldTheTables();
    void shippedAdminDatabaseNeedsItsKey();
    void missingAdminDatabaseGivesOneErrorBox();
    void missingRecordDatabaseGivesOneErrorBox();
    void unreadableAdminDatabaseReportedOnce_data();
    void unreadableAdminDatabaseReportedOnce();
    void queriesStartClosedWithDefaultSql();
    void pathsComeFromExecutableFolder();
    void postedChangesSurviveAKill();
    void registrationDateInteger_data();
    void registrationDateInteger();
    void displayForm_data();
    void displayForm();
    void guardShowsDefaultErrorBox_data();
    void guardShowsDefaultErrorBox();
    void lazyLibraryFunctions_data();
    void lazyLibraryFunctions();
    void localTimeZoneReadOnce_data();
    void localTimeZoneReadOnce();
    void profileWriteKeepsOtherLines();
    void passwordHashAndPlainText_data();
    void passwordHashAndPlainText();
};

// The shipped files, read with the engine's C API alone, against the tables
// and columns as this test writes them out: not against the schema
// description that made the files. Column order is free; names are exact.
void TestGround::shippedDatabasesHoldTheTables_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("key");          // the database password, "" for none
    QTest::addColumn<QStringList>("tables");   // every table of the file
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("keyColumn");    // the primary key's columns and their declared types
    QTest::addColumn<QStringList>("columns");  // every column, the key included
    // Every table the record file holds; each house.mdb row expects exactly this set, whichever
    // one of its tables the row then looks into.
    const QStringList records{QStringLiteral("出售房信息表"), QStringLiteral("出租房信息表"), QStringLiteral("求租人信息表"),
                              QStringLiteral("求购人信息表"), QStringLiteral("配对标记"), QStringLiteral("配对设置"),
                              QStringLiteral("回收站"), QStringLiteral("修改记录"),
                              QStringLiteral("跟进记录"), QStringLiteral("看房记录"), QStringLiteral("成交记录")};
    // A key string lists each key column as "name TYPE", joined by ", " in the order the columns
    // stand in the table, so a composite key such as that of 配对标记 must match column by column.
    QTest::newRow("出租房信息表")
        << "house.mdb" << "" << records << "出租房信息表" << "出租房号 INTEGER"
        << QStringList{"出租房号", "房产地域", "房产类别", "房间套型", "所处路段", "房间面积", "房间楼层", "租金", "租金单位",
                       "装修情况", "房产权属", "联系人", "联系电话", "登记日期", "登记日期整数", "备注", "获租人"};
    QTest::newRow("出售房信息表")
        << "house.mdb" << "" << records << "出售房信息表" << "出购房号 INTEGER"
        << QStringList{"出购房号", "房产地域", "房产类别", "房间套型", "所处路段", "房间面积", "出售价格", "房间楼层",
                       "装修情况", "房产权属", "联系人", "联系电话", "登记日期", "登记日期整数", "备注", "购买人"};
    QTest::newRow("求租人信息表")
        << "house.mdb" << "" << records << "求租人信息表" << "求租人号 INTEGER"
        << QStringList{"求租人号", "姓名", "年龄", "性别", "籍贯", "身份证号", "已收取中介费用(元)", "工作", "联系电话",
                       "婚姻状况", "合租情况", "登记时间", "登记日期整数", "备注", "现租住房号", "期望房产地域",
                       "期望房产类别", "期望房间套型", "期望房屋面积", "期望租金", "期望租金单位", "期望房间楼层",
                       "期望装修情况", "期望房产权属", "期望所处路段", "要求备注"};
    QTest::newRow("求购人信息表")
        << "house.mdb" << "" << records << "求购人信息表" << "求购人号 INTEGER"
        << QStringList{"求购人号", "姓名", "年龄", "性别", "籍贯", "身份证", "收取中介费用(元)", "联系电话", "登记时间",
                       "登记日期整数", "备注", "现已购买的房号", "期望房产区域", "期望房产类别", "期望房间类型",
                       "期望房屋面积", "期望出售价格", "期望房间楼层", "期望装修情况", "期望房产权属", "期望所处路段",
                       "要求备注"};
    QTest::newRow("配对标记") << "house.mdb" << "" << records << "配对标记" << "配对 TEXT, 房号 INTEGER, 客户号 INTEGER"
                          << QStringList{"配对", "房号", "客户号", "推荐日期", "不合适"};
    QTest::newRow("配对设置") << "house.mdb" << "" << records << "配对设置" << "项目 TEXT" << QStringList{"项目", "值"};
    QTest::newRow("回收站") << "house.mdb" << "" << records << "回收站" << "编号 INTEGER"
                         << QStringList{"编号", "登记表", "记录号", "删除时间", "工作站", "内容"};
    QTest::newRow("修改记录") << "house.mdb" << "" << records << "修改记录" << "编号 INTEGER"
                          << QStringList{"编号", "时间", "工作站", "登记表", "记录号", "操作", "字段", "原值", "新值"};
    QTest::newRow("跟进记录") << "house.mdb" << "" << records << "跟进记录" << "跟进号 INTEGER"
                          << QStringList{"跟进号", "对象", "记录号", "跟进时间", "跟进人", "方式", "内容", "下次跟进日期", "已办"};
    QTest::newRow("看房记录") << "house.mdb" << "" << records << "看房记录" << "看房号 INTEGER"
                          << QStringList{"看房号", "配对", "房号", "客户号", "看房时间", "陪同人", "评价", "备注"};
    QTest::newRow("成交记录") << "house.mdb" << "" << records << "成交记录" << "成交号 INTEGER"
                          << QStringList{"成交号", "配对", "房号", "客户号", "成交日期", "成交金额", "金额单位", "租期开始",
                                         "租期结束", "房方佣金", "客户佣金", "经办人", "原房方链接", "原客户链接", "原客户费用",
                                         "已取消", "取消日期", "取消人"};
    // Only the administrator file carries a key, and it holds just the one table.
    QTest::newRow("管理员表") << "admin.mdb" << "qrvemplotarsin" << QStringList{"管理员表"} << "管理员表" << "用户名 TEXT"
                              << QStringList{"用户名", "密码"};
}

void TestGround::shippedDatabasesHoldTheTables()
{
    QFETCH(QString, file);
    QFETCH(QString, key);
    QFETCH(QStringList, tables);
    QFETCH(QString, table);
    QFETCH(QString, keyColumn);
    QFETCH(QStringList, columns);
    const QString path = shippedDataFolder() + QLatin1Char('/') + file;
    QVERIFY2(QFile::exists(path), qPrintable(path));
    sqlite3 *raw = nullptr;
    // Opened read-only and without the create flag, so a missing file fails here instead of being
    // made empty, and the shipped file cannot be altered.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // The handle is owned here because each failed QCOMPARE returns from the test early; the
    // engine can hand back a handle even when the open fails, and that handle must be closed too.
    std::unique_ptr<sqlite3, int (*)(sqlite3 *)> db(raw, sqlite3_close);
    QCOMPARE(rc, SQLITE_OK);
    QString error;
    // Prepares the statement and reads the first width columns of every row as text; a NULL cell
    // comes back as an empty string. A statement that does not prepare leaves its message in error
    // and yields no rows, so each caller checks error right after the call.
    auto rows = [&](const QString &sql, int width) {
        QList<QStringList> out;
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db.get(), sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
            error = sql + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(db.get()));
            return out;
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < width; ++c)
                row << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)));
            out << row;
        }
        sqlite3_finalize(st);
        return out;
    };
    // The key must be given before anything is read. A wrong key is not refused here; it shows up
    // on the first read of the schema.
    if (!key.isEmpty())
        QCOMPARE(sqlite3_exec(db.get(), qPrintable(QStringLiteral("PRAGMA key='%1'").arg(key)), nullptr, nullptr, nullptr),
                 SQLITE_OK);

    QStringList found;
    // Leaves out the engine's own tables, such as the one that tracks row numbers, which no
    // description lists.
    for (const QStringList &r : rows(QStringLiteral("select name from sqlite_master where type='table' and name not like 'sqlite_%'"), 1))
        found << r[0];
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Both lists are sorted, so only the set of names is compared, not their order.
    found.sort();
    tables.sort();
    QCOMPARE(found, tables);

    // position, name, declared type, not null, default, primary-key position
    const QList<QStringList> info = rows(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table), 6);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QStringList names, keys;
    for (const QStringList &c : info) {
        names << c[1];
        // The last field is "0" for a column outside the key and its 1-based place in the key
        // otherwise.
        if (c[5] != QLatin1String("0"))
            keys << c[1] + QLatin1Char(' ') + c[2].toUpper();
    }
    names.sort();
    columns.sort();
    QCOMPARE(names, columns);
    // A record table's key is the engine's own row number, so the engine
    // assigns it (that it is never reused is held by the records tests); the
    // user name is the administrator table's key, a pair's mark is known by
    // its pair and the two numbers, a setting by its name.
    QCOMPARE(keys.join(QStringLiteral(", ")), keyColumn);
    // Counted for every row, but the count is only checked for the record file, whose shipped
    // tables must be empty.
    const QList<QStringList> count = rows(QStringLiteral("select count(*) from \"%1\"").arg(table), 1);
    if (file == QLatin1String("admin.mdb")) {
        // exactly the administrator row
        QCOMPARE(rows(QStringLiteral("select 用户名 from \"%1\"").arg(table), 1), QList<QStringList>{{QStringLiteral("admin")}});
    } else {
        QCOMPARE(count, QList<QStringList>{{QStringLiteral("0")}});
    }
    // The description the program works from names the same columns.
    std::vector<const TableDef *> described = schema::recordDatabase();
    described.push_back(&schema::admins());
    const auto t = std::find_if(described.begin(), described.end(),
                                [&](const TableDef *d) { return QString::fromUtf8(d->name) == table; });
    // A table that the program's description does not name fails here, before any columns are
    // compared.
    QVERIFY(t != described.end());
    QStringList describedColumns = (*t)->columnNames();
    describedColumns.sort();
    QCOMPARE(describedColumns, columns);
}

void TestGround::shippedAdminDatabaseNeedsItsKey()
{
    // The shell runs as an outside program, so without it installed the test skips rather than
    // fails.
    if (QStandardPaths::findExecutable(QStringLiteral("sqlcipher")).isEmpty())
        QSKIP("the sqlcipher shell is not installed");
    const QString db = shippedDataFolder() + QStringLiteral("/admin.mdb");
    // Without the key the engine cannot read the file's header and reports that it is not a
    // database.
    const QString without = runShell(db, QStringLiteral("select 用户名 from 管理员表;\n"));
    QVERIFY2(without.contains(QStringLiteral("not a database")), qPrintable(without));
    const QString with = runShell(db, QStringLiteral("PRAGMA key='qrvemplotarsin';\nselect 用户名, 密码 from 管理员表;\n"));
    // In batch mode the shell prints the columns joined by '|', so the row reads as the user name
    // followed by the stored hash.
    QVERIFY2(with.startsWith(QStringLiteral("admin|pbkdf2-sha256$")), qPrintable(with));
    // trimmed drops the trailing newline, and section then keeps the text after the first '|',
    // which is the hash alone; the hash's base64 fields hold no '|'.
    const QString stored = with.trimmed().section(QLatin1Char('|'), 1);
    QVERIFY(passwordMatches(stored, firstAdminPassword()));
    const QString wrongKey = runShell(db, QStringLiteral("PRAGMA key='qrvemplotarsim';\nselect 用户名 from 管理员表;\n"));
    // A key that differs from the right one must not open the file either: no row comes out.
    QVERIFY(!wrongKey.contains(QStringLiteral("admin")));
}

void TestGround::missingAdminDatabaseGivesOneErrorBox()
{
    // boxes.boxes holds the message boxes raised while this object lives, in the order they came,
    // and each entry carries its caption, text, icon and buttons.
    BoxScript boxes;
    setApplicationTitle(QStringLiteral("Velmoria"));
    Workspace ws(true, false);
    TDM *dm = ws.makeDataModule();
    // Building the data module must report the missing file in exactly one box, not in one box per
    // query.
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Velmoria"));
    QCOMPARE(boxes.boxes[0].icon, BoxIcon::Stop);
    QVERIFY(boxes.boxes[0].text.endsWith(QLatin1Char('.')));
    QVERIFY(boxes.boxes[0].text.contains(QStringLiteral("admin.mdb")));
    // the record tables work
    dm->Query_chuzufang->open();
    dm->Query_chuzufang->insert();
    dm->Query_chuzufang->setColumn(QStringLiteral("所处路段"), QStringLiteral("人民路"));
    dm->Query_chuzufang->post();
    QCOMPARE(dm->Query_chuzufang->recordCount(), 1);
    // the administrator row cannot be read: a database error every time
    dm->ADOQuery_admin->setSql(QStringLiteral("select * from 管理员表 where 用户名=:name"), QStringLiteral("管理员表"));
    dm->ADOQuery_admin->bind(QStringLiteral("name"), QStringLiteral("admin"));
    // Each open that fails raises its own database error and box; the guard returns false for it.
    QVERIFY(!runGuarded([&] { dm->ADOQuery_admin->open(); }));
    QVERIFY(!runGuarded([&] { dm->ADOQuery_admin->open(); }));
    // One box from start-up and one for each of the two failed opens: 1 + 2 = 3.
    QCOMPARE(boxes.boxes.size(), 3);
}

void TestGround::missingRecordDatabaseGivesOneErrorBox()
{
    BoxScript boxes;
    Workspace ws(false, true);
    TDM *dm = ws.makeDataModule();
    QCOMPARE(boxes.boxes.size(), 1);
    // The record connection stays closed, so the handler stopped before it opened the
    // administrator connection as well.
    QVERIFY(!dm->ADOConnection1->connected());
    QVERIFY(!dm->connect_admin->connected());  // the rest of the handler was skipped
    QVERIFY(!runGuarded([&] { dm->Query_chushoufang->open(); }));
    QVERIFY(!QFile::exists(ws.housePath()));   // the engine never creates the file
}

void TestGround::unreadableAdminDatabaseReportedOnce_data()
{
    QTest::addColumn<QByteArray>("contents");
    // 8192 bytes that carry no database header.
    QTest::newRow("not a database") << QByteArray(8192, 'z');
    // An empty value stands for the other case: the unkeyed record file copied into the place of
    // the keyed one.
    QTest::newRow("unkeyed copy of the record database") << QByteArray();
}

// The keyed file is opened when it is first needed; a file that the key does
// not open is reported once then, and the record tables work on.
void TestGround::unreadableAdminDatabaseReportedOnce()
{
    QFETCH(QByteArray, contents);
    BoxScript boxes;
    Workspace ws;
    // QFile::copy does not overwrite an existing file, so the administrator file is removed first.
    QFile::remove(ws.adminPath());
    if (contents.isEmpty()) {
        // The copy is a real database, but one without a key, so the key the program applies
        // cannot open it.
        QVERIFY(QFile::copy(ws.housePath(), ws.adminPath()));
    } else {
        QFile f(ws.adminPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(contents);
    }
    TDM *dm = ws.makeDataModule();
    QCOMPARE(boxes.boxes.size(), 1);
    // which file, what is wrong and what to do, then the engine's message
    QCOMPARE(boxes.boxes[0].text, QStringLiteral("数据库文件 %1 已损坏、不是数据库文件或无法用本系统的密码解密，请从备份恢复该文件。\n"
                                                 "file is encrypted or is not a database.")
                                      .arg(QDir::toNativeSeparators(ws.adminPath())));
    // Only the administrator connection failed; the record connection stays open and its tables
    // still work.
    QVERIFY(dm->ADOConnection1->connected());
    QVERIFY(!dm->connect_admin->connected());
    dm->Query_chuzufang->open();
    QCOMPARE(dm->Query_chuzufang->recordCount(), 0);
    // every later use of the administrator database fails the same way
    QVERIFY(!runGuarded([&] { dm->ADOQuery_admin->open(); }));
    // The later failure raises a second box whose text is identical to the first.
    QCOMPARE(boxes.boxes.size(), 2);
    QCOMPARE(boxes.boxes[1].text, boxes.boxes[0].text);
}

void TestGround::queriesStartClosedWithDefaultSql()
{
    Workspace ws;
    TDM *dm = ws.makeDataModule();
    // Each query the data module builds must start closed and hold its default select.
    const QList<QPair<Query *, QString>> expected = {
        {dm->Query_chushoufang, QStringLiteral("select * from 出售房信息表")},
        {dm->Query_chuzufang, QStringLiteral("select * from 出租房信息表")},
        {dm->Query_qiougouren, QStringLiteral("select * from 求购人信息表")},
        {dm->Query_qiouzuren, QStringLiteral("select * from 求租人信息表")},
        {dm->ADOQuery_admin, QStringLiteral("select * from 管理员表")},
    };
    for (const auto &e : expected) {
        QVERIFY(!e.first->isOpen());
        QCOMPARE(e.first->sql(), e.second);
    }
    // With both files present, both connections are open once the module is made, although no
    // query is open yet.
    QVERIFY(dm->ADOConnection1->connected());
    QVERIFY(dm->connect_admin->connected());
    QStringList order;
    // QObject keeps its children in the order they were given a parent, so this list pins the
    // order in which the module builds its objects.
    for (QObject *o : dm->children())
        order << o->objectName();
    QCOMPARE(order, (QStringList{"ADOConnection1", "Query_chushoufang", "ds_chushoufang", "Query_chuzufang",
                                 "ds_chuzufang", "Query_qiougouren", "ds_qiougouren", "Query_qiouzuren",
                                 "ds_qiouzuren", "connect_admin", "ADOQuery_admin"}));
}

void TestGround::pathsComeFromExecutableFolder()
{
    // The working folder is switched away before the call, which shows that the result does not
    // depend on it. It is put back before any check, so a failed check cannot leave it changed.
    const QString before = QDir::currentPath();
    QTemporaryDir elsewhere;
    QDir::setCurrent(elsewhere.path());
    const QString folder = executableFolder();
    QDir::setCurrent(before);
    QVERIFY(folder.endsWith(QLatin1Char('/')));
    QVERIFY(QDir::isAbsolutePath(folder));
    // Canonical paths are compared, so symbolic links or a trailing '/' do not make equal folders
    // differ.
    QCOMPARE(QDir(folder).canonicalPath(), QDir(QCoreApplication::applicationDirPath()).canonicalPath());
}

// A child process posts rows through the record layer and reports each post
// that returned; it is killed once it has reported a number of posts that
// differs from round to round. Every reported row must be in the file, and
// the file must be intact.
void TestGround::postedChangesSurviveAKill()
{
    // One workspace serves all three rounds, so the rows pile up in the file; the count below
    // picks out each round's rows by the prefix of their road name.
    Workspace ws;
    for (int round = 0; round < 3; ++round) {
        int fds[2];
        QVERIFY(pipe(fds) == 0);
        // The child writes to the same file as the parent through its own connection, opened after
        // the fork, and the parent kills it mid-stream.
        const pid_t pid = fork();
        QVERIFY(pid >= 0);
        if (pid == 0) {
            // The child never returns into the test: whatever happens, it
            // leaves through _exit, so it cannot run the rest of the suite.
            ::close(fds[0]);
            int code = 2;
            try {
                Connection c;
                c.setConnectionString(recordConnectionString(ws.housePath()));
                c.connect();
                Query q(&c, QStringLiteral("select * from 出租房信息表"), QStringLiteral("出租房信息表"));
                q.open();
                for (int i = 0;; ++i) {
                    // Each row is named "r<round>-<i>", so every round's rows can be counted apart
                    // from those of earlier rounds.
                    q.insert();
                    q.setColumn(QStringLiteral("所处路段"), QStringLiteral("r%1-%2").arg(round).arg(i));
                    q.setColumn(QStringLiteral("备注"), QString(200, QLatin1Char('x')));
                    q.post();
                    // One byte is written for each post that has returned, so the parent counts
                    // posts by counting bytes.
                    const char b = 1;
                    // A failed write ends the loop with exit code 1, which the parent reports if
                    // the child ends before it is killed.
                    if (write(fds[1], &b, 1) != 1) {
                        code = 1;
                        break;
                    }
                }
            } catch (...) {
                code = 3;
            }
            _exit(code);
        }
        ::close(fds[1]);
        // Wait until the child has reported this round's number of posts.
        const int target = 5 + 40 * round;
        int reported = 0;
        char buf[4096];
        QElapsedTimer waited;
        waited.start();
        // The 20-second limit ends the wait if the child stalls; the count check below then fails.
        while (reported < target && waited.elapsed() < 20000) {
            pollfd p{fds[0], POLLIN, 0};
            // The 200 ms poll timeout returns control to the loop, so the time limit is checked
            // even while no byte arrives.
            if (poll(&p, 1, 200) <= 0)
                continue;
            // Reads no more than are still missing, so reported stops at target before the kill;
            // for example, with 40 still missing, a read takes at most 40 bytes.
            const ssize_t n = read(fds[0], buf, std::min(sizeof buf, size_t(target - reported)));
            // A read that returns nothing or fails means the child closed its end, which happens
            // only if it ended on its own.
            if (n <= 0)
                break;   // the child ended on its own
            reported += int(n);
        }
        // SIGKILL cannot be caught, so the child runs no cleanup and its connection is never
        // closed.
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        // WIFSIGNALED tells a killed child apart from one that left through _exit; in the second
        // case the exit code is shown.
        QVERIFY2(WIFSIGNALED(status), qPrintable(QStringLiteral("the child ended by itself with %1").arg(WEXITSTATUS(status))));
        QCOMPARE(reported, target);
        // Bytes the child wrote between the last read and the kill also stand for posts that
        // returned, so they are added to reported.
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0)
            reported += int(n);
        ::close(fds[0]);

        Connection c;
        c.setConnectionString(recordConnectionString(ws.housePath()));
        c.connect();
        // The integrity check returns one row, "ok", when it finds nothing wrong with the file.
        Statement check(c, QStringLiteral("PRAGMA integrity_check"));
        QVERIFY(check.step());
        QCOMPARE(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(check.get(), 0))), QStringLiteral("ok"));
        Statement count(c, QStringLiteral("select count(*) from 出租房信息表 where 所处路段 like $1"));
        // For round 1 the pattern is "r1-%", which matches only that round's names.
        count.bind(1, QStringLiteral("r%1-%").arg(round));
        QVERIFY(count.step());
        const int stored = sqlite3_column_int(count.get(), 0);
        // A post that was written to the file but killed before its byte went out gives at most
        // one stored row beyond those reported; fewer stored rows than reported would mean a
        // returned post was lost.
        QVERIFY2(stored >= reported && stored <= reported + 1,
                 qPrintable(QStringLiteral("reported %1, stored %2").arg(reported).arg(stored)));
    }
}

void TestGround::registrationDateInteger_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("expected");
    // The integer is the year's digits, then "0" followed by the month, then "0" followed by the
    // day, with no padding: 2005-3-7 gives "2005", "03", "07" = 20050307.
    QTest::newRow("2005-3-7") << QDate(2005, 3, 7) << 20050307;
    // A two-digit month still gets its "0": "2005", "010", "01" = 200501001.
    QTest::newRow("2005-10-1") << QDate(2005, 10, 1) << 200501001;
    // "2005", "012", "025" = 2005012025, which is still below the int maximum of 2147483647.
    QTest::newRow("2005-12-25") << QDate(2005, 12, 25) << 2005012025;
    QTest::newRow("2005-3-25") << QDate(2005, 3, 25) << 200503025;
    QTest::newRow("2004-2-2") << QDate(2004, 2, 2) << 20040202;
}

void TestGround::registrationDateInteger()
{
    QFETCH(QDate, date);
    QFETCH(int, expected);
    QCOMPARE(::registrationDateInteger(date), expected);
}

void TestGround::displayForm_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("shown");
    // Month, day and hour are shown without padding, while minutes and seconds always take two
    // digits.
    QTest::newRow("date with time") << QVariant(QDateTime(QDate(2005, 3, 7), QTime(21, 39, 24))) << "2005-3-7 21:39:24";
    // A time of exactly midnight shows the date alone.
    QTest::newRow("midnight") << QVariant(QDateTime(QDate(2005, 10, 1), QTime(0, 0))) << "2005-10-1";
    QTest::newRow("morning") << QVariant(QDateTime(QDate(2004, 2, 5), QTime(8, 5, 0))) << "2004-2-5 8:05:00";
    // An empty QVariant is shown as an empty string.
    QTest::newRow("null") << QVariant() << "";
    QTest::newRow("integer") << QVariant(qlonglong(20050307)) << "20050307";
    QTest::newRow("text") << QVariant(QStringLiteral("元/月")) << "元/月";
}

void TestGround::displayForm()
{
    QFETCH(QVariant, value);
    QFETCH(QString, shown);
    QCOMPARE(Query::displayForm(value), shown);
}

void TestGround::guardShowsDefaultErrorBox_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // A message that does not end in a stop gets an ASCII '.' appended.
    QTest::newRow("no stop") << "Cannot perform this operation on a closed dataset" << "Cannot perform this operation on a closed dataset.";
    QTest::newRow("has stop") << "Row cannot be located." << "Row cannot be located.";
    // a Chinese full stop is a stop: no "。." (the engine's messages end so)
    QTest::newRow("Chinese stop") << "数据库文件 house.mdb 已损坏，请从备份恢复该文件。"
                                  << "数据库文件 house.mdb 已损坏，请从备份恢复该文件。";
    // The full-width stop '．' counts as an ending stop, just like '.' and '。'.
    QTest::newRow("full-width stop") << "操作失败．" << "操作失败．";
    QTest::newRow("Chinese text without stop") << "找不到数据库文件" << "找不到数据库文件.";
    // Only the last character is looked at, so a '。' inside the text still leads to a '.' being
    // added.
    QTest::newRow("Chinese stop inside only") << "已损坏。请恢复" << "已损坏。请恢复.";
}

void TestGround::guardShowsDefaultErrorBox()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    BoxScript boxes;
    setApplicationTitle(QStringLiteral("Velmoria"));
    bool after = false;
    // The guard returns false when the lambda throws and it has shown its box.
    QVERIFY(!runGuarded([&] {
        raiseError(message);
        after = true;
    }));
    // raiseError throws, so the code after it in the lambda never runs.
    QVERIFY(!after);
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Velmoria"));
    QCOMPARE(boxes.boxes[0].text, shown);
    QCOMPARE(boxes.boxes[0].icon, BoxIcon::Stop);
    QCOMPARE(boxes.boxes[0].buttons, BoxButtons::Ok);
    // a standard exception is caught the same way
    QVERIFY(!runGuarded([] { throw std::runtime_error("boom"); }));
    QCOMPARE(boxes.boxes.last().text, QStringLiteral("boom."));
}

// A library loaded on first use: a function it has is found; a library that
// is not there or a function it lacks is an error box naming both, not a
// crash, and asking again gives the same answer.
void TestGround::lazyLibraryFunctions_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("error");
    // A function the library has is found: no error, no box, and a pointer that is not null.
    QTest::newRow("found") << "libzip.so.4" << "zip_fclose" << "";
    QTest::newRow("missing library") << "libvelmoria-absent.so.1" << "f"
                                     << "The library libvelmoria-absent.so.1 cannot be loaded";
    QTest::newRow("missing function") << "libzip.so.4" << "zip_velmoria_absent"
                                      << "The library libzip.so.4 has no zip_velmoria_absent";
}

void TestGround::lazyLibraryFunctions()
{
    QFETCH(QString, library);
    QFETCH(QString, function);
    QFETCH(QString, error);
    // Each attempt gets its own BoxScript, so the second request is checked against the same
    // counts as the first and must give the same answer.
    for (int attempt = 0; attempt < 2; ++attempt) {
        BoxScript boxes;
        void *f = nullptr;
        // The names are passed in as Latin-1 C strings. On failure f stays null, because the
        // lambda is left before the assignment.
        const bool ran = runGuarded([&] { f = lazy_library::symbol(library.toLatin1().constData(), function.toLatin1().constData()); });
        QCOMPARE(ran, error.isEmpty());
        QCOMPARE(f != nullptr, error.isEmpty());
        QCOMPARE(boxes.boxes.size(), error.isEmpty() ? 0 : 1);
        // Only the start of the text is compared, so whatever the box adds after the library's own
        // words does not matter.
        if (!error.isEmpty())
            QVERIFY2(boxes.boxes[0].text.startsWith(error), qPrintable(boxes.boxes[0].text));
    }
}

// The zone of local times is read once: an unset TZ names the same zone
// file, a TZ the desk set is kept, and the zone and the offsets of a winter
// and a summer date are those of an unset TZ.
void TestGround::localTimeZoneReadOnce_data()
{
    QTest::addColumn<QByteArray>("before");   // "-": unset
    QTest::addColumn<QByteArray>("after");
    // An unset TZ is replaced by the name of the system's zone file, written with the leading ':'.
    QTest::newRow("unset") << QByteArray("-") << QByteArray(":/etc/localtime");
    QTest::newRow("a zone the desk set") << QByteArray("Asia/Shanghai") << QByteArray("Asia/Shanghai");
    QTest::newRow("a zone file the desk set") << QByteArray(":/usr/share/zoneinfo/Asia/Shanghai")
                                              << QByteArray(":/usr/share/zoneinfo/Asia/Shanghai");
}

void TestGround::localTimeZoneReadOnce()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    // TZ is saved both by value and by whether it is set, because an unset TZ and an empty one are
    // not the same.
    const QByteArray kept = qgetenv("TZ");
    const bool wasSet = qEnvironmentVariableIsSet("TZ");
    // The scope guard puts TZ back and re-reads it even when a check fails, so later tests see the
    // zone they started with.
    auto restore = qScopeGuard([&] {
        if (wasSet)
            qputenv("TZ", kept);
        else
            qunsetenv("TZ");
        tzset();
    });
    const QDateTime winter(QDate(2026, 1, 15), QTime(12, 0));
    const QDateTime summer(QDate(2026, 7, 15), QTime(12, 0));
    // tzset makes the C library re-read TZ. A winter noon and a summer noon are used, so a zone
    // with daylight saving shows two different offsets.
    auto zoneNow = [&] {
        tzset();
        return QStringList{QString::fromUtf8(QTimeZone::systemTimeZoneId()),
                           QString::number(QDateTime(winter.date(), winter.time()).offsetFromUtc()),
                           QString::number(QDateTime(summer.date(), summer.time()).offsetFromUtc())};
    };
    if (before == "-")
        qunsetenv("TZ");
    else
        qputenv("TZ", before);
    // The expected zone and offsets are taken with TZ as this row sets it, before the call, and
    // must be the same after it.
    const QStringList expected = zoneNow();
    readLocalTimeZoneOnce();
    QCOMPARE(qgetenv("TZ"), after);
    QCOMPARE(zoneNow(), expected);
}

void TestGround::profileWriteKeepsOtherLines()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("option.ini"));
    // Reading from a file that does not exist yet gives back the default.
    QCOMPARE(readProfileString(ini, QStringLiteral("radio_button"), QStringLiteral("value"), QStringLiteral("none")), QStringLiteral("none"));
    QVERIFY(writeProfileString(ini, QStringLiteral("radio_button"), QStringLiteral("value"), QStringLiteral("begin")));
    QCOMPARE(readProfileString(ini, QStringLiteral("radio_button"), QStringLiteral("value"), QStringLiteral("none")), QStringLiteral("begin"));
    {
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file is rewritten with CRLF endings, a remark, an empty line and a key with spaces
        // around '=', the forms a later write must keep.
        f.write("; remark\r\n[other]\r\nvalue=keep\r\n\r\n[radio_button]\r\nextra = 1\r\nvalue=begin\r\n[last]\r\nx=y\r\n");
    }
    // The value is replaced in place inside its own section, and the other lines of that section
    // stay as they are.
    QVERIFY(writeProfileString(ini, QStringLiteral("radio_button"), QStringLiteral("value"), QStringLiteral("end")));
    // A key that is new to a section is added after that section's last line; here that is also
    // the last line of the file.
    QVERIFY(writeProfileString(ini, QStringLiteral("last"), QStringLiteral("new"), QStringLiteral("z")));
    QFile f(ini);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Byte-exact: every other line, the CRLF endings and the spacing are the same as before.
    QCOMPARE(QString::fromUtf8(f.readAll()),
             QStringLiteral("; remark\r\n[other]\r\nvalue=keep\r\n\r\n[radio_button]\r\nextra = 1\r\nvalue=end\r\n[last]\r\nx=y\r\nnew=z\r\n"));
    // Another section's key with the same name is still read as it was.
    QCOMPARE(readProfileString(ini, QStringLiteral("other"), QStringLiteral("value"), QString()), QStringLiteral("keep"));
}

void TestGround::passwordHashAndPlainText_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("matches");
    // Stored values made apart from the program, with the salt 01 02 ... 10
    // (16 bytes) and 120000 iterations, by python3:
    //   hashlib.pbkdf2_hmac('sha256', password.encode('utf-8'), bytes(range(1, 17)), 120000, 32)
    // written as "pbkdf2-sha256$120000$" + base64(salt) + "$" + base64(hash).
    const QString secret = QStringLiteral("pbkdf2-sha256$120000$AQIDBAUGBwgJCgsMDQ4PEA==$I0jJ4PWowC/IyDEWY2/HNR4Ey7c7YNgCW9jZ3kxqcJY=");
    const QString empty = QStringLiteral("pbkdf2-sha256$120000$AQIDBAUGBwgJCgsMDQ4PEA==$AhnY+crUzRfV7ks+Cn//McT/zagzZO4L1VOAwfonui4=");
    const QString chinese = QStringLiteral("pbkdf2-sha256$120000$AQIDBAUGBwgJCgsMDQ4PEA==$nnRhRj3MFwAoqVuGYdV5nCbapooMuDX7U8MXx5UV7lY=");
    QTest::newRow("hash right") << QVariant(secret) << "Secret" << true;
    QTest::newRow("hash case differs") << QVariant(secret) << "secret" << false;
    QTest::newRow("hash empty typed") << QVariant(secret) << "" << false;
    QTest::newRow("hash of empty") << QVariant(empty) << "" << true;
    QTest::newRow("hash of empty, typed") << QVariant(empty) << " " << false;
    QTest::newRow("hash of 中文密码") << QVariant(chinese) << "中文密码" << true;
    QTest::newRow("hash of 中文密码, other text") << QVariant(chinese) << "中文" << false;
    // what the program writes is matched by its password only
    const QString written = hashPassword(QStringLiteral("Secret"));
    QTest::newRow("as written, right") << QVariant(written) << "Secret" << true;
    QTest::newRow("as written, wrong") << QVariant(written) << "Secre" << false;
    // A value not in the hash form is compared as plain text, exactly and case-sensitively.
    QTest::newRow("plain right") << QVariant(QStringLiteral("abc")) << "abc" << true;
    QTest::newRow("plain case") << QVariant(QStringLiteral("abc")) << "ABC" << false;
    // An empty stored string matches an empty typed password.
    QTest::newRow("plain empty") << QVariant(QString(QLatin1String(""))) << "" << true;
    // A null stored value is refused, even for an empty typed password.
    QTest::newRow("null refuses") << QVariant() << "" << false;
}

void TestGround::passwordHashAndPlainText()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, typed);
    QFETCH(bool, matches);
    QCOMPARE(passwordMatches(stored, typed), matches);
}

QTEST_MAIN(TestGround)
#include "tst_ground.moc"
