#pragma once
// The choice lists of the registers' drop-down lists, without their first
// item (empty in registration and search, "不限" in the detail windows). A
// house's list and the matching wish of a client offer the same items.
#include <QStringList>

namespace registers::choices {
QStringList districts();
QStringList categories();
QStringList layouts();
QStringList areas();
QStringList floors();
QStringList decorations();
QStringList ownerships();
QStringList rents();
QStringList rentUnits();
QStringList prices();
// A client's own lists.
QStringList sexes();
QStringList maritalStates();
QStringList sharedRenting();
}
