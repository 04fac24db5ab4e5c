/*
 * Puts two keyboard conventions into force through event filters. One filter on the application
 * sees every key press but acts only at the step where the press reaches the focused widget. There
 * it turns Enter on a push button into a click, and Ctrl+Tab in an editable plain-text memo that
 * passes Tab on into a typed tab. A second filter, set up per field, turns Enter in that field
 * into a click of a chosen button. install must run once the application exists.
 */
#include "ui/keyboard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace {

// Return and the keypad's Enter count alike because the keypad modifier is masked out: keypad
// Enter alone is true, while Shift+Return is false.
bool isEnter(const QKeyEvent *key)
{
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

class Conventions : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        auto *key = static_cast<QKeyEvent *>(event);
        // The key goes to the focused control first; only that step counts.
        if (watched != QApplication::focusWidget())
            return QObject::eventFilter(watched, event);
        // The keypad modifier is masked here too, so the Ctrl+Tab test requires Ctrl alone.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;

        if (isEnter(key)) {
            if (auto *button = qobject_cast<QPushButton *>(watched)) {
                // A held key presses once, as a held mouse button does.
                if (!key->isAutoRepeat() && button->isEnabled() && button->isVisible())
                    button->click();
                // The press is eaten even when no click happens (auto-repeat, or a disabled or
                // hidden button), so Enter never reaches the button's own handling.
                return true;
            }
        }
        if (key->key() == Qt::Key_Tab && mods == Qt::ControlModifier) {
            if (auto *memo = qobject_cast<QPlainTextEdit *>(watched)) {
                // Only an editable memo that passes Tab on is handled; in any other case Ctrl+Tab
                // goes on as usual.
                if (memo->tabChangesFocus() && !memo->isReadOnly()) {
                    memo->insertPlainText(QStringLiteral("\t"));
                    return true;
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// A QPointer, so install sees the filter as gone once the application has deleted it.
QPointer<Conventions> g_conventions;

// Enter in a field presses its button.
class EnterPresses : public QObject {
public:
    // Parented to the field, so the filter is deleted with it; the button is held by QPointer, so
    // a deleted button makes Enter do nothing.
    EnterPresses(QWidget *field, QAbstractButton *button) : QObject(field), m_button(button) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && isEnter(static_cast<QKeyEvent *>(event))) {
            if (m_button && m_button->isEnabled() && !static_cast<QKeyEvent *>(event)->isAutoRepeat())
                m_button->click();
            // Every Enter is eaten, whether or not a click happened, so the field itself never
            // handles it.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QAbstractButton> m_button;
};

} // namespace

namespace keyboard {

void install()
{
    // Without an application, or once the filter exists, this returns, so repeated calls install a
    // single filter.
    if (g_conventions || !qApp)
        return;
    g_conventions = new Conventions(qApp);
    qApp->installEventFilter(g_conventions);
}

void enterPresses(QWidget *field, QAbstractButton *button)
{
    field->installEventFilter(new EnterPresses(field, button));
}

} // namespace keyboard
