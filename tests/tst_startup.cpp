// The start-up sequence, the main window's menu and hooks, the permission
// gate, the exit paths and the about box, run in a fresh folder.
#include "app/modal.h"
#include "app/startup.h"
#include "data/backup.h"
#include "data/schema.h"
#include "platform/session.h"
#include "platform/shell.h"
#include "tests/support/startup_run.h"
#include "tests/support/ui_driver.h"
#include "ui/art.h"
#include "ui/theme.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QImageReader>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QUrl>
#include <QtTest>

namespace {

// Looks up an action by object name anywhere under the main window. It returns null both before
// the main window exists and when no action has that name, so most callers verify the result
// before triggering it.
QAction *menuItem(const QString &name)
{
    return Mainform ? Mainform->findChild<QAction *>(name) : nullptr;
}

// One report from the start-up observer: the instance name it gave, the class name read from the
// object's meta-object, the window title, and `session::userRole()` at the moment of the report.
struct Step {
    QString instance;
    QString className;
    QString caption;
    int role;  // the user role once the step is done
};

// Filled only by `recordMail`. `contactOpensMailToSupport` clears both before it triggers the
// command, so a count of 1 means exactly one open call.
QString g_mailUrl;
int g_mailCount = 0;
// Keeps the last URL and counts every call, so a command that opened mail twice shows a count of 2
// even when both URLs match.
void recordMail(const QString &url)
{
    g_mailUrl = url;
    ++g_mailCount;
}


} // namespace

// Each slot named `..._data` fills a QtTest table, and QtTest runs the slot of the same name once
// per row. Every test here builds its own `StartupRun`, and most script message boxes with a
// `BoxScript` that records each box instead of showing it.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void creationOrderCaptionsAndRoles();
    void mainWindowAfterOrdinaryLogin();
    void errorInCreateHandlerIsShownAndStartupGoesOn();
    void administratorKeyWhenFirstNeeded_data();
    void administratorKeyWhenFirstNeeded();
    void menuHasExactlyTheCommands();
    void shellWindowFrames_data();
    void shellWindowFrames();
    void commandsAndGate_data();
    void commandsAndGate();
    void sameCommandTwiceShowsOneWindow();
    void exitConfirmation_data();
    void exitConfirmation();
    void titleBarCloseMakesExitBackupWithoutQuestion();
    void startupBackupAfterLogin();
    void storedChoiceDecidesBothBackups_data();
    void storedChoiceDecidesBothBackups();
    void backupWindowMadeWhenNeeded_data();
    void backupWindowMadeWhenNeeded();
    void loginExitButtonEndsTheRun_data();
    void loginExitButtonEndsTheRun();
    void aboutBoxClosesOnAnyClick_data();
    void aboutBoxClosesOnAnyClick();
    void contactOpensMailToSupport();
    void picturesDecode_data();
    void picturesDecode();
    void fontNamesMapToInstalledFaces_data();
    void fontNamesMapToInstalledFaces();
};

// Runs only the creation part of start-up, then checks which windows exist and in what order, what
// each was called, and what role was in force. Further windows are then made one by one and all
// together.
void TestStartup::creationOrderCaptionsAndRoles()
{
    StartupRun run;
    BoxScript boxes;
    QList<Step> seen;
    QStringList splashState;
    // Called once for each object the start-up makes. Each call appends a `Step`, and each call
    // except the splash's own also logs `instance:splash-state:title`, so the check below can
    // prove the splash was up and the title set for every later window.
    setStartupObserver([&](const QString &instance) {
        Step s{instance, QString(), QString(), session::userRole()};
        // The data module is not a `FormWindow`, so its class is read from `DM` and it gets no
        // caption. If neither branch matches, `className` stays empty and the comparison fails.
        if (instance == QLatin1String("DM")) {
            s.className = QString::fromLatin1(DM->metaObject()->className());
        } else if (QWidget *w = FormWindow::find(instance)) {
            s.className = QString::fromLatin1(w->metaObject()->className());
            s.caption = w->windowTitle();
        }
        seen << s;
        if (instance != QLatin1String("flash_form"))
            splashState << QStringLiteral("%1:%2:%3")
                               .arg(instance, flash_form && flash_form->isVisible() ? "splash" : "no splash",
                                    applicationTitle());
    });
    // `create()` makes the start-up objects without running the login, so `seen` must hold exactly
    // the four objects made at once.
    run.create();

    // Every window in creation order as instance, class, caption and role. Index 0 is the splash,
    // 1 the main window, 2 the data module and 3 the login dialog, and 44 entries follow in all.
    // Only the main window and the data module are reported with role 2.
    const QList<Step> expected = {
        {"flash_form", "Tflash_form", "", 0},
        {"Mainform", "TMainform", "Velmoria", 2},
        {"DM", "TDM", "", 2},
        {"form_logon", "Tform_logon", "登陆系统", 0},
        {"form_chuzufang", "Tform_chuzufang", "出租房信息", 0},
        {"Form_qiouzurenxinxi", "TForm_qiouzurenxinxi", "求租人信息", 0},
        {"Form_chugoufangxinxi", "TForm_chugoufangxinxi", "出售房信息", 0},
        {"Form_qiougourenxinxi", "TForm_qiougourenxinxi", "求购人信息", 0},
        {"form_add_chuzufang", "Tform_add_chuzufang", "新出租房登记表", 0},
        {"form_chuzufang_xiangxi", "Tform_chuzufang_xiangxi", "出租房详细资料", 0},
        {"Form_qiouzuren_xiangxi", "TForm_qiouzuren_xiangxi", "求租人详细信息", 0},
        {"form_find_chuzufang", "Tform_find_chuzufang", "出租房信息查询系统", 0},
        {"Form_find_qiouzuren", "TForm_find_qiouzuren", "求租人信息查询系统", 0},
        {"Form_add_qiouzuren", "TForm_add_qiouzuren", "新求租人登记表", 0},
        {"Form_add_chushoufang", "TForm_add_chushoufang", "登记新出售房", 0},
        {"Form_chushoufang_xiangxi", "TForm_chushoufang_xiangxi", "出售房详细资料", 0},
        {"Form_find_chushoufang", "TForm_find_chushoufang", "出售房查询系统", 0},
        {"Form_find_qiougouren", "TForm_find_qiougouren", "求购人查询系统", 0},
        {"Form_qiougouren_xiangxi", "TForm_qiougouren_xiangxi", "求购人详细资料", 0},
        {"form_add_qiougouren", "Tform_add_qiougouren", "求购人登记表", 0},
        {"form_db_bak", "Tform_db_bak", "数据库备份选项", 0},
        {"form_change_password", "Tform_change_password", "更改管理员密码", 0},
        {"Form23", "TForm23", "数据库清理选项", 0},
        {"form_clear_londing", "Tform_clear_londing", "请等待...", 0},
        {"Form_out_chuzufang", "TForm_out_chuzufang", "", 0},
        {"Form_out_chushoufang", "TForm_out_chushoufang", "", 0},
        {"Form_out_qiouzuren", "TForm_out_qiouzuren", "", 0},
        {"Form_out_qiougouren", "TForm_out_qiougouren", "", 0},
        {"Form_about", "TForm_about", "关于本系统", 0},
        {"Form_daoru", "TForm_daoru", "导入数据", 0},
        {"form_chuzufang_peidui", "Tform_chuzufang_peidui", "出租房配对客户", 0},
        {"Form_chushoufang_peidui", "TForm_chushoufang_peidui", "出售房配对客户", 0},
        {"Form_qiouzuren_peidui", "TForm_qiouzuren_peidui", "求租人配对房源", 0},
        {"Form_qiougouren_peidui", "TForm_qiougouren_peidui", "求购人配对房源", 0},
        {"Form_peidui_shezhi", "TForm_peidui_shezhi", "配对设置", 0},
        {"Form_chuzufang_genjin", "TForm_chuzufang_genjin", "出租房跟进与看房", 0},
        {"Form_chushoufang_genjin", "TForm_chushoufang_genjin", "出售房跟进与看房", 0},
        {"Form_qiouzuren_genjin", "TForm_qiouzuren_genjin", "求租人跟进与看房", 0},
        {"Form_qiougouren_genjin", "TForm_qiougouren_genjin", "求购人跟进与看房", 0},
        {"Form_genjin_bianji", "TForm_genjin_bianji", "跟进记录", 0},
        {"Form_kanfang_bianji", "TForm_kanfang_bianji", "看房记录", 0},
        {"Form_chengjiao_bianji", "TForm_chengjiao_bianji", "成交", 0},
        {"Form_chengjiao", "TForm_chengjiao", "成交记录", 0},
        {"Form_tixing", "TForm_tixing", "今日提醒", 0},
    };
    // Compares the count first, then each entry. The caption is skipped for the splash and the
    // data module, and the role is skipped for index 0. A `QCOMPARE` inside a lambda returns only
    // from the lambda, so callers must check for failure themselves.
    const auto compareSteps = [&](const QList<Step> &steps) {
        QCOMPARE(seen.size(), steps.size());
        for (int i = 0; i < steps.size(); ++i) {
            const Step &e = steps[i];
            const Step &s = seen[i];
            QCOMPARE(s.instance, e.instance);
            QCOMPARE(s.className, e.className);
            if (e.instance != QLatin1String("flash_form") && e.instance != QLatin1String("DM")) {
                QCOMPARE(s.caption, e.caption);
            }
            if (i > 0) // the role before the main window is whatever it was
                QCOMPARE(s.role, e.role);
        }
    };
    // The start-up makes the splash, the main window, the data module and
    // the login dialog; every other window waits for its first need.
    const int atOnce = 4;
    // `expected.mid(0, 4)` is splash, main window, data module and login, in that order.
    compareSteps(expected.mid(0, atOnce));
    // Stops here because a failure inside `compareSteps` does not end the test function on its
    // own.
    if (QTest::currentTestFailed())
        return;
    // `existing()` only looks; it must not make the window, or this check would add steps and
    // change `seen`.
    for (int i = atOnce; i < expected.size(); ++i)
        QVERIFY2(!FormWindow::existing(expected[i].instance), qPrintable(expected[i].instance));
    // The splash is on screen and the title set before the first window.
    for (const QString &s : splashState)
        QCOMPARE(s.section(QLatin1Char(':'), 1), QStringLiteral("splash:Velmoria"));
    // The data module connected with the paths of the main window's folder;
    // the administrator database's key is derived when it is first needed.
    QCOMPARE(session::recordDatabasePath(), run.folder() + QStringLiteral("data/house.mdb"));
    // Both paths come from the run's folder, so a test in another folder never touches these
    // files.
    QCOMPARE(session::adminDatabasePath(), run.folder() + QStringLiteral("data/admin.mdb"));
    // The record database is open right after creation, but the administrator connection stays
    // closed until something needs it.
    QVERIFY(DM->ADOConnection1->connected());
    QVERIFY(!DM->connect_admin->connected());

    // A window needed by its name is made then, once, as the start-up made it.
    QList<Step> rest = expected;
    // Index 6 in `expected` is `Form_chugoufangxinxi` (0 splash, 1 main, 2 data module, 3 login, 4
    // to 6 the first browse screens).
    const int browse = 6;  // Form_chugoufangxinxi
    // `find` makes a window that does not exist yet, so the observer adds a fifth step here.
    FormWindow *made = FormWindow::find(rest[browse].instance);
    QVERIFY(made);
    compareSteps(expected.mid(0, atOnce) << rest[browse]);
    // A second `find` returns the same object and reports nothing new, which `seen.size() == 5`
    // below confirms.
    QCOMPARE(FormWindow::find(rest[browse].instance), made);
    // The global accessor resolves to the very window `find` made.
    QCOMPARE(static_cast<FormWindow *>(Form_chugoufangxinxi), made);
    QCOMPARE(seen.size(), atOnce + 1);
    // The others, made together, come in the fixed order.
    seen.removeLast();
    // The window made alone is taken out of both lists. `makeEveryWindow` must then report the
    // remaining windows in exactly the order `rest` keeps, so `seen` ends with 4 + 39 = 43
    // entries, the size of `rest`.
    rest.removeAt(browse);
    makeEveryWindow();
    compareSteps(rest);
    // No message box may appear anywhere during creation.
    QVERIFY(boxes.boxes.isEmpty());
    // No screen is visible yet, and the main window owns the screens.
    QVERIFY(!Mainform->isVisible());
    // Browse screens are children of the main window. The password window is checked as a
    // top-level window with no parent.
    QCOMPARE(form_chuzufang->parentWidget(), static_cast<QWidget *>(Mainform));
    QCOMPARE(made->parentWidget(), static_cast<QWidget *>(Mainform));
    QVERIFY(!form_change_password->parentWidget());
    // Clears the observer, whose lambda holds references to this function's locals, so no later
    // creation calls into a dead stack frame.
    setStartupObserver({});
}

// A full start-up with an ordinary login, checking the state both during the login and after it.
void TestStartup::mainWindowAfterOrdinaryLogin()
{
    StartupRun run;
    BoxScript boxes;
    run.create();
    bool loginWasModalOverMain = false;
    // The callback runs while the login dialog is up. At that moment the main window must already
    // be visible, the dialog must be the active modal widget, the splash must be gone and no role
    // may be set.
    QVERIFY(run.start([&](Tform_logon *d) {
        loginWasModalOverMain = Mainform->isVisible() && d->isVisible()
                                && QApplication::activeModalWidget() == d && !flash_form->isVisible()
                                && session::userRole() == 0;
        loginAsOrdinaryUser(d);
    }));
    QVERIFY(loginWasModalOverMain);
    QVERIFY(Mainform->isVisible());
    QVERIFY(Mainform->isMaximized());
    QCOMPARE(Mainform->windowTitle(), QStringLiteral("Velmoria"));
    QVERIFY(!flash_form->isVisible());
    QVERIFY(!form_logon->isVisible());
    QCOMPARE(session::userRole(), 2);
    // No backup choice is set on this run, so the backup window reports `Manual`.
    QCOMPARE(form_db_bak->backupChoice(), Tform_db_bak::Choice::Manual);
    QVERIFY(!Mainform->isClosed());
    QVERIFY(boxes.boxes.isEmpty());
    // The table queries stay closed until a screen opens them.
    for (Query *q : DM->tableQueries())
        QVERIFY(!q->isOpen());
}

// Without the administrator database, one error box appears during start-up and start-up still
// goes on. The box's caption is the application title and its text ends with a full stop.
void TestStartup::errorInCreateHandlerIsShownAndStartupGoesOn()
{
    StartupRun run(true, false); // no administrator database
    BoxScript boxes;
    QVERIFY(run.run(loginAsOrdinaryUser));
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Velmoria"));
    QCOMPARE(boxes.boxes[0].icon, BoxIcon::Stop);
    QVERIFY(boxes.boxes[0].text.endsWith(QLatin1Char('.')));
    // Every later window exists and the ordinary login still worked.
    QVERIFY(Form_about);
    QVERIFY(form_change_password);
    QCOMPARE(session::userRole(), 2);
    QVERIFY(Mainform->isVisible());
}

// Each row: whether `admin.mdb` is overwritten, whether the administrator login is tried, whether
// the administrator connection ends up open, and the role that results.
void TestStartup::administratorKeyWhenFirstNeeded_data()
{
    QTest::addColumn<bool>("damaged");        // admin.mdb is not a database
    QTest::addColumn<bool>("asAdministrator");
    QTest::addColumn<bool>("connected");      // the administrator database after the login
    QTest::addColumn<int>("role");
    QTest::newRow("ordinary user") << false << false << false << 2;
    QTest::newRow("administrator") << false << true << true << 1;
    QTest::newRow("damaged file, ordinary user") << true << false << false << 2;
    // A damaged file makes the administrator login fail. The dialog stays visible, the callback
    // falls back to an ordinary login, and so the role is 2 rather than 1.
    QTest::newRow("damaged file, administrator") << true << true << false << 2;
}

// The keyed file's key is derived when the administrator database is first
// needed; what the file holds wrong is reported there, never lost.
void TestStartup::administratorKeyWhenFirstNeeded()
{
    QFETCH(bool, damaged);
    QFETCH(bool, asAdministrator);
    QFETCH(bool, connected);
    QFETCH(int, role);
    StartupRun run;
    // 8192 bytes of 'z' replace the administrator database, so opening it as a database must fail.
    if (damaged) {
        QFile f(run.folder() + QStringLiteral("data/admin.mdb"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(8192, 'z'));
    }
    BoxScript boxes;
    // Both sentinels start at the value that fails the later checks (-1 is not 0, and true fails
    // `!derivedBeforeLogin`), so a callback that never ran cannot pass.
    int boxesBeforeLogin = -1;
    bool derivedBeforeLogin = true;
    QVERIFY(run.run([&](Tform_logon *d) {
        boxesBeforeLogin = int(boxes.boxes.size());
        derivedBeforeLogin = DM->connect_admin->connected();
        if (asAdministrator)
            loginAsAdministrator(d, QStringLiteral("velmoria"));
        // Still visible means the administrator login did not get through, so the dialog is ended
        // with an ordinary login.
        if (d->isVisible())
            loginAsOrdinaryUser(d);
    }));
    QCOMPARE(boxesBeforeLogin, 0);
    QVERIFY(!derivedBeforeLogin);
    QCOMPARE(DM->connect_admin->connected(), connected);
    QCOMPARE(session::userRole(), role);
    // Only the damaged file with an administrator login reports an error. The box must name the
    // file by its native path, so a user can find it.
    if (damaged && asAdministrator) {
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Velmoria"));
        QCOMPARE(boxes.boxes[0].icon, BoxIcon::Stop);
        QVERIFY2(boxes.boxes[0].text.contains(QDir::toNativeSeparators(run.folder() + QStringLiteral("data/admin.mdb"))),
                 qPrintable(boxes.boxes[0].text));
    } else {
        QVERIFY(boxes.boxes.isEmpty());
    }
}

// Each row gives a window's client size, size limits, frame style, title-bar buttons, owner and
// position. `(-1,-1)` means the window should be centred on the screen rather than placed.
void TestStartup::shellWindowFrames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QSize>("maximum");
    QTest::addColumn<bool>("frameless");
    QTest::addColumn<bool>("themedFrame");
    QTest::addColumn<bool>("maximiseButton");
    QTest::addColumn<QString>("owner");     // the window kept above ("" for none)
    QTest::addColumn<QPoint>("place");      // the designed place; (-1,-1): centred on the screen
    const QPoint centred(-1, -1);
    // The main window is the only resizable one, with limits of 130x50 and 800x570 that differ
    // from its 690x510 client area, so the expectations use those limits as they stand.
    QTest::newRow("main") << "Mainform" << QSize(690, 510) << QSize(130, 50) << QSize(800, 570) << true << true
                          << true << "" << QPoint(213, 20);
    QTest::newRow("splash") << "flash_form" << QSize(560, 384) << QSize(560, 384) << QSize(560, 384) << true
                            << false << false << "" << centred;
    QTest::newRow("login") << "form_logon" << QSize(262, 164) << QSize(262, 164) << QSize(262, 164) << true
                           << true << false << "Mainform" << centred;
    QTest::newRow("password") << "form_change_password" << QSize(310, 215) << QSize(310, 215) << QSize(310, 215)
                              << true << true << false << "" << QPoint(268, 142);
    QTest::newRow("about") << "Form_about" << QSize(420, 239) << QSize(420, 239) << QSize(420, 239) << true
                           << false << false << "Mainform" << centred;
}

void TestStartup::shellWindowFrames()
{
    QFETCH(QString, name);
    QFETCH(QSize, client);
    QFETCH(QSize, minimum);
    QFETCH(QSize, maximum);
    QFETCH(bool, frameless);
    QFETCH(bool, themedFrame);
    QFETCH(bool, maximiseButton);
    QFETCH(QString, owner);
    QFETCH(QPoint, place);
    StartupRun run;
    run.create();
    FormWindow *w = FormWindow::find(name);
    QVERIFY(w);
    QVERIFY(w->isWindow());
    QCOMPARE(w->clientSize(), client);
    // The themed frame adds its border and title bar round the client area;
    // a fixed window's limits are its whole size.
    const QSize frame = themedFrame ? QSize(2, 2 + theme::TitleBarHeight) : QSize(0, 0);
    QCOMPARE(w->size(), client + frame);
    // When a limit equals the client size, the window is fixed and its limit is the whole framed
    // size. The main window's 130x50 differs from its client size, so it is compared as it stands.
    QCOMPARE(w->minimumSize(), minimum == client ? client + frame : minimum);
    QCOMPARE(w->maximumSize(), maximum == client ? client + frame : maximum);
    // A window with the themed frame has its own title-bar widget; the splash and the about box
    // have none.
    QCOMPARE(bool(w->titleBar()), themedFrame);
    const Qt::WindowFlags f = w->windowFlags();
    QCOMPARE(bool(f & Qt::FramelessWindowHint), frameless);
    if (themedFrame) {
        QVERIFY(f & Qt::WindowCloseButtonHint);
        QVERIFY(f & Qt::WindowMinimizeButtonHint);
    }
    QCOMPARE(bool(f & Qt::WindowMaximizeButtonHint), maximiseButton);
    // The owner is compared by object name, and an empty string stands for no parent.
    QCOMPARE(w->parentWidget() ? w->parentWidget()->objectName() : QString(), owner);
    // A window with a designed place must sit exactly there. A centred window is shown briefly to
    // get a frame geometry and hidden again, so later checks start from a hidden window.
    if (place != QPoint(-1, -1)) {
        QCOMPARE(w->pos(), place);
    } else {
        w->show();
        QCOMPARE(w->frameGeometry().center(), w->screen()->availableGeometry().center());
        w->hide();
    }
}

// Checks every menu on the bar: its object name, its title, each item's object name and text in
// order, and that no two commands in one menu share an access letter.
void TestStartup::menuHasExactlyTheCommands()
{
    StartupRun run;
    run.create();
    // Menu name and caption, then its items as name=caption ("-" a separator).
    const QList<QStringList> expected = {
        {"N18", "选择模块 &S", "N19=出租房信息  &Z ", "N20=出售房信息  &Q", "N21=-", "N22=求租人信息  &G",
         "N23=求购人信息  &R"},
        {"D1", "数据登记 &D", "N24=登记新出租房  &N", "C4=登记新出售房  &C", "N25=-", "R4=登记新求租人  &R",
         "O3=登记新求购人  &O"},
        {"F1", "信息查询 &F", "w2=查询出租房  &w", "M1=查询出售房  &M", "N27=-", "N26=查询求租人  &N",
         "B1=查询求购人  &B"},
        {"N28", "报表打印和输出  &O", "Q1=出租房信息输出  &Q", "W3=出售房信息输出  &W", "N29=-",
         "E2=求租人信息输出  &E", "B2=求购人信息输出  &B", "N34=-", "X1=导出出租房信息…  &Z", "X2=导出出售房信息…  &S",
         "X3=导出求租人信息…  &G", "X4=导出求购人信息…  &R", "N36=-", "H1=修改记录输出  &H", "X5=导出修改记录…  &X", "N37=-",
         "T2=统计分析  &T"},
        {"R0", "日常工作 &W", "R1=今日提醒  &T", "R2=成交记录  &J"},
        {"T1", "数据库工具 &T", "B3=数据库备份与恢复  &B", "C5=数据库清理              &C", "R5=回收站…  &R",
         "N35=-", "I1=导入数据…  &I"},
        {"N30", "帐户管理 &L", "C6=更改管理员密码  &C"},
        {"Q2", "退出系统  &Q", "C1=退出 &C"},
        {"N31", "系统相关 &S", "L2=联系作者  &L", "N33=关于系统  &A"},
    };
    // The menu bar must have exactly as many entries as the table and in the same order, since
    // index `m` pairs them.
    const QList<QAction *> bar = Mainform->suiMainMenu1->actions();
    QCOMPARE(bar.size(), expected.size());
    for (int m = 0; m < expected.size(); ++m) {
        QMenu *menu = bar[m]->menu();
        QVERIFY(menu);
        QCOMPARE(menu->objectName(), expected[m][0]);
        QCOMPARE(menu->title(), expected[m][1]);
        QStringList items;
        QString letters;
        for (QAction *a : menu->actions()) {
            // An item counts as a separator exactly when its text is "-", so text and kind cannot
            // disagree.
            QCOMPARE(a->isSeparator(), a->text() == QLatin1String("-"));
            items << a->objectName() + QLatin1Char('=') + a->text();
            if (a->isSeparator())
                continue;
            // Every command is reached by its own letter within its menu.
            const QKeySequence letter = QKeySequence::mnemonic(a->text());
            QVERIFY2(!letter.isEmpty(), qPrintable(a->text()));
            const QString key = letter.toString().toUpper();
            QVERIFY2(!letters.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(key), qPrintable(a->text()));
            letters += QLatin1Char(' ') + key;
        }
        // Trailing blanks count in the comparison, as in the text of `N19`.
        QCOMPARE(items, expected[m].mid(2));
    }
    // The blanks of the cleanup item are kept: fourteen before the accelerator.
    QVERIFY(menuItem("C5")->text().contains(QString(14, QLatin1Char(' ')) + QStringLiteral("&C")));
}

// The three ways the login dialog can end. Closing it with its title bar leaves the role at 0.
enum class Login { Ordinary, ClosedWithTitleBar, Administrator };

// One row per command. `gated` marks the commands that only an administrator may open.
void TestStartup::commandsAndGate_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("gated");
    const struct {
        const char *item, *window;
        bool gated;
    } rows[] = {
        {"N19", "form_chuzufang", false},        {"N20", "Form_chugoufangxinxi", false},
        {"N22", "Form_qiouzurenxinxi", false},   {"N23", "Form_qiougourenxinxi", false},
        {"N24", "form_add_chuzufang", true},     {"C4", "Form_add_chushoufang", true},
        {"R4", "Form_add_qiouzuren", true},      {"O3", "form_add_qiougouren", true},
        {"w2", "form_find_chuzufang", false},    {"M1", "Form_find_chushoufang", false},
        {"N26", "Form_find_qiouzuren", false},   {"B1", "Form_find_qiougouren", false},
        {"B3", "form_db_bak", true},             {"C5", "Form23", true},
        {"I1", "Form_daoru", true},
        {"R5", "form_recycle_bin", false},
        {"C6", "form_change_password", false},
    };
    for (const auto &r : rows)
        QTest::newRow(r.item) << QString::fromLatin1(r.item) << QString::fromLatin1(r.window) << r.gated;
}

void TestStartup::commandsAndGate()
{
    QFETCH(QString, item);
    QFETCH(QString, window);
    QFETCH(bool, gated);
    // Each row runs three complete start-ups, one per way of ending the login. Each `StartupRun`
    // lives only for one pass of the loop.
    for (Login login : {Login::Ordinary, Login::ClosedWithTitleBar, Login::Administrator}) {
        const char *who = login == Login::Ordinary ? "ordinary" : login == Login::Administrator ? "admin" : "closed";
        StartupRun run;
        BoxScript boxes;
        QVERIFY(run.run([login](Tform_logon *d) {
            if (login == Login::Ordinary)
                loginAsOrdinaryUser(d);
            else if (login == Login::Administrator)
                loginAsAdministrator(d, QStringLiteral("velmoria"));
            else
                closeLoginWithTitleBar(d);
        }));
        // Ordinary login gives role 2, administrator 1, and a login closed with the title bar
        // leaves 0.
        QCOMPARE(session::userRole(), login == Login::Ordinary ? 2 : login == Login::Administrator ? 1 : 0);
        QVERIFY(boxes.boxes.isEmpty());
        QAction *a = menuItem(item);
        QVERIFY(a);
        a->trigger();
        // `find` makes the window if the command did not, so a refused command still yields a
        // window, which must then be hidden.
        FormWindow *w = FormWindow::find(window);
        QVERIFY(w);
        // For example, `N24` after an ordinary or closed login is refused with a box, while after
        // the administrator login it opens. An ungated command such as `N19` opens even with role
        // 0.
        const bool refused = gated && login != Login::Administrator;
        QVERIFY2(w->isVisible() == !refused, who);
        if (refused) {
            QCOMPARE(boxes.boxes.size(), 1);
            // The refusal is an information box owned by the main window, with the permission
            // caption and text shown.
            QCOMPARE(boxes.boxes[0],
                     informationBox(QStringLiteral("Mainform"), QStringLiteral("权限不够"),
                                    QStringLiteral("你没有此操作的权限！如仍出现此情况,请与系统管理员联系。")));
        } else {
            QVERIFY2(boxes.boxes.isEmpty(), who);
            // Shown without modality: the main window stays usable.
            QVERIFY(!w->isModal());
            QVERIFY(!QApplication::activeModalWidget());
            // The recycle bin opens over the main window, not in a corner.
            if (item == QLatin1String("R5"))
                QCOMPARE(w->frameGeometry().center(), Mainform->frameGeometry().center());
        }
    }
}

// Triggering a command whose window is already open must not make a second window; it brings the
// first one forward.
void TestStartup::sameCommandTwiceShowsOneWindow()
{
    StartupRun run;
    QVERIFY(run.run(loginAsOrdinaryUser));
    // Counts visible top-level widgets by object name. A hidden window of the same name does not
    // count.
    auto countNamed = [](const QString &name) {
        int n = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            n += w->objectName() == name && w->isVisible();
        return n;
    };
    menuItem("N19")->trigger();
    // Waits until the window is active, so the next command acts on a settled focus.
    QVERIFY(QTest::qWaitForWindowActive(form_chuzufang));
    menuItem("N22")->trigger();
    QVERIFY(QTest::qWaitForWindowActive(Form_qiouzurenxinxi));
    // The second command brings the open window to the front.
    menuItem("N19")->trigger();
    QVERIFY(QTest::qWaitForWindowActive(form_chuzufang));
    QCOMPARE(countNamed("form_chuzufang"), 1);
    // `find` and the global accessor must still agree on the one object.
    QCOMPARE(FormWindow::find("form_chuzufang"), static_cast<FormWindow *>(form_chuzufang));
    // Closed, it is only hidden, and the command shows the same window again.
    form_chuzufang->close();
    // Closing only hides it, so triggering the command again shows the same window and the count
    // stays at 1.
    QVERIFY(!form_chuzufang->isVisible());
    menuItem("N19")->trigger();
    QVERIFY(form_chuzufang->isVisible());
    QCOMPARE(countNamed("form_chuzufang"), 1);
}

// Only a "yes" with the choice `end` makes a backup on exit. `begin` and manual make none when
// leaving.
void TestStartup::exitConfirmation_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<bool>("backupMade");
    QTest::newRow("no, choice end") << false << "end" << false;
    QTest::newRow("yes, choice end") << true << "end" << true;
    QTest::newRow("yes, choice begin") << true << "begin" << false;
    QTest::newRow("yes, manual") << true << "" << false;
}

void TestStartup::exitConfirmation()
{
    QFETCH(bool, yes);
    QFETCH(QString, choice);
    QFETCH(bool, backupMade);
    StartupRun run;
    run.setBackupChoice(choice);
    BoxScript boxes;
    QVERIFY(run.run(loginAsOrdinaryUser));
    // Only the exit is looked at: drop a start-up backup.
    QFile::remove(run.backupPath());
    // The answer is queued before the trigger, because the question is modal and `trigger()` does
    // not return until it is answered.
    boxes.answer(yes ? BoxAnswer::Yes : BoxAnswer::No);
    menuItem("C1")->trigger();
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0], informationBox(QStringLiteral("Mainform"), QStringLiteral("提示"),
                                            QStringLiteral("真的要离开本系统吗？"), BoxButtons::YesNo));
    // "No" leaves the main window open and visible; "yes" closes it.
    QCOMPARE(Mainform->isClosed(), yes);
    QCOMPARE(Mainform->isVisible(), !yes);
    QCOMPARE(QFile::exists(run.backupPath()), backupMade);
}

// Closing the main window directly asks nothing, yet with the choice `end` it still makes the exit
// backup.
void TestStartup::titleBarCloseMakesExitBackupWithoutQuestion()
{
    StartupRun run;
    run.setBackupChoice(QStringLiteral("end"));
    BoxScript boxes;
    QVERIFY(run.run(loginAsOrdinaryUser));
    // With the choice `end` no backup exists after start-up, so the file found later comes from
    // the exit.
    QVERIFY(!QFile::exists(run.backupPath()));
    QVERIFY(Mainform->close());
    QVERIFY(boxes.boxes.isEmpty());
    QVERIFY(Mainform->isClosed());
    QVERIFY(QFile::exists(run.backupPath()));
    // The backup is the engine's copy of the database: the same tables and
    // rows, and an intact record database of its own.
    auto contents = [](const QString &file) {
        // Reads one file's `sql` text from `sqlite_master`, ordered by name, then the row count of
        // each record table. Two files compare equal only when their schemas and counts match; the
        // `name` column serves only the ordering.
        Connection c;
        c.setConnectionString(recordConnectionString(file));
        Statement st(c, QStringLiteral("SELECT name, sql FROM sqlite_master ORDER BY name"));
        QStringList out;
        while (st.step())
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 1)));
        for (const TableDef *t : schema::recordTables())
            out << dbValue(c, QStringLiteral("SELECT count(*) FROM \"%1\"").arg(QString::fromUtf8(t->name))).toString();
        return out;
    };
    QCOMPARE(contents(run.backupPath()), contents(run.folder() + QStringLiteral("data/house.mdb")));
    // Beyond matching contents, the copy must pass the record database's own checks.
    checkRecordDatabase(run.backupPath());
}

// With the choice `begin`, the start-up backup must come after the login returns, not while the
// dialog is up.
void TestStartup::startupBackupAfterLogin()
{
    StartupRun run;
    run.setBackupChoice(QStringLiteral("begin"));
    // Starts true so that a callback that never ran fails the check below.
    bool backupBeforeLoginReturned = true;
    QVERIFY(run.run([&](Tform_logon *d) {
        backupBeforeLoginReturned = QFile::exists(run.backupPath());
        loginAsOrdinaryUser(d);
    }));
    QVERIFY(!backupBeforeLoginReturned);
    QVERIFY(QFile::exists(run.backupPath()));
    QCOMPARE(form_db_bak->backupChoice(), Tform_db_bak::Choice::Begin);
    // The four table queries hold their whole tables before any screen shows.
    QVERIFY(DM->ADOConnection1->connected());
    // After the start-up backup, each table query is open over its whole table before any screen
    // shows.
    for (Query *q : DM->tableQueries()) {
        QVERIFY(q->isOpen());
        QVERIFY(q->sql().startsWith(QStringLiteral("select * from ")));
    }
}

void TestStartup::storedChoiceDecidesBothBackups_data()
{
    // Section and key names are matched in any case, as the `[Radio_Button]` / `VALUE` row shows,
    // but the value is not. "Begin", "END" and unknown words give `NoneSelected`, while a missing
    // file, section or value gives `Manual`.
    QTest::addColumn<QString>("iniText");   // the whole option.ini; "-" for no file
    QTest::addColumn<bool>("backupFolder");
    QTest::addColumn<int>("choice");        // Tform_db_bak::Choice
    QTest::addColumn<bool>("atStart");      // a backup file after the start
    QTest::addColumn<bool>("atExit");       // a backup file after the exit
    using C = Tform_db_bak::Choice;
    QTest::newRow("no file") << "-" << true << int(C::Manual) << false << false;
    QTest::newRow("no section") << "[other]\nvalue=begin\n" << true << int(C::Manual) << false << false;
    QTest::newRow("empty value") << "[radio_button]\nvalue=\n" << true << int(C::Manual) << false << false;
    QTest::newRow("begin") << "[radio_button]\nvalue=begin\n" << true << int(C::Begin) << true << false;
    QTest::newRow("end") << "[radio_button]\nvalue=end\n" << true << int(C::End) << false << true;
    QTest::newRow("Begin, other case") << "[radio_button]\nvalue=Begin\n" << true << int(C::NoneSelected) << false
                                       << false;
    QTest::newRow("END, other case") << "[radio_button]\nvalue=END\n" << true << int(C::NoneSelected) << false
                                     << false;
    QTest::newRow("something else") << "[radio_button]\nvalue=daily\n" << true << int(C::NoneSelected) << false
                                    << false;
    QTest::newRow("section and key in other case")
        << "[Radio_Button]\nVALUE=end\n" << true << int(C::End) << false << true;
    // The folder db_bak is never created: the copies fail, and say so.
    QTest::newRow("begin, no db_bak") << "[radio_button]\nvalue=begin\n" << false << int(C::Begin) << false << false;
    QTest::newRow("end, no db_bak") << "[radio_button]\nvalue=end\n" << false << int(C::End) << false << false;
}

void TestStartup::storedChoiceDecidesBothBackups()
{
    QFETCH(QString, iniText);
    QFETCH(bool, backupFolder);
    QFETCH(int, choice);
    QFETCH(bool, atStart);
    QFETCH(bool, atExit);
    StartupRun run;
    // "-" writes no file at all, which differs from an empty section or value.
    if (iniText != QLatin1String("-")) {
        QFile ini(run.folder() + QStringLiteral("option.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(iniText.toUtf8());
    }
    if (backupFolder)
        QDir(run.folder()).mkpath(QStringLiteral("db_bak"));
    BoxScript boxes;
    QVERIFY(run.run(loginAsOrdinaryUser));
    // The expected `Choice` is stored as an int in the table and compared the same way.
    QCOMPARE(int(form_db_bak->backupChoice()), choice);
    QCOMPARE(QFile::exists(run.backupPath()), atStart);
    // The start-up backup reconnects and opens the tables even when its copy failed.
    const bool begin = choice == int(Tform_db_bak::Choice::Begin);
    for (Query *q : DM->tableQueries())
        QCOMPARE(q->isOpen(), begin);
    // Removing the start-up copy means the check after the close sees only what the exit made.
    QFile::remove(run.backupPath());
    QVERIFY(Mainform->close());
    QCOMPARE(QFile::exists(run.backupPath()), atExit);
    // An automatic backup is silent about its success only.
    const bool automatic = begin || choice == int(Tform_db_bak::Choice::End);
    // For example, "begin, no db_bak" gives one box starting 启动时的自动备份失败, and "end, no db_bak"
    // gives one starting 退出时的自动备份失败. Manual and `NoneSelected` never give a box, and a successful
    // copy gives none either.
    QCOMPARE(boxes.boxes.size(), automatic && !backupFolder ? 1 : 0);
    for (const BoxRecord &b : boxes.boxes) {
        QCOMPARE(b.caption, QStringLiteral("备份出错"));
        QVERIFY2(b.text.startsWith(begin ? QStringLiteral("启动时的自动备份失败：") : QStringLiteral("退出时的自动备份失败：")),
                 qPrintable(b.text));
    }
    // Neither backup creates the folder when it is missing.
    QCOMPARE(QDir(run.folder()).exists(QStringLiteral("db_bak")), backupFolder);
}

// The backup window is made at start only for a backup due then; the exit
// backup needs no window, and a window first opened later shows the choice.
void TestStartup::backupWindowMadeWhenNeeded_data()
{
    // The choice string goes to `setBackupChoice`, and an empty one means manual. `shown` is the
    // `Choice` the window must report at the end.
    QTest::addColumn<QString>("choice");
    using C = Tform_db_bak::Choice;
    QTest::addColumn<int>("shown");
    QTest::newRow("begin") << "begin" << int(C::Begin);
    QTest::newRow("end") << "end" << int(C::End);
    QTest::newRow("manual") << "" << int(C::Manual);
}

void TestStartup::backupWindowMadeWhenNeeded()
{
    QFETCH(QString, choice);
    QFETCH(int, shown);
    StartupRun run;
    run.setBackupChoice(choice);
    BoxScript boxes;
    QVERIFY(run.run(loginAsOrdinaryUser));
    // Only a backup due at start makes the backup window during start-up; `existing()` looks
    // without making it.
    QCOMPARE(form_db_bak.existing() != nullptr, choice == QLatin1String("begin"));
    QCOMPARE(QFile::exists(run.backupPath()), choice == QLatin1String("begin"));
    QFile::remove(run.backupPath());
    // Recorded before closing, so the next check can tell a window made at start from one made by
    // the exit backup.
    const bool made = form_db_bak.existing() != nullptr;
    QVERIFY(Mainform->close());
    // For example, with `end` the window is absent after start-up but present after the close.
    // With manual it is absent both times.
    QCOMPARE(form_db_bak.existing() != nullptr, made || choice == QLatin1String("end"));
    QCOMPARE(QFile::exists(run.backupPath()), choice == QLatin1String("end"));
    // Read last, after the existence checks, so those checks see only what start-up and the exit
    // made.
    QCOMPARE(int(form_db_bak->backupChoice()), shown);
    QVERIFY(boxes.boxes.isEmpty());
}

void TestStartup::loginExitButtonEndsTheRun_data()
{
    // `backupMade` says whether a backup file exists once the cancelled login has ended the run.
    QTest::addColumn<QString>("choice");
    QTest::addColumn<bool>("backupMade");
    // The close handler runs before the choice is loaded: no exit backup.
    QTest::newRow("choice end") << "end" << false;
    // The rest of the show handler still runs: the start-up backup is made.
    QTest::newRow("choice begin") << "begin" << true;
}

void TestStartup::loginExitButtonEndsTheRun()
{
    QFETCH(QString, choice);
    QFETCH(bool, backupMade);
    StartupRun run;
    run.setBackupChoice(choice);
    BoxScript boxes;
    bool loginOpenWhenMainClosed = false;
    // Types a password and then presses cancel. The main window must already be closed while the
    // dialog's modal loop is still running.
    QVERIFY(run.run([&](Tform_logon *d) {
        d->edit_password->setText(QStringLiteral("velmoria"));
        QTest::mouseClick(d->button_cancel, Qt::LeftButton);
        loginOpenWhenMainClosed = Mainform->isClosed() && d->isModalRunning();
    }));
    QVERIFY(loginOpenWhenMainClosed);
    QVERIFY(Mainform->isClosed());
    QVERIFY(!Mainform->isVisible());
    QVERIFY(!form_logon->isVisible());
    QCOMPARE(session::userRole(), 0);
    // Even though the login was cancelled, the stored choice is in effect: `end` gives `End` and
    // `begin` gives `Begin`.
    QCOMPARE(form_db_bak->backupChoice(),
             choice == "end" ? Tform_db_bak::Choice::End : Tform_db_bak::Choice::Begin);
    QCOMPARE(QFile::exists(run.backupPath()), backupMade);
    QVERIFY(boxes.boxes.isEmpty());
}

// Rows for the about box's picture, title and version labels; a click on any of them must close
// the box.
void TestStartup::aboutBoxClosesOnAnyClick_data()
{
    QTest::addColumn<QString>("part");
    QTest::newRow("picture") << "Image1";
    QTest::newRow("title") << "Label1";
    QTest::newRow("version") << "Label2";
}

void TestStartup::aboutBoxClosesOnAnyClick()
{
    QFETCH(QString, part);
    StartupRun run;
    QVERIFY(run.run(loginAsOrdinaryUser));
    bool modalWhenShown = false;
    bool clicked = false;
    // The hook runs when a modal window shows, before `trigger()` returns. It ignores every window
    // but the about box, then clicks the chosen label 5 pixels in from its corner.
    ModalWindow::setModalHook([&](ModalWindow *w) {
        if (w != Form_about)
            return;
        modalWhenShown = QApplication::activeModalWidget() == Form_about;
        QLabel *l = Form_about->findChild<QLabel *>(part);
        QVERIFY(l);
        QTest::mouseClick(l, Qt::LeftButton, {}, QPoint(5, 5));
        clicked = true;
    });
    menuItem("N33")->trigger();   // returns once the box has closed
    QVERIFY(clicked);
    QVERIFY(modalWhenShown);
    QVERIFY(!Form_about->isVisible());
    QVERIFY(Mainform->isVisible());
}

// The mail command must hand exactly one `mailto` URL to the mail opener and leave the main window
// open.
void TestStartup::contactOpensMailToSupport()
{
    StartupRun run;
    QVERIFY(run.run(loginAsOrdinaryUser));
    g_mailUrl.clear();
    g_mailCount = 0;
    // Puts the recorder in place of the real opener, so no mail program starts; the null
    // afterwards removes it again.
    setMailOpener(recordMail);
    menuItem("L2")->trigger();
    setMailOpener(nullptr);
    // one new mail to the maker's support address, as a mail program reads it
    QCOMPARE(g_mailCount, 1);
    QCOMPARE(g_mailUrl, QStringLiteral("mailto:support@velmoria.example"));
    // Strict parsing turns a malformed URL into an invalid one, so the scheme and path checks
    // below test the URL as a mail program would read it.
    const QUrl url(g_mailUrl, QUrl::StrictMode);
    QVERIFY(url.isValid());
    QCOMPARE(url.scheme(), QStringLiteral("mailto"));
    QCOMPARE(url.path(), QStringLiteral("support@velmoria.example"));
    QVERIFY(!Mainform->isClosed());
}

// The decoded size of each built-in picture. The four strips are 120x450 each.
void TestStartup::picturesDecode_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::newRow("splash") << "splash" << QSize(560, 384);
    QTest::newRow("main") << "main" << QSize(1024, 720);
    QTest::newRow("about") << "about" << QSize(420, 239);
    QTest::newRow("icon") << "icon" << QSize(64, 64);
    // Makes rows `strip_1` to `strip_4` with matching names and one size.
    for (int i = 1; i <= 4; ++i)
        QTest::newRow(qPrintable(QStringLiteral("strip_%1").arg(i)))
            << QStringLiteral("strip_%1").arg(i) << QSize(120, 450);
}

void TestStartup::picturesDecode()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    // Registers the art resources, so the `:/art/` paths below resolve.
    initArtResources();
    QImageReader reader(QStringLiteral(":/art/") + name + QStringLiteral(".jpg"));
    // The resource must decode as JPEG and to its stated size, and `artPicture` must give the same
    // size.
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    const QImage img = reader.read();
    QVERIFY2(!img.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(img.size(), size);
    QCOMPARE(artPicture(name).size(), size);
}

// Chinese and English names of the same font map to one installed face. The bitmap sans-serif name
// maps to the sans face.
void TestStartup::fontNamesMapToInstalledFaces_data()
{
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("face");
    QTest::newRow("黑体") << "黑体" << "Noto Sans CJK SC";
    QTest::newRow("SimHei") << "SimHei" << "Noto Sans CJK SC";
    QTest::newRow("宋体") << "宋体" << "Noto Serif CJK SC";
    QTest::newRow("SimSun") << "SimSun" << "Noto Serif CJK SC";
    QTest::newRow("MS Sans Serif") << "MS Sans Serif" << "Noto Sans CJK SC";
}

void TestStartup::fontNamesMapToInstalledFaces()
{
    QFETCH(QString, asked);
    QFETCH(QString, face);
    // The aliases are in place only after `setupFonts`. `QFontInfo` reports the family actually
    // matched, not the name asked for.
    setupFonts();
    QCOMPARE(QFontInfo(QFont(asked)).family(), face);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
