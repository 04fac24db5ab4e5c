#include "ui/keyboard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace {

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
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;

        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
            if (auto *button = qobject_cast<QPushButton *>(watched)) {
                // A held key presses once, as a held mouse button does.
                if (!key->isAutoRepeat() && button->isEnabled() && button->isVisible())
                    button->click();
                return true;
            }
        }
        if (key->key() == Qt::Key_Tab && mods == Qt::ControlModifier) {
            if (auto *memo = qobject_cast<QPlainTextEdit *>(watched)) {
                if (memo->tabChangesFocus() && !memo->isReadOnly()) {
                    memo->insertPlainText(QStringLiteral("\t"));
                    return true;
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

QPointer<Conventions> g_conventions;

} // namespace

namespace keyboard {

void install()
{
    if (g_conventions || !qApp)
        return;
    g_conventions = new Conventions(qApp);
    qApp->installEventFilter(g_conventions);
}

} // namespace keyboard
