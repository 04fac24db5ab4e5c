#pragma once
// Reading PDF files back with poppler's tools (pdffonts, pdftotext, pdfinfo).
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

inline bool popplerInstalled() { return !QStandardPaths::findExecutable(QStringLiteral("pdffonts")).isEmpty(); }

inline QString runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text pdftotext reads from a PDF, without white space (the gaps it
// reads as blanks depend on the face's spacing).
inline QString extractedText(const QString &pdf)
{
    QString t = runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    t.remove(QRegularExpression(QStringLiteral("\\s")));
    return t;
}

// The fonts pdffonts lists whose name contains `family`, with whether each
// is embedded ("yes"/"no").
inline QStringList embeddedColumn(const QString &pdf, const QString &family)
{
    QStringList out;
    const QString listing = runTool(QStringLiteral("pdffonts"), {pdf});
    for (const QString &l : listing.split(QLatin1Char('\n'))) {
        if (!l.contains(family))
            continue;
        // columns: name type encoding emb sub uni object ID
        const QStringList cols = l.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        out << (cols.size() > 5 ? cols[cols.size() - 5] : QStringLiteral("?"));
    }
    return out;
}

inline int pdfPages(const QString &pdf)
{
    const QString info = runTool(QStringLiteral("pdfinfo"), {pdf});
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}
