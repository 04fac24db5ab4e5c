// Generations of the backup in db_bak: the retention rules by the dates a
// set clock gives, a failing disk while a generation is written, damaged and
// foreign files in the folder, and the backup window's list and restore of a
// chosen generation, undone by the generation the restore made; on the file
// and on a server.
#include "app/mainform.h"
#include "data/backup.h"
#include "data/generations.h"
#include "data/schema.h"
#include "data/transfer.h"
#include "maintenance/maintenance_windows.h"
#include "platform/profile.h"
#include "tests/support/fault_vfs.h"
#include "tests/support/read_only.h"
#include "tests/support/server_db.h"
#include "tests/support/startup_run.h"
#include "tests/support/ui_driver.h"

#include <sqlcipher/sqlite3.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSpinBox>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Table names spliced into quoted SQL identifiers by addRows and remarksIn; the checks read these
// two tables, while the bulk rows in some tests go to a third table that only the row counts show.
const QString kRentals = QStringLiteral("出租房信息表");
const QString kBuyers = QStringLiteral("求购人信息表");

// Gives the marker "<missing>" when the file cannot be opened, so comparing against an absent file
// fails on a visible value instead of matching an empty file.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every file of a folder with its bytes.
QMap<QString, QByteArray> folderBytes(const QString &folder)
{
    // Keyed by file name, so comparing two snapshots shows an added, removed or changed file
    // regardless of listing order; hidden files are included.
    QMap<QString, QByteArray> out;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        out[name] = fileBytes(folder + QLatin1Char('/') + name);
    return out;
}

// Inserts one row per remark, filling only the remark column; each remark goes into the SQL text
// as a single-quoted literal.
void addRows(Connection &c, const QString &table, const QStringList &remarks)
{
    for (const QString &r : remarks)
        c.exec(QStringLiteral("INSERT INTO \"%1\" (备注) VALUES ('%2')").arg(table, r));
}

// Every row of the four registers, each cell in its text form.
QStringList registerRows(Connection &c)
{
    // Each row is prefixed with its table's name and its cells are joined by '|', ordered by the
    // first column, so two states compare equal only when every register holds the same rows in
    // the same order.
    QStringList out;
    for (const TableDef *t : schema::recordTables()) {
        Statement st(c, QStringLiteral("SELECT * FROM \"%1\" ORDER BY 1").arg(QString::fromUtf8(t->name)));
        while (st.step()) {
            QStringList cells{QString::fromUtf8(t->name)};
            for (int i = 0; i < st.columnCount(); ++i)
                cells << st.text(i);
            out << cells.join(QLatin1Char('|'));
        }
    }
    return out;
}

QStringList fileRegisterRows(const QString &path)
{
    Connection c;
    // A separate connection on the file at `path`, so a generation or house.bak is read
    // independently of the application's own connection.
    c.setConnectionString(recordConnectionString(path));
    return registerRows(c);
}

QStringList remarksIn(Connection &c, const QString &table)
{
    // ORDER BY 1 sorts by the remark text, so results are alphabetical: "one", "two", "three",
    // "four" come back as four, one, three, two.
    Statement st(c, QStringLiteral("SELECT 备注 FROM \"%1\" ORDER BY 1").arg(table));
    QStringList out;
    while (st.step())
        out << st.text(0);
    return out;
}

QStringList fileRemarks(const QString &path, const QString &table)
{
    Connection c;
    c.setConnectionString(recordConnectionString(path));
    return remarksIn(c, table);
}

// "2026-04-03 18:00 手动": a time and the kind of backup made then.
struct Step {
    QDateTime when;
    // Kind parsed from the trailing name, compared later through generationKindName.
    GenerationKind kind;
};
// Splits on single spaces: parts[0] is the date, parts[1] the time, parts[2] the kind's name.
// "2026-04-03 18:00 手动" gives 2026-04-03 18:00 and the kind named 手动. The optional from
// generationKindFromName is dereferenced, so the data rows may only use known kind names.
Step parseStep(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(' '));
    return {QDateTime::fromString(parts[0] + QLatin1Char(' ') + parts[1], QStringLiteral("yyyy-MM-dd HH:mm")),
            *generationKindFromName(parts[2])};
}
// Inverse of parseStep, so a listed generation can be matched against the data table's strings;
// the generation must have a kind.
QString stepText(const Generation &g)
{
    return g.made.toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QLatin1Char(' ') + generationKindName(*g.kind);
}

// Runs the start-up with the logon dialog answered as administrator; true when the run reached the
// main window's work.
bool loginAdmin(StartupRun &run)
{
    return run.run([](Tform_logon *d) { loginAsAdministrator(d, QStringLiteral("velmoria")); });
}

// A clock that moves on an hour each time it is read, from a fixed start.
BackupGenerations::Clock steppingClock(std::shared_ptr<int> hours,
                                       const QDateTime &start = QDateTime(QDate(2026, 3, 2), QTime(8, 0)))
{
    // The counter sits behind a shared pointer so copies of the clock share one count. From the
    // default start, the first read gives 2026-03-02 08:00, the second 09:00, so consecutive
    // backups in one test get times an hour apart.
    return [hours, start] { return start.addSecs(3600LL * (*hours)++); };
}

// Looked up by object name on each call; valid only while form_db_bak exists.
QTreeWidget *generationList() { return form_db_bak->findChild<QTreeWidget *>(QStringLiteral("ListView_banben")); }

// The row of the window's list showing the file, -1 when none does.
int listedRow(const QString &fileName)
{
    // Relies on the window's i-th listed generation being shown in the tree's i-th top-level row,
    // which is also how rowTexts reads them.
    const QList<Generation> &listed = form_db_bak->listedGenerations();
    for (int i = 0; i < listed.size(); ++i)
        if (listed[i].fileName == fileName)
            return i;
    return -1;
}

// The first row of the window's list made by `kind`.
int listedRowOfKind(GenerationKind kind)
{
    const QList<Generation> &listed = form_db_bak->listedGenerations();
    for (int i = 0; i < listed.size(); ++i)
        if (listed[i].kind == kind)
            return i;
    return -1;
}

// Texts of every column of one row; the tests skip the first column with mid(1) and read the
// status from the last.
QStringList rowTexts(int row)
{
    QStringList out;
    QTreeWidgetItem *item = generationList()->topLevelItem(row);
    for (int c = 0; c < generationList()->columnCount(); ++c)
        out << item->text(c);
    return out;
}

// Chooses a row of the list as a user does, and restores it answering Yes;
// gives the texts of the boxes.
QStringList restoreRow(int row)
{
    // The script answers the confirmation with Yes and records the text of every box shown while
    // it lives.
    BoxScript boxes;
    boxes.answer(BoxAnswer::Yes);
    QTreeWidget *list = generationList();
    // Clicks the centre of the row's rectangle, so the choice goes through the same mouse path as
    // a user's.
    const QRect r = list->visualItemRect(list->topLevelItem(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    // Returns a marker instead of failing here, so the caller's comparison prints what went wrong.
    if (list->currentItem() != list->topLevelItem(row) || !list->currentItem()->isSelected())
        return {QStringLiteral("<row %1 not chosen>").arg(row)};
    if (!tryClickButton(form_db_bak, QStringLiteral("suiButton1")))
        return {QStringLiteral("<no restore button>")};
    return boxes.texts();
}

// First box of every restore: the confirmation question; kRestored is the success text, to which
// the server's restore appends a record count.
const QString kQuestion = QStringLiteral("注意！该操作将替换原有的数据库文件,是否继续？");
const QString kRestored = QStringLiteral("数据库已经成功恢复!");

}  // namespace

using Rules = QList<int>;   // newest, days, months, protect days

// QtTest runs the slots in declaration order, each `_data` slot filling the table for the test of
// the same name.
class TestBackupGenerations : public QObject {
    Q_OBJECT
private slots:
    // The fault layer must be registered before any connection names it, as
    // failingDiskKeepsEarlierGenerations does with setFileLayer.
    void initTestCase() { registerFaultLayer(); }
    void retentionKeepsByDate_data();
    void retentionKeepsByDate();
    void failingDiskKeepsEarlierGenerations_data();
    void failingDiskKeepsEarlierGenerations();
    void noRightToWriteKeepsEarlierGenerations();
    void damagedFileListedAndRefused_data();
    void damagedFileListedAndRefused();
    void exitBackupAfterCleanupKeepsWhatTheCleanupTook();
    void restoreUndoneByItsOwnGeneration();
    void outsideBackupKeptWhenRestored();
    void unreadableDatabaseKeptAsItIsBeforeRestore();
    void rulesSetInTheWindow();
    void automaticBackupFailureIsTold_data();
    void automaticBackupFailureIsTold();
    void generationsOnServer();
};

// Columns: the four retention numbers, the backups as "date time kind" in the order made, and the
// generations expected to remain.
void TestBackupGenerations::retentionKeepsByDate_data()
{
    QTest::addColumn<Rules>("rules");
    QTest::addColumn<QStringList>("backups");   // in the order made, each at its time
    QTest::addColumn<QStringList>("kept");      // newest first
    // With now at 2026-04-03 18:00: the newest three are the two of 04-03 and 04-02 12:00, which
    // also fill the two days; the second month gives 03-28; the 02-20 cleanup is within 90 days.
    // The 04-01 pair, 03-05 and 01-10 go.
    QTest::newRow("newest, daily, monthly and the cleanup's")
        << Rules{3, 2, 2, 90}
        << QStringList{"2026-01-10 09:00 手动", "2026-02-20 09:00 清理前", "2026-03-05 09:00 手动",
                       "2026-03-28 09:00 启动", "2026-04-01 08:00 启动", "2026-04-01 18:00 退出",
                       "2026-04-02 08:00 启动", "2026-04-02 12:00 手动", "2026-04-03 08:00 启动",
                       "2026-04-03 18:00 退出"}
        << QStringList{"2026-04-03 18:00 退出", "2026-04-03 08:00 启动", "2026-04-02 12:00 手动",
                       "2026-03-28 09:00 启动", "2026-02-20 09:00 清理前"};
    // 90 days after 2026-01-05 10:00 is 2026-04-05 10:00.
    QTest::newRow("before a cleanup, an import or a restore: 90 days, then the rules")
        << Rules{2, 1, 1, 90}
        << QStringList{"2026-01-05 10:00 清理前", "2026-01-06 10:00 导入前", "2026-02-01 10:00 手动",
                       "2026-03-01 10:00 恢复前", "2026-04-04 10:00 手动", "2026-04-05 11:00 手动",
                       "2026-04-06 10:00 手动", "2026-04-06 11:00 启动", "2026-04-06 12:00 退出",
                       "2026-04-06 13:00 手动"}
        << QStringList{"2026-04-06 13:00 手动", "2026-04-06 12:00 退出", "2026-03-01 10:00 恢复前"};
    // Twelve hourly backups on one day, 08:00 being a cleanup's and the rest manual.
    QStringList day;
    for (int h = 8; h < 20; ++h)
        day << QStringLiteral("2026-05-11 %1:00 %2").arg(h, 2, 10, QLatin1Char('0')).arg(h == 8 ? "清理前" : "手动");
    // The default rules keep the newest ten (10:00 to 19:00, day.mid(2)); 09:00 goes; the 08:00
    // cleanup's stays under its 90 days.
    QTest::newRow("default rules: the last ten of a day, and the cleanup's")
        << Rules{10, 14, 12, 90} << day << (QStringList(day.mid(2)) << day[0]);
}

void TestBackupGenerations::retentionKeepsByDate()
{
    QFETCH(Rules, rules);
    QFETCH(QStringList, backups);
    QFETCH(QStringList, kept);
    // Sorting the strings descending orders them newest first, since each begins with its date and
    // time; the third row appends day[0] last and needs this.
    std::sort(kept.begin(), kept.end(), std::greater<QString>());
    Workspace ws;
    const QString folder = ws.folder() + QStringLiteral("db_bak");
    QVERIFY(QDir().mkpath(folder));
    Connection c;
    c.setConnectionString(recordConnectionString(ws.housePath()));
    QDateTime now;
    // The clock reads `now` by reference, so setting it before each write stamps that generation
    // with its step's time.
    BackupGenerations store(folder, [&now] { return now; });
    store.setRules({rules[0], rules[1], rules[2], rules[3]});
    for (const QString &b : backups) {
        const Step s = parseStep(b);
        now = s.when;
        // Generation n then holds n rental rows, which the check after the list uses through
        // backups.indexOf(stepText(g)) + 1.
        addRows(c, kRentals, {b});   // each generation holds its own state
        store.write(c, s.kind);
    }
    const QList<Generation> listed = store.list();
    QStringList got;
    for (const Generation &g : listed) {
        // Every kept generation must have passed its check; the failure message names the file and
        // its problem.
        QVERIFY2(g.status == Generation::Status::Verified, qPrintable(g.fileName + g.problem));
        got << stepText(g);
    }
    QCOMPARE(got, kept);
    // Each kept generation holds the state of its time, house.bak the newest.
    for (const Generation &g : listed)
        QCOMPARE(fileRemarks(g.path, kRentals).size(), backups.indexOf(stepText(g)) + 1);
    // The newest listed generation carries the latest flag and house.bak is byte-equal to it.
    QVERIFY(listed.first().latest);
    QCOMPARE(fileBytes(store.latestPath()), fileBytes(listed.first().path));
    // Nothing else is left in the folder: each generation, its findings and house.bak.
    QStringList expected{QStringLiteral("house.bak")};
    for (const Generation &g : listed)
        expected << g.fileName << g.fileName + QStringLiteral(".json");
    expected.sort();
    QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    QCOMPARE(files, expected);
}

// Columns: which file operation fails, on which occurrence it fails, the SQLite code returned, and
// the text the error message must contain.
void TestBackupGenerations::failingDiskKeepsEarlierGenerations_data()
{
    QTest::addColumn<FaultOn>("on");
    QTest::addColumn<int>("nth");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");
    const QString full = QStringLiteral("磁盘已满");
    const QString io = QStringLiteral("磁盘出错");
    QTest::newRow("disk full at the first page") << FaultOn::Write << 1 << SQLITE_FULL << full;
    QTest::newRow("disk full midway") << FaultOn::Write << 40 << SQLITE_FULL << full;
    QTest::newRow("write error") << FaultOn::Write << 7 << int(SQLITE_IOERR_WRITE) << io;
    QTest::newRow("sync error") << FaultOn::Sync << 1 << int(SQLITE_IOERR_FSYNC) << io;
    QTest::newRow("read error") << FaultOn::Read << 5 << int(SQLITE_IOERR_READ) << io;
}

void TestBackupGenerations::failingDiskKeepsEarlierGenerations()
{
    QFETCH(FaultOn, on);
    QFETCH(int, nth);
    QFETCH(int, code);
    QFETCH(QString, reason);
    Workspace ws;
    const QString folder = ws.folder() + QStringLiteral("db_bak");
    QVERIFY(QDir().mkpath(folder));
    Connection c;
    c.setConnectionString(recordConnectionString(ws.housePath()));
    c.setFileLayer(kFaultLayer);
    c.connect();
    // Enough pages that a fault midway falls inside the copy.
    c.exec(QStringLiteral("INSERT INTO 求租人信息表 (备注) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                          "WHERE i < 3000) SELECT printf('seeker %d with a remark long enough', i) FROM n"));
    QDateTime now(QDate(2026, 6, 1), QTime(9, 0));
    // A fixed clock, moved by hand an hour after each write.
    BackupGenerations store(folder, [&now] { return now; });
    // Three manual generations give three files, three .json files and house.bak, the seven
    // checked below.
    for (const char *r : {"one", "two", "three"}) {
        addRows(c, kRentals, {QString::fromLatin1(r)});
        store.write(c, GenerationKind::Manual);
        now = now.addSecs(3600);
    }
    const QMap<QString, QByteArray> before = folderBytes(folder);
    QCOMPARE(before.size(), 7);
    addRows(c, kRentals, {QStringLiteral("four")});
    // From here the nth operation of kind `on` through the fault layer returns `code`; the Exit
    // write below is the one meant to meet it.
    armFault(on, nth, code);
    QString failure;
    // `failure` stays empty if no VError is thrown, and the contains check then fails since
    // `reason` is not empty.
    try {
        store.write(c, GenerationKind::Exit);
    } catch (const VError &e) {
        failure = e.message();
    }
    // Disarmed before the folder checks, so reading the files does not meet the fault.
    QVERIFY(disarmFault());
    QVERIFY2(failure.contains(reason), qPrintable(failure));
    // Every earlier generation and house.bak byte for byte, nothing added.
    QCOMPARE(folderBytes(folder), before);
    // Once the disk is back the next generation is written.
    store.write(c, GenerationKind::Exit);
    // The retry uses the same `now` as the failed write; its latest file holds all four remarks,
    // in sorted order.
    QCOMPARE(fileRemarks(store.latestPath(), kRentals), (QStringList{"four", "one", "three", "two"}));
}

void TestBackupGenerations::noRightToWriteKeepsEarlierGenerations()
{
    Workspace ws;
    const QString folder = ws.folder() + QStringLiteral("db_bak");
    QVERIFY(QDir().mkpath(folder));
    Connection c;
    c.setConnectionString(recordConnectionString(ws.housePath()));
    c.connect();
    QDateTime now(QDate(2026, 6, 1), QTime(9, 0));
    BackupGenerations store(folder, [&now] { return now; });
    addRows(c, kRentals, {QStringLiteral("one")});
    store.write(c, GenerationKind::Manual);
    // Moves the clock on so the refused write would carry a different time from the first.
    now = now.addSecs(60);
    const QMap<QString, QByteArray> before = folderBytes(folder);
    // One generation: its file, its .json and house.bak.
    QCOMPARE(before.size(), 3);
    QString failure;
    {
        // The write runs inside this block, while `readOnly` holds the folder without write
        // permission; where that cannot be set the test is skipped, or fails under CI.
        ReadOnly readOnly(Way::Permissions, folder, ws.folder());
        if (!readOnly.ok())
            SKIP_OR_FAIL_UNDER_CI(readOnly.why());
        try {
            store.write(c, GenerationKind::Startup);
        } catch (const VError &e) {
            failure = e.message();
        }
    }
    // The message must begin with the refusal text followed by the folder in native separators.
    QVERIFY2(failure.startsWith(QStringLiteral("无法写入 ") + QDir::toNativeSeparators(folder)), qPrintable(failure));
    QCOMPARE(folderBytes(folder), before);
}

// Four ways a file in db_bak can be wrong; Q_DECLARE_METATYPE lets QTest use the enum as a data
// column.
enum class Damage { CutShort, ChangedInside, TextUnderGenerationName, ForeignFile };
Q_DECLARE_METATYPE(Damage)

void TestBackupGenerations::damagedFileListedAndRefused_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QString>("listedBefore");   // status shown before the restore
    QTest::addColumn<QString>("listedAfter");
    QTest::addColumn<QString>("reason");         // in the refusal
    QTest::newRow("cut short") << Damage::CutShort << "已损坏" << "已损坏" << "文件的大小与验证时不同";
    // Same size and time: only the integrity check of the restore finds it.
    QTest::newRow("changed inside") << Damage::ChangedInside << "已验证" << "已损坏" << "完整性检查";
    QTest::newRow("text under a generation's name")
        << Damage::TextUnderGenerationName << "已损坏" << "已损坏" << "is not a database";
    QTest::newRow("foreign file") << Damage::ForeignFile << "不是本系统的备份" << "不是本系统的备份"
                                  << "不是本系统的备份文件";
}

void TestBackupGenerations::damagedFileListedAndRefused()
{
    QFETCH(Damage, damage);
    QFETCH(QString, listedBefore);
    QFETCH(QString, listedAfter);
    QFETCH(QString, reason);
    StartupRun run;
    run.setBackupChoice(QString());
    QVERIFY(loginAdmin(run));
    // A stepping clock so the two backupCopy calls get different times.
    form_db_bak->setClock(steppingClock(std::make_shared<int>(0)));
    Connection &db = *DM->ADOConnection1;
    // The bulk rows give the rent-seekers' table a root page beyond the first, so the offset
    // computed below is above zero.
    db.exec(QStringLiteral("INSERT INTO 求租人信息表 (备注) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < 3000) SELECT printf('seeker %d with a remark long enough', i) FROM n"));
    addRows(db, kRentals, {QStringLiteral("old")});
    backupCopy(GenerationKind::Manual);
    addRows(db, kRentals, {QStringLiteral("new")});
    backupCopy(GenerationKind::Manual);
    const QString folder = run.folder() + QStringLiteral("db_bak/");
    const QList<Generation> made = form_db_bak->generations().list();
    QCOMPARE(made.size(), 2);
    // Lists are newest first, so made[1] is the older generation, holding only "old".
    QString victim = made[1].path;
    switch (damage) {
    case Damage::CutShort: {
        QFile f(victim);
        // Halves the file, so its size no longer matches what its check recorded.
        QVERIFY(f.resize(f.size() / 2));
        break;
    }
    case Damage::ChangedInside: {
        // Saved so the timestamp can be put back after the overwrite, leaving size and time as
        // recorded.
        const QDateTime modified = QFileInfo(victim).lastModified();
        // The first page of the rent-seekers' rows (their count is read
        // from their index, which stays whole).
        qint64 offset = 0, pageSize = 0;
        {
            sqlite3 *raw = nullptr;
            QCOMPARE(sqlite3_open_v2(QFile::encodeName(victim).constData(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
            auto number = [&](const char *sql) {
                sqlite3_stmt *st = nullptr;
                qint64 n = -1;
                if (sqlite3_prepare_v2(raw, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
                    n = sqlite3_column_int64(st, 0);
                sqlite3_finalize(st);
                return n;
            };
            pageSize = number("PRAGMA page_size");
            // rootpage is 1-based, so a root page 5 with 4096-byte pages gives offset (5 - 1) *
            // 4096 = 16384.
            offset = (number("SELECT rootpage FROM sqlite_master WHERE name = '求租人信息表'") - 1) * pageSize;
            sqlite3_close_v2(raw);
        }
        // Rejects a table not found (n = -1 gives a negative offset) and a root on page 1.
        QVERIFY(offset > 0 && pageSize > 0);
        QFile f(victim);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(offset));
        // Overwrites that whole page with the byte 0x5a.
        f.write(QByteArray(int(pageSize), '\x5a'));
        QVERIFY(f.flush());
        QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
        break;
    }
    case Damage::TextUnderGenerationName:
        // A file with a generation's name pattern whose content is text.
        victim = folder + QStringLiteral("house-20260101-000000-手动.bak");
        {
            QFile f(victim);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("[radio_button]\nvalue=begin\n").repeated(200));
        }
        break;
    case Damage::ForeignFile:
        // A file whose name matches no generation.
        victim = folder + QStringLiteral("notes.txt");
        {
            QFile f(victim);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("the agency's notes");
        }
        break;
    }
    const QString victimName = QFileInfo(victim).fileName();
    // Snapshots taken after the damage and before the window opens, so the comparisons show only
    // what the refused restore changed.
    const QByteArray house = fileBytes(run.folder() + QStringLiteral("data/house.mdb"));
    const QMap<QString, QByteArray> folderBefore = folderBytes(folder);

    form_db_bak->showWindow();
    int row = listedRow(victimName);
    QVERIFY(row >= 0);
    QVERIFY2(rowTexts(row).last().startsWith(listedBefore), qPrintable(rowTexts(row).join(QLatin1Char(' '))));
    const QStringList texts = restoreRow(row);
    // Exactly two boxes: the question, then the refusal.
    QCOMPARE(texts.size(), 2);
    QCOMPARE(texts[0], kQuestion);
    QVERIFY2(texts[1].startsWith(QStringLiteral("数据库恢复失败：")) && texts[1].contains(reason) &&
                 texts[1].endsWith(QStringLiteral("原有的数据库没有改动。")),
             qPrintable(texts[1]));
    // Refused before anything was written: the database, and no generation
    // made before a restore that did not happen.
    QCOMPARE(fileBytes(run.folder() + QStringLiteral("data/house.mdb")), house);
    // The victim's .json is left out of both sides, since the refused restore may rewrite the
    // findings it records.
    QMap<QString, QByteArray> folderAfter = folderBytes(folder);
    folderAfter.remove(victimName + QStringLiteral(".json"));
    QMap<QString, QByteArray> expected = folderBefore;
    expected.remove(victimName + QStringLiteral(".json"));
    // Comparing keys first reports an added or missing file by name before any byte difference.
    QCOMPARE(folderAfter.keys(), expected.keys());
    QCOMPARE(folderAfter, expected);
    row = listedRow(victimName);
    QVERIFY(row >= 0);
    QVERIFY2(rowTexts(row).last().startsWith(listedAfter), qPrintable(rowTexts(row).join(QLatin1Char(' '))));
    // The application's connection still sees both rows.
    QCOMPARE(remarksIn(db, kRentals), (QStringList{"new", "old"}));
}

void TestBackupGenerations::exitBackupAfterCleanupKeepsWhatTheCleanupTook()
{
    StartupRun run;
    // The "end" choice makes closing the main window write a backup, as
    // automaticBackupFailureIsTold also shows.
    run.setBackupChoice(QStringLiteral("end"));
    QVERIFY(loginAdmin(run));
    form_db_bak->setClock(steppingClock(std::make_shared<int>(0)));
    Connection &db = *DM->ADOConnection1;
    addRows(db, kRentals, {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")});
    addRows(db, kBuyers, {QStringLiteral("丁"), QStringLiteral("戊")});
    addRows(db, QStringLiteral("求租人信息表"), {QStringLiteral("己")});
    // Every register before the cleanup, compared after the restore.
    const QStringList everything = registerRows(db);
    {
        // The cleanup empties two registers after the backup it offers.
        BoxScript boxes;
        // One Yes for each of the two boxes the cleanup shows, whose count is checked below.
        boxes.answer(BoxAnswer::Yes);
        boxes.answer(BoxAnswer::Yes);
        Form23->showWindow();
        Form23->CheckBox_clear_chuzufang->setChecked(true);
        Form23->CheckBox_clear_qiougouren->setChecked(true);
        clickButton(Form23, QStringLiteral("button_clear"));
        QCOMPARE(boxes.boxes.size(), 2);
        // The loading window's timer is driven by hand; four ticks bring it to its finished label.
        for (int tick = 0; tick < 4; ++tick)
            form_clear_londing->Timer1Timer();
        QCOMPARE(form_clear_londing->Label1->text(), QStringLiteral("数据清理完毕！"));
        QCOMPARE(rowCount(db, kRentals), qint64(0));
        form_clear_londing->close();
    }
    // The exit backup then writes the emptied registers.
    QVERIFY(Mainform->close());
    QCOMPARE(fileRemarks(run.backupPath(), kRentals), QStringList());

    form_db_bak->showWindow();
    // The exit generation first; its count columns hold 0 where the cleanup's show the 3 rental
    // and 2 buyer rows the cleanup later removed.
    QCOMPARE(form_db_bak->listedGenerations().size(), 2);
    QCOMPARE(rowTexts(0).mid(1), (QStringList{"退出", "0", "0", "1", "0", "已验证（最新）"}));
    const int row = listedRowOfKind(GenerationKind::BeforeCleanup);
    QCOMPARE(row, 1);
    QCOMPARE(rowTexts(row).mid(1), (QStringList{"清理前", "3", "0", "1", "2", "已验证"}));
    QCOMPARE(restoreRow(row), (QStringList{kQuestion, kRestored}));
    // The restore brings back every row, and the application's queries are open again on the
    // restored data.
    QCOMPARE(registerRows(db), everything);
    for (Query *q : DM->tableQueries())
        QVERIFY(q->isOpen());
    QCOMPARE(DM->Query_chuzufang->recordCount(), 3);
}

void TestBackupGenerations::restoreUndoneByItsOwnGeneration()
{
    StartupRun run;
    run.setBackupChoice(QString());
    QVERIFY(loginAdmin(run));
    form_db_bak->setClock(steppingClock(std::make_shared<int>(0)));
    Connection &db = *DM->ADOConnection1;
    addRows(db, kRentals, {QStringLiteral("backed up")});
    {
        BoxScript boxes;
        form_db_bak->showWindow();
        // A manual backup from the window shows only its success box, with no question.
        clickButton(form_db_bak, QStringLiteral("button_beifen"));
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("数据库备份成功!")});
    }
    // The one backed-up row is replaced by a different one, so the two states differ.
    db.exec(QStringLiteral("DELETE FROM 出租房信息表"));
    addRows(db, kRentals, {QStringLiteral("typed since")});
    const QStringList since = registerRows(db);

    QCOMPARE(form_db_bak->listedGenerations().size(), 1);
    QCOMPARE(restoreRow(0), (QStringList{kQuestion, kRestored}));
    QCOMPARE(remarksIn(db, kRentals), QStringList{"backed up"});
    // What was there before the restore is now the newest generation.
    QCOMPARE(form_db_bak->listedGenerations().size(), 2);
    // The newest row is now the generation the restore made, holding the single row "typed since".
    QCOMPARE(rowTexts(0).mid(1, 2), (QStringList{"恢复前", "1"}));
    QCOMPARE(fileRegisterRows(form_db_bak->listedGenerations()[0].path), since);
    // Restoring it undoes the restore.
    QCOMPARE(restoreRow(0), (QStringList{kQuestion, kRestored}));
    QCOMPARE(registerRows(db), since);
    QCOMPARE(DM->Query_chuzufang->recordCount(), 1);
    // and that restore is kept too
    QCOMPARE(form_db_bak->listedGenerations().size(), 3);
    QCOMPARE(fileRemarks(form_db_bak->listedGenerations()[0].path, kRentals), QStringList{"backed up"});
}

void TestBackupGenerations::outsideBackupKeptWhenRestored()
{
    // house.bak brought from another desk (or left by an earlier version):
    // the restore with nothing chosen reads it, and the generation made
    // before the restore does not take its place.
    StartupRun run;
    run.setBackupChoice(QString());
    const QString brought = run.backupPath();
    // house.bak starts as a copy of the database and gets its own row through a connection closed
    // at the end of the block, before login.
    QVERIFY(QFile::copy(run.folder() + QStringLiteral("data/house.mdb"), brought));
    {
        Connection other;
        other.setConnectionString(recordConnectionString(brought));
        addRows(other, kRentals, {QStringLiteral("from elsewhere")});
    }
    const QByteArray bytes = fileBytes(brought);
    QVERIFY(loginAdmin(run));
    // the restore comes a day after the file was brought
    form_db_bak->setClock(steppingClock(std::make_shared<int>(0), QDateTime::currentDateTime().addDays(1)));
    addRows(*DM->ADOConnection1, kRentals, {QStringLiteral("here")});
    BoxScript boxes;
    boxes.answer(BoxAnswer::Yes);
    form_db_bak->showWindow();
    QCOMPARE(form_db_bak->listedGenerations().size(), 1);
    // The brought house.bak is the only entry, shown as unchecked.
    QCOMPARE(rowTexts(0).last(), QStringLiteral("未验证（house.bak）"));
    // Restore is pressed with no row chosen, so it reads house.bak.
    clickButton(form_db_bak, QStringLiteral("suiButton1"));
    QCOMPARE(boxes.texts(), (QStringList{kQuestion, kRestored}));
    QCOMPARE(remarksIn(*DM->ADOConnection1, kRentals), QStringList{"from elsewhere"});
    const QList<Generation> &listed = form_db_bak->listedGenerations();
    QCOMPARE(listed.size(), 2);
    // The generation made before the restore is newest and latest, and house.bak now holds its
    // state ("here").
    QVERIFY(listed[0].kind == GenerationKind::BeforeRestore);
    QVERIFY(listed[0].latest);
    QCOMPARE(fileRemarks(run.backupPath(), kRentals), QStringList{"here"});
    // The brought file is kept as an earlier generation with its bytes unchanged.
    QVERIFY(listed[1].kind == GenerationKind::Earlier);
    QCOMPARE(fileBytes(listed[1].path), bytes);
}

void TestBackupGenerations::unreadableDatabaseKeptAsItIsBeforeRestore()
{
    // The restore is the way back from a database the engine cannot read:
    // its bytes are kept as they are, listed as damaged, and the restore
    // goes on.
    StartupRun run;
    run.setBackupChoice(QString());
    QVERIFY(loginAdmin(run));
    form_db_bak->setClock(steppingClock(std::make_shared<int>(0)));
    addRows(*DM->ADOConnection1, kRentals, {QStringLiteral("good")});
    backupCopy(GenerationKind::Manual);
    const QString house = run.folder() + QStringLiteral("data/house.mdb");
    // Deterministic bytes that are not a database, overwriting house.mdb.
    QByteArray junk(16384, '\0');
    for (int i = 0; i < junk.size(); ++i)
        junk[i] = char((i * 131 + 7) % 251);
    {
        QFile f(house);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(junk);
    }
    form_db_bak->showWindow();
    // Row 0 is the only generation, the manual one holding "good".
    QCOMPARE(restoreRow(0), (QStringList{kQuestion, kRestored}));
    QCOMPARE(remarksIn(*DM->ADOConnection1, kRentals), QStringList{"good"});
    const QList<Generation> &listed = form_db_bak->listedGenerations();
    QCOMPARE(listed.size(), 2);
    QVERIFY(listed[0].kind == GenerationKind::BeforeRestore);
    // The unreadable database is kept byte for byte and listed as damaged, while the manual
    // generation remains restorable.
    QCOMPARE(listed[0].status, Generation::Status::Damaged);
    QCOMPARE(fileBytes(listed[0].path), junk);
    QVERIFY(listed[1].restorable());
}

void TestBackupGenerations::rulesSetInTheWindow()
{
    StartupRun run;
    run.setBackupChoice(QString());
    QVERIFY(loginAdmin(run));
    form_db_bak->setClock(steppingClock(std::make_shared<int>(0)));
    form_db_bak->showWindow();
    // The defaults first.
    const QStringList names{"SpinBox_zuijin", "SpinBox_meitian", "SpinBox_meiyue", "SpinBox_baoliu"};
    QList<int> shown;
    for (const QString &n : names)
        shown << form_db_bak->findChild<QSpinBox *>(n)->value();
    // These defaults match the default-rules row of retentionKeepsByDate.
    QCOMPARE(shown, (QList<int>{10, 14, 12, 90}));
    const QList<int> chosen{2, 0, 0, 30};
    for (int i = 0; i < names.size(); ++i) {
        QSpinBox *box = form_db_bak->findChild<QSpinBox *>(names[i]);
        // Selecting all before typing replaces the old value; interpretText commits the typed text
        // to the box's value.
        box->selectAll();
        QTest::keyClicks(box, QString::number(chosen[i]));
        box->interpretText();
    }
    {
        BoxScript boxes;
        clickButton(form_db_bak, QStringLiteral("button_baocun"));
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("保留规则已保存，下一次备份时生效。")});
    }
    // The saved rules are read back from option.ini to check they were stored.
    const RetentionRules r = readRetentionRules(run.folder() + QStringLiteral("option.ini"));
    QCOMPARE((QList<int>{r.newest, r.days, r.months, r.protectDays}), chosen);
    // The backup choice's line is left as it was.
    QCOMPARE(readProfileString(run.folder() + QStringLiteral("option.ini"), QStringLiteral("radio_button"),
                               QStringLiteral("value"), QStringLiteral("-")),
             QString());
    // Six backups under rules 2, 0, 0, 30: the newest two stay, and the four earlier manual ones
    // are covered by no rule.
    for (int i = 0; i < 4; ++i)
        backupCopy(GenerationKind::Manual);
    backupCopy(GenerationKind::BeforeImport);
    backupCopy(GenerationKind::Manual);
    QStringList kinds;
    for (const Generation &g : form_db_bak->listedGenerations())
        kinds << generationKindName(*g.kind);
    // the newest two, one of them before an import, which the rules keep 30 days anyway
    QCOMPARE(kinds, (QStringList{"手动", "导入前"}));
}

void TestBackupGenerations::automaticBackupFailureIsTold_data()
{
    // The backup choice written to option.ini, and the prefix its failure message must start with.
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("when");
    QTest::newRow("at start") << "begin" << "启动时";
    QTest::newRow("at exit") << "end" << "退出时";
}

void TestBackupGenerations::automaticBackupFailureIsTold()
{
    QFETCH(QString, choice);
    QFETCH(QString, when);
    StartupRun run;
    run.setBackupChoice(choice, false);   // no db_bak
    BoxScript boxes;
    // An ordinary user's login runs the start with the chosen automatic backup.
    QVERIFY(run.run(loginAsOrdinaryUser));
    if (choice == QLatin1String("end"))
        QVERIFY(Mainform->close());
    // Exactly one box, owned by the main window and titled as a backup error, whose text gives
    // when it failed and ends with the statement that the earlier backups were left unchanged.
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].ownerName, QStringLiteral("Mainform"));
    QCOMPARE(boxes.boxes[0].caption, QStringLiteral("备份出错"));
    QVERIFY2(boxes.boxes[0].text.startsWith(when + QStringLiteral("的自动备份失败：找不到文件夹 ")) &&
                 boxes.boxes[0].text.endsWith(QStringLiteral("原有的备份没有改动。")),
             qPrintable(boxes.boxes[0].text));
    // The work goes on: the queries are open after the start, the exit closes.
    QVERIFY(DM->Query_chuzufang->isOpen() || choice == QLatin1String("end"));
    QCOMPARE(Mainform->isClosed(), choice == QLatin1String("end"));
    // The failed backup does not create db_bak.
    QVERIFY(!QDir(run.folder()).exists(QStringLiteral("db_bak")));
}

void TestBackupGenerations::generationsOnServer()
{
    // Skips when no server is available; the fresh database is written into option.ini before
    // login so the application connects to it.
    SKIP_WITHOUT_SERVER();
    const QString server = freshServerDatabase();
    StartupRun run;
    run.setBackupChoice(QString());
    QVERIFY(writeProfileString(run.folder() + QStringLiteral("option.ini"), QStringLiteral("database"),
                               QStringLiteral("server"), server));
    QVERIFY(loginAdmin(run));
    Connection &db = *DM->ADOConnection1;
    QVERIFY(db.onServer());
    form_db_bak->setClock(steppingClock(std::make_shared<int>(0)));
    addRows(db, kRentals, {QStringLiteral("服务器一"), QStringLiteral("服务器二")});
    addRows(db, kBuyers, {QStringLiteral("买家")});
    const QStringList backedUp = registerRows(db);
    {
        BoxScript boxes;
        form_db_bak->showWindow();
        clickButton(form_db_bak, QStringLiteral("button_beifen"));
        // The success text counts 3 records: two rentals and one buyer.
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("数据库备份成功!\n备份文件中共有 3 条记录。")});
    }
    // Count columns for the server backup: 2 rental rows and 1 buyer row.
    QCOMPARE(rowTexts(0).mid(1), (QStringList{"手动", "2", "0", "0", "1", "已验证（最新）"}));
    QCOMPARE(fileRegisterRows(run.backupPath()), backedUp);
    db.exec(QStringLiteral("DELETE FROM 出租房信息表"));
    addRows(db, kRentals, {QStringLiteral("后来")});
    const QStringList since = registerRows(db);
    QStringList texts = restoreRow(0);
    // The restore writes the three backed-up records back to the server.
    QCOMPARE(texts, (QStringList{kQuestion, kRestored + QStringLiteral("\n共有 3 条记录写入数据库服务器。")}));
    QCOMPARE(registerRows(db), backedUp);
    // The server's state before the restore is the newest generation, and
    // restoring it undoes the restore.
    QCOMPARE(rowTexts(0).mid(1, 3), (QStringList{"恢复前", "1", "0"}));
    QCOMPARE(fileRegisterRows(form_db_bak->listedGenerations()[0].path), since);
    texts = restoreRow(0);
    // Undoing the restore writes 2 records: the one rental and the buyer.
    QCOMPARE(texts, (QStringList{kQuestion, kRestored + QStringLiteral("\n共有 2 条记录写入数据库服务器。")}));
    QCOMPARE(registerRows(db), since);
}

// QTEST_MAIN creates the application and runs the slots; the .moc include supplies the Q_OBJECT
// code for a class declared in this file.
QTEST_MAIN(TestBackupGenerations)
#include "tst_backup_generations.moc"
