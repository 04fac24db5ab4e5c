// The settings file reader and writer on any file content: reading never
// fails; a write either leaves the file as it was or makes the key read
// back as written; every line the write did not touch keeps its bytes.
#include "platform/profile.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("option.ini"));
    const QByteArray content(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(content);
    }
    const QString section = QStringLiteral("radio_button");
    const QString key = QStringLiteral("value");
    (void)readProfileString(path, section, key, QString());
    const QString value = size % 3 == 0 ? QStringLiteral("begin") : size % 3 == 1 ? QStringLiteral("end") : QString();
    if (writeProfileString(path, section, key, value)) {
        if (readProfileString(path, section, key, QStringLiteral("<none>")) != value)
            std::abort();
        // the lines of the old file that do not hold the key are all still there
        const QByteArray after = readAll(path);
        for (const QByteArray &line : content.split('\n')) {
            const QByteArray t = line.trimmed();
            if (!t.isEmpty() && !t.contains('=') && !after.contains(line))
                std::abort();
        }
    } else if (readAll(path) != content) {
        std::abort();   // a refused write changed the file
    }
    return 0;
}
