// What an import reads is bounded: hostile sheets (a zip bomb, a value in
// the last column of every row, a cell of 100 MB, too many rows) are
// refused with the limit named, the process's peak memory stays small and
// the register is left as it was; a large sheet of an agency still reads.
#include "data/schema.h"
#include "exchange/exchange_kinds.h"
#include "exchange/import.h"
#include "exchange/sheet.h"
#include "tests/support/harness.h"
#include "tests/support/ui_driver.h"
#include "tests/support/zip_file.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <functional>
#include <optional>

using namespace exchange;

namespace {

// --- a workbook written by hand ----------------------------------------------

// A raw deflate stream made of pieces, each piece's input given once and
// repeated as often as asked without ever being held unpacked: after a full
// flush the compressor starts afresh, so the same input packs to the same
// bytes, which are repeated. Keeps the CRC and length of the whole.
class Deflater {
public:
    Deflater()
    {
        m_z.zalloc = nullptr;
        m_z.zfree = nullptr;
        m_z.opaque = nullptr;
        deflateInit2(&m_z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    }
    ~Deflater() { deflateEnd(&m_z); }

    void add(const QByteArray &input, qint64 times = 1)
    {
        const QByteArray packed = pack(input, Z_FULL_FLUSH);
        const uLong pieceCrc = crc32(0, reinterpret_cast<const Bytef *>(input.constData()), uInt(input.size()));
        for (qint64 i = 0; i < times; ++i) {
            m_out += packed;
            m_crc = crc32_combine(m_crc, pieceCrc, input.size());
            m_size += input.size();
        }
    }
    zipfile::Entry finish(const QByteArray &name, std::optional<quint32> declared = std::nullopt)
    {
        m_out += pack(QByteArray(), Z_FINISH);
        return zipfile::Entry{name, m_out, 8, quint32(m_crc), declared ? *declared : quint32(m_size)};
    }
    qint64 size() const { return m_size; }

private:
    QByteArray pack(const QByteArray &input, int flush)
    {
        QByteArray out;
        m_z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
        m_z.avail_in = uInt(input.size());
        char buffer[1 << 16];
        do {
            m_z.next_out = reinterpret_cast<Bytef *>(buffer);
            m_z.avail_out = sizeof buffer;
            deflate(&m_z, flush);
            out.append(buffer, qsizetype(sizeof buffer - m_z.avail_out));
        } while (m_z.avail_out == 0);
        return out;
    }

    z_stream m_z{};
    QByteArray m_out;
    uLong m_crc = crc32(0, nullptr, 0);
    qint64 m_size = 0;
};

zipfile::Entry packed(const QByteArray &name, const QByteArray &content)
{
    Deflater d;
    d.add(content);
    return d.finish(name);
}

const QByteArray kWorkbook = "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                             "<sheets><sheet name=\"S\" sheetId=\"1\"/></sheets></workbook>";
const QByteArray kSheetStart = "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/"
                               "spreadsheetml/2006/main\"><sheetData>";
const QByteArray kSheetEnd = "</sheetData></worksheet>";

QByteArray inlineCell(const QByteArray &ref, const QByteArray &text)
{
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

QByteArray columnName(int column)
{
    QByteArray name;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.prepend(char('A' + (c - 1) % 26));
    return name;
}

// Rows from..to as `row` writes each, deflated a megabyte at a time.
template <typename Row>
void addRows(Deflater &sheet, int from, int to, Row row)
{
    QByteArray some;
    for (int r = from; r <= to; ++r) {
        some += row(r);
        if (some.size() > (1 << 20)) {
            sheet.add(some);
            some.clear();
        }
    }
    sheet.add(some);
}

// A workbook whose sheet has `rows` rows of `columns` short texts, a title row first.
QByteArray wideWorkbook(int rows, int columns)
{
    Deflater sheet;
    sheet.add(kSheetStart);
    QByteArray titles = "<row r=\"1\">";
    for (int c = 0; c < columns; ++c)
        titles += inlineCell(columnName(c) + "1", "列" + QByteArray::number(c + 1));
    sheet.add(titles + "</row>");
    addRows(sheet, 2, rows + 1, [&](int r) {
        QByteArray row = "<row r=\"" + QByteArray::number(r) + "\">";
        for (int c = 0; c < columns; ++c)
            row += inlineCell(columnName(c) + QByteArray::number(r), "值" + QByteArray::number((r - 2) * 31 + c));
        return row + "</row>";
    });
    sheet.add(kSheetEnd);
    return zipfile::zip({packed("xl/workbook.xml", kWorkbook), sheet.finish("xl/worksheets/sheet1.xml")});
}

// A sheet part that unpacks to about 3 GB: a title row, then comments of a
// quarter megabyte each (markup the reader must go through, keeping nothing).
zipfile::Entry bombPart(std::optional<quint32> declared)
{
    Deflater sheet;
    sheet.add(kSheetStart + "<row r=\"1\">" + inlineCell("A1", "姓名") + "</row>");
    sheet.add("<!--" + QByteArray((1 << 18) - 7, 'x') + "-->", 3 * 4096);
    sheet.add(kSheetEnd);
    return sheet.finish("xl/worksheets/sheet1.xml", declared);
}

// A value in column XFD, the last a workbook has, on each of 200,000 rows.
QByteArray lastColumnWorkbook()
{
    Deflater sheet;
    sheet.add(kSheetStart);
    addRows(sheet, 1, 200000, [](int r) {
        const QByteArray n = QByteArray::number(r);
        return "<row r=\"" + n + "\">" + inlineCell("A" + n, "姓名") + inlineCell("XFD" + n, "x") + "</row>";
    });
    sheet.add(kSheetEnd);
    return zipfile::zip({packed("xl/workbook.xml", kWorkbook), sheet.finish("xl/worksheets/sheet1.xml")});
}

// A cell of 100 MB, inline in the sheet or in the table of shared texts.
QByteArray hugeCellWorkbook(bool shared)
{
    const QByteArray megabyte(1 << 20, 'a');
    Deflater sheet;
    sheet.add(kSheetStart + "<row r=\"1\">" + inlineCell("A1", "姓名") + "</row><row r=\"2\">");
    if (shared) {
        sheet.add("<c r=\"A2\" t=\"s\"><v>0</v></c></row>" + kSheetEnd);
        Deflater strings;
        strings.add("<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>");
        strings.add(megabyte, 100);
        strings.add("</t></si></sst>");
        return zipfile::zip({packed("xl/workbook.xml", kWorkbook), strings.finish("xl/sharedStrings.xml"),
                        sheet.finish("xl/worksheets/sheet1.xml")});
    }
    sheet.add("<c r=\"A2\" t=\"inlineStr\"><is><t>");
    sheet.add(megabyte, 100);
    sheet.add("</t></is></c></row>" + kSheetEnd);
    return zipfile::zip({packed("xl/workbook.xml", kWorkbook), sheet.finish("xl/worksheets/sheet1.xml")});
}

// --- CSV ------------------------------------------------------------------------

QByteArray csvRows(int rows, int columns)
{
    QByteArray out;
    for (int c = 0; c < columns; ++c)
        out += (c ? "," : "") + QByteArray("列") + QByteArray::number(c + 1);
    out += "\r\n";
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            out += (c ? "," : "") + QByteArray("值") + QByteArray::number(r * 31 + c);
        out += "\r\n";
    }
    return out;
}

// --- memory -----------------------------------------------------------------------

// Under AddressSanitizer the process's resident memory holds the sanitizer's
// shadow and its quarantine of freed blocks (the fixtures' own among them),
// so the bound is checked in the ordinary build only; the refusals and the
// untouched database are checked in both.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryMeasured = false;
#else
constexpr bool kMemoryMeasured = true;
#endif

// The process's peak resident memory since the last reset, in megabytes.
qint64 peakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024;
    return -1;
}

// Starts the peak over from the memory in use now.
bool resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

using Maker = std::function<QByteArray()>;

const Register &rentSeekers() { return *registerOfTable(QStringLiteral("求租人信息表")); }

}  // namespace

class TestSheetLimits : public QObject {
    Q_OBJECT
private slots:
    void hostileSheetsAreRefused_data();
    void hostileSheetsAreRefused();
    void largeAgencySheetsRead_data();
    void largeAgencySheetsRead();
};

void TestSheetLimits::hostileSheetsAreRefused_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<Maker>("make");
    QTest::addColumn<QString>("limit");

    QTest::newRow("zip bomb: a part declaring and holding 3 GB")
        << "xlsx" << Maker([] { return zipfile::zip({packed("xl/workbook.xml", kWorkbook), bombPart({})}); })
        << QStringLiteral("工作簿的每一部分解压后最多 1024 MB，其中 xl/worksheets/sheet1.xml 有 3073 MB");
    QTest::newRow("zip bomb: a part declaring 1 KB and holding 3 GB")
        << "xlsx" << Maker([] { return zipfile::zip({packed("xl/workbook.xml", kWorkbook), bombPart(1024)}); })
        << QStringLiteral("工作簿的每一部分解压后不能多于它声明的大小，其中 xl/worksheets/sheet1.xml 声明 1024 字节，解压后超过了这个大小");
    QTest::newRow("a value in column XFD of each of 200,000 rows")
        << "xlsx" << Maker(lastColumnWorkbook)
        << QStringLiteral("最多 1000 列，第1行的单元格 XFD1 有值");
    QTest::newRow("a reference far beyond the last column")
        << "xlsx" << Maker([] {
               return zipfile::zip({packed("xl/workbook.xml", kWorkbook),
                                    packed("xl/worksheets/sheet1.xml", kSheetStart + "<row r=\"1\">" + inlineCell("A1", "姓名")
                                                                           + "</row><row r=\"2\">"
                                                                           + inlineCell("AAAAAAAAAAAA2", "x") + "</row>" + kSheetEnd)});
           })
        << QStringLiteral("最多 1000 列，第2行的单元格 AAAAAAAAAAAA2 有值");
    QTest::newRow("a value in field 16,384 of a CSV row")
        << "csv" << Maker([] { return "姓名" + QByteArray(16383, ',') + "x\r\n王\r\n"; })
        << QStringLiteral("最多 1000 列，第1行第16384列的单元格有值");
    QTest::newRow("an inline cell of 100 MB")
        << "xlsx" << Maker([] { return hugeCellWorkbook(false); })
        << QStringLiteral("一个单元格最多 32767 个字符，xl/worksheets/sheet1.xml 中的一段文字超过了这个长度");
    QTest::newRow("a shared text of 100 MB")
        << "xlsx" << Maker([] { return hugeCellWorkbook(true); })
        << QStringLiteral("一个单元格最多 32767 个字符，xl/sharedStrings.xml 中的一段文字超过了这个长度");
    QTest::newRow("a CSV cell of 100 MB")
        << "csv" << Maker([] { return "姓名\r\n\"" + QByteArray(100 << 20, 'a') + "\"\r\n"; })
        << QStringLiteral("一个单元格最多 32767 个字符，第2行第1列的单元格超过了这个长度");
    QTest::newRow("200,001 data rows")
        << "csv" << Maker([] { return csvRows(200001, 1); })
        << QStringLiteral("最多 200000 行数据；请把它分成几个文件再导入");
    QTest::newRow("a file of 201 MB")
        << "csv" << Maker([] { return QByteArray(201 << 20, 'a'); })
        << QStringLiteral("一个文件最多 200 MB，这个文件有 201 MB");
}

void TestSheetLimits::hostileSheetsAreRefused()
{
    QFETCH(QString, suffix);
    QFETCH(Maker, make);
    QFETCH(QString, limit);
    Workspace ws;
    TDM *dm = ws.makeDataModule();
    Connection &c = *dm->ADOConnection1;
    const QString file = ws.folder() + QStringLiteral("sheet.") + suffix;
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write(make()) > 0);
    }
    const QByteArray before = fileSnapshot(ws.housePath());
    QVERIFY(resetPeak());
    // As the import window goes: read, propose, check, write after a backup.
    const QString error = errorOf([&] {
        const Sheet sheet = readSheet(file);
        const CheckedRows rows = checkRows(sheet, proposeMapping(sheet.header, rentSeekers()), rentSeekers(),
                                           QDateTime::currentDateTime());
        writeRows(c, rentSeekers(), rows, {});
    });
    const qint64 peak = peakMegabytes();
    QCOMPARE(error, QStringLiteral("文件 %1 超过了导入的上限（%2），无法导入。").arg(QDir::toNativeSeparators(file), limit));
    if (kMemoryMeasured)
        QVERIFY2(peak > 0 && peak < 500, qPrintable(QStringLiteral("peak resident memory %1 MB").arg(peak)));
    QCOMPARE(dbValue(c, QStringLiteral("select count(*) from 求租人信息表")).toInt(), 0);
    QCOMPARE(fileSnapshot(ws.housePath()), before);
}

void TestSheetLimits::largeAgencySheetsRead_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<Maker>("make");
    QTest::newRow("CSV, 100,000 rows of 30 columns") << "csv" << Maker([] { return csvRows(100000, 30); });
    QTest::newRow("XLSX, 100,000 rows of 30 columns") << "xlsx" << Maker([] { return wideWorkbook(100000, 30); });
}

void TestSheetLimits::largeAgencySheetsRead()
{
    QFETCH(QString, suffix);
    QFETCH(Maker, make);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sheet.") + suffix);
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write(make()) > 0);
    }
    QVERIFY(resetPeak());
    const Sheet sheet = readSheet(file);
    QCOMPARE(sheet.header.size(), 30);
    QCOMPARE(sheet.header.last(), QStringLiteral("列30"));
    QCOMPARE(sheet.rows.size(), 100000);
    QCOMPARE(sheet.lines.last(), 100001);
    QCOMPARE(sheet.rows.last().size(), 30);
    QCOMPARE(sheet.rows.last().last(), QStringLiteral("值%1").arg(99999 * 31 + 29));
    qInfo("peak resident memory while reading: %lld MB", peakMegabytes());
}

QTEST_MAIN(TestSheetLimits)
#include "tst_sheet_limits.moc"
