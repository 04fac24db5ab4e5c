#pragma once
// The keyboard as the agency's staff know it from their other programs, for
// every window of the system, installed once on the application by the
// window base:
// - Enter (Return or the keypad Enter) on a focused push button presses it,
//   as a click does;
// - in a memo that passes Tab on (tabChangesFocus), Ctrl+Tab types a tab.
// A window may also name the button that Enter in a field presses (the
// login's password, a search criterion).
class QAbstractButton;
class QWidget;

namespace keyboard {
// Installs the conventions on the running application; once only.
void install();
// Enter (Return or the keypad Enter) in `field` presses `button` as a click
// does, when the button is enabled; a held key presses once.
void enterPresses(QWidget *field, QAbstractButton *button);
}
