#pragma once
// The band-oriented report generator. A definition gives the page (size and
// margins in millimetres), the fonts and four bands: title (once, at the top
// of the first page), detail (once per record, never split across pages),
// summary (once, after the last detail block) and page footer (at the foot of
// every page). Bands hold text items and lines placed in millimetres from the
// left margin and the band's top.
//
// Laying a definition out over a data source snapshots the texts it prints
// (so that the print shows the records as they were at that moment, however
// the source changes later) and cuts the bands into pages. The texts are
// read record by record and kept in memory only up to a bound; the rest go
// to a temporary file of the report's own (platform/spool.h) and are read
// back page by page, so that a report over a whole register holds little
// whatever its size. A page is kept as a compact record (which records it
// holds and where its bands stand); its items are made on demand,
// and one drawing function paints a page onto any device (the preview, a
// printer, a PDF file), so that what is previewed is what prints.
#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPrinter;

namespace rpt {

// What a report reads: rows of named columns of texts.
class DataSource {
public:
    virtual ~DataSource() = default;
    virtual int rowCount() const = 0;
    // -1 when there is no such column.
    virtual int columnIndex(const QString &name) const = 0;
    virtual QString text(int row, int column) const = 0;
};

// A plain table of texts (tests, the benchmark, small reports).
class TableSource : public DataSource {
public:
    explicit TableSource(QStringList columns) : m_columns(std::move(columns)) {}
    void addRow(QStringList row) { m_rows.push_back(std::move(row)); }
    int rowCount() const override { return int(m_rows.size()); }
    int columnIndex(const QString &name) const override { return int(m_columns.indexOf(name)); }
    QString text(int row, int column) const override { return m_rows[size_t(row)].value(column); }
    void setText(int row, int column, const QString &text) { m_rows[size_t(row)][column] = text; }

private:
    QStringList m_columns;
    std::vector<QStringList> m_rows;
};

struct FontSpec {
    QString face;
    double pointSize = 10;
    bool bold = false;
    QColor colour = Qt::black;
    bool operator==(const FontSpec &) const = default;
    QFont font() const;
};

enum class ItemKind : uint8_t { Text, Field, Line, Picture };

// A band item. Text: a literal in which {page}, {count} and {datetime} stand
// for the page number, the number of records printed and the date and time of
// printing. Field: the text of a column of the current record. Line: from
// (x, y) to (x2, y2), `width` mm thick, in the font's colour. Picture: an
// image (PNG or JPEG bytes in base64 in `text`, as pictureText() makes it)
// drawn into the rectangle from (x, y) to (x2, y2), its proportions kept.
struct BandItem {
    ItemKind kind = ItemKind::Text;
    double x = 0, y = 0;
    double x2 = 0, y2 = 0, width = 0.2;
    int font = 0;
    QString text;   // the literal, or the column name of a field
};

// The text of a picture item holding `image`.
QString pictureText(const class QImage &image);

struct Band {
    double height = 0;
    std::vector<BandItem> items;
    bool isEmpty() const { return height <= 0 && items.empty(); }
};

enum class BandType : uint8_t { Title, Detail, Summary, PageFooter };

struct ReportDefinition {
    QString name;
    double pageWidth = 210, pageHeight = 297;           // A4 portrait
    double marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10;
    bool printIfEmpty = true;
    bool footerOnLastPage = true;
    QString dateTimeFormat = QStringLiteral("yyyy-M-d H:mm:ss");
    std::vector<FontSpec> fonts;
    Band title, detail, summary, pageFooter;

    const Band &band(BandType t) const;
    Band &band(BandType t);

    // Reads a definition from its JSON form; throws VError with the reason.
    static ReportDefinition fromJson(const QByteArray &json);
};

// An item placed on a page: positions in millimetres from the paper's
// top-left corner, the text as printed, the font by index.
struct PageItem {
    ItemKind kind = ItemKind::Text;
    BandType band = BandType::Detail;
    double x = 0, y = 0, x2 = 0, y2 = 0, width = 0;
    int font = 0;
    QString text;
    bool operator==(const PageItem &) const = default;
};

// One page as the layout keeps it.
struct PageRecord {
    uint32_t firstRecord = 0;   // the first detail block's record
    uint32_t blocks = 0;        // detail blocks on the page
    float detailTop = 0;        // mm from the paper's top edge
    float summaryTop = -1;      // < 0: no summary on this page
    bool title = false;
    bool footer = true;
};

class Report {
public:
    ~Report();
    // Lays `def` out over `source` (every row, in order), at `printedAt`.
    // With `firstPageOnly` the texts of the first page are read now and the
    // rest when completeSnapshot() is called or a later page is asked for;
    // the source must stay as it is and alive until then (the preview window
    // completes the snapshot before any other event of the program runs).
    static std::shared_ptr<Report> layout(const ReportDefinition &def, const DataSource &source,
                                          const QDateTime &printedAt = QDateTime::currentDateTime(),
                                          bool firstPageOnly = false);
    // Reads the texts not read yet; then the report no longer needs its source.
    void completeSnapshot() const;
    bool isComplete() const { return m_source == nullptr; }
    // The bytes the report holds in memory for its texts.
    qint64 heldTextBytes() const;

    const ReportDefinition &definition() const { return m_def; }
    int pageCount() const { return int(m_pages.size()); }
    const PageRecord &pageRecord(int page) const { return m_pages[size_t(page)]; }
    int recordCount() const { return int(m_recordCount); }
    QDateTime printedAt() const { return m_printedAt; }

    // The items of page `page` (0-based), in drawing order.
    std::vector<PageItem> pageItems(int page) const;
    // Paints page `page` onto the painter's device: the paper's top-left at
    // the painter's origin, `pixelsPerMm` device pixels to the millimetre.
    void drawPage(QPainter &painter, int page, double pixelsPerMm) const;

    // Prints pages fromPage..toPage (1-based, 0/0 for all) in `copies` copies.
    // The printer is set to the report's paper; returns false when the
    // printer could not start (the reason in *error).
    bool print(QPrinter &printer, QString *error = nullptr) const;
    // Told every few pages how many pages are written of how many; false
    // stops the work.
    using Progress = std::function<bool(int done, int total)>;
    // Writes the report as a PDF file with its fonts embedded. The pages go
    // to a file of their own beside `fileName`, which takes its place only
    // when complete: a failed or stopped export leaves no file, and an older
    // file of that name as it was. False when stopped (*error empty) or
    // failed (the reason in *error).
    bool exportPdf(const QString &fileName, QString *error = nullptr, const Progress &progress = {}) const;

    // Saved-report files: our own format with a magic, a format version and
    // a checksum over the content.
    QByteArray serialize() const;
    bool save(const QString &fileName, QString *error = nullptr) const;
    // Reads a saved report; on failure returns null with a message for the
    // user in *error (not a report file, damaged, made by a newer version).
    static std::shared_ptr<Report> deserialize(const QByteArray &bytes, QString *error,
                                               const QString &name = QStringLiteral("报表"));
    static std::shared_ptr<Report> load(const QString &fileName, QString *error);
    static constexpr quint32 formatVersion = 1;

    // The fonts of the definition.
    const QFont &qfont(int index) const;

private:
    Report() = default;
    QString cell(uint32_t record, int field) const;
    QString expand(const QString &text, int page) const;

    ReportDefinition m_def;
    QDateTime m_printedAt;
    uint32_t m_recordCount = 0;
    // The texts of the detail band's fields, a record at a time, in a store
    // that keeps them in memory up to a bound and in a file beyond
    // (platform/spool.h).
    std::vector<int> m_fieldSlot;   // per detail item: its field slot, -1 for none
    int m_fieldCount = 0;
    std::vector<int> m_columns;     // per field slot: the source's column
    std::unique_ptr<class TextStore> m_texts;
    mutable const DataSource *m_source = nullptr;   // while texts are still to be read
    mutable uint32_t m_snapshotted = 0;             // records read so far
    void readRecords(uint32_t upTo) const;
    std::vector<PageRecord> m_pages;
    mutable std::vector<QFont> m_qfonts;
};

}
