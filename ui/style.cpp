/*
 * Shared look for the application's widgets. An application proxy style defers two toolbar
 * extension icons. Palette helpers set box backgrounds and the focus highlight. A narrow combo-box
 * style comes with its width calculation. Captions are fitted by condensing the font horizontally,
 * and fixed fonts, colours and style-sheet texts serve particular controls.
 * installApplicationStyle and tightList create styles that last for the run; the other helpers
 * change one widget's palette, font or style.
 */
#include "ui/style.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QIconEngine>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QProxyStyle>
#include <QStringList>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QWidget>

namespace style {

namespace {
// A standard icon of a style, asked of the style when first painted or
// measured.
class DeferredIcon : public QIconEngine {
public:
    // Only the style and the icon kind are kept; nothing is asked of the style until an icon
    // method runs.
    DeferredIcon(QStyle *style, QStyle::StandardPixmap which) : m_style(style), m_which(which) {}
    void paint(QPainter *p, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(p, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    // Reports non-null without asking the style, so the icon counts as set before it is ever made.
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("deferred"); }
    QIconEngine *clone() const override { return new DeferredIcon(*this); }

private:
    // The style is asked at most once per engine object; later calls return the kept icon.
    const QIcon &icon()
    {
        if (!m_made) {
            m_icon = m_style->standardIcon(m_which);
            m_made = true;
        }
        return m_icon;
    }
    QStyle *m_style;
    QStyle::StandardPixmap m_which;
    QIcon m_icon;
    bool m_made = false;
};

class ApplicationStyle : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap which, const QStyleOption *o, const QWidget *w) const override
    {
        // Only the two toolbar extension icons are deferred; every other icon comes straight from
        // the proxy's base.
        if (which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton)
            return QIcon(new DeferredIcon(baseStyle(), which));
        return QProxyStyle::standardIcon(which, o, w);
    }
};
}

void installApplicationStyle() { QApplication::setStyle(new ApplicationStyle); }

void setBoxBackground(QWidget *box, const QColor &colour)
{
    if (!box)
        return;
    QPalette p = box->palette();
    p.setColor(QPalette::Base, colour);
    box->setPalette(p);
}

void showFocusHighlight(QWidget *box, bool focused) { setBoxBackground(box, focused ? FocusColour : PlainColour); }

namespace {
// The arrow button's width and the frame's, in pixels.
constexpr int ArrowWidth = 13;
// With these values, ListChrome is 13 + 2×2 + 1 + 2 = 20 pixels.
constexpr int FrameWidth = 2;
// What a list's box keeps besides its text: the arrow, the frame on both
// sides, a pixel before the text and the pixel the label keeps clear on
// each side.
constexpr int ListChrome = ArrowWidth + 2 * FrameWidth + 1 + 2;

class TightListStyle : public QProxyStyle {
public:
    // Built on Fusion and changing only the combo box's arrow and edit field rectangles.
    TightListStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex *o, SubControl sc, const QWidget *w) const override
    {
        if (cc == CC_ComboBox && (sc == SC_ComboBoxArrow || sc == SC_ComboBoxEditField)) {
            const QRect r = o->rect;
            // Example: for a 100×20 box at (0,0), the arrow spans x 87 to 99 and y -2 over 24
            // rows, and the edit field starts at (3,2) and is 82 by 16.
            QRect part = sc == SC_ComboBoxArrow
                             ? QRect(r.right() - ArrowWidth + 1, r.top() - 2, ArrowWidth, r.height() + 4)
                             : QRect(r.left() + FrameWidth + 1, r.top() + FrameWidth,
                                     r.width() - ArrowWidth - 2 * FrameWidth - 1, r.height() - 2 * FrameWidth);
            // While the box is pressed or its list is open, the text field shifts one pixel down
            // and right.
            if (sc == SC_ComboBoxEditField && (o->state & (State_Sunken | State_On)))
                part.translate(1, 1);
            // visualRect mirrors both parts for right-to-left layouts.
            return visualRect(o->direction, r, part);
        }
        return QProxyStyle::subControlRect(cc, o, sc, w);
    }
};
}

void tightList(QComboBox *box)
{
    // One style serves all tight lists; it is parented to the application, so it is deleted with
    // it.
    static TightListStyle *style = [] {
        auto *s = new TightListStyle;
        s->setParent(qApp);
        return s;
    }();
    box->setStyle(style);
}

int tightListWidth(const QStringList &items, const QFontMetrics &metrics)
{
    int widest = 0;
    for (const QString &item : items)
        widest = std::max(widest, metrics.horizontalAdvance(item));
    // Example: a widest item of 60 pixels gives a width of 80.
    return widest + ListChrome;
}

std::optional<QFont> condensedToFit(const QFont &plain, const QString &text, int room)
{
    const int wide = QFontMetrics(plain).horizontalAdvance(text);
    // Text that already fits, or has no width, needs no condensing and gives nullopt.
    if (wide <= room || wide <= 0)
        return std::nullopt;
    QFont condensed = plain;
    // The stretch starts near room/wide and steps down to 75 (room 90, width 100 starts at 90); if
    // even 75 does not fit, the 75 font is returned anyway.
    for (int stretch = std::max(75, 100 * room / wide); stretch >= 75; --stretch) {
        condensed.setStretch(stretch);
        if (QFontMetrics(condensed).horizontalAdvance(text) <= room)
            break;
    }
    return condensed;
}

void fitCaption(QAbstractButton *box, const QString &text, int room)
{
    QFont plain = box->font();
    // AnyStretch makes the measurement start from the unstretched font, not from a stretch left by
    // an earlier fit.
    plain.setStretch(QFont::AnyStretch);
    const std::optional<QFont> condensed = condensedToFit(plain, text, room);
    box->setFont(condensed ? *condensed : plain);
    // The full caption appears as a tooltip only when the font was condensed; otherwise any old
    // tooltip is cleared.
    box->setToolTip(condensed ? text : QString());
    box->setText(text);
}

void maskPassword(QLineEdit *edit)
{
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
}

namespace {
QFont simSun(int pixels)
{
    QFont f(QStringLiteral("宋体"));
    // The size is given in pixels rather than points.
    f.setPixelSize(pixels);
    return f;
}
}

void warningMemo(QWidget *memo)
{
    memo->setFont(simSun(12));
    QPalette p = memo->palette();
    p.setColor(QPalette::Text, WarningColour);
    // The background comes from the application palette's Light role, not the memo's own palette.
    p.setColor(QPalette::Base, QApplication::palette().color(QPalette::Light));
    memo->setPalette(p);
}

void waitMessage(QLabel *label)
{
    label->setFont(simSun(13));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(p);
    label->setAlignment(Qt::AlignCenter);
}

// These return style-sheet text only; nothing is applied here.
QString countFigure() { return QStringLiteral("color: #b00000; font-weight: bold; padding-right: 4px;"); }

QString heading() { return QStringLiteral("font-weight: bold;"); }

QString hintLine() { return QStringLiteral("color: #303080;"); }
}
