#include "platform/files.h"

#include <QCoreApplication>
#include <QFile>
#include <QThreadPool>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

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

bool moveOver(const QString &from, const QString &to, QString *reason)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    if (reason)
        *reason = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

bool removeFreeingLater(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // While a descriptor holds the file, taking its name away is quick; the
    // blocks are freed when the last descriptor closes.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (::unlink(name.constData()) != 0) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    // Closed by a thread of the shared pool, which the program waits for
    // before it ends (a thread of its own left running at the end would
    // still be closing while the process is taken down).
    if (fd >= 0)
        QThreadPool::globalInstance()->start([fd] { ::close(fd); });
    return true;
}

void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
