#include "platform/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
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

bool copyFile(const QString &src, const QString &dst, QString *why)
{
    auto fail = [why](const QString &path, const QString &reason) {
        if (why)
            *why = QDir::toNativeSeparators(path) + QStringLiteral(": ") + reason;
        return false;
    };
    QFile in(src);
    if (!in.open(QIODevice::ReadOnly))
        return fail(src, in.errorString());
    QSaveFile out(dst);
    if (!out.open(QIODevice::WriteOnly))
        return fail(dst, out.errorString());
    char buf[1 << 16];
    for (;;) {
        const qint64 n = in.read(buf, sizeof buf);
        if (n < 0) {
            out.cancelWriting();
            return fail(src, in.errorString());
        }
        if (n == 0)
            break;
        if (out.write(buf, n) != n) {
            const QString reason = out.errorString();
            out.cancelWriting();
            return fail(dst, reason);
        }
    }
    // On disk before it takes the place of dst.
    if (!out.flush() || ::fsync(out.handle()) != 0) {
        const QString reason = out.error() != QFileDevice::NoError ? out.errorString() : QString::fromLocal8Bit(std::strerror(errno));
        out.cancelWriting();
        return fail(dst, reason);
    }
    if (!out.commit())
        return fail(dst, out.errorString());
    return true;
}
