#pragma once
// The styling values of the system's windows, in one place: the focus
// highlight of free-text boxes, the content background, the count figures,
// the search heading and hint lines and the masked password edits. The
// themed controls and the main menu are in ui/theme.h.
#include <QColor>
#include <QFont>
#include <QStringList>
#include <QString>

#include <optional>

class QAbstractButton;
class QComboBox;
class QFontMetrics;
class QLabel;
class QLineEdit;

class QWidget;

namespace style {
// Free-text boxes: money green (C0DCC0, 12639424) while focused, white
// (FFFFFF, 16777215) otherwise.
inline const QColor FocusColour{0xC0, 0xDC, 0xC0};
inline const QColor PlainColour{0xFF, 0xFF, 0xFF};
// A date picker whose typed date was refused.
inline const QColor RefusedColour{0xFF, 0xC8, 0xC8};
// The background of the screens' content area.
inline const QColor ContentColour{232, 232, 232};

// The cleanup's warning: red text.
inline const QColor WarningColour{0xFF, 0x00, 0x00};

// The application's style: the platform's own, except that the menu bar's
// and tool bars' overflow arrows are drawn from the style when first shown,
// not made with the bar: making one loads every image format plugin.
void installApplicationStyle();

// The base colour of an edit or memo.
void setBoxBackground(QWidget *box, const QColor &colour);
// The focus highlight of a free-text box.
void showFocusHighlight(QWidget *box, bool focused);
// A drop-down list of the screens in the platform's look with its arrow
// button narrowed and its text margins tightened, so that its items have
// the room of the box less 20 pixels.
void tightList(QComboBox *box);
// The width a tight list needs to show the widest of `items` whole.
int tightListWidth(const QStringList &items, const QFontMetrics &metrics);

// `plain` narrowed (down to three quarters of its width) so that `text`
// fits in `room` pixels; none when it fits as it is.
std::optional<QFont> condensedToFit(const QFont &plain, const QString &text, int room);
// Shows `text` on a check box whole within its `room` pixels: condensed
// where needed, and then also as its tooltip.
void fitCaption(QAbstractButton *box, const QString &text, int room);

// A password edit showing "*" for each character.
void maskPassword(QLineEdit *edit);

// The cleanup's read-only warning memo: red 12-pixel SimSun on the system's
// button-highlight colour.
void warningMemo(QWidget *memo);
// The wait window's message: black 13-pixel SimSun, centred.
void waitMessage(QLabel *label);

// A running count figure (the counts of the browse and search windows).
QString countFigure();
// The bold heading over the search criteria.
QString heading();
// The two-line hint under a search window's buttons.
QString hintLine();
}
