#pragma once
// The keyboard as the agency's staff know it from their other programs, for
// every window of the system, installed once on the application by the
// window base:
// - Enter (Return or the keypad Enter) on a focused push button presses it,
//   as a click does;
// - in a memo that passes Tab on (tabChangesFocus), Ctrl+Tab types a tab.
namespace keyboard {
// Installs the conventions on the running application; once only.
void install();
}
