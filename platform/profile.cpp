#include "platform/profile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace {
// Section header name of a line, or a null string when the line is none.
QString sectionOf(const QString &line)
{
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
        return t.mid(1, t.size() - 2).trimmed();
    return QString();
}

bool keyMatches(const QString &line, const QString &key, QString *value = nullptr)
{
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    if (line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0)
        return false;
    if (value)
        *value = line.mid(eq + 1).trimmed();
    return true;
}

// What a settings file may be: a small text file. One that is larger, has
// more lines or holds control characters other than tabs and line ends (a
// binary file) reads as if empty and is not rewritten. Bytes that are no
// UTF-8 (a file written in a local code page) are text and stay as they are.
constexpr qint64 kMaxProfileBytes = 64 * 1024;
constexpr qsizetype kMaxProfileLines = 2000;

bool isText(const QByteArray &bytes)
{
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7f)
            return false;
    }
    return true;
}

// The file's bytes when it is a settings file we may read and write.
bool readBounded(QFile &f, QByteArray *out)
{
    out->clear();
    if (f.size() > kMaxProfileBytes)
        return false;
    const QByteArray all = f.read(kMaxProfileBytes + 1);
    if (all.size() > kMaxProfileBytes || all.count('\n') > kMaxProfileLines || !isText(all))
        return false;
    *out = all;
    return true;
}

QStringList readLines(const QString &file, bool *endsWithNewline)
{
    QFile f(file);
    *endsWithNewline = true;
    QByteArray bytes;
    if (!f.open(QIODevice::ReadOnly) || !readBounded(f, &bytes))
        return {};
    const QString all = QString::fromUtf8(bytes);
    if (all.isEmpty())
        return {};
    QStringList lines = all.split(QLatin1Char('\n'));
    *endsWithNewline = all.endsWith(QLatin1Char('\n'));
    if (*endsWithNewline)
        lines.removeLast();
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    return lines;
}
}

QString readProfileString(const QString &file, const QString &section, const QString &key,
                          const QString &def)
{
    bool nl = true;
    const QStringList lines = readLines(file, &nl);
    bool inSection = false;
    for (const QString &line : lines) {
        const QString s = sectionOf(line);
        if (!s.isNull()) {
            inSection = s.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        QString v;
        if (inSection && keyMatches(line, key, &v))
            return v;
    }
    return def;
}

namespace {
// One line of the file as it stands: its bytes and its line end ("\r\n",
// "\n", or nothing for a last line without one).
struct RawLine {
    QByteArray text;
    QByteArray end;
};

QList<RawLine> rawLines(const QByteArray &all)
{
    QList<RawLine> lines;
    qsizetype from = 0;
    while (from < all.size()) {
        const qsizetype nl = all.indexOf('\n', from);
        if (nl < 0) {
            lines.append({all.mid(from), QByteArray()});
            break;
        }
        qsizetype textEnd = nl;
        if (textEnd > from && all[textEnd - 1] == '\r')
            --textEnd;
        lines.append({all.mid(from, textEnd - from), all.mid(textEnd, nl + 1 - textEnd)});
        from = nl + 1;
    }
    return lines;
}
}

bool writeProfileString(const QString &file, const QString &section, const QString &key,
                        const QString &value)
{
    // Every line but the one written keeps its bytes, its line end included.
    QByteArray all;
    {
        QFile in(file);
        if (in.exists() && !in.open(QIODevice::ReadOnly))
            return false;
        // A file that is no settings file is left as it is.
        if (in.isOpen() && !readBounded(in, &all))
            return false;
    }
    QList<RawLine> lines = rawLines(all);
    QByteArray newline = "\r\n";
    for (const RawLine &l : lines)
        if (!l.end.isEmpty()) {
            newline = l.end;
            break;
        }
    const QByteArray entry = (key + QLatin1Char('=') + value).toUtf8();
    int sectionLine = -1;
    int lastInSection = -1;
    bool done = false;
    for (int i = 0; i < lines.size() && !done; ++i) {
        const QString line = QString::fromUtf8(lines[i].text);
        const QString s = sectionOf(line);
        if (!s.isNull()) {
            if (sectionLine >= 0)
                break; // left our section without finding the key
            if (s.compare(section, Qt::CaseInsensitive) == 0) {
                sectionLine = i;
                lastInSection = i;
            }
            continue;
        }
        if (sectionLine >= 0) {
            if (!line.trimmed().isEmpty())
                lastInSection = i;
            if (keyMatches(line, key)) {
                lines[i].text = entry;
                done = true;
            }
        }
    }
    auto insertAt = [&](int at, const QByteArray &text) {
        if (at > 0 && lines[at - 1].end.isEmpty())
            lines[at - 1].end = newline;
        lines.insert(at, RawLine{text, newline});
    };
    if (!done) {
        if (sectionLine >= 0) {
            insertAt(lastInSection + 1, entry);
        } else {
            insertAt(int(lines.size()), ('[' + section + QLatin1Char(']')).toUtf8());
            insertAt(int(lines.size()), entry);
        }
    }
    QByteArray text;
    for (const RawLine &l : lines)
        text += l.text + l.end;
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(text);
    return out.commit();
}
