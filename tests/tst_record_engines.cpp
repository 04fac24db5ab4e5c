// The record layer on each engine: one set of cases, run once on the
// embedded file and once on a PostgreSQL server (skipped, with the reason,
// where no server can be reached; failed under CI). Registration and the
// key it shows, the stored forms of dates and numbers, the search rules,
// the checks that refuse a value, keys never reused; on the server also
// what other desks see of a change and a modification refused when another
// desk changed the row first.
#include "data/dm.h"
#include "data/engine.h"
#include "data/query.h"
#include "data/schema.h"
#include "platform/error.h"
#include "tests/support/harness.h"
#include "tests/support/server_db.h"
#include "tests/support/ui_driver.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
const Selection kRentals = Selection::of(QStringLiteral("出租房信息表"), QStringLiteral("出租房号"));
}

class TestRecordEngines : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Workspace> m_ws;
    QString m_description;   // the connection description of the database of this test
    std::vector<std::unique_ptr<Connection>> m_desks;

    // Another connection to the same database, as another desk has it.
    Connection &desk()
    {
        auto c = std::make_unique<Connection>();
        c->setConnectionString(m_description);
        c->setRequiredTables(schema::recordTables());
        c->connect();
        m_desks.push_back(std::move(c));
        return *m_desks.back();
    }
    bool onServer() const { return m_description.startsWith(QLatin1String("Server=")); }

    // Rows straight into the rental table, beside the record layer.
    static void seedRentals(Connection &c, const QList<QVariant> &districts)
    {
        for (const QVariant &d : districts) {
            Statement st(c, QStringLiteral("INSERT INTO 出租房信息表 (房产地域, 获租人) VALUES ($1, $2)"));
            st.bind(1, d);
            st.bind(2, 0);
            st.step();
        }
    }
    static qint64 count(Connection &c, const QString &sql)
    {
        Statement st(c, sql);
        return st.step() ? st.integer(0) : -1;
    }

private Q_SLOTS:
    void initTestCase_data()
    {
        addEngineRows();
    }
    void init()
    {
        QFETCH_GLOBAL(bool, server);
        m_ws = std::make_unique<Workspace>();
        if (server) {
            SKIP_WITHOUT_SERVER();
            m_description = QStringLiteral("Server=") + freshServerDatabase();
        } else {
            m_description = recordConnectionString(m_ws->housePath());
        }
    }
    void cleanup()
    {
        m_desks.clear();
        m_ws.reset();
    }

    void registrationShowsKeyAndStoredForms();
    void searchRules_data();
    void searchRules();
    void refusedValues_data();
    void refusedValues();
    void textsRunAsWritten_data();
    void textsRunAsWritten();
    void countOverSearchBindsEveryTerm();
    void keysNeverReused();
    void registerIndexesMadeForOlderDatabases();
    void otherDesksSeeChanges();
    void othersCommitsAreTold();
    void staleModificationRefused();
};

void TestRecordEngines::registrationShowsKeyAndStoredForms()
{
    Connection &c = desk();
    Query q(&c, kRentals);
    q.open();
    QVERIFY(q.isEmpty());
    q.insert();
    q.setColumn(QStringLiteral("房产地域"), QStringLiteral("城北"));
    q.setColumn(QStringLiteral("登记日期"), QDateTime(QDate(2005, 3, 7), QTime(21, 39, 24)));
    q.setColumn(QStringLiteral("登记日期整数"), registrationDateInteger(QDate(2005, 3, 7)));
    q.setColumn(QStringLiteral("获租人"), QStringLiteral("0"));
    q.setColumn(QStringLiteral("备注"), QString(""));
    q.post();
    QCOMPARE(q.column(QStringLiteral("出租房号")).toLongLong(), qint64(1));
    q.refresh();
    QCOMPARE(q.recordCount(), 1);
    QCOMPARE(q.column(QStringLiteral("出租房号")).toLongLong(), qint64(1));
    QCOMPARE(q.columnText(QStringLiteral("房产地域")), QStringLiteral("城北"));
    QCOMPARE(q.columnText(QStringLiteral("登记日期")), QStringLiteral("2005-3-7 21:39:24"));
    QCOMPARE(q.column(QStringLiteral("登记日期整数")).toLongLong(), qint64(20050307));
    QCOMPARE(q.column(QStringLiteral("获租人")).toLongLong(), qint64(0));
    QVERIFY(q.column(QStringLiteral("房产类别")).isNull());
    QVERIFY(!q.column(QStringLiteral("备注")).isNull());

    // a modification, read back by another desk in the same forms
    q.edit();
    q.setColumn(QStringLiteral("登记日期"), QDate(2006, 1, 2));
    q.post();
    Query other(&desk(), kRentals);
    other.open();
    QCOMPARE(other.recordCount(), 1);
    QCOMPARE(other.columnText(QStringLiteral("登记日期")), QStringLiteral("2006-1-2"));
    QCOMPARE(other.columnText(QStringLiteral("房产地域")), QStringLiteral("城北"));
}

void TestRecordEngines::searchRules_data()
{
    QTest::addColumn<QString>("criterion");
    QTest::addColumn<int>("found");
    // held: 城东南, nothing, an empty text, 城西, Harbour, Ärger ("r%r" finds the last two). An empty
    // criterion means any value, also none; any other never finds a column that holds nothing. ASCII
    // letters match in either case, other letters as written; "_" stands for one character, Chinese
    // ones included; "%" typed is a wildcard too, and nothing escapes.
    const QList<QPair<const char *, int>> cases{{"", 6},       {"%", 6},     {"城东", 1},  {"城", 2},
                                                {"南", 1},     {"北", 0},    {"harb", 1},  {"HARBOUR", 1},
                                                {"城_南", 1},  {"城__", 1},  {"城_", 2},   {"r%r", 2},
                                                {"b_r", 0},    {"b__r", 1},  {"_", 4},     {"ärger", 0},
                                                {"Ä", 1},      {"\\", 0}};
    for (const auto &[criterion, found] : cases)
        QTest::newRow(criterion[0] ? criterion : "empty") << QString::fromUtf8(criterion) << found;
}

void TestRecordEngines::searchRules()
{
    QFETCH(QString, criterion);
    QFETCH(int, found);
    Connection &c = desk();
    seedRentals(c, {QStringLiteral("城东南"), QVariant(), QString(""), QStringLiteral("城西"), QStringLiteral("Harbour"),
                    QStringLiteral("Ärger")});
    // as the search screens ask: the criterion between "%"s, every other one empty
    const Selection search = Selection::of(QStringLiteral("出租房信息表"), QStringLiteral("出租房号"))
                                 .with({QStringLiteral("房产地域"), Selection::Compare::Like, QStringLiteral("diyu"), false})
                                 .with({QStringLiteral("所处路段"), Selection::Compare::Like, QStringLiteral("luduan"), false})
                                 .with({QStringLiteral("获租人"), Selection::Compare::Like, QStringLiteral("h"), false});
    Query q(&c, search);
    QCOMPARE(q.sql(), QStringLiteral("select * from 出租房信息表 where 房产地域 like:diyu and 所处路段 like:luduan and 获租人 like:h"));
    q.requery(search, {{QStringLiteral("diyu"), QStringLiteral("%") + criterion + QStringLiteral("%")},
                        {QStringLiteral("luduan"), QStringLiteral("%")},
                        {QStringLiteral("h"), QStringLiteral("%%")}});
    QCOMPARE(q.recordCount(), found);
}

void TestRecordEngines::refusedValues_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("fileDetail");     // what the engine's own message says, on the file
    QTest::addColumn<QString>("serverDetail");   // and on the server
    const QString bits32 = QStringLiteral("登记日期整数 must be a 32-bit whole number");
    QTest::newRow("registration-date integer past 32 bits") << "登记日期整数" << QVariant(2147483648LL) << bits32 << bits32;
    QTest::newRow("registration-date integer below 32 bits") << "登记日期整数" << QVariant(-2147483649LL) << bits32 << bits32;
    QTest::newRow("text in a cross reference") << "获租人" << QVariant(QStringLiteral("abc")) << "获租人 must be a whole number"
                                               << "invalid input syntax for type bigint: \"abc\"";
}

// Values that reach the engine past the record layer's own checks are
// refused by the engine with the same sentence, and nothing is written.
void TestRecordEngines::refusedValues()
{
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(QString, fileDetail);
    QFETCH(QString, serverDetail);
    const QString detail = onServer() ? serverDetail : fileDetail;
    Connection &c = desk();
    seedRentals(c, {QStringLiteral("城东")});
    const QString message = errorOf([&] {
        Statement st(c, QStringLiteral("UPDATE 出租房信息表 SET %1 = $1").arg(column));
        st.bind(1, value);
        st.step();
    });
    QCOMPARE(message.section(QLatin1Char('\n'), 0, 0), QStringLiteral("数据库拒绝了输入的值，更改没有保存，请更正该值后重试。"));
    QVERIFY2(message.section(QLatin1Char('\n'), 1).contains(detail), qPrintable(message));
    QCOMPARE(count(c, QStringLiteral("select count(*) from 出租房信息表 where %1 is null").arg(column)),
             column == QStringLiteral("获租人") ? 0 : 1);
    // through a query: the engine's own message naming the column, and the
    // entries stay pending for correction
    Query q(&c, kRentals);
    q.open();
    q.edit();
    q.setColumn(QStringLiteral("获租人"), QStringLiteral("abc"));
    const QString refused = errorOf([&] { q.post(); });
    QCOMPARE(refused.section(QLatin1Char('\n'), 0, 0), QStringLiteral("数据库拒绝了输入的值，更改没有保存，请更正该值后重试。"));
    QVERIFY2(refused.section(QLatin1Char('\n'), 1).contains(QStringLiteral("获租人")), qPrintable(refused));
    QCOMPARE(q.state(), QueryState::Editing);
    q.setColumn(QStringLiteral("获租人"), QStringLiteral("17"));
    q.post();
    QCOMPARE(count(c, QStringLiteral("select 获租人 from 出租房信息表")), 17);
}

// A statement written by hand runs as it is on either engine: what looks
// like a parameter or an operator inside a quoted text or name stays there,
// and a parameter marked twice is bound once.
void TestRecordEngines::textsRunAsWritten_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("params");
    QTest::addColumn<QVariantList>("row");
    QTest::newRow("a question mark and names with colons in a literal")
        << "SELECT '? :num $1 like:x', $1" << QVariantList{7} << QVariantList{QStringLiteral("? :num $1 like:x"), 7LL};
    QTest::newRow("a doubled quote before a marker")
        << "SELECT 'it''s ?', $1" << QVariantList{QStringLiteral("甲")} << QVariantList{QStringLiteral("it's ?"), QStringLiteral("甲")};
    QTest::newRow("a quoted name holding a question mark")
        << "SELECT \"房产地域\" AS \"地域?:x\" FROM 出租房信息表 WHERE \"出租房号\" = $1" << QVariantList{1}
        << QVariantList{QStringLiteral("东区")};
    QTest::newRow("a parameter used twice")
        << "SELECT count(*) FROM 出租房信息表 WHERE 房产地域 = $1 OR 备注 = $1" << QVariantList{QStringLiteral("西区")}
        << QVariantList{1LL};
    QTest::newRow("markers out of order")
        << "SELECT CAST($2 AS TEXT) || CAST($1 AS TEXT)" << QVariantList{QStringLiteral("b"), QStringLiteral("a")} << QVariantList{QStringLiteral("ab")};
}

void TestRecordEngines::textsRunAsWritten()
{
    QFETCH(QString, sql);
    QFETCH(QVariantList, params);
    QFETCH(QVariantList, row);
    Connection &c = desk();
    seedRentals(c, {QStringLiteral("东区"), QStringLiteral("西区")});
    Statement st(c, sql);
    QCOMPARE(st.parameterCount(), int(params.size()));
    for (int i = 0; i < params.size(); ++i)
        st.bind(i + 1, params[i]);
    QVERIFY(st.step());
    QVariantList got;
    for (int col = 0; col < st.columnCount(); ++col)
        got << (st.cell(col).kind == engine::Cell::Integer ? QVariant(st.integer(col)) : QVariant(st.text(col)));
    QCOMPARE(got, row);
    QVERIFY(!st.step());
}

// A figure over a search with one more parameter of its own (the key left
// out): the search's parameter, named by two terms in two cases, is bound
// at both.
void TestRecordEngines::countOverSearchBindsEveryTerm()
{
    Connection &c = desk();
    seedRentals(c, {QStringLiteral("东区"), QStringLiteral("西区")});
    const Selection search = Selection::of(QStringLiteral("出租房信息表"), QStringLiteral("出租房号"))
                                 .with({QStringLiteral("房产地域"), Selection::Compare::Like, QStringLiteral("Diyu"), false})
                                 .with({QStringLiteral("所处路段"), Selection::Compare::Like, QStringLiteral("diyu"), false});
    Query q(&c, search);
    q.requery(search, {{QStringLiteral("diyu"), QStringLiteral("%")}});
    QCOMPARE(q.recordCount(), 2);
    QCOMPARE(q.countSelected(), 2);
    QCOMPARE(q.countSelected(QString(), q.currentKey()), 1);
    QCOMPARE(q.countSelected(QStringLiteral("获租人 = 0"), q.currentKey()), 1);
    QVERIFY(q.rowInSelection(1));
}

void TestRecordEngines::keysNeverReused()
{
    Connection &c = desk();
    Query q(&c, kRentals);
    q.open();
    for (int i = 0; i < 3; ++i) {
        q.insert();
        q.setColumn(QStringLiteral("所处路段"), QString::number(i));
        q.post();
    }
    q.last();
    const qint64 lastKey = q.column(QStringLiteral("出租房号")).toLongLong();
    q.remove();
    q.insert();
    q.setColumn(QStringLiteral("所处路段"), QStringLiteral("new"));
    q.post();
    QVERIFY(q.column(QStringLiteral("出租房号")).toLongLong() > lastKey);
    QCOMPARE(count(c, QStringLiteral("select count(*) from 出租房信息表 where 出租房号 <= 0")), 0);
    QCOMPARE(count(c, QStringLiteral("select count(*) from 出租房信息表")), 3);
}

// A registration at one desk shows at the other within a second, without a
// refresh there; so do a modification and a deletion.
void TestRecordEngines::otherDesksSeeChanges()
{
    if (!onServer())
        QSKIP("the file announces nothing: one desk works on it");
    Query here(&desk(), kRentals);
    Query there(&desk(), kRentals);
    here.open();
    there.open();
    there.insert();
    there.setColumn(QStringLiteral("房产地域"), QStringLiteral("城南"));
    there.post();
    QTRY_COMPARE_WITH_TIMEOUT(here.recordCount(), 1, 1000);
    QCOMPARE(here.columnText(QStringLiteral("房产地域")), QStringLiteral("城南"));
    there.edit();
    there.setColumn(QStringLiteral("房产地域"), QStringLiteral("城北"));
    there.post();
    QTRY_COMPARE_WITH_TIMEOUT(here.columnText(QStringLiteral("房产地域")), QStringLiteral("城北"), 1000);
    there.remove();
    QTRY_COMPARE_WITH_TIMEOUT(here.recordCount(), 0, 1000);
}

// A desk following its connection hears of every other desk's commit, on
// the file by its data version and on a server by its announcements, and
// not of its own; on the file, opening it again counts as a change.
void TestRecordEngines::othersCommitsAreTold()
{
    Connection &here = desk();
    Connection &there = desk();
    QSignalSpy told(&here, &Connection::othersCommitted);
    seedRentals(here, {QStringLiteral("城东")});
    QTest::qWait(600);
    QCOMPARE(told.count(), 0);
    seedRentals(there, {QStringLiteral("城西")});
    QTRY_VERIFY(told.count() >= 1);
    if (onServer())
        return;
    told.clear();
    here.disconnect();
    here.connect();
    QTRY_VERIFY(told.count() >= 1);
    // Then only other desks' commits again.
    told.clear();
    QTest::qWait(600);
    QCOMPARE(told.count(), 0);
    there.inTransaction([&] { seedRentals(there, {QStringLiteral("城南"), QStringLiteral("城北")}); });
    QTRY_VERIFY(told.count() >= 1);
}

// The same record modified at two desks: the second is refused with the
// values as they now stand, keeps its entries, and is written when saved
// again; a record deleted elsewhere says so.
void TestRecordEngines::staleModificationRefused()
{
    if (!onServer())
        QSKIP("the file keeps no row versions: one desk works on it");
    Connection &a = desk();
    seedRentals(a, {QStringLiteral("城东"), QStringLiteral("城西")});
    Query first(&a, kRentals);
    Query second(&desk(), kRentals);
    first.open();
    second.open();
    first.edit();
    first.setColumn(QStringLiteral("所处路段"), QStringLiteral("一路"));
    first.post();
    second.edit();
    second.setColumn(QStringLiteral("所处路段"), QStringLiteral("二路"));
    const QString refused = errorOf([&] { second.post(); });
    QVERIFY2(refused.contains(QStringLiteral("已经被其他工作站修改")) && refused.contains(QStringLiteral("一路")) &&
                 refused.contains(QStringLiteral("二路")),
             qPrintable(refused));
    QCOMPARE(count(a, QStringLiteral("select count(*) from 出租房信息表 where 所处路段 = '一路'")), 1);
    QCOMPARE(second.state(), QueryState::Editing);
    second.post();
    QCOMPARE(count(a, QStringLiteral("select count(*) from 出租房信息表 where 所处路段 = '二路'")), 1);

    // deleted at one desk while modified at the other
    first.last();
    second.last();
    first.remove();
    second.edit();
    second.setColumn(QStringLiteral("所处路段"), QStringLiteral("三路"));
    const QString gone = errorOf([&] { second.post(); });
    QVERIFY2(gone.contains(QStringLiteral("已经被其他工作站删除")), qPrintable(gone));
    QCOMPARE(count(a, QStringLiteral("select count(*) from 出租房信息表")), 1);
}

QTEST_MAIN(TestRecordEngines)
// Each register's narrow index is made with the database, and a database
// made before it gets it when a desk connects; on the file the engine then
// counts a register from the index, not from its rows.
void TestRecordEngines::registerIndexesMadeForOlderDatabases()
{
    const std::vector<const TableDef *> registers = {&schema::rentals(), &schema::sales(), &schema::rentSeekers(),
                                                     &schema::buyers()};
    auto present = [&](Connection &c, const QString &index) {
        return count(c, onServer() ? QStringLiteral("select count(*) from pg_class where relname = '%1' and "
                                                    "relnamespace = current_schema()::regnamespace").arg(index)
                                   : QStringLiteral("select count(*) from sqlite_master where type = 'index' and "
                                                    "name = '%1'").arg(index));
    };
    Connection &first = desk();
    for (const TableDef *t : registers) {
        QCOMPARE(t->indexes.size(), size_t(1));
        QCOMPARE(present(first, t->indexName(0)), 1);
        first.exec(QStringLiteral("DROP INDEX \"%1\"").arg(t->indexName(0)));
        QCOMPARE(present(first, t->indexName(0)), 0);
    }
    Connection &later = desk();
    for (const TableDef *t : registers) {
        QCOMPARE(present(later, t->indexName(0)), 1);
        if (onServer())
            continue;
        Statement plan(later, QStringLiteral("EXPLAIN QUERY PLAN SELECT count(*) FROM \"%1\"").arg(QString::fromUtf8(t->name)));
        QVERIFY(plan.step());
        const QString text = plan.text(3);
        QVERIFY2(text.contains(QStringLiteral("COVERING INDEX ") + t->indexName(0)), qPrintable(text));
    }
}

#include "tst_record_engines.moc"
