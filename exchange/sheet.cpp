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

// A limit of the import passed: the file is refused with the limit named.
[[noreturn]] void overLimit(const QString &name, const QString &limit)
{
    raiseError(QStringLiteral("文件 %1 超过了导入的上限（%2），无法导入。").arg(native(name), limit));
}

QString megabytes(qint64 bytes) { return QStringLiteral("%1 MB").arg((bytes + (1 << 20) - 1) >> 20); }

[[noreturn]] void fileTooLarge(const QString &name, qint64 bytes)
{
    overLimit(name, QStringLiteral("一个文件最多 %1，这个文件有 %2").arg(megabytes(SheetLimits::fileBytes), megabytes(bytes)));
}

[[noreturn]] void cellTooLong(const QString &name, const QString &where)
{
    overLimit(name, QStringLiteral("一个单元格最多 %1 个字符，%2超过了这个长度").arg(SheetLimits::cellChars).arg(where));
}

QString cellPlace(int line, int column) { return QStringLiteral("第%1行第%2列的单元格").arg(line).arg(column + 1); }

// Takes the rows as they are read: the first non-blank row is the header,
// blank rows are left out, and the sheet's rows, cells and text are kept
// within the limits as they come, so that nothing beyond them is held.
class Collector {
public:
    explicit Collector(const QString &name) : m_name(name) {}

    const QString &name() const { return m_name; }

    // Text taken into a cell (or into a workbook's table of shared texts).
    void countText(qint64 chars)
    {
        m_text += chars;
        if (m_text > SheetLimits::textChars)
            overLimit(m_name, QStringLiteral("单元格的文字合计最多 %1 个字符").arg(SheetLimits::textChars));
    }

    void add(QStringList &&row, int line)
    {
        if (blankRow(row))
            return;
        if (!m_haveHeader) {
            for (const QString &h : row)
                m_sheet.header << h.trimmed();
            m_haveHeader = true;
            return;
        }
        if (m_sheet.rows.size() >= SheetLimits::rows)
            overLimit(m_name, QStringLiteral("最多 %1 行数据；请把它分成几个文件再导入").arg(SheetLimits::rows));
        m_cells += row.size();
        if (m_cells > SheetLimits::cells)
            overLimit(m_name, QStringLiteral("最多 %1 个单元格（各行数到最后一个有值的单元格）").arg(SheetLimits::cells));
        m_sheet.rows << std::move(row);
        m_sheet.lines << line;
    }

    // The sheet read; one without a data row is refused.
    Sheet finish(const QString &encoding)
    {
        if (!m_haveHeader)
            raiseError(QStringLiteral("文件 %1 是空的，没有可以导入的数据。").arg(native(m_name)));
        if (m_sheet.rows.isEmpty())
            raiseError(QStringLiteral("文件 %1 只有标题行，没有可以导入的数据。").arg(native(m_name)));
        m_sheet.encoding = encoding;
        return std::move(m_sheet);
    }

private:
    QString m_name;
    Sheet m_sheet;
    bool m_haveHeader = false;
    qint64 m_cells = 0;
    qint64 m_text = 0;
};

// --- CSV ------------------------------------------------------------------------

// The separator of the file: a comma, unless the first line has none but
// holds tabs or semicolons (Excel's "Unicode text" is tab-separated).
QChar separatorOf(QStringView text)
{
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    const QStringView first = text.left(end < 0 ? text.size() : end);
    if (first.contains(QLatin1Char(',')))
        return QLatin1Char(',');
    if (first.contains(QLatin1Char('\t')))
        return QLatin1Char('\t');
    if (first.contains(QLatin1Char(';')))
        return QLatin1Char(';');
    return QLatin1Char(',');
}

// The CSV grammar, fed the decoded text piece by piece: quoted fields with
// doubled quotes and line breaks inside, CRLF, CR or LF line ends.
class CsvParser {
public:
    CsvParser(QChar separator, Collector &out) : m_sep(separator), m_out(out) {}

    void feed(QStringView text)
    {
        for (QChar ch : text)
            put(ch);
    }

    void finish()
    {
        if (m_pendingQuote) {
            m_pendingQuote = false;
            m_quoted = false;
        }
        if (m_quoted)
            raiseError(QStringLiteral("文件 %1 的格式有误：第%2行开始的引号没有闭合，无法导入。")
                           .arg(native(m_out.name()))
                           .arg(m_quoteLine));
        if (!m_field.isEmpty() || !m_row.isEmpty())
            endRow();
    }

private:
    void put(QChar ch)
    {
        const char16_t u = ch.unicode();
        if (u < 0x20 && u != u'\t' && u != u'\r' && u != u'\n')
            notASpreadsheet(m_out.name());
        if (m_pendingCR) {
            m_pendingCR = false;
            if (ch == QLatin1Char('\n'))
                return;
        }
        if (m_pendingQuote) {
            m_pendingQuote = false;
            if (ch == QLatin1Char('"')) {
                append(ch);   // a doubled quote inside a quoted field
                return;
            }
            m_quoted = false;
        }
        if (m_quoted) {
            if (ch == QLatin1Char('"')) {
                m_pendingQuote = true;
                return;
            }
            if (ch == QLatin1Char('\n'))
                ++m_line;
            append(ch);
            return;
        }
        if (ch == QLatin1Char('"') && m_field.isEmpty() && !m_wasQuoted) {
            m_quoted = true;
            m_wasQuoted = true;
            m_quoteLine = m_line;
        } else if (ch == m_sep) {
            endField();
        } else if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) {
            m_pendingCR = ch == QLatin1Char('\r');
            ++m_line;
            endRow();
        } else {
            append(ch);
        }
    }

    void append(QChar ch)
    {
        if (m_field.size() >= SheetLimits::cellChars)
            cellTooLong(m_out.name(), cellPlace(m_record, m_column));
        m_field += ch;
    }

    void endField()
    {
        if (m_column >= SheetLimits::columns) {
            // Empty fields beyond the last column are trailing separators.
            if (!m_field.trimmed().isEmpty())
                overLimit(m_out.name(), QStringLiteral("最多 %1 列，%2有值")
                                            .arg(SheetLimits::columns)
                                            .arg(cellPlace(m_record, m_column)));
        } else {
            m_out.countText(m_field.size());
            m_row << m_field;
        }
        ++m_column;
        m_field.clear();
        m_wasQuoted = false;
    }

    void endRow()
    {
        endField();
        m_out.add(std::move(m_row), m_record++);
        m_row = QStringList();
        m_column = 0;
    }

    const QChar m_sep;
    Collector &m_out;
    QStringList m_row;
    QString m_field;
    int m_column = 0;        // the field being read, from 0
    int m_line = 1;          // the line being read
    int m_record = 1;        // the row's number as a spreadsheet shows it
    bool m_quoted = false;   // inside a quoted field
    bool m_wasQuoted = false;
    bool m_pendingQuote = false;   // a quote inside a quoted field: it ends the field unless another follows
    bool m_pendingCR = false;      // a CR ended the row: an LF right after it belongs to it
    int m_quoteLine = 0;
};

constexpr qsizetype kDecodeStep = 1 << 20;

// The bytes from `at`, `n` at most.
QByteArrayView piece(QByteArrayView bytes, qsizetype at, qsizetype n = kDecodeStep)
{
    return bytes.sliced(at, qMin(n, bytes.size() - at));
}

// Whether a decoder fed a text a piece at a time is left with no error and
// no unfinished character: a line break after an unfinished one breaks it.
bool endsCleanly(QStringDecoder &decoder)
{
    const QString decoded = decoder.decode(QByteArrayView("\n", 1));   // decoded only when made a text
    return !decoder.hasError();
}

// Whether the whole text decodes without an error; nothing of it is kept.
bool decodesCleanly(QStringDecoder decoder, QByteArrayView bytes)
{
    if (!decoder.isValid())
        return false;
    for (qsizetype at = 0; at < bytes.size() && !decoder.hasError(); at += kDecodeStep)
        const QString decoded = decoder.decode(piece(bytes, at));   // decoded only when made a text
    return endsCleanly(decoder);
}

// The encoding of a CSV file: byte-order mark first, then strict UTF-8,
// then GB18030. Sets the decoder, the encoding's name and the length of
// the mark; false when no encoding fits.
bool encodingOf(QByteArrayView bytes, QStringDecoder &decoder, QString &name, qsizetype &mark)
{
    mark = 0;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        decoder = QStringDecoder(QStringDecoder::Utf8);
        name = QStringLiteral("UTF-8");
        mark = 3;
    } else if ((bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) && bytes.size() % 2 == 0) {
        decoder = QStringDecoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        name = QStringLiteral("UTF-16");
        mark = 2;
    } else if (decodesCleanly(QStringDecoder(QStringDecoder::Utf8), bytes)) {
        decoder = QStringDecoder(QStringDecoder::Utf8);
        name = QStringLiteral("UTF-8");
    } else if (decodesCleanly(QStringDecoder("GB18030"), bytes)) {
        decoder = QStringDecoder("GB18030");
        name = QStringLiteral("GB18030");
    } else {
        return false;
    }
    return true;
}

// The text is decoded and parsed a piece at a time: only the rows read are
// held beside the file's bytes.
Sheet parseCsv(const QByteArray &bytes, const QString &name)
{
    QStringDecoder decoder;
    QString encoding;
    qsizetype mark = 0;
    if (!encodingOf(bytes, decoder, encoding, mark))
        notASpreadsheet(name);
    const QByteArrayView body = QByteArrayView(bytes).sliced(mark);
    QChar separator;
    {
        // From the first line (its first megabyte at most).
        QStringDecoder first(decoder.name());
        separator = separatorOf(QString(first.decode(piece(body, 0))));
    }
    Collector out(name);
    CsvParser parser(separator, out);
    for (qsizetype at = 0; at < body.size(); at += kDecodeStep) {
        const QString text = decoder.decode(piece(body, at));
        if (decoder.hasError())
            notASpreadsheet(name);   // a byte-order mark over bytes of no such encoding
        parser.feed(text);
    }
    if (!endsCleanly(decoder))
        notASpreadsheet(name);
    parser.finish();
    return out.finish(encoding);
}

// --- XLSX -----------------------------------------------------------------------

struct ZipCloser {
    void operator()(zip_t *z) const { zip_discard(z); }
};

// How deep the elements of a workbook's part may nest (a worksheet needs six).
constexpr int kMaxDepth = 64;
// The most bytes of a part between two markup signs ('<' or '>'): a cell's
// longest text with every character written as a character reference.
constexpr qint64 kMaxRunBytes = qint64(SheetLimits::cellChars) * 10;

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
    const QString &name() const { return m_name; }
    bool has(const char *entry) const { return zip_name_locate(m_zip.get(), entry, 0) >= 0; }
    // Opens a part for reading; one that declares more than a part may hold
    // unpacked is refused before anything of it is read.
    zip_file_t *open(const QString &entry, qint64 &declared) const
    {
        const QByteArray e = entry.toUtf8();
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(m_zip.get(), e.constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            broken(QStringLiteral("缺少 %1").arg(entry));
        if (st.size > zip_uint64_t(SheetLimits::partBytes))
            overLimit(m_name, QStringLiteral("工作簿的每一部分解压后最多 %1，其中 %2 有 %3")
                                  .arg(megabytes(SheetLimits::partBytes), entry, megabytes(qint64(st.size))));
        declared = qint64(st.size);
        zip_file_t *f = zip_fopen(m_zip.get(), e.constData(), 0);
        if (!f)
            broken(QStringLiteral("无法读出 %1").arg(entry));
        return f;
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

// One part of the workbook as a device the XML reader pulls from, a piece
// at a time: a part that unpacks to more than it declared is refused at
// once, and a run of bytes without markup longer than any cell's text stops
// the reading before the reader holds it.
class ZipPart : public QIODevice {
public:
    ZipPart(const Zip &zip, const QString &entry) : m_zip(zip), m_entry(entry), m_file(zip.open(entry, m_declared))
    {
        QIODevice::open(QIODevice::ReadOnly);
    }
    ~ZipPart() override { zip_fclose(m_file); }
    bool isSequential() const override { return true; }
    // Raises what stopped the reading, if anything did.
    void raiseFailure() const
    {
        switch (m_failure) {
        case Failure::None:
            return;
        case Failure::Unreadable:
            m_zip.broken(QStringLiteral("无法读出 %1").arg(m_entry));
        case Failure::MoreThanDeclared:
            overLimit(m_zip.name(), QStringLiteral("工作簿的每一部分解压后不能多于它声明的大小，其中 %1 声明 %2 字节，"
                                                   "解压后超过了这个大小")
                                        .arg(m_entry)
                                        .arg(m_declared));
        case Failure::LongRun:
            cellTooLong(m_zip.name(), QStringLiteral("%1 中的一段文字").arg(m_entry));
        }
    }

protected:
    qint64 readData(char *data, qint64 max) override
    {
        if (m_failure != Failure::None)
            return -1;
        const zip_int64_t got = zip_fread(m_file, data, zip_uint64_t(max));
        if (got < 0)
            return fail(Failure::Unreadable);
        m_total += got;
        if (m_total > m_declared)
            return fail(Failure::MoreThanDeclared);
        for (zip_int64_t i = 0; i < got; ++i) {
            if (data[i] == '<' || data[i] == '>')
                m_run = 0;
            else if (++m_run > kMaxRunBytes)
                return fail(Failure::LongRun);
        }
        return got;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    enum class Failure { None, Unreadable, MoreThanDeclared, LongRun };
    qint64 fail(Failure f)
    {
        m_failure = f;
        return -1;
    }

    const Zip &m_zip;
    QString m_entry;
    qint64 m_declared = 0;   // within the part's limit
    zip_file_t *m_file;
    qint64 m_total = 0;
    qint64 m_run = 0;
    Failure m_failure = Failure::None;
};

// An XML part being read: the reader over the part, the nesting bounded.
class PartReader {
public:
    PartReader(const Zip &zip, const QString &entry) : m_zip(zip), m_part(zip, entry), m_x(&m_part) {}

    QXmlStreamReader &x() { return m_x; }
    const QString &name() const { return m_zip.name(); }
    // The next token; false once the part is read or the reading failed.
    bool next()
    {
        if (m_x.atEnd())
            return false;
        m_x.readNext();
        if (m_x.isStartElement() && ++m_depth > kMaxDepth)
            m_x.raiseError(QStringLiteral("元素嵌套超过%1层").arg(kMaxDepth));
        else if (m_x.isEndElement())
            --m_depth;
        return !m_x.atEnd();
    }
    // The text of the element the reader stands on, up to its end; refused
    // beyond a cell's length.
    QString elementText(const QString &where)
    {
        QString text;
        while (next()) {
            if (m_x.isCharacters()) {
                if (text.size() + m_x.text().size() > SheetLimits::cellChars)
                    cellTooLong(m_zip.name(), where);
                text += m_x.text();
            } else if (m_x.isStartElement()) {
                m_x.raiseError(QStringLiteral("Expected character data."));
            } else if (m_x.isEndElement()) {
                break;
            }
        }
        return text;
    }
    // Raises what went wrong in the reading, if anything did.
    void finish()
    {
        m_part.raiseFailure();
        if (m_x.hasError())
            m_zip.broken(m_x.errorString());
    }

private:
    const Zip &m_zip;
    ZipPart m_part;
    QXmlStreamReader m_x;
    int m_depth = 0;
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
QString stringItem(PartReader &r, const QString &where)
{
    QXmlStreamReader &x = r.x();
    const QString end = x.name().toString();
    QString text;
    int phonetic = 0;
    while (r.next()) {
        if (x.isStartElement()) {
            if (x.name() == QLatin1String("rPh")) {
                ++phonetic;
            } else if (x.name() == QLatin1String("t") && !phonetic) {
                text += r.elementText(where);
                if (text.size() > SheetLimits::cellChars)
                    cellTooLong(r.name(), where);
            }
        } else if (x.isEndElement()) {
            if (x.name() == QLatin1String("rPh"))
                --phonetic;
            else if (x.name() == end)
                break;
        }
    }
    return unescapeOoxml(text);
}

// The workbook's table of shared texts, counted against the sheet's text.
QStringList sharedStrings(const Zip &zip, Collector &out)
{
    QStringList strings;
    if (!zip.has("xl/sharedStrings.xml"))
        return strings;
    const QString entry = QStringLiteral("xl/sharedStrings.xml");
    PartReader r(zip, entry);
    QXmlStreamReader &x = r.x();
    while (r.next()) {
        if (x.isStartElement() && x.name() == QLatin1String("si")) {
            if (strings.size() >= SheetLimits::cells)
                overLimit(zip.name(), QStringLiteral("最多 %1 个单元格（%2 中的文字）").arg(SheetLimits::cells).arg(entry));
            strings << stringItem(r, QStringLiteral("%1 中的第%2段文字").arg(entry).arg(strings.size() + 1));
            out.countText(strings.back().size());
        }
    }
    r.finish();
    return strings;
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

// The most number formats and cell styles read (Excel has 64,000 styles at
// most); a cell of a style beyond them is read as no date.
constexpr int kMaxStyles = 65536;

// For each cell style of the workbook, whether it shows a date.
QVector<bool> dateStyles(const Zip &zip)
{
    QVector<bool> out;
    if (!zip.has("xl/styles.xml"))
        return out;
    QHash<int, bool> custom;
    PartReader r(zip, QStringLiteral("xl/styles.xml"));
    QXmlStreamReader &x = r.x();
    bool inCellXfs = false;
    while (r.next()) {
        if (x.isStartElement()) {
            if (x.name() == QLatin1String("numFmt") && custom.size() < kMaxStyles) {
                custom.insert(x.attributes().value(QLatin1String("numFmtId")).toInt(),
                              isDateFormatCode(x.attributes().value(QLatin1String("formatCode")).toString()));
            } else if (x.name() == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (inCellXfs && x.name() == QLatin1String("xf")) {
                const int id = x.attributes().value(QLatin1String("numFmtId")).toInt();
                const bool builtinDate = (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47)
                                         || (id >= 50 && id <= 58);
                if (out.size() < kMaxStyles)
                    out << custom.value(id, builtinDate);
            }
        } else if (x.isEndElement() && x.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    r.finish();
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

// The column of a cell reference ("XFD7": 16383), from 0. Letters beyond
// a workbook's last column give the column after it.
int columnOfReference(QStringView ref)
{
    constexpr int kWorkbookColumns = 16384;
    int col = 0;
    for (QChar c : ref) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            col = col * 26 + (c.unicode() - 'A' + 1);
        else
            break;
        if (col > kWorkbookColumns)
            return kWorkbookColumns;
    }
    return col - 1;
}

QString firstSheetEntry(const Zip &zip)
{
    QString relId;
    {
        PartReader r(zip, QStringLiteral("xl/workbook.xml"));
        QXmlStreamReader &x = r.x();
        while (r.next()) {
            if (x.isStartElement() && x.name() == QLatin1String("sheet")) {
                for (const QXmlStreamAttribute &a : x.attributes())
                    if (a.name() == QLatin1String("id"))
                        relId = a.value().toString();
                break;
            }
        }
    }
    if (!relId.isEmpty() && zip.has("xl/_rels/workbook.xml.rels")) {
        PartReader r(zip, QStringLiteral("xl/_rels/workbook.xml.rels"));
        QXmlStreamReader &x = r.x();
        while (r.next()) {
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
    PartReader r(zip, QStringLiteral("xl/workbook.xml"));
    QXmlStreamReader &x = r.x();
    while (r.next()) {
        if (x.isStartElement() && x.name() == QLatin1String("workbookPr")) {
            const auto v = x.attributes().value(QLatin1String("date1904"));
            return v == QLatin1String("1") || v == QLatin1String("true");
        }
    }
    return false;
}

// A cell's reference as the messages show it ("XFD7"), from its column.
QString columnName(int column)
{
    QString name;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.prepend(QChar(u'A' + (c - 1) % 26));
    return name;
}

Sheet parseXlsx(const QByteArray &bytes, const QString &name)
{
    const Zip zip(bytes, name);
    if (!zip.has("xl/workbook.xml"))
        notASpreadsheet(name);
    Collector out(name);
    const QStringList strings = sharedStrings(zip, out);
    const QVector<bool> dates = dateStyles(zip);
    const bool date1904 = usesDate1904(zip);

    PartReader r(zip, firstSheetEntry(zip));
    QXmlStreamReader &x = r.x();
    int rowNumber = 0;
    QStringList row;
    int nextColumn = 0;
    while (r.next()) {
        if (x.isStartElement() && x.name() == QLatin1String("row")) {
            const auto attr = x.attributes().value(QLatin1String("r"));
            rowNumber = attr.isEmpty() ? rowNumber + 1 : attr.toInt();
            row.clear();
            nextColumn = 0;
        } else if (x.isEndElement() && x.name() == QLatin1String("row")) {
            out.add(std::move(row), rowNumber);
            row = QStringList();
        } else if (x.isStartElement() && x.name() == QLatin1String("c")) {
            const auto attrs = x.attributes();
            const auto ref = attrs.value(QLatin1String("r"));
            const int col = ref.isEmpty() ? nextColumn : columnOfReference(ref);
            const QString type = attrs.value(QLatin1String("t")).toString();
            const int style = attrs.value(QLatin1String("s")).toInt();
            const QString where = cellPlace(rowNumber, col);
            QString raw;
            bool haveValue = false;
            QString inlineText;
            while (r.next()) {
                if (x.isStartElement() && x.name() == QLatin1String("v")) {
                    raw = r.elementText(where);
                    haveValue = true;
                } else if (x.isStartElement() && x.name() == QLatin1String("is")) {
                    inlineText = stringItem(r, where);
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
                    value = strings[i];   // shared with the table: counted there
                } else {
                    if (type == QLatin1String("inlineStr")) {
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
                    out.countText(value.size());
                }
            }
            // A cell without a value (one that only carries a style) takes
            // no place; one with a value beyond the last column is refused.
            if (!value.isEmpty() && col >= 0) {
                if (col >= SheetLimits::columns)
                    overLimit(name, QStringLiteral("最多 %1 列，第%2行的单元格 %3 有值")
                                        .arg(SheetLimits::columns)
                                        .arg(rowNumber)
                                        .arg(ref.isEmpty() ? columnName(col) + QString::number(rowNumber)
                                                           : ref.toString()));
                while (row.size() <= col)
                    row << QString();
                row[col] = value;
            }
            nextColumn = col + 1;
        }
    }
    r.finish();
    return out.finish(QStringLiteral("XLSX"));
}

}  // namespace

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
    if (bytes.size() > SheetLimits::fileBytes)
        fileTooLarge(name, bytes.size());
    if (bytes.startsWith("PK\x03\x04"))
        return parseXlsx(bytes, name);
    if (bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        raiseError(QStringLiteral("文件 %1 是旧版 Excel 97-2003 工作簿（.xls），请先在 Excel 中另存为 .xlsx 或 CSV "
                                  "文件再导入。")
                       .arg(native(name)));
    return parseCsv(bytes, name);
}

Sheet readSheet(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        raiseError(QStringLiteral("无法打开文件 %1：%2").arg(native(path), f.errorString()));
    // Refused before it is read.
    if (f.size() > SheetLimits::fileBytes)
        fileTooLarge(path, f.size());
    return readSheetBytes(f.readAll(), path);
}

}  // namespace exchange
