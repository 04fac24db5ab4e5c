/*
 * Draws each theme's pictures from one table of colours and shapes, caches them, and provides the
 * Qt proxy styles that paint controls with them. A call to picture() looks up the Look for a
 * theme, sends the part to drawButton, drawGlyph, drawTitleBarPiece or drawTitleButton, and keeps
 * the result in a process-wide cache. ThemeStyle is built on Fusion and calls picture() for push
 * buttons and check and radio indicators, and paints the menu bar, menus and combo boxes itself.
 * setTheme stores the theme's name as a widget property next to its style, and themeOf reads that
 * name back, which lets skinButtons leave already-themed buttons alone. BorderStyle gives
 * themeless edits and frames a one-pixel coloured border.
 */
#include "ui/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QHash>
#include <QLinearGradient>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include <map>
#include <memory>

namespace theme {

namespace {

// What distinguishes one theme's pictures from another's: colours and a few
// shapes. Every picture is drawn from this table by the same code.
struct Look {
    // The name themeName returns; setTheme stores it and themeOf matches it, so changing it
    // changes which controls themeOf recognises.
    const char *name;
    // Title bar: a vertical gradient with a light line on top and a dark one
    // at the bottom; the inactive bar is the same in greys.
    QColor titleTop, titleMid, titleBottom;
    // Title-bar buttons: face per state and the mark drawn on it.
    QColor titleButton[3];
    // Colour of the mark on a title-bar button: the cross, the boxes, the bar or the question
    // mark.
    QColor titleMark;
    // Corner radius of a title-bar button face, in logical pixels.
    int titleButtonRadius;
    // Push buttons: top and bottom of the face per state, border, text.
    QColor buttonTop[3], buttonBottom[3];
    // buttonText colours the push-button caption and the focus mark drawn over the face.
    QColor buttonBorder, buttonText;
    // Upper limit on the push-button corner radius; drawButton and drawFocusMark also cap it at
    // half the height less one.
    int buttonRadius;
    bool gloss;  // a light sheen over the upper half
    // Check and radio glyphs: face, border, mark.
    QColor glyphTop, glyphBottom, glyphBorder, glyphMark;
    bool roundCheck;  // check boxes with rounded corners
};

// Indexed by int(Theme), so the entries must stay in the same order as the Theme enumerators. In
// each three-element array the index is the State: Normal, MouseOver, Pressed.
const Look kLooks[] = {
    {"Custom",
     {10, 36, 106}, {58, 110, 180}, {166, 202, 240},
     {{212, 208, 200}, {232, 230, 224}, {180, 176, 168}}, {0, 0, 0}, 0,
     {{236, 234, 228}, {246, 245, 240}, {200, 196, 188}}, {{206, 202, 194}, {220, 218, 210}, {222, 219, 212}},
     {64, 64, 64}, {0, 0, 0}, 0, false,
     {255, 255, 255}, {255, 255, 255}, {96, 96, 96}, {0, 0, 0}, false},
    {"MacOS",
     {236, 236, 236}, {214, 214, 214}, {188, 188, 188},
     {{226, 94, 86}, {246, 128, 118}, {176, 56, 50}}, {96, 20, 16}, 9,
     {{214, 232, 252}, {196, 224, 255}, {92, 146, 222}}, {{112, 168, 236}, {132, 188, 250}, {52, 106, 196}},
     {74, 110, 170}, {0, 0, 0}, 10, true,
     {250, 250, 250}, {206, 220, 240}, {90, 112, 150}, {28, 72, 160}, true},
    {"WinXP",
     {0, 84, 227}, {36, 118, 246}, {0, 70, 210},
     {{34, 102, 232}, {64, 136, 255}, {8, 60, 176}}, {255, 255, 255}, 3,
     {{255, 255, 255}, {255, 250, 236}, {226, 222, 208}}, {{236, 233, 216}, {248, 226, 170}, {242, 240, 232}},
     {0, 60, 116}, {0, 0, 0}, 3, false,
     {236, 236, 230}, {255, 255, 255}, {28, 81, 128}, {33, 161, 33}, false},
    {"DeepBlue",
     {92, 104, 188}, {52, 62, 148}, {24, 30, 92},
     {{64, 74, 160}, {100, 112, 204}, {26, 32, 96}}, {255, 255, 255}, 2,
     {{132, 146, 220}, {160, 174, 240}, {40, 50, 128}}, {{52, 62, 148}, {72, 84, 176}, {92, 104, 188}},
     {16, 20, 64}, {255, 255, 255}, 2, true,
     {255, 255, 255}, {212, 216, 240}, {24, 30, 92}, {24, 30, 92}, false},
    {"Protein",
     {196, 200, 208}, {150, 156, 168}, {112, 118, 130},
     {{214, 218, 226}, {240, 242, 248}, {150, 156, 168}}, {40, 44, 52}, 4,
     {{252, 252, 254}, {255, 255, 255}, {182, 186, 196}}, {{196, 200, 210}, {214, 222, 236}, {226, 228, 234}},
     {104, 110, 124}, {0, 0, 0}, 5, true,
     {255, 255, 255}, {216, 220, 228}, {104, 110, 124}, {32, 36, 44}, true},
    {"BlueGlass",
     {170, 210, 248}, {110, 168, 232}, {64, 120, 200},
     {{150, 196, 244}, {190, 224, 255}, {70, 126, 204}}, {20, 40, 90}, 4,
     {{232, 244, 255}, {244, 250, 255}, {140, 184, 236}}, {{150, 196, 244}, {176, 214, 252}, {200, 226, 252}},
     {56, 100, 168}, {0, 20, 60}, 4, true,
     {255, 255, 255}, {196, 222, 250}, {56, 100, 168}, {0, 54, 140}, true},
};

// No range check: a Theme outside the six enumerators would read past the table.
const Look &look(Theme t) { return kLooks[int(t)]; }

// Inactive title bars use this: the colour's grey level from qGray, put into all three channels.
QColor grey(const QColor &c)
{
    const int v = qGray(c.rgb());
    return QColor(v, v, v);
}

// One face: a rounded rectangle with a vertical gradient and a border, a
// sheen over its upper half where the theme has one.
void drawFace(QPainter &p, const QRectF &r, const QColor &top, const QColor &bottom, const QColor &border, qreal radius,
              bool gloss)
{
    // Moving the edges half a pixel inward puts the one-pixel border on pixel centres, so
    // antialiasing leaves it a crisp line.
    const QRectF inner = r.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(inner, radius, radius);
    QLinearGradient g(inner.topLeft(), inner.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillPath(path, g);
    if (gloss) {
        QPainterPath upper;
        // The sheen sits 1.5 pixels inside the face and covers just under its upper half, so the
        // border stays uncovered.
        const QRectF half(inner.left() + 1.5, inner.top() + 1.5, inner.width() - 3, inner.height() / 2 - 1);
        // The sheen's radius shrinks by the same inset and is clamped at zero, so a
        // square-cornered face (radius 0) gets a square sheen.
        upper.addRoundedRect(half, std::max<qreal>(0, radius - 1.5), std::max<qreal>(0, radius - 1.5));
        QLinearGradient s(half.topLeft(), half.bottomLeft());
        s.setColorAt(0, QColor(255, 255, 255, 150));
        s.setColorAt(1, QColor(255, 255, 255, 30));
        p.fillPath(upper, s);
    }
    // The border is drawn last so neither the gradient nor the sheen covers it.
    p.setPen(QPen(border, 1));
    p.drawPath(path);
}

// Any state other than Active is drawn as inactive, with every gradient colour turned grey.
void drawTitleBarPiece(QPainter &p, const Look &l, Part part, int state, QSizeF s)
{
    const bool active = state == Active;
    const QColor top = active ? l.titleTop : grey(l.titleTop);
    const QColor mid = active ? l.titleMid : grey(l.titleMid);
    const QColor bottom = active ? l.titleBottom : grey(l.titleBottom);
    // The gradient runs from the piece's top to its bottom. Left, middle and right pieces of one
    // height therefore line up when placed next to each other.
    QLinearGradient g(0, 0, 0, s.height());
    g.setColorAt(0, top);
    g.setColorAt(0.45, mid);
    g.setColorAt(1, bottom);
    p.fillRect(QRectF(QPointF(0, 0), s), g);
    // A light line along the top and a dark one along the bottom.
    p.fillRect(QRectF(0, 0, s.width(), 1), top.lighter(135));
    p.fillRect(QRectF(0, s.height() - 1, s.width(), 1), bottom.darker(140));
    // The end pieces round the bar off with a lit or shaded edge.
    if (part == Part::TitleLeft)
        p.fillRect(QRectF(0, 0, 1, s.height()), top.lighter(125));
    else if (part == Part::TitleRight)
        p.fillRect(QRectF(s.width() - 1, 0, 1, s.height()), bottom.darker(125));
}

// Draws the face from the button colour of the state, lighter at the top and darker at the bottom,
// then the part's mark. Any part not handled below gets only the face.
void drawTitleButton(QPainter &p, const Look &l, Part part, int state, QSizeF s)
{
    const QRectF r(QPointF(0, 0), s);
    // Out-of-range states are clamped to Normal..Pressed, so a glyph state such as 3 draws the
    // pressed face.
    const QColor face = l.titleButton[qBound(0, state, 2)];
    drawFace(p, r, face.lighter(115), face.darker(110), face.darker(150), l.titleButtonRadius, false);
    // The mark, in a square of a little over half the button's height.
    const qreal m = std::round(s.height() * 0.28);
    // When pressed the mark moves half a pixel right and down, so it looks pushed in.
    const QRectF box = r.adjusted(m + 1, m, -(m + 1), -m).translated(state == Pressed ? 0.5 : 0, state == Pressed ? 0.5 : 0);
    p.setPen(QPen(l.titleMark, 1.6, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    switch (part) {
    case Part::CloseButton:
        p.drawLine(box.topLeft(), box.bottomRight());
        p.drawLine(box.topRight(), box.bottomLeft());
        break;
    case Part::MaximiseButton:
        p.drawRect(box);
        p.fillRect(QRectF(box.left(), box.top(), box.width(), 2), l.titleMark);
        break;
    case Part::RestoreButton: {
        // The two overlapping windows are offset by a third of the box. The front one is filled
        // with the face colour so it hides the part of the back one it covers.
        const qreal d = box.width() / 3;
        const QRectF back = box.adjusted(d, 0, 0, -d), front = box.adjusted(0, d, -d, 0);
        p.drawRect(back);
        p.fillRect(front, face);
        p.drawRect(front);
        p.fillRect(QRectF(front.left(), front.top(), front.width(), 2), l.titleMark);
        break;
    }
    case Part::MinimiseButton:
        p.fillRect(QRectF(box.left(), box.bottom() - 2, box.width() * 0.7, 2), l.titleMark);
        break;
    case Part::HelpButton: {
        QFont f = p.font();
        // The question mark uses a bold font three pixels taller than the mark box and is centred
        // on the whole button, not on the box.
        f.setPixelSize(int(box.height() + 3));
        f.setBold(true);
        p.setFont(f);
        p.drawText(r, Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    case Part::ControlBox: {
        // A small window: frame with a title strip.
        p.drawRect(box);
        p.fillRect(QRectF(box.left(), box.top(), box.width(), box.height() / 3), l.titleMark);
        break;
    }
    default: break;
    }
}

// Only Selected and Cleared count as enabled; any other state value is drawn as a disabled glyph
// in fixed greys.
void drawGlyph(QPainter &p, const Look &l, Part part, int state, QSizeF s)
{
    const bool enabled = state == Selected || state == Cleared;
    const bool selected = state == Selected || state == DisabledSelected;
    // At the natural 13x13 size, the half-pixel inset gives a 12x12 shape with its outline on
    // pixel centres.
    const QRectF r = QRectF(QPointF(0, 0), s).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor top = l.glyphTop, bottom = l.glyphBottom, border = l.glyphBorder, mark = l.glyphMark;
    if (!enabled) {
        top = bottom = QColor(224, 224, 224);
        border = QColor(160, 160, 160);
        mark = QColor(150, 150, 150);
    }
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(QPen(border, 1));
    p.setBrush(g);
    if (part == Part::RadioButton) {
        p.drawEllipse(r);
        if (selected) {
            // The dot is inset by 0.3 of the width on each side: at 13 pixels, 3.9 per side leaves
            // a dot about 4.2 pixels across.
            const qreal d = s.width() * 0.3;
            p.setPen(Qt::NoPen);
            p.setBrush(mark);
            p.drawEllipse(r.adjusted(d, d, -d, -d));
        }
        return;
    }
    // With roundCheck the corner radius is 22% of the width (about 2.9 at 13 pixels); otherwise
    // the box is square-cornered.
    const qreal radius = l.roundCheck ? s.width() * 0.22 : 0;
    p.drawRoundedRect(r, radius, radius);
    if (selected) {
        QPainterPath tick;
        tick.moveTo(s.width() * 0.22, s.height() * 0.52);
        tick.lineTo(s.width() * 0.42, s.height() * 0.74);
        tick.lineTo(s.width() * 0.80, s.height() * 0.26);
        // The tick's stroke grows with the glyph: 0.16 x 13 ≈ 2.1 pixels at the natural size.
        p.setPen(QPen(mark, s.width() * 0.16, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    }
}

// Draws a button face with drawFace from the state's gradient colours, the theme's border colour
// and gloss; the state is clamped to 0..2.
void drawButton(QPainter &p, const Look &l, int state, QSizeF s)
{
    const int i = qBound(0, state, 2);
    // The radius is capped so short buttons stay round-ended: a radius of 10 at height 25 stays 10
    // (cap 11.5), but at height 16 becomes 7.
    const qreal radius = std::min<qreal>(l.buttonRadius, s.height() / 2 - 1);
    drawFace(p, QRectF(QPointF(0, 0), s), l.buttonTop[i], l.buttonBottom[i], l.buttonBorder, radius, l.gloss);
}

}

QString themeName(Theme t) { return QString::fromLatin1(look(t).name); }

// Also sets the indicator metrics in ThemeStyle, so changing the check-box size changes the layout
// space for both glyphs.
QSize naturalSize(Part part)
{
    switch (part) {
    case Part::Button: return {75, 25};
    case Part::CheckBox:
    case Part::RadioButton: return {13, 13};
    case Part::TitleLeft:
    case Part::TitleRight: return {6, TitleBarHeight};
    case Part::TitleMiddle: return {1, TitleBarHeight};
    // Covers every title-bar button part.
    default: return {20, 19};
    }
}

// Pictures are cached for the whole run under theme, part, state, size and exact ratio, and never
// dropped, so every new button size adds an entry. An empty size returns a null pixmap that is not
// cached.
QPixmap picture(Theme t, Part part, int state, QSize size, qreal dpr)
{
    struct Key {
        int theme, part, state, w, h;
        qreal dpr;
        bool operator<(const Key &o) const
        {
            return std::tie(theme, part, state, w, h, dpr) < std::tie(o.theme, o.part, o.state, o.w, o.h, o.dpr);
        }
    };
    static std::map<Key, QPixmap> made;
    if (size.isEmpty())
        return QPixmap();
    const Key key{int(t), int(part), state, size.width(), size.height(), dpr};
    const auto it = made.find(key);
    if (it != made.end())
        return it->second;
    // The backing store is in device pixels, rounded up: 75x25 at ratio 1.5 becomes 113x38, and
    // setDevicePixelRatio makes it paint as 75x25 logical pixels.
    QPixmap pm(QSize(qCeil(size.width() * dpr), qCeil(size.height() * dpr)));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const Look &l = look(t);
        const QSizeF s(size);
        switch (part) {
        case Part::Button: drawButton(p, l, state, s); break;
        case Part::CheckBox:
        case Part::RadioButton: drawGlyph(p, l, part, state, s); break;
        case Part::TitleLeft:
        case Part::TitleMiddle:
        case Part::TitleRight:
            // Title pieces are drawn without antialiasing, so their one-pixel edge lines fill
            // whole pixels instead of blending.
            p.setRenderHint(QPainter::Antialiasing, false);
            drawTitleBarPiece(p, l, part, state, s);
            break;
        default: drawTitleButton(p, l, part, state, s); break;
        }
    }
    // The stored QPixmap and the returned one share their data (Qt's implicit sharing), so a cache
    // hit copies no pixels.
    made.emplace(key, pm);
    return pm;
}

// Each character counts as one byte below U+0080 and two otherwise, and characters are kept while
// the total is at most two bytes.
QString elidedCaption(const QString &caption, const QFontMetrics &metrics, int room)
{
    if (metrics.horizontalAdvance(caption) <= room)
        return caption;
    // Two bytes of the caption in the system's double-byte code page: one
    // Chinese character, or two characters of one byte each.
    QString head;
    int bytes = 0;
    // Examples: "ABCD" keeps "AB"; "中文" keeps "中"; "A中" keeps only "A", because adding 中 would
    // make three bytes. Each result then gets "..." appended.
    for (const QChar c : caption) {
        const int width = c.unicode() < 0x80 ? 1 : 2;
        if (bytes + width > 2)
            break;
        head += c;
        bytes += width;
    }
    // The "..." is added even when head plus dots is wider than room; only the whole caption is
    // measured.
    return head + QStringLiteral("...");
}

// --- the styles ----------------------------------------------------------------------

namespace {

// Dynamic property name under which setTheme records the theme name that themeOf reads.
const char *const kThemeProperty = "velmoriaTheme";

// Returns the ratio of the device being painted on, so pictures match the screen scale; without a
// painter or device it uses 1.0.
qreal ratioOf(const QPainter *p) { return p && p->device() ? p->device()->devicePixelRatioF() : 1.0; }

// Paints one theme's controls: push buttons and indicators from picture(), the menu bar, menus and
// combo boxes with fixed colours. Everything else falls through to Fusion.
class ThemeStyle : public QProxyStyle {
public:
    // QProxyStyle takes ownership of the Fusion base style it is given.
    explicit ThemeStyle(Theme t) : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), m_theme(t) {}

    Theme theme() const { return m_theme; }

    // Hover attributes make Qt send State_MouseOver and repaint on hover. Without them the
    // MouseOver button picture and the lit menu-bar items would never show.
    void polish(QWidget *w) override
    {
        QProxyStyle::polish(w);
        // Combo boxes get hover too, although drawComplexControl here draws no hover state.
        if (qobject_cast<QAbstractButton *>(w) || qobject_cast<QMenuBar *>(w) || qobject_cast<QComboBox *>(w))
            w->setAttribute(Qt::WA_Hover, true);
    }

    // Indicators use the natural glyph size, which matches the 13x13 pictures drawn in
    // drawPrimitive. Menu and menu-bar margins are zero because the item sizes below already
    // include the spacing.
    int pixelMetric(PixelMetric m, const QStyleOption *o, const QWidget *w) const override
    {
        switch (m) {
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight: return naturalSize(Part::CheckBox).width();
        case PM_CheckBoxLabelSpacing:
        case PM_RadioButtonLabelSpacing: return 4;
        case PM_MenuPanelWidth: return 1;
        case PM_MenuHMargin:
        case PM_MenuVMargin:
        case PM_MenuBarPanelWidth:
        case PM_MenuBarItemSpacing:
        case PM_MenuBarVMargin:
        case PM_MenuBarHMargin: return 0;
        case PM_DefaultFrameWidth:
            // Only combo boxes get a one-pixel frame width here; other widgets keep Fusion's
            // value.
            if (qobject_cast<const QComboBox *>(w))
                return 1;
            break;
        default: break;
        }
        return QProxyStyle::pixelMetric(m, o, w);
    }

    // Menu items get a fixed height and a width built from the icon band, the padding and the
    // caption.
    QSize sizeFromContents(ContentsType type, const QStyleOption *o, const QSize &contents,
                           const QWidget *w) const override
    {
        if (type == CT_MenuItem) {
            if (const auto *mi = qstyleoption_cast<const QStyleOptionMenuItem *>(o)) {
                if (mi->menuItemType == QStyleOptionMenuItem::Separator)
                    return QSize(contents.width(), MenuSeparatorHeight);
                const QString text = mi->text;
                // The '&' mnemonic markers are removed before measuring because they are not
                // drawn.
                const int textWidth = mi->fontMetrics.horizontalAdvance(QString(text).remove(QLatin1Char('&')));
                // Width is band 26 + left padding 8 + text + 24: a caption 60 pixels wide gives an
                // item 118 x 21.
                return QSize(MenuBandWidth + 8 + textWidth + 24, MenuItemHeight);
            }
        }
        if (type == CT_MenuBarItem) {
            // Menu-bar items take Fusion's size plus 8 pixels of width, and are at least 20 pixels
            // high.
            QSize s = QProxyStyle::sizeFromContents(type, o, contents, w);
            return QSize(s.width() + 8, std::max(s.height(), 20));
        }
        return QProxyStyle::sizeFromContents(type, o, contents, w);
    }

    // Check and radio indicators are always drawn at their natural 13x13 size, centred in the
    // option rectangle, whatever that rectangle's size.
    void drawPrimitive(PrimitiveElement pe, const QStyleOption *o, QPainter *p, const QWidget *w) const override
    {
        switch (pe) {
        case PE_IndicatorCheckBox:
        case PE_IndicatorRadioButton: {
            const bool on = o->state & State_On;
            const bool enabled = o->state & State_Enabled;
            const int st = enabled ? (on ? Selected : Cleared) : (on ? DisabledSelected : DisabledCleared);
            const Part part = pe == PE_IndicatorCheckBox ? Part::CheckBox : Part::RadioButton;
            const QSize n = naturalSize(part);
            QRect r(QPoint(0, 0), n);
            r.moveCenter(o->rect.center());
            p->drawPixmap(r.topLeft(), picture(m_theme, part, st, n, ratioOf(p)));
            return;
        }
        case PE_PanelMenuBar:
            // The menu bar's panel uses the content colour, so the bar blends into the window
            // body.
            p->fillRect(o->rect, ContentColour);
            return;
        case PE_PanelMenu:
        case PE_FrameMenu:
            p->fillRect(o->rect, Qt::white);
            p->setPen(Qt::black);
            p->setBrush(Qt::NoBrush);
            p->drawRect(o->rect.adjusted(0, 0, -1, -1));
            return;
        default: break;
        }
        QProxyStyle::drawPrimitive(pe, o, p, w);
    }

    // The parts of a push button go through proxy(), so each part comes back to the overrides
    // below.
    void drawControl(ControlElement ce, const QStyleOption *o, QPainter *p, const QWidget *w) const override
    {
        switch (ce) {
        case CE_PushButton:
            // The face, the caption and, while the button has the focus, its
            // focus mark: Enter and Space act where a keyboard user sees it.
            if (const auto *b = qstyleoption_cast<const QStyleOptionButton *>(o)) {
                proxy()->drawControl(CE_PushButtonBevel, b, p, w);
                QStyleOptionButton label(*b);
                label.rect = proxy()->subElementRect(SE_PushButtonContents, b, w);
                proxy()->drawControl(CE_PushButtonLabel, &label, p, w);
                if ((b->state & State_HasFocus) && (b->state & State_Enabled))
                    drawFocusMark(*p, b->rect);
                return;
            }
            break;
        case CE_PushButtonBevel: {
            // State_On counts as pressed, so a checked toggle button keeps the pressed picture.
            const bool pressed = o->state & (State_Sunken | State_On);
            const bool over = (o->state & State_MouseOver) && (o->state & State_Enabled);
            const int st = pressed ? Pressed : over ? MouseOver : Normal;
            p->save();
            // A disabled button reuses the Normal picture, drawn at 55% opacity; save and restore
            // keep that opacity from reaching the caption.
            if (!(o->state & State_Enabled))
                p->setOpacity(0.55);
            // The picture is made at the button's full rectangle size, so each distinct button
            // size is a separate cache entry.
            p->drawPixmap(o->rect.topLeft(), picture(m_theme, Part::Button, st, o->rect.size(), ratioOf(p)));
            p->restore();
            return;
        }
        case CE_PushButtonLabel:
            if (const auto *b = qstyleoption_cast<const QStyleOptionButton *>(o)) {
                // The caption gets its colour from the theme through a copy of the option, so the
                // caller's palette is left untouched.
                QStyleOptionButton copy(*b);
                copy.palette.setColor(QPalette::ButtonText, look(m_theme).buttonText);
                // A pressed caption moves one pixel down and right to match the sunken face.
                if (b->state & (State_Sunken | State_On))
                    copy.rect.translate(1, 1);
                QProxyStyle::drawControl(ce, &copy, p, w);
                return;
            }
            break;
        case CE_MenuBarEmptyArea:
            p->fillRect(o->rect, ContentColour);
            return;
        case CE_MenuBarItem:
            if (const auto *mi = qstyleoption_cast<const QStyleOptionMenuItem *>(o)) {
                // Lit under the pointer and while its menu is open.
                const bool lit = (mi->state & (State_Selected | State_Sunken)) && (mi->state & State_Enabled);
                // Menu-bar items are drawn flat: the highlight colour with white text when lit,
                // otherwise the content colour with black text.
                p->fillRect(mi->rect, lit ? MenuHighlight : ContentColour);
                p->setPen(lit ? Qt::white : Qt::black);
                p->drawText(mi->rect, Qt::AlignCenter | Qt::TextShowMnemonic, mi->text);
                return;
            }
            break;
        case CE_MenuEmptyArea:
            p->fillRect(o->rect, Qt::white);
            return;
        case CE_MenuItem:
            if (const auto *mi = qstyleoption_cast<const QStyleOptionMenuItem *>(o)) {
                drawMenuItem(*mi, p);
                return;
            }
            break;
        default: break;
        }
        QProxyStyle::drawControl(ce, o, p, w);
    }

    // Draws the whole combo box here (white-base field, grey arrow cell, black outline and
    // triangle) instead of using Fusion's combo picture.
    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex *o, QPainter *p,
                            const QWidget *w) const override
    {
        if (cc == CC_ComboBox) {
            if (const auto *cb = qstyleoption_cast<const QStyleOptionComboBox *>(o)) {
                const QRect r = cb->rect;
                // The field is filled with the palette's Base colour, so a caller can recolour it
                // through the palette.
                p->fillRect(r, cb->palette.color(QPalette::Base));
                const QRect arrow = subControlRect(cc, o, SC_ComboBoxArrow, w);
                p->fillRect(arrow, ContentColour);
                p->setPen(Qt::black);
                p->setBrush(Qt::NoBrush);
                p->drawRect(r.adjusted(0, 0, -1, -1));
                p->drawLine(arrow.topLeft(), arrow.bottomLeft());
                // The black arrow: a small triangle pointing down.
                const QPointF c = QRectF(arrow).center();
                // The triangle's half-width is at most 4, or a third of the arrow cell if that is
                // smaller; with the 17-pixel cell it is 4.
                const qreal half = std::min(4.0, arrow.width() / 3.0);
                p->save();
                p->setRenderHint(QPainter::Antialiasing);
                p->setPen(Qt::NoPen);
                p->setBrush(Qt::black);
                const QPointF tri[3] = {{c.x() - half, c.y() - half / 2}, {c.x() + half, c.y() - half / 2},
                                        {c.x(), c.y() + half / 2 + 1}};
                p->drawPolygon(tri, 3);
                p->restore();
                // While focused, the whole edit field is filled with the highlight colour.
                if (cb->state & State_HasFocus) {
                    const QRect text = subControlRect(cc, o, SC_ComboBoxEditField, w);
                    p->fillRect(text.adjusted(1, 1, -1, -1), cb->palette.color(QPalette::Highlight));
                }
                return;
            }
        }
        QProxyStyle::drawComplexControl(cc, o, p, w);
    }

    // Both drawing and Qt's hit-testing use these rectangles, so the arrow cell that is drawn is
    // also the one that opens the list.
    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex *o, SubControl sc,
                         const QWidget *w) const override
    {
        if (cc == CC_ComboBox) {
            const QRect r = o->rect;
            // Fixed arrow-cell width in pixels.
            const int a = 17;
            switch (sc) {
            // For a 100x22 box at the origin, right() is 99, so the arrow spans x 82..98 and y
            // 1..20, just inside the outline.
            case SC_ComboBoxArrow: return QRect(r.right() - a, r.top() + 1, a, r.height() - 2);
            // Same box: the edit field starts at (2,2) and is 100 - 17 - 4 = 79 wide and 18 high.
            case SC_ComboBoxEditField: return QRect(r.left() + 2, r.top() + 2, r.width() - a - 4, r.height() - 4);
            case SC_ComboBoxFrame: return r;
            default: break;
            }
        }
        return QProxyStyle::subControlRect(cc, o, sc, w);
    }

private:
    // The focus mark of a push button, in its caption's colour: the outline
    // of the face drawn over, and a dotted rectangle inside the face.
    void drawFocusMark(QPainter &p, const QRect &r) const
    {
        const Look &l = look(m_theme);
        p.save();
        p.setBrush(Qt::NoBrush);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(l.buttonText, 1));
        const qreal radius = std::min<qreal>(l.buttonRadius, r.height() / 2 - 1);
        p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        p.setRenderHint(QPainter::Antialiasing, false);
        QPen dots(l.buttonText, 1);
        dots.setDashPattern({1, 1});
        p.setPen(dots);
        p.drawRect(r.adjusted(3, 3, -4, -4));
        p.restore();
    }

    // Every item first gets a white row with the grey band on the left; separators stop there,
    // with a one-pixel line from four pixels past the band to the right edge.
    void drawMenuItem(const QStyleOptionMenuItem &mi, QPainter *p) const
    {
        const QRect r = mi.rect;
        p->fillRect(r, Qt::white);
        const QRect band(r.left(), r.top(), MenuBandWidth, r.height());
        p->fillRect(band, MenuBand);
        if (mi.menuItemType == QStyleOptionMenuItem::Separator) {
            const int y = r.top() + r.height() / 2;
            p->fillRect(QRect(band.right() + 4, y, r.right() - band.right() - 4, 1), MenuSeparator);
            return;
        }
        const bool lit = (mi.state & State_Selected) && (mi.state & State_Enabled);
        if (lit) {
            p->fillRect(r, MenuHighlight);
            p->setPen(MenuHighlight);
            p->setBrush(Qt::NoBrush);
            p->drawRect(r.adjusted(0, 0, -1, -1));
        }
        QColor text = lit ? QColor(Qt::white) : QColor(Qt::black);
        // Disabled items use the separator grey for their text, even under the highlight.
        if (!(mi.state & State_Enabled))
            text = MenuSeparator;
        p->setPen(text);
        QString caption = mi.text;
        QString shortcut;
        // Text after a tab is taken as the shortcut and right-aligned in the same text rectangle
        // as the caption.
        const int tab = caption.indexOf(QLatin1Char('\t'));
        if (tab >= 0) {
            shortcut = caption.mid(tab + 1);
            caption.truncate(tab);
        }
        // Text starts 8 pixels past the band and stops 8 pixels before the right edge, matching
        // the padding in sizeFromContents.
        const QRect textRect = r.adjusted(MenuBandWidth + 8, 0, -8, 0);
        p->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, caption);
        if (!shortcut.isEmpty())
            p->drawText(textRect, Qt::AlignRight | Qt::AlignVCenter, shortcut);
    }

    // Chooses the Look for every picture and colour this style draws.
    Theme m_theme;
};

// A themeless control with a one-pixel border of a chosen colour.
class BorderStyle : public QProxyStyle {
public:
    // Built on Fusion, like ThemeStyle, so anything not overridden looks the same as Fusion.
    explicit BorderStyle(const QColor &c) : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), m_colour(c) {}

    int pixelMetric(PixelMetric m, const QStyleOption *o, const QWidget *w) const override
    {
        // A one-pixel frame width keeps the content just inside the single border line drawn
        // below.
        if (m == PM_DefaultFrameWidth)
            return 1;
        return QProxyStyle::pixelMetric(m, o, w);
    }
    void drawPrimitive(PrimitiveElement pe, const QStyleOption *o, QPainter *p, const QWidget *w) const override
    {
        if (pe == PE_FrameLineEdit || pe == PE_Frame) {
            p->setPen(m_colour);
            p->setBrush(Qt::NoBrush);
            p->drawRect(o->rect.adjusted(0, 0, -1, -1));
            return;
        }
        // Line edits fill their Base brush one pixel inside the edge and then draw the border, so
        // background and border do not overlap.
        if (pe == PE_PanelLineEdit) {
            p->fillRect(o->rect.adjusted(1, 1, -1, -1), o->palette.brush(QPalette::Base));
            drawPrimitive(PE_FrameLineEdit, o, p, w);
            return;
        }
        QProxyStyle::drawPrimitive(pe, o, p, w);
    }
    void drawControl(ControlElement ce, const QStyleOption *o, QPainter *p, const QWidget *w) const override
    {
        // QFrame-based widgets such as the memo get the same one-pixel border in place of Fusion's
        // shaded frame.
        if (ce == CE_ShapedFrame) {
            drawPrimitive(PE_Frame, o, p, w);
            return;
        }
        QProxyStyle::drawControl(ce, o, p, w);
    }

private:
    QColor m_colour;
};

// The styles live as long as the application; widgets hold plain pointers.
template <typename S>
S *keep(S *s)
{
    // When there is no application object yet, the style is left without a parent and nothing
    // deletes it.
    if (qApp)
        s->setParent(qApp);
    return s;
}

}

// Makes the theme's style on first use and then returns the same one each time.
QStyle *style(Theme t)
{
    // QPointer turns null when a style is deleted, for example with the application, so a later
    // call makes a new one instead of returning a dangling pointer.
    static QPointer<QStyle> styles[std::size(AllThemes)];
    QPointer<QStyle> &s = styles[int(t)];
    if (!s)
        s = keep(new ThemeStyle(t));
    return s;
}

void setTheme(QWidget *control, Theme t)
{
    // The name is stored before the style is set; skinButtons depends on it to skip buttons that
    // already have a theme.
    control->setProperty(kThemeProperty, themeName(t));
    control->setStyle(style(t));
}

// Reads back the name stored by setTheme and maps it to a theme. A name matching none of the six
// theme names gives false and leaves *t unchanged; a null t only checks.
bool themeOf(const QWidget *control, Theme *t)
{
    const QString name = control->property(kThemeProperty).toString();
    for (Theme each : AllThemes)
        if (themeName(each) == name) {
            if (t)
                *t = each;
            return true;
        }
    return false;
}

// One BorderStyle per colour, shared by all controls with that colour.
void setBorder(QWidget *control, const QColor &colour)
{
    // The cache key is QColor::rgb(), which forces the alpha to opaque, so colours that differ
    // only in alpha share one style.
    static std::map<QRgb, QPointer<QStyle>> styles;
    QPointer<QStyle> &s = styles[colour.rgb()];
    if (!s)
        s = keep(new BorderStyle(colour));
    control->setStyle(s);
}

// Only menus that exist when this is called are themed, because findChildren searches the current
// child tree (submenus included). Menus added later keep their own style.
void skinMenuBar(QWidget *menuBar)
{
    setTheme(menuBar, Theme::DeepBlue);
    for (QMenu *m : menuBar->findChildren<QMenu *>())
        setTheme(m, Theme::DeepBlue);
}

// Call setTheme on any button that needs a different theme before this; such buttons are then
// skipped.
void skinButtons(QWidget *window, Theme buttons)
{
    // findChildren searches every descendant; the window() test leaves out buttons in child
    // windows that have their own top-level window.
    for (QPushButton *b : window->findChildren<QPushButton *>())
        if (b->window() == window && !themeOf(b, nullptr))
            setTheme(b, buttons);
}
}
