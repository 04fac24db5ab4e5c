/*
 * Decides whether data/, db_bak/ and option.ini sit beside the executable or in the user's data
 * folder. On a first start in the user's folder, it builds data/ from the shipped empty databases.
 * Every step reports an error text instead of throwing, and data/ appears only when it is
 * complete.
 */
#include "platform/paths.h"

#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {
QString withSeparator(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

const char *const kShippedDatabases[] = {"house.mdb", "admin.mdb"};
}

QString installationMarkName() { return QStringLiteral("installed-for-the-system"); }

QString userDataFolder()
{
    // Named after the program, not after the running binary, so that every
    // way of starting it finds the same folder.
    return withSeparator(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                         QStringLiteral("/velmoria"));
}

QString chooseDataFolder(const QString &programFolder, const QString &userFolder)
{
    const QFileInfo program(programFolder);
    // The program folder is used only when it exists, is writable and has no installation mark
    // beside it.
    const bool own = program.isDir() && program.isWritable() &&
                     !QFileInfo::exists(withSeparator(programFolder) + installationMarkName());
    return withSeparator(own ? programFolder : userFolder);
}

QString dataFolder() { return chooseDataFolder(executableFolder(), userDataFolder()); }

bool dataInUserFolder() { return dataFolder() != executableFolder(); }

QString makeUserDataFolder(const QString &userFolder, const QString &shippedData)
{
    const QString folder = withSeparator(userFolder);
    // An existing data/ means the folder is already set up, and nothing is touched.
    if (QFileInfo::exists(folder + QStringLiteral("data")))
        return QString();
    for (const char *name : kShippedDatabases)
        if (!QFileInfo(withSeparator(shippedData) + QLatin1String(name)).isFile())
            return QStringLiteral("缺少随本系统安装的空数据库 %1")
                .arg(QDir::toNativeSeparators(withSeparator(shippedData) + QLatin1String(name)));
    // The registers and the clients' particulars are the user's alone.
    const bool fresh = !QFileInfo::exists(folder);
    if (!QDir().mkpath(folder))
        return QStringLiteral("无法建立文件夹 %1").arg(QDir::toNativeSeparators(folder));
    // Owner-only permissions are set only on a folder this call created; a folder that existed
    // keeps its mode.
    if (fresh)
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The temporary folder sits inside the target, so the final rename stays on one file system.
    // Auto-removal deletes a partial copy on any early return.
    QTemporaryDir made(folder + QStringLiteral("data-XXXXXX"));
    if (!made.isValid())
        return QStringLiteral("无法在 %1 中建立文件夹：%2").arg(QDir::toNativeSeparators(folder), made.errorString());
    for (const char *name : kShippedDatabases) {
        const QString from = withSeparator(shippedData) + QLatin1String(name);
        const QString to = made.filePath(QLatin1String(name));
        QFile source(from);
        if (!source.copy(to))
            return QStringLiteral("无法把 %1 复制到 %2：%3")
                .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(folder), source.errorString());
        QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
    }
    if (!QDir().mkpath(folder + QStringLiteral("db_bak")))
        return QStringLiteral("无法建立文件夹 %1").arg(QDir::toNativeSeparators(folder + QStringLiteral("db_bak")));
    // Only a complete set of databases becomes data/.
    if (!QDir().rename(made.path(), folder + QStringLiteral("data")))
        return QStringLiteral("无法建立文件夹 %1").arg(QDir::toNativeSeparators(folder + QStringLiteral("data")));
    // The folder now lives on as data/, so the destructor must not try to remove it.
    made.setAutoRemove(false);
    return QString();
}

QString prepareDataFolder()
{
    const QString folder = dataFolder();
    // The data stays beside the executable, so there is nothing to build.
    if (folder == executableFolder())
        return QString();
    // The shipped databases are read from the data/ folder beside the executable.
    const QString error = makeUserDataFolder(folder, executableFolder() + QStringLiteral("data"));
    if (error.isEmpty())
        return error;
    return QStringLiteral("无法建立本用户的数据文件夹 %1：%2")
        .arg(QDir::toNativeSeparators(folder), error);
}
