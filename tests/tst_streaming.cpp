// Print-outs, exports and matching over a register of many pages read it
// through pages: while a report lays out and draws every page, and while an
// export writes every row, the query holds no more than its few pages, the
// report and the ranking keep few of their texts in memory, and what comes
// out is what the same gives over a query holding every row. The pages are small here (16
// rows, 4 kept), so a few hundred records span many. On the file and on a
// server.
#include "data/dm.h"
#include "data/engine.h"
#include "data/query.h"
#include "data/register_selections.h"
#include "data/row_store.h"
#include "data/schema.h"
#include "exchange/exchange_kinds.h"
#include "exchange/exchange_windows.h"
#include "exchange/export.h"
#include "exchange/sheet.h"
#include "matching/rank.h"
#include "platform/spool.h"
#include "reports/query_source.h"
#include "reports/report_holders.h"
#include "tests/support/harness.h"
#include "tests/support/server_db.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString kTable = QStringLiteral("出租房信息表");
const QString kKey = QStringLiteral("出租房号");
constexpr int kRecords = 420;
constexpr int kPageRows = 16;
constexpr int kPagesKept = 4;
constexpr int kMostHeld = kPageRows * kPagesKept;

// A query's rows as a report reads them, noting the most rows the query
// held meanwhile.
class WatchedSource : public rpt::DataSource {
public:
    explicit WatchedSource(const Query &q) : m_query(q), m_inner(q) {}
    int rowCount() const override { return m_inner.rowCount(); }
    int columnIndex(const QString &name) const override { return m_inner.columnIndex(name); }
    QString text(int row, int column) const override
    {
        QString t = m_inner.text(row, column);
        mostHeld = std::max(mostHeld, m_query.rowsHeld());
        return t;
    }
    mutable int mostHeld = 0;

private:
    const Query &m_query;
    QuerySource m_inner;
};

const exchange::Register &rentals()
{
    for (const exchange::Register &r : exchange::allRegisters())
        if (r.tableName() == kTable)
            return r;
    qFatal("no rental register");
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}

class TestStreaming : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Workspace> m_ws;
    std::unique_ptr<Connection> m_conn;
    rows::Paging m_paging;
    Spool::Sizes m_spooling;

    std::unique_ptr<Query> wholeQuery(bool paged)
    {
        auto q = std::make_unique<Query>(m_conn.get(), Selection::of(kTable, kKey));
        q->setPaging(paged);
        q->open();
        return q;
    }

private Q_SLOTS:
    void initTestCase_data() { addEngineRows(); }
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void reportReadsThroughPages();
    void exportReadsThroughPages_data();
    void exportReadsThroughPages();
    void rankingReadsThroughPages();
};

void TestStreaming::initTestCase()
{
    m_paging = rows::paging();
    m_spooling = Spool::sizes();
    rows::paging().pageRows = kPageRows;
    rows::paging().pagesKept = kPagesKept;
}

void TestStreaming::cleanupTestCase()
{
    rows::paging() = m_paging;
    Spool::sizes() = m_spooling;
}

// The register: every text column filled, with gaps in the keys where a
// few records were deleted.
void TestStreaming::init()
{
    QFETCH_GLOBAL(bool, server);
    if (server)
        SKIP_WITHOUT_SERVER();
    m_ws = std::make_unique<Workspace>();
    m_conn = std::make_unique<Connection>();
    m_conn->setConnectionString(server ? QStringLiteral("Server=") + freshServerDatabase()
                                       : recordConnectionString(m_ws->housePath()));
    m_conn->setRequiredTables(schema::recordTables());
    m_conn->connect();
    Connection &c = *m_conn;
    c.inTransaction([&] {
        Statement st(c, QStringLiteral("INSERT INTO 出租房信息表 (房产地域, 房产类别, 联系人, 联系电话, 所处路段, 租金, "
                                       "租金单位, 获租人, 登记日期) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)"));
        for (int i = 1; i <= kRecords + 30; ++i) {
            st.reset();
            st.bind(1, QStringLiteral("城东区%1").arg(i % 9));
            st.bind(2, i % 4 ? QStringLiteral("高层楼") : QString());
            st.bind(3, QStringLiteral("联系人%1，\"某某\"").arg(i));
            st.bind(4, QStringLiteral("0755%1").arg(1000000 + i));
            st.bind(5, QStringLiteral("解放路%1号").arg(i));
            st.bind(6, QString::number(500 + i));
            st.bind(7, QStringLiteral("元/月"));
            st.bind(8, i % 3 ? i : 0);
            st.bind(9, QStringLiteral("2020-%1-%2 00:00:00").arg(i % 12 + 1, 2, 10, QLatin1Char('0')).arg(i % 28 + 1, 2, 10, QLatin1Char('0')));
            st.step();
        }
        c.exec(QStringLiteral("DELETE FROM 出租房信息表 WHERE 出租房号 % 15 = 7"));
    });
}

void TestStreaming::cleanup()
{
    rows::paging().pagesKept = kPagesKept;
    m_conn.reset();
    m_ws.reset();
    Spool::sizes() = m_spooling;
}

// The rental print-out over the paged register: laid out with its first
// page read at once and drawn, then the rest read, then every page drawn;
// the same pages as over a query holding every row.
void TestStreaming::reportReadsThroughPages()
{
    const TForm_out_chuzufang holder;
    const rpt::ReportDefinition &def = holder.definition();
    const QDateTime at(QDate(2026, 5, 6), QTime(7, 8, 9));
    const auto whole = wholeQuery(false);
    QVERIFY(whole->rowCount() > 10 * kMostHeld / 2);
    const auto expected = rpt::Report::layout(def, QuerySource(*whole), at);

    // every text beyond a block of 2 KB goes to the report's file
    Spool::sizes().memoryBytes = 0;
    Spool::sizes().blockBytes = 2048;
    const auto paged = wholeQuery(true);
    QVERIFY(paged->holdsPages());
    const WatchedSource source(*paged);
    const auto report = rpt::Report::layout(def, source, at, true);
    QImage page(420, 594, QImage::Format_RGB32);
    {
        QPainter p(&page);
        report->drawPage(p, 0, 2);
    }
    report->completeSnapshot();
    QCOMPARE(report->pageCount(), expected->pageCount());
    QCOMPARE(report->recordCount(), whole->rowCount());
    for (int p = 0; p < report->pageCount(); ++p) {
        QPainter painter(&page);
        report->drawPage(painter, p, 2);
        QVERIFY2(report->pageItems(p) == expected->pageItems(p), qPrintable(QStringLiteral("page %1").arg(p + 1)));
    }
    QVERIFY2(source.mostHeld <= kMostHeld, qPrintable(QStringLiteral("%1 rows held").arg(source.mostHeld)));
    QVERIFY2(report->heldTextBytes() * 3 < expected->heldTextBytes(),
             qPrintable(QStringLiteral("%1 bytes held of %2").arg(report->heldTextBytes()).arg(expected->heldTextBytes())));
}

void TestStreaming::exportReadsThroughPages_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("CSV") << QStringLiteral("出租房.csv");
    QTest::newRow("XLSX") << QStringLiteral("出租房.xlsx");
}

// The export of the whole register reads it through pages and writes what
// the export over a query holding every row writes.
void TestStreaming::exportReadsThroughPages()
{
    QFETCH(QString, file);
    QTemporaryDir dir;
    const QString streamed = dir.filePath(QStringLiteral("paged-") + file);
    const QString reference = dir.filePath(file);
    const auto q = exchange::wholeRegisterQuery(*m_conn, rentals());
    QVERIFY(q->holdsPages());
    int mostHeld = 0;
    const int written = exchange::exportRecords(*q, streamed, exchange::formatOfPath(streamed), [&](int, int) {
        mostHeld = std::max(mostHeld, q->rowsHeld());
        return true;
    });
    mostHeld = std::max(mostHeld, q->rowsHeld());
    QVERIFY2(mostHeld <= kMostHeld, qPrintable(QStringLiteral("%1 rows held").arg(mostHeld)));

    const auto whole = wholeQuery(false);
    QCOMPARE(written, whole->rowCount());
    QCOMPARE(exchange::exportRecords(*whole, reference, exchange::formatOfPath(reference)), written);
    const exchange::Sheet a = exchange::readSheet(streamed), b = exchange::readSheet(reference);
    QCOMPARE(a.header, b.header);
    QCOMPARE(a.rows.size(), written);
    QVERIFY(a.rows == b.rows);
    if (exchange::formatOfPath(streamed) == exchange::Format::Csv)
        QCOMPARE(bytesOf(streamed), bytesOf(reference));
}

// A rent-seeker ranked against the whole rental register read in pages of
// 64 rows, with the candidates' texts in the ranking's file beyond a few
// blocks in memory: the same candidates, scores, verdicts and texts as read
// in one piece with them all in memory.
void TestStreaming::rankingReadsThroughPages()
{
    using namespace matching;
    Texts seeker;
    seeker.value[District] = "城东区3";
    seeker.value[Category] = "高层楼";
    seeker.value[Money] = "600-800";
    seeker.unit[Money] = "元/月";
    const Settings settings;
    rows::paging().pagesKept = 1000;
    const Ranking inMemory = rank(*m_conn, Pair::Rent, Side::Client, 1, "0", seeker, settings, {});
    rows::paging().pagesKept = kPagesKept;
    Spool::sizes().memoryBytes = 0;
    Spool::sizes().blockBytes = 1024;
    const Ranking spooled = rank(*m_conn, Pair::Rent, Side::Client, 1, "0", seeker, settings, {});
    QCOMPARE(spooled.candidates, inMemory.candidates);
    QCOMPARE(spooled.free.size(), inMemory.free.size());
    QVERIFY(spooled.free.size() > 100);
    for (size_t i = 0; i < spooled.free.size(); ++i) {
        const Candidate &a = spooled.free[i], &b = inMemory.free[i];
        QCOMPARE(a.key, b.key);
        QCOMPARE(a.score, b.score);
        QVERIFY(a.verdicts == b.verdicts);
        for (int c = 0; c < spooled.shownColumns; ++c)
            QCOMPARE(spooled.shown(a, c), inMemory.shown(b, c));
        const Texts x = spooled.texts(a), y = inMemory.texts(b);
        QVERIFY(x.value == y.value && x.unit == y.unit);
    }
    const std::array<bool, AttributeCount> ticked{true};
    Funnel f1, f2;
    QCOMPARE(spooled.listed(ticked, false, &f1), inMemory.listed(ticked, false, &f2));
    QCOMPARE(f1.passing, f2.passing);
    QVERIFY2(spooled.pool.heldBytes() * 3 < inMemory.pool.heldBytes(),
             qPrintable(QStringLiteral("%1 bytes held of %2").arg(spooled.pool.heldBytes()).arg(inMemory.pool.heldBytes())));
}

QTEST_MAIN(TestStreaming)
#include "tst_streaming.moc"
