#pragma once
#include <QString>

// The executable's folder with its trailing separator.
QString executableFolder();
// Puts the file `from` in the place of `to` in one step, replacing an older
// `to`; false when it cannot, with the system's reason in *reason.
bool moveOver(const QString &from, const QString &to, QString *reason = nullptr);

// Takes the file at `path` out of its folder at once; a large file's space
// is given back to the file system in the background, where freeing its
// blocks does not keep the caller waiting. False when it cannot be removed.
bool removeFreeingLater(const QString &path);

// Makes what was renamed or made inside `folder` durable (a failure is
// ignored: the rename itself was done).
void syncFolder(const QString &folder);

// Makes executableFolder() answer `folder` instead (a test runs the start-up
// in a fresh folder); an empty text restores the real folder.
void setExecutableFolder(const QString &folder);
