#include "exchange/sheet.h"

#include "platform/error.h"

#include <zip.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QXmlStreamReader>

#include <cmath>
#include <map>
#include <memory>

namespace exchange {

namespace {

QString native(const QString &path) { return QDir::toNativeSeparators(path); }

[[noreturn]] void notASpreadsheet(const QString &name)
{
    raiseError(QStringLiteral("文件 %1 不是电子表格文件（CSV 或 XLSX），无法导入。").arg(native(name)));
}

bool blankRow(const QStringList &row)
{
    for (const QString &c : row)
        if (!c.trimmed().isEmpty())
            return false;
    return true;
}

// Puts the rows read into the sheet: the first non-blank row is the
// header, the blank rows are left out; a sheet without a data row is refused.
Sheet collect(const QVector<QStringList> &rows, const QVector<int> &lines, const QString &encoding,
              const QString &name)
{
    Sheet s;
    s.encoding = encoding;
    bool haveHeader = false;
    for (int i = 0; i < rows.size(); ++i) {
        if (blankRow(rows[i]))
            continue;
        if (!haveHeader) {
            for (const QString &h : rows[i])
                s.header << h.trimmed();
            haveHeader = true;
            continue;
        }
        s.rows << rows[i];
        s.lines << lines[i];
    }
    if (!haveHeader)
        raiseError(QStringLiteral("文件 %1 是空的，没有可以导入的数据。").arg(native(name)));
    if (s.rows.isEmpty())
        raiseError(QStringLiteral("文件 %1 只有标题行，没有可以导入的数据。").arg(native(name)));
    return s;
}

// --- CSV ------------------------------------------------------------------------

// The separator of the file: a comma, unless the first line has none but
// holds tabs or semicolons (Excel's "Unicode text" is tab-separated).
QChar separatorOf(const QString &text)
{
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    const QStringView first = QStringView(text).left(end < 0 ? text.size() : end);
    if (first.contains(QLatin1Char(',')))
        return QLatin1Char(',');
    if (first.contains(QLatin1Char('\t')))
        return QLatin1Char('\t');
    if (first.contains(QLatin1Char(';')))
        return QLatin1Char(';');
    return QLatin1Char(',');
}

Sheet parseCsv(const QString &text, const QString &encoding, const QString &name)
{
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x20 && u != u'\t' && u != u'\r' && u != u'\n')
            notASpreadsheet(name);
    }
    const QChar sep = separatorOf(text);
    QVector<QStringList> rows;
    QVector<int> lines;
    QStringList row;
    QString field;
    int line = 1;         // the line being read
    int recordNumber = 1; // the row's number as a spreadsheet shows it
    bool quoted = false;  // inside a quoted field
    bool wasQuoted = false;
    int quoteLine = 0;
    const qsizetype n = text.size();
    auto endRow = [&] {
        row << field;
        field.clear();
        wasQuoted = false;
        rows << row;
        lines << recordNumber++;
        row.clear();
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text[i];
        if (quoted) {
            if (ch == QLatin1Char('"')) {
                if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                    field += QLatin1Char('"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (ch == QLatin1Char('\n'))
                    ++line;
                field += ch;
            }
            continue;
        }
        if (ch == QLatin1Char('"') && field.isEmpty() && !wasQuoted) {
            quoted = true;
            wasQuoted = true;
            quoteLine = line;
        } else if (ch == sep) {
            row << field;
            field.clear();
            wasQuoted = false;
        } else if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) {
            if (ch == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
            ++line;
            endRow();
        } else {
            field += ch;
        }
    }
    if (quoted)
        raiseError(QStringLiteral("文件 %1 的格式有误：第%2行开始的引号没有闭合，无法导入。").arg(native(name)).arg(quoteLine));
    if (!field.isEmpty() || !row.isEmpty())
        endRow();
    return collect(rows, lines, encoding, name);
}

// --- XLSX -----------------------------------------------------------------------

struct ZipCloser {
    void operator()(zip_t *z) const { zip_discard(z); }
};

class Zip {
public:
    Zip(const QByteArray &bytes, const QString &name) : m_name(name), m_bytes(bytes)
    {
        zip_error_t err;
        zip_error_init(&err);
        zip_source_t *src = zip_source_buffer_create(m_bytes.constData(), zip_uint64_t(m_bytes.size()), 0, &err);
        if (!src)
            notASpreadsheet(name);
        zip_t *z = zip_open_from_source(src, ZIP_RDONLY, &err);
        if (!z) {
            zip_source_free(src);
            notASpreadsheet(name);
        }
        m_zip.reset(z);
    }
    bool has(const char *entry) const { return zip_name_locate(m_zip.get(), entry, 0) >= 0; }
    QByteArray read(const QString &entry) const
    {
        const QByteArray e = entry.toUtf8();
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(m_zip.get(), e.constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            broken(QStringLiteral("缺少 %1").arg(entry));
        zip_file_t *f = zip_fopen(m_zip.get(), e.constData(), 0);
        if (!f)
            broken(QStringLiteral("无法读出 %1").arg(entry));
        QByteArray out;
        out.resize(qsizetype(st.size));
        const zip_int64_t got = zip_fread(f, out.data(), st.size);
        zip_fclose(f);
        if (got < 0 || zip_uint64_t(got) != st.size)
            broken(QStringLiteral("无法读出 %1").arg(entry));
        return out;
    }
    [[noreturn]] void broken(const QString &why) const
    {
        raiseError(QStringLiteral("文件 %1 不是完整的 XLSX 工作簿（%2），无法导入。").arg(native(m_name), why));
    }

private:
    QString m_name;
    QByteArray m_bytes;
    std::unique_ptr<zip_t, ZipCloser> m_zip;
};

// Excel writes control characters in a text as _xHHHH_.
QString unescapeOoxml(const QString &s)
{
    if (!s.contains(QLatin1String("_x")))
        return s;
    static const QRegularExpression re(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype last = 0;
    auto it = re.globalMatch(s);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(s).mid(last, m.capturedStart() - last);
        out += QChar(char16_t(m.captured(1).toUShort(nullptr, 16)));
        last = m.capturedEnd();
    }
    out += QStringView(s).mid(last);
    return out;
}

// The text of a string item (<si> or <is>): its <t> elements, runs
// included, phonetic guides left out. The reader stands on the item's start.
QString stringItem(QXmlStreamReader &x)
{
    const QString end = x.name().toString();
    QString text;
    int phonetic = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (x.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (x.name() == QLatin1String("t") && !phonetic)
                text += x.readElementText();
        } else if (x.isEndElement()) {
            if (x.name() == QLatin1String("rPh"))
                --phonetic;
            else if (x.name() == end)
                break;
        }
    }
    return unescapeOoxml(text);
}

QStringList sharedStrings(const Zip &zip)
{
    QStringList out;
    if (!zip.has("xl/sharedStrings.xml"))
        return out;
    QXmlStreamReader x(zip.read(QStringLiteral("xl/sharedStrings.xml")));
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("si"))
            out << stringItem(x);
    }
    if (x.hasError())
        zip.broken(x.errorString());
    return out;
}

bool isDateFormatCode(QString code)
{
    static const QRegularExpression quotedOrBracketed(QStringLiteral("\"[^\"]*\"|\\[[^\\]]*\\]|\\\\."));
    code.remove(quotedOrBracketed);
    for (QChar c : code) {
        const QChar l = c.toLower();
        if (l == QLatin1Char('y') || l == QLatin1Char('d') || l == QLatin1Char('h') || l == QLatin1Char('s'))
            return true;
    }
    return code.contains(QLatin1Char('m'), Qt::CaseInsensitive) && !code.contains(QLatin1Char('0'))
           && !code.contains(QLatin1Char('#'));
}

// For each cell style of the workbook, whether it shows a date.
QVector<bool> dateStyles(const Zip &zip)
{
    QVector<bool> out;
    if (!zip.has("xl/styles.xml"))
        return out;
    QHash<int, bool> custom;
    QXmlStreamReader x(zip.read(QStringLiteral("xl/styles.xml")));
    bool inCellXfs = false;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (x.name() == QLatin1String("numFmt")) {
                custom.insert(x.attributes().value(QLatin1String("numFmtId")).toInt(),
                              isDateFormatCode(x.attributes().value(QLatin1String("formatCode")).toString()));
            } else if (x.name() == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (inCellXfs && x.name() == QLatin1String("xf")) {
                const int id = x.attributes().value(QLatin1String("numFmtId")).toInt();
                const bool builtinDate = (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47)
                                         || (id >= 50 && id <= 58);
                out << custom.value(id, builtinDate);
            }
        } else if (x.isEndElement() && x.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    if (x.hasError())
        zip.broken(x.errorString());
    return out;
}

QString dateText(const QDateTime &dt)
{
    const QTime t = dt.time();
    QString s = QStringLiteral("%1-%2-%3").arg(dt.date().year()).arg(dt.date().month()).arg(dt.date().day());
    if (t != QTime(0, 0))
        s += QStringLiteral(" %1:%2:%3").arg(t.hour()).arg(t.minute(), 2, 10, QLatin1Char('0')).arg(t.second(), 2, 10, QLatin1Char('0'));
    return s;
}

QString serialDateText(double serial, bool date1904)
{
    const QDate epoch = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    qint64 ms = qint64(std::llround(serial * 86400000.0));
    ms = (ms + 500) / 1000 * 1000;   // to the second
    const qint64 days = ms / 86400000;
    const QDateTime dt(epoch.addDays(days), QTime(0, 0).addMSecs(int(ms % 86400000)));
    return dateText(dt);
}

// A number of the sheet as text: whole numbers with all their digits.
QString numberText(const QString &raw)
{
    bool ok = false;
    const double d = raw.toDouble(&ok);
    if (ok && std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 1e15)
        return QString::number(qint64(d));
    return raw;
}

int columnOfReference(QStringView ref)
{
    int col = 0;
    for (QChar c : ref) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            col = col * 26 + (c.unicode() - 'A' + 1);
        else
            break;
    }
    return col - 1;
}

QString firstSheetEntry(const Zip &zip)
{
    QString relId;
    {
        QXmlStreamReader x(zip.read(QStringLiteral("xl/workbook.xml")));
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("sheet")) {
                for (const QXmlStreamAttribute &a : x.attributes())
                    if (a.name() == QLatin1String("id"))
                        relId = a.value().toString();
                break;
            }
        }
    }
    if (!relId.isEmpty() && zip.has("xl/_rels/workbook.xml.rels")) {
        QXmlStreamReader x(zip.read(QStringLiteral("xl/_rels/workbook.xml.rels")));
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("Relationship")
                && x.attributes().value(QLatin1String("Id")) == relId) {
                const QString target = x.attributes().value(QLatin1String("Target")).toString();
                return target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
            }
        }
    }
    return QStringLiteral("xl/worksheets/sheet1.xml");
}

bool usesDate1904(const Zip &zip)
{
    QXmlStreamReader x(zip.read(QStringLiteral("xl/workbook.xml")));
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("workbookPr")) {
            const auto v = x.attributes().value(QLatin1String("date1904"));
            return v == QLatin1String("1") || v == QLatin1String("true");
        }
    }
    return false;
}

Sheet parseXlsx(const QByteArray &bytes, const QString &name)
{
    const Zip zip(bytes, name);
    if (!zip.has("xl/workbook.xml"))
        notASpreadsheet(name);
    const QStringList strings = sharedStrings(zip);
    const QVector<bool> dates = dateStyles(zip);
    const bool date1904 = usesDate1904(zip);

    QXmlStreamReader x(zip.read(firstSheetEntry(zip)));
    QVector<QStringList> rows;
    QVector<int> lines;
    int rowNumber = 0;
    QStringList row;
    int nextColumn = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("row")) {
            const auto r = x.attributes().value(QLatin1String("r"));
            rowNumber = r.isEmpty() ? rowNumber + 1 : r.toInt();
            row.clear();
            nextColumn = 0;
        } else if (x.isEndElement() && x.name() == QLatin1String("row")) {
            rows << row;
            lines << rowNumber;
        } else if (x.isStartElement() && x.name() == QLatin1String("c")) {
            const auto attrs = x.attributes();
            const auto ref = attrs.value(QLatin1String("r"));
            const int col = ref.isEmpty() ? nextColumn : columnOfReference(ref);
            const QString type = attrs.value(QLatin1String("t")).toString();
            const int style = attrs.value(QLatin1String("s")).toInt();
            QString raw;
            bool haveValue = false;
            QString inlineText;
            while (!x.atEnd()) {
                x.readNext();
                if (x.isStartElement() && x.name() == QLatin1String("v")) {
                    raw = x.readElementText();
                    haveValue = true;
                } else if (x.isStartElement() && x.name() == QLatin1String("is")) {
                    inlineText = stringItem(x);
                    haveValue = true;
                } else if (x.isEndElement() && x.name() == QLatin1String("c")) {
                    break;
                }
            }
            QString value;
            if (haveValue) {
                if (type == QLatin1String("s")) {
                    bool ok = false;
                    const int i = raw.toInt(&ok);
                    if (!ok || i < 0 || i >= strings.size())
                        zip.broken(QStringLiteral("单元格引用了不存在的字符串"));
                    value = strings[i];
                } else if (type == QLatin1String("inlineStr")) {
                    value = inlineText;
                } else if (type == QLatin1String("str") || type == QLatin1String("e")) {
                    value = unescapeOoxml(raw);
                } else if (type == QLatin1String("b")) {
                    value = raw == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                } else if (type == QLatin1String("d")) {
                    const QDateTime dt = QDateTime::fromString(raw, Qt::ISODate);
                    value = dt.isValid() ? dateText(dt) : raw;
                } else if (style >= 0 && style < dates.size() && dates[style]) {
                    bool ok = false;
                    const double serial = raw.toDouble(&ok);
                    value = ok ? serialDateText(serial, date1904) : raw;
                } else {
                    value = numberText(raw);
                }
            }
            if (col >= 0 && col < 16384) {
                while (row.size() <= col)
                    row << QString();
                row[col] = value;
            }
            nextColumn = col + 1;
        }
    }
    if (x.hasError())
        zip.broken(x.errorString());
    return collect(rows, lines, QStringLiteral("XLSX"), name);
}

}  // namespace

bool decodeText(const QByteArray &bytes, QString &text, QString &encoding)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = d(bytes.mid(3));
        encoding = QStringLiteral("UTF-8");
        return !d.hasError();
    }
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder d(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                         QStringDecoder::Flag::Stateless);
        text = d(bytes.mid(2));
        encoding = QStringLiteral("UTF-16");
        return !d.hasError();
    }
    {
        QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = d(bytes);
        if (!d.hasError()) {
            encoding = QStringLiteral("UTF-8");
            return true;
        }
    }
    QStringDecoder gb("GB18030", QStringDecoder::Flag::Stateless);
    if (!gb.isValid())
        return false;
    text = gb(bytes);
    encoding = QStringLiteral("GB18030");
    return !gb.hasError();
}

QByteArray toGb18030(const QString &text)
{
    QStringEncoder e("GB18030");
    if (!e.isValid())
        raiseError(QStringLiteral("GB18030 encoding is not available"));
    return e(text);
}

Sheet readSheetBytes(const QByteArray &bytes, const QString &name)
{
    if (bytes.isEmpty())
        raiseError(QStringLiteral("文件 %1 是空的，没有可以导入的数据。").arg(native(name)));
    if (bytes.startsWith("PK\x03\x04"))
        return parseXlsx(bytes, name);
    if (bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        raiseError(QStringLiteral("文件 %1 是旧版 Excel 97-2003 工作簿（.xls），请先在 Excel 中另存为 .xlsx 或 CSV "
                                  "文件再导入。")
                       .arg(native(name)));
    QString text;
    QString encoding;
    if (!decodeText(bytes, text, encoding))
        notASpreadsheet(name);
    return parseCsv(text, encoding, name);
}

Sheet readSheet(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        raiseError(QStringLiteral("无法打开文件 %1：%2").arg(native(path), f.errorString()));
    return readSheetBytes(f.readAll(), path);
}

}  // namespace exchange
