// The report engine on its own: pages cut from the bands, the faces the
// reports ask for, the saved-report files (and the damaged ones), the PDF
// export and the preview window.
#include "platform/error.h"
#include "platform/file_dialogs.h"
#include "platform/files.h"
#include "platform/fonts.h"
#include "platform/profile.h"
#include "platform/spool.h"
#include "reportengine/preview.h"
#include "reportengine/report.h"
#include "tests/report_pdf.h"
#include "tests/support/harness.h"

#include <QAction>
#include <QCryptographicHash>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>
#include <QApplication>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QTimer>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRawFont>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace rpt;

namespace {
// A small register: title 20 mm, blocks of `blockHeight` mm, summary and
// footer 10 mm each, on A4 with 10 mm margins (body 10..277 mm).
ReportDefinition smallDefinition(double blockHeight)
{
    ReportDefinition d;
    d.name = QStringLiteral("测试表");
    d.fonts = {FontSpec{QStringLiteral("宋体"), 10, false, Qt::black},
               FontSpec{QStringLiteral("黑体"), 18, true, Qt::red}};
    d.title.height = 20;
    d.title.items = {BandItem{ItemKind::Text, 70, 1, 0, 0, 0, 1, QStringLiteral("测试表")},
                     BandItem{ItemKind::Text, 150, 4, 0, 0, 0, 0, QStringLiteral("{datetime}")}};
    d.detail.height = blockHeight;
    d.detail.items = {BandItem{ItemKind::Text, 5, 2, 0, 0, 0, 0, QStringLiteral("编号：")},
                      BandItem{ItemKind::Field, 25, 2, 0, 0, 0, 0, QStringLiteral("编号")},
                      BandItem{ItemKind::Field, 60, 2, 0, 0, 0, 0, QStringLiteral("姓名")},
                      BandItem{ItemKind::Line, 0, blockHeight - 1, 190, blockHeight - 1, 0.3, 0, QString()}};
    d.summary.height = 10;
    d.summary.items = {BandItem{ItemKind::Text, 78, 2, 0, 0, 0, 0, QStringLiteral("共有 {count}个人")}};
    d.pageFooter.height = 10;
    d.pageFooter.items = {BandItem{ItemKind::Text, 79, 3, 0, 0, 0, 0, QStringLiteral("第 {page} 页")}};
    return d;
}

TableSource people(int n)
{
    TableSource t({QStringLiteral("姓名"), QStringLiteral("编号")});
    for (int i = 1; i <= n; ++i)
        t.addRow({QStringLiteral("张%1").arg(i), QString::number(i)});
    return t;
}

// The first page drawn on white A4 at `pxPerMm` pixels to the millimetre.
QImage firstPage(const Report &r, double pxPerMm)
{
    QImage img(qRound(210 * pxPerMm), qRound(297 * pxPerMm), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    r.drawPage(p, 0, pxPerMm);
    return img;
}

std::vector<PageItem> itemsOf(const Report &r, int page, BandType band)
{
    std::vector<PageItem> out;
    for (const PageItem &it : r.pageItems(page))
        if (it.band == band)
            out.push_back(it);
    return out;
}

// Records made up as they are read: a name, a number and an address of a
// few dozen characters (every seventh record without one).
class MadeUpSource : public rpt::DataSource {
public:
    explicit MadeUpSource(int rows) : m_rows(rows) {}
    int rowCount() const override { return m_rows; }
    int columnIndex(const QString &name) const override { return int(columns().indexOf(name)); }
    QString text(int row, int column) const override { return expected(row, column); }
    static QStringList columns() { return {QStringLiteral("姓名"), QStringLiteral("编号"), QStringLiteral("地址")}; }
    static QString expected(int row, int column)
    {
        switch (column) {
        case 0: return QStringLiteral("张%1").arg(row + 1);
        case 1: return QString::number(row + 1);
        default:
            return row % 7 == 6 ? QString()
                                : QStringLiteral("城东区解放路%1号 %2单元 第%3层").arg(row + 1).arg(row % 5 + 1).arg(row % 30 + 1);
        }
    }

private:
    int m_rows;
};

// The small register with the address printed too.
ReportDefinition addressDefinition()
{
    ReportDefinition d = smallDefinition(20);
    d.detail.items.push_back(BandItem{ItemKind::Field, 100, 2, 0, 0, 0, 0, QStringLiteral("地址")});
    return d;
}

// Every detail block of the report holds the texts of its record.
void checkEveryRecord(const Report &r)
{
    int record = 0;
    for (int p = 0; p < r.pageCount(); ++p) {
        const auto detail = itemsOf(r, p, BandType::Detail);
        for (size_t b = 0; b < detail.size(); b += 5, ++record) {
            QCOMPARE(detail[b + 1].text, MadeUpSource::expected(record, 1));
            QCOMPARE(detail[b + 2].text, MadeUpSource::expected(record, 0));
            QCOMPARE(detail[b + 4].text, MadeUpSource::expected(record, 2));
        }
    }
    QCOMPARE(record, r.recordCount());
}

// Sets the spooling sizes for a test and puts them back after it.
struct SpoolingFor {
    Spool::Sizes saved = Spool::sizes();
    SpoolingFor(qint64 memory, int block)
    {
        Spool::sizes().memoryBytes = memory;
        Spool::sizes().blockBytes = block;
    }
    ~SpoolingFor() { Spool::sizes() = saved; }
};

}


class TestReportEngine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { installFaceSubstitutions(); }

    void paging_data();
    void paging();
    void emptySource();
    void faces_data();
    void faces();
    void drawingMatchesItems();
    void savedReportRoundTrip();
    void pictureItem();
    void damagedFiles_data();
    void damagedFiles();
    void pdfExport();
    void previewWindow();
    void previewAndWaitReturnsOnClose();
    void printDialogs();
    void firstPageReadFirst();
    void pdfExportStopped_data();
    void pdfExportStopped();
    void pdfExportFromPreview();
    void textsSpooled_data();
    void textsSpooled();
    void textsHeldStayFew();
};

// Blocks are never split, every page has its footer, the title only the
// first, the summary follows the last block (on a page of its own when it
// does not fit), and every record appears once, in order.
void TestReportEngine::paging_data()
{
    QTest::addColumn<double>("blockHeight");
    QTest::addColumn<int>("records");
    QTest::addColumn<QList<int>>("blocksPerPage");
    QTest::addColumn<int>("summaryPage");
    // blocks end above the footer at 277 mm; page 1 starts below the title at 30 mm.
    QTest::newRow("one record") << 50.0 << 1 << QList<int>{1} << 0;
    QTest::newRow("page one full") << 50.0 << 4 << QList<int>{4} << 0;
    QTest::newRow("second page") << 50.0 << 5 << QList<int>{4, 1} << 1;
    QTest::newRow("several pages") << 50.0 << 16 << QList<int>{4, 5, 5, 2} << 3;
    QTest::newRow("five blocks on page one") << 47.0 << 9 << QList<int>{5, 4} << 1;
    // page 2 filled to 275 mm: the summary's 10 mm go to a page of their own
    QTest::newRow("summary pushed over") << 53.0 << 9 << QList<int>{4, 5, 0} << 2;
}

void TestReportEngine::paging()
{
    QFETCH(double, blockHeight);
    QFETCH(int, records);
    QFETCH(QList<int>, blocksPerPage);
    QFETCH(int, summaryPage);
    const ReportDefinition def = smallDefinition(blockHeight);
    auto r = Report::layout(def, people(records), QDateTime(QDate(2026, 3, 7), QTime(9, 5, 3)));
    QCOMPARE(r->pageCount(), blocksPerPage.size());
    QCOMPARE(r->recordCount(), records);
    int next = 1;
    for (int p = 0; p < r->pageCount(); ++p) {
        const auto detail = itemsOf(*r, p, BandType::Detail);
        QCOMPARE(int(detail.size()), blocksPerPage[p] * 4);
        for (size_t b = 0; b < detail.size(); b += 4) {
            const double top = detail[b].y - 2;
            QVERIFY2(top + blockHeight <= 277 + 1e-6, qPrintable(QStringLiteral("page %1 block at %2").arg(p + 1).arg(top)));
            QCOMPARE(detail[b].text, QStringLiteral("编号："));
            QCOMPARE(detail[b + 1].text, QString::number(next));
            QCOMPARE(detail[b + 2].text, QStringLiteral("张%1").arg(next));
            QCOMPARE(detail[b + 3].kind, ItemKind::Line);
            if (b > 0)
                QCOMPARE(detail[b].y - detail[b - 4].y, blockHeight);
            ++next;
        }
        const auto footer = itemsOf(*r, p, BandType::PageFooter);
        QCOMPARE(int(footer.size()), 1);
        QCOMPARE(footer[0].text, QStringLiteral("第 %1 页").arg(p + 1));
        QCOMPARE(footer[0].x, 10 + 79.0);
        QCOMPARE(footer[0].y, 297 - 10 - 10 + 3.0);
        const auto title = itemsOf(*r, p, BandType::Title);
        QCOMPARE(int(title.size()), p == 0 ? 2 : 0);
        if (p == 0) {
            QCOMPARE(title[0].text, QStringLiteral("测试表"));
            QCOMPARE(title[1].text, QStringLiteral("2026-3-7 9:05:03"));
            QCOMPARE(detail.front().y, 10 + 20 + 2.0);   // below the title
        } else if (!detail.empty()) {
            QCOMPARE(detail.front().y, 10 + 2.0);        // later pages start with blocks
        }
        const auto summary = itemsOf(*r, p, BandType::Summary);
        QCOMPARE(int(summary.size()), p == summaryPage ? 1 : 0);
        if (p == summaryPage) {
            QCOMPARE(summary[0].text, QStringLiteral("共有 %1个人").arg(records));
            const double after = detail.empty() ? 10 : detail.back().y - (blockHeight - 1) + blockHeight;
            QCOMPARE(summary[0].y, after + 2);
            QVERIFY(summary[0].y - 2 + 10 <= 277 + 1e-6);
        }
    }
    QCOMPARE(next, records + 1);
}

void TestReportEngine::emptySource()
{
    ReportDefinition def = smallDefinition(50);
    auto r = Report::layout(def, people(0));
    QCOMPARE(r->pageCount(), 1);
    const auto detail = itemsOf(*r, 0, BandType::Detail);
    QCOMPARE(int(detail.size()), 4);
    QCOMPARE(detail[0].text, QStringLiteral("编号："));
    QVERIFY(detail[1].text.isEmpty());
    QVERIFY(detail[2].text.isEmpty());
    QCOMPARE(itemsOf(*r, 0, BandType::Summary).at(0).text, QStringLiteral("共有 0个人"));
    QCOMPARE(itemsOf(*r, 0, BandType::PageFooter).at(0).text, QStringLiteral("第 1 页"));

    def.printIfEmpty = false;
    QCOMPARE(Report::layout(def, people(0))->pageCount(), 0);

    // a field the source lacks is an error, not an empty column
    def.detail.items.push_back(BandItem{ItemKind::Field, 0, 0, 0, 0, 0, 0, QStringLiteral("年龄")});
    QVERIFY_THROWS_EXCEPTION(VError, Report::layout(def, people(1)));
}

// The faces the reports ask for resolve to installed faces that hold every
// character the reports print, so none is drawn as a box.
void TestReportEngine::faces_data()
{
    QTest::addColumn<QString>("face");
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("sample");
    QTest::newRow("宋体") << "宋体" << "Noto Serif CJK SC"
                        << "出租房信息表共有个出售求租人购号：（元）(元)第页登记日期获租装修情况已收中介费2026-12-3";
    QTest::newRow("黑体") << "黑体" << "Noto Sans CJK SC" << "----------------------------------------------------";
    QTest::newRow("Arial") << "Arial" << "Liberation Sans" << "2026-12-31 23:59:59";
}

void TestReportEngine::faces()
{
    QFETCH(QString, face);
    QFETCH(QString, family);
    QFETCH(QString, sample);
    const QFont f = FontSpec{face, 10, false, Qt::black}.font();
    QCOMPARE(QFontInfo(f).family(), family);
    const QRawFont raw = QRawFont::fromFont(f);
    QVERIFY(raw.isValid());
    for (const QChar c : sample)
        QVERIFY2(raw.supportsCharacter(c), qPrintable(QStringLiteral("%1 lacks %2").arg(family, c)));
}

// The drawing puts ink where the items stand and nowhere else: the title's
// red, the text's black, the empty right half of a short line stays white.
void TestReportEngine::drawingMatchesItems()
{
    auto r = Report::layout(smallDefinition(50), people(2));
    const double pxPerMm = 4;
    const QImage img = firstPage(*r, pxPerMm);
    auto inkIn = [&](double x, double y, double w, double h, auto pred) {
        int n = 0;
        for (int py = int(y * pxPerMm); py < int((y + h) * pxPerMm); ++py)
            for (int px = int(x * pxPerMm); px < int((x + w) * pxPerMm); ++px)
                n += pred(QColor(img.pixel(px, py))) ? 1 : 0;
        return n;
    };
    auto red = [](const QColor &c) { return c.red() > 150 && c.green() < 100 && c.blue() < 100; };
    auto dark = [](const QColor &c) { return c.value() < 100; };
    // title "测试表" in 18 pt at (80, 11): about 19 mm wide, 6.4 mm tall
    QVERIFY(inkIn(80, 11, 19, 7, red) > 100);
    QCOMPARE(inkIn(10, 11, 60, 7, red), 0);
    // the first block's label at (15, 32)
    QVERIFY(inkIn(15, 32, 10, 4, dark) > 20);
    // the separator line at 10 + 20 + 49 mm
    auto grey = [](const QColor &c) { return c.value() < 200; };
    QVERIFY(inkIn(20, 78.5, 150, 1, grey) > 100);
    // nothing between the blocks' texts and the line
    QCOMPARE(inkIn(10, 37, 190, 40, dark), 0);
}

void TestReportEngine::savedReportRoundTrip()
{
    QTemporaryDir dir;
    auto r = Report::layout(smallDefinition(50), people(12), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    const QString file = dir.filePath(QStringLiteral("r.vrp"));
    QVERIFY(r->save(file));
    QString error;
    auto back = Report::load(file, &error);
    QVERIFY2(back, qPrintable(error));
    QCOMPARE(back->pageCount(), r->pageCount());
    QCOMPARE(back->recordCount(), 12);
    QCOMPARE(back->definition().fonts, r->definition().fonts);
    for (int p = 0; p < r->pageCount(); ++p)
        QVERIFY(back->pageItems(p) == r->pageItems(p));
    QCOMPARE(back->serialize(), r->serialize());
}

// A picture in the title band: drawn into its rectangle with its
// proportions kept (a 2:1 blue picture in a 60 x 60 mm square fills the
// middle 30 mm), on every page it stands on, and carried by a saved report.
void TestReportEngine::pictureItem()
{
    QImage blue(200, 100, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    ReportDefinition d = smallDefinition(50);
    d.title.height = 80;
    d.title.items.push_back(BandItem{ItemKind::Picture, 20, 10, 80, 70, 0, 0, pictureText(blue)});
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("p.vrp"));
    QVERIFY(Report::layout(d, people(2))->save(file));
    QString error;
    auto r = Report::load(file, &error);
    QVERIFY2(r, qPrintable(error));
    const double pxPerMm = 4;
    const QImage img = firstPage(*r, pxPerMm);
    auto blueAt = [&](double x, double y) { return img.pixelColor(int(x * pxPerMm), int(y * pxPerMm)) == QColor(Qt::blue); };
    // the paper's (margin 10 mm) square from (30, 20) to (90, 80); the
    // picture 60 x 30 mm in its middle, from y = 35 to 65
    QVERIFY(blueAt(31, 50) && blueAt(89, 50) && blueAt(60, 36) && blueAt(60, 64));
    QVERIFY(!blueAt(60, 33) && !blueAt(60, 67) && !blueAt(29, 50) && !blueAt(91, 50));
}

void TestReportEngine::damagedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    const QByteArray good = Report::layout(smallDefinition(50), people(7))->serialize();
    const QString damaged = QStringLiteral("报表文件“%1”已损坏或不完整，无法打开。");
    QTest::newRow("truncated") << good.left(good.size() - 9) << damaged;
    QTest::newRow("header only") << good.left(30) << damaged;
    QByteArray forged = good;
    forged[forged.size() - 40] = char(forged[forged.size() - 40] ^ 0x20);
    QTest::newRow("forged") << forged << damaged;
    QByteArray longer = good + QByteArray(5, 'x');
    QTest::newRow("trailing bytes") << longer << damaged;
    QTest::newRow("foreign") << QByteArray("%PDF-1.4\n1 0 obj\n<< >>\nendobj\n") << QStringLiteral("文件“%1”不是报表文件，无法打开。");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("文件“%1”不是报表文件，无法打开。");
    // a forger who also writes the checksum: the content itself is checked
    {
        QByteArray payload = good.mid(56);
        for (int i = 40; i < payload.size(); i += 7)
            payload[i] = char(0xff);
        QByteArray envelope = good.left(56);
        const QByteArray hash = QCryptographicHash::hash(payload, QCryptographicHash::Sha256);
        envelope.replace(24, 32, hash);
        QTest::newRow("forged with its checksum") << envelope + payload << damaged;
    }
    QByteArray newer = good;
    newer[12 + 3] = char(Report::formatVersion + 1);
    QTest::newRow("newer version") << newer << QStringLiteral("报表文件“%1”由较新版本的程序保存，本程序无法打开。");
}

// A damaged file is refused with its message in a box owned by the preview,
// and the preview keeps the report it showed.
void TestReportEngine::damagedFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bad.vrp"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    QString error;
    QVERIFY(!Report::load(file, &error));
    QCOMPARE(error, message.arg(file));
    QCOMPARE(QFileInfo(file).size(), bytes.size());   // loading leaves the file alone

    BoxScript boxes;
    auto shown = Report::layout(smallDefinition(50), people(3));
    PreviewWindow w(shown);
    QVERIFY(!w.loadFrom(file));
    QCOMPARE(boxes.boxes, QList<BoxRecord>{informationBox(QStringLiteral("ReportPreview"), QStringLiteral("提示"), message.arg(file))});
    QCOMPARE(w.report(), shown);
    QFile again(file);
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), bytes);
}

// The PDF holds the CJK faces embedded and its texts can be extracted.
void TestReportEngine::pdfExport()
{
    if (!popplerInstalled())
        QSKIP("pdffonts (poppler-utils) is not installed: scripts/install-deps.sh installs it");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("r.pdf"));
    ReportDefinition def = smallDefinition(50);
    def.fonts.push_back(FontSpec{QStringLiteral("Arial"), 10, false, Qt::black});
    def.title.items[1].font = 2;
    auto r = Report::layout(def, people(9), QDateTime(QDate(2026, 3, 7), QTime(9, 5, 3)));
    QVERIFY(r->exportPdf(file));
    for (const char *family : {"NotoSerifCJK", "NotoSansCJK", "LiberationSans"}) {
        const QStringList emb = embeddedColumn(file, QLatin1String(family));
        QVERIFY2(!emb.isEmpty() && !emb.contains(QStringLiteral("no")), family);
    }
    const QString text = extractedText(file);
    for (const QString &s : {QStringLiteral("测试表"), QStringLiteral("2026-3-79:05:03"), QStringLiteral("编号："),
                             QStringLiteral("张9"), QStringLiteral("共有9个人"), QStringLiteral("第1页"),
                             QStringLiteral("第2页")})
        QVERIFY2(text.contains(s), qPrintable(s + QStringLiteral(" missing from:\n") + text));
    QCOMPARE(pdfPages(file), 2);
}

void TestReportEngine::previewWindow()
{
    auto r = Report::layout(smallDefinition(50), people(16));
    PreviewWindow w(r);
    w.resize(800, 700);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.currentPage(), 0);
    QCOMPARE(w.statusText().section(QLatin1Char(' '), 2), QStringLiteral("第 1 页 / 共 4 页"));

    w.action(QStringLiteral("action_100"))->trigger();
    QCOMPARE(w.zoom(), 1.0);
    QVERIFY(w.statusText().startsWith(QStringLiteral("缩放 100%")));
    w.action(QStringLiteral("action_fit"))->trigger();
    const double fit = w.zoom();
    w.action(QStringLiteral("action_width"))->trigger();
    const double width = w.zoom();
    QVERIFY2(fit < width && width < 2, qPrintable(QStringLiteral("%1 %2").arg(fit).arg(width)));
    QVERIFY(w.statusText().startsWith(QStringLiteral("缩放 %1%").arg(qRound(width * 100))));
    // the whole page shows without scrolling at the fitting zoom
    w.action(QStringLiteral("action_fit"))->trigger();
    auto *view = w.findChild<QWidget *>(QStringLiteral("PageView"));
    auto *scroll = w.findChild<QWidget *>(QStringLiteral("ScrollArea"));
    QVERIFY(view->height() <= scroll->height());

    w.action(QStringLiteral("action_next"))->trigger();
    QCOMPARE(w.currentPage(), 1);
    w.action(QStringLiteral("action_last"))->trigger();
    QCOMPARE(w.currentPage(), 3);
    QVERIFY(!w.action(QStringLiteral("action_next"))->isEnabled());
    w.action(QStringLiteral("action_prior"))->trigger();
    QCOMPARE(w.currentPage(), 2);
    QCOMPARE(w.statusText().section(QLatin1Char(' '), 2), QStringLiteral("第 3 页 / 共 4 页"));
    w.action(QStringLiteral("action_first"))->trigger();
    QCOMPARE(w.currentPage(), 0);
    QVERIFY(!w.action(QStringLiteral("action_prior"))->isEnabled());

    // a saved report loads back into the preview
    QTemporaryDir dir;
    auto other = Report::layout(smallDefinition(50), people(2));
    QVERIFY(other->save(dir.filePath(QStringLiteral("o.vrp"))));
    w.action(QStringLiteral("action_last"))->trigger();
    QVERIFY(w.loadFrom(dir.filePath(QStringLiteral("o.vrp"))));
    QCOMPARE(w.currentPage(), 0);
    QCOMPARE(w.report()->pageCount(), 1);
    QVERIFY(w.report()->pageItems(0) == other->pageItems(0));
    QCOMPARE(w.statusText().section(QLatin1Char(' '), 2), QStringLiteral("第 1 页 / 共 1 页"));
}

void TestReportEngine::previewAndWaitReturnsOnClose()
{
    auto r = Report::layout(smallDefinition(50), people(3));
    QString seen;
    QPoint centreOffset;
    bool seenFit = false;
    setPreviewHook([&](PreviewWindow *w) {
        seen = w->windowTitle() + QLatin1Char('|') + w->statusText().section(QLatin1Char(' '), 2);
        QVERIFY(w->isVisible());
        QVERIFY(!w->isModal());
        centreOffset = w->frameGeometry().center() - w->screen()->availableGeometry().center();
        // it opens on the whole page, filling the room it has
        auto *viewport = w->findChild<QScrollArea *>(QStringLiteral("ScrollArea"))->viewport();
        const double dpmm = viewport->logicalDpiX() / 25.4;
        const QSizeF paper(w->zoom() * 210 * dpmm, w->zoom() * 297 * dpmm);
        const QSizeF room = QSizeF(viewport->size()) - QSizeF(24, 24);
        seenFit = w->zoomMode() == PreviewWindow::Zoom::FitPage && paper.width() <= room.width() + 1 &&
                  paper.height() <= room.height() + 1 &&
                  (paper.width() >= room.width() - 2 || paper.height() >= room.height() - 2);
        w->action(QStringLiteral("action_close"))->trigger();
    });
    previewAndWait(r, QStringLiteral("测试表"));
    setPreviewHook({});
    QCOMPARE(seen, QStringLiteral("测试表|第 1 页 / 共 1 页"));
    QVERIFY(seenFit);
    QVERIFY2(centreOffset.manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2").arg(centreOffset.x()).arg(centreOffset.y())));
}

// Printing asks through the print dialog, which offers the report's page
// range and the copies; the printer setup opens the page setup dialog.
void TestReportEngine::printDialogs()
{
    auto r = Report::layout(smallDefinition(50), people(16));
    PreviewWindow w(r);
    w.show();
    QString seen;
    auto answer = [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *pd = qobject_cast<QPrintDialog *>(modal)) {
            seen += QStringLiteral("print %1-%2 range:%3 copies:%4;")
                        .arg(pd->minPage())
                        .arg(pd->maxPage())
                        .arg(pd->testOption(QAbstractPrintDialog::PrintPageRange))
                        .arg(pd->testOption(QAbstractPrintDialog::PrintCollateCopies));
        } else if (qobject_cast<QPageSetupDialog *>(modal)) {
            seen += QStringLiteral("setup;");
        } else {
            seen += QStringLiteral("none;");
        }
        if (modal)
            static_cast<QDialog *>(modal)->reject();
    };
    QTimer::singleShot(200, answer);
    w.action(QStringLiteral("action_print"))->trigger();
    QTimer::singleShot(200, answer);
    w.action(QStringLiteral("action_setup"))->trigger();
    QCOMPARE(seen, QStringLiteral("print 1-4 range:1 copies:1;setup;"));
}

// Laid out for the preview, a report reads the first page's texts at once
// and the rest before any other code of the program runs: a timer that
// changes the source after the command does not change the print-out.
void TestReportEngine::firstPageReadFirst()
{
    TableSource src = people(16);
    auto r = Report::layout(smallDefinition(50), src, QDateTime::currentDateTime(), true);
    QVERIFY(!r->isComplete());
    QCOMPARE(r->pageCount(), 4);
    QCOMPARE(itemsOf(*r, 0, BandType::Detail).at(2).text, QStringLiteral("张1"));
    // a timer of the program ticking all the while, like the count timers:
    // page 1 still goes on the screen before the rest is read
    QTimer ticking;
    int ticks = 0;
    connect(&ticking, &QTimer::timeout, [&] { ++ticks; });
    ticking.start(1);
    QTRY_VERIFY(ticks > 0);
    const int ticksBefore = ticks;
    {
        int shown = -1;
        bool completeWhenShown = true;
        PreviewWindow w(r);
        connect(&w, &PreviewWindow::pageShown, [&](int page) {
            if (shown < 0)
                completeWhenShown = r->isComplete();
            shown = page;
        });
        w.showFirstPage();
        QCOMPARE(shown, 0);
        QVERIFY(!completeWhenShown);
        QTRY_VERIFY(r->isComplete());
        QTRY_VERIFY(ticks > ticksBefore);
    }
    ticking.stop();

    // a call of the program posted before the preview changes the source:
    // the rest is read before it runs
    TableSource changing = people(16);
    auto r1 = Report::layout(smallDefinition(50), changing, QDateTime::currentDateTime(), true);
    bool changed = false;
    QTimer::singleShot(0, [&] {
        changing.setText(9, 0, QStringLiteral("改"));
        changed = true;
    });
    {
        PreviewWindow w(r1);
        w.showFirstPage();
        QTRY_VERIFY(changed);
    }
    QVERIFY(r1->isComplete());
    // record 10 opens page 3
    QCOMPARE(itemsOf(*r1, 2, BandType::Detail).at(2).text, QStringLiteral("张10"));

    // without a preview, a later page asked for reads the rest
    TableSource src2 = people(16);
    auto r2 = Report::layout(smallDefinition(50), src2, QDateTime::currentDateTime(), true);
    QCOMPARE(itemsOf(*r2, 3, BandType::Detail).back().text.isEmpty(), true);   // the line
    QVERIFY(r2->isComplete());
    src2.setText(15, 0, QStringLiteral("改"));
    QCOMPARE(itemsOf(*r2, 3, BandType::Detail).at(2).text, QStringLiteral("张15"));
    QCOMPARE(itemsOf(*r2, 3, BandType::Detail).at(6).text, QStringLiteral("张16"));
}

// A stopped export leaves no file (and no file of its own beside it), and an
// older file of that name as it was; a finished one holds every page.
void TestReportEngine::pdfExportStopped_data()
{
    QTest::addColumn<int>("stopAfter");   // progress calls answered yes; -1: never stopped
    QTest::addColumn<bool>("olderFile");
    QTest::newRow("stopped at once") << 0 << false;
    QTest::newRow("stopped half way") << 6 << false;
    QTest::newRow("stopped, older file kept") << 6 << true;
    QTest::newRow("finished") << -1 << false;
    QTest::newRow("finished over an older file") << -1 << true;
}

void TestReportEngine::pdfExportStopped()
{
    if (!popplerInstalled())
        QSKIP("pdfinfo (poppler-utils) is not installed: scripts/install-deps.sh installs it");
    QFETCH(int, stopAfter);
    QFETCH(bool, olderFile);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("长报表.pdf"));
    const QByteArray older("%PDF-1.4 an older file\n");
    if (olderFile) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(older);
    }
    auto r = Report::layout(smallDefinition(50), people(800));
    const int pages = r->pageCount();
    QVERIFY(pages > 100);
    int calls = 0, lastDone = -1;
    bool ordered = true;
    QString error = QStringLiteral("unchanged");
    const bool written = r->exportPdf(file, &error, [&](int done, int total) {
        ordered = ordered && done > lastDone && total == pages;
        lastDone = done;
        return stopAfter < 0 || calls++ < stopAfter;
    });
    QVERIFY(ordered);
    QCOMPARE(written, stopAfter < 0);
    QCOMPARE(error, QString());
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    if (stopAfter >= 0) {
        QCOMPARE(lastDone, stopAfter * 16);
        QCOMPARE(left, olderFile ? QStringList{QFileInfo(file).fileName()} : QStringList());
        if (olderFile) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), older);
        }
        return;
    }
    QCOMPARE(lastDone, pages);
    QCOMPARE(left, QStringList{QFileInfo(file).fileName()});
    QCOMPARE(pdfPages(file), pages);
    QVERIFY(extractedText(file).contains(QStringLiteral("共有800个人")));
    QVERIFY(QFileInfo(file).permissions() & QFileDevice::ReadOther);
}

namespace {
// Answers the next file dialog once it runs: notes the folder it opened in
// and chooses `file`.
void answerFileDialog(QString *openedIn, const QString &file)
{
    auto *poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [=] {
        auto *dlg = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        if (openedIn->isNull())
            *openedIn = QDir::cleanPath(dlg->directory().absolutePath());
        // the dialog leaves its name box alone while that has the focus,
        // and may still be reading its folder: the name goes in with the
        // focus elsewhere, and the dialog is accepted once it holds it
        if (QWidget *focused = dlg->focusWidget())
            focused->clearFocus();
        dlg->selectFile(file);
        if (dlg->selectedFiles() != QStringList{file})
            return;
        poll->stop();
        poll->deleteLater();
        static_cast<QDialog *>(dlg)->accept();
    });
    poll->start();
}
}

// The preview's PDF command: its file dialog opens in the documents folder,
// then in the folder last chosen (also in a later run, from option.ini);
// a long export shows its progress, and its cancel leaves no file.
void TestReportEngine::pdfExportFromPreview()
{
    if (!popplerInstalled())
        QSKIP("pdfinfo (poppler-utils) is not installed: scripts/install-deps.sh installs it");
    QTemporaryDir home, program;
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qunsetenv("XDG_CONFIG_HOME");
    setExecutableFolder(program.path());
    auto restore = qScopeGuard([&] {
        qputenv("HOME", oldHome);
        if (!oldConfig.isEmpty())
            qputenv("XDG_CONFIG_HOME", oldConfig);
        setExecutableFolder(QString());
    });
    const QString documents = home.filePath(QStringLiteral("Documents"));
    const QString exports = home.filePath(QStringLiteral("导出"));
    QVERIFY(QDir().mkpath(documents) && QDir().mkpath(exports));

    // long enough that its progress shows (after 300 ms) on a fast machine too
    auto r = Report::layout(smallDefinition(50), people(40000));
    PreviewWindow w(r);
    w.show();
    BoxScript boxes;

    // cancelled while it runs
    QString openedIn;
    answerFileDialog(&openedIn, QDir(exports).filePath(QStringLiteral("第一份.pdf")));
    bool progressShown = false;
    QTimer canceller;
    canceller.setInterval(10);
    connect(&canceller, &QTimer::timeout, [&] {
        auto *p = w.findChild<QProgressDialog *>(QStringLiteral("PdfProgress"));
        if (p && p->isVisible()) {
            progressShown = p->windowModality() == Qt::WindowModal && p->labelText().startsWith(QStringLiteral("正在导出PDF"));
            p->cancel();
        }
    });
    canceller.start();
    w.action(QStringLiteral("action_pdf"))->trigger();
    canceller.stop();
    QCOMPARE(openedIn, QDir::cleanPath(documents));
    QVERIFY(progressShown);
    QCOMPARE(QDir(exports).entryList(QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(boxes.boxes.isEmpty());

    // the next dialog opens where the last file was chosen, and this time
    // the export runs to its end
    auto small = Report::layout(smallDefinition(50), people(40));
    PreviewWindow w2(small);
    w2.show();
    openedIn = QString();
    answerFileDialog(&openedIn, QDir(exports).filePath(QStringLiteral("第二份.pdf")));
    w2.action(QStringLiteral("action_pdf"))->trigger();
    QCOMPARE(openedIn, QDir::cleanPath(exports));
    QCOMPARE(boxes.texts(), QStringList());
    QCOMPARE(pdfPages(QDir(exports).filePath(QStringLiteral("第二份.pdf"))), small->pageCount());
    QCOMPARE(QDir(exports).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("第二份.pdf")});
    QVERIFY(boxes.boxes.isEmpty());

    // a later run reads the folder from option.ini; a folder since removed
    // gives way to the documents
    QCOMPARE(readProfileString(QDir(program.path()).filePath(QStringLiteral("option.ini")), QStringLiteral("file_dialog"),
                               QStringLiteral("folder"), QString()),
             exports);
    QCOMPARE(filedialog::startFolder(), QDir::cleanPath(exports));
    QVERIFY(QDir(exports).removeRecursively());
    QCOMPARE(filedialog::startFolder(), QDir::cleanPath(documents));
}

// The texts a report prints are the same wherever it keeps them: all in
// memory, or in its file in blocks of any size (a block smaller than a
// record holds one record), before and after the rest is read, and in a
// saved report read back.
void TestReportEngine::textsSpooled_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<qint64>("memoryBytes");
    QTest::addColumn<int>("blockBytes");
    QTest::newRow("in memory") << 2000 << qint64(1 << 30) << (64 << 10);
    QTest::newRow("file, blocks of a few records") << 2000 << qint64(0) << 500;
    QTest::newRow("file, a record a block") << 300 << qint64(0) << 1;
    QTest::newRow("memory, then file") << 2000 << qint64(20000) << 4096;
}

void TestReportEngine::textsSpooled()
{
    QFETCH(int, records);
    QFETCH(qint64, memoryBytes);
    QFETCH(int, blockBytes);
    const SpoolingFor sizes(memoryBytes, blockBytes);
    const MadeUpSource source(records);
    auto r = Report::layout(addressDefinition(), source, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)), true);
    QVERIFY(!r->isComplete());
    QCOMPARE(itemsOf(*r, 0, BandType::Detail).at(4).text, MadeUpSource::expected(0, 2));
    r->completeSnapshot();
    checkEveryRecord(*r);
    // pages asked for out of order, back and forth across the blocks
    for (int p : {r->pageCount() - 1, 0, r->pageCount() / 2, 1, r->pageCount() - 2})
        QCOMPARE(itemsOf(*r, p, BandType::Detail).at(4).text,
                 MadeUpSource::expected(int(r->pageRecord(p).firstRecord), 2));
    QString error;
    auto back = Report::deserialize(r->serialize(), &error);
    QVERIFY2(back, qPrintable(error));
    for (int p = 0; p < r->pageCount(); ++p)
        QVERIFY(back->pageItems(p) == r->pageItems(p));
}

// A report over many records holds a bounded part of its texts in memory,
// however many it prints.
void TestReportEngine::textsHeldStayFew()
{
    const SpoolingFor sizes(1 << 20, 64 << 10);
    const int records = 100000;
    const MadeUpSource source(records);
    qint64 textBytes = 0;
    for (int row = 0; row < records; ++row)
        for (int c = 0; c < 3; ++c)
            textBytes += 2 * source.text(row, c).size();
    auto r = Report::layout(addressDefinition(), source, QDateTime::currentDateTime(), true);
    r->completeSnapshot();
    QVERIFY2(r->heldTextBytes() <= (2 << 20),
             qPrintable(QStringLiteral("%1 bytes held of %2").arg(r->heldTextBytes()).arg(textBytes)));
    QVERIFY(textBytes > 3 * r->heldTextBytes());
    checkEveryRecord(*r);
    QVERIFY(r->heldTextBytes() <= (2 << 20));
}

QTEST_MAIN(TestReportEngine)
#include "tst_report_engine.moc"
