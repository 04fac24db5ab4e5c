// The PostgreSQL backend through the engine interface: statements written
// for the server, values in and out, the search rules, keys, checks, the
// schema, announcements to other desks, row versions and a lost
// connection. Everything but the connection strings needs a server (see
// tests/support/server_db.h) and is skipped, with the reason, without one.
#include "data/backend.h"
#include "data/quick_index.h"
#include "data/schema.h"
#include "data/server.h"
#include "data/sql_names.h"
#include "platform/error.h"
#include "tests/support/server_db.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QtTest>

#include <future>

using engine::Backend;
using engine::Cell;
using engine::RemoteChange;

namespace {

const QString kRentals = QStringLiteral("出租房信息表");

std::vector<const TableDef *> allTables()
{
    return {&schema::rentals(), &schema::sales(), &schema::rentSeekers(), &schema::buyers(), &schema::admins()};
}

std::unique_ptr<Backend> openOn(const QString &info) { return engine::openServer(info, allTables()); }

QVariant valueOf(const Cell &c)
{
    switch (c.kind) {
    case Cell::Integer:
        return QVariant(qlonglong(c.integer));
    case Cell::Real:
        return QVariant(c.real);
    case Cell::Text:
        return QVariant(QString::fromUtf8(c.text, c.size));
    default:
        return QVariant();
    }
}

engine::Sql sqlOf(const QString &text) { return engine::Sql{text, {}, {}}; }
const engine::Sql &sqlOf(const engine::Sql &sql) { return sql; }

// Every row of a statement (a text, or one the engine wrote), its cells as variants.
template <typename Text>
QList<QVariantList> rowsOf(Backend &b, const Text &sql, const QVariantList &params = {})
{
    auto st = b.prepare(sqlOf(sql));
    for (int i = 0; i < params.size(); ++i)
        st->bind(i + 1, params[i]);
    QList<QVariantList> out;
    while (st->step()) {
        QVariantList row;
        for (int c = 0; c < st->columnCount(); ++c)
            row << valueOf(st->cell(c));
        out << row;
    }
    return out;
}

// The first column of every row.
template <typename Text>
QVariantList columnOf(Backend &b, const Text &sql, const QVariantList &params = {})
{
    QVariantList out;
    for (const QVariantList &r : rowsOf(b, sql, params))
        out << r.value(0);
    return out;
}

template <typename Text>
qint64 write(Backend &b, const Text &sql, const QVariantList &params = {})
{
    auto st = b.prepare(sqlOf(sql));
    for (int i = 0; i < params.size(); ++i)
        st->bind(i + 1, params[i]);
    while (st->step()) {
    }
    return st->rowsChanged();
}

QString failureOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const VError &e) {
        return e.message();
    }
    return QString();
}

// Waits up to `ms` for the announcements a backend receives.
std::vector<RemoteChange> changesWithin(Backend &b, int ms)
{
    QElapsedTimer t;
    t.start();
    std::vector<RemoteChange> all;
    while (t.elapsed() < ms) {
        for (RemoteChange &c : b.takeRemoteChanges())
            all.push_back(std::move(c));
        if (!all.empty())
            break;
        QTest::qSleep(10);
    }
    return all;
}

// Fails when the table exists on the database `info` (checked on the
// server, so that nothing of ours runs there).
void requireAbsent(const QString &info, const QString &table)
{
    engine::serverAdminExec(info, QStringLiteral("DO $$ BEGIN IF to_regclass('\"%1\"') IS NOT NULL THEN "
                                                 "RAISE EXCEPTION 'table %1 exists'; END IF; END $$")
                                      .arg(table));
}
}

class TestServerEngine : public QObject {
    Q_OBJECT
private:
    QString m_info;   // the database shared by the tests that add their own rows
    std::unique_ptr<Backend> m_db;

private Q_SLOTS:
    void initTestCase()
    {
        if (serverUnavailableReason().isEmpty()) {
            m_info = freshServerDatabase();
            m_db = openOn(m_info);
        }
    }
    void cleanupTestCase() { m_db.reset(); }

    void connectionStrings_data();
    void connectionStrings();
    void screenTexts_data();
    void screenTexts();
    void valuesInAndOut_data();
    void valuesInAndOut();
    void boundValuesStored();
    void searchRules_data();
    void searchRules();
    void keysAfterInsert();
    void takenKeys();
    void selectionsInServerSql();
    void snapshot();
    void refusedValues_data();
    void refusedValues();
    void schemaMadeOnceByTwoDesks();
    void newerSchemaRefused();
    void otherDesksAreTold();
    void rowVersions();
    void lostConnection();
};

void TestServerEngine::connectionStrings_data()
{
    QTest::addColumn<QString>("conninfo");
    QTest::addColumn<QString>("problem");   // a part of the message, empty for none
    QTest::newRow("keywords") << "host=db.example port=5432 dbname=house user=desk sslmode=verify-full" << "";
    QTest::newRow("service") << "service=velmoria" << "";
    QTest::newRow("uri without password") << "postgresql://desk@db.example:5432/house?sslmode=require" << "";
    QTest::newRow("password keyword") << "host=db dbname=house password=secret" << "pg_service.conf";
    QTest::newRow("password in a uri") << "postgresql://desk:secret@db.example/house" << "~/.pgpass";
    QTest::newRow("password as uri parameter") << "postgresql://db.example/house?password=secret" << "PGPASSFILE";
    QTest::newRow("unknown keyword") << "hots=db dbname=house" << "不是可用的数据库服务器连接设置";
    QTest::newRow("unclosed quote") << "dbname='house" << "不是可用的数据库服务器连接设置";
}

void TestServerEngine::connectionStrings()
{
    QFETCH(QString, conninfo);
    QFETCH(QString, problem);
    const QString found = engine::serverStringProblem(conninfo);
    if (problem.isEmpty()) {
        QCOMPARE(found, QString());
        return;
    }
    QVERIFY2(found.contains(problem), qPrintable(found));
    // The opener refuses it with the same message, before any connection.
    QCOMPARE(failureOf([&] { engine::openServer(conninfo, allTables()); }), found);
    QVERIFY(!found.contains(QLatin1String("secret")));
}

void TestServerEngine::screenTexts_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("params");
    QTest::addColumn<QVariantList>("keys");   // first column of the rows
    const QVariantList any(12, QStringLiteral("%"));
    QTest::newRow("rentals search, every criterion empty")
        << "select 出租房号 from 出租房信息表 where 房产地域 ~~~ $1 and 房产类别 ~~~ $2 and 所处路段 "
           "~~~ $3 and 房间面积 ~~~ $4 and 房间楼层 ~~~ $5 and 房产权属 ~~~ $6 and "
           "联系人 ~~~ $7 and 联系电话 ~~~ $8 and 装修情况 ~~~ $9 and 房间套型 "
           "~~~ $10 and 租金 ~~~ $11 and 租金单位 ~~~ $12 order by 1"
        << any << QVariantList{1LL, 2LL};
    QVariantList some = any;
    some[0] = QStringLiteral("%东%");
    QTest::newRow("rentals search, one criterion")
        << "select 出租房号 from 出租房信息表 where 房产地域 ~~~ $1 and 房产类别 ~~~ $2 and 所处路段 "
           "~~~ $3 and 房间面积 ~~~ $4 and 房间楼层 ~~~ $5 and 房产权属 ~~~ $6 and "
           "联系人 ~~~ $7 and 联系电话 ~~~ $8 and 装修情况 ~~~ $9 and 房间套型 "
           "~~~ $10 and 租金 ~~~ $11 and 租金单位 ~~~ $12 order by 1"
        << some << QVariantList{2LL};
    QTest::newRow("by key, marker after =") << "select 出租房号 from 出租房信息表 where 出租房号=$1"
                                         << QVariantList{2} << QVariantList{2LL};
    QTest::newRow("by key given as text") << "select 出租房号 from 出租房信息表 where 出租房号 =$1"
                                         << QVariantList{QStringLiteral("1")} << QVariantList{1LL};
    QTest::newRow("row still in a search") << "SELECT 1 FROM (select * from 出租房信息表 where 房产地域 ~~~ $1) AS s "
                                              "WHERE \"出租房号\" = $2"
                                           << QVariantList{QStringLiteral("%东%"), 2} << QVariantList{1LL};
    QTest::newRow("one row by key") << "SELECT \"出租房号\" FROM \"出租房信息表\" WHERE \"出租房号\" = $1"
                                    << QVariantList{1} << QVariantList{1LL};
    QTest::newRow("largest key") << "SELECT max(\"出租房号\") FROM \"出租房信息表\"" << QVariantList{}
                                 << QVariantList{2LL};
    QTest::newRow("all in key order") << "SELECT * FROM \"出租房信息表\" ORDER BY \"出租房号\"" << QVariantList{}
                                      << QVariantList{1LL, 2LL};
    QTest::newRow("a parameter with no type around it") << "SELECT $1 IS NULL" << QVariantList{QVariant()}
                                                        << QVariantList{QStringLiteral("t")};
}

void TestServerEngine::screenTexts()
{
    SKIP_WITHOUT_SERVER();
    QFETCH(QString, sql);
    QFETCH(QVariantList, params);
    QFETCH(QVariantList, keys);
    const QString info = freshServerDatabase();
    auto db = openOn(info);
    // one row holding nothing but its key, one with a district
    write(*db, QStringLiteral("INSERT INTO \"出租房信息表\" DEFAULT VALUES"));
    write(*db, QStringLiteral("INSERT INTO \"出租房信息表\" (\"房产地域\") VALUES ($1)"), {QStringLiteral("东区")});
    QCOMPARE(columnOf(*db, sql, params), keys);
}

void TestServerEngine::valuesInAndOut_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("type");
    QTest::newRow("int4") << "42::int4" << int(Cell::Integer) << QVariant(42LL) << int(ValueType::Integer);
    QTest::newRow("int8 beyond 32 bits") << "9000000000::int8" << int(Cell::Integer) << QVariant(9000000000LL)
                                         << int(ValueType::Integer);
    QTest::newRow("negative int2") << "(-7)::int2" << int(Cell::Integer) << QVariant(-7LL) << int(ValueType::Integer);
    QTest::newRow("float8") << "1.5::float8" << int(Cell::Real) << QVariant(1.5) << int(ValueType::Text);
    QTest::newRow("numeric") << "2.25::numeric" << int(Cell::Real) << QVariant(2.25) << int(ValueType::Text);
    QTest::newRow("timestamp(0)") << "'2005-03-07 21:39:24'::timestamp(0)" << int(Cell::Text)
                                  << QVariant(QStringLiteral("2005-03-07 21:39:24")) << int(ValueType::DateTime);
    QTest::newRow("timestamp with a fraction") << "'2005-03-07 21:39:24.25'::timestamp" << int(Cell::Text)
                                               << QVariant(QStringLiteral("2005-03-07 21:39:24"))
                                               << int(ValueType::DateTime);
    QTest::newRow("date") << "'2005-03-07'::date" << int(Cell::Text) << QVariant(QStringLiteral("2005-03-07 00:00:00"))
                          << int(ValueType::DateTime);
    QTest::newRow("text") << "'房产'::text" << int(Cell::Text) << QVariant(QStringLiteral("房产")) << int(ValueType::Text);
    QTest::newRow("empty text is a value") << "''::text" << int(Cell::Text) << QVariant(QString(""))
                                           << int(ValueType::Text);
    QTest::newRow("null") << "NULL::int8" << int(Cell::Null) << QVariant() << int(ValueType::Integer);
}

void TestServerEngine::valuesInAndOut()
{
    SKIP_WITHOUT_SERVER();
    QFETCH(QString, expression);
    QFETCH(int, kind);
    QFETCH(QVariant, value);
    QFETCH(int, type);
    auto st = m_db->prepare(sqlOf(QStringLiteral("SELECT ") + expression + QStringLiteral(" AS v")));
    // the columns are known before the first step, and the same after it
    QCOMPARE(st->columnCount(), 1);
    QCOMPARE(int(st->columnType(0)), type);
    QVERIFY(st->step());
    QCOMPARE(st->columnName(0), QStringLiteral("v"));
    QCOMPARE(int(st->columnType(0)), type);
    const Cell c = st->cell(0);
    QCOMPARE(int(c.kind), kind);
    QCOMPARE(valueOf(c), value);
    QVERIFY(!st->step());
}

// Each kind of bound value stored in the columns the screens write, and read
// back as the record layer reads them.
void TestServerEngine::boundValuesStored()
{
    SKIP_WITHOUT_SERVER();
    const QDateTime registered(QDate(2005, 3, 7), QTime(21, 39, 24));
    auto ins = m_db->prepare(m_db->rowsReturned(
        engine::Sql{QStringLiteral("INSERT INTO 出租房信息表 (房产地域, 所处路段, 联系人, 登记日期, 登记日期整数, 获租人, 租金) "
                                   "VALUES ($1, $2, $3, $4, $5, $6, $7)"),
                    {"a", "b", "c", "d", "e", "f", "g"}, {}},
        kRentals, true));
    QCOMPARE(ins->parameterCount(), 7);
    QCOMPARE(ins->parameterName(4), QStringLiteral("d"));
    ins->bind(1, QVariant());                       // nothing
    ins->bind(2, QString(""));                      // an empty text
    ins->bind(3, QStringLiteral("王先生"));
    ins->bind(4, registered);
    ins->bind(5, 20050307);
    ins->bind(6, QVariant(qlonglong(9000000000LL)));
    ins->bind(7, 1.25);
    // the insert hands back the row as stored, its key and its version last
    QVERIFY(ins->step());
    QCOMPARE(ins->rowsChanged(), 1);
    const qint64 key = m_db->lastInsertKey();
    QCOMPARE(ins->cell(0).integer, key);
    QCOMPARE(ins->columnName(ins->columnCount() - 1), QString::fromUtf8(engine::kRowVersionColumn));
    QVERIFY(!ins->step());

    // a statement runs again after a reset, with new values
    ins->reset();
    for (int i = 1; i <= 7; ++i)
        ins->bind(i, QVariant());
    ins->bind(4, QDate(2006, 1, 2));
    QVERIFY(ins->step());
    const qint64 second = m_db->lastInsertKey();
    QCOMPARE(second, key + 1);

    const QString read = QStringLiteral("SELECT 房产地域, 所处路段, 联系人, 登记日期, 登记日期整数, 获租人, 租金 FROM 出租房信息表 "
                                        "WHERE 出租房号 = $1");
    QCOMPARE(rowsOf(*m_db, read, {key}),
             QList<QVariantList>({{QVariant(), QString(""), QStringLiteral("王先生"),
                                   QStringLiteral("2005-03-07 21:39:24"), 20050307LL, 9000000000LL,
                                   QStringLiteral("1.25")}}));
    QCOMPARE(rowsOf(*m_db, read, {second}).value(0).value(3), QVariant(QStringLiteral("2006-01-02 00:00:00")));
    auto st = m_db->prepare(sqlOf(read));
    QCOMPARE(int(st->columnType(3)), int(ValueType::DateTime));
    QCOMPARE(int(st->columnType(4)), int(ValueType::Integer));
    QCOMPARE(int(st->columnType(5)), int(ValueType::Integer));
    QCOMPARE(int(st->columnType(0)), int(ValueType::Text));

    // text the server cannot keep is refused, not cut short
    auto bad = m_db->prepare(sqlOf(QStringLiteral("INSERT INTO 出租房信息表 (联系人) VALUES ($1)")));
    const QString refused = failureOf([&] { bad->bind(1, QStringLiteral("ab") + QChar(0) + QStringLiteral("c")); });
    QVERIFY2(refused.startsWith(QStringLiteral("数据库拒绝了输入的值")), qPrintable(refused));
}

void TestServerEngine::searchRules_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("found");   // the remarks of the rows found
    const QStringList all{"mixed", "nothing", "lower", "upper", "umlaut", "underscore", "backslash", "empty"};
    QTest::newRow("substring") << "房产地域" << "%二%" << QStringList{"mixed"};
    QTest::newRow("empty criterion matches nothing held") << "房产地域" << "%" << all;
    QTest::newRow("several % alone too") << "房产地域" << "%%%" << all;
    QTest::newRow("ASCII in either case") << "房产地域" << "%ABC%" << QStringList{"mixed", "lower", "upper"};
    QTest::newRow("whole value in either case") << "房产地域" << "abc" << QStringList{"lower", "upper"};
    QTest::newRow("non-ASCII letters exactly") << "房产地域" << "%äbc%" << QStringList();
    QTest::newRow("non-ASCII letter as written") << "房产地域" << "Ä%" << QStringList{"umlaut"};
    QTest::newRow("_ is one character") << "房产地域" << "a_c" << QStringList{"lower", "upper", "underscore", "backslash"};
    QTest::newRow("_ is one Chinese character") << "房产地域" << "abc__" << QStringList{"mixed"};
    QTest::newRow("no escape character") << "房产地域" << "a\\%" << QStringList{"backslash"};
    QTest::newRow("an empty pattern finds the empty text") << "房产地域" << "" << QStringList{"empty"};
    QTest::newRow("a whole number column") << "出租房号" << "1_" << QStringList();
    QTest::newRow("a date column") << "登记日期" << "2005-03%" << QStringList{"mixed"};
    QTest::newRow("a date column, time of day") << "登记日期" << "% 21:39:24" << QStringList{"mixed"};
}

void TestServerEngine::searchRules()
{
    SKIP_WITHOUT_SERVER();
    QFETCH(QString, column);
    QFETCH(QString, pattern);
    QFETCH(QStringList, found);
    const QString info = freshServerDatabase();
    auto db = openOn(info);
    const QList<QPair<QString, QVariant>> rows{{"mixed", QStringLiteral("Abc二区")}, {"nothing", QVariant()},
                                               {"lower", QStringLiteral("abc")},    {"upper", QStringLiteral("ABC")},
                                               {"umlaut", QStringLiteral("ÄBC")},   {"underscore", QStringLiteral("a_c")},
                                               {"backslash", QStringLiteral("a\\c")}, {"empty", QString("")}};
    for (const auto &r : rows)
        write(*db, QStringLiteral("INSERT INTO 出租房信息表 (备注, 房产地域, 登记日期) VALUES ($1, $2, $3)"),
              {r.first, r.second,
               r.first == QLatin1String("mixed") ? QVariant(QDateTime(QDate(2005, 3, 7), QTime(21, 39, 24)))
                                                 : QVariant(QDateTime(QDate(2006, 1, 1), QTime(8, 0)))});
    // The search as the screens' selection has it, in the server's own SQL.
    Selection search = Selection::of(kRentals, QStringLiteral("出租房号"))
                           .with({column, Selection::Compare::Like, QStringLiteral("p"), false});
    search.order = QStringList{QStringLiteral("出租房号")};
    const engine::Sql sql = db->selectSql(search);
    QCOMPARE(sql.parameters, QStringList{QStringLiteral("p")});
    auto st = db->prepare(sql);
    st->bind(1, pattern);
    QStringList got;
    while (st->step())
        for (int c = 0; c < st->columnCount(); ++c)
            if (st->columnName(c) == QStringLiteral("备注"))
                got << valueOf(st->cell(c)).toString();
    QCOMPARE(got, found);
    // The comparison's negation finds every other row among those holding
    // something (only 房产地域 is left empty, in the row "nothing")
    const engine::Sql unlike{QStringLiteral("select \"备注\" from \"出租房信息表\" where not (%1) order by \"出租房号\"")
                                 .arg(db->likeSql(quotedName(column), db->marker(1))),
                             {QString()}};
    QStringList others;
    for (const QVariant &v : columnOf(*db, unlike, {pattern}))
        others << v.toString();
    QStringList expected;
    for (const auto &r : rows)
        if (!found.contains(r.first) && !(r.first == QLatin1String("nothing") && column == QStringLiteral("房产地域")))
            expected << r.first;
    QCOMPARE(others, expected);
}

void TestServerEngine::keysAfterInsert()
{
    SKIP_WITHOUT_SERVER();
    const QString info = freshServerDatabase();
    auto db = openOn(info);
    // An insert written to hand its row back tells the key it drew.
    const QString seekers = QStringLiteral("求租人信息表");
    auto inserting = [&](const QString &text) { return db->rowsReturned(sqlOf(text), seekers, true); };
    const engine::Sql plain = inserting(QStringLiteral("INSERT INTO \"求租人信息表\" DEFAULT VALUES"));
    write(*db, plain);
    QCOMPARE(db->lastInsertKey(), 1);
    write(*db, inserting(QStringLiteral("INSERT INTO 求租人信息表 (姓名) VALUES ($1)")), {QStringLiteral("李")});
    QCOMPARE(db->lastInsertKey(), 2);
    // a key given with the row, as a restore gives it
    write(*db, inserting(QStringLiteral("INSERT INTO \"求租人信息表\" (\"求租人号\", \"姓名\") VALUES ($1, $2)")),
          {100, QStringLiteral("张")});
    QCOMPARE(db->lastInsertKey(), 100);
    // the next key drawn is past every key held once the keys are moved on
    db->syncKeys(QStringLiteral("出租房信息表"));   // another table's keys are left alone
    write(*db, plain);
    QCOMPARE(db->lastInsertKey(), 3);
    db->syncKeys(seekers);
    write(*db, plain);
    QCOMPARE(db->lastInsertKey(), 101);
    // and never drawn again after a delete
    write(*db, QStringLiteral("DELETE FROM \"求租人信息表\" WHERE \"求租人号\" = $1"), {101});
    db->exec(QStringLiteral("SELECT velmoria_sync_keys()"));
    write(*db, plain);
    QCOMPARE(db->lastInsertKey(), 102);
    // a table keyed by text, through the catalog for an unknown one
    QCOMPARE(db->keyColumn(QStringLiteral("管理员表")), QStringLiteral("用户名"));
    QCOMPARE(db->keyColumn(kRentals), QStringLiteral("出租房号"));
    db->exec(QStringLiteral("CREATE TABLE \"配对设置\" (\"项目\" TEXT PRIMARY KEY NOT NULL, \"值\" INTEGER NOT NULL)"));
    QCOMPARE(db->keyColumn(QStringLiteral("配对设置")), QStringLiteral("项目"));
    db->exec(QStringLiteral("CREATE TABLE plain (a text)"));
    QCOMPARE(db->keyColumn(QStringLiteral("plain")), QString());
}

// The matching layer's own tables and its writes where a key may be taken,
// in the texts it uses on the file.
void TestServerEngine::takenKeys()
{
    SKIP_WITHOUT_SERVER();
    const QString info = freshServerDatabase();
    auto db = openOn(info);
    for (int round = 0; round < 2; ++round) {
        db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS \"配对标记\" (\"配对\" TEXT NOT NULL, \"房号\" INTEGER NOT NULL, "
                                "\"客户号\" INTEGER NOT NULL, \"推荐日期\" TEXT, \"不合适\" INTEGER NOT NULL DEFAULT 0, "
                                "PRIMARY KEY (\"配对\", \"房号\", \"客户号\"))"));
        db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS \"配对设置\" (\"项目\" TEXT PRIMARY KEY NOT NULL, \"值\" INTEGER NOT NULL)"));
    }
    const QStringList markKey{QStringLiteral("配对"), QStringLiteral("房号"), QStringLiteral("客户号")};
    const engine::Sql mark = db->insertSql(QStringLiteral("配对标记"), markKey, markKey, engine::OnConflict::Ignore);
    QCOMPARE(write(*db, mark, {QStringLiteral("出租房求租人"), 1, 2}), 1);
    write(*db, QStringLiteral("UPDATE \"配对标记\" SET \"不合适\" = $1 WHERE \"配对\" = $2 AND \"房号\" = $3 AND \"客户号\" = $4"),
          {1, QStringLiteral("出租房求租人"), 1, 2});
    QCOMPARE(write(*db, mark, {QStringLiteral("出租房求租人"), 1, 2}), 0);
    QCOMPARE(write(*db, mark, {QStringLiteral("出租房求租人"), 1, 3}), 1);
    QCOMPARE(rowsOf(*db, QStringLiteral("SELECT \"客户号\", \"不合适\" FROM \"配对标记\" ORDER BY 1")),
             QList<QVariantList>({{2LL, 1LL}, {3LL, 0LL}}));

    const engine::Sql setting = db->insertSql(QStringLiteral("配对设置"), {QStringLiteral("项目"), QStringLiteral("值")},
                                              {QStringLiteral("项目")}, engine::OnConflict::Replace);
    write(*db, setting, {QStringLiteral("面积档"), 2});
    write(*db, setting, {QStringLiteral("楼层档"), 1});
    write(*db, setting, {QStringLiteral("面积档"), 5});
    QCOMPARE(rowsOf(*db, QStringLiteral("SELECT \"项目\", \"值\" FROM \"配对设置\" ORDER BY \"值\"")),
             QList<QVariantList>({{QStringLiteral("楼层档"), 1LL}, {QStringLiteral("面积档"), 5LL}}));
}

// A selection in the server's own SQL: names holding a quote, a parameter
// used by two terms (named in another case the second time) bound once, and
// an equality (exact) beside a pattern (ASCII letters in either case).
void TestServerEngine::selectionsInServerSql()
{
    SKIP_WITHOUT_SERVER();
    const QString info = freshServerDatabase();
    auto db = openOn(info);
    db->exec(QStringLiteral("CREATE TABLE \"a\"\"b\" (\"k\" bigint PRIMARY KEY, \"c\"\"d\" text, \"e\" text)"));
    db->exec(QStringLiteral("INSERT INTO \"a\"\"b\" VALUES (1, 'x', 'x'), (2, 'x', 'y'), (3, 'X', 'x'), (4, NULL, 'x')"));
    const Selection both = Selection::of(QStringLiteral("a\"b"), QStringLiteral("k"))
                               .with({QStringLiteral("c\"d"), Selection::Compare::Like, QStringLiteral("p"), false})
                               .with({QStringLiteral("e"), Selection::Compare::Equal, QStringLiteral("P"), false});
    Selection ordered = both;
    ordered.order = QStringList{QStringLiteral("k")};
    const engine::Sql sql = db->selectSql(ordered);
    QCOMPARE(sql.parameters, QStringList{QStringLiteral("p")});
    QCOMPARE(columnOf(*db, sql, {QStringLiteral("x")}), (QVariantList{1LL, 3LL}));
    // the whole table, and a pattern of only "%" taking the row holding nothing
    QCOMPARE(columnOf(*db, db->selectSql(Selection::of(QStringLiteral("a\"b"), QStringLiteral("k"))), {}).size(), 4);
    Selection anything = Selection::of(QStringLiteral("a\"b"), QStringLiteral("k"))
                             .with({QStringLiteral("c\"d"), Selection::Compare::Like, QStringLiteral("p"), false});
    anything.order = QStringList{QStringLiteral("k")};
    QCOMPARE(columnOf(*db, db->selectSql(anything), {QStringLiteral("%")}), (QVariantList{1LL, 2LL, 3LL, 4LL}));
    QCOMPARE(columnOf(*db, db->selectSql(anything), {QStringLiteral("x")}), (QVariantList{1LL, 2LL, 3LL}));
}

// A backup's transaction reads one state of every table, whatever other
// desks write meanwhile.
void TestServerEngine::snapshot()
{
    SKIP_WITHOUT_SERVER();
    const QString info = freshServerDatabase();
    auto backup = openOn(info);
    auto desk = openOn(info);
    write(*desk, QStringLiteral("INSERT INTO 出租房信息表 DEFAULT VALUES"));
    const QString counts = QStringLiteral("SELECT (SELECT count(*) FROM 出租房信息表), (SELECT count(*) FROM 求购人信息表)");
    backup->beginSnapshot();
    QVERIFY(backup->inTransaction());
    QCOMPARE(rowsOf(*backup, QStringLiteral("SELECT count(*) FROM 出租房信息表")), QList<QVariantList>({{1LL}}));
    write(*desk, QStringLiteral("INSERT INTO 出租房信息表 DEFAULT VALUES"));
    write(*desk, QStringLiteral("INSERT INTO 求购人信息表 DEFAULT VALUES"));
    QCOMPARE(rowsOf(*backup, counts), QList<QVariantList>({{1LL, 0LL}}));
    // it writes nothing
    QVERIFY(!failureOf([&] { write(*backup, QStringLiteral("INSERT INTO 出租房信息表 DEFAULT VALUES")); }).isEmpty());
    backup->rollback();
    QVERIFY(!backup->inTransaction());
    QCOMPARE(rowsOf(*backup, counts), QList<QVariantList>({{2LL, 1LL}}));
}

void TestServerEngine::refusedValues_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("params");
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QString>("detail");
    const QString refused = QStringLiteral("数据库拒绝了输入的值，更改没有保存，请更正该值后重试。");
    QTest::newRow("registration-date integer past 32 bits")
        << "INSERT INTO 出租房信息表 (登记日期整数) VALUES ($1)" << QVariantList{2147483648LL} << refused
        << "登记日期整数 must be a 32-bit whole number";
    QTest::newRow("registration-date integer below 32 bits")
        << "UPDATE 出售房信息表 SET 登记日期整数 = $1" << QVariantList{-2147483649LL} << refused
        << "登记日期整数 must be a 32-bit whole number";
    QTest::newRow("text in a number column") << "INSERT INTO 出租房信息表 (获租人) VALUES ($1)"
                                             << QVariantList{QStringLiteral("abc")} << refused << "bigint";
    QTest::newRow("a date that is none") << "INSERT INTO 求购人信息表 (登记时间) VALUES ($1)"
                                        << QVariantList{QStringLiteral("2005-02-30")} << refused << "2005-02-30";
    QTest::newRow("a key taken") << "INSERT INTO 管理员表 (用户名, 密码) VALUES ($1, $2)"
                                 << QVariantList{QStringLiteral("root"), QStringLiteral("x")} << refused << "管理员表_pkey";
    QTest::newRow("no such column") << "SELECT 没有的列 FROM 出租房信息表" << QVariantList{}
                                    << "上的操作失败，这次操作没有完成" << "没有的列";
}

void TestServerEngine::refusedValues()
{
    SKIP_WITHOUT_SERVER();
    QFETCH(QString, sql);
    QFETCH(QVariantList, params);
    QFETCH(QString, sentence);
    QFETCH(QString, detail);
    write(*m_db, QStringLiteral("INSERT INTO 管理员表 (用户名, 密码) VALUES ('root', 'r') ON CONFLICT DO NOTHING"));
    write(*m_db, QStringLiteral("INSERT INTO 出售房信息表 DEFAULT VALUES"));
    const qint64 before = m_db->totalChanges();
    const QString message = failureOf([&] { write(*m_db, sql, params); });
    const QStringList lines = message.split(QLatin1Char('\n'));
    QVERIFY2(lines.size() >= 2 && lines[0].contains(sentence), qPrintable(message));
    QVERIFY2(lines.mid(1).join(QLatin1Char('\n')).contains(detail), qPrintable(message));
    QCOMPARE(m_db->totalChanges(), before);
    QVERIFY(!m_db->inTransaction());
    // the value one inside the range is kept
    if (detail.contains(QLatin1String("32-bit")))
        QCOMPARE(write(*m_db, sql, {params[0].toLongLong() > 0 ? 2147483647LL : -2147483648LL}) > 0, true);
}

void TestServerEngine::schemaMadeOnceByTwoDesks()
{
    SKIP_WITHOUT_SERVER();
    const QString info = freshServerDatabase();
    // two desks starting at once on an empty database
    auto a = std::async(std::launch::async, [&] { return openOn(info); });
    auto b = std::async(std::launch::async, [&] { return openOn(info); });
    std::unique_ptr<Backend> first, second;
    QString failure = failureOf([&] { first = a.get(); });
    failure += failureOf([&] { second = b.get(); });
    QCOMPARE(failure, QString());
    QCOMPARE(columnOf(*first, QStringLiteral("SELECT version FROM velmoria_schema")), QVariantList{1LL});
    // the five tables with their columns in order, one trigger each (the
    // registers one more, which keeps the quick search's index)
    for (const TableDef *t : allTables()) {
        QStringList columns;
        for (const QVariant &v : columnOf(*second, QStringLiteral("SELECT column_name::text FROM information_schema.columns "
                                                                  "WHERE table_name = $1 ORDER BY ordinal_position"),
                                          {QString::fromUtf8(t->name)}))
            columns << v.toString();
        QCOMPARE(columns, t->columnNames());
        QCOMPARE(columnOf(*second, QStringLiteral("SELECT count(*) FROM pg_trigger WHERE tgrelid = to_regclass($1) AND NOT tgisinternal"),
                          {QStringLiteral("\"%1\"").arg(QString::fromUtf8(t->name))}),
                 QVariantList{quick::registerOf(*t) ? 2LL : 1LL});
    }
    // a third desk later finds it made and changes nothing
    auto third = openOn(info);
    QCOMPARE(columnOf(*third, QStringLiteral("SELECT count(*) FROM velmoria_schema")), QVariantList{1LL});
    QCOMPARE(third->location(), first->location());
    QVERIFY2(third->location().startsWith(QStringLiteral("PostgreSQL ")), qPrintable(third->location()));
    QVERIFY(third->location().endsWith(info.mid(int(qstrlen("dbname="))))) ;
    QVERIFY(third->isServer());
}

void TestServerEngine::newerSchemaRefused()
{
    SKIP_WITHOUT_SERVER();
    const QString info = freshServerDatabase();
    openOn(info).reset();
    // a later version of the program, which dropped a table
    engine::serverAdminExec(info, QStringLiteral("UPDATE velmoria_schema SET version = 2; DROP TABLE \"求购人信息表\""));
    const QString message = failureOf([&] { openOn(info); });
    QVERIFY2(message.contains(QStringLiteral("第 2 版")) && message.contains(QStringLiteral("请升级本程序")) &&
                 message.contains(QStringLiteral("没有任何改动")),
             qPrintable(message));
    // nothing was made or changed
    requireAbsent(info, QStringLiteral("求购人信息表"));
    engine::serverAdminExec(info, QStringLiteral("DO $$ BEGIN IF (SELECT array_agg(version) FROM velmoria_schema) <> '{2}' "
                                                 "THEN RAISE EXCEPTION 'version changed'; END IF; END $$"));
}

void TestServerEngine::otherDesksAreTold()
{
    SKIP_WITHOUT_SERVER();
    const QString info = freshServerDatabase();
    auto writer = openOn(info);
    auto reader = openOn(info);
    QVERIFY(reader->notificationSocket() >= 0);
    const engine::Stamp writerBefore = writer->stamp();
    const engine::Stamp readerBefore = reader->stamp();
    QVERIFY(writerBefore.valid() && readerBefore.valid());

    write(*writer, writer->rowsReturned(sqlOf(QStringLiteral("INSERT INTO 出租房信息表 (联系人) VALUES ($1)")), kRentals, true),
          {QStringLiteral("甲")});
    const qint64 key = writer->lastInsertKey();
    write(*writer, QStringLiteral("UPDATE 出租房信息表 SET 联系人 = $1 WHERE 出租房号 = $2"), {QStringLiteral("乙"), key});
    write(*writer, QStringLiteral("DELETE FROM 出租房信息表 WHERE 出租房号 = $1"), {key});
    writer->begin();
    write(*writer, QStringLiteral("INSERT INTO 求购人信息表 (求购人号) VALUES ($1)"), {77});
    write(*writer, QStringLiteral("UPDATE 求购人信息表 SET 求购人号 = $1 WHERE 求购人号 = $2"), {78, 77});
    writer->commit();

    std::vector<RemoteChange> seen;
    QElapsedTimer t;
    t.start();
    while (seen.size() < 6 && t.elapsed() < 1000)
        for (RemoteChange &c : changesWithin(*reader, 1000 - int(t.elapsed())))
            seen.push_back(std::move(c));
    QStringList got;
    for (const RemoteChange &c : seen)
        got << QStringLiteral("%1 %2 %3").arg(c.table).arg("IUD"[c.kind]).arg(c.key);
    QCOMPARE(got, QStringList({QStringLiteral("出租房信息表 I %1").arg(key), QStringLiteral("出租房信息表 U %1").arg(key),
                               QStringLiteral("出租房信息表 D %1").arg(key), QStringLiteral("求购人信息表 I 77"),
                               QStringLiteral("求购人信息表 D 77"), QStringLiteral("求购人信息表 I 78")}));
    // the writer hears nothing of its own, and counts its own rows instead
    QVERIFY(changesWithin(*writer, 200).empty());
    const engine::Stamp writerAfter = writer->stamp();
    QCOMPARE(writerAfter.changes, writerBefore.changes + 5);
    QCOMPARE(writerAfter.dataVersion, writerBefore.dataVersion);
    QCOMPARE(writer->totalChanges(), writerAfter.changes);
    const engine::Stamp readerAfter = reader->stamp();
    QCOMPARE(readerAfter.changes, readerBefore.changes);
    QCOMPARE(readerAfter.dataVersion, readerBefore.dataVersion + 6);
    QCOMPARE(readerAfter.schemaVersion, 1);
    // a change of the administrators moves the data version without a row to re-read
    write(*writer, QStringLiteral("INSERT INTO 管理员表 (用户名, 密码) VALUES ($1, $2)"), {QStringLiteral("a"), QStringLiteral("b")});
    QTRY_COMPARE_WITH_TIMEOUT(reader->stamp().dataVersion, readerAfter.dataVersion + 1, 1000);
    QVERIFY(reader->takeRemoteChanges().empty());
}

void TestServerEngine::rowVersions()
{
    SKIP_WITHOUT_SERVER();
    // The rows a query holds, as the server writes their select: each with
    // its version last, in key order unless an order is given.
    const QString version = QStringLiteral(" AS \"velmoria$row_version\" from ");
    const QString rentals = QStringLiteral("\"出租房信息表\"");
    QCOMPARE(m_db->rowsSql(kRentals, QString(), QString()),
             "select " + rentals + ".*, " + rentals + ".xmin::text" + version + rentals + " ORDER BY " + rentals + ".\"出租房号\"");
    QCOMPARE(m_db->rowsSql(kRentals, QStringLiteral("a = $1"), QStringLiteral("b DESC"), QStringLiteral("LIMIT 5")),
             "select " + rentals + ".*, " + rentals + ".xmin::text" + version + rentals + " where a = $1 ORDER BY b DESC LIMIT 5");
    // a table without a whole-number key: no order of its own
    QCOMPARE(m_db->rowsSql(QStringLiteral("管理员表"), QString(), QString()),
             QStringLiteral("select \"管理员表\".*, \"管理员表\".xmin::text") + version + QStringLiteral("\"管理员表\""));

    auto other = openOn(m_info);
    write(*m_db, m_db->rowsReturned(sqlOf(QStringLiteral("INSERT INTO 出租房信息表 (联系人) VALUES ($1)")), kRentals, true),
          {QStringLiteral("甲")});
    const qint64 key = m_db->lastInsertKey();
    const QString read = m_db->rowsSql(kRentals, QStringLiteral("出租房号 = $1"), QString());
    auto versionOf = [&](Backend &b) {
        auto st = b.prepare(sqlOf(read));
        st->bind(1, key);
        if (!st->step())
            return QString();
        const int last = st->columnCount() - 1;
        return st->columnName(last) == QLatin1String(engine::kRowVersionColumn) ? valueOf(st->cell(last)).toString()
                                                                                : QString();
    };
    const QString mine = versionOf(*m_db);
    QVERIFY(!mine.isEmpty());
    QCOMPARE(versionOf(*other), mine);

    const QString update = QStringLiteral("UPDATE 出租房信息表 SET 联系人 = $1 WHERE 出租房号 = $2 AND ") + m_db->rowVersionCondition(3);
    // the other desk changes the row first
    QCOMPARE(write(*other, update, {QStringLiteral("乙"), key, mine}), 1);
    const QString theirs = versionOf(*m_db);
    QVERIFY(theirs != mine);
    // the change made on the version read before is not written
    QCOMPARE(write(*m_db, update, {QStringLiteral("丙"), key, mine}), 0);
    QCOMPARE(columnOf(*m_db, QStringLiteral("select 联系人 from 出租房信息表 where 出租房号 = $1"), {key}),
             QVariantList{QStringLiteral("乙")});
    // made again on the row as it now stands, it is
    QCOMPARE(write(*m_db, update, {QStringLiteral("丙"), key, theirs}), 1);
    QCOMPARE(columnOf(*other, QStringLiteral("select 联系人 from 出租房信息表 where 出租房号 = $1"), {key}),
             QVariantList{QStringLiteral("丙")});
}

// The connection ended under a desk (as when the server restarts): the
// operation that meets it says so once, sends nothing again, and the next
// one reconnects and hears the other desks again.
void TestServerEngine::lostConnection()
{
    SKIP_WITHOUT_SERVER();
    const QString info = freshServerDatabase();
    auto desk = openOn(info);
    auto other = openOn(info);
    const QVariant pid = columnOf(*desk, QStringLiteral("SELECT pg_backend_pid()")).value(0);
    const engine::Stamp before = desk->stamp();
    QCOMPARE(columnOf(*other, QStringLiteral("SELECT pg_terminate_backend($1)"), {pid}), QVariantList{QStringLiteral("t")});
    QTRY_COMPARE_WITH_TIMEOUT(columnOf(*other, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = $1"), {pid}),
                              QVariantList{0LL}, 5000);

    const QString message = failureOf([&] {
        write(*desk, QStringLiteral("INSERT INTO 出租房信息表 (联系人) VALUES ($1)"), {QStringLiteral("甲")});
    });
    QVERIFY2(message.startsWith(QStringLiteral("与数据库服务器 PostgreSQL ")) &&
                 message.contains(QStringLiteral("连接断开了")) && message.contains(QStringLiteral("自动重新连接")) &&
                 message.contains(QLatin1Char('\n')),
             qPrintable(message));
    QVERIFY(!desk->inTransaction());
    desk->rollback();   // on the way out of the failure: quiet

    // the next operation reconnects and runs; the insert was never sent again
    QCOMPARE(columnOf(*desk, QStringLiteral("SELECT count(*) FROM 出租房信息表")), QVariantList{0LL});
    QVERIFY(columnOf(*desk, QStringLiteral("SELECT pg_backend_pid()")).value(0) != pid);
    // what others wrote meanwhile was not announced: the data version moved
    QVERIFY(desk->stamp().dataVersion > before.dataVersion);
    QVERIFY(desk->notificationSocket() >= 0);
    write(*other, QStringLiteral("INSERT INTO 出租房信息表 (联系人) VALUES ($1)"), {QStringLiteral("乙")});
    const std::vector<RemoteChange> heard = changesWithin(*desk, 1000);
    QCOMPARE(heard.size(), size_t(1));
    QCOMPARE(heard[0].table, kRentals);
    QCOMPARE(heard[0].kind, RemoteChange::Inserted);
    // a transaction begun afresh works as before
    desk->begin();
    QVERIFY(desk->inTransaction());
    write(*desk, QStringLiteral("INSERT INTO 出租房信息表 (联系人) VALUES ($1)"), {QStringLiteral("丙")});
    desk->rollback();
    QVERIFY(!desk->inTransaction());
    QCOMPARE(columnOf(*desk, QStringLiteral("SELECT count(*) FROM 出租房信息表")), QVariantList{1LL});

    // found lost while idle, by the watcher of announcements: it says so
    // (so that the watcher stops), and the next operation reconnects
    const QVariant again = columnOf(*desk, QStringLiteral("SELECT pg_backend_pid()")).value(0);
    columnOf(*other, QStringLiteral("SELECT pg_terminate_backend($1)"), {again});
    QTRY_COMPARE_WITH_TIMEOUT(columnOf(*other, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = $1"), {again}),
                              QVariantList{0LL}, 5000);
    // The server leaves the activity list a moment before its end of the
    // socket closes: the desk finds the loss once the socket says so.
    QString idle;
    QTRY_VERIFY2_WITH_TIMEOUT((idle = failureOf([&] { desk->takeRemoteChanges(); })).contains(QStringLiteral("连接断开了")),
                              qPrintable(idle), 5000);
    QCOMPARE(columnOf(*desk, QStringLiteral("SELECT count(*) FROM 出租房信息表")), QVariantList{1LL});

    // lost in the middle of a transaction, found while idle: the rest of it
    // is not written on its own after a reconnection
    desk->begin();
    write(*desk, QStringLiteral("INSERT INTO 出租房信息表 (联系人) VALUES ($1)"), {QStringLiteral("丁")});
    const QVariant third = columnOf(*desk, QStringLiteral("SELECT pg_backend_pid()")).value(0);
    columnOf(*other, QStringLiteral("SELECT pg_terminate_backend($1)"), {third});
    QTRY_COMPARE_WITH_TIMEOUT(columnOf(*other, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = $1"), {third}),
                              QVariantList{0LL}, 5000);
    desk->stamp();
    const QString midway = failureOf([&] {
        write(*desk, QStringLiteral("INSERT INTO 出租房信息表 (联系人) VALUES ($1)"), {QStringLiteral("戊")});
        desk->commit();
    });
    QVERIFY2(midway.contains(QStringLiteral("连接断开了")), qPrintable(midway));
    desk->rollback();
    QCOMPARE(columnOf(*desk, QStringLiteral("SELECT count(*) FROM 出租房信息表")), QVariantList{1LL});
}

QTEST_MAIN(TestServerEngine)
#include "tst_server_engine.moc"
