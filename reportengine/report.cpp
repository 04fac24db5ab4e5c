/*
 * Turns a JSON report definition and a data source into a laid-out report, then draws, prints,
 * exports and saves it. fromJson builds the ReportDefinition. layout packs the title, detail
 * blocks, summary and footer into page records and copies the detail fields' texts into a
 * TextStore: either all at once, or the first page now and the rest at the first cell() call past
 * it. pageItems turns one page record into positioned items, which drawPage paints at any scale;
 * print and exportPdf call drawPage page by page. serialize and deserialize carry the definition,
 * the texts and the page records in a hashed, versioned file, so a loaded report draws without its
 * source.
 */
#include "reportengine/report.h"

#include "platform/error.h"
#include "platform/files.h"
#include "platform/fonts.h"
#include "platform/spool.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QRawFont>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace rpt {

QFont FontSpec::font() const
{
    // The face substitutions are installed before the QFont is made, so every font built here goes
    // through them.
    installFaceSubstitutions();
    QFont f(face);
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    return f;
}

const Band &ReportDefinition::band(BandType t) const
{
    // PageFooter, and any value not listed, falls out of the switch and gets the page footer.
    switch (t) {
    case BandType::Title: return title;
    case BandType::Detail: return detail;
    case BandType::Summary: return summary;
    case BandType::PageFooter: break;
    }
    return pageFooter;
}

Band &ReportDefinition::band(BandType t)
{
    // The non-const overload forwards to the const one, so the mapping from type to band lives in
    // one place.
    return const_cast<Band &>(static_cast<const ReportDefinition *>(this)->band(t));
}

// --- definition from JSON -------------------------------------------------------

namespace {
// Parallel arrays: index b pairs a JSON key with its band type. serialize and deserialize also
// walk the bands in this order.
const char *const bandKeys[] = {"title", "detail", "summary", "pageFooter"};
constexpr BandType bandTypes[] = {BandType::Title, BandType::Detail, BandType::Summary, BandType::PageFooter};

// An absent key gives the fallback, but a key that is present and not a number raises, so
// "height": "12" is an error rather than 0.
double number(const QJsonObject &o, const char *key, double fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return fallback;
    if (!v.isDouble())
        raiseError(QStringLiteral("Report definition: '%1' is not a number").arg(QLatin1String(key)));
    return v.toDouble();
}
}

ReportDefinition ReportDefinition::fromJson(const QByteArray &json)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (!doc.isObject())
        raiseError(QStringLiteral("Report definition: %1").arg(err.errorString()));
    const QJsonObject root = doc.object();
    ReportDefinition d;
    d.name = root.value(QLatin1String("name")).toString();
    const QJsonObject page = root.value(QLatin1String("page")).toObject();
    d.pageWidth = number(page, "width", d.pageWidth);
    d.pageHeight = number(page, "height", d.pageHeight);
    const QJsonObject m = root.value(QLatin1String("margins")).toObject();
    d.marginLeft = number(m, "left", d.marginLeft);
    d.marginTop = number(m, "top", d.marginTop);
    d.marginRight = number(m, "right", d.marginRight);
    d.marginBottom = number(m, "bottom", d.marginBottom);
    d.printIfEmpty = root.value(QLatin1String("printIfEmpty")).toBool(d.printIfEmpty);
    d.footerOnLastPage = root.value(QLatin1String("footerOnLastPage")).toBool(d.footerOnLastPage);
    d.dateTimeFormat = root.value(QLatin1String("dateTimeFormat")).toString(d.dateTimeFormat);

    // Kept parallel to d.fonts: items name a font, and the name's position becomes the item's font
    // index. With duplicate names, indexOf finds the first.
    QStringList fontNames;
    for (const QJsonValue &v : root.value(QLatin1String("fonts")).toArray()) {
        const QJsonObject f = v.toObject();
        FontSpec s;
        s.face = f.value(QLatin1String("face")).toString();
        s.pointSize = number(f, "size", 10);
        s.bold = f.value(QLatin1String("bold")).toBool(false);
        s.colour = QColor(f.value(QLatin1String("colour")).toString(QStringLiteral("#000000")));
        if (s.face.isEmpty() || !s.colour.isValid() || s.pointSize <= 0)
            raiseError(QStringLiteral("Report definition: font %1 is incomplete").arg(fontNames.size()));
        fontNames << f.value(QLatin1String("name")).toString();
        d.fonts.push_back(s);
    }
    if (d.fonts.empty())
        raiseError(QStringLiteral("Report definition: no fonts"));

    const QJsonObject bands = root.value(QLatin1String("bands")).toObject();
    for (int b = 0; b < 4; ++b) {
        const QJsonObject bo = bands.value(QLatin1String(bandKeys[b])).toObject();
        Band &band = d.band(bandTypes[b]);
        // A band missing from "bands" gets height 0 and no items.
        band.height = number(bo, "height", 0);
        for (const QJsonValue &v : bo.value(QLatin1String("items")).toArray()) {
            const QJsonObject io = v.toObject();
            BandItem it;
            const QString font = io.value(QLatin1String("font")).toString();
            // An item with no "font" key looks up an empty name, which only matches a font whose
            // name is empty or missing.
            it.font = int(fontNames.indexOf(font));
            if (it.font < 0)
                raiseError(QStringLiteral("Report definition: unknown font '%1'").arg(font));
            if (io.contains(QLatin1String("line"))) {
                const QJsonArray l = io.value(QLatin1String("line")).toArray();
                if (l.size() != 4)
                    raiseError(QStringLiteral("Report definition: a line needs four numbers"));
                it.kind = ItemKind::Line;
                it.x = l[0].toDouble();
                it.y = l[1].toDouble();
                it.x2 = l[2].toDouble();
                it.y2 = l[3].toDouble();
                it.width = number(io, "width", 0.2);
            } else {
                // "field" takes precedence over "text" when both are present.
                it.kind = io.contains(QLatin1String("field")) ? ItemKind::Field : ItemKind::Text;
                it.text = io.value(QLatin1String(it.kind == ItemKind::Field ? "field" : "text")).toString();
                it.x = number(io, "x", 0);
                it.y = number(io, "y", 0);
            }
            band.items.push_back(it);
        }
    }
    // layout divides by the detail height, so it must be positive.
    if (d.detail.height <= 0)
        raiseError(QStringLiteral("Report definition: the detail band has no height"));
    return d;
}

// --- the texts -----------------------------------------------------------------------

// The texts of a report's records, a record of the spool each: every cell
// a field of its UTF-16 units.
class TextStore {
public:
    // Each text is stored as raw UTF-16, two bytes per unit, so "ab" becomes 4 bytes; cell()
    // halves the byte count to get the units back.
    void add(const QString &text)
    {
        m_spool.appendField(QByteArrayView(reinterpret_cast<const char *>(text.constData()), text.size() * 2));
    }
    void endRecord() { m_spool.endRecord(); }
    void finish() { m_spool.finish(); }
    QString cell(uint32_t record, int field) const
    {
        // The record's bytes are split into fields, and the one at index `field` is returned.
        const QByteArrayView t = Spool::Fields(m_spool.record(record)).skipTo(field);
        return QString(reinterpret_cast<const QChar *>(t.data()), t.size() / 2);
    }
    qint64 heldBytes() const { return m_spool.heldBytes(); }

private:
    Spool m_spool;
};

Report::~Report() = default;

// Zero when no text store was ever made.
qint64 Report::heldTextBytes() const { return m_texts ? m_texts->heldBytes() : 0; }

// --- layout ------------------------------------------------------------------------

std::shared_ptr<Report> Report::layout(const ReportDefinition &def, const DataSource &source, const QDateTime &printedAt,
                                       bool firstPageOnly)
{
    std::shared_ptr<Report> r(new Report);
    r->m_def = def;
    r->m_printedAt = printedAt;

    // The columns the detail band prints, each read once per record.
    std::vector<int> columns;
    // Maps each detail item to a slot among the distinct columns. For example, items field "a",
    // text, field "b", field "a" give columns [a, b] and slots [0, -1, 1, 0], so column a is read
    // once per record.
    for (const BandItem &it : def.detail.items) {
        int slot = -1;
        if (it.kind == ItemKind::Field) {
            const int col = source.columnIndex(it.text);
            if (col < 0)
                raiseError(QStringLiteral("Field '%1' not found").arg(it.text));
            const auto found = std::find(columns.begin(), columns.end(), col);
            slot = int(found - columns.begin());
            if (found == columns.end())
                columns.push_back(col);
        }
        r->m_fieldSlot.push_back(slot);
    }
    r->m_fieldCount = int(columns.size());
    r->m_columns = std::move(columns);
    r->m_texts = std::make_unique<TextStore>();
    const int rows = source.rowCount();
    r->m_recordCount = uint32_t(rows);

    // Pages: the bands follow each other down the body of the page, above the
    // footer; a block that does not fit closes the page.
    const double bodyTop = def.marginTop;
    // For example, with page height 297, bottom margin 10 and a footer of 15, the body ends at
    // 272.
    const double bodyBottom = def.pageHeight - def.marginBottom - def.pageFooter.height;
    // With no rows, printIfEmpty still gives one block, which prints as an empty detail band.
    // Without printIfEmpty, the report has no pages at all.
    const uint32_t blocks = rows > 0 ? uint32_t(rows) : (def.printIfEmpty ? 1u : 0u);
    if (blocks == 0 && rows == 0)
        return r;   // nothing to print
    const double h = def.detail.height;
    PageRecord page;
    double y = bodyTop;
    // The title appears only on the first page and pushes its detail blocks down by the title's
    // height.
    if (!def.title.isEmpty()) {
        page.title = true;
        y += def.title.height;
    }
    page.detailTop = float(y);
    // Closes the current page record and starts a fresh one at the top of the body, with no title.
    auto newPage = [&](uint32_t nextRecord) {
        r->m_pages.push_back(page);
        page = PageRecord();
        page.firstRecord = nextRecord;
        y = bodyTop;
        page.detailTop = float(y);
    };
    // As many blocks as fit, page by page (a block taller than the body
    // still gets a page of its own).
    for (uint32_t i = 0; i < blocks;) {
        // How many blocks fit below y. The 1e-6 lets a block that ends exactly at the body's
        // bottom fit despite rounding. For example, (272 - 30) / 8 = 30.25 gives 30 blocks.
        uint32_t fit = uint32_t(std::max(0.0, std::floor((bodyBottom + 1e-6 - y) / h)));
        if (fit == 0) {
            // The page already holds something (a title or earlier blocks), so the block moves to
            // a new page. Otherwise it is forced onto this empty page, so the loop still advances.
            if (y > bodyTop + 1e-6) {
                newPage(i);
                continue;
            }
            fit = 1;
        }
        fit = std::min(fit, blocks - i);
        // The first block placed on a page fixes that page's first record and the top of its
        // detail area.
        if (page.blocks == 0) {
            page.firstRecord = i;
            page.detailTop = float(y);
        }
        page.blocks += fit;
        y += fit * h;
        i += fit;
    }
    // The summary follows the last block when it fits. Otherwise it goes on a new page that has no
    // blocks and whose first record is the block count.
    if (!def.summary.isEmpty()) {
        if (y + def.summary.height > bodyBottom + 1e-6 && y > bodyTop + 1e-6)
            newPage(blocks);
        page.summaryTop = float(y);
    }
    page.footer = def.footerOnLastPage;
    r->m_pages.push_back(page);

    // The texts: those of the first page now, the rest now or when asked.
    const uint32_t now = firstPageOnly ? std::min<uint32_t>(r->m_pages.front().blocks, uint32_t(rows)) : uint32_t(rows);
    // The source is kept by its address, so it must stay alive until the snapshot is complete.
    r->m_source = &source;
    r->readRecords(now);
    if (now == uint32_t(rows))
        r->completeSnapshot();
    return r;
}

// Resumes from m_snapshotted, so repeated calls read each row only once.
void Report::readRecords(uint32_t upTo) const
{
    if (!m_source)
        return;
    // A record goes in whole or not at all: a source that fails part way
    // leaves the texts read so far as they were.
    std::vector<QString> texts(m_columns.size());
    for (uint32_t row = m_snapshotted; row < upTo; ++row) {
        for (size_t c = 0; c < m_columns.size(); ++c)
            texts[c] = m_source->text(int(row), m_columns[c]);
        for (const QString &t : texts)
            m_texts->add(t);
        m_snapshotted = row + 1;
        m_texts->endRecord();
    }
}

// Reads every remaining record, closes the store and forgets the source, so later calls return at
// once.
void Report::completeSnapshot() const
{
    if (!m_source)
        return;
    readRecords(m_recordCount);
    m_texts->finish();
    m_source = nullptr;
}

QString Report::cell(uint32_t record, int field) const
{
    // Out-of-range requests give empty text. This covers slot -1 (non-field items) and the empty
    // block of a printIfEmpty report, whose record 0 is past a count of 0.
    if (record >= m_recordCount || field < 0 || field >= m_fieldCount)
        return QString();
    // The first request past the snapshot reads all remaining records, not just the ones up to
    // this record.
    if (record >= m_snapshotted)
        completeSnapshot();
    return m_texts->cell(record, field);
}

// Replaces placeholders. {page} is 1-based, so page index 2 prints "3". {count} is the number of
// records, not of pages.
QString Report::expand(const QString &text, int page) const
{
    if (!text.contains(QLatin1Char('{')))
        return text;
    QString s = text;
    s.replace(QLatin1String("{page}"), QString::number(page + 1));
    s.replace(QLatin1String("{count}"), QString::number(m_recordCount));
    // The date is formatted only when the text asks for it.
    if (s.contains(QLatin1String("{datetime}")))
        s.replace(QLatin1String("{datetime}"), m_printedAt.toString(m_def.dateTimeFormat));
    return s;
}

std::vector<PageItem> Report::pageItems(int pageIndex) const
{
    std::vector<PageItem> out;
    if (pageIndex < 0 || pageIndex >= pageCount())
        return out;
    const PageRecord &p = m_pages[size_t(pageIndex)];
    // Band coordinates become page coordinates: x is offset by the left margin and y by the band's
    // top. Only lines and pictures carry a second corner and a width.
    auto place = [&](BandType type, double top, const BandItem &it, QString text) {
        PageItem pi;
        pi.kind = it.kind;
        pi.band = type;
        pi.x = m_def.marginLeft + it.x;
        pi.y = top + it.y;
        if (it.kind == ItemKind::Line || it.kind == ItemKind::Picture) {
            pi.x2 = m_def.marginLeft + it.x2;
            pi.y2 = top + it.y2;
            pi.width = it.width;
        }
        pi.font = it.font;
        pi.text = std::move(text);
        out.push_back(std::move(pi));
    };
    auto placeBand = [&](BandType type, double top) {
        const Band &band = m_def.band(type);
        for (const BandItem &it : band.items)
            place(type, top, it, it.kind == ItemKind::Text      ? expand(it.text, pageIndex)
                                 : it.kind == ItemKind::Picture ? it.text
                                                                : QString());
    };
    if (p.title)
        placeBand(BandType::Title, m_def.marginTop);
    const Band &detail = m_def.detail;
    for (uint32_t b = 0; b < p.blocks; ++b) {
        // For example, with detailTop 30 and a detail height of 8, block 2 starts at 46.
        const double top = double(p.detailTop) + b * detail.height;
        const uint32_t record = p.firstRecord + b;
        for (size_t k = 0; k < detail.items.size(); ++k) {
            const BandItem &it = detail.items[k];
            QString text = it.kind == ItemKind::Field     ? cell(record, m_fieldSlot[k])
                           : it.kind == ItemKind::Text    ? expand(it.text, pageIndex)
                           : it.kind == ItemKind::Picture ? it.text
                                                          : QString();
            place(BandType::Detail, top, it, std::move(text));
        }
    }
    if (p.summaryTop >= 0)
        placeBand(BandType::Summary, double(p.summaryTop));
    // The footer is anchored to the bottom of the page, just above the bottom margin, wherever the
    // body ends.
    if (p.footer)
        placeBand(BandType::PageFooter, m_def.pageHeight - m_def.marginBottom - m_def.pageFooter.height);
    return out;
}

// --- drawing -----------------------------------------------------------------------

const QFont &Report::qfont(int index) const
{
    // The QFont cache is rebuilt when its size no longer matches the definition's fonts. The index
    // must be valid, which fromJson and deserialize check for every item.
    if (m_qfonts.size() != m_def.fonts.size()) {
        m_qfonts.clear();
        for (const FontSpec &f : m_def.fonts)
            m_qfonts.push_back(f.font());
    }
    return m_qfonts[size_t(index)];
}

// The image is encoded as PNG, then base64, as Latin-1 text, which drawPicture decodes back.
QString pictureText(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(png.toBase64());
}

namespace {
// A picture item drawn into its rectangle, centred, its proportions kept;
// text that holds no image draws nothing.
void drawPicture(QPainter &painter, const PageItem &it, double upm)
{
    QImage image;
    if (!image.loadFromData(QByteArray::fromBase64(it.text.toLatin1())) || image.isNull())
        return;
    const QRectF box(QPointF(it.x * upm, it.y * upm), QPointF(it.x2 * upm, it.y2 * upm));
    QSizeF size = image.size();
    // For example, a 100x100 image in a 40x20 box scales to 20x20 and is centred with equal gaps
    // left and right.
    size.scale(box.size(), Qt::KeepAspectRatio);
    const QRectF target(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}
}

void Report::drawPage(QPainter &painter, int page, double pixelsPerMm) const
{
    if (!painter.device())
        return;
    // Coordinates in the device's logical pixels, so that a font's point size
    // means the same on every device; the scale brings them to the zoom.
    const double dpi = painter.device()->logicalDpiY();
    // At 96 logical dpi this is about 3.78 units per mm. With pixelsPerMm 7.56 the scale below is
    // 2, i.e. the page drawn at twice its size.
    const double upm = dpi / 25.4;
    painter.save();
    painter.scale(pixelsPerMm / upm, pixelsPerMm / upm);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Each font's ascent is measured once per call, with -1 meaning not measured yet.
    std::vector<double> ascent(m_def.fonts.size(), -1);
    for (const PageItem &it : pageItems(page)) {
        const FontSpec &face = m_def.fonts[size_t(it.font)];
        if (it.kind == ItemKind::Line) {
            // Line widths are given in mm and are converted to device units here.
            painter.setPen(QPen(face.colour, it.width * upm));
            painter.drawLine(QPointF(it.x * upm, it.y * upm), QPointF(it.x2 * upm, it.y2 * upm));
            continue;
        }
        if (it.kind == ItemKind::Picture) {
            drawPicture(painter, it, upm);
            continue;
        }
        if (it.text.isEmpty())
            continue;
        const QFont &f = qfont(it.font);
        if (ascent[size_t(it.font)] < 0)
            ascent[size_t(it.font)] = QFontMetricsF(f, painter.device()).ascent();
        painter.setFont(f);
        painter.setPen(face.colour);
        // An item's y is the top of its text; adding the ascent gives the baseline that drawText
        // expects.
        painter.drawText(QPointF(it.x * upm, it.y * upm + ascent[size_t(it.font)]), it.text);
    }
    painter.restore();
}

namespace {
QPageLayout paperLayout(const ReportDefinition &d)
{
    // Margins are zero because pageItems already adds the report's own margins to every item.
    return QPageLayout(QPageSize(QSizeF(d.pageWidth, d.pageHeight), QPageSize::Millimeter),
                       d.pageWidth > d.pageHeight ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}
}

bool Report::print(QPrinter &printer, QString *error) const
{
    QPageLayout layout = paperLayout(m_def);
    // A4 by its name, so that the printer picks its own A4 paper.
    const QPageSize named(QPageSize::id(layout.pageSize().size(QPageSize::Millimeter), QPageSize::Millimeter,
                                        QPageSize::FuzzyMatch));
    if (named.isValid())
        layout.setPageSize(named);
    // With the full page, the painter's origin is the paper's corner, matching drawPage's
    // coordinates.
    printer.setFullPage(true);
    printer.setPageLayout(layout);
    if (printer.docName().isEmpty())
        printer.setDocName(m_def.name);
    int from = 1, to = pageCount();
    // The range is 1-based and clamped to the report. A toPage of 0 means up to the end, so 3..0
    // on a 10-page report prints pages 3 to 10.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max(1, printer.fromPage());
        to = std::min(pageCount(), printer.toPage() > 0 ? printer.toPage() : pageCount());
    }
    if (from > to) {
        if (error)
            *error = QStringLiteral("打印范围内没有页。");
        return false;
    }
    // When the printer makes the copies itself, each page is sent once. Otherwise the pages are
    // sent copyCount times.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    QPainter p;
    if (!p.begin(&printer)) {
        if (error)
            *error = QStringLiteral("打印机 %1 无法开始打印。").arg(printer.printerName());
        return false;
    }
    // Using the printer's own dpi makes drawPage's scale 1, so the report prints at its real size.
    const double pxPerMm = printer.logicalDpiY() / 25.4;
    bool firstPage = true;
    for (int c = 0; c < copies; ++c) {
        for (int pg = from; pg <= to; ++pg) {
            // Every page except the very first, across all copies, starts on a fresh sheet.
            if (!firstPage && !printer.newPage()) {
                p.end();
                if (error)
                    *error = QStringLiteral("打印机 %1 无法开始新的一页。").arg(printer.printerName());
                return false;
            }
            firstPage = false;
            drawPage(p, pg - 1, pxPerMm);
        }
    }
    return p.end();
}

namespace {
bool isRadical(uint u) { return u >= 0x2E80 && u <= 0x2FDF; }

// The PDF writer names each glyph in a font's ToUnicode map by the first code
// point that maps to it. In the CJK faces a radical (U+2E80..U+2FDF) shares
// its glyph with an ideograph, so the text of 人 or 页 would be copied and
// searched as the radicals ⼈ and ⻚. This puts the ideograph back: for each
// radical found, the ideograph that has the same glyph in one of the
// report's faces. The edit keeps every length, so the file's offsets hold
// and it is made in place, in the file's bytes.
void repairToUnicode(char *data, qsizetype size, const std::vector<QFont> &fonts)
{
    // Wraps the buffer without copying, so the searches see the same bytes that memcpy edits.
    // Since edits never change a length, every offset found stays valid.
    const QByteArray pdf = QByteArray::fromRawData(data, size);
    std::unordered_map<uint, uint> ideographFor;
    bool tableBuilt = false;
    // The glyph table is built only when a radical actually appears as a destination code.
    auto buildTable = [&] {
        tableBuilt = true;
        QString uro;
        for (uint u = 0x4E00; u <= 0x9FFF; ++u)
            uro += QChar(char16_t(u));
        QString radicals;
        for (uint u = 0x2E80; u <= 0x2FDF; ++u)
            radicals += QChar(char16_t(u));
        for (const QFont &f : fonts) {
            const QRawFont raw = QRawFont::fromFont(f);
            if (!raw.isValid())
                continue;
            const QList<quint32> ug = raw.glyphIndexesForString(uro);
            const QList<quint32> rg = raw.glyphIndexesForString(radicals);
            std::unordered_map<quint32, uint> byGlyph;
            // Walks downwards, so when several ideographs share a glyph, the lowest one is the
            // last written and wins. Glyph 0 means the face has no glyph and is skipped.
            for (int i = int(ug.size()) - 1; i >= 0; --i)
                if (ug[i])
                    byGlyph[ug[i]] = 0x4E00 + uint(i);
            for (int i = 0; i < rg.size(); ++i) {
                const auto hit = rg[i] ? byGlyph.find(rg[i]) : byGlyph.end();
                if (hit != byGlyph.end())
                    ideographFor.emplace(0x2E80 + uint(i), hit->second);
            }
        }
    };
    static const QRegularExpression hex(QStringLiteral("<([0-9A-Fa-f]+)>"));
    const QByteArray ref("/ToUnicode ");
    for (qsizetype at = pdf.indexOf(ref); at >= 0; at = pdf.indexOf(ref, at + ref.size())) {
        // Reads the object number after the key. For example, "/ToUnicode 12 0 R" gives "12", and
        // the object is then looked up as "\n12 0 obj".
        qsizetype digits = at + ref.size();
        while (digits < size && std::isdigit(static_cast<unsigned char>(data[digits])))
            ++digits;
        if (digits == at + ref.size())
            continue;
        const QByteArray obj = "\n" + pdf.mid(at + ref.size(), digits - at - ref.size()) + " 0 obj";
        const qsizetype begin = pdf.indexOf(obj);
        const qsizetype start = begin < 0 ? -1 : pdf.indexOf("stream", begin);
        const qsizetype end = start < 0 ? -1 : pdf.indexOf("endstream", start);
        // A reference whose object or stream cannot be found is skipped.
        if (end < 0)
            continue;
        qsizetype pos = start;
        enum { None, Range, Char } section = None;
        while (pos < end) {
            qsizetype eol = pdf.indexOf('\n', pos);
            if (eol < 0 || eol > end)
                eol = end;
            const QString line = QString::fromLatin1(pdf.mid(pos, eol - pos));
            if (line.endsWith(QLatin1String("beginbfrange")))
                section = Range;
            else if (line.endsWith(QLatin1String("beginbfchar")))
                section = Char;
            else if (line.startsWith(QLatin1String("end")))
                section = None;
            else if (section != None) {
                int token = 0;
                // A bfrange line such as "<0003> <0005> <XXXX>" starts with two source codes and a
                // bfchar line with one. Only the tokens after them are destinations.
                const int sources = section == Range ? 2 : 1;
                for (auto t = hex.globalMatch(line); t.hasNext(); ++token) {
                    const auto h = t.next();
                    bool ok = false;
                    const uint u = h.captured(1).toUInt(&ok, 16);
                    // Only 4-digit destination tokens in the radical range are considered for
                    // replacement.
                    if (token < sources || h.capturedLength(1) != 4 || !ok || !isRadical(u))
                        continue;
                    if (!tableBuilt)
                        buildTable();
                    const auto hit = ideographFor.find(u);
                    // The replacement is written as four uppercase hex digits, zero-padded, over
                    // the token's own four digits.
                    if (hit != ideographFor.end())
                        std::memcpy(data + pos + h.capturedStart(1),
                                    QByteArray::number(hit->second, 16).toUpper().rightJustified(4, '0').constData(), 4);
                }
            }
            pos = eol + 1;
        }
    }
}
}

bool Report::exportPdf(const QString &fileName, QString *error, const Progress &progress) const
{
    const QString shown = QDir::toNativeSeparators(fileName);
    auto fail = [&](const QString &reason) {
        if (error)
            *error = reason.isEmpty() ? QStringLiteral("无法写入文件 %1。").arg(shown)
                                      : QStringLiteral("无法写入文件 %1：%2").arg(shown, reason);
        return false;
    };
    // The error is cleared up front, so a cancelled export returns false with an empty error.
    if (error)
        error->clear();
    const QFileInfo target(fileName);
    // The temporary file sits in the target's directory, so moveOver can replace the target with
    // it. It is removed automatically unless the export succeeds.
    QTemporaryFile part(target.absolutePath() + QLatin1Char('/') + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!part.open())
        return fail(part.errorString());
    {
        QPdfWriter w(&part);
        w.setResolution(1200);
        w.setPageLayout(paperLayout(m_def));
        w.setTitle(m_def.name);
        w.setCreator(QStringLiteral("Velmoria"));
        QPainter p;
        if (!p.begin(&w))
            return fail(QString());
        // Using the writer's own dpi makes drawPage draw at the paper's real size.
        const double pxPerMm = w.logicalDpiY() / 25.4;
        const int pages = pageCount();
        for (int pg = 0; pg < pages; ++pg) {
            // Progress is reported on pages 0, 16, 32 and so on; a false answer stops the export.
            if (progress && pg % 16 == 0 && !progress(pg, pages)) {
                p.end();
                return false;
            }
            if (pg > 0)
                w.newPage();
            drawPage(p, pg, pxPerMm);
        }
        // The writer's scope ends here, so the PDF is complete before its bytes are flushed and
        // edited.
        if (!p.end())
            return fail(QString());
    }
    if (!part.flush())
        return fail(part.errorString());
    // Fills m_qfonts, which the repair needs to map glyphs; the definition always holds at least
    // one font.
    qfont(0);
    // The file is edited in place through a memory map when possible. Otherwise it is read,
    // repaired and written back at the same length.
    if (uchar *bytes = part.map(0, part.size())) {
        repairToUnicode(reinterpret_cast<char *>(bytes), part.size(), m_qfonts);
        part.unmap(bytes);
    } else {
        part.seek(0);
        QByteArray pdf = part.readAll();
        repairToUnicode(pdf.data(), pdf.size(), m_qfonts);
        if (!part.seek(0) || part.write(pdf) != pdf.size() || !part.flush())
            return fail(part.errorString());
    }
    // readable by others as a file written in place would be
    const QFileDevice::Permissions kept = target.exists() ? QFile::permissions(fileName)
                                                          : QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                QFileDevice::ReadUser | QFileDevice::WriteUser |
                                                                QFileDevice::ReadGroup | QFileDevice::ReadOther;
    part.setPermissions(kept);
    QString reason;
    if (!moveOver(part.fileName(), fileName, &reason))
        return fail(reason);
    // The moved file now belongs at the target's name, so it must not be removed.
    part.setAutoRemove(false);
    if (progress)
        progress(pageCount(), pageCount());
    return true;
}

// --- saved reports -----------------------------------------------------------------

namespace {
// The fixed signature is 12 bytes. The header adds a 4-byte version, an 8-byte payload length and
// a 32-byte SHA-256 digest, 56 bytes in all.
const QByteArray magic("VMREPORT\r\n\x1a\n", 12);
constexpr int hashBytes = 32;
constexpr int headerBytes = 12 + 4 + 8 + hashBytes;

QString notReportText(const QString &f) { return QStringLiteral("文件“%1”不是报表文件，无法打开。").arg(f); }
QString damagedText(const QString &f) { return QStringLiteral("报表文件“%1”已损坏或不完整，无法打开。").arg(f); }
QString newerText(const QString &f)
{
    return QStringLiteral("报表文件“%1”由较新版本的程序保存，本程序无法打开。").arg(f);
}

void writeString(QDataStream &s, const QString &t) { s << t; }

// Reads a count and checks that the rest of the stream can hold that many
// elements of at least `minBytes` each, so that a damaged count cannot make
// us allocate more than the file holds.
bool readCount(QDataStream &s, quint32 &n, qint64 minBytes)
{
    // For example, with 26-byte page records and 100 bytes left, a count above 3 is rejected.
    s >> n;
    if (s.status() != QDataStream::Ok)
        return false;
    const qint64 left = s.device()->bytesAvailable();
    return qint64(n) * minBytes <= left;
}

// Rejects NaN, infinity and values of a million or more, which no real page measurement reaches.
bool finite(double v) { return std::isfinite(v) && std::abs(v) < 1e6; }
}

QByteArray Report::serialize() const
{
    // All texts must be in the store before they are written out. The write order below must match
    // deserialize field by field.
    completeSnapshot();
    QByteArray payload;
    {
        QBuffer buf(&payload);
        buf.open(QIODevice::WriteOnly);
        QDataStream s(&buf);
        // The stream version and double precision are fixed on both sides, so the bytes do not
        // depend on the Qt defaults.
        s.setVersion(QDataStream::Qt_6_0);
        s.setFloatingPointPrecision(QDataStream::DoublePrecision);
        const ReportDefinition &d = m_def;
        writeString(s, d.name);
        s << d.pageWidth << d.pageHeight << d.marginLeft << d.marginTop << d.marginRight << d.marginBottom;
        s << d.printIfEmpty << d.footerOnLastPage;
        writeString(s, d.dateTimeFormat);
        s << quint32(d.fonts.size());
        for (const FontSpec &f : d.fonts)
            s << f.face << f.pointSize << f.bold << quint32(f.colour.rgba());
        for (BandType t : bandTypes) {
            const Band &b = d.band(t);
            s << b.height << quint32(b.items.size());
            for (const BandItem &it : b.items)
                s << quint8(it.kind) << it.x << it.y << it.x2 << it.y2 << it.width << qint32(it.font) << it.text;
        }
        s << m_printedAt << m_recordCount << qint32(m_fieldCount);
        s << quint32(m_fieldSlot.size());
        for (int slot : m_fieldSlot)
            s << qint32(slot);
        // every cell's end in the texts of them all, then those texts
        const uint32_t fields = uint32_t(m_fieldCount);
        // Cell texts are written as running end offsets, then as one string. For example, "ab",
        // "", "cde" give the ends 2, 2, 5 and the string "abcde".
        s << quint32(m_recordCount * fields);
        QString chars;
        for (uint32_t record = 0; record < m_recordCount; ++record)
            for (uint32_t f = 0; f < fields; ++f) {
                chars += m_texts->cell(record, int(f));
                s << uint32_t(chars.size());
            }
        s << chars;
        s << quint32(m_pages.size());
        for (const PageRecord &p : m_pages)
            s << p.firstRecord << p.blocks << double(p.detailTop) << double(p.summaryTop) << p.title << p.footer;
    }
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QDataStream s(&buf);
    s.writeRawData(magic.constData(), int(magic.size()));
    // The payload's length and SHA-256 digest let deserialize reject truncated or altered files
    // before parsing anything.
    s << quint32(formatVersion) << quint64(payload.size());
    const QByteArray hash = QCryptographicHash::hash(payload, QCryptographicHash::Sha256);
    s.writeRawData(hash.constData(), int(hash.size()));
    s.writeRawData(payload.constData(), int(payload.size()));
    return out;
}

bool Report::save(const QString &fileName, QString *error) const
{
    // QSaveFile replaces the target only on commit, so a failed save leaves any old file as it
    // was.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(serialize()) < 0 || !f.commit()) {
        if (error)
            *error = QStringLiteral("无法保存报表文件“%1”：%2").arg(fileName, f.errorString());
        return false;
    }
    return true;
}

std::shared_ptr<Report> Report::deserialize(const QByteArray &bytes, QString *error, const QString &name)
{
    auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return std::shared_ptr<Report>();
    };
    // The signature is checked first, so a file of another kind gets its own message rather than a
    // damaged-file message.
    if (bytes.size() < magic.size() || !bytes.startsWith(magic))
        return fail(notReportText(name));
    if (bytes.size() < headerBytes)
        return fail(damagedText(name));
    // The 12 bytes after the signature hold the version, then the payload length.
    QDataStream h(bytes.mid(magic.size(), 12));
    quint32 version = 0;
    quint64 length = 0;
    h >> version >> length;
    if (version > formatVersion)
        return fail(newerText(name));
    // The stated length must equal exactly the bytes after the header, so extra or missing bytes
    // both count as damage.
    if (version == 0 || length != quint64(bytes.size() - headerBytes))
        return fail(damagedText(name));
    const QByteArray payload = bytes.mid(headerBytes);
    // The digest is stored in the 32 bytes just before the payload.
    if (QCryptographicHash::hash(payload, QCryptographicHash::Sha256) != bytes.mid(headerBytes - hashBytes, hashBytes))
        return fail(damagedText(name));

    std::shared_ptr<Report> r(new Report);
    QBuffer buf;
    buf.setData(payload);
    buf.open(QIODevice::ReadOnly);
    QDataStream s(&buf);
    s.setVersion(QDataStream::Qt_6_0);
    s.setFloatingPointPrecision(QDataStream::DoublePrecision);
    ReportDefinition &d = r->m_def;
    bool ok = true;
    s >> d.name >> d.pageWidth >> d.pageHeight >> d.marginLeft >> d.marginTop >> d.marginRight >> d.marginBottom;
    s >> d.printIfEmpty >> d.footerOnLastPage >> d.dateTimeFormat;
    quint32 n = 0;
    // Each font entry takes at least 8 bytes, which bounds the count.
    ok = ok && readCount(s, n, 8);
    for (quint32 i = 0; ok && i < n; ++i) {
        FontSpec f;
        quint32 rgba = 0;
        s >> f.face >> f.pointSize >> f.bold >> rgba;
        f.colour = QColor::fromRgba(rgba);
        ok = s.status() == QDataStream::Ok && finite(f.pointSize) && f.pointSize > 0 && f.pointSize < 1000;
        d.fonts.push_back(f);
    }
    for (BandType t : bandTypes) {
        if (!ok)
            break;
        Band &b = d.band(t);
        s >> b.height;
        // Negative band heights are rejected here; the detail band's positive height is checked at
        // the end.
        ok = readCount(s, n, 8) && finite(b.height) && b.height >= 0;
        for (quint32 i = 0; ok && i < n; ++i) {
            BandItem it;
            quint8 kind = 0;
            qint32 font = 0;
            s >> kind >> it.x >> it.y >> it.x2 >> it.y2 >> it.width >> font >> it.text;
            it.kind = ItemKind(kind);
            it.font = font;
            // The font index must refer to one of the fonts already read, and the kind must be at
            // most Picture.
            ok = s.status() == QDataStream::Ok && kind <= quint8(ItemKind::Picture) && font >= 0 &&
                 size_t(font) < d.fonts.size() && finite(it.x) && finite(it.y) && finite(it.x2) && finite(it.y2) &&
                 finite(it.width);
            b.items.push_back(it);
        }
    }
    qint32 fieldCount = 0;
    if (ok) {
        s >> r->m_printedAt >> r->m_recordCount >> fieldCount;
        r->m_fieldCount = fieldCount;
        // A loaded report has all its texts and no source, so cell() never tries to read further.
        r->m_snapshotted = r->m_recordCount;
        ok = s.status() == QDataStream::Ok && fieldCount >= 0 && readCount(s, n, 4) && n == d.detail.items.size();
    }
    for (quint32 i = 0; ok && i < n; ++i) {
        qint32 slot = 0;
        s >> slot;
        // The slot must be non-negative exactly for field items, and below the field count.
        ok = slot >= -1 && slot < fieldCount && (slot >= 0) == (d.detail.items[i].kind == ItemKind::Field);
        r->m_fieldSlot.push_back(slot);
    }
    // The product is taken in 64 bits, so a large record count cannot wrap and match a small cell
    // count.
    ok = ok && readCount(s, n, 4) && quint64(n) == quint64(r->m_recordCount) * quint64(fieldCount);
    std::vector<uint32_t> cellEnd;
    if (ok)
        cellEnd.reserve(n);
    for (quint32 i = 0; ok && i < n; ++i) {
        quint32 e = 0;
        s >> e;
        // The ends must never decrease, so each cell's length is non-negative.
        ok = cellEnd.empty() || e >= cellEnd.back();
        cellEnd.push_back(e);
    }
    QString chars;
    if (ok) {
        s >> chars;
        ok = s.status() == QDataStream::Ok && (cellEnd.empty() || qsizetype(cellEnd.back()) <= chars.size());
    }
    if (ok) {
        r->m_texts = std::make_unique<TextStore>();
        size_t i = 0;
        // A layout without fields keeps no texts: its records are only
        // counted (a file can name billions of them at no cost of its own).
        for (uint32_t record = 0; fieldCount > 0 && record < r->m_recordCount; ++record) {
            for (int f = 0; f < fieldCount; ++f, ++i) {
                // Each cell runs from the previous end to its own. With ends 2, 2, 5 the cells are
                // [0,2), [2,2) and [2,5).
                const uint32_t begin = i == 0 ? 0 : cellEnd[i - 1];
                r->m_texts->add(chars.mid(qsizetype(begin), qsizetype(cellEnd[i] - begin)));
            }
            r->m_texts->endRecord();
        }
        r->m_texts->finish();
    }
    // A page record takes 26 bytes: two 4-byte counts, two doubles and two bools.
    ok = ok && readCount(s, n, 26);
    for (quint32 i = 0; ok && i < n; ++i) {
        PageRecord p;
        double top = 0, summary = 0;
        s >> p.firstRecord >> p.blocks >> top >> summary >> p.title >> p.footer;
        p.detailTop = float(top);
        p.summaryTop = float(summary);
        ok = s.status() == QDataStream::Ok && finite(top) && finite(summary) &&
             quint64(p.firstRecord) + p.blocks <= std::max<quint64>(r->m_recordCount, 1);
        r->m_pages.push_back(p);
    }
    // Trailing bytes, a detail band without height, or a file with no fonts also count as damage.
    if (!ok || s.status() != QDataStream::Ok || !s.atEnd() || d.detail.height <= 0 || d.fonts.empty())
        return fail(damagedText(name));
    return r;
}

std::shared_ptr<Report> Report::load(const QString &fileName, QString *error)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("无法打开文件“%1”：%2").arg(fileName, f.errorString());
        return nullptr;
    }
    // The whole file is read into memory and checked by deserialize.
    return deserialize(f.readAll(), error, fileName);
}

}
