// The themed frame and the skinned controls on the real windows: which
// windows wear the frame and which title-bar buttons each has, where the
// content sits, the caption and its elision, maximising, minimising,
// closing, moving by the title bar, the size limits, the pictures the
// buttons, check boxes and radio buttons show in each state, the radio
// group rule, accelerators and the main menu's metrics and colours.
#include "app/mainform.h"
#include "clients/client_windows.h"
#include "listings/listing_windows.h"
#include "maintenance/maintenance_windows.h"
#include "tests/support/startup_run.h"
#include "tests/support/ui_driver.h"
#include "ui/frame.h"
#include "ui/theme.h"
#include "ui/window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

using namespace theme;

namespace {

// The title-bar buttons of each kind of framed window.
enum Buttons { CloseMinimise, MinimiseOnly, AllFour, Unframed };

const struct {
    const char *name;
    Buttons buttons;
} kWindows[] = {
    {"Mainform", AllFour},
    {"form_logon", CloseMinimise},
    {"form_chuzufang", CloseMinimise},
    {"Form_qiouzurenxinxi", CloseMinimise},
    {"Form_chugoufangxinxi", CloseMinimise},
    {"Form_qiougourenxinxi", CloseMinimise},
    {"form_add_chuzufang", CloseMinimise},
    {"form_chuzufang_xiangxi", CloseMinimise},
    {"Form_qiouzuren_xiangxi", CloseMinimise},
    {"form_find_chuzufang", CloseMinimise},
    {"Form_find_qiouzuren", CloseMinimise},
    {"Form_add_qiouzuren", CloseMinimise},
    {"Form_add_chushoufang", CloseMinimise},
    {"Form_chushoufang_xiangxi", CloseMinimise},
    {"Form_find_chushoufang", CloseMinimise},
    {"Form_find_qiougouren", CloseMinimise},
    {"Form_qiougouren_xiangxi", CloseMinimise},
    {"form_add_qiougouren", CloseMinimise},
    {"form_db_bak", CloseMinimise},
    {"form_change_password", CloseMinimise},
    {"Form23", CloseMinimise},
    {"form_clear_londing", MinimiseOnly},
    {"Form_daoru", CloseMinimise},
    {"form_chuzufang_peidui", CloseMinimise},
    {"Form_chushoufang_peidui", CloseMinimise},
    {"Form_qiouzuren_peidui", CloseMinimise},
    {"Form_qiougouren_peidui", CloseMinimise},
    {"Form_peidui_shezhi", CloseMinimise},
    {"flash_form", Unframed},
    {"Form_about", Unframed},
    {"Form_out_chuzufang", Unframed},
    {"Form_out_chushoufang", Unframed},
    {"Form_out_qiouzuren", Unframed},
    {"Form_out_qiougouren", Unframed},
};

bool signIn(StartupRun &run)
{
    return run.run([](Tform_logon *d) { loginAsAdministrator(d, QStringLiteral("velmoria")); });
}

TitleButton *titleButton(FormWindow *w, Part part)
{
    return w->titleBar() ? w->titleBar()->button(part) : nullptr;
}

void clickTitleButton(FormWindow *w, Part part)
{
    TitleButton *b = titleButton(w, part);
    QVERIFY2(b, qPrintable(w->objectName()));
    QTest::mouseClick(b, Qt::LeftButton);
}

// A left-button drag on the title bar from `from` by `by`.
void dragTitleBar(FormWindow *w, QPoint from, QPoint by)
{
    QWidget *bar = w->titleBar();
    QTest::mousePress(bar, Qt::LeftButton, {}, from);
    QTest::mouseMove(bar, from + by);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, from + by);
}

// A double click on the title bar as the window system delivers it.
void doubleClickTitleBar(FormWindow *w, QPoint at)
{
    QWidget *bar = w->titleBar();
    QTest::mousePress(bar, Qt::LeftButton, {}, at);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, at);
    QTest::mouseDClick(bar, Qt::LeftButton, {}, at);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, at);
}

// True when `picture` (at device pixel ratio 1) lies in `image` at `at`:
// every opaque pixel of the picture equal to the image's pixel.
bool pictureAt(const QImage &image, const QImage &picture, QPoint at, int columns = -1)
{
    const int w = columns < 0 ? picture.width() : std::min(columns, picture.width());
    int compared = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb p = picture.pixel(x, y);
            if (qAlpha(p) != 255)
                continue;
            const QPoint q = at + QPoint(x, y);
            if (!image.rect().contains(q) || (image.pixel(q) & 0xFFFFFF) != (p & 0xFFFFFF))
                return false;
            ++compared;
        }
    return compared > 0;
}

// Where in `image` the picture lies, searching the left `span` columns;
// (-1,-1) when nowhere.
QPoint findPicture(const QImage &image, const QImage &picture, int span)
{
    for (int y = 0; y + picture.height() <= image.height(); ++y)
        for (int x = 0; x <= span && x + picture.width() <= image.width(); ++x)
            if (pictureAt(image, picture, QPoint(x, y)))
                return QPoint(x, y);
    return QPoint(-1, -1);
}

QImage grabbed(QWidget *w) { return w->grab().toImage().convertToFormat(QImage::Format_ARGB32); }

QImage themePicture(Theme t, Part part, int state, QSize size)
{
    return picture(t, part, state, size, 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
}

void sendEnter(QWidget *w)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QEnterEvent e(at, at, w->mapToGlobal(at));
    QApplication::sendEvent(w, &e);
}

void sendLeave(QWidget *w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

} // namespace

class TestFrame : public QObject {
    Q_OBJECT
private slots:
    void framedWindows_data();
    void framedWindows();
    void captionElision_data();
    void captionElision();
    void captionInactiveColour();
    void maximiseFillsWorkAreaAndRestores();
    void doubleClickMaximisesOnlyWithMaximiseButton();
    void dragMovesUnlessMaximised();
    void minimiseMainTakesApplication();
    void titleButtonStatesAndRelease();
    void closeHidesAndControlBoxOnlyDraws();
    void sizeLimits();
    void controlThemes();
    void buttonPictures_data();
    void buttonPictures();
    void focusedButtonShows_data();
    void focusedButtonShows();
    void glyphPictures_data();
    void glyphPictures();
    void radioGroupAndCodeSetting();
    void acceleratorsReachSkinnedButtons();
    void menuMetricsAndColours();
};

void TestFrame::framedWindows_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("buttons");
    for (const auto &w : kWindows)
        QTest::newRow(w.name) << QString::fromLatin1(w.name) << int(w.buttons);
}

void TestFrame::framedWindows()
{
    QFETCH(QString, name);
    QFETCH(int, buttons);
    StartupRun run;
    QVERIFY(signIn(run));
    FormWindow *w = FormWindow::find(name);
    QVERIFY(w);
    if (buttons == Unframed) {
        QVERIFY(!w->titleBar());
        QCOMPARE(w->content()->pos(), QPoint(0, 0));
        return;
    }
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    TitleBar *bar = w->titleBar();
    QVERIFY(bar);
    QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
    // One pixel of border round the title bar and the content; the content
    // keeps the designed client size.
    QCOMPARE(bar->geometry(), QRect(1, 1, w->width() - 2, TitleBarHeight));
    QCOMPARE(w->content()->pos(), QPoint(1, 1 + TitleBarHeight));
    QCOMPARE(w->size(), w->clientSize() + QSize(2, 2 + TitleBarHeight));
    // The buttons the window has, from the right edge leftwards: close,
    // maximise, minimise; the control box at the left end.
    TitleButton *close = bar->button(Part::CloseButton), *max = bar->button(Part::MaximiseButton),
                *min = bar->button(Part::MinimiseButton), *box = bar->button(Part::ControlBox);
    QCOMPARE(bool(close), buttons != MinimiseOnly);
    QCOMPARE(bool(max), buttons == AllFour);
    QVERIFY(min);
    QCOMPARE(bool(box), buttons == AllFour);
    QList<TitleButton *> rightToLeft;
    for (TitleButton *b : {close, max, min})
        if (b)
            rightToLeft << b;
    QVERIFY(rightToLeft.first()->geometry().right() < bar->width() - 1);
    QVERIFY(rightToLeft.first()->geometry().right() >= bar->width() - 10);
    for (int i = 1; i < rightToLeft.size(); ++i)
        QVERIFY(rightToLeft[i]->geometry().right() < rightToLeft[i - 1]->x());
    for (TitleButton *b : rightToLeft + QList<TitleButton *>{box})
        if (b) {
            QCOMPARE(b->y(), TitleButtonTop);
            QVERIFY(b->geometry().bottom() < TitleBarHeight);
            QCOMPARE(b->focusPolicy(), Qt::NoFocus);
        }
    if (box) {
        QVERIFY(box->x() < 10);
        QVERIFY(bar->captionLeft() > box->geometry().right());
    } else {
        QCOMPARE(bar->captionLeft(), CaptionLeft);
    }
    // No native caption, but the same text on the title bar; every designed
    // caption fits its window.
    QCOMPARE(bar->shownCaption(), w->windowTitle());
    // The frame colours: black border, light grey content.
    const QImage image = grabbed(w);
    QCOMPARE(QColor(image.pixel(0, w->height() / 2)), FrameBorder);
    QCOMPARE(QColor(image.pixel(w->width() - 1, 5)), FrameBorder);
    QCOMPARE(QColor(image.pixel(w->width() / 2, w->height() - 1)), FrameBorder);
    QCOMPARE(w->palette().color(QPalette::Window), ContentColour);
    w->hide();
}

void TestFrame::captionElision_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("room");
    QTest::addColumn<QString>("shown");
    const QFontMetrics fm{QFont()};
    const QString chinese = QStringLiteral("出租房信息查询系统");
    QTest::newRow("fits") << chinese << fm.horizontalAdvance(chinese) << chinese;
    QTest::newRow("one pixel short") << chinese << fm.horizontalAdvance(chinese) - 1 << QStringLiteral("出...");
    QTest::newRow("latin") << QStringLiteral("Velmoria") << 10 << QStringLiteral("Ve...");
    QTest::newRow("latin then chinese") << QStringLiteral("V出租房") << 10 << QStringLiteral("V...");
    QTest::newRow("no room") << chinese << 0 << QStringLiteral("出...");
}

void TestFrame::captionElision()
{
    QFETCH(QString, caption);
    QFETCH(int, room);
    QFETCH(QString, shown);
    QCOMPARE(elidedCaption(caption, QFontMetrics(QFont()), room), shown);
}

void TestFrame::captionInactiveColour()
{
    // The main window at its narrowest shows the first two letters of its
    // caption; a window that is not active draws its caption in the
    // inactive-caption colour.
    StartupRun run;
    QVERIFY(signIn(run));
    Mainform->toggleMaximised();
    QVERIFY(!Mainform->isMaximized());
    Mainform->resize(Mainform->minimumSize().width(), 300);
    QCOMPARE(Mainform->width(), 130);
    QCOMPARE(Mainform->titleBar()->shownCaption(), QStringLiteral("Ve..."));
    Mainform->resize(600, 300);
    QCOMPARE(Mainform->titleBar()->shownCaption(), QStringLiteral("Velmoria"));

    FormWindow *w = form_chuzufang;
    w->showWindow();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->activateWindow();
    QTRY_VERIFY(w->isActiveWindow());
    auto captionColours = [](FormWindow *w) {
        QSet<QRgb> colours;
        const QImage image = grabbed(w->titleBar());
        const int left = w->titleBar()->captionLeft();
        for (int y = CaptionTop; y < TitleBarHeight - 2; ++y)
            for (int x = left; x < left + 60; ++x)
                colours << (image.pixel(x, y) & 0xFFFFFF);
        return colours;
    };
    QVERIFY(captionColours(w).contains(CaptionColour.rgb() & 0xFFFFFF));
    QVERIFY(!captionColours(w).contains(InactiveCaptionColour.rgb() & 0xFFFFFF));
    Mainform->activateWindow();
    QTRY_VERIFY(Mainform->isActiveWindow());
    QVERIFY(!w->isActiveWindow());
    QVERIFY(captionColours(w).contains(InactiveCaptionColour.rgb() & 0xFFFFFF));
    QVERIFY(!captionColours(w).contains(CaptionColour.rgb() & 0xFFFFFF));
}

void TestFrame::maximiseFillsWorkAreaAndRestores()
{
    StartupRun run;
    QVERIFY(signIn(run));
    const QRect area = Mainform->screen()->availableGeometry();
    // Opened maximised: the work area, beyond the window's own 800 x 570.
    QVERIFY(Mainform->isMaximized());
    QCOMPARE(Mainform->geometry(), area);
    QCOMPARE(titleButton(Mainform, Part::MaximiseButton)->part(), Part::RestoreButton);
    clickTitleButton(Mainform, Part::MaximiseButton);
    QVERIFY(!Mainform->isMaximized());
    QCOMPARE(Mainform->geometry(), QRect(QPoint(213, 20), QSize(690 + 2, 510 + 2 + TitleBarHeight)));
    QCOMPARE(Mainform->maximumSize(), QSize(800, 570));
    QCOMPARE(titleButton(Mainform, Part::MaximiseButton)->part(), Part::MaximiseButton);
    clickTitleButton(Mainform, Part::MaximiseButton);
    QVERIFY(Mainform->isMaximized());
    QCOMPARE(Mainform->geometry(), area);
    clickTitleButton(Mainform, Part::MaximiseButton);
    QCOMPARE(Mainform->geometry(), QRect(QPoint(213, 20), QSize(690 + 2, 510 + 2 + TitleBarHeight)));
}

void TestFrame::doubleClickMaximisesOnlyWithMaximiseButton()
{
    StartupRun run;
    QVERIFY(signIn(run));
    // The main window: a double click on its caption acts as its maximise
    // button, both ways.
    const QPoint caption(Mainform->titleBar()->captionLeft() + 10, 10);
    doubleClickTitleBar(Mainform, caption);
    QVERIFY(!Mainform->isMaximized());
    doubleClickTitleBar(Mainform, caption);
    QVERIFY(Mainform->isMaximized());
    // Windows without a maximise button stay as they are.
    for (FormWindow *w : std::initializer_list<FormWindow *>{form_db_bak, form_chuzufang, form_clear_londing}) {
        w->showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const QRect before = w->geometry();
        doubleClickTitleBar(w, QPoint(40, 10));
        QVERIFY2(!w->isMaximized(), qPrintable(w->objectName()));
        QCOMPARE(w->geometry(), before);
        w->hide();
    }
}

void TestFrame::dragMovesUnlessMaximised()
{
    StartupRun run;
    QVERIFY(signIn(run));
    FormWindow *w = form_db_bak;
    w->showWindow();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const QPoint before = w->pos();
    dragTitleBar(w, QPoint(60, 10), QPoint(40, 30));
    QCOMPARE(w->pos(), before + QPoint(40, 30));
    // A press on a title-bar button moves nothing.
    TitleButton *min = titleButton(w, Part::MinimiseButton);
    QTest::mousePress(min, Qt::LeftButton);
    QTest::mouseMove(min, QPoint(-30, 20));
    QTest::mouseRelease(min, Qt::LeftButton, {}, QPoint(-30, 20));
    QCOMPARE(w->pos(), before + QPoint(40, 30));
    QVERIFY(!w->isMinimized());
    w->hide();

    QVERIFY(Mainform->isMaximized());
    const QRect maximised = Mainform->geometry();
    dragTitleBar(Mainform, QPoint(200, 10), QPoint(50, 60));
    QCOMPARE(Mainform->geometry(), maximised);
    QVERIFY(Mainform->isMaximized());
    // Restored, it moves.
    clickTitleButton(Mainform, Part::MaximiseButton);
    const QPoint normal = Mainform->pos();
    dragTitleBar(Mainform, QPoint(200, 10), QPoint(50, 60));
    QCOMPARE(Mainform->pos(), normal + QPoint(50, 60));
}

void TestFrame::minimiseMainTakesApplication()
{
    StartupRun run;
    QVERIFY(signIn(run));
    form_chuzufang->showWindow();
    form_change_password->showWindow();
    QVERIFY(QTest::qWaitForWindowExposed(form_change_password));
    // Another window goes down alone.
    clickTitleButton(form_chuzufang, Part::MinimiseButton);
    QVERIFY(form_chuzufang->isMinimized());
    QVERIFY(!Mainform->isMinimized());
    QVERIFY(!form_change_password->isMinimized());
    form_chuzufang->showWindow();
    QVERIFY(!form_chuzufang->isMinimized());
    // The main window takes every shown window down with it, and brings
    // them back when it comes back.
    clickTitleButton(Mainform, Part::MinimiseButton);
    QVERIFY(Mainform->isMinimized());
    QVERIFY(form_chuzufang->isMinimized());
    QVERIFY(form_change_password->isMinimized());
    QVERIFY(!form_db_bak->isVisible());
    Mainform->showMaximized();
    QVERIFY(!Mainform->isMinimized());
    QVERIFY(!form_chuzufang->isMinimized());
    QVERIFY(!form_change_password->isMinimized());
    QVERIFY(form_chuzufang->isVisible());
}

void TestFrame::titleButtonStatesAndRelease()
{
    StartupRun run;
    QVERIFY(signIn(run));
    FormWindow *w = form_chuzufang;
    w->showWindow();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    TitleButton *close = titleButton(w, Part::CloseButton);
    QVERIFY(close);
    auto shows = [&](int state) {
        return pictureAt(grabbed(close), themePicture(Theme::DeepBlue, Part::CloseButton, state, close->size()),
                         QPoint(0, 0));
    };
    QCOMPARE(close->state(), int(Normal));
    QVERIFY(shows(Normal));
    sendEnter(close);
    QCOMPARE(close->state(), int(MouseOver));
    QVERIFY(shows(MouseOver));
    QVERIFY(!shows(Normal));
    QTest::mousePress(close, Qt::LeftButton);
    QCOMPARE(close->state(), int(Pressed));
    QVERIFY(shows(Pressed));
    // Released off the button: no action, and the button is normal again.
    QTest::mouseMove(close, QPoint(-15, 5));
    QCOMPARE(close->state(), int(Normal));
    QTest::mouseRelease(close, Qt::LeftButton, {}, QPoint(-15, 5));
    sendLeave(close);
    QVERIFY(w->isVisible());
    QVERIFY(shows(Normal));
    // Released over it: the window closes.
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!w->isVisible());
}

void TestFrame::closeHidesAndControlBoxOnlyDraws()
{
    StartupRun run;
    QVERIFY(signIn(run));
    // Closing hides a window of the system; it keeps its entries.
    form_find_chuzufang->showWindow();
    auto *edit = form_find_chuzufang->findChild<QLineEdit *>();
    QVERIFY(edit);
    edit->setText(QStringLiteral("东城"));
    clickTitleButton(form_find_chuzufang, Part::CloseButton);
    QVERIFY(!form_find_chuzufang->isVisible());
    QVERIFY(FormWindow::find(QStringLiteral("form_find_chuzufang")));
    form_find_chuzufang->showWindow();
    QCOMPARE(edit->text(), QStringLiteral("东城"));
    // The main window's control box only draws.
    const QRect before = Mainform->geometry();
    clickTitleButton(Mainform, Part::ControlBox);
    QVERIFY(Mainform->isVisible());
    QVERIFY(!Mainform->isClosed());
    QCOMPARE(Mainform->geometry(), before);
    QVERIFY(!QApplication::activePopupWidget());
}

void TestFrame::sizeLimits()
{
    StartupRun run;
    QVERIFY(signIn(run));
    const QSize area = Mainform->screen()->availableGeometry().size();
    for (const auto &each : kWindows) {
        if (each.buttons == Unframed)
            continue;
        FormWindow *w = FormWindow::find(QString::fromLatin1(each.name));
        QVERIFY(w);
        if (w != Mainform && w != form_logon)
            w->showWindow();
        QVERIFY2(w->minimumWidth() >= 125 && w->minimumHeight() >= 50, each.name);
        QVERIFY2(w->maximumWidth() <= area.width() && w->maximumHeight() <= area.height(), each.name);
        if (w != Mainform)
            w->hide();
    }
    // The main window's own limits, within the frame's.
    clickTitleButton(Mainform, Part::MaximiseButton);
    QCOMPARE(Mainform->minimumSize(), QSize(130, 50));
    QCOMPARE(Mainform->maximumSize(), QSize(800, 570).boundedTo(area));
    Mainform->resize(2000, 2000);
    QCOMPARE(Mainform->size(), QSize(800, 570).boundedTo(area));
    Mainform->resize(10, 10);
    QCOMPARE(Mainform->size(), QSize(130, 50));
}

void TestFrame::controlThemes()
{
    StartupRun run;
    run.create();
    // Every button of every framed window in Protein, except the
    // rent-seeker browse window's "全部显示 &A" in DeepBlue.
    int buttons = 0;
    for (const auto &each : kWindows) {
        FormWindow *w = FormWindow::find(QString::fromLatin1(each.name));
        QVERIFY(w);
        w->ensurePolished();
        for (QPushButton *b : w->findChildren<QPushButton *>()) {
            if (b->window() != w)
                continue;
            Theme t;
            const bool exception = w == Form_qiouzurenxinxi && b->objectName() == QLatin1String("suiButton1");
            if (each.buttons == Unframed)
                continue;
            QVERIFY2(themeOf(b, &t), qPrintable(w->objectName() + QLatin1Char('.') + b->objectName()));
            QVERIFY2(t == (exception ? Theme::DeepBlue : Theme::Protein),
                     qPrintable(w->objectName() + QLatin1Char('.') + b->objectName()));
            QCOMPARE(b->style(), style(t));
            ++buttons;
        }
    }
    QVERIFY(buttons > 40);
    QCOMPARE(Form_qiougourenxinxi->findChild<QPushButton *>(QStringLiteral("suiButton1"))->style(),
             style(Theme::Protein));
    Theme t;
    for (QCheckBox *b : Form23->findChildren<QCheckBox *>()) {
        QVERIFY(themeOf(b, &t));
        QCOMPARE(t, Theme::MacOS);
    }
    QCOMPARE(Form23->findChildren<QCheckBox *>().size(), 4);
    for (QRadioButton *b : form_db_bak->findChildren<QRadioButton *>()) {
        QVERIFY(themeOf(b, &t));
        QCOMPARE(t, Theme::MacOS);
    }
    QCOMPARE(form_db_bak->findChildren<QRadioButton *>().size(), 3);
    QVERIFY(themeOf(form_logon->findChild<QComboBox *>(QStringLiteral("ComboBox_user")), &t));
    QCOMPARE(t, Theme::DeepBlue);
    QVERIFY(themeOf(Mainform->suiMainMenu1, &t));
    QCOMPARE(t, Theme::DeepBlue);
    // The login's list: black border, light grey button face, black arrow.
    auto *list = form_logon->findChild<QComboBox *>(QStringLiteral("ComboBox_user"));
    const QImage listImage = grabbed(list);
    QCOMPARE(QColor(listImage.pixel(0, list->height() / 2)), QColor(Qt::black));
    QCOMPARE(QColor(listImage.pixel(list->width() - 3, 3)), ContentColour);
    QCOMPARE(QColor(listImage.pixel(list->width() - 9, list->height() / 2)), QColor(Qt::black));
    // The login's password edit: black border.
    auto *edit = form_logon->findChild<QLineEdit *>(QStringLiteral("edit_password"));
    const QImage editImage = grabbed(edit);
    QCOMPARE(QColor(editImage.pixel(0, edit->height() / 2)), QColor(Qt::black));
    QCOMPARE(QColor(editImage.pixel(edit->width() / 2, 0)), QColor(Qt::black));
}

void TestFrame::buttonPictures_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("theme");
    QTest::newRow("Protein") << "form_chuzufang" << "suiButton1" << int(Theme::Protein);
    QTest::newRow("DeepBlue show all") << "Form_qiouzurenxinxi" << "suiButton1" << int(Theme::DeepBlue);
}

void TestFrame::buttonPictures()
{
    QFETCH(QString, window);
    QFETCH(QString, button);
    QFETCH(int, theme);
    StartupRun run;
    QVERIFY(signIn(run));
    FormWindow *w = FormWindow::find(window);
    w->showWindow();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    auto *b = w->findChild<QPushButton *>(button);
    QVERIFY(b);
    // the bare face: a focused button wears its focus mark over it
    b->clearFocus();
    // The left end of the face (the caption stands in the middle).
    auto shows = [&](int state) {
        return pictureAt(grabbed(b), themePicture(Theme(theme), Part::Button, state, b->size()), QPoint(0, 0), 10);
    };
    QVERIFY(shows(Normal));
    b->setAttribute(Qt::WA_UnderMouse, true);
    QVERIFY(shows(MouseOver));
    QVERIFY(!shows(Normal));
    b->setDown(true);
    QVERIFY(shows(Pressed));
    QVERIFY(!shows(MouseOver));
    b->setDown(false);
    b->setAttribute(Qt::WA_UnderMouse, false);
    QVERIFY(shows(Normal));
}

void TestFrame::focusedButtonShows_data()
{
    QTest::addColumn<int>("theme");
    for (Theme t : AllThemes)
        QTest::newRow(qPrintable(themeName(t))) << int(t);
}

// A push button with the focus looks plainly different from the same
// button without it, in every theme: a keyboard user sees where Enter and
// Space act. Pixels are counted that differ by more than a faint shade.
void TestFrame::focusedButtonShows()
{
    QFETCH(int, theme);
    QWidget window;
    window.resize(220, 60);
    auto *first = new QPushButton(QStringLiteral("提交登记 &A"), &window);
    auto *second = new QPushButton(QStringLiteral("关闭 &C"), &window);
    first->setGeometry(10, 14, 100, 30);
    second->setGeometry(116, 14, 100, 30);
    setTheme(first, Theme(theme));
    setTheme(second, Theme(theme));
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    second->setFocus(Qt::TabFocusReason);
    QVERIFY(second->hasFocus());
    const QImage plain = grabbed(first);
    first->setFocus(Qt::TabFocusReason);
    QVERIFY(first->hasFocus());
    const QImage focused = grabbed(first);
    QCOMPARE(focused.size(), plain.size());
    int differing = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) {
            const QRgb a = plain.pixel(x, y), b = focused.pixel(x, y);
            if (qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b)) > 120)
                ++differing;
        }
    // at least a ring's worth of the button's outline
    QVERIFY2(differing >= first->width() + first->height(), qPrintable(QString::number(differing)));
    // the focus leaves with the focus
    second->setFocus(Qt::TabFocusReason);
    QCOMPARE(grabbed(first), plain);
}

void TestFrame::glyphPictures_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("part");
    QTest::newRow("check box") << "Form23" << "CheckBox_clear_chuzufang" << int(Part::CheckBox);
    QTest::newRow("radio button") << "form_db_bak" << "suiRadioButton3" << int(Part::RadioButton);
}

void TestFrame::glyphPictures()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(int, part);
    StartupRun run;
    QVERIFY(signIn(run));
    FormWindow *w = FormWindow::find(window);
    w->showWindow();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    auto *b = w->findChild<QAbstractButton *>(control);
    QVERIFY(b);
    // Each of the four states shows its own picture and none of the others.
    const struct {
        bool checked, enabled;
        int state;
    } states[] = {{true, true, Selected}, {false, true, Cleared}, {true, false, DisabledSelected},
                  {false, false, DisabledCleared}};
    // A radio button is cleared by selecting another of its group.
    auto *other = qobject_cast<QRadioButton *>(b) ? form_db_bak->findChild<QRadioButton *>(QStringLiteral("suiRadioButton1"))
                                                  : nullptr;
    for (const auto &s : states) {
        b->setEnabled(s.enabled);
        if (other && !s.checked)
            other->setChecked(true);
        else
            b->setChecked(s.checked);
        QCOMPARE(b->isChecked(), s.checked);
        const QImage image = grabbed(b);
        for (const auto &other : states) {
            const QImage glyph = themePicture(Theme::MacOS, Part(part), other.state, naturalSize(Part(part)));
            const bool found = findPicture(image, glyph, 8) != QPoint(-1, -1);
            QVERIFY2(found == (other.state == s.state),
                     qPrintable(QStringLiteral("state %1 shows picture %2: %3").arg(s.state).arg(other.state).arg(found)));
        }
    }
    b->setEnabled(true);
}

void TestFrame::radioGroupAndCodeSetting()
{
    StartupRun run;
    QVERIFY(signIn(run));
    form_db_bak->showWindow();
    QVERIFY(QTest::qWaitForWindowExposed(form_db_bak));
    auto radio = [](int n) {
        return form_db_bak->findChild<QRadioButton *>(QStringLiteral("suiRadioButton%1").arg(n));
    };
    const QString ini = run.folder() + QStringLiteral("option.ini");
    QFile::remove(ini);
    // From code: the picture changes, the click action (writing the choice
    // to option.ini) does not run, and the others of the group clear.
    QSignalSpy clicks(radio(2), &QAbstractButton::clicked);
    radio(1)->setChecked(true);
    radio(2)->setChecked(true);
    QVERIFY(!radio(1)->isChecked());
    QCOMPARE(clicks.size(), 0);
    QVERIFY(!QFile::exists(ini));
    // By the user: the action runs and the group rule holds.
    QTest::mouseClick(radio(3), Qt::LeftButton, {}, QPoint(6, radio(3)->height() / 2));
    QVERIFY(radio(3)->isChecked());
    QVERIFY(!radio(2)->isChecked() && !radio(1)->isChecked());
    QVERIFY(QFile::exists(ini));
    // A check box toggles on a click and stays as set from code.
    Form23->showWindow();
    auto *box = Form23->findChild<QCheckBox *>(QStringLiteral("CheckBox_clear_qiouzuren"));
    QVERIFY(box);
    const bool was = box->isChecked();
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    QCOMPARE(box->isChecked(), !was);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    QCOMPARE(box->isChecked(), was);
}

void TestFrame::acceleratorsReachSkinnedButtons()
{
    StartupRun run;
    QVERIFY(signIn(run));
    // Alt+A on the rent-seeker browse window reaches "全部显示 &A" (DeepBlue);
    // Alt+F its "查询求租人信息 &F" (Protein).
    FormWindow *w = Form_qiouzurenxinxi;
    w->showWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    QSignalSpy showAll(w->findChild<QPushButton *>(QStringLiteral("suiButton1")), &QAbstractButton::clicked);
    // Sent as the window system delivers keys, so that the shortcut
    // handling sees them.
    QTest::keyClick(w->windowHandle(), Qt::Key_A, Qt::AltModifier);
    QTRY_COMPARE(showAll.size(), 1);
    QTest::keyClick(w->windowHandle(), Qt::Key_F, Qt::AltModifier);
    QTRY_VERIFY(Form_find_qiouzuren->isVisible());
    Form_find_qiouzuren->hide();
    w->hide();
    // Alt+T on the main window opens "数据库工具 &T".
    Mainform->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Mainform));
    auto *tools = Mainform->suiMainMenu1->findChild<QMenu *>(QStringLiteral("T1"));
    QVERIFY(tools);
    QTest::keyClick(Mainform->windowHandle(), Qt::Key_T, Qt::AltModifier);
    QVERIFY(QTest::qWaitFor([&] { return tools->isVisible(); }));
    QTest::keyClick(tools, Qt::Key_Escape);
    QVERIFY(QTest::qWaitFor([&] { return !tools->isVisible(); }));
}

void TestFrame::menuMetricsAndColours()
{
    StartupRun run;
    QVERIFY(signIn(run));
    auto *menu = Mainform->suiMainMenu1->findChild<QMenu *>(QStringLiteral("N18"));
    QVERIFY(menu);
    QCOMPARE(menu->style(), style(Theme::DeepBlue));
    menu->popup(Mainform->mapToGlobal(QPoint(10, 40)));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    int items = 0, separators = 0;
    for (QAction *a : menu->actions()) {
        const QRect r = menu->actionGeometry(a);
        QCOMPARE(r.height(), a->isSeparator() ? MenuSeparatorHeight : MenuItemHeight);
        ++(a->isSeparator() ? separators : items);
    }
    QCOMPARE(items, 4);
    QCOMPARE(separators, 1);
    // White with the grey band down the left, black border, the separator
    // line; the highlighted item in dark blue.
    QAction *first = menu->actions().first();
    QAction *separator = menu->actions().at(2);
    menu->setActiveAction(first);
    const QImage image = grabbed(menu);
    const QRect r0 = menu->actionGeometry(first), rs = menu->actionGeometry(separator);
    const QRect r3 = menu->actionGeometry(menu->actions().at(3));
    QCOMPARE(QColor(image.pixel(0, r3.center().y())), QColor(Qt::black));
    QCOMPARE(QColor(image.pixel(r3.left() + 5, r3.center().y())), MenuBand);
    QCOMPARE(QColor(image.pixel(r3.right() - 3, r3.top() + 2)), QColor(Qt::white));
    QCOMPARE(QColor(image.pixel(r0.right() - 3, r0.center().y())), MenuHighlight);
    QCOMPARE(QColor(image.pixel(rs.center().x(), rs.top() + MenuSeparatorHeight / 2)), MenuSeparator);
    QCOMPARE(QColor(image.pixel(rs.center().x(), rs.top())), QColor(Qt::white));
    menu->hide();
    // The bar in the content colour.
    const QImage bar = grabbed(Mainform->suiMainMenu1);
    QCOMPARE(QColor(bar.pixel(bar.width() - 3, bar.height() / 2)), ContentColour);
}

QTEST_MAIN(TestFrame)
#include "tst_frame.moc"
