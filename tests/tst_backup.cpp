// The backup window: the backup choice kept in option.ini, the automatic
// backups at start and exit, backup now and restore, run through the real
// start-up in a fresh folder.
#include "data/backup.h"
#include "data/generations.h"
#include "data/schema.h"
#include "maintenance/maintenance_windows.h"
#include "tests/support/startup_run.h"
#include "tests/support/ui_driver.h"
#include "ui/dbcontrols.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The rental record table, written and read by most cases below.
const QString kRentals = QStringLiteral("出租房信息表");

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as "<missing>", so a comparison can tell a missing file
    // from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A failed QVERIFY returns from this helper only, so the calling test keeps going after a
    // failed write.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Adds rows to a record table, each with its remark.
void addRows(Connection &c, const QString &table, const QStringList &remarks)
{
    // Each remark is spliced into the SQL unescaped and is also used as the contact, so a remark
    // must not contain a single quote.
    for (const QString &r : remarks)
        c.exec(QStringLiteral("INSERT INTO \"%1\" (备注, 联系人) VALUES ('%2', '%2')").arg(table, r));
}

// The remarks of a table in a database file, in key order.
QStringList remarksIn(const QString &file, const QString &table)
{
    // A connection of its own to the file, apart from the program's data module, so it reads what
    // is on disk.
    Connection c;
    c.setConnectionString(recordConnectionString(file));
    c.connect();
    // ORDER BY 1 sorts by the remark text, not by the key; 张一, 李二, 张三 come back as 张一, 张三, 李二.
    Statement st(c, QStringLiteral("SELECT 备注 FROM \"%1\" ORDER BY 1").arg(table));
    QStringList out;
    while (st.step())
        out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 0)));
    return out;
}

// The remarks a query holds, in its order.
QStringList remarksOf(Query *q)
{
    // The result is sorted before it is returned, so it compares by content whatever order the
    // query holds.
    QStringList out;
    for (int r = 0; r < q->rowCount(); ++r)
        out << q->value(r, q->columnIndex(QStringLiteral("备注"))).toString();
    out.sort();
    return out;
}

// Looked up by name on each call; a number with no button of that name gives null.
QRadioButton *radio(int n) { return form_db_bak->findChild<QRadioButton *>(QStringLiteral("suiRadioButton%1").arg(n)); }

// Clicks a radio button on its caption, as a user does.
void clickRadio(int n) { QTest::mouseClick(radio(n), Qt::LeftButton, {}, QPoint(30, radio(n)->height() / 2)); }

// Which radio button is selected: 1, 2, 3, or 0 for none.
int selectedRadio()
{
    // Returns the first checked button from 1 to 3; with an exclusive group at most one is
    // checked.
    for (int n = 1; n <= 3; ++n)
        if (radio(n)->isChecked())
            return n;
    return 0;
}

bool loginAdmin(StartupRun &run)
{
    // Runs the whole start-up and answers the login as administrator; true once the main window
    // has finished showing.
    return run.run([](Tform_logon *d) { loginAsAdministrator(d, QStringLiteral("velmoria")); });
}

} // namespace

// Each case builds its own StartupRun or Workspace, so no two cases share files, and each _data
// slot feeds rows to the slot of the same name.
class TestBackup : public QObject {
    Q_OBJECT
private slots:
    void backupWindowLayout();
    void storedValueSelectsRadio_data();
    void storedValueSelectsRadio();
    void clickWritesValueKeepingOtherLines_data();
    void clickWritesValueKeepingOtherLines();
    void unwritableSettingsFile();
    void endChosenDuringRunBacksUpAtExit();
    void startupBackupHoldsDataAndOpensQueriesInOrder();
    void backupNowHoldsLatestRegistration();
    void backupNowReportsFailure();
    void failedBackupKeepsPreviousOne();
    void restore_data();
    void restore();
    void restoreAnsweredNoChangesNothing();
};

void TestBackup::backupWindowLayout()
{
    StartupRun run;
    QVERIFY(loginAdmin(run));
    Mainform->findChild<QAction *>(QStringLiteral("B3"))->trigger();
    QVERIFY(form_db_bak->isVisible());
    QCOMPARE(form_db_bak->windowTitle(), QStringLiteral("数据库备份选项"));
    QCOMPARE(form_db_bak->clientSize(), QSize(780, 330));
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    QCOMPARE(form_db_bak->minimumSize(), form_db_bak->maximumSize());
    QCOMPARE(form_db_bak->pos(), QPoint(213, 122));
    // Owned by the main window rather than top-level, and, as the check below shows, not modal.
    QCOMPARE(form_db_bak->parentWidget(), static_cast<QWidget *>(Mainform));
    const Qt::WindowFlags f = form_db_bak->windowFlags();
    QVERIFY(f & Qt::WindowCloseButtonHint);
    QVERIFY(f & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(f & Qt::WindowMaximizeButtonHint));
    QVERIFY(!form_db_bak->isModal());

    const struct {
        const char *name, *caption;
    } controls[] = {{"button_beifen", "开始备份"},
                    {"suiButton1", "立即恢复"},
                    {"suiRadioButton1", "每次启动该系统时备份一次"},
                    {"suiRadioButton2", "每次退出该系统时备份一次"},
                    {"suiRadioButton3", "手动备份"}};
    // Collected in declaration order, which is the tab order checked below.
    QList<QWidget *> chain;
    for (const auto &c : controls) {
        auto *b = form_db_bak->findChild<QAbstractButton *>(QString::fromLatin1(c.name));
        QVERIFY2(b, c.name);
        QCOMPARE(b->text(), QString::fromUtf8(c.caption));
        QVERIFY(form_db_bak->content()->isAncestorOf(b));
        chain << b;
    }
    auto *group = form_db_bak->findChild<QGroupBox *>(QStringLiteral("GroupBox1"));
    QVERIFY(group);
    QCOMPARE(group->title(), QStringLiteral("备份选项"));
    for (int n = 1; n <= 3; ++n)
        QCOMPARE(radio(n)->parentWidget(), static_cast<QWidget *>(group));
    // The backup button left of the restore button, both below the group.
    QVERIFY(chain[0]->geometry().right() < chain[1]->geometry().left());
    QVERIFY(chain[0]->geometry().top() > group->geometry().bottom());
    QVERIFY(form_db_bak->content()->rect().contains(chain[1]->geometry()));
    // Tab order: the two buttons, then the radio buttons 1, 2, 3.
    for (int i = 0; i + 1 < chain.size(); ++i) {
        QWidget *next = chain[i]->nextInFocusChain();
        // Widgets that take no focus, such as the group box, are skipped while walking the focus
        // chain.
        while (next->focusPolicy() == Qt::NoFocus)
            next = next->nextInFocusChain();
        QCOMPARE(next, chain[i + 1]);
    }
    // The three form one exclusive group.
    radio(1)->click();
    // After two clicks only the second stays checked, which shows the buttons exclude each other.
    radio(2)->click();
    QCOMPARE(selectedRadio(), 2);
}

void TestBackup::storedValueSelectsRadio_data()
{
    QTest::addColumn<QByteArray>("ini");   // "-": no file
    QTest::addColumn<int>("selected");
    // A missing file, an empty value and a key in another section all fall back to manual (3); a
    // value in the wrong case matches nothing and leaves none selected (0).
    QTest::newRow("no file") << QByteArray("-") << 3;
    QTest::newRow("begin") << QByteArray("[radio_button]\nvalue=begin\n") << 1;
    QTest::newRow("end") << QByteArray("[radio_button]\r\nvalue=end\r\n") << 2;
    QTest::newRow("empty") << QByteArray("[radio_button]\nvalue=\n") << 3;
    QTest::newRow("Begin") << QByteArray("[radio_button]\nvalue=Begin\n") << 0;
    QTest::newRow("eNd") << QByteArray("[radio_button]\nvalue=eNd\n") << 0;
    QTest::newRow("key in another section") << QByteArray("[other]\nvalue=end\n") << 3;
}

void TestBackup::storedValueSelectsRadio()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, selected);
    StartupRun run;
    // The backup folder is made up front, so option.ini is the only thing that differs between
    // rows.
    QVERIFY(QDir(run.folder()).mkpath(QStringLiteral("db_bak")));
    const QString path = run.folder() + QStringLiteral("option.ini");
    if (ini != "-")
        writeBytes(path, ini);
    // Records every message box raised from here on; this case expects none.
    BoxScript boxes;
    run.create();
    // All three start unselected; the first show loads the choice.
    QCOMPARE(selectedRadio(), 0);
    // The login is answered as an ordinary user, so the choice is loaded without the administrator
    // path.
    QVERIFY(run.start(loginAsOrdinaryUser));
    QCOMPARE(selectedRadio(), selected);
    QVERIFY(boxes.boxes.isEmpty());
    // Loading rewrites nothing.
    QCOMPARE(fileBytes(path), ini == "-" ? QByteArray("<missing>") : ini);
}

void TestBackup::clickWritesValueKeepingOtherLines_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("clicked");
    QTest::addColumn<QByteArray>("after");
    // Other sections, remarks, blank lines, line ends and bytes that are no
    // UTF-8 stay as they were.
    const QByteArray head = "; \xb1\xb8\xb7\xdd settings\n[window]\nleft = 10\n\n";
    // With value=end present, clicking 1 rewrites that one line in place; the head and the [tail]
    // section keep their bytes, including the missing final newline.
    QTest::newRow("begin replaces end") << head + "[radio_button]\nvalue=end\n[tail]\nx=1" << 1
                                        << head + "[radio_button]\nvalue=begin\n[tail]\nx=1";
    // CRLF line ends survive the rewrite, and manual is stored as an empty value, not by removing
    // the key.
    QTest::newRow("manual writes an empty value")
        << head + "[radio_button]\r\nvalue=begin\r\n" << 3 << head + "[radio_button]\r\nvalue=\r\n";
    // A missing key goes in after the section's last key line, before the blank line that ends it,
    // in the file's CRLF style.
    QTest::newRow("end added to a section without the key")
        << QByteArray("[radio_button]\r\nother=1\r\n\r\n[x]\r\ny=2\r\n") << 2
        << QByteArray("[radio_button]\r\nother=1\r\nvalue=end\r\n\r\n[x]\r\ny=2\r\n");
    // The unterminated last line gets a newline before the new section, which is written with LF.
    QTest::newRow("section added after a last line without line end")
        << QByteArray("[x]\ny=2") << 2 << QByteArray("[x]\ny=2\n[radio_button]\nvalue=end\n");
    // With no file, a new one is made with CRLF line ends.
    QTest::newRow("no file") << QByteArray("-") << 1 << QByteArray("[radio_button]\r\nvalue=begin\r\n");
}

void TestBackup::clickWritesValueKeepingOtherLines()
{
    QFETCH(QByteArray, before);
    QFETCH(int, clicked);
    QFETCH(QByteArray, after);
    StartupRun run;
    QVERIFY(QDir(run.folder()).mkpath(QStringLiteral("db_bak")));
    const QString path = run.folder() + QStringLiteral("option.ini");
    if (before != "-")
        writeBytes(path, before);
    BoxScript boxes;
    QVERIFY(loginAdmin(run));
    // The window is shown first, because a radio button must be visible to take a mouse click.
    form_db_bak->showWindow();
    clickRadio(clicked);
    QCOMPARE(selectedRadio(), clicked);
    QCOMPARE(fileBytes(path), after);
    QVERIFY(boxes.boxes.isEmpty());
    // What was written is what the next start loads.
    form_db_bak->loadBackupChoice();
    QCOMPARE(selectedRadio(), clicked);
}

void TestBackup::unwritableSettingsFile()
{
    StartupRun run;
    run.setBackupChoice(QStringLiteral("begin"));
    // A folder in the settings file's place: it reads as nothing and cannot be written.
    const QString path = run.folder() + QStringLiteral("option.ini");
    QFile::remove(path);
    // A folder named option.ini: reading finds no value, so the choice falls back to manual (3),
    // and any write to it fails.
    QVERIFY(QDir(run.folder()).mkdir(QStringLiteral("option.ini")));
    BoxScript boxes;
    QVERIFY(loginAdmin(run));
    QCOMPARE(selectedRadio(), 3);
    form_db_bak->showWindow();
    clickRadio(2);
    // The failed write raises one stop box that names the path.
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Velmoria"));
    QCOMPARE(boxes.boxes[0].icon, BoxIcon::Stop);
    QCOMPARE(boxes.boxes[0].text, QStringLiteral("Unable to write to %1.").arg(path));
    // The choice holds for this run: the exit backs up.
    QCOMPARE(selectedRadio(), 2);
    // There is no backup yet, and closing the main window makes one, because the clicked choice is
    // kept in memory even though it could not be saved.
    QVERIFY(!QFile::exists(run.backupPath()));
    QVERIFY(Mainform->close());
    QVERIFY(QFile::exists(run.backupPath()));
}

void TestBackup::endChosenDuringRunBacksUpAtExit()
{
    StartupRun run;
    // An empty value means manual, so the start-up makes no backup.
    run.setBackupChoice(QString());
    BoxScript boxes;
    QVERIFY(loginAdmin(run));
    form_db_bak->showWindow();
    clickRadio(2);
    // A change made after the choice was taken reaches the backup.
    addRows(*DM->ADOConnection1, kRentals, {QStringLiteral("late")});
    // Nothing is backed up before the exit, so a "late" row in the file can only come from the
    // exit backup.
    QVERIFY(!QFile::exists(run.backupPath()));
    QVERIFY(Mainform->close());
    QCOMPARE(remarksIn(run.backupPath(), kRentals), QStringList{QStringLiteral("late")});
    QVERIFY(boxes.boxes.isEmpty());
}

void TestBackup::startupBackupHoldsDataAndOpensQueriesInOrder()
{
    StartupRun run;
    run.setBackupChoice(QStringLiteral("begin"));
    {
        // The rows go into the workspace file before start-up; the block scope closes this
        // connection before the program opens the file.
        Connection c;
        c.setConnectionString(recordConnectionString(run.folder() + QStringLiteral("data/house.mdb")));
        addRows(c, kRentals, {QStringLiteral("a"), QStringLiteral("b")});
    }
    run.create();
    QStringList opened;
    // Records the order in which the four queries open during start-up; the expected order differs
    // from the order of this list.
    for (Query *q : {DM->Query_chushoufang, DM->Query_chuzufang, DM->Query_qiougouren, DM->Query_qiouzuren})
        connect(q, &Query::opened, this, [&opened, q] { opened << q->objectName(); });
    QVERIFY(run.start(loginAsOrdinaryUser));
    QCOMPARE(opened, (QStringList{"Query_chuzufang", "Query_chushoufang", "Query_qiouzuren", "Query_qiougouren"}));
    // The start-up backup holds the rows written before the program started.
    QCOMPARE(remarksIn(run.backupPath(), kRentals), (QStringList{"a", "b"}));
    QCOMPARE(remarksOf(DM->Query_chuzufang), (QStringList{"a", "b"}));
    QCOMPARE(DM->Query_chuzufang->sql(), QStringLiteral("select * from 出租房信息表"));
    // The copy is an intact record database.
    checkRecordDatabase(run.backupPath());
    // No stray files beside the backup: the start-up's generation, its
    // findings and house.bak, which is that generation.
    const QStringList files = QDir(run.folder() + QStringLiteral("db_bak")).entryList(QDir::Files);
    // Three files are expected; entryList sorts by name, and '-' sorts before '.', so the
    // generation comes first, then its .json, then house.bak.
    QCOMPARE(files.size(), 3);
    // The pattern is house-, 8 date digits, -, 6 time digits, a fixed suffix, then .bak.
    QVERIFY2(QRegularExpression(QStringLiteral("^house-\\d{8}-\\d{6}-启动\\.bak$")).match(files[0]).hasMatch(), qPrintable(files[0]));
    QCOMPARE(files[1], files[0] + QStringLiteral(".json"));
    QCOMPARE(files[2], QStringLiteral("house.bak"));
    // house.bak is a byte-for-byte copy of that generation.
    QCOMPARE(fileBytes(run.backupPath()), fileBytes(run.folder() + QStringLiteral("db_bak/") + files[0]));
}

void TestBackup::backupNowHoldsLatestRegistration()
{
    StartupRun run;
    run.setBackupChoice(QString());
    BoxScript boxes;
    QVERIFY(loginAdmin(run));
    form_db_bak->showWindow();
    for (const char *remark : {"first", "second"}) {
        // A registration as the form makes it: insert, set, post, refresh.
        Query *q = DM->Query_chuzufang;
        q->open();
        q->insert();
        q->setColumn(QStringLiteral("备注"), QString::fromLatin1(remark));
        q->post();
        q->refresh();
        // On failure the macro returns from the test, so the second registration is never made.
        clickButton(form_db_bak, QStringLiteral("button_beifen"));
    }
    // One success box per click.
    QCOMPARE(boxes.boxes.size(), 2);
    for (const BoxRecord &b : boxes.boxes)
        QCOMPARE(b, informationBox(QStringLiteral("form_db_bak"), QStringLiteral("提示"), QStringLiteral("数据库备份成功!")));
    // Two backups in a row: two generations, and house.bak with the later state.
    QCOMPARE(remarksIn(run.backupPath(), kRentals), (QStringList{"first", "second"}));
    // The newest generation is listed first: [0] is flagged latest, and [1], the first backup,
    // holds only "first".
    const QList<Generation> generations = BackupGenerations(run.folder() + QStringLiteral("db_bak")).list();
    QCOMPARE(generations.size(), 2);
    QVERIFY(generations[0].latest);
    QCOMPARE(remarksIn(generations[1].path, kRentals), QStringList{"first"});
    // Five files: two generations, each with its .json, plus house.bak.
    QCOMPARE(QDir(run.folder() + QStringLiteral("db_bak")).entryList(QDir::Files).size(), 5);
}

void TestBackup::backupNowReportsFailure()
{
    StartupRun run;   // no db_bak folder
    BoxScript boxes;
    QVERIFY(loginAdmin(run));
    form_db_bak->showWindow();
    // No db_bak folder exists, so the backup fails and must say so in a box.
    clickButton(form_db_bak, QStringLiteral("button_beifen"));
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].ownerName, QStringLiteral("form_db_bak"));
    QCOMPARE(boxes.boxes[0].caption, QStringLiteral("备份出错"));
    QCOMPARE(boxes.boxes[0].icon, BoxIcon::Information);
    QVERIFY2(boxes.boxes[0].text.startsWith(QStringLiteral("数据库备份失败：")), qPrintable(boxes.boxes[0].text));
    // The path is compared with native separators, as the message shows it.
    QVERIFY(boxes.boxes[0].text.contains(QDir::toNativeSeparators(run.folder() + QStringLiteral("db_bak"))));
    // The folder is not created.
    QVERIFY(!QDir(run.folder()).exists(QStringLiteral("db_bak")));
}

void TestBackup::failedBackupKeepsPreviousOne()
{
    // Another program holds the record database locked for writing: the
    // copy cannot read it and gives up after a while.
    Workspace ws;
    // Works on a bare workspace and data module, with no start-up windows.
    TDM *dm = ws.makeDataModule();
    const QString target = ws.folder() + QStringLiteral("house.bak");
    writeBytes(target, "previous backup");
    Connection other;
    other.setConnectionString(recordConnectionString(ws.housePath()));
    // BEGIN EXCLUSIVE on a second connection holds the lock until the ROLLBACK below.
    other.exec(QStringLiteral("BEGIN EXCLUSIVE"));
    try {
        backupDatabase(*dm->ADOConnection1, target);
        // Reaching this line means the copy succeeded despite the lock.
        QFAIL("the backup read a database locked by another program");
    } catch (const VError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("locked")), qPrintable(e.message()));
    }
    other.exec(QStringLiteral("ROLLBACK"));
    // The failed copy must leave the previous backup as it was and leave no temporary file beside
    // it.
    QCOMPARE(fileBytes(target), QByteArray("previous backup"));
    QCOMPARE(QDir(ws.folder()).entryList(QDir::Files), QStringList{"house.bak"});
    // Once the lock is gone the copy goes through.
    backupDatabase(*dm->ADOConnection1, target);
    checkRecordDatabase(target);
}

// Ways to spoil the backup before a restore; every value but Good must be refused, with the data
// row's reason in the message.
enum class Candidate { Good, Missing, Truncated, Keyed, Text, Foreign, MissingColumn };
Q_DECLARE_METATYPE(Candidate)

void TestBackup::restore_data()
{
    QTest::addColumn<Candidate>("candidate");
    QTest::addColumn<QString>("reason");   // part of the failure's text; empty for success
    QTest::newRow("good backup") << Candidate::Good << QString();
    QTest::newRow("missing") << Candidate::Missing << QStringLiteral("找不到备份文件");
    QTest::newRow("truncated") << Candidate::Truncated << QString("malformed");
    QTest::newRow("keyed database") << Candidate::Keyed << QStringLiteral("is not a database");
    QTest::newRow("text file") << Candidate::Text << QStringLiteral("is not a database");
    QTest::newRow("database of another system") << Candidate::Foreign << QStringLiteral("备份文件中没有表 出租房信息表");
    QTest::newRow("a column missing") << Candidate::MissingColumn << QStringLiteral("求购人信息表 缺少列 备注");
}

void TestBackup::restore()
{
    QFETCH(Candidate, candidate);
    QFETCH(QString, reason);
    StartupRun run;
    run.setBackupChoice(QString());
    const QString house = run.folder() + QStringLiteral("data/house.mdb");
    BoxScript boxes;
    QVERIFY(loginAdmin(run));
    Connection &db = *DM->ADOConnection1;

    // Backed up: 张一, 李二, 张三 (many rows, so that a cut file loses pages).
    addRows(db, kRentals, {QStringLiteral("张一"), QStringLiteral("李二"), QStringLiteral("张三")});
    // A recursive count from 1 to 3000, one row each; a good restore must bring all 3000 back.
    db.exec(QStringLiteral("INSERT INTO 求租人信息表 (备注) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < 3000) SELECT printf('seeker %d with a remark long enough', i) FROM n"));
    // Writes the current state to the run's backup path, which each case then keeps, damages or
    // replaces.
    backupCopy();
    const QString bak = run.backupPath();
    switch (candidate) {
    case Candidate::Good:
        break;
    case Candidate::Missing:
        QFile::remove(bak);
        break;
    case Candidate::Truncated: {
        QFile f(bak);
        // Halving the file leaves a header that points to pages that are gone.
        QVERIFY(f.resize(f.size() / 2));
        break;
    }
    case Candidate::Keyed:
        QFile::remove(bak);
        // The admin file, opened as a record database, is refused as "not a database".
        QVERIFY(QFile::copy(run.folder() + QStringLiteral("data/admin.mdb"), bak));
        break;
    case Candidate::Text:
        // 300 copies of an ini snippet give a plain-text file too long to pass for empty.
        writeBytes(bak, QByteArray("[radio_button]\nvalue=begin\n").repeated(300));
        break;
    case Candidate::Foreign:
    case Candidate::MissingColumn: {
        QFile::remove(bak);
        Connection other;
        // Written empty, so the file exists before the connection opens it.
        writeBytes(bak, QByteArray());
        other.setConnectionString(recordConnectionString(bak));
        if (candidate == Candidate::Foreign) {
            other.exec(QStringLiteral("CREATE TABLE notes (x TEXT)"));
        } else {
            // The four tables, the buyers' without their remark column.
            for (const TableDef *t : schema::recordTables()) {
                QString sql = t->createSql();
                if (t == &schema::buyers())
                    sql.replace(QStringLiteral(", \"备注\" TEXT"), QString());
                other.exec(sql);
            }
        }
        break;
    }
    }

    // Then changed: 李二 gone, 张四 added; a search selection on the rental query.
    db.exec(QStringLiteral("DELETE FROM 出租房信息表 WHERE 备注 = '李二'"));
    // After the backup, 李二 is deleted and 张四 added, so a good restore shows a visible difference.
    addRows(db, kRentals, {QStringLiteral("张四")});
    form_chuzufang->showWindow();
    const QString search = QStringLiteral("select * from 出租房信息表 where 联系人 like:lianxiren");
    // The %张% search keeps the three rows whose contact holds that character; the search itself
    // must survive the restore.
    DM->Query_chuzufang->requery(search, {{QStringLiteral("lianxiren"), QStringLiteral("%张%")}});
    QCOMPARE(remarksOf(DM->Query_chuzufang), (QStringList{"张一", "张三", "张四"}));
    // A snapshot of the live file, to prove that a refused restore leaves it byte-for-byte the
    // same.
    const QByteArray houseBefore = fileBytes(house);
    // Counts the query's closes; a refused restore must close nothing.
    QSignalSpy closings(DM->Query_chuzufang, &Query::closed);

    form_db_bak->showWindow();
    // Yes answers the confirmation, and the result box follows as the second box.
    boxes.answer(BoxAnswer::Yes);
    clickButton(form_db_bak, QStringLiteral("suiButton1"));
    QCOMPARE(boxes.boxes.size(), 2);
    QCOMPARE(boxes.boxes[0], informationBox(QStringLiteral("form_db_bak"), QStringLiteral("提示"),
                                            QStringLiteral("注意！该操作将替换原有的数据库文件,是否继续？"), BoxButtons::YesNo));
    const BoxRecord &result = boxes.boxes[1];
    QCOMPARE(result.ownerName, QStringLiteral("form_db_bak"));
    QCOMPARE(result.icon, BoxIcon::Information);
    // Whatever the outcome, the connection, the query, its SQL and its parameter are as they were
    // before.
    QVERIFY(DM->ADOConnection1->connected());
    QVERIFY(DM->Query_chuzufang->isOpen());
    QCOMPARE(DM->Query_chuzufang->sql(), search);
    QCOMPARE(DM->Query_chuzufang->parameterValue(QStringLiteral("lianxiren")).toString(), QStringLiteral("%张%"));
    if (reason.isEmpty()) {
        QCOMPARE(result, informationBox(QStringLiteral("form_db_bak"), QStringLiteral("提示"), QStringLiteral("数据库已经成功恢复!")));
        // The search runs again on the restored data, and every window shows it.
        QCOMPARE(remarksOf(DM->Query_chuzufang), (QStringList{"张一", "张三"}));
        for (DBGrid *grid : form_chuzufang->findChildren<DBGrid *>())
            QCOMPARE(grid->model()->rowCount(), 2);
        // The file holds the backed-up rows: 李二 is back and 张四 is gone; the order is that of the
        // remark text.
        QCOMPARE(remarksIn(house, kRentals), (QStringList{"张一", "张三", "李二"}));
        for (Query *q : DM->tableQueries())
            QVERIFY(q->isOpen());
        QCOMPARE(DM->Query_qiouzuren->recordCount(), 3000);
        // The restore leaves no temporary files in the data folder.
        QCOMPARE(QDir(run.folder() + QStringLiteral("data")).entryList(QDir::Files),
                 (QStringList{"admin.mdb", "house.mdb"}));
    } else {
        QCOMPARE(result.caption, QStringLiteral("恢复出错"));
        QVERIFY2(result.text.startsWith(QStringLiteral("数据库恢复失败：")), qPrintable(result.text));
        QVERIFY2(result.text.contains(reason), qPrintable(result.text));
        // Nothing changed: the file, the connection, the query and its rows.
        QCOMPARE(fileBytes(house), houseBefore);
        // The search query was never closed, so its rows still include 张四.
        QCOMPARE(closings.count(), 0);
        QCOMPARE(remarksOf(DM->Query_chuzufang), (QStringList{"张一", "张三", "张四"}));
    }
}

void TestBackup::restoreAnsweredNoChangesNothing()
{
    StartupRun run;
    run.setBackupChoice(QString());
    BoxScript boxes;
    QVERIFY(loginAdmin(run));
    // A backup exists, so the confirmation is reached; answering No must stop there.
    backupCopy();
    addRows(*DM->ADOConnection1, kRentals, {QStringLiteral("kept")});
    DM->Query_chuzufang->open();
    const QByteArray before = fileBytes(run.folder() + QStringLiteral("data/house.mdb"));
    QSignalSpy closings(DM->Query_chuzufang, &Query::closed);
    // Answering No must not even disconnect the database.
    QSignalSpy disconnects(DM->ADOConnection1, &Connection::aboutToDisconnect);
    form_db_bak->showWindow();
    boxes.answer(BoxAnswer::No);
    clickButton(form_db_bak, QStringLiteral("suiButton1"));
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(fileBytes(run.folder() + QStringLiteral("data/house.mdb")), before);
    QCOMPARE(closings.count(), 0);
    QCOMPARE(disconnects.count(), 0);
    // The row added after the backup is still there.
    QCOMPARE(remarksOf(DM->Query_chuzufang), QStringList{"kept"});
    // The queries that were closed stay closed.
    QVERIFY(!DM->Query_qiougouren->isOpen());
}

QTEST_MAIN(TestBackup)
#include "tst_backup.moc"
