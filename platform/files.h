#pragma once
#include <QString>

// The executable's folder with its trailing separator.
QString executableFolder();
// Makes executableFolder() answer `folder` instead (a test runs the start-up
// in a fresh folder); an empty text restores the real folder.
void setExecutableFolder(const QString &folder);
