// Damaged and hostile files at start-up: each database file missing, empty,
// truncated, random, foreign, lacking a column, with another key, read-only
// or locked, and option.ini binary, huge or with its section twice. Each
// gives one clear message naming the file, nothing crashes, and no file is
// changed.
#include "data/dm.h"
#include "data/engine.h"
#include "data/schema.h"
#include "maintenance/maintenance_windows.h"
#include "platform/guard.h"
#include "tests/support/harness.h"
#include "tests/support/read_only.h"
#include "tests/support/startup_run.h"

#include <sqlcipher/sqlite3.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <optional>
#include <pwd.h>
#include <unistd.h>

namespace {

enum class Damage { Missing, Empty, Truncated, Random, Foreign, MissingColumn, OtherKey, ReadOnlyFile, ReadOnlyFolder, Locked };
enum class Which { House, Admin };

// Hashes whatever fileSnapshot returns for the path as hex SHA-256, so two calls compare equal
// only when those snapshots match byte for byte.
QByteArray checksum(const QString &path)
{
    return QCryptographicHash::hash(fileSnapshot(path), QCryptographicHash::Sha256).toHex();
}

// Truncate replaces any earlier content, so an empty array leaves a zero-byte file. A failed
// QVERIFY or QCOMPARE here only returns from this helper; the calling test records the failure and
// goes on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Returns an empty array when the file cannot be opened, so a missing file and an empty one read
// alike.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs SQL on a file opened with `key` (none when empty), creating it.
bool runSql(const QString &path, const QByteArray &key, const char *sql)
{
    // SQLITE_OPEN_CREATE makes the file when it is absent, which the Foreign and OtherKey cases
    // rely on after removing it. The key is set before the first statement, as SQLCipher requires
    // before it reads any page.
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
    if (ok && !key.isEmpty())
        ok = sqlite3_key(db, key.constData(), int(key.size())) == SQLITE_OK;
    char *err = nullptr;
    // Any error text is logged before the handle is closed; sqlite3_free and sqlite3_close_v2 both
    // accept a null pointer, so the cleanup below also serves a failed open.
    if (ok && sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        qWarning("%s", err);
        ok = false;
    }
    sqlite3_free(err);
    sqlite3_close_v2(db);
    return ok;
}

}  // namespace

class TestDamagedFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void databaseFiles_data();
    void databaseFiles();
    void settingsFiles_data();
    void settingsFiles();
};

void TestDamagedFiles::databaseFiles_data()
{
    // Each row names the damaged database, the damage done to it, a fragment the error box must
    // contain, and, for the read-only rows only, how read-only is made.
    QTest::addColumn<Which>("which");
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QString>("says");
    QTest::addColumn<Way>("way");   // of making it read-only
    // These fragments are shared by several rows; the Foreign and MissingColumn rows extend
    // notOurs with different continuations, so the message must also tell which of the two it was.
    const QString corrupt = QStringLiteral("已损坏");
    const QString notOurs = QStringLiteral("不是本系统的数据库");
    for (Which w : {Which::House, Which::Admin}) {
        const char *f = w == Which::House ? "house.mdb" : "admin.mdb";
        QTest::addRow("%s missing", f) << w << Damage::Missing << QStringLiteral("找不到或无法打开数据库文件") << Way::Permissions;
        QTest::addRow("%s empty", f) << w << Damage::Empty << QStringLiteral("是空文件，不是本系统的数据库") << Way::Permissions;
        QTest::addRow("%s truncated", f) << w << Damage::Truncated << corrupt << Way::Permissions;
        QTest::addRow("%s random bytes", f) << w << Damage::Random << corrupt << Way::Permissions;
        QTest::addRow("%s foreign database", f) << w << Damage::Foreign << notOurs + QStringLiteral("（缺少表") << Way::Permissions;
        QTest::addRow("%s lacking a column", f) << w << Damage::MissingColumn << notOurs + QStringLiteral("（表") << Way::Permissions;
        QTest::addRow("%s with another key", f) << w << Damage::OtherKey << QStringLiteral("无法用本系统的密码解密") << Way::Permissions;
        QTest::addRow("%s read-only", f) << w << Damage::ReadOnlyFile << QStringLiteral("是只读的") << Way::Permissions;
        // The same ReadOnlyFile damage as the row above, made by a mount instead of permissions.
        QTest::addRow("%s on a read-only mount", f) << w << Damage::ReadOnlyFile << QStringLiteral("是只读的") << Way::BindMount;
        QTest::addRow("%s locked by another program", f) << w << Damage::Locked << QStringLiteral("被其他程序锁定") << Way::Permissions;
    }
    // a folder that refuses new files: the files can be written but not their journals
    QTest::addRow("data folder read-only") << Which::House << Damage::ReadOnlyFolder << QStringLiteral("不可写") << Way::Permissions;
    // The folder holds both files, so these rows are added once and use House only for the setup
    // switch; the expected fragment differs from the permissions row.
    QTest::addRow("data folder on a read-only mount") << Which::House << Damage::ReadOnlyFolder << QStringLiteral("只读") << Way::BindMount;
}

void TestDamagedFiles::databaseFiles()
{
    QFETCH(Which, which);
    QFETCH(Damage, damage);
    QFETCH(QString, says);
    QFETCH(Way, way);
    sqlite3 *holder = nullptr;
    // The guard is declared before the workspace, so it is destroyed after it and the held
    // connection closes last; an early return from a failed check still releases the exclusive
    // lock.
    auto release = qScopeGuard([&] { sqlite3_close_v2(holder); });
    Workspace ws;
    std::optional<ReadOnly> readOnly;   // undone before the workspace goes
    const bool house = which == Which::House;
    const QString path = house ? ws.housePath() : ws.adminPath();
    // The record database is opened without a key, the administrator database with
    // databasePassword(); runSql and the lock use the same choice.
    const QByteArray key = house ? QByteArray() : databasePassword().toUtf8();
    const QString table = house ? QStringLiteral("出租房信息表") : QStringLiteral("管理员表");
    const QString column = house ? QStringLiteral("备注") : QStringLiteral("密码");
    // The column that the Truncated case fills with text; it can differ from `column`, which the
    // MissingColumn case drops.
    const QString filled = house ? QStringLiteral("备注") : QStringLiteral("用户名");

    switch (damage) {
    case Damage::Missing:
        QVERIFY(QFile::remove(path));
        break;
    case Damage::Empty:
        writeBytes(path, QByteArray());
        break;
    case Damage::Truncated: {
        // rows enough for several pages, then the file cut in half
        QVERIFY(runSql(path, key, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                                                  "INSERT INTO \"%1\" (\"%2\") SELECT printf('%d%.200c', i, 'x') FROM n").arg(table, filled).toUtf8().constData()));
        // The check below needs more than eight 4096-byte pages (over 32768 bytes) before halving,
        // so the cut falls inside data and not just in a small header.
        const QByteArray whole = readBytes(path);
        QVERIFY(whole.size() > 8 * 4096);
        writeBytes(path, whole.left(whole.size() / 2));
        break;
    }
    case Damage::Random: {
        QByteArray bytes(16384, '\0');
        // A fixed seed writes the same 16384 bytes on every run, so a failure can be repeated.
        QRandomGenerator gen(1414);
        for (char &c : bytes)
            c = char(gen.bounded(256));
        writeBytes(path, bytes);
        break;
    }
    case Damage::Foreign:
        QVERIFY(QFile::remove(path));
        // The new file opens with the right key but holds only an unrelated table, so what must
        // fail is the schema check, not the decryption.
        QVERIFY(runSql(path, key, "CREATE TABLE customers(name TEXT); INSERT INTO customers VALUES ('x')"));
        break;
    case Damage::MissingColumn: {
        // the table made again with every column but one
        const TableDef &def = house ? schema::rentals() : schema::admins();
        // removeAll drops every entry equal to `column`; for kept {a, b} the next line builds
        // "a","b" for the SELECT list.
        QStringList kept = def.columnNames();
        kept.removeAll(column);
        const QString cols = QLatin1Char('"') + kept.join(QStringLiteral("\",\"")) + QLatin1Char('"');
        // Rename, copy and drop leave a table under the original name with the same rows but one
        // column fewer.
        QVERIFY(runSql(path, key, QStringLiteral("ALTER TABLE \"%1\" RENAME TO old; CREATE TABLE \"%1\" AS SELECT %2 FROM old; DROP TABLE old")
                                      .arg(table, cols).toUtf8().constData()));
        break;
    }
    case Damage::OtherKey:
        QVERIFY(QFile::remove(path));
        // Table and column exist under the expected names; only the key differs, and the record
        // file, normally unkeyed, ends up encrypted.
        QVERIFY(runSql(path, "another key", QStringLiteral("CREATE TABLE \"%1\" (\"%2\" TEXT)").arg(table, column).toUtf8().constData()));
        break;
    case Damage::ReadOnlyFile:
    case Damage::ReadOnlyFolder:
        readOnly.emplace(way, damage == Damage::ReadOnlyFile ? path : ws.folder() + QStringLiteral("data"), ws.folder());
        if (!readOnly->ok()) {
            const QString why = QStringLiteral("cannot make a read-only file here: %1").arg(readOnly->why());
            // the permissions serve everywhere, also as root; a sandbox may refuse a mount
            if (way == Way::BindMount)
                QSKIP(qPrintable(why));
            SKIP_OR_FAIL_UNDER_CI(why);
        }
        break;
    case Damage::Locked: {
        // No SQLITE_OPEN_CREATE here: the file must already exist. BEGIN EXCLUSIVE keeps other
        // connections out until the ROLLBACK at the end of the test or the guard's close.
        QVERIFY(sqlite3_open_v2(QFile::encodeName(path).constData(), &holder, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK);
        if (!key.isEmpty())
            QCOMPARE(sqlite3_key(holder, key.constData(), int(key.size())), SQLITE_OK);
        QCOMPARE(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        break;
    }
    }
    // Taken after the damage, so they record the damaged state that start-up must leave untouched.
    const QByteArray houseBefore = checksum(ws.housePath());
    const QByteArray adminBefore = checksum(ws.adminPath());

    BoxScript boxes;
    setApplicationTitle(QStringLiteral("Velmoria"));
    TDM *dm = ws.makeDataModule();
    // the administrator database's first use connects it whatever the record
    // database said (nothing when that is done already)
    runGuarded([&] { dm->connect_admin->finishConnecting(); });
    // Only the read-only folder touches both files and so must give two boxes; every other damage
    // gives exactly one.
    const int expected = damage == Damage::ReadOnlyFolder ? 2 : 1;
    QCOMPARE(boxes.boxes.size(), expected);
    for (int i = 0; i < expected; ++i) {
        const BoxRecord &b = boxes.boxes[i];
        QCOMPARE(b.caption, QStringLiteral("Velmoria"));
        QCOMPARE(b.icon, BoxIcon::Stop);
        QVERIFY2(b.text.contains(says), qPrintable(b.text));
        // the file; for a read-only folder both files: on a mount each file
        // is read-only and named, by permissions the folder refuses their
        // journals and is named
        const QString named = expected == 1                ? path
                              : way == Way::Permissions ? ws.folder() + QStringLiteral("data")
                              : i == 0                  ? ws.housePath()
                                                        : ws.adminPath();
        // The message shows the path with native separators, so the expected path is converted the
        // same way.
        QVERIFY2(b.text.contains(QDir::toNativeSeparators(named)), qPrintable(b.text));
    }
    // A file that cannot be written still serves for reading.
    if (damage == Damage::ReadOnlyFile || damage == Damage::ReadOnlyFolder) {
        if (house) {
            // The record query still opens and reads, and finds no rows.
            QVERIFY(runGuarded([&] { dm->Query_chuzufang->open(); }));
            QCOMPARE(dm->Query_chuzufang->recordCount(), 0);
        } else {
            QVERIFY(dm->connect_admin->connected());
        }
    } else {
        // For every other damage the connection of the damaged database stays unconnected.
        QVERIFY(!(house ? dm->ADOConnection1 : dm->connect_admin)->connected());
    }
    // Both files are compared, so a start-up that rewrote the undamaged file fails too.
    QCOMPARE(checksum(ws.housePath()), houseBefore);
    QCOMPARE(checksum(ws.adminPath()), adminBefore);
    if (damage == Damage::Locked) {
        // once the other program lets go, the file is as it was
        sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
        QCOMPARE(checksum(path), house ? houseBefore : adminBefore);
    }
}

void TestDamagedFiles::settingsFiles_data()
{
    // Each row gives the file's bytes, the radio button expected checked, whether clicking button
    // 1 may rewrite the file, and the exact bytes expected after that click.
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("selected");     // radio button loaded: 1 begin, 2 end, 3 manual
    QTest::addColumn<bool>("writable");    // a click may rewrite it
    QTest::addColumn<QByteArray>("afterClick");
    QByteArray binary(4096, '\0');
    QRandomGenerator gen(7);
    for (char &c : binary)
        c = char(gen.bounded(256));
    // The valid section goes first, yet the row expects button 3 and no write: a file that is not
    // text as a whole does not count as settings.
    binary.prepend("[radio_button]\nvalue=begin\n");
    QTest::newRow("binary") << binary << 3 << false << QByteArray();
    // 20 << 20 is 20,971,520 newline bytes after a valid value line; this row also expects button
    // 3 and no write.
    QTest::newRow("huge: 20 MB of empty lines") << QByteArray("[radio_button]\nvalue=begin\n") + QByteArray(20 << 20, '\n') << 3
                                               << false << QByteArray();
    // 1 << 20 appends 1,048,576 'x' bytes to "value=begin" with no newline between, so the value
    // line itself is over 1 MB long.
    QTest::newRow("one line of 1 MB") << QByteArray("[radio_button]\nvalue=begin") + QByteArray(1 << 20, 'x') << 3 << false
                                     << QByteArray();
    QTest::newRow("section twice: the first counts")
        << QByteArray("[radio_button]\nvalue=end\n[radio_button]\nvalue=begin\n") << 2 << true
        << QByteArray("[radio_button]\nvalue=begin\n[radio_button]\nvalue=begin\n");
    QTest::newRow("key twice: the first counts") << QByteArray("[radio_button]\nvalue=end\nvalue=\n") << 2 << true
                                                << QByteArray("[radio_button]\nvalue=begin\nvalue=\n");
}

void TestDamagedFiles::settingsFiles()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, selected);
    QFETCH(bool, writable);
    QFETCH(QByteArray, afterClick);
    StartupRun run;
    const QString path = run.folder() + QStringLiteral("option.ini");
    writeBytes(path, ini);
    const QByteArray before = checksum(path);
    BoxScript boxes;
    // run.run starts the program on the folder holding option.ini and logs in as administrator,
    // which shows the window whose radio buttons are checked below.
    QVERIFY(run.run([](Tform_logon *d) { loginAsAdministrator(d, QStringLiteral("velmoria")); }));
    // Finds the buttons by object name, so radio(n) with n from 1 to 3 matches the numbers in the
    // `selected` column.
    auto radio = [](int n) { return form_db_bak->findChild<QRadioButton *>(QStringLiteral("suiRadioButton%1").arg(n)); };
    QVERIFY(radio(selected)->isChecked());
    QVERIFY(boxes.boxes.isEmpty());
    QCOMPARE(checksum(path), before);   // reading changes nothing
    // The click lands at x = 30, half way down button 1, so it is a real mouse click that the
    // window handles as a user's choice.
    QTest::mouseClick(radio(1), Qt::LeftButton, {}, QPoint(30, radio(1)->height() / 2));
    if (writable) {
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(readBytes(path), afterClick);
    } else {
        // a file that is no settings file is left alone, and the user told
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Unable to write to %1.").arg(path)});
        QCOMPARE(checksum(path), before);
    }
}

QTEST_MAIN(TestDamagedFiles)
#include "tst_damaged_files.moc"
