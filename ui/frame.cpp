/*
 * Draws a themed title bar for a FormWindow and the buttons on it. Each TitleButton tracks hover
 * and a held left button to pick its picture state, and emits clicked only on a release over
 * itself. TitleBar::windowChanged creates or deletes the close, maximise, minimise and control-box
 * buttons to match the window's flags, connects them to the window's actions, and lays them out.
 * Until it runs again, the buttons keep matching the flags and maximised state it last read. The
 * bar paints left, stretched middle and right pieces, fits the caption into the room the buttons
 * leave, and moves the window while the left button is held on it.
 */
#include "ui/frame.h"

#include "ui/window.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

using namespace theme;

// --- title-bar buttons ---------------------------------------------------------------

TitleButton::TitleButton(Part part, Theme t, QWidget *parent) : QWidget(parent), m_part(part), m_theme(t)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover, true);
    setFixedSize(naturalSize(part));
}

void TitleButton::setPart(Part part)
{
    if (m_part != part) {
        m_part = part;
        update();
    }
}

// Held with the pointer outside gives Normal, so a pressed button that the pointer slides off
// loses its pressed look.
int TitleButton::state() const { return m_held && m_over ? Pressed : m_over ? MouseOver : Normal; }

void TitleButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawPixmap(0, 0, picture(m_theme, m_part, state(), size(), devicePixelRatioF()));
}

void TitleButton::enterEvent(QEnterEvent *)
{
    m_over = true;
    update();
}

void TitleButton::leaveEvent(QEvent *)
{
    m_over = false;
    update();
}

void TitleButton::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    m_held = true;
    // The over state comes from the press point itself rather than from earlier hover events.
    m_over = rect().contains(e->position().toPoint());
    update();
}

void TitleButton::mouseMoveEvent(QMouseEvent *e)
{
    const bool over = rect().contains(e->position().toPoint());
    // Repaints only when the pointer crosses the button's edge, not on every motion.
    if (over != m_over) {
        m_over = over;
        update();
    }
}

void TitleButton::mouseReleaseEvent(QMouseEvent *e)
{
    // A release is ignored unless this button saw the press, so a press begun elsewhere never
    // clicks here.
    if (e->button() != Qt::LeftButton || !m_held)
        return;
    m_held = false;
    const bool over = rect().contains(e->position().toPoint());
    m_over = over;
    update();
    // Leaving the button before release cancels the click.
    if (over)
        emit clicked();
}

// --- title bar ---------------------------------------------------------------------

TitleBar::TitleBar(FormWindow *window, Theme t) : QWidget(window), m_window(window), m_theme(t)
{
    setObjectName(QStringLiteral("title_bar"));
    setFocusPolicy(Qt::NoFocus);
    windowChanged();
}

// Maximise and Restore share one button whose part follows the window's state; other parts have no
// button.
TitleButton *TitleBar::button(Part part) const
{
    switch (part) {
    case Part::CloseButton: return m_close;
    case Part::MaximiseButton:
    case Part::RestoreButton: return m_maximise;
    case Part::MinimiseButton: return m_minimise;
    case Part::ControlBox: return m_controlBox;
    default: return nullptr;
    }
}

void TitleBar::windowChanged()
{
    const Qt::WindowFlags f = m_window->windowFlags();
    // Creates a wanted button that is missing: it is named, connected when an action is given, and
    // shown because the bar may already be visible. It deletes one that is no longer wanted and
    // leaves an existing wanted button alone, so its connection is never made twice.
    auto keep = [this](TitleButton *&b, bool wanted, Part part, const char *name, const char *accessible,
                       void (FormWindow::*action)()) {
        if (wanted && !b) {
            b = new TitleButton(part, m_theme, this);
            b->setObjectName(QString::fromLatin1(name));
            b->setAccessibleName(QString::fromLatin1(accessible));
            if (action)
                connect(b, &TitleButton::clicked, m_window, action);
            b->show();
        } else if (!wanted && b) {
            delete b;
            b = nullptr;
        }
    };
    keep(m_close, f & Qt::WindowCloseButtonHint, Part::CloseButton, "title_close", "Close", &FormWindow::closeByFrame);
    keep(m_maximise, f & Qt::WindowMaximizeButtonHint, Part::MaximiseButton, "title_maximise", "Maximise",
         &FormWindow::toggleMaximised);
    keep(m_minimise, f & Qt::WindowMinimizeButtonHint, Part::MinimiseButton, "title_minimise", "Minimise",
         &FormWindow::minimiseByFrame);
    // The control box only draws: no control-box menu is attached.
    keep(m_controlBox, f & Qt::WindowSystemMenuHint, Part::ControlBox, "title_control_box", "Control box", nullptr);
    // While the window is maximised, this button shows the restore picture.
    if (m_maximise)
        m_maximise->setPart(m_window->isMaximized() ? Part::RestoreButton : Part::MaximiseButton);
    layoutButtons();
    update();
}

void TitleBar::layoutButtons()
{
    // From the right edge leftwards: close, maximise, minimise; the control
    // box at the left end.
    int x = width() - naturalSize(Part::TitleRight).width();
    // Example: a bar 300 wide with a right piece 5 wide and three 16-wide buttons puts close at
    // 279, maximise at 261 and minimise at 243, each 2 pixels apart.
    for (TitleButton *b : {m_close, m_maximise, m_minimise}) {
        if (!b)
            continue;
        x -= b->width();
        b->move(x, TitleButtonTop);
        x -= 2;
    }
    if (m_controlBox)
        m_controlBox->move(naturalSize(Part::TitleLeft).width() - 2, TitleButtonTop);
}

int TitleBar::captionLeft() const
{
    // The caption starts 4 pixels past the control box, or at CaptionLeft when there is none.
    return m_controlBox ? m_controlBox->geometry().right() + 1 + 4 : CaptionLeft;
}

int TitleBar::captionRoom() const
{
    int right = width() - naturalSize(Part::TitleRight).width();
    for (TitleButton *b : {m_close, m_maximise, m_minimise})
        if (b)
            right = std::min(right, b->x());
    // Room runs to the leftmost button less a 4-pixel gap. On a narrow bar it can be negative, and
    // paintEvent clamps it to zero.
    return right - 4 - captionLeft();
}

QFont TitleBar::captionFont() const
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSize(8);
    return f;
}

QString TitleBar::shownCaption() const
{
    return elidedCaption(m_window->windowTitle(), QFontMetrics(captionFont()), captionRoom());
}

void TitleBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const qreal dpr = devicePixelRatioF();
    const int state = m_window->isActiveWindow() ? Active : Inactive;
    const QSize left = naturalSize(Part::TitleLeft), right = naturalSize(Part::TitleRight);
    const int h = height();
    p.drawPixmap(0, 0, picture(m_theme, Part::TitleLeft, state, QSize(left.width(), h), dpr));
    // The middle piece stretches over whatever the fixed ends leave, and it is skipped when they
    // meet or overlap.
    const int middle = width() - left.width() - right.width();
    if (middle > 0)
        p.drawPixmap(QRect(left.width(), 0, middle, h),
                     picture(m_theme, Part::TitleMiddle, state, QSize(naturalSize(Part::TitleMiddle).width(), h), dpr));
    p.drawPixmap(width() - right.width(), 0, picture(m_theme, Part::TitleRight, state, QSize(right.width(), h), dpr));
    p.setFont(captionFont());
    p.setPen(state == Active ? CaptionColour : InactiveCaptionColour);
    const QFontMetrics fm(captionFont());
    p.drawText(QRect(captionLeft(), CaptionTop, std::max(0, captionRoom()), h - CaptionTop),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shownCaption());
}

void TitleBar::resizeEvent(QResizeEvent *) { layoutButtons(); }

void TitleBar::mousePressEvent(QMouseEvent *e)
{
    // A maximised window is not dragged, so its press is not even recorded.
    if (e->button() != Qt::LeftButton || m_window->isMaximized())
        return;
    m_pressed = true;
    m_dragging = false;
    m_pressAt = e->globalPosition().toPoint();
    m_windowAt = m_window->pos();
}

void TitleBar::mouseMoveEvent(QMouseEvent *e)
{
    if (!m_pressed || m_window->isMaximized())
        return;
    const QPoint now = e->globalPosition().toPoint();
    if (!m_dragging) {
        // Motion that returns to the press point does not start a drag.
        if (now == m_pressAt)
            return;
        // The bar moves the window itself, exactly with the pointer, where
        // a window may place itself. Where it may not (Wayland) the window
        // system moves it, from the first motion of the held button on, so
        // that a double click (which does not move) still reaches the bar.
        // (A move left to the X11 window system would anchor the window
        // where the pointer stands when it takes over: the window would lag
        // behind the pointer by that first motion.)
        const bool placesItself = !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
        QWindow *handle = m_window->windowHandle();
        // Once the window system has taken the move, the bar stops tracking this press. If it
        // refuses, the bar falls back to moving the window itself.
        if (!placesItself && handle && handle->startSystemMove()) {
            m_pressed = false;
            return;
        }
        m_dragging = true;
    }
    // The window keeps its offset from the pointer: its position at the press plus the pointer's
    // travel since then.
    m_window->move(m_windowAt + (now - m_pressAt));
}

void TitleBar::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        m_pressed = false;
        m_dragging = false;
    }
}

void TitleBar::mouseDoubleClickEvent(QMouseEvent *e)
{
    // Acts as the maximise button where the window has one.
    if (e->button() == Qt::LeftButton && m_maximise) {
        // Clears the press so that motion after the double click does not drag the window it just
        // resized.
        m_pressed = false;
        m_window->toggleMaximised();
    }
}
