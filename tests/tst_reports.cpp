// The four register print-outs over their table queries: every label and
// value at its place in millimetres, title, date, separator, summary and
// footer; narrowed, empty and closed queries, pending edits, several pages,
// and the preview command returning with the query on its last record.
#include "data/engine.h"
#include "data/schema.h"
#include "reportengine/preview.h"
#include "reports/report_holders.h"
#include "tests/report_pdf.h"
#include "tests/support/harness.h"
#include "tests/support/ui_driver.h"

#include <sqlcipher/sqlite3.h>

#include <QAction>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace rpt;

namespace {
// One labelled value of a detail block: the label and where it starts, the
// column printed beside it and where its value starts, the row, and the
// value stored for the test record ("" for the key, filled in on insert).
struct Cell {
    const char *label;
    double labelX;
    const char *column;
    double valueX;
    double y;
    // Null only for the key cell: insert() skips null entries so the table assigns the key itself,
    // and singleRecord then expects the returned row id as the printed value.
    const char *stored;
    // The text the page must show, which can differ from what is stored: a stored "2005-03-07
    // 00:00:00" is expected as "2005-3-7", without leading zeros and without the time.
    const char *shown;
};

// One register print-out: its table and key column, the title and the noun that ends the summary
// "共有 N<noun>", and the millimetre geometry of its repeating detail block, separator and footer.
// The date face is checked on the page; "Arial" also makes the PDF test look for an extra embedded
// family.
struct Kind {
    const char *name;
    const char *table;
    const char *key;
    const char *title;
    const char *noun;
    // Distance in mm from one record's block to the next. The summary sits 2.1 mm below the last
    // block, so with two records it is at top + 2 × blockHeight + 2.1.
    double blockHeight;
    // Offset of the dashed separator from the top of its block, for example 42.3 mm for rental, so
    // 66.9 mm on the page for the first block.
    double separatorY;
    double footerX, footerY;
    const char *dateFace;
    std::vector<Cell> cells;
    const char *unitColumn = nullptr;   // printed without a label
    double unitX = 0, unitY = 0;
    const char *unitStored = nullptr;
};

// The order of these four entries must match the order of the holders built in ReportFixture,
// because holder() maps a Kind to its holder by its position in this vector.
const std::vector<Kind> &kinds()
{
    // A function-local static, so every Kind reference handed out stays valid and stays at the
    // same address for the whole run. holder() relies on that address.
    static const std::vector<Kind> k{
        {"rental", "出租房信息表", "出租房号", "出租房信息表", "个出租房", 50.5, 42.3, 79.4, 3.2, "Arial",
         {{"出租房号：", 5.3, "出租房号", 27.5, 4.2, nullptr, nullptr},
          {"房产地域：", 56.1, "房产地域", 78.3, 4.2, "城东区", "城东区"},
          {"房产类别：", 106.9, "房产类别", 123.8, 4.2, "高层楼", "高层楼"},
          {"房间套型：", 147.1, "房间套型", 165.1, 4.2, "中套", "中套"},
          {"获租人号：", 5.3, "获租人", 27.5, 14.8, "17", "17"},
          {"房间面积：", 56.1, "房间面积", 78.3, 14.8, "70-90 平方米", "70-90 平方米"},
          {"房间楼层：", 106.9, "房间楼层", 123.8, 14.8, "3层", "3层"},
          {"装修情况：", 147.1, "装修情况", 165.1, 14.8, "中等装修", "中等装修"},
          {"房产权属：", 5.3, "房产权属", 27.5, 24.3, "个人产权", "个人产权"},
          {"联系人：", 56.1, "联系人", 78.3, 24.3, "陈先生", "陈先生"},
          {"联系电话：", 106.9, "联系电话", 123.8, 24.3, "13800000001", "13800000001"},
          {"登记日期：", 147.1, "登记日期", 165.1, 24.3, "2005-03-07 00:00:00", "2005-3-7"},
          {"所处路段：", 5.3, "所处路段", 27.5, 34.9, "解放路", "解放路"},
          {"租金：", 56.1, "租金", 78.3, 34.9, "500-700", "500-700"}},
         "租金单位", 98.4, 34.9, "元/月"},
        {"sale", "出售房信息表", "出购房号", "出售房信息表", "个出售房", 50.5, 42.3, 79.4, 3.2, "宋体",
         {{"出售房号：", 5.3, "出购房号", 27.5, 4.2, nullptr, nullptr},
          {"房产地域：", 56.1, "房产地域", 78.3, 4.2, "城西区", "城西区"},
          {"房产类别：", 106.9, "房产类别", 123.8, 4.2, "别墅", "别墅"},
          {"房间套型：", 147.1, "房间套型", 165.1, 4.2, "大套", "大套"},
          {"购买人号：", 5.3, "购买人", 27.5, 14.8, "4", "4"},
          {"房间面积：", 56.1, "房间面积", 78.3, 14.8, "120 平方米以上", "120 平方米以上"},
          {"房间楼层：", 106.9, "房间楼层", 123.8, 14.8, "1层", "1层"},
          {"装修情况：", 147.1, "装修情况", 165.1, 14.8, "豪华装修", "豪华装修"},
          {"房产权属：", 5.3, "房产权属", 27.5, 24.3, "单位产权", "单位产权"},
          {"联系人：", 56.1, "联系人", 78.3, 24.3, "李女士", "李女士"},
          {"联系电话：", 106.9, "联系电话", 123.8, 24.3, "0755-1234567", "0755-1234567"},
          {"登记日期：", 147.1, "登记日期", 165.1, 24.3, "2006-11-20 00:00:00", "2006-11-20"},
          {"所处路段：", 5.3, "所处路段", 27.5, 34.9, "人民路", "人民路"},
          {"出售价格(元)：", 56.1, "出售价格", 78.3, 34.9, "800000", "800000"}}},
        {"rent-seekers", "求租人信息表", "求租人号", "求租人信息表", "个求租人", 59.3, 50.8, 78.3, 2.1, "宋体",
         {{"求租人号：", 18.0, "求租人号", 39.2, 4.2, nullptr, nullptr},
          {"姓名：", 74.1, "姓名", 91.0, 4.2, "王小明", "王小明"},
          {"性别：", 132.3, "性别", 156.6, 4.2, "男", "男"},
          {"籍贯：", 18.0, "籍贯", 39.2, 13.8, "湖南长沙", "湖南长沙"},
          {"身份证号：", 74.1, "身份证号", 91.0, 13.8, "430102198001011234", "430102198001011234"},
          {"年龄：", 132.3, "年龄", 156.6, 12.7, "26", "26"},
          {"婚姻状况：", 18.0, "婚姻状况", 39.2, 23.3, "未婚", "未婚"},
          {"联系电话：", 74.1, "联系电话", 91.0, 23.3, "13900000002", "13900000002"},
          {"现租住房号：", 132.3, "现租住房号", 156.6, 23.3, "9", "9"},
          {"工作：", 18.0, "工作", 39.2, 31.8, "教师", "教师"},
          {"合租情况：", 74.1, "合租情况", 91.0, 31.8, "不合租", "不合租"},
          {"登记日期：", 132.3, "登记时间", 156.6, 31.8, "2005-10-01 00:00:00", "2005-10-1"},
          {"已收中介费(元)：", 18.0, "已收取中介费用(元)", 51.9, 40.2, "150", "150"}}},
        {"buyers", "求购人信息表", "求购人号", "求购人信息表", "个求购人", 48.7, 40.2, 78.3, 2.1, "宋体",
         {{"求购人号：", 18.0, "求购人号", 34.9, 4.2, nullptr, nullptr},
          {"姓名：", 74.1, "姓名", 94.2, 4.2, "赵丽", "赵丽"},
          {"性别：", 132.3, "性别", 149.2, 4.2, "女", "女"},
          {"籍贯：", 18.0, "籍贯", 34.9, 13.8, "广东深圳", "广东深圳"},
          {"身份证号：", 74.1, "身份证", 94.2, 13.8, "440301197512120022", "440301197512120022"},
          {"年龄：", 132.3, "年龄", 149.2, 13.8, "31", "31"},
          {"联系电话：", 18.0, "联系电话", 34.9, 23.3, "13700000003", "13700000003"},
          {"现购买房号：", 74.1, "现已购买的房号", 94.2, 23.3, "12", "12"},
          {"登记日期：", 132.3, "登记时间", 149.2, 23.3, "2007-02-05 00:00:00", "2007-2-5"},
          {"已收中介费(元)：", 18.0, "收取中介费用(元)", 46.6, 31.8, "3000", "3000"}}},
    };
    return k;
}

// Linear search by the data-row name. An unknown name ends the whole run through qFatal rather
// than failing a single test.
const Kind &kindNamed(const QString &name)
{
    for (const Kind &k : kinds())
        if (name == QLatin1String(k.name))
            return k;
    qFatal("no kind %s", qPrintable(name));
}

// The separator item's text is exactly 52 hyphens.
const QString separator = QString(52, QLatin1Char('-'));
// The page margin in mm, added to every x and y that the Kind table gives relative to the page's
// top-left corner.
constexpr double margin = 10;
// Detail blocks start at margin + titleHeight = 24.6 mm on the first page, the start named in
// severalPages_data.
constexpr double titleHeight = 14.6;
// The top of the page footer band: an A4 height of 297 mm, less a 10 mm margin, less 10.6 mm of
// footer, gives 276.4 mm. The footer text sits footerY below it, for example at 279.6 mm for
// rental.
constexpr double footerTop = 297 - 10 - 10.6;

// Positions are sums of doubles such as 10 + 14.6 + 4.2, so they are compared with a 1e-4 mm
// tolerance instead of ==.
bool near(double a, double b) { return std::abs(a - b) < 1e-4; }

// Returns the first item at that spot in any band, or null when none is there.
const PageItem *itemAt(const std::vector<PageItem> &items, double x, double y)
{
    for (const PageItem &it : items)
        if (near(it.x, x) && near(it.y, y))
            return &it;
    return nullptr;
}
}

// Every test builds its own fixture, so each starts from a fresh workspace database with closed
// queries and no records.
class ReportFixture {
public:
    ReportFixture()
    {
        dm = ws.makeDataModule();
        // Pushed in the same order as kinds(): rental, sale, rent-seekers, buyers.
        holders.emplace_back(new TForm_out_chuzufang);
        holders.emplace_back(new TForm_out_chushoufang);
        holders.emplace_back(new TForm_out_qiouzuren);
        holders.emplace_back(new TForm_out_qiougouren);
    }
    // Indexes holders by the Kind's offset in kinds(). For buyers the offset is 3, so it gives the
    // fourth holder. This only works for a reference taken from kinds(), such as the one kindNamed
    // returns, not for a copy.
    ReportHolder *holder(const Kind &k) const { return holders[size_t(&k - &kinds()[0])].get(); }
    Query *query(const Kind &k) const { return holder(k)->query(); }

    // Inserts the kind's test record (with `overrides`) straight into its
    // table; returns the new key.
    qlonglong insert(const Kind &k, const QMap<QString, QVariant> &overrides = {}) const
    {
        // A QMap keeps its keys sorted. The column names and the bound values below are both taken
        // from this one map's iteration, which keeps them in step, and a later insert under the
        // same key replaces the stored value.
        QMap<QString, QVariant> values;
        for (const Cell &c : k.cells)
            if (c.stored) {
                // Cross-reference columns are bound as integers, so "17" goes in as 17. A column
                // that schema::findColumn does not find (def is null) is bound as text.
                const ColumnDef *def = schema::findColumn(QString::fromUtf8(k.table), QString::fromUtf8(c.column));
                const QString text = QString::fromUtf8(c.stored);
                values.insert(QString::fromUtf8(c.column),
                              def && def->kind == ColumnKind::CrossReference ? QVariant(text.toLongLong()) : QVariant(text));
            }
        // Only rental has a unit column, which is stored outside the cells list.
        if (k.unitColumn)
            values.insert(QString::fromUtf8(k.unitColumn), QString::fromUtf8(k.unitStored));
        // Overrides may add columns or replace stored values. emptyTenantPrintsLabelOnly passes an
        // empty QVariant for the tenant column.
        for (auto it = overrides.begin(); it != overrides.end(); ++it)
            values.insert(it.key(), it.value());
        QStringList names, marks;
        for (auto it = values.begin(); it != values.end(); ++it) {
            names << QLatin1Char('"') + it.key() + QLatin1Char('"');
            // Placeholders are numbered from 1 in the same order as the names, matching the bind
            // index i used below.
            marks << Connection::marker(int(marks.size()) + 1);
        }
        Statement st(*dm->ADOConnection1, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                              .arg(QString::fromUtf8(k.table), names.join(QLatin1Char(',')),
                                                   marks.join(QLatin1Char(','))));
        // Binds in the map's order, which is the order the names were listed in.
        int i = 1;
        for (const QVariant &v : values)
            st.bind(i++, v);
        st.step();
        // The row id of the row just inserted, which the tests use as the record's key.
        return sqlite3_last_insert_rowid(dm->ADOConnection1->handle());
    }

    // Members are built in this order before the constructor body runs and destroyed in reverse,
    // so the holders go before the workspace.
    Workspace ws;
    // previewCommandReturnsOnClose checks that its boxes list is still empty after the preview.
    BoxScript boxes;
    TDM *dm = nullptr;
    std::vector<std::unique_ptr<ReportHolder>> holders;
};

// For each test X, the slot X_data supplies its rows. emptyTable, closedQueryOpenedFirst and
// pdfOfEachReport reuse singleRecord_data, so each of them runs once per kind.
class TestReports : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void singleRecord_data();
    void singleRecord();
    void emptyTable_data() { singleRecord_data(); }
    void emptyTable();
    void closedQueryOpenedFirst_data() { singleRecord_data(); }
    void closedQueryOpenedFirst();
    void narrowedQuery_data();
    void narrowedQuery();
    void emptyTenantPrintsLabelOnly();
    void pendingChangesSettledFirst();
    void severalPages_data();
    void severalPages();
    void previewCommandReturnsOnClose();
    void pdfOfEachReport_data() { singleRecord_data(); }
    void pdfOfEachReport();
    void pdfTextOfMixedValues_data();
    void pdfTextOfMixedValues();
};

void TestReports::singleRecord_data()
{
    QTest::addColumn<QString>("kind");
    // Each row is named after its kind, so a failure names the register.
    for (const Kind &k : kinds())
        QTest::newRow(k.name) << QString::fromUtf8(k.name);
}

// Title, date, every label and value, separator, summary and footer of a
// one-record print-out, at their places and in their faces.
void TestReports::singleRecord()
{
    QFETCH(QString, kind);
    const Kind &k = kindNamed(kind);
    ReportFixture f;
    // Key of the single record, expected as the key cell's printed value.
    const qlonglong key = f.insert(k);
    f.query(k)->open();
    auto r = f.holder(k)->layoutReport();
    QCOMPARE(r->pageCount(), 1);
    const auto items = r->pageItems(0);
    const auto &fonts = r->definition().fonts;
    // PageItem::font is an index into the report definition's font list.
    auto fontOf = [&](const PageItem *it) { return fonts[size_t(it->font)]; };
    const FontSpec song10{QStringLiteral("宋体"), 10, false, Qt::black};

    // The title is expected at (84.1, 11.1) mm.
    const PageItem *title = itemAt(items, margin + 74.1, margin + 1.1);
    QVERIFY(title);
    QCOMPARE(title->text, QString::fromUtf8(k.title));
    QCOMPARE(fontOf(title), (FontSpec{QStringLiteral("宋体"), 22, true, Qt::red}));
    const PageItem *date = itemAt(items, margin + 151.3, margin + 4.2);
    QVERIFY(date);
    // The date is the moment of layout, so only its shape is checked.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d{1,2}-\\d{1,2} \\d{1,2}:\\d{2}:\\d{2}$")).match(date->text).hasMatch(),
             qPrintable(date->text));
    QCOMPARE(fontOf(date), (FontSpec{QString::fromUtf8(k.dateFace), 10, false, Qt::black}));

    // Cell y values are relative to the first block's top, 24.6 mm.
    const double top = margin + titleHeight;
    // The count starts at 2 and grows by 2 for each cell (label and value) and by 1 for the unit.
    int expectedItems = 2;   // title and date
    for (const Cell &c : k.cells) {
        const PageItem *label = itemAt(items, margin + c.labelX, top + c.y);
        const PageItem *value = itemAt(items, margin + c.valueX, top + c.y);
        QVERIFY2(label && value, c.label);
        QCOMPARE(label->text, QString::fromUtf8(c.label));
        // The key cell has no shown text, so the row id is expected there.
        QCOMPARE(value->text, c.shown ? QString::fromUtf8(c.shown) : QString::number(key));
        QCOMPARE(fontOf(label), song10);
        QCOMPARE(fontOf(value), song10);
        expectedItems += 2;
    }
    if (k.unitColumn) {
        const PageItem *unit = itemAt(items, margin + k.unitX, top + k.unitY);
        QVERIFY(unit);
        QCOMPARE(unit->text, QString::fromUtf8(k.unitStored));
        ++expectedItems;
    }
    const PageItem *sep = itemAt(items, margin + 4.2, top + k.separatorY);
    QVERIFY(sep);
    QCOMPARE(sep->text, separator);
    QCOMPARE(fontOf(sep), (FontSpec{QStringLiteral("黑体"), 18, true, Qt::black}));

    // Rental: 24.6 + 50.5 + 2.1 = 77.2 mm.
    const PageItem *summary = itemAt(items, margin + 78.3, top + k.blockHeight + 2.1);
    QVERIFY(summary);
    QCOMPARE(summary->text, QStringLiteral("共有 1") + QString::fromUtf8(k.noun));
    QCOMPARE(fontOf(summary), song10);
    const PageItem *footer = itemAt(items, margin + k.footerX, footerTop + k.footerY);
    QVERIFY(footer);
    QCOMPARE(footer->text, QStringLiteral("第 1 页"));
    QCOMPARE(fontOf(footer), song10);
    // nothing else on the page
    QCOMPARE(int(items.size()), expectedItems + 3);
    // With one record, layout leaves the query on index 0, its last record.
    QCOMPARE(f.query(k)->cursor(), 0);
}

// An open table without records: the title, one block of labels without
// values, "共有 0…" and the footer.
void TestReports::emptyTable()
{
    QFETCH(QString, kind);
    const Kind &k = kindNamed(kind);
    ReportFixture f;
    // Opened with no rows inserted.
    f.query(k)->open();
    auto r = f.holder(k)->layoutReport();
    QCOMPARE(r->pageCount(), 1);
    const auto items = r->pageItems(0);
    const double top = margin + titleHeight;
    for (const Cell &c : k.cells) {
        QCOMPARE(itemAt(items, margin + c.labelX, top + c.y)->text, QString::fromUtf8(c.label));
        // An empty table still prints one block: every value item is present, with empty text.
        QCOMPARE(itemAt(items, margin + c.valueX, top + c.y)->text, QString());
    }
    QCOMPARE(itemAt(items, margin + 4.2, top + k.separatorY)->text, separator);
    // The summary sits below that one empty block, exactly as after one record.
    QCOMPARE(itemAt(items, margin + 78.3, top + k.blockHeight + 2.1)->text, QStringLiteral("共有 0") + QString::fromUtf8(k.noun));
    QCOMPARE(itemAt(items, margin + k.footerX, footerTop + k.footerY)->text, QStringLiteral("第 1 页"));
}

// A query no screen has opened yet is opened with its SQL, so the records
// print, and stays open on its last record.
void TestReports::closedQueryOpenedFirst()
{
    QFETCH(QString, kind);
    const Kind &k = kindNamed(kind);
    ReportFixture f;
    const qlonglong first = f.insert(k);
    const qlonglong second = f.insert(k);
    // The query is not open when layout starts; layoutReport opens it.
    QVERIFY(!f.query(k)->isOpen());
    auto r = f.holder(k)->layoutReport();
    QVERIFY(f.query(k)->isOpen());
    // Of two records the last is index 1, and the key check below confirms it is the second
    // insert.
    QCOMPARE(f.query(k)->cursor(), 1);
    QCOMPARE(f.query(k)->column(QString::fromUtf8(k.key)).toLongLong(), second);
    QCOMPARE(r->recordCount(), 2);
    const auto items = r->pageItems(0);
    const Cell &keyCell = k.cells.front();
    const double top = margin + titleHeight;
    QCOMPARE(itemAt(items, margin + keyCell.valueX, top + keyCell.y)->text, QString::number(first));
    // The second block's key is one block height below the first.
    QCOMPARE(itemAt(items, margin + keyCell.valueX, top + k.blockHeight + keyCell.y)->text, QString::number(second));
    QCOMPARE(itemAt(items, margin + 78.3, top + 2 * k.blockHeight + 2.1)->text, QStringLiteral("共有 2") + QString::fromUtf8(k.noun));
}

// Each row lists the values stored in one column, the LIKE pattern, and the single summary text
// expected.
void TestReports::narrowedQuery_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("searched");
    QTest::addColumn<QStringList>("summaries");
    // a search of the rental table by district narrows it to three records
    QTest::newRow("rental search") << "rental" << "房产地域"
                                   << QStringList{"城东区", "城西区", "城东区", "南山区", "城东区"} << "%城东%"
                                   << QStringList{"共有 3个出租房"};
    // a lookup puts one rent-seeker into the query
    QTest::newRow("rent-seeker lookup") << "rent-seekers" << "姓名" << QStringList{"甲", "乙", "丙"} << "乙"
                                        << QStringList{"共有 1个求租人"};
}

// The print-out lists exactly the records the query holds.
void TestReports::narrowedQuery()
{
    QFETCH(QString, kind);
    QFETCH(QString, column);
    QFETCH(QStringList, stored);
    QFETCH(QString, searched);
    QFETCH(QStringList, summaries);
    const Kind &k = kindNamed(kind);
    ReportFixture f;
    QStringList expectedKeys;
    for (const QString &v : stored) {
        const qlonglong key = f.insert(k, {{column, v}});
        // Predicts the matches by plain containment with the % signs removed. "%城东%" becomes "城东",
        // which matches rows 1, 3 and 5, so three keys are expected.
        if (v.contains(QString(searched).remove(QLatin1Char('%'))))
            expectedKeys << QString::number(key);
    }
    Query *q = f.query(k);
    // Replaces the query's SQL with a parameterised search. The report must follow the narrowed
    // rows, not the whole table.
    q->requery(QStringLiteral("select * from %1 where %2 like :p").arg(QString::fromUtf8(k.table), column),
               {{QStringLiteral("p"), searched}}, QString::fromUtf8(k.table));
    auto r = f.holder(k)->layoutReport();
    QCOMPARE(r->pageCount(), 1);
    const auto items = r->pageItems(0);
    QStringList keys;
    const Cell &keyCell = k.cells.front();
    for (const PageItem &it : items)
        if (it.band == BandType::Detail && near(it.x, margin + keyCell.valueX) && near(std::fmod(it.y - margin - titleHeight, k.blockHeight), keyCell.y))
            keys << it.text;
    QCOMPARE(keys, expectedKeys);
    QStringList summary;
    for (const PageItem &it : items)
        if (it.band == BandType::Summary)
            summary << it.text;
    QCOMPARE(summary, summaries);
    // The query ends on its last narrowed record; for three matches that is index 2.
    QCOMPARE(q->cursor(), int(expectedKeys.size()) - 1);
}

void TestReports::emptyTenantPrintsLabelOnly()
{
    const Kind &k = kindNamed(QStringLiteral("rental"));
    ReportFixture f;
    // The tenant column is inserted as an empty QVariant, and the query is not opened first.
    f.insert(k, {{QStringLiteral("获租人"), QVariant()}});
    auto r = f.holder(k)->layoutReport();
    const auto items = r->pageItems(0);
    const double top = margin + titleHeight;
    QCOMPARE(itemAt(items, margin + 5.3, top + 14.8)->text, QStringLiteral("获租人号："));
    // The label still prints, and the value item holds empty text.
    QCOMPARE(itemAt(items, margin + 27.5, top + 14.8)->text, QString());
}

// A pending edit is posted and a pending empty insert dropped before the
// walk, as any cursor move settles them; the print-out shows the database.
void TestReports::pendingChangesSettledFirst()
{
    const Kind &k = kindNamed(QStringLiteral("rental"));
    ReportFixture f;
    f.insert(k);
    f.insert(k);
    Query *q = f.query(k);
    q->open();
    q->last();
    // An edit left pending on the last record.
    q->edit();
    q->setColumn(QStringLiteral("联系人"), QStringLiteral("孙先生"));
    auto r = f.holder(k)->layoutReport();
    // Layout must have settled the edit: the query is back in Browsing, and the database holds the
    // new contact name.
    QCOMPARE(q->state(), QueryState::Browsing);
    QCOMPARE(dbValue(*f.dm->ADOConnection1, QStringLiteral("SELECT count(*) FROM 出租房信息表 WHERE 联系人 = '孙先生'")).toInt(), 1);
    const auto items = r->pageItems(0);
    // The second block's contact value: 24.6 + 50.5 + 24.3 = 99.4 mm.
    QCOMPARE(itemAt(items, margin + 78.3, margin + titleHeight + 50.5 + 24.3)->text, QStringLiteral("孙先生"));

    q->first();
    // A pending empty insert. The layout below must drop it, leaving the two stored rows.
    q->insert();
    r = f.holder(k)->layoutReport();
    QCOMPARE(q->state(), QueryState::Browsing);
    QCOMPARE(q->rowCount(), 2);
    QCOMPARE(r->recordCount(), 2);
    // Cursor 1 is the last of the two remaining records, not the dropped insert.
    QCOMPARE(q->cursor(), 1);
}

void TestReports::severalPages_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("records");
    QTest::addColumn<QList<int>>("blocksPerPage");
    // blocks end above the footer at 276.4 mm; page 1 starts at 24.6 mm
    QTest::newRow("rental") << "rental" << 23 << QList<int>{4, 5, 5, 5, 4};
    QTest::newRow("rent-seekers") << "rent-seekers" << 9 << QList<int>{4, 4, 1};
    QTest::newRow("buyers") << "buyers" << 11 << QList<int>{5, 5, 1};
}

// No block is split, every page ends with its footer, the records follow
// each other in the query's order and the summary closes the last page.
void TestReports::severalPages()
{
    QFETCH(QString, kind);
    QFETCH(int, records);
    QFETCH(QList<int>, blocksPerPage);
    const Kind &k = kindNamed(kind);
    ReportFixture f;
    QStringList keys;
    for (int i = 0; i < records; ++i)
        keys << QString::number(f.insert(k));
    auto r = f.holder(k)->layoutReport();
    QCOMPARE(r->pageCount(), blocksPerPage.size());
    QStringList printed;
    const Cell &keyCell = k.cells.front();
    for (int p = 0; p < r->pageCount(); ++p) {
        const auto items = r->pageItems(p);
        int blockKeys = 0;
        QStringList footers, summaries;
        for (const PageItem &it : items) {
            if (it.band == BandType::Detail) {
                // every item of a block lies inside the band above the footer
                QVERIFY2(it.y + 5 <= footerTop, qPrintable(QStringLiteral("page %1: %2 at %3").arg(p + 1).arg(it.text).arg(it.y)));
                // The key label marks the start of a block. Its value and the block's separator
                // are then looked up relative to it.
                if (it.text == QString::fromUtf8(keyCell.label)) {
                    ++blockKeys;
                    QVERIFY(itemAt(items, margin + keyCell.valueX, it.y));
                    printed << itemAt(items, margin + keyCell.valueX, it.y)->text;
                    // the whole block, separator included, is on this page
                    QCOMPARE(itemAt(items, margin + 4.2, it.y - keyCell.y + k.separatorY)->text, separator);
                }
            }
            if (it.band == BandType::PageFooter)
                footers << it.text;
            if (it.band == BandType::Summary)
                summaries << it.text;
        }
        QCOMPARE(blockKeys, blocksPerPage[p]);
        // Exactly one footer per page, numbered from 1.
        QCOMPARE(footers, QStringList{QStringLiteral("第 %1 页").arg(p + 1)});
        // The summary appears only on the last page and counts every record.
        QCOMPARE(summaries, p + 1 == r->pageCount() ? QStringList{QStringLiteral("共有 %1%2").arg(records).arg(QString::fromUtf8(k.noun))} : QStringList());
    }
    QCOMPARE(printed, keys);
}

// The menu command's call: it returns once the preview is closed, with the
// query on its last record; the preview opened on page 1 of the report.
void TestReports::previewCommandReturnsOnClose()
{
    const Kind &k = kindNamed(QStringLiteral("sale"));
    ReportFixture f;
    // Twelve sale blocks of 50.5 mm split 4 + 5 + 3, which gives the three pages expected in the
    // status text.
    for (int i = 0; i < 12; ++i)
        f.insert(k);
    QString status;
    bool visible = false;
    // The hook receives the preview window. Closing it is what lets previewReport return, so
    // without the close the test would not go on.
    setPreviewHook([&](PreviewWindow *w) {
        // Keeps the status text from its third space-separated field onward.
        status = w->statusText().section(QLatin1Char(' '), 2);
        visible = w->isVisible();
        const QString keep = qEnvironmentVariable("VELMORIA_REPORT_PDF_DIR");
        if (!keep.isEmpty()) {   // a picture of the preview, for looking at
            // Waits 300 ms before grabbing the window, and only when the keep directory is set.
            QTest::qWait(300);
            w->grab().save(keep + QStringLiteral("/preview.png"));
            if (!QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty())
                QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), keep + QStringLiteral("/screen.png")});
        }
        w->close();
    });
    f.holder(k)->previewReport();
    // Clears the hook so that later previews in the same process are not closed by this lambda.
    setPreviewHook({});
    QVERIFY(visible);
    QCOMPARE(status, QStringLiteral("第 1 页 / 共 3 页"));
    // The query ends on index 11, the last of the twelve records.
    QCOMPARE(f.query(k)->cursor(), 11);
    QVERIFY(f.boxes.boxes.isEmpty());
}

// Each report exported to PDF: the Song and Hei faces embedded, every text
// readable back. With VELMORIA_REPORT_PDF_DIR set the files are kept there
// for looking at.
void TestReports::pdfOfEachReport()
{
    // The helpers below read the PDF through poppler's tools, so the test is skipped without them.
    if (!popplerInstalled())
        QSKIP("pdffonts (poppler-utils) is not installed: scripts/install-deps.sh installs it");
    QFETCH(QString, kind);
    const Kind &k = kindNamed(kind);
    ReportFixture f;
    // Eleven rental or sale blocks make three pages (4 + 5 + 2).
    for (int i = 0; i < 11; ++i)
        f.insert(k);
    auto r = f.holder(k)->layoutReport();
    QTemporaryDir tmp;
    const QString keep = qEnvironmentVariable("VELMORIA_REPORT_PDF_DIR");
    // Written into the temporary directory unless VELMORIA_REPORT_PDF_DIR names a place to keep
    // it.
    const QString file = (keep.isEmpty() ? tmp.path() : keep) + QStringLiteral("/%1.pdf").arg(kind);
    QVERIFY(r->exportPdf(file));
    QCOMPARE(pdfPages(file), r->pageCount());
    QStringList families{QStringLiteral("NotoSerifCJK"), QStringLiteral("NotoSansCJK")};
    // The kind whose date face is Arial must also embed LiberationSans.
    if (QLatin1String(k.dateFace) == QLatin1String("Arial"))
        families << QStringLiteral("LiberationSans");
    for (const QString &family : families) {
        const QStringList emb = embeddedColumn(file, family);
        // A family passes only when it has rows and none of them reads "no" in the embedded
        // column.
        QVERIFY2(!emb.isEmpty() && !emb.contains(QStringLiteral("no")), qPrintable(family));
    }
    const QString text = extractedText(file);
    // The expected strings carry no spaces: the summary and footer are written without them, and
    // shown values have theirs removed below.
    QStringList wanted{QString::fromUtf8(k.title), QStringLiteral("共有11") + QString::fromUtf8(k.noun), separator};
    for (const Cell &c : k.cells) {
        wanted << QString::fromUtf8(c.label);
        if (c.shown)
            wanted << QString(QString::fromUtf8(c.shown)).remove(QLatin1Char(' '));
    }
    for (int p = 1; p <= r->pageCount(); ++p)
        wanted << QStringLiteral("第%1页").arg(p);
    for (const QString &w : wanted)
        QVERIFY2(text.contains(w), qPrintable(w + QStringLiteral(" missing from:\n") + text.left(400)));
}

// Values that mix digits with Latin letters and Chinese characters read
// back from the PDF character for character: an identity number ending in
// X, a street with a building letter and number.
void TestReports::pdfTextOfMixedValues_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    QTest::newRow("rental street") << "rental" << "所处路段" << "B2栋301室";
    QTest::newRow("sale street") << "sale" << "所处路段" << "C12座3B室";
    QTest::newRow("rent-seeker identity") << "rent-seekers" << "身份证号" << "43010219800101123X";
    QTest::newRow("buyer identity") << "buyers" << "身份证" << "44030119751212002X";
    QTest::newRow("rent-seeker work") << "rent-seekers" << "工作" << "IT工程师2级";
    QTest::newRow("buyer telephone") << "buyers" << "联系电话" << "0755-1234567ext89";
}

void TestReports::pdfTextOfMixedValues()
{
    if (!popplerInstalled())
        QSKIP("pdftotext (poppler-utils) is not installed: scripts/install-deps.sh installs it");
    QFETCH(QString, kind);
    QFETCH(QString, column);
    QFETCH(QString, value);
    const Kind &k = kindNamed(kind);
    ReportFixture f;
    // The mixed value replaces one column of the kind's test record.
    f.insert(k, {{column, value}});
    auto r = f.holder(k)->layoutReport();
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("mixed.pdf"));
    QVERIFY(r->exportPdf(file));
    const QString text = extractedText(file);
    // The whole value must come back as one contiguous string in the extracted text.
    QVERIFY2(text.contains(value), qPrintable(value + QStringLiteral(" missing from:\n") + text));
}

// Builds the test executable's main function, which runs every private slot of TestReports.
QTEST_MAIN(TestReports)
#include "tst_reports.moc"
