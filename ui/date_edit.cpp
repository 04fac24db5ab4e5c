#include "ui/date_edit.h"

#include "ui/style.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QToolTip>

DateEdit::DateEdit(QWidget *parent) : QDateTimeEdit(parent)
{
    setDisplayFormat(QStringLiteral("yyyy-M-d"));
    setCalendarPopup(true);
    connect(this, &QDateTimeEdit::dateTimeChanged, this, [this] { markRefused(false); });
}

QDate DateEdit::parseTyped(const QString &text)
{
    static const QRegularExpression whole(QStringLiteral("^\\s*(\\d{4})-(\\d{1,2})-(\\d{1,2})\\s*$"));
    const QRegularExpressionMatch m = whole.match(text);
    if (!m.hasMatch())
        return {};
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

// What is typed is shown as it is: the picker's own checks, which would
// read it part by part and correct it as it goes, stay out of it until the
// typing ends.
void DateEdit::showTyped()
{
    const QSignalBlocker quiet(lineEdit());
    lineEdit()->setText(m_typed);
    lineEdit()->setCursorPosition(int(m_typed.size()));
}

bool DateEdit::commitTyped()
{
    if (!m_typing)
        return true;
    m_typing = false;
    {
        const QSignalBlocker quiet(lineEdit());
        lineEdit()->setText(textFromDateTime(dateTime()));
    }
    lineEdit()->setValidator(m_validator);
    const QString typed = m_typed;
    m_typed.clear();
    if (typed.trimmed().isEmpty())
        return true;
    const QDate d = parseTyped(typed);
    if (!d.isValid() || d < minimumDate() || d > maximumDate()) {
        markRefused(true);
        const QString why = QStringLiteral("“%1”不是有效的日期").arg(typed);
        QToolTip::showText(mapToGlobal(QPoint(0, height())), why, this);
        Q_EMIT refused(typed);
        return false;
    }
    setDateTime(QDateTime(d, time()));
    markRefused(false);
    return true;
}

void DateEdit::markRefused(bool refused)
{
    if (m_refused == refused)
        return;
    m_refused = refused;
    style::setBoxBackground(this, refused ? style::RefusedColour : style::PlainColour);
}

void DateEdit::keyPressEvent(QKeyEvent *e)
{
    const QString text = e->text();
    const bool plain = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const bool dateChar = !text.isEmpty() && (text.at(0).isDigit() || text.at(0) == QLatin1Char('-'));
    if (!isReadOnly() && plain && dateChar) {
        if (!m_typing) {
            m_typing = true;
            m_typed.clear();
            m_validator = lineEdit()->validator();
            lineEdit()->setValidator(nullptr);
        }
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
            m_typed.clear();
            commitTyped();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            commitTyped();
            return;
        default:
            commitTyped();
            break;
        }
    }
    QDateTimeEdit::keyPressEvent(e);
}

void DateEdit::focusOutEvent(QFocusEvent *e)
{
    commitTyped();
    QDateTimeEdit::focusOutEvent(e);
}

bool DateEdit::focusNextPrevChild(bool next)
{
    commitTyped();
    return QWidget::focusNextPrevChild(next);
}
