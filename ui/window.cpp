#include "ui/window.h"

#include "ui/keyboard.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWindow>
#include <QEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>

#ifdef VELMORIA_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace {
QPointer<QWidget> g_main;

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

FormWindow *FormWindow::find(const QString &objectName)
{
    const QWidgetList tops = QApplication::allWidgets();
    for (QWidget *w : tops)
        if (w->objectName() == objectName)
            if (auto *f = qobject_cast<FormWindow *>(w))
                return f;
    return nullptr;
}

QWidget *FormWindow::mainWindow() { return g_main; }
void FormWindow::setMainWindow(QWidget *w) { g_main = w; }

FormWindow::FormWindow(QWidget *owner, const QString &objectName, const QString &caption, QSize clientSize,
                       int options)
    : QWidget(owner), m_options(options), m_frameArea(new QWidget(this)), m_content(new QWidget(this))
{
    setObjectName(objectName);
    setWindowTitle(caption);
    m_frameArea->setObjectName(QStringLiteral("frame_area"));
    m_frameArea->hide();
    m_content->setObjectName(QStringLiteral("content_area"));
    Qt::WindowFlags f = (options & Dialog) ? Qt::Dialog : Qt::Window;
    f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    if (options & CloseAndMinimiseOnly)
        f |= Qt::WindowMinimizeButtonHint;
    else
        f |= Qt::WindowMinMaxButtonsHint | Qt::WindowSystemMenuHint;
    setWindowFlags(f);
    resize(clientSize);
    m_content->setGeometry(0, 0, clientSize.width(), clientSize.height());
    if (options & FixedBorder)
        setFixedSize(clientSize);
    setAttribute(Qt::WA_DeleteOnClose, false);
    keyboard::install();
}

void FormWindow::setFrameHeight(int pixels)
{
    const QSize client = clientSize();
    m_frameHeight = pixels;
    m_frameArea->setVisible(pixels > 0);
    const QSize whole(client.width(), client.height() + pixels);
    if (m_options & FixedBorder)
        setFixedSize(whole);
    else
        resize(whole);
    m_frameArea->setGeometry(0, 0, whole.width(), pixels);
    m_content->setGeometry(0, pixels, client.width(), client.height());
}

void FormWindow::resizeEvent(QResizeEvent *e)
{
    m_frameArea->setGeometry(0, 0, width(), m_frameHeight);
    m_content->setGeometry(0, m_frameHeight, width(), height() - m_frameHeight);
    QWidget::resizeEvent(e);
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
