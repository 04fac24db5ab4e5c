#pragma once
// Reading PDF files back with poppler's tools (pdffonts, pdftotext, pdfinfo).
#include <QFont>
#include <QHash>
#include <QProcess>
#include <QRawFont>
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

// The text with each CJK radical (U+2E80..U+2FDF) replaced by the ideograph
// that has the same glyph in the Song face. A PDF made from the printer's
// PostScript names some ideographs by such a radical (人 as ⼈, 页 as ⻚),
// which print the same.
inline QString foldRadicals(const QString &text)
{
    static const QHash<QChar, QChar> table = [] {
        QHash<QChar, QChar> t;
        const QRawFont raw = QRawFont::fromFont(QFont(QStringLiteral("Noto Serif CJK SC")));
        QString uro, radicals;
        for (char16_t u = 0x4E00; u <= 0x9FFF; ++u)
            uro += QChar(u);
        for (char16_t u = 0x2E80; u <= 0x2FDF; ++u)
            radicals += QChar(u);
        const QList<quint32> ug = raw.glyphIndexesForString(uro), rg = raw.glyphIndexesForString(radicals);
        QHash<quint32, QChar> byGlyph;
        for (int i = int(ug.size()) - 1; i >= 0; --i)
            if (ug[i])
                byGlyph.insert(ug[i], uro[i]);
        for (int i = 0; i < rg.size(); ++i)
            if (rg[i] && byGlyph.contains(rg[i]))
                t.insert(radicals[i], byGlyph.value(rg[i]));
        return t;
    }();
    QString out = text;
    for (QChar &c : out)
        c = table.value(c, c);
    return out;
}
