#include "platform/files.h"

#include <QCoreApplication>

namespace {
QString &folderOverride()
{
    static QString f;
    return f;
}
}

void setExecutableFolder(const QString &folder) { folderOverride() = folder; }

QString executableFolder()
{
    QString dir = folderOverride().isEmpty() ? QCoreApplication::applicationDirPath() : folderOverride();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}
