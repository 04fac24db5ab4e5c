#pragma once

#include <QString>

// A table or column name as both engines' SQL writes it: in double quotes,
// a quote inside doubled.
QString quotedName(const QString &name);
inline QString quotedName(const char *name) { return quotedName(QString::fromUtf8(name)); }
