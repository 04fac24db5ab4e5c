#include "app/mainform.h"
#include "app/quick_search.h"

#include "app/about.h"
#include "app/change_password.h"
#include "app/logon.h"
#include "app/splash.h"
#include "app/startup.h"
#include "clients/client_windows.h"
#include "daily/daily_windows.h"
#include "exchange/exchange_windows.h"
#include "listings/listing_windows.h"
#include "maintenance/bin_window.h"
#include "maintenance/maintenance_windows.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "platform/guard.h"
#include "platform/msgbox.h"
#include "platform/session.h"
#include "platform/shell.h"
#include "reports/history_report.h"
#include "reports/report_holders.h"
#include "stats/stats_window.h"
#include "ui/art.h"
#include "ui/theme.h"

#include "data/dm.h"
#include "platform/profile.h"

#include <QCloseEvent>
#include <QDir>
#include <QStatusBar>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

TMainform *Mainform = nullptr;

QString supportMailAddress() { return QStringLiteral("support@velmoria.example"); }

namespace {
// The main menu: each menu with its items in order; an item without a
// handler is a separator line.
struct MenuItem {
    const char *name;
    const char *caption;
    void (TMainform::*handler)();
};
struct MenuDef {
    const char *name;
    const char *caption;
    std::initializer_list<MenuItem> items;
};

const MenuDef kMenus[] = {
    {"N18", "选择模块 &S",
     {{"N19", "出租房信息  &Z ", &TMainform::N19Click},
      {"N20", "出售房信息  &Q", &TMainform::N20Click},
      {"N21", "-", nullptr},
      {"N22", "求租人信息  &G", &TMainform::N22Click},
      {"N23", "求购人信息  &R", &TMainform::N23Click}}},
    {"D1", "数据登记 &D",
     {{"N24", "登记新出租房  &N", &TMainform::N24Click},
      {"C4", "登记新出售房  &C", &TMainform::C4Click},
      {"N25", "-", nullptr},
      {"R4", "登记新求租人  &R", &TMainform::R4Click},
      {"O3", "登记新求购人  &O", &TMainform::O3Click}}},
    {"F1", "信息查询 &F",
     {{"w2", "查询出租房  &w", &TMainform::w2Click},
      {"M1", "查询出售房  &M", &TMainform::M1Click},
      {"N27", "-", nullptr},
      {"N26", "查询求租人  &N", &TMainform::N26Click},
      {"B1", "查询求购人  &B", &TMainform::B1Click}}},
    {"N28", "报表打印和输出  &O",
     {{"Q1", "出租房信息输出  &Q", &TMainform::Q1Click},
      {"W3", "出售房信息输出  &W", &TMainform::W3Click},
      {"N29", "-", nullptr},
      {"E2", "求租人信息输出  &E", &TMainform::E2Click},
      {"B2", "求购人信息输出  &B", &TMainform::B2Click},
      {"N34", "-", nullptr},
      {"X1", "导出出租房信息…  &Z", &TMainform::X1Click},
      {"X2", "导出出售房信息…  &S", &TMainform::X2Click},
      {"X3", "导出求租人信息…  &G", &TMainform::X3Click},
      {"X4", "导出求购人信息…  &R", &TMainform::X4Click},
      {"N36", "-", nullptr},
      {"H1", "修改记录输出  &H", &TMainform::H1Click},
      {"X5", "导出修改记录…  &X", &TMainform::X5Click},
      {"N37", "-", nullptr},
      {"T2", "统计分析  &T", &TMainform::T2Click}}},
    {"R0", "日常工作 &W",
     {{"R1", "今日提醒  &T", &TMainform::R1Click}, {"R2", "成交记录  &J", &TMainform::R2Click}}},
    {"T1", "数据库工具 &T",
     {{"B3", "数据库备份与恢复  &B", &TMainform::B3Click},
      {"C5", "数据库清理              &C", &TMainform::C5Click},
      {"R5", "回收站…  &R", &TMainform::R5Click},
      {"N35", "-", nullptr},
      {"I1", "导入数据…  &I", &TMainform::I1Click}}},
    {"N30", "帐户管理 &L", {{"C6", "更改管理员密码  &C", &TMainform::C6Click}}},
    {"Q2", "退出系统  &Q", {{"C1", "退出 &C", &TMainform::C1Click}}},
    {"N31", "系统相关 &S",
     {{"L2", "联系作者  &L", &TMainform::L2Click}, {"N33", "关于系统  &A", &TMainform::N33Click}}},
};

// Shows a screen without modality; one already open only comes to the front.
void showScreen(FormWindow *w)
{
    if (!w)
        raiseError(QStringLiteral("The window was not created"));
    w->showWindow();
}

}

TMainform::TMainform(QWidget *owner)
    : FormWindow(owner, QStringLiteral("Mainform"), QStringLiteral("Velmoria"), QSize(690, 510), ThemedFrame)
{
    setMinimumSize(130, 50);
    setMaximumSize(800, 570);
    // A run reads the backup choice when its main window is shown.
    Tform_db_bak::setChoiceRead(false);
    move(213, 20);

    auto *layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    suiMainMenu1 = new QMenuBar(content());
    suiMainMenu1->setObjectName(QStringLiteral("suiMainMenu1"));
    suiMainMenu1->setNativeMenuBar(false);
    for (const MenuDef &m : kMenus) {
        QMenu *menu = suiMainMenu1->addMenu(QString::fromUtf8(m.caption));
        menu->setObjectName(QString::fromLatin1(m.name));
        menu->menuAction()->setObjectName(QString::fromLatin1(m.name));
        for (const MenuItem &it : m.items) {
            auto *a = new QAction(QString::fromUtf8(it.caption), menu);
            a->setObjectName(QString::fromLatin1(it.name));
            if (!it.handler)
                a->setSeparator(true);
            else
                connect(a, &QAction::triggered, this, guarded([this, h = it.handler](bool) { (this->*h)(); }));
            menu->addAction(a);
        }
    }
    theme::skinMenuBar(suiMainMenu1);
    layout->setMenuBar(suiMainMenu1);

    Panel1 = new QFrame(content());
    // The quick search over the four registers, its results over the picture.
    Quick = new QuickSearch(content(), Panel1);
    layout->addWidget(Quick);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(2);
    auto *panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(2, 2, 2, 2);
    // The background artwork, stretched to the panel; decoded when first drawn.
    Image1 = new PictureLabel(QStringLiteral("main"), Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setMinimumSize(1, 1);
    Image1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    panelLayout->addWidget(Image1);
    layout->addWidget(Panel1, 1);
    // One line under the picture, which keeps every other pixel.
    StatusBar1 = new QStatusBar(content());
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    layout->addWidget(StatusBar1);
}

void TMainform::FormCreate()
{
    session::setUserRole(2);
    // Beside the executable, or in the user's own data folder where the
    // program is installed for the whole system (made there on the first
    // start).
    const QString folder = dataFolder();
    session::setDatabasePaths(folder + QStringLiteral("data/house.mdb"), folder + QStringLiteral("data/admin.mdb"));
    const QString unmade = prepareDataFolder();
    // Several desks share one server named in option.ini; without one, this
    // desk works on its own two files.
    session::setDatabaseServer(readProfileString(optionFilePath(), QStringLiteral("database"),
                                                 QStringLiteral("server"), QString()).trimmed());
    if (!unmade.isEmpty())
        raiseError(unmade);
}

void TMainform::showDatabase()
{
    QString text;
    if (!DM || !DM->ADOConnection1) {
        text = QStringLiteral("数据库：未连接");
    } else {
        Connection *c = DM->ADOConnection1;
        const QString where = c->onServer() ? c->location() : QDir::toNativeSeparators(c->location());
        text = c->onServer() ? QStringLiteral("数据库：%1（多个工作站共用）").arg(where)
                             : QStringLiteral("数据库：本机文件 %1").arg(where);
        if (!c->connected() || !c->linkUp())
            text += QStringLiteral("，未连接");
        else if (m_reconnected)
            text += QStringLiteral("，已重新连接");
        // The idle watch of the server's connection says when it is lost and back.
        connect(c, &Connection::linkChanged, this, &TMainform::linkChanged, Qt::UniqueConnection);
    }
    // Installed for the whole system, each user's files are in his own folder.
    if (dataInUserFolder())
        text += QStringLiteral("；本用户的数据文件夹：%1").arg(QDir::toNativeSeparators(dataFolder()));
    StatusBar1->showMessage(text);
}

void TMainform::linkChanged(bool up)
{
    m_reconnected = up;
    showDatabase();
}

void TMainform::FormShow()
{
    if (flash_form)
        flash_form->hide();
    if (form_logon)
        form_logon->showModal();
    // The automatic backup choice is read now: into the backup window where
    // it was made, else by the window itself when it is made; it is made
    // here only when a backup is due at start.
    Tform_db_bak::setChoiceRead(true);
    if (Tform_db_bak *made = form_db_bak.existing())
        made->loadBackupChoice();
    else if (Tform_db_bak::savedBackupChoice() != Tform_db_bak::Choice::Begin)
        return;
    if (Tform_db_bak *w = form_db_bak.get())
        w->startupBackup();
}

void TMainform::FormClose()
{
    // Closed from the login, before the choice was read: no exit backup.
    // Then the window's own choice where it was made, else the saved one
    // (its buttons save a choice as they are clicked).
    if (!Tform_db_bak::choiceRead())
        return;
    if (!form_db_bak.existing() && Tform_db_bak::savedBackupChoice() != Tform_db_bak::Choice::End)
        return;
    if (Tform_db_bak *w = form_db_bak.get())
        w->exitBackup();
}

void TMainform::showEvent(QShowEvent *e)
{
    FormWindow::showEvent(e);
    // The show handler runs once, after the window is on screen, so that the
    // main window stands behind the login dialog.
    if (!m_showQueued) {
        m_showQueued = true;
        QTimer::singleShot(0, this, [this] { runShowHandler(); });
    }
}

void TMainform::runShowHandler()
{
    m_inShowHandler = true;
    runGuarded([this] { FormShow(); });
    m_inShowHandler = false;
    m_showDone = true;
    // Closed while the login dialog was open: the run ends now.
    if (m_closed)
        endMessageLoop();
}

void TMainform::closeEvent(QCloseEvent *e)
{
    if (m_closed) {
        e->accept();
        return;
    }
    runGuarded([this] { FormClose(); });
    m_closed = true;
    e->accept();
    if (m_inShowHandler) {
        // The show handler finishes first (the login returns, the rest of it
        // runs), then the run ends.
        if (form_logon)
            form_logon->endModal();
    } else {
        endMessageLoop();
    }
}

void TMainform::N19Click() { showScreen(form_chuzufang); }
void TMainform::N20Click() { showScreen(Form_chugoufangxinxi); }
void TMainform::N22Click() { showScreen(Form_qiouzurenxinxi); }
void TMainform::N23Click() { showScreen(Form_qiougourenxinxi); }

void TMainform::N24Click()
{
    if (session::permitted(this))
        showScreen(form_add_chuzufang);
}
void TMainform::C4Click()
{
    if (session::permitted(this))
        showScreen(Form_add_chushoufang);
}
void TMainform::R4Click()
{
    if (session::permitted(this))
        showScreen(Form_add_qiouzuren);
}
void TMainform::O3Click()
{
    if (session::permitted(this))
        showScreen(form_add_qiougouren);
}

void TMainform::w2Click() { showScreen(form_find_chuzufang); }
void TMainform::M1Click() { showScreen(Form_find_chushoufang); }
void TMainform::N26Click() { showScreen(Form_find_qiouzuren); }
void TMainform::B1Click() { showScreen(Form_find_qiougouren); }

namespace {
// A report holder that failed to be created is reported, not followed.
void preview(ReportHolder *holder)
{
    if (!holder)
        raiseError(QStringLiteral("The window was not created"));
    holder->previewReport();
}
}

void TMainform::Q1Click() { preview(Form_out_chuzufang); }
void TMainform::W3Click() { preview(Form_out_chushoufang); }
void TMainform::E2Click() { preview(Form_out_qiouzuren); }
void TMainform::B2Click() { preview(Form_out_qiougouren); }

// The history of changes prints and exports like a register.
void TMainform::H1Click()
{
    static QPointer<THistoryReport> holder;
    if (!holder)
        holder = new THistoryReport(this);
    preview(holder.data());
}
void TMainform::X5Click() { exchange::exportHistory(this); }

void TMainform::B3Click()
{
    if (session::permitted(this))
        showScreen(form_db_bak);
}
void TMainform::C5Click()
{
    if (session::permitted(this))
        showScreen(Form23);
}

void TMainform::C6Click() { showScreen(form_change_password); }

void TMainform::C1Click()
{
    if (askYesNo(this, QStringLiteral("提示"), QStringLiteral("真的要离开本系统吗？")))
        close();
}

void TMainform::L2Click() { openMailTo(supportMailAddress()); }

void TMainform::N33Click()
{
    if (Form_about)
        Form_about->showModal();
}

// The exports are open to every user; the import is behind the gate.
void TMainform::X1Click() { exchange::exportRegister(this, exchange::allRegisters().at(0)); }
void TMainform::X2Click() { exchange::exportRegister(this, exchange::allRegisters().at(1)); }
void TMainform::X3Click() { exchange::exportRegister(this, exchange::allRegisters().at(2)); }
void TMainform::X4Click() { exchange::exportRegister(this, exchange::allRegisters().at(3)); }

// The recycle bin, made at its first opening.
void TMainform::R5Click()
{
    static QPointer<Tform_recycle_bin> bin;
    if (!bin)
        bin = new Tform_recycle_bin(this);
    showScreen(bin);
}

void TMainform::I1Click()
{
    if (session::permitted(this))
        showScreen(Form_daoru);
}

// The statistics, open to every user, made at their first opening.
void TMainform::T2Click()
{
    static QPointer<TForm_tongji> stats;
    if (!stats)
        stats = new TForm_tongji(this);
    showScreen(stats);
}

void TMainform::R1Click() { daily::showReminders(this, true); }

void TMainform::R2Click() { showScreen(Form_chengjiao); }
