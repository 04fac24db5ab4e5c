#include "app/startup.h"

#include "exchange/deals_export.h"
#include "platform/fonts.h"
#include "platform/guard.h"
#include "platform/language.h"
#include "platform/msgbox.h"
#include "ui/art.h"
#include "ui/style.h"

#include <QApplication>
#include <QLocale>
#include <QFont>
#include <QScreen>

namespace {
bool g_inLoop = false;

std::function<void(const QString &)> &observer()
{
    static std::function<void(const QString &)> o;
    return o;
}

void created(const QString &instance)
{
    if (observer())
        observer()(instance);
}

// Creates one window: construction and create handler each run guarded, so
// a failing window is reported and the start-up goes on with the next.
template <typename T>
void createWindow(T *&instance, QWidget *owner, const char *name)
{
    runGuarded([&] { instance = new T(owner); });
    if (instance) {
        if constexpr (requires(T *t) { t->FormCreate(); })
            runGuarded([&] { instance->FormCreate(); });
    }
    created(QString::fromLatin1(name));
}

// Gives a window its maker: the window is made on its first use (from the
// program or by its instance name), with its owner and create handler as
// the start-up would have made it. A construction that fails raises its
// error to the handler that needed the window; an error of the create
// handler is shown and the window is kept, as at start-up.
template <typename T>
void makeOnDemand(LazyWindow<T> &instance, QWidget *owner, const char *name)
{
    const QString instanceName = QString::fromLatin1(name);
    instance.setMaker([owner, instanceName] {
        auto *w = new T(owner);
        if constexpr (requires(T *t) { t->FormCreate(); })
            runGuarded([&] { w->FormCreate(); });
        created(instanceName);
        return w;
    });
    FormWindow::setMaker(instanceName, [&instance]() -> FormWindow * { return instance.get(); });
}

template <typename T>
void destroy(T *&instance)
{
    delete instance;
    instance = nullptr;
}

template <typename T>
void destroy(LazyWindow<T> &instance)
{
    instance.destroy();
}
}

void setStartupObserver(std::function<void(const QString &)> o) { observer() = std::move(o); }

void setupFonts()
{
    installFaceSubstitutions();
    // The windows' sizes were made in pixels for this face at 9 points on a
    // screen of 96 dots per inch: 12 pixels, whatever the screen's density,
    // so that every caption and item keeps the room it was given.
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(12);
    QApplication::setFont(f);
}

void setupLanguage(QApplication &app)
{
    // The interface is Chinese: Qt's own texts (message box buttons, the
    // calendar of the date pickers) follow it where a translation is installed.
    Q_UNUSED(app);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    installQtTranslations();
}

void createStartupWindows(QApplication &app)
{
    initArtResources();
    // The main window's artwork is decoded beside the rest of the start-up.
    prepareArtPicture(QStringLiteral("main"));
    setupFonts();
    style::installApplicationStyle();
    // The run ends when the main window closes, not with the last window.
    app.setQuitOnLastWindowClosed(false);

    createWindow(flash_form, nullptr, "flash_form");
    if (flash_form)
        flash_form->showAndPaint();
    setupLanguage(app);

    setApplicationTitle(QStringLiteral("Velmoria"));
    app.setWindowIcon(artPicture(QStringLiteral("icon")));

    createWindow(Mainform, nullptr, "Mainform");
    FormWindow::setMainWindow(Mainform);
    QWidget *owner = Mainform;

    runGuarded([] { DM = new TDM(); });
    if (DM)
        runGuarded([] { DM->DataModuleCreate(); });
    if (Mainform)
        Mainform->showDatabase();
    created(QStringLiteral("DM"));

    createWindow(form_logon, owner, "form_logon");
    makeOnDemand(form_chuzufang, owner, "form_chuzufang");
    makeOnDemand(Form_qiouzurenxinxi, owner, "Form_qiouzurenxinxi");
    makeOnDemand(Form_chugoufangxinxi, owner, "Form_chugoufangxinxi");
    makeOnDemand(Form_qiougourenxinxi, owner, "Form_qiougourenxinxi");
    makeOnDemand(form_add_chuzufang, owner, "form_add_chuzufang");
    makeOnDemand(form_chuzufang_xiangxi, owner, "form_chuzufang_xiangxi");
    makeOnDemand(Form_qiouzuren_xiangxi, owner, "Form_qiouzuren_xiangxi");
    makeOnDemand(form_find_chuzufang, owner, "form_find_chuzufang");
    makeOnDemand(Form_find_qiouzuren, owner, "Form_find_qiouzuren");
    makeOnDemand(Form_add_qiouzuren, owner, "Form_add_qiouzuren");
    makeOnDemand(Form_add_chushoufang, owner, "Form_add_chushoufang");
    makeOnDemand(Form_chushoufang_xiangxi, owner, "Form_chushoufang_xiangxi");
    makeOnDemand(Form_find_chushoufang, owner, "Form_find_chushoufang");
    makeOnDemand(Form_find_qiougouren, owner, "Form_find_qiougouren");
    makeOnDemand(Form_qiougouren_xiangxi, owner, "Form_qiougouren_xiangxi");
    makeOnDemand(form_add_qiougouren, owner, "form_add_qiougouren");
    makeOnDemand(form_db_bak, owner, "form_db_bak");
    // An ordinary window, not kept above the main window.
    makeOnDemand(form_change_password, nullptr, "form_change_password");
    makeOnDemand(Form23, owner, "Form23");
    makeOnDemand(form_clear_londing, owner, "form_clear_londing");
    makeOnDemand(Form_out_chuzufang, owner, "Form_out_chuzufang");
    makeOnDemand(Form_out_chushoufang, owner, "Form_out_chushoufang");
    makeOnDemand(Form_out_qiouzuren, owner, "Form_out_qiouzuren");
    makeOnDemand(Form_out_qiougouren, owner, "Form_out_qiougouren");
    makeOnDemand(Form_about, owner, "Form_about");
    makeOnDemand(Form_daoru, owner, "Form_daoru");
    // The matching windows and their settings.
    makeOnDemand(form_chuzufang_peidui, owner, "form_chuzufang_peidui");
    makeOnDemand(Form_chushoufang_peidui, owner, "Form_chushoufang_peidui");
    makeOnDemand(Form_qiouzuren_peidui, owner, "Form_qiouzuren_peidui");
    makeOnDemand(Form_qiougouren_peidui, owner, "Form_qiougouren_peidui");
    makeOnDemand(Form_peidui_shezhi, owner, "Form_peidui_shezhi");
    // The daily work: follow-ups, viewings, deals and reminders.
    makeOnDemand(Form_chuzufang_genjin, owner, "Form_chuzufang_genjin");
    makeOnDemand(Form_chushoufang_genjin, owner, "Form_chushoufang_genjin");
    makeOnDemand(Form_qiouzuren_genjin, owner, "Form_qiouzuren_genjin");
    makeOnDemand(Form_qiougouren_genjin, owner, "Form_qiougouren_genjin");
    makeOnDemand(Form_genjin_bianji, owner, "Form_genjin_bianji");
    makeOnDemand(Form_kanfang_bianji, owner, "Form_kanfang_bianji");
    makeOnDemand(Form_chengjiao_bianji, owner, "Form_chengjiao_bianji");
    makeOnDemand(Form_chengjiao, owner, "Form_chengjiao");
    makeOnDemand(Form_tixing, owner, "Form_tixing");
    exchange::installDealsExport();
    // The windows' ways into the matching and the daily work, which find
    // their windows by name and so make them when first used.
    matching::installOpeners();
    daily::installHooks();
}

void makeEveryWindow()
{
    for (const QString &name : FormWindow::makerNames())
        runGuarded([&] { FormWindow::find(name); });
}

void showMainWindow()
{
    if (!Mainform)
        return;
    // Opened maximised as by the title bar's maximise button: the work area,
    // also where no window manager maximises it.
    if (!Mainform->isMaximized())
        Mainform->toggleMaximised();
    Mainform->show();
}

int runMessageLoop(QApplication &app)
{
    if (!Mainform)
        return 1;
    showMainWindow();
    g_inLoop = true;
    const int code = app.exec();
    g_inLoop = false;
    return code;
}

void endMessageLoop()
{
    if (g_inLoop)
        QCoreApplication::exit(0);
}

void destroyStartupWindows()
{
    destroy(Form_tixing);
    destroy(Form_chengjiao);
    destroy(Form_chengjiao_bianji);
    destroy(Form_kanfang_bianji);
    destroy(Form_genjin_bianji);
    destroy(Form_qiougouren_genjin);
    destroy(Form_qiouzuren_genjin);
    destroy(Form_chushoufang_genjin);
    destroy(Form_chuzufang_genjin);
    destroy(Form_peidui_shezhi);
    destroy(Form_qiougouren_peidui);
    destroy(Form_qiouzuren_peidui);
    destroy(Form_chushoufang_peidui);
    destroy(form_chuzufang_peidui);
    destroy(Form_daoru);
    destroy(Form_about);
    destroy(Form_out_qiougouren);
    destroy(Form_out_qiouzuren);
    destroy(Form_out_chushoufang);
    destroy(Form_out_chuzufang);
    destroy(form_clear_londing);
    destroy(Form23);
    destroy(form_change_password);
    destroy(form_db_bak);
    destroy(form_add_qiougouren);
    destroy(Form_qiougouren_xiangxi);
    destroy(Form_find_qiougouren);
    destroy(Form_find_chushoufang);
    destroy(Form_chushoufang_xiangxi);
    destroy(Form_add_chushoufang);
    destroy(Form_add_qiouzuren);
    destroy(Form_find_qiouzuren);
    destroy(form_find_chuzufang);
    destroy(Form_qiouzuren_xiangxi);
    destroy(form_chuzufang_xiangxi);
    destroy(form_add_chuzufang);
    destroy(Form_qiougourenxinxi);
    destroy(Form_chugoufangxinxi);
    destroy(Form_qiouzurenxinxi);
    destroy(form_chuzufang);
    destroy(form_logon);
    destroy(DM);
    FormWindow::clearMakers();
    FormWindow::setMainWindow(nullptr);
    destroy(Mainform);
    destroy(flash_form);
}
