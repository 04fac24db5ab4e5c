#pragma once
// Private-profile (INI) settings: the file is opened and released around each
// read or write.
#include <QString>

// A settings file is small text: one that is larger than 64 KiB, has more
// than 2000 lines or holds control characters other than tabs and line ends
// (a binary file) reads as if it were empty and is never rewritten, so
// reading it costs little whatever it holds.

// The value of key in section, or def when the file, section or key is
// missing. The first section of that name counts, and in it the first line
// with that key.
QString readProfileString(const QString &file, const QString &section, const QString &key,
                          const QString &def);

// Writes key=value into section, leaving every other line of the file as it
// was; creates the file and the section when missing. Returns false when the
// file cannot be written or is no settings file.
bool writeProfileString(const QString &file, const QString &section, const QString &key,
                        const QString &value);
