#include "ui/window.h"

#include "ui/frame.h"
#include "ui/keyboard.h"
#include "ui/theme.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWindow>
#include <QEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QPainter>

#ifdef VELMORIA_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace {
QPointer<QWidget> g_main;
// The start-up's makers of the windows made on first need, by instance name.
QList<QPair<QString, std::function<FormWindow *()>>> g_makers;

// Tells the X window manager that `window` belongs to `owner` (ICCCM
// WM_TRANSIENT_FOR): it keeps the window above its owner whatever the user
// clicks, and treats the two as one application. Qt writes this property
// itself only for dialogs and tool windows.
void setTransientFor(QWindow *window, QWindow *owner)
{
#ifdef VELMORIA_HAVE_XCB
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    const xcb_window_t child = static_cast<xcb_window_t>(window->winId());
    const xcb_window_t parent = static_cast<xcb_window_t>(owner->winId());
    xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE, child, XCB_ATOM_WM_TRANSIENT_FOR,
                        XCB_ATOM_WINDOW, 32, 1, &parent);
    xcb_flush(x11->connection());
#else
    Q_UNUSED(window);
    Q_UNUSED(owner);
#endif
}
}

FormWindow *FormWindow::existing(const QString &objectName)
{
    const QWidgetList tops = QApplication::allWidgets();
    for (QWidget *w : tops)
        if (w->objectName() == objectName)
            if (auto *f = qobject_cast<FormWindow *>(w))
                return f;
    return nullptr;
}

FormWindow *FormWindow::find(const QString &objectName)
{
    if (FormWindow *w = existing(objectName))
        return w;
    for (const auto &m : g_makers)
        if (m.first == objectName)
            return m.second();
    return nullptr;
}

void FormWindow::setMaker(const QString &objectName, std::function<FormWindow *()> maker)
{
    for (auto &m : g_makers)
        if (m.first == objectName) {
            m.second = std::move(maker);
            return;
        }
    g_makers.append({objectName, std::move(maker)});
}

void FormWindow::clearMakers() { g_makers.clear(); }

QStringList FormWindow::makerNames()
{
    QStringList names;
    for (const auto &m : g_makers)
        names << m.first;
    return names;
}

QWidget *FormWindow::mainWindow() { return g_main; }
void FormWindow::setMainWindow(QWidget *w) { g_main = w; }

FormWindow::FormWindow(QWidget *owner, const QString &objectName, const QString &caption, QSize clientSize,
                       int options)
    : QWidget(owner), m_options(options), m_frameArea(nullptr), m_content(new QWidget(this))
{
    setObjectName(objectName);
    setWindowTitle(caption);
    m_content->setObjectName(QStringLiteral("content_area"));
    Qt::WindowFlags f = (options & Dialog) ? Qt::Dialog : Qt::Window;
    f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    if (options & CloseAndMinimiseOnly)
        f |= Qt::WindowMinimizeButtonHint;
    else
        f |= Qt::WindowMinMaxButtonsHint | Qt::WindowSystemMenuHint;
    if (options & ThemedFrame) {
        // The native border and caption give way to the themed frame; the
        // button hints stay, they name the title bar's buttons (without the
        // customise hint, which would bring the native caption back).
        f &= ~(Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        f |= Qt::FramelessWindowHint;
        m_border = theme::BorderWidth;
        m_frameHeight = theme::TitleBarHeight;
    }
    setWindowFlags(f);
    if (options & ThemedFrame) {
        m_frameArea = new TitleBar(this, theme::Theme::DeepBlue);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, theme::ContentColour);
        setPalette(pal);
        setAutoFillBackground(true);
    } else {
        m_frameArea = new QWidget(this);
        m_frameArea->hide();
    }
    m_frameArea->setObjectName(QStringLiteral("frame_area"));
    const QSize whole(clientSize.width() + 2 * m_border, clientSize.height() + 2 * m_border + m_frameHeight);
    resize(whole);
    if (options & FixedBorder)
        setFixedSize(whole);
    layoutFrame();
    setAttribute(Qt::WA_DeleteOnClose, false);
    keyboard::install();
}

TitleBar *FormWindow::titleBar() const
{
    return (m_options & ThemedFrame) ? static_cast<TitleBar *>(m_frameArea) : nullptr;
}

void FormWindow::layoutFrame()
{
    m_frameArea->setGeometry(m_border, m_border, width() - 2 * m_border, m_frameHeight);
    m_content->setGeometry(m_border, m_border + m_frameHeight, width() - 2 * m_border,
                           height() - 2 * m_border - m_frameHeight);
}

void FormWindow::resizeEvent(QResizeEvent *e)
{
    layoutFrame();
    QWidget::resizeEvent(e);
}

bool FormWindow::event(QEvent *e)
{
    // Before the first showing (or picture) every button not given a theme of
    // its own wears the buttons' theme.
    if (e->type() == QEvent::Polish && (m_options & ThemedFrame)) {
        theme::skinButtons(this, theme::Theme::Protein);
        titleBar()->windowChanged();
    }
    return QWidget::event(e);
}

void FormWindow::paintEvent(QPaintEvent *e)
{
    if (m_border > 0) {
        QPainter p(this);
        p.setPen(theme::FrameBorder);
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    QWidget::paintEvent(e);
}

void FormWindow::changeEvent(QEvent *e)
{
    if (TitleBar *bar = titleBar()) {
        switch (e->type()) {
        case QEvent::ActivationChange:
        case QEvent::WindowTitleChange:
        case QEvent::WindowStateChange: bar->windowChanged(); break;
        default: break;
        }
    }
    if (e->type() == QEvent::WindowStateChange) {
        const auto *change = static_cast<QWindowStateChangeEvent *>(e);
        // The main window coming back brings back the windows it took down.
        if ((change->oldState() & Qt::WindowMinimized) && !isMinimized()) {
            const auto windows = std::exchange(m_minimisedWith, {});
            for (const QPointer<QWidget> &w : windows)
                if (w && w->isMinimized())
                    w->showNormal();
        }
        // A window restored by the window system gets its own limits back.
        if ((change->oldState() & Qt::WindowMaximized) && !isMaximized() && m_ownMaximum.isValid()) {
            setMaximumSize(m_ownMaximum);
            m_ownMaximum = QSize();
        }
    }
    QWidget::changeEvent(e);
}

void FormWindow::applyFrameLimits()
{
    if (!(m_options & ThemedFrame))
        return;
    setMinimumSize(minimumSize().expandedTo(QSize(125, 50)));
    if (screen() && !isMaximized())
        setMaximumSize(maximumSize().boundedTo(screen()->availableGeometry().size()));
}

void FormWindow::toggleMaximised()
{
    if (isMaximized()) {
        showNormal();
        if (m_ownMaximum.isValid()) {
            setMaximumSize(m_ownMaximum);
            m_ownMaximum = QSize();
        }
        if (m_normalGeometry.isValid())
            setGeometry(m_normalGeometry);
        return;
    }
    m_normalGeometry = geometry();
    if (QScreen *s = screen()) {
        const QRect area = s->availableGeometry();
        if (!m_ownMaximum.isValid())
            m_ownMaximum = maximumSize();
        setMaximumSize(area.size());
        setGeometry(area);
    }
    showMaximized();
}

void FormWindow::minimiseByFrame()
{
    if (this == g_main) {
        // The whole application: every other window shown goes down too.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != this && w->isVisible() && !w->isMinimized()) {
                m_minimisedWith << w;
                w->showMinimized();
            }
    }
    showMinimized();
}

void FormWindow::showWindow()
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void FormWindow::showEvent(QShowEvent *e)
{
    applyFrameLimits();
    if (!m_placed) {
        m_placed = true;
        QRect area;
        if ((m_options & CentreOnMain) && g_main && g_main->isVisible())
            area = g_main->frameGeometry();
        else if ((m_options & (CentreOnMain | CentreOnScreen)) && screen())
            area = screen()->availableGeometry();
        if (area.isValid()) {
            QRect r = frameGeometry();
            r.moveCenter(area.center());
            move(r.topLeft());
        }
    }
    if (!e->spontaneous()) {
        holdAboveMain();
        focusFirstControl();
    }
    QWidget::showEvent(e);
}

void FormWindow::holdAboveMain()
{
    // The windows are created before the main window has a native window, so
    // the owner is given at every showing. Qt clears WM_TRANSIENT_FOR of an
    // ordinary window while mapping it, so the property is written at the
    // first exposure after the mapping; the window manager follows it.
    if (!(m_options & StayOnTop) || !g_main || g_main == this || !g_main->isVisible())
        return;
    QWindow *own = windowHandle();
    QWindow *owner = g_main->windowHandle();
    if (!own || !owner)
        return;
    if (own->transientParent() != owner)
        own->setTransientParent(owner);
    m_ownerPending = true;
    if (m_ownerWatched != own) {
        m_ownerWatched = own;
        own->installEventFilter(this);
    }
}

QWidget *FormWindow::firstControl() const
{
    if (m_firstControl && m_firstControl->isEnabled() && m_firstControl->isVisibleTo(const_cast<FormWindow *>(this)))
        return m_firstControl;
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (w->window() != this || w->focusProxy())
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(const_cast<FormWindow *>(this)))
            return w;
    }
    return nullptr;
}

void FormWindow::focusFirstControl()
{
    // Each opening starts at the first control of the tab order; the window
    // takes it as its focus when it becomes active.
    if (QWidget *first = firstControl())
        first->setFocus(Qt::TabFocusReason);
}

void FormWindow::watchFocus(QWidget *w, std::function<void(QWidget *)> in, std::function<void(QWidget *)> out)
{
    m_focusIn[w] = std::move(in);
    m_focusOut[w] = std::move(out);
    w->installEventFilter(this);
}

bool FormWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Expose && m_ownerPending && watched == windowHandle()) {
        QWindow *own = windowHandle();
        if (own->isExposed() && own->transientParent()) {
            m_ownerPending = false;
            setTransientFor(own, own->transientParent());
        }
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        auto *w = qobject_cast<QWidget *>(watched);
        const auto &handlers = event->type() == QEvent::FocusIn ? m_focusIn : m_focusOut;
        const auto it = handlers.constFind(w);
        if (it != handlers.constEnd()) {
            const auto handler = it.value();
            runGuarded([&] { handler(w); });
        }
    }
    return QWidget::eventFilter(watched, event);
}
