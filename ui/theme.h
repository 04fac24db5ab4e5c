#pragma once
// The skinned look of the system's windows: six themes, each a set of
// pictures drawn by this program (buttons, check and radio glyphs, title-bar
// pieces and title-bar buttons) and a Qt style that paints a control from
// them. A skinned control stays the standard Qt widget; only its style
// changes, so keyboard, focus and accessibility work as for any widget.
#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

class QStyle;
class QWidget;

namespace theme {

enum class Theme { Custom, MacOS, WinXP, DeepBlue, Protein, BlueGlass };
inline constexpr Theme AllThemes[] = {Theme::Custom, Theme::MacOS, Theme::WinXP,
                                     Theme::DeepBlue, Theme::Protein, Theme::BlueGlass};
QString themeName(Theme t);

// The parts a theme has pictures for.
enum class Part {
    Button,        // states: Normal, MouseOver, Pressed
    CheckBox,      // states: Selected, Cleared, DisabledSelected, DisabledCleared
    RadioButton,   // the same four
    TitleLeft,     // states: Active, Inactive
    TitleMiddle,
    TitleRight,
    CloseButton,   // title-bar buttons: Normal, MouseOver, Pressed
    ControlBox,
    HelpButton,
    MaximiseButton,
    RestoreButton, // the maximise button while the window is maximised
    MinimiseButton,
};
enum State { Normal = 0, MouseOver = 1, Pressed = 2 };
enum GlyphState { Selected = 0, Cleared = 1, DisabledSelected = 2, DisabledCleared = 3 };
enum TitleState { Active = 0, Inactive = 1 };

// The size a picture is drawn in when nothing stretches it.
QSize naturalSize(Part part);
// A theme's picture of a part in a state, `size` logical pixels drawn for a
// device pixel ratio of `dpr` (so it is crisp on a scaled screen). Pictures
// are made once per theme, part, state, size and ratio.
QPixmap picture(Theme t, Part part, int state, QSize size, qreal dpr);

// Metrics of the title bar, the same in every framed window.
inline constexpr int TitleBarHeight = 24;
inline constexpr int TitleButtonTop = 2;   // below the title bar's top
inline constexpr int CaptionTop = 4;
inline constexpr int CaptionLeft = 6;      // without a control box
inline constexpr int BorderWidth = 1;

// Colours of the frame and the skinned controls.
inline const QColor FrameBorder{0, 0, 0};
inline const QColor ContentColour{232, 232, 232};        // 15263976
inline const QColor CaptionColour{255, 255, 255};
inline const QColor InactiveCaptionColour{191, 205, 219}; // the inactive-caption colour
inline const QColor CaptionTextColour{255, 255, 255};     // the caption-text colour
inline const QColor MenuBand{214, 211, 206};              // 13554646
inline const QColor MenuSeparator{132, 130, 132};         // 8684164
inline const QColor MenuHighlight{68, 74, 160};           // 10504772
inline constexpr int MenuItemHeight = 21;
inline constexpr int MenuSeparatorHeight = 5;
inline constexpr int MenuBandWidth = 26;

// The style that paints a theme's pictures; one per theme, alive for the
// whole run.
QStyle *style(Theme t);
// Puts a control into a theme: its style and the theme it names.
void setTheme(QWidget *control, Theme t);
// The theme a control names; false when it names none.
bool themeOf(const QWidget *control, Theme *t);

// The login window's edit (black border) and the cleanup memo (border in the
// caption-text colour): themeless controls with a one-pixel border.
void setBorder(QWidget *control, const QColor &colour);

// The main menu bar and its drop-down menus in the DeepBlue menu look.
void skinMenuBar(QWidget *menuBar);

// Themes every push button of `window` (not of the windows it owns) that
// names no theme yet with `buttons`.
void skinButtons(QWidget *window, Theme buttons);

// The title-bar caption: the whole text when it fits in `room` pixels of
// `font`, else its first two bytes (one Chinese character, or two one-byte
// characters) followed by "...".
QString elidedCaption(const QString &caption, const class QFontMetrics &metrics, int room);
}
