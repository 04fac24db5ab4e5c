// The statistics: every view's table on a small fixture of houses, clients
// and deals whose figures are worked out by hand below, on the file and on
// a server; the periods the list offers; and, through the window on the
// file, a click on a bar or point narrowing the register's browse window to
// exactly the records behind it, the print-out's text holding the table's
// figures, the table in a workbook, the chart in a PNG file and 刷新 reading
// what another desk wrote.
#include "app/mainform.h"
#include "data/dm.h"
#include "data/engine.h"
#include "data/schema.h"
#include "exchange/sheet.h"
#include "register_fixture.h"
#include "report_pdf.h"
#include "reportengine/preview.h"
#include "stats/stats_window.h"
#include "tests/support/server_db.h"
#include "tests/support/startup_run.h"

#include <QAbstractBarSeries>
#include <QAction>
#include <QBarSet>
#include <QBoxPlotSeries>
#include <QBoxSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineSeries>
#include <QTableWidget>
#include <QTemporaryDir>

using namespace stats;

namespace {
QString u(const char *s) { return QString::fromUtf8(s); }
QDateTime at(int y, int m, int d, int h = 0, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

qint64 insert(Connection &c, const QString &table, const QStringList &columns, const QVariantList &values)
{
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << c.marker(i + 1);
    QStringList names;
    for (const QString &n : columns)
        names << u("\"%1\"").arg(n);
    // the row comes back with the key it was given
    Statement st(c, c.engine().rowsReturned(
                        engine::Sql{u("INSERT INTO \"%1\" (%2) VALUES (%3)").arg(table, names.join(u(", ")), marks.join(u(", "))), {}, {}},
                        table, true));
    for (int i = 0; i < values.size(); ++i)
        st.bind(i + 1, values[i]);
    st.step();
    return c.engine().lastInsertKey();
}

// The fixture's records by name, with their keys once written.
struct Fixture {
    QHash<QString, qint64> key;
};

// The period of every figure below: the first quarter of 2026.
const Period Quarter{QDate(2026, 1, 1), QDate(2026, 3, 31)};

// Houses, clients and deals around the first quarter of 2026. A rent is
// brought to 元/月 (元/年 a twelfth, 元/天 thirty times) and a range stands
// for its middle, "以上" for its lower end, "以下" for half of it.
Fixture seed(Connection &c)
{
    Fixture f;
    const QStringList rental{u("房产地域"), u("房产类别"), u("租金"), u("租金单位"), u("登记日期"), u("获租人")};
    auto house = [&](const char *name, const char *d, const char *k, const char *rent, const char *unit, const QDateTime &when) {
        f.key[u(name)] = insert(c, u("出租房信息表"), rental, {u(d), u(k), u(rent), u(unit), when, 0});
    };
    house("R1", "城东", "高层楼", "500-700", "元/月", at(2026, 1, 5));      // 600
    house("R2", "城东", "高层楼", "1000-3000", "元/月", at(2026, 1, 20));   // 2000
    house("R3", "城东", "写字楼", "7200", "元/年", at(2026, 2, 3));         // 600, taken below
    house("R4", "城西", "高层楼", "100-300", "元/天", at(2026, 3, 10));     // 6000
    house("R5", "城西", "高层楼", "10000以上", "元/月", at(2026, 3, 11));   // 10000
    house("R6", "城南", "别墅", "500-700", "元/月", at(2025, 12, 31, 23, 59));   // before the period
    house("R7", "城南", "别墅", "300-500", "元/月", at(2026, 4, 1));             // after it
    house("R8", "城东", "高层楼", "", "", at(2026, 3, 31, 18, 30));          // the last day; no rent

    const QStringList sale{u("房产地域"), u("房产类别"), u("出售价格"), u("登记日期"), u("购买人")};
    auto forSale = [&](const char *name, const char *d, const char *k, const char *price, const QDateTime &when) {
        f.key[u(name)] = insert(c, u("出售房信息表"), sale, {u(d), u(k), u(price), when, 0});
    };
    forSale("S1", "城北", "平房", "10000-20000", at(2026, 2, 14));   // 15000
    forSale("S2", "城北", "平房", "100000以上", at(2026, 2, 15));    // 100000, taken below
    forSale("S3", "城北", "别墅", "10000以下", at(2026, 3, 1));      // 5000

    const QStringList seeker{u("姓名"), u("期望房产地域"), u("期望房产类别"), u("期望租金"), u("期望租金单位"), u("登记时间"),
                             u("现租住房号")};
    auto rentSeeker = [&](const char *name, const char *d, const char *k, const char *rent, const char *unit,
                          const QDateTime &when, qint64 house) {
        f.key[u(name)] = insert(c, u("求租人信息表"), seeker, {u(name), u(d), u(k), u(rent), u(unit), when, house});
    };
    rentSeeker("C1", "城东", "写字楼", "500-700", "元/月", at(2026, 2, 1), f.key[u("R3")]);   // took R3
    rentSeeker("C2", "城东", "高层楼", "1000-3000", "元/月", at(2026, 1, 10), 0);   // R2 fits (and R8, rent unknown)
    rentSeeker("C3", "城西", "别墅", "", "", at(2026, 3, 5), 0);                   // no free 别墅 in 城西
    rentSeeker("C4", "不限", "别墅", "100以下", "元/月", at(2026, 3, 6), 0);        // the free 别墅 cost more
    rentSeeker("C5", "城南", "", "300-500", "元/月", at(2025, 11, 11), 0);          // before the period: R7 fits
    c.exec(u("UPDATE \"出租房信息表\" SET \"获租人\" = %1 WHERE \"出租房号\" = %2").arg(f.key[u("C1")]).arg(f.key[u("R3")]));

    const QStringList buyer{u("姓名"), u("期望房产区域"), u("期望房产类别"), u("期望出售价格"), u("登记时间"), u("现已购买的房号")};
    auto buys = [&](const char *name, const char *d, const char *k, const char *price, const QDateTime &when, qint64 house) {
        f.key[u(name)] = insert(c, u("求购人信息表"), buyer, {u(name), u(d), u(k), u(price), when, house});
    };
    buys("B1", "城北", "平房", "100000以上", at(2026, 2, 20), f.key[u("S2")]);   // took S2
    buys("B2", "城北", "", "20000-40000", at(2026, 3, 2), 0);   // S1 ends where the wish begins: no fit
    buys("B3", "城东", "别墅", "", at(2026, 1, 15), 0);        // nothing for sale in 城东
    c.exec(u("UPDATE \"出售房信息表\" SET \"购买人\" = %1 WHERE \"出购房号\" = %2").arg(f.key[u("B1")]).arg(f.key[u("S2")]));

    const QStringList deal{u("配对"), u("房号"), u("客户号"), u("成交日期"), u("成交金额"), u("金额单位"), u("房方佣金"), u("客户佣金"),
                           u("已取消")};
    auto deals = [&](const char *name, const char *pair, const char *h, const char *cl, const QDateTime &when,
                     const char *houseFee, const char *clientFee, int cancelled) {
        f.key[u(name)] = insert(c, u("成交记录"), deal,
                                {u(pair), f.key[u(h)], f.key[u(cl)], when, u("1"), u("元"), u(houseFee), u(clientFee), cancelled});
    };
    deals("D1", "出租", "R3", "C1", at(2026, 2, 3), "300", "300", 0);
    deals("D2", "出售", "S2", "B1", at(2026, 2, 20), "1500.5", "1000", 0);
    deals("D3", "出租", "R1", "C2", at(2026, 3, 15), "100", "", 1);      // cancelled: not counted
    deals("D4", "出租", "R2", "C2", at(2026, 3, 20), "200", "250.25", 0);
    deals("D5", "出售", "S1", "B2", at(2025, 12, 31), "999", "1", 0);   // before the period
    return f;
}

QList<QStringList> texts(const Table &t)
{
    QList<QStringList> out;
    for (int r = 0; r < t.rows.size(); ++r) {
        QStringList row;
        for (int c = 0; c < t.columnCount(); ++c)
            row << t.text(r, c);
        out << row;
    }
    return out;
}

QStringList keysOf(Query *q, const QString &keyColumn)
{
    QStringList out;
    const int col = int(q->columnNames().indexOf(keyColumn));
    for (int r = 0; r < q->rowCount(); ++r)
        out << q->value(r, col).toString();
    std::sort(out.begin(), out.end());
    return out;
}
}

// A connection to a fresh record file, or to a fresh database of the server.
struct FreshDatabase {
    explicit FreshDatabase(bool server)
    {
        c.setConnectionString(server ? serverConnectionString(freshServerDatabase()) : recordConnectionString(ws.housePath()));
        c.setRequiredTables(schema::recordDatabase());
        c.connect();
    }
    Workspace ws;
    Connection c;
};

// The keys of the fixture's records of those names, as keysOf() lists them.
static QStringList keysNamed(const Fixture &f, const QStringList &names)
{
    QStringList out;
    for (const QString &name : names)
        out << QString::number(f.key.value(name));
    std::sort(out.begin(), out.end());
    return out;
}

// A figure of a view's table (its row and number column) and the records
// behind it: the fixture kind of the register and the fixture's names.
struct Behind {
    View view;
    Options options;
    int row, column;
    QString kind;
    QStringList records;
};

Q_DECLARE_METATYPE(View)
Q_DECLARE_METATYPE(Options)
Q_DECLARE_METATYPE(Behind)

class TestStats : public QObject {
    Q_OBJECT
private:
    // The view's expected table, row by row, and its titles, on the file
    // and on a server.
    static void addViews()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<View>("view");
        QTest::addColumn<Options>("options");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QList<QStringList>>("rows");
        for (const bool server : {false, true}) {
            auto row = [server](const char *name) -> QTestData & {
                return QTest::addRow("%s: %s", server ? "server" : "file", name) << server;
            };
            row("registrations per month")
                << View::Registrations << Options{} << QStringList{u("月份"), u("出租房"), u("出售房"), u("求租人"), u("求购人")}
                << QList<QStringList>{{u("2026年1月"), u("2"), u("0"), u("1"), u("1")},
                                      {u("2026年2月"), u("1"), u("2"), u("1"), u("1")},
                                      {u("2026年3月"), u("3"), u("1"), u("2"), u("1")},
                                      {u("合计"), u("6"), u("3"), u("4"), u("3")}};
            row("houses for rent by district")
                << View::Houses << Options{} << QStringList{u("地域"), u("空闲"), u("已租出"), u("合计")}
                << QList<QStringList>{{u("城东"), u("3"), u("1"), u("4")}, {u("城西"), u("2"), u("0"), u("2")},
                                      {u("合计"), u("5"), u("1"), u("6")}};
            row("houses for rent of one category")
                << View::Houses << Options{Pair::Rent, u("写字楼")} << QStringList{u("地域"), u("空闲"), u("已租出"), u("合计")}
                << QList<QStringList>{{u("城东"), u("0"), u("1"), u("1")}, {u("合计"), u("0"), u("1"), u("1")}};
            row("houses for sale by district")
                << View::Houses << Options{Pair::Sale, {}} << QStringList{u("地域"), u("空闲"), u("已售出"), u("合计")}
                << QList<QStringList>{{u("城北"), u("2"), u("1"), u("3")}, {u("合计"), u("2"), u("1"), u("3")}};
            // 城东 600, 600, 2000: the quartiles halfway between neighbours;
            // 城西 6000 and 10000: a quarter, a half and three quarters of the way
            row("rents in yuan a month")
                << View::Amounts << Options{}
                << QStringList{u("地域"), u("套数"), u("最低(元/月)"), u("下四分位(元/月)"), u("中位数(元/月)"), u("上四分位(元/月)"),
                               u("最高(元/月)")}
                << QList<QStringList>{{u("城东"), u("3"), u("600"), u("600"), u("600"), u("1300"), u("2000")},
                                      {u("城西"), u("2"), u("6000"), u("7000"), u("8000"), u("9000"), u("10000")}};
            row("prices")
                << View::Amounts << Options{Pair::Sale, {}}
                << QStringList{u("地域"), u("套数"), u("最低(元)"), u("下四分位(元)"), u("中位数(元)"), u("上四分位(元)"), u("最高(元)")}
                << QList<QStringList>{{u("城北"), u("3"), u("5000"), u("10000"), u("15000"), u("57500"), u("100000")}};
            row("deals and commission per month")
                << View::Deals << Options{}
                << QStringList{u("月份"), u("出租成交"), u("出售成交"), u("出租佣金(元)"), u("出售佣金(元)"), u("佣金合计(元)")}
                << QList<QStringList>{{u("2026年1月"), u("0"), u("0"), u("0"), u("0"), u("0")},
                                      {u("2026年2月"), u("1"), u("1"), u("600"), u("2500.50"), u("3100.50")},
                                      {u("2026年3月"), u("1"), u("0"), u("450.25"), u("0"), u("450.25")},
                                      {u("合计"), u("2"), u("1"), u("1050.25"), u("2500.50"), u("3550.75")}};
            row("records nothing fits")
                << View::Unfitted << Options{}
                << QStringList{u("地域"), u("无房可配的求租人"), u("无房可配的求购人"), u("无人问津的出租房"), u("无人问津的出售房")}
                << QList<QStringList>{{u("城东"), u("0"), u("1"), u("1"), u("0")},
                                      {u("城西"), u("1"), u("0"), u("2"), u("0")},
                                      {u("城北"), u("0"), u("1"), u("0"), u("2")},
                                      {u("不限"), u("1"), u("0"), u("0"), u("0")},
                                      {u("合计"), u("2"), u("2"), u("3"), u("2")}};
        }
    }

    // The window over the register windows on a fresh file, the fixture
    // written and the first quarter chosen.
    struct WindowFixture : RegisterFixture {
        WindowFixture()
        {
            records = seed(db());
            windows.emplace_back(new TForm_tongji);
            stats()->showWindow();
            stats()->setPeriod(PeriodChoice::Chosen, Quarter.from, Quarter.to);
        }
        StatsScreen *stats() const { return qobject_cast<StatsScreen *>(window(u("Form_tongji"))); }
        Fixture records;
    };

private Q_SLOTS:
    // Each view's table on the engine equals the figures worked out by hand.
    void viewTables_data() { addViews(); }
    void viewTables()
    {
        QFETCH(bool, server);
        QFETCH(View, view);
        QFETCH(Options, options);
        QFETCH(QStringList, titles);
        QFETCH(QList<QStringList>, rows);
        if (server)
            SKIP_WITHOUT_SERVER();
        FreshDatabase fresh(server);
        Connection &c = fresh.c;
        seed(c);
        const Table t = figures(c, view, Quarter, options);
        QCOMPARE(t.titles, titles);
        QCOMPARE(texts(t), rows);
    }

    // On a database with no records every view still reads: the months with
    // nothing, the tables by district empty but for their total.
    void emptyDatabase_data() { addEngineRows(); }
    void emptyDatabase()
    {
        QFETCH(bool, server);
        if (server)
            SKIP_WITHOUT_SERVER();
        FreshDatabase fresh(server);
        Connection &c = fresh.c;
        for (View v : AllViews)
            for (Pair pair : {Pair::Rent, Pair::Sale}) {
                const Table t = figures(c, v, Quarter, Options{pair, {}});
                QStringList expected;
                if (v == View::Registrations || v == View::Deals)
                    expected = QStringList{u("2026年1月"), u("2026年2月"), u("2026年3月"), u("合计")};
                else if (v != View::Amounts)
                    expected = QStringList{u("合计")};
                QStringList labels;
                double sum = 0;
                for (const Table::Row &r : t.rows) {
                    labels << r.label;
                    for (double x : r.values)
                        sum += x;
                }
                QCOMPARE(labels, expected);
                QCOMPARE(sum, 0.0);
            }
    }

    void periods_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::newRow("this month") << int(PeriodChoice::ThisMonth) << QDate(2026, 2, 14) << QDate(2026, 2, 1) << QDate(2026, 2, 28);
        QTest::newRow("last month over the new year") << int(PeriodChoice::LastMonth) << QDate(2026, 1, 31) << QDate(2025, 12, 1)
                                                      << QDate(2025, 12, 31);
        QTest::newRow("this year") << int(PeriodChoice::ThisYear) << QDate(2024, 2, 29) << QDate(2024, 1, 1) << QDate(2024, 12, 31);
    }
    void periods()
    {
        QFETCH(int, choice);
        QFETCH(QDate, today);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QCOMPARE(periodOf(PeriodChoice(choice), today), (Period{from, to}));
        // chosen days given the wrong way round are taken the right way
        QCOMPARE(periodOf(PeriodChoice::Chosen, today, to, from), (Period{from, to}));
    }

    // The figures behind which the records are looked for: the figure's
    // view, row and column, the register and the fixture's records.
    static void addFigures(bool onEachEngine)
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<Behind>("figure");
        for (const bool server : onEachEngine ? QList<bool>{false, true} : QList<bool>{false}) {
            auto newRow = [server](const char *name) -> QTestData & {
                return QTest::addRow("%s: %s", server ? "server" : "file", name) << server;
            };
            newRow("rentals registered in March") << Behind{View::Registrations, Options{}, 2, 0, u("rental"), QStringList{u("R4"), u("R5"), u("R8")}};
            newRow("buyers registered in January") << Behind{View::Registrations, Options{}, 0, 3, u("buyer"), QStringList{u("B3")}};
            newRow("free houses for rent in 城东") << Behind{View::Houses, Options{}, 0, 0, u("rental"), QStringList{u("R1"), u("R2"), u("R8")}};
            newRow("houses sold in 城北") << Behind{View::Houses, Options{Pair::Sale, {}}, 0, 1, u("sale"), QStringList{u("S2")}};
            newRow("rents of 城东") << Behind{View::Amounts, Options{}, 0, 0, u("rental"), QStringList{u("R1"), u("R2"), u("R3")}};
            newRow("houses of February's sales") << Behind{View::Deals, Options{}, 1, 3, u("sale"), QStringList{u("S2")}};
            newRow("houses of March's rentals, the cancelled deal left out") << Behind{View::Deals, Options{}, 2, 2, u("rental"), QStringList{u("R2")}};
            newRow("rent-seekers nothing fits, any district") << Behind{View::Unfitted, Options{}, 3, 0, u("rentSeeker"), QStringList{u("C4")}};
            newRow("houses for rent nobody wants in 城西") << Behind{View::Unfitted, Options{}, 1, 2, u("rental"), QStringList{u("R4"), u("R5")}};
        }
    }

    // The query behind each figure finds exactly its records, on the file
    // and on a server.
    void recordsBehindFigures_data() { addFigures(true); }
    void recordsBehindFigures()
    {
        QFETCH(bool, server);
        QFETCH(Behind, figure);
        if (server)
            SKIP_WITHOUT_SERVER();
        FreshDatabase fresh(server);
        Connection &c = fresh.c;
        const Fixture f = seed(c);
        Records r;
        QVERIFY(recordsBehind(c, figure.view, Quarter, figure.options, figures(c, figure.view, Quarter, figure.options),
                              figure.row, figure.column, &r));
        QCOMPARE(daily::tableOf(r.subject), kindOf(figure.kind).table);
        Query q(&c, QString());
        q.requeryRows(daily::tableOf(r.subject), engine::Sql{r.condition, parameterNames(r.params), {}}, r.params);
        QCOMPARE(keysOf(&q, kindOf(figure.kind).key), keysNamed(f, figure.records));
    }

    // A click on a bar, box or point of a chart shows exactly the records
    // behind it in the register's browse window.
    void clickNarrowsBrowseWindow_data() { addFigures(false); }
    void clickNarrowsBrowseWindow()
    {
        QFETCH(Behind, figure);
        WindowFixture fx;
        StatsScreen *w = fx.stats();
        QVERIFY(w);
        w->setCurrentView(figure.view);
        w->setOptions(figure.view, figure.options);
        QVERIFY(w->chartView(figure.view)->isVisible());
        clickFigure(w, figure.view, figure.row, figure.column);
        FormWindow *browse = fx.browse(figure.kind);
        QVERIFY(browse->isVisible());
        QCOMPARE(keysOf(fx.query(figure.kind), kindOf(figure.kind).key), keysNamed(fx.records, figure.records));
        QCOMPARE(fx.gridRows(browse), int(figure.records.size()));
    }

    // The print-out of a view holds its table's figures; the workbook its
    // cells; the PNG file the chart.
    void printAndExport()
    {
        WindowFixture fx;
        StatsScreen *w = fx.stats();
        QTemporaryDir dir;
        const QString pdf = dir.filePath(u("deals.pdf"));
        QString error;
        QVERIFY2(w->report(View::Deals)->exportPdf(pdf, &error), qPrintable(error));
        if (!popplerInstalled())
            QSKIP("pdftotext is not installed");
        const QString text = extractedText(pdf);
        for (const QString &figure : {u("成交与佣金"), u("2026-1-1至2026-3-31"), u("出售佣金(元)"), u("2026年2月"), u("2500.50"),
                                      u("3100.50"), u("450.25"), u("1050.25"), u("3550.75")})
            QVERIFY2(text.contains(figure), qPrintable(figure + u(" not in: ") + text));
        // the chart is a picture on the page, not text (its labels are not read)
        QVERIFY(!text.contains(u("佣金合计3550.75元")));

        const QString book = dir.filePath(u("rents.xlsx"));
        w->exportTable(View::Amounts, book);
        const exchange::Sheet sheet = exchange::readSheet(book);
        QCOMPARE(sheet.header, w->table(View::Amounts).titles);
        QCOMPARE(sheet.rows.size(), 2);
        QCOMPARE(sheet.rows[0].mid(0, 7), (QStringList{u("城东"), u("3"), u("600"), u("600"), u("600"), u("1300"), u("2000")}));

        const QString png = dir.filePath(u("houses.png"));
        w->exportChart(View::Houses, png);
        QImage image(png);
        QCOMPARE(image.size(), QSize(1920, 1080));
        // something is drawn on the white page
        QVERIFY(image.pixelColor(960, 540) != QColor(Qt::white) || image.pixelColor(400, 540) != QColor(Qt::white));
    }

    // In a real run an ordinary user opens the window from the menu
    // "报表打印和输出" and prints the current view: its preview opens on the
    // view's print-out.
    void openedFromMenuAndPrinted()
    {
        StartupRun run;
        BoxScript boxes;
        QVERIFY(run.run([](Tform_logon *d) { loginAsOrdinaryUser(d); }));
        QCOMPARE(session::userRole(), 2);
        auto *item = Mainform->findChild<QAction *>(u("T2"));
        QVERIFY(item);
        QCOMPARE(item->text(), u("统计分析  &T"));
        item->trigger();
        auto *w = qobject_cast<StatsScreen *>(FormWindow::find(u("Form_tongji")));
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->windowTitle(), u("统计分析"));
        // it opens on this month; a day entered by hand makes the period a chosen one
        auto *choice = w->findChild<QComboBox *>(u("ComboBox_qijian"));
        QCOMPARE(choice->currentText(), u("本月"));
        QCOMPARE(w->period(), periodOf(PeriodChoice::ThisMonth, QDate::currentDate()));
        w->findChild<QDateTimeEdit *>(u("DateEdit_cong"))->setDate(QDate(2026, 1, 1));
        QCOMPARE(choice->currentText(), u("自选日期"));
        QCOMPARE(w->period().from, QDate(2026, 1, 1));
        w->setCurrentView(View::Houses);
        QString shown;
        rpt::setPreviewHook([&](rpt::PreviewWindow *p) {
            shown = p->report()->definition().name;
            p->close();
        });
        QVERIFY(tryClickButton(w, u("button_dayin")));
        rpt::setPreviewHook({});
        QCOMPARE(shown, u("统计分析 房源分布"));
    }

    // 刷新 reads again what another desk wrote since.
    void refreshReadsOtherDesks()
    {
        WindowFixture fx;
        StatsScreen *w = fx.stats();
        QCOMPARE(w->table(View::Houses).rows.last().values, (QList<double>{5, 1, 6}));
        Connection other;
        other.setConnectionString(recordConnectionString(fx.ws.housePath()));
        other.setRequiredTables(schema::recordDatabase());
        other.connect();
        insert(other, u("出租房信息表"), {u("房产地域"), u("登记日期"), u("获租人")}, {u("城南"), at(2026, 2, 2), 0});
        QCOMPARE(w->table(View::Houses).rows.last().values, (QList<double>{5, 1, 6}));
        QVERIFY(tryClickButton(w, u("button_shuaxin")));
        QCOMPARE(w->table(View::Houses).rows.last().values, (QList<double>{6, 1, 7}));
        QCOMPARE(w->grid(View::Houses)->item(1, 0)->text(), u("城西"));
        QCOMPARE(w->grid(View::Houses)->item(2, 0)->text(), u("城南"));
    }

private:
    // Clicks the figure's bar, box or point with the mouse, where the chart
    // draws it.
    static void clickFigure(StatsScreen *w, View v, int row, int column)
    {
        QChartView *view = w->chartView(v);
        QChart *chart = view->chart();
        const Table &t = w->table(v);
        QPointF value;
        QAbstractSeries *series = nullptr;
        switch (v) {
        case View::Registrations:
            series = chart->series().at(column);
            value = QPointF(row, t.rows[row].values[column]);
            break;
        case View::Houses: {
            // stacked: the free part from 0, the taken part above it
            series = chart->series().at(0);
            const double free = t.rows[row].values[0];
            value = QPointF(row, column == 0 ? free / 2 : free + t.rows[row].values[1] / 2);
            break;
        }
        case View::Amounts:
            series = chart->series().at(0);
            value = QPointF(row, t.rows[row].values[3]);
            break;
        case View::Deals:
        case View::Unfitted: {
            // side by side: each set's bar in its share of the category's width
            auto *bars = qobject_cast<QAbstractBarSeries *>(chart->series().at(0));
            series = bars;
            const int sets = int(bars->count());
            const int set = v == View::Deals ? column - 2 : column;
            const double width = bars->barWidth();
            value = QPointF(row - width / 2 + (set + 0.5) * width / sets, t.rows[row].values[column] / 2);
            break;
        }
        }
        const QPoint at = view->mapFromScene(chart->mapToScene(chart->mapToPosition(value, series)));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
};

QTEST_MAIN(TestStats)
#include "tst_stats.moc"
