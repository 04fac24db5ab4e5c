/*
 * Adds a typing mode to QDateTimeEdit. The first plain digit or "-" starts it: the part under the
 * cursor and a base date are recorded, and the line edit's validator is taken off. Each further
 * key appends to m_typed, and showTyped rebuilds the text from the base date's parts and the typed
 * ones. Enter, Tab, leaving the picker, a click or any other key ends it through commitTyped,
 * which restores the text and validator, parses with typedDate, and then either sets the date or
 * marks the box refused and emits refused. Any later change of the date clears the refused mark.
 */
#include "ui/date_edit.h"

#include "ui/style.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QToolTip>

#include <algorithm>

namespace {
const QChar Separator = QLatin1Char('-');
constexpr int PartCount = 3;              // year, month, day
constexpr int PartDigits[PartCount] = {4, 2, 2};

// No leading zeros: 2005-3-5 gives "2005", "3" and "5", matching the yyyy-M-d display.
QStringList partsOf(const QDate &d)
{
    return {QString::number(d.year()), QString::number(d.month()), QString::number(d.day())};
}

bool isDateText(const QString &text)
{
    // Only digits and "-" count as typing; keys with empty text, such as arrows, never do.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit() || c == Separator; });
}
}

DateEdit::DateEdit(QWidget *parent) : QDateTimeEdit(parent)
{
    setDisplayFormat(QStringLiteral("yyyy-M-d"));
    setCalendarPopup(true);
    lineEdit()->installEventFilter(this);
    connect(this, &QDateTimeEdit::dateTimeChanged, this, [this] { markRefused(false); });
}

bool DateEdit::showsBlank() const
{
    return !specialValueText().isEmpty() && dateTime() == minimumDateTime();
}

int DateEdit::partAtCursor() const
{
    const QLineEdit *e = lineEdit();
    const QString text = e->text();
    // Typing starts at the year when the text is not three parts (as with the blank's special
    // text) or when the whole text is selected.
    if (text.count(Separator) != PartCount - 1 || (e->hasSelectedText() && e->selectedText() == text))
        return 0;
    const int at = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
    // The part is the number of separators before the cursor: in "2005-3-25" with the cursor at 6,
    // "2005-3" holds one, so the month.
    return std::min<int>(int(text.left(at).count(Separator)), PartCount - 1);
}

void DateEdit::selectPart(int part)
{
    if (lineEdit()->text().count(Separator) == PartCount - 1)
        setSelectedSection(sectionAt(std::clamp(part, 0, PartCount - 1)));
}

void DateEdit::beginTyping()
{
    m_typing = true;
    m_typed.clear();
    m_firstPart = partAtCursor();
    // A blank picker takes its untyped parts from today.
    m_base = showsBlank() ? QDate::currentDate() : date();
    // What is typed is shown as it is: the picker's own checks, which would
    // read it and correct it keystroke by keystroke, stay out of it until
    // the typing ends.
    m_validator = lineEdit()->validator();
    lineEdit()->setValidator(nullptr);
}

// The parts before the first typed one, what is typed, then the parts after
// it; a part begun with "-" shows what it holds, selected, until typed over.
void DateEdit::showTyped()
{
    const QStringList parts = partsOf(m_base);
    const QStringList typed = m_typed.split(Separator);
    QString shown;
    for (int i = 0; i < m_firstPart; ++i)
        shown += parts[i] + Separator;
    shown += m_typed;
    int caret = int(shown.size()), selected = 0;
    // next is the first part after the typed ones.
    int next = m_firstPart + int(typed.size());
    // Example: first part 1, base 2005-3-25, typed "4-". The pieces are ["4", ""] and next is 3,
    // so "25" is appended and selected, giving "2005-4-25" with positions 7 to 9 selected.
    if (typed.size() > 1 && typed.last().isEmpty() && next - 1 < PartCount) {
        shown += parts[next - 1];
        selected = int(parts[next - 1].size());
    }
    for (int i = next; i < PartCount; ++i)
        shown += Separator + parts[i];
    // Signals are blocked so the spin box does not read the partial text as it is set.
    const QSignalBlocker quiet(lineEdit());
    lineEdit()->setText(shown);
    if (selected > 0)
        lineEdit()->setSelection(caret, selected);
    else
        lineEdit()->setCursorPosition(caret);
}

QDate DateEdit::typedDate() const
{
    const QStringList pieces = m_typed.split(Separator);
    // Too many parts: typing "3-25-1" from the month gives 1 + 3 > 3, so no date.
    if (m_firstPart + pieces.size() > PartCount)
        return {};
    int value[PartCount] = {m_base.year(), m_base.month(), m_base.day()};
    bool dayTyped = false;
    for (int i = 0; i < pieces.size(); ++i) {
        const QString &piece = pieces[i];
        const int part = m_firstPart + i;
        if (piece.isEmpty()) {
            // "-" at the end goes on to a part that keeps what it holds
            if (i > 0 && i == pieces.size() - 1)
                continue;
            return {};
        }
        // The year needs exactly four digits, and month and day at most two: "05" as a year or
        // "012" as a month is refused.
        if (piece.size() > PartDigits[part] || (part == 0 && piece.size() != PartDigits[0]))
            return {};
        value[part] = piece.toInt();
        dayTyped = dayTyped || part == PartCount - 1;
    }
    if (value[1] < 1 || value[1] > 12)
        return {};
    // An untyped day is clamped to the month: base 2005-3-31 with month 2 typed gives 2005-2-28. A
    // typed day that cannot exist makes QDate invalid.
    if (!dayTyped)
        value[2] = std::min(value[2], QDate(value[0], value[1], 1).daysInMonth());
    return QDate(value[0], value[1], value[2]);
}

bool DateEdit::commitTyped()
{
    // With no typing under way there is nothing to take, and that counts as accepted.
    if (!m_typing)
        return true;
    m_typing = false;
    {
        const QSignalBlocker quiet(lineEdit());
        // The text is first restored from the current date, so a refused typing leaves the kept
        // date shown.
        lineEdit()->setText(showsBlank() ? specialValueText() : textFromDateTime(dateTime()));
    }
    lineEdit()->setValidator(m_validator);
    // the part where the typing began stays selected, to be typed over again
    selectPart(m_firstPart);
    const QString typed = m_typed;
    const QDate d = typedDate();
    m_typed.clear();
    // An empty typing, after Escape or backspacing everything, is accepted without change.
    if (typed.isEmpty())
        return true;
    if (!d.isValid() || d < minimumDate() || d > maximumDate()) {
        markRefused(true);
        const QString why = QStringLiteral("“%1”不是有效的日期").arg(typed);
        QToolTip::showText(mapToGlobal(QPoint(0, height())), why, this);
        Q_EMIT refused(typed);
        return false;
    }
    // The picker's time of day is kept; only the date changes.
    setDateTime(QDateTime(d, time()));
    markRefused(false);
    selectPart(m_firstPart);
    return true;
}

void DateEdit::markRefused(bool refused)
{
    // Only a real change restyles the box.
    if (m_refused == refused)
        return;
    m_refused = refused;
    style::setBoxBackground(this, refused ? style::RefusedColour : style::PlainColour);
}

void DateEdit::keyPressEvent(QKeyEvent *e)
{
    const QString text = e->text();
    // Ctrl, Alt and Meta keys pass through as shortcuts; Shift still counts as plain.
    const bool plain = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (!isReadOnly() && plain && isDateText(text)) {
        if (!m_typing)
            beginTyping();
        m_typed += text;
        showTyped();
        return;
    }
    if (m_typing) {
        switch (e->key()) {
        case Qt::Key_Backspace:
            m_typed.chop(1);
            showTyped();
            return;
        case Qt::Key_Escape:
            // Escape clears the typing, so commitTyped restores the text and returns true without
            // a change.
            m_typed.clear();
            commitTyped();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            commitTyped();
            return;
        default:
            // Any other key first takes the typing, then is handled as usual, so an arrow steps
            // the date just taken.
            commitTyped();
            break;
        }
    }
    QDateTimeEdit::keyPressEvent(e);
}

void DateEdit::mousePressEvent(QMouseEvent *e)
{
    commitTyped();
    QDateTimeEdit::mousePressEvent(e);
}

// The text itself takes the clicks: a press ends a typing, and a plain
// click (no text dragged over) selects the part under the pointer.
bool DateEdit::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == lineEdit()) {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            commitTyped();
            break;
        case QEvent::MouseButtonRelease:
            // A drag leaves a selection and is kept as it is; only a plain left click selects the
            // part under the pointer.
            if (static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton && !lineEdit()->hasSelectedText())
                selectPart(partAtCursor());
            break;
        default:
            break;
        }
    }
    return QDateTimeEdit::eventFilter(watched, e);
}

void DateEdit::focusOutEvent(QFocusEvent *e)
{
    commitTyped();
    QDateTimeEdit::focusOutEvent(e);
}

bool DateEdit::focusNextPrevChild(bool next)
{
    commitTyped();
    // QWidget's version is called instead of the spin box's, so Tab leaves the picker rather than
    // moving between its parts.
    return QWidget::focusNextPrevChild(next);
}
