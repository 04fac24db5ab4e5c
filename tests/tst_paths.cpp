// Where the program keeps data/, db_bak/ and option.ini: beside the
// executable when its folder is writable (a build, a copy on a stick), in the
// user's own data folder when it is not or carries the package's
// installation mark; that folder made on the first start from the shipped
// databases, never half, never over the user's data; the whole start-up on
// it, with nothing written into the program's folder.
#include "app/about.h"
#include "app/mainform.h"
#include "listings/listing_windows.h"
#include "maintenance/maintenance_windows.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/session.h"
#include "tests/support/harness.h"
#include "tests/support/read_only.h"
#include "tests/support/startup_run.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <unistd.h>
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

namespace {
// Every file and folder under `folder` with the hash of its bytes, so that
// any change shows.
QStringList snapshot(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        QByteArray hash;
        if (it.fileInfo().isFile() && f.open(QIODevice::ReadOnly))
            hash = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
        out << QDir(folder).relativeFilePath(path) + QLatin1Char(' ') + QString::fromLatin1(hash);
    }
    out.sort();
    return out;
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void markInstalled(const QString &folder)
{
    QFile mark(folder + installationMarkName());
    QVERIFY(mark.open(QIODevice::WriteOnly));
    mark.write("installed\n");
}

// The user's data folder of the desktop's standard locations, moved into a
// fresh folder for one test.
class UserHome {
public:
    UserHome() : m_old(qgetenv("XDG_DATA_HOME")) { qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path())); }
    ~UserHome()
    {
        if (m_old.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_old);
    }
    QString dataHome() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};

enum class Program { Writable, Marked, ReadOnlyFolder };
}

class TestPaths : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { setExecutableFolder(QString()); }
    void folderChoice_data();
    void folderChoice();
    void userFolderMadeFromShippedDatabases();
    void existingUserDataIsKept();
    void failedMakingLeavesNoHalfFolder_data();
    void failedMakingLeavesNoHalfFolder();
    void installedStartupWritesOnlyIntoUserFolder();
    void buildStartupKeepsEverythingBesideTheProgram();
    void removedFileLeavesItsFolderAtOnce();
};

void TestPaths::folderChoice_data()
{
    QTest::addColumn<Program>("program");
    QTest::addColumn<bool>("inUserFolder");
    QTest::newRow("writable folder: beside the executable") << Program::Writable << false;
    QTest::newRow("installation mark: the user's folder") << Program::Marked << true;
    QTest::newRow("read-only folder: the user's folder") << Program::ReadOnlyFolder << true;
}

void TestPaths::folderChoice()
{
    QFETCH(Program, program);
    QFETCH(bool, inUserFolder);
    UserHome home;
    QTemporaryDir folder;
    const QString programFolder = folder.path() + QLatin1Char('/');
    std::optional<ReadOnly> readOnly;
    if (program == Program::Marked)
        markInstalled(programFolder);
    if (program == Program::ReadOnlyFolder) {
        // root writes whatever the permissions say: a read-only mount for root
        readOnly.emplace(::geteuid() == 0 ? Way::BindMount : Way::Permissions, folder.path(), folder.path());
        if (!readOnly->ok())
            QSKIP(qPrintable(QStringLiteral("cannot make a read-only folder here: %1").arg(readOnly->why())));
    }
    setExecutableFolder(programFolder);
    // The user's folder is named after the program in the standard place,
    // whatever the binary is called.
    const QString user = home.dataHome() + QStringLiteral("/velmoria/");
    QCOMPARE(userDataFolder(), user);
    QCOMPARE(dataFolder(), inUserFolder ? user : programFolder);
    QCOMPARE(dataInUserFolder(), inUserFolder);
    QCOMPARE(optionFilePath(), dataFolder() + QStringLiteral("option.ini"));
    QCOMPARE(backupFilePath(), dataFolder() + QStringLiteral("db_bak/house.bak"));
    // Choosing writes nothing anywhere.
    QVERIFY(!QFileInfo::exists(user));
}

void TestPaths::userFolderMadeFromShippedDatabases()
{
    UserHome home;
    Workspace program;
    markInstalled(program.folder());
    const QStringList programBefore = snapshot(program.folder());
    setExecutableFolder(program.folder());

    QCOMPARE(prepareDataFolder(), QString());
    const QString user = userDataFolder();
    for (const char *name : {"house.mdb", "admin.mdb"}) {
        const QString made = user + QStringLiteral("data/") + QLatin1String(name);
        QCOMPARE(bytesOf(made), bytesOf(program.folder() + QStringLiteral("data/") + QLatin1String(name)));
        QVERIFY2(QFileInfo(made).isWritable(), qPrintable(made));
    }
    QVERIFY(QFileInfo(user + QStringLiteral("db_bak")).isDir());
    QVERIFY(QDir(user + QStringLiteral("db_bak")).isEmpty());
    // Only the data folders: no leftover of the making.
    QCOMPARE(QDir(user).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("data"), QStringLiteral("db_bak")}));
    // The clients' particulars are for this user's eyes.
    QCOMPARE(QFile::permissions(user) & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther),
             QFile::Permissions());
    QCOMPARE(snapshot(program.folder()), programBefore);
}

void TestPaths::existingUserDataIsKept()
{
    UserHome home;
    Workspace program;
    markInstalled(program.folder());
    setExecutableFolder(program.folder());
    QCOMPARE(prepareDataFolder(), QString());
    // The user's registers differ from the shipped ones; a backup and the
    // settings are there too.
    const QString user = userDataFolder();
    const QByteArray mine("the user's own registers");
    for (const QString &f : {QStringLiteral("data/house.mdb"), QStringLiteral("db_bak/house.bak"),
                             QStringLiteral("option.ini")}) {
        QFile out(user + f);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(mine);
    }
    QVERIFY(QFile::remove(user + QStringLiteral("data/admin.mdb")));
    const QStringList before = snapshot(user);

    QCOMPARE(prepareDataFolder(), QString());
    QCOMPARE(snapshot(user), before);
    QCOMPARE(bytesOf(user + QStringLiteral("data/house.mdb")), mine);
}

void TestPaths::failedMakingLeavesNoHalfFolder_data()
{
    QTest::addColumn<QString>("missing");
    QTest::addColumn<bool>("userFolderBlocked");
    QTest::newRow("no shipped record database") << "house.mdb" << false;
    QTest::newRow("no shipped administrator database") << "admin.mdb" << false;
    QTest::newRow("the user's folder cannot be made") << QString() << true;
}

void TestPaths::failedMakingLeavesNoHalfFolder()
{
    QFETCH(QString, missing);
    QFETCH(bool, userFolderBlocked);
    UserHome home;
    Workspace program;
    markInstalled(program.folder());
    setExecutableFolder(program.folder());
    if (!missing.isEmpty())
        QVERIFY(QFile::remove(program.folder() + QStringLiteral("data/") + missing));
    const QString user = userDataFolder();
    if (userFolderBlocked) {
        // A file where the folder belongs.
        QFile blocker(home.dataHome() + QStringLiteral("/velmoria"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }

    const QString error = prepareDataFolder();
    QVERIFY2(error.startsWith(QStringLiteral("无法建立本用户的数据文件夹 %1：").arg(QDir::toNativeSeparators(user))),
             qPrintable(error));
    if (!missing.isEmpty())
        QVERIFY2(error.contains(missing), qPrintable(error));
    QVERIFY(!QFileInfo::exists(user + QStringLiteral("data")));
    if (!userFolderBlocked) {
        // Nothing of the attempt stays behind, and the next start tries again.
        const QStringList left = QDir(user).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QVERIFY2(!left.contains(QStringLiteral("data")) && left.filter(QStringLiteral("data-")).isEmpty(),
                 qPrintable(left.join(QLatin1Char(','))));
        QVERIFY(QFile::copy(shippedDataFolder() + QLatin1Char('/') + missing,
                            program.folder() + QStringLiteral("data/") + missing));
        QCOMPARE(prepareDataFolder(), QString());
        QVERIFY(QFileInfo::exists(user + QStringLiteral("data/") + missing));
    }
}

// The real start-up from a folder marked as installed: the databases the
// data module connects, the settings read and the backup written are the
// user's; the status bar and the about box name his folder; the program's
// folder stays as it was.
void TestPaths::installedStartupWritesOnlyIntoUserFolder()
{
    UserHome home;
    StartupRun run;
    markInstalled(run.folder());
    const QStringList programBefore = snapshot(run.folder());
    BoxScript boxes;
    QVERIFY(run.run([](Tform_logon *d) { loginAsAdministrator(d, QStringLiteral("velmoria")); }));
    QCOMPARE(session::userRole(), 1);
    QVERIFY(boxes.boxes.isEmpty());

    const QString user = home.dataHome() + QStringLiteral("/velmoria/");
    QCOMPARE(session::recordDatabasePath(), user + QStringLiteral("data/house.mdb"));
    QCOMPARE(session::adminDatabasePath(), user + QStringLiteral("data/admin.mdb"));
    QVERIFY(DM->ADOConnection1->connected());
    QVERIFY(DM->connect_admin->connected());
    QVERIFY2(Mainform->StatusBar1->currentMessage().endsWith(QStringLiteral("；本用户的数据文件夹：") + user),
             qPrintable(Mainform->StatusBar1->currentMessage()));
    QVERIFY(!Form_about->Label3->isHidden());
    QCOMPARE(Form_about->Label3->text(), QStringLiteral("本用户的数据文件夹：") + user);

    // A registration and a backup land in the user's folder.
    auto *form = Form_add_chushoufang.get();
    auto *contact = form->findChild<QLineEdit *>(QStringLiteral("Edit_add_lianxiren"));
    auto *submit = form->findChild<QAbstractButton *>(QStringLiteral("button_tijiaodengji"));
    QVERIFY(contact && submit);
    typeText(contact, QStringLiteral("在用户文件夹里"));
    QTest::mouseClick(submit, Qt::LeftButton);
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("新出售房添加成功！")});
    backupCopy();
    QVERIFY(QFileInfo(user + QStringLiteral("db_bak/house.bak")).size() > 0);
    Query check(DM->ADOConnection1, QStringLiteral("select * from 出售房信息表 where 联系人 = '在用户文件夹里'"), QStringLiteral("出售房信息表"));
    check.open();
    QCOMPARE(check.recordCount(), 1);
    QCOMPARE(snapshot(run.folder()), programBefore);
}

// Run from a build, the program works beside itself as it always did and
// makes no user folder.
void TestPaths::buildStartupKeepsEverythingBesideTheProgram()
{
    UserHome home;
    StartupRun run;
    BoxScript boxes;
    QVERIFY(run.run(loginAsOrdinaryUser));
    QVERIFY(boxes.boxes.isEmpty());
    QCOMPARE(session::recordDatabasePath(), run.folder() + QStringLiteral("data/house.mdb"));
    QCOMPARE(session::adminDatabasePath(), run.folder() + QStringLiteral("data/admin.mdb"));
    QCOMPARE(Mainform->StatusBar1->currentMessage(), QStringLiteral("数据库：本机文件 %1")
                                                         .arg(QDir::toNativeSeparators(session::recordDatabasePath())));
    QVERIFY(Form_about->Label3->isHidden());
    QVERIFY(!QFileInfo::exists(home.dataHome() + QStringLiteral("/velmoria")));
}

QTEST_MAIN(TestPaths)
// A generation the rules drop is gone from its folder when the call returns,
// even while its space is still being given back; a file that is not there
// is reported as not removed.
void TestPaths::removedFileLeavesItsFolderAtOnce()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("old.bak"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(QByteArray(1 << 20, 'x')), qint64(1 << 20));
    }
    QFile reader(path);
    QVERIFY(reader.open(QIODevice::ReadOnly));   // as a restore reading it would
    QVERIFY(removeFreeingLater(path));
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(reader.readAll().size(), 1 << 20);
    QVERIFY(!removeFreeingLater(path));
    QVERIFY(!removeFreeingLater(dir.filePath(QStringLiteral("missing/old.bak"))));
}

#include "tst_paths.moc"
