// The quick search across the four registers, on the file and on a server:
// the pinyin readings and the matching of typed letters against them; a
// table of queries against a small set of records in all four registers
// (characters, initials, whole pinyin, mixed case, a surname with two
// readings, digits inside a phone written with dashes, an identity number
// ending in X, nothing found, one character, SQL and pattern characters);
// the order of the results; a registration, a modification, a deletion, an
// import, a restore and a cleanup each followed by a search that sees it.
#include "data/backup.h"
#include "data/cleanup.h"
#include "data/engine.h"
#include "data/history.h"
#include "data/pinyin.h"
#include "data/query.h"
#include "data/quick_index.h"
#include "data/schema.h"
#include "data/sql_names.h"
#include "exchange/exchange_kinds.h"
#include "exchange/import.h"
#include "platform/error.h"
#include "tests/support/harness.h"
#include "tests/support/register_rows.h"
#include "tests/support/server_db.h"

#include <QtTest>

#include <optional>

#include <atomic>
#include <thread>

namespace {

QString name(const TableDef &t) { return QString::fromUtf8(t.name); }

// What a search found: "register:key" for each hit, registers in order,
// each register's hits best first; "" when nothing.
QString foundList(const std::vector<quick::Found> &found)
{
    QStringList out;
    for (const quick::Found &f : found)
        for (const quick::Hit &h : f.hits)
            out << QStringLiteral("%1:%2").arg(f.reg->number).arg(h.key);
    return out.join(QLatin1Char(' '));
}

// A record written straight into a register, beside the record layer.
void seed(Connection &c, const TableDef &t, qint64 key, const QList<QPair<QString, QString>> &values)
{
    QStringList cols{quotedName(t.keyColumn())}, marks{QStringLiteral("$1")};
    for (const auto &v : values) {
        cols << quotedName(v.first);
        marks << QStringLiteral("$%1").arg(marks.size() + 1);
    }
    for (const ColumnDef &col : t.columns)
        if (col.kind == ColumnKind::CrossReference) {
            cols << quotedName(col.name);
            marks << QStringLiteral("0");
        }
    Statement st(c, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                        .arg(quotedName(t.name), cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    st.bind(1, QVariant(key));
    for (int i = 0; i < values.size(); ++i)
        st.bind(i + 2, values[i].second);
    st.step();
}

// How many descriptors of this process have the file open.
int openDescriptorsOf(const QString &path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    int n = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (QFile::symLinkTarget(fds.filePath(fd)) == target)
            ++n;
    return n;
}

// What the file's index holds wrongly: records with more than one
// document, documents of no record and records without one.
QString indexFaults(Connection &c)
{
    QStringList faults;
    Statement twice(c, QStringLiteral("SELECT \"登记表\", \"记录号\" FROM \"快速查找记录\" GROUP BY 1, 2 HAVING count(*) > 1"));
    while (twice.step())
        faults << QStringLiteral("%1:%2 twice").arg(twice.integer(0)).arg(twice.integer(1));
    for (const quick::Register &r : quick::registers()) {
        const QString table = quotedName(r.table->name), key = quotedName(r.table->keyColumn());
        Statement stray(c, QStringLiteral("SELECT \"记录号\" FROM \"快速查找记录\" WHERE \"登记表\" = %1 AND \"记录号\" NOT IN "
                                          "(SELECT %2 FROM %3)")
                               .arg(r.number)
                               .arg(key, table));
        while (stray.step())
            faults << QStringLiteral("%1:%2 of no record").arg(r.number).arg(stray.integer(0));
        Statement missed(c, QStringLiteral("SELECT %1 FROM %2 WHERE %1 NOT IN (SELECT \"记录号\" FROM \"快速查找记录\" WHERE \"登记表\" = %3)")
                                .arg(key, table)
                                .arg(r.number));
        while (missed.step())
            faults << QStringLiteral("%1:%2 missed").arg(r.number).arg(missed.integer(0));
    }
    return faults.join(QStringLiteral(", "));
}

using V = QList<QPair<QString, QString>>;
QPair<QString, QString> v(const char *column, const QString &value) { return {QString::fromUtf8(column), value}; }

}  // namespace

class TestQuickSearch : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Workspace> m_ws;
    QString m_description;
    std::unique_ptr<Connection> m_conn;

    // A connection to the test's database, as a desk has it.
    std::unique_ptr<Connection> desk() const
    {
        auto c = std::make_unique<Connection>();
        c->setConnectionString(m_description);
        c->setRequiredTables(schema::recordDatabase());
        c->connect();
        return c;
    }
    Connection &open()
    {
        m_conn = desk();
        return *m_conn;
    }
    // The entries the index holds for a register's records (or one of them).
    static qint64 entriesOf(Connection &c, int reg, std::optional<qint64> key = std::nullopt)
    {
        QString sql = QStringLiteral("SELECT count(*) FROM %1 WHERE \"登记表\" = %2")
                          .arg(c.onServer() ? QStringLiteral("\"快速查找\"") : QStringLiteral("\"快速查找记录\""))
                          .arg(reg);
        if (key)
            sql += QStringLiteral(" AND \"记录号\" = %1").arg(*key);
        Statement st(c, sql);
        return st.step() ? st.integer(0) : -1;
    }

    // A few records in each register, written beside the record layer
    // before any index is there: the first search builds it on the file,
    // the server's triggers keep it.
    void seedFixture(Connection &c)
    {
        c.inTransaction([&] {
            seed(c, schema::rentals(), 1,
                 {v("联系人", u"张三"_qs), v("联系电话", u"138-0013-8000"_qs), v("所处路段", u"中山路12号"_qs),
                  v("房产地域", u"城东"_qs), v("备注", u"首付50% 可谈_O'Brien\\反斜杠"_qs)});
            seed(c, schema::rentals(), 2,
                 {v("联系人", u"李四"_qs), v("联系电话", u"02584561234"_qs), v("所处路段", u"解放路8号"_qs),
                  v("备注", u"希望尽快入住"_qs)});
            seed(c, schema::sales(), 1,
                 {v("联系人", u"单田芳"_qs), v("联系电话", u"13912345678"_qs), v("所处路段", u"人民路3号"_qs)});
            seed(c, schema::rentSeekers(), 1,
                 {v("姓名", u"曾志伟"_qs), v("联系电话", u"13700001111"_qs), v("身份证号", u"11010519491231002X"_qs),
                  v("期望所处路段", u"长江路"_qs)});
            seed(c, schema::rentSeekers(), 2,
                 {v("姓名", u"张珊"_qs), v("联系电话", u"186 1234 5678"_qs), v("要求备注", u"朋友介绍"_qs)});
            seed(c, schema::buyers(), 1, {v("姓名", u"区文"_qs), v("备注", u"要求南北通透"_qs)});
        });
    }

    qint64 registerRecord(Query &q, const V &values)
    {
        q.insert();
        const TableDef *t = history::registerOf(q.tableName());
        for (const ColumnDef &c : t->columns)
            if (c.kind == ColumnKind::CrossReference)
                q.setColumn(QString::fromUtf8(c.name), 0);
        for (const auto &x : values)
            q.setColumn(x.first, x.second);
        q.post();
        return q.currentKey().toLongLong();
    }

    QString found(const QString &typed) { return foundList(quick::search(*m_conn, typed)); }

private Q_SLOTS:
    // --- readings and matching, no database ---------------------------------------------------

    void readingsOfCharacters_data()
    {
        QTest::addColumn<QString>("character");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("张") << u"张"_qs << QStringList{u"zhang"_qs};
        QTest::newRow("单 dan / shan") << u"单"_qs << QStringList{u"dan"_qs, u"shan"_qs};
        QTest::newRow("曾 ceng / zeng") << u"曾"_qs << QStringList{u"ceng"_qs, u"zeng"_qs};
        QTest::newRow("解 jie / xie") << u"解"_qs << QStringList{u"jie"_qs, u"xie"_qs};
        QTest::newRow("区 qu / ou") << u"区"_qs << QStringList{u"qu"_qs, u"ou"_qs};
        QTest::newRow("仇 chou / qiu") << u"仇"_qs << QStringList{u"chou"_qs, u"qiu"_qs};
        QTest::newRow("绿 without tone mark") << u"绿"_qs << QStringList{u"lu"_qs};
        QTest::newRow("a letter") << u"a"_qs << QStringList{};
        QTest::newRow("a digit") << u"7"_qs << QStringList{};
    }
    void readingsOfCharacters()
    {
        QFETCH(QString, character);
        QFETCH(QStringList, expected);
        QStringList got = pinyin::readings(character.toUcs4().at(0));
        got.sort();
        expected.sort();
        QCOMPARE(got, expected);
    }

    void lettersMatchReadings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("begin");
        QTest::addColumn<int>("end");
        QTest::newRow("initials") << u"张三"_qs << u"zs"_qs << 0 << 2;
        QTest::newRow("initial and syllable") << u"张三"_qs << u"zsan"_qs << 0 << 2;
        QTest::newRow("whole syllables") << u"张三"_qs << u"zhangsan"_qs << 0 << 2;
        QTest::newRow("syllable and initial") << u"张三"_qs << u"zhangs"_qs << 0 << 2;
        QTest::newRow("one syllable") << u"张三丰"_qs << u"san"_qs << 1 << 2;
        QTest::newRow("inside a street") << u"南京西路12号"_qs << u"xl"_qs << 2 << 4;
        QTest::newRow("letters and digits") << u"中山路12号"_qs << u"zsl12"_qs << 0 << 5;
        QTest::newRow("surname reading") << u"单田芳"_qs << u"shantf"_qs << 0 << 3;
        QTest::newRow("common reading") << u"单田芳"_qs << u"dtf"_qs << 0 << 3;
        QTest::newRow("not a beginning of the reading") << u"张三"_qs << u"hs"_qs << -1 << -1;
        QTest::newRow("syllable too long") << u"张三"_qs << u"zhangsana"_qs << -1 << -1;
        QTest::newRow("other initials") << u"李四"_qs << u"zs"_qs << -1 << -1;
        QTest::newRow("not across a gap") << u"张小三"_qs << u"zs"_qs << -1 << -1;
        QTest::newRow("characters themselves") << u"张三丰"_qs << u"三丰"_qs << 1 << 3;
    }
    void lettersMatchReadings()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(int, begin);
        QFETCH(int, end);
        const pinyin::Match m = pinyin::match(text, query, true);
        QCOMPARE(m.begin, begin);
        QCOMPARE(m.end, end);
    }

    void splitsGiveInitials_data()
    {
        QTest::addColumn<QString>("letters");
        QTest::addColumn<QString>("initials");
        QTest::newRow("zsan") << u"zsan"_qs << u"zs"_qs;
        QTest::newRow("zhangsan") << u"zhangsan"_qs << u"zs"_qs;
        QTest::newRow("zhsan") << u"zhsan"_qs << u"zs"_qs;
        QTest::newRow("initials alone") << u"zsf"_qs << u"zsf"_qs;
    }
    void splitsGiveInitials()
    {
        QFETCH(QString, letters);
        QFETCH(QString, initials);
        const QStringList got = pinyin::initialsOfSplits(letters);
        QVERIFY2(got.contains(initials), qPrintable(got.join(QLatin1Char(','))));
    }

    // --- searches on each engine -------------------------------------------------------------

    void initTestCase_data() { addEngineRows(); }
    void init()
    {
        QFETCH_GLOBAL(bool, server);
        m_ws = std::make_unique<Workspace>();
        if (server) {
            if (QByteArray(QTest::currentTestFunction()).startsWith("readings") ||
                QByteArray(QTest::currentTestFunction()).startsWith("letters") ||
                QByteArray(QTest::currentTestFunction()).startsWith("splits"))
                QSKIP("no database in this case");
            SKIP_WITHOUT_SERVER();
            m_description = QStringLiteral("Server=") + freshServerDatabase();
        } else {
            m_description = recordConnectionString(m_ws->housePath());
        }
    }
    void cleanup()
    {
        m_conn.reset();
        m_ws.reset();
    }

    void queries_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        // register:key, 0 rentals, 1 sales, 2 rent-seekers, 3 buyers
        QTest::newRow("characters") << u"张三"_qs << u"0:1"_qs;
        QTest::newRow("characters of a remark") << u"尽快"_qs << u"0:2"_qs;
        QTest::newRow("district") << u"城东"_qs << u"0:1"_qs;
        QTest::newRow("initials") << u"zs"_qs << u"0:1 2:2"_qs;
        QTest::newRow("initial and syllable") << u"zsan"_qs << u"0:1"_qs;
        QTest::newRow("whole pinyin") << u"zhangsan"_qs << u"0:1"_qs;
        QTest::newRow("whole pinyin, a space") << u"zhang san"_qs << u"0:1"_qs;
        QTest::newRow("mixed case") << u"ZhangSan"_qs << u"0:1"_qs;
        QTest::newRow("initials in capitals") << u"ZS"_qs << u"0:1 2:2"_qs;
        QTest::newRow("one syllable, in names and a street") << u"shan"_qs << u"0:1 1:1 2:2"_qs;
        QTest::newRow("surname 单 as shan") << u"stf"_qs << u"1:1"_qs;
        QTest::newRow("surname 单 as dan") << u"dantf"_qs << u"1:1"_qs;
        QTest::newRow("surname 曾 as zeng") << u"zzw"_qs << u"2:1"_qs;
        QTest::newRow("surname 曾 as ceng") << u"czw"_qs << u"2:1"_qs;
        QTest::newRow("surname 区 as ou") << u"ouwen"_qs << u"3:1"_qs;
        QTest::newRow("street initials") << u"jfl"_qs << u"0:2"_qs;
        QTest::newRow("digits inside a dashed phone") << u"0013"_qs << u"0:1"_qs;
        QTest::newRow("dashed phone typed without dashes") << u"1380013"_qs << u"0:1"_qs;
        QTest::newRow("phone typed with dashes") << u"138-0013"_qs << u"0:1"_qs;
        QTest::newRow("digits in every kind of phone") << u"1234"_qs << u"0:2 1:1 2:2"_qs;
        QTest::newRow("identity number ending in X") << u"1002X"_qs << u"2:1"_qs;
        QTest::newRow("identity number, small x") << u"231002x"_qs << u"2:1"_qs;
        QTest::newRow("nothing found") << u"不存在的人"_qs << QString();
        QTest::newRow("nothing found, letters") << u"qqq"_qs << QString();
        QTest::newRow("one character searches nothing") << u"张"_qs << QString();
        QTest::newRow("one letter searches nothing") << u"z"_qs << QString();
        QTest::newRow("percent as text") << u"50%"_qs << u"0:1"_qs;
        QTest::newRow("underscore as text") << u"谈_o"_qs << u"0:1"_qs;
        QTest::newRow("quote as text") << u"o'brien"_qs << u"0:1"_qs;
        QTest::newRow("backslash as text") << u"\\反"_qs << u"0:1"_qs;
        QTest::newRow("percent alone is no wildcard") << u"%%"_qs << QString();
        QTest::newRow("underscore alone is no wildcard") << u"__"_qs << QString();
    }
    void queries()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        Connection &c = open();
        seedFixture(c);
        QCOMPARE(found(typed), expected);
    }

    void resultsBestFirstAndMarked()
    {
        Connection &c = open();
        c.inTransaction([&] {
            seed(c, schema::rentSeekers(), 1, {v("姓名", u"王五"_qs), v("备注", u"介绍人张三"_qs)});
            seed(c, schema::rentSeekers(), 2, {v("姓名", u"张三丰"_qs)});
            seed(c, schema::rentSeekers(), 3, {v("姓名", u"张三"_qs)});
            seed(c, schema::rentSeekers(), 4, {v("姓名", u"小张三"_qs)});
        });
        const std::vector<quick::Found> all = quick::search(c, u"张三"_qs);
        // whole name, beginning of a name, part of a name, a remark
        QCOMPARE(foundList(all), u"2:3 2:2 2:4 2:1"_qs);
        const quick::Found &f = all[2];
        QCOMPARE(f.total, qint64(4));
        QCOMPARE(f.hits[3].column, u"备注"_qs);
        QCOMPARE(f.hits[3].text.mid(f.hits[3].begin, f.hits[3].end - f.hits[3].begin), u"张三"_qs);
        QCOMPARE(f.hits[2].begin, 1);
        QCOMPARE(f.hits[0].title, u"张三"_qs);
        // The limit shows the best and counts them all.
        const std::vector<quick::Found> two = quick::search(c, u"张三"_qs, 2);
        QCOMPARE(two[2].total, qint64(4));
        QCOMPARE(foundList(two), u"2:3 2:2"_qs);
    }

    void writesAreSeenBySearch()
    {
        const TableDef &t = schema::rentSeekers();
        Connection &c = open();
        QCOMPARE(found(u"zhaoliu"_qs), QString());   // the index is there before the writes
        Query q(&c, wholeInKeyOrder(t));
        q.open();
        const qint64 key = registerRecord(q, {v("姓名", u"赵六"_qs), v("联系电话", u"139-2222-3333"_qs)});
        QCOMPARE(found(u"zhaoliu"_qs), QStringLiteral("2:%1").arg(key));
        QCOMPARE(found(u"22223333"_qs), QStringLiteral("2:%1").arg(key));

        moveToKey(q, key);
        q.edit();
        q.setColumn(u"姓名"_qs, u"钱七"_qs);
        q.post();
        QCOMPARE(found(u"zhaoliu"_qs), QString());
        QCOMPARE(found(u"qq"_qs), QStringLiteral("2:%1").arg(key));
        QCOMPARE(found(u"22223333"_qs), QStringLiteral("2:%1").arg(key));

        moveToKey(q, key);
        q.remove();
        QCOMPARE(found(u"qq"_qs), QString());
        QCOMPARE(found(u"22223333"_qs), QString());

        // Put back from the recycle bin.
        Statement bin(c, QStringLiteral("SELECT \"编号\" FROM \"回收站\""));
        QVERIFY(bin.step());
        history::putBack(c, bin.integer(0));
        QCOMPARE(found(u"qq"_qs), QStringLiteral("2:%1").arg(key));
    }

    void importIsSeenBySearch()
    {
        const exchange::Register &reg = exchange::allRegisters().at(3);
        QCOMPARE(reg.table, &schema::buyers());
        Connection &c = open();
        QCOMPARE(found(u"孙悟"_qs), QString());
        exchange::CheckedRows rows;
        QVector<QVariant> values(int(reg.table->columns.size()));
        values[1] = u"孙悟空"_qs;
        values[11] = 0;
        rows.rows << values;
        rows.lines << 2;
        QCOMPARE(exchange::writeRows(c, reg, rows, {}, {}), 1);
        Statement st(c, QStringLiteral("SELECT 求购人号 FROM 求购人信息表"));
        QVERIFY(st.step());
        QCOMPARE(found(u"swk"_qs), QStringLiteral("3:%1").arg(st.integer(0)));
    }

    void restoreBringsTheBackupsRecords()
    {
        const TableDef &t = schema::sales();
        Connection &c = open();
        Query q(&c, wholeInKeyOrder(t));
        q.open();
        const qint64 kept = registerRecord(q, {v("联系人", u"周八"_qs)});
        QCOMPARE(found(u"zb"_qs), QStringLiteral("1:%1").arg(kept));
        const QString copy = m_ws->folder() + QStringLiteral("copy.bak");
        backupDatabase(c, copy);
        moveToKey(q, kept);
        q.remove();
        const qint64 later = registerRecord(q, {v("联系人", u"吴九"_qs)});
        QCOMPARE(found(u"wj"_qs), QStringLiteral("1:%1").arg(later));
        q.close();
        QCOMPARE(replaceDatabaseFile(c, copy), QString());
        QCOMPARE(found(u"zb"_qs), QStringLiteral("1:%1").arg(kept));
        QCOMPARE(found(u"wj"_qs), QString());
    }

    void cleanupEmptiesTheRegistersIndex()
    {
        const TableDef &t = schema::buyers();
        Connection &c = open();
        seedFixture(c);
        QCOMPARE(found(u"ouwen"_qs), u"3:1"_qs);
        Query q(&c, wholeInKeyOrder(t));
        q.open();
        EmptyingPass pass({{&q, Selection::of(name(t), t.keyColumn())}});
        while (pass.step()) {
        }
        QCOMPARE(found(u"ouwen"_qs), QString());
        QCOMPARE(found(u"zs"_qs), u"0:1 2:2"_qs);   // the other registers keep theirs
        QCOMPARE(entriesOf(c, 3), 0);
    }

    void buildGoesOnBesideWrites()
    {
        Connection &c = open();
        if (c.onServer())
            QSKIP("the server's index is written by its own triggers");
        seedFixture(c);
        // The builder has a connection of its own, as the box's worker has.
        const std::unique_ptr<Connection> own = desk();
        Connection &builder = *own;
        QVERIFY(quick::needsBuild(builder));
        quick::startBuild(builder);
        QVERIFY(!quick::buildSome(builder, 1));   // the first rental only
        QVERIFY(!quick::ready(c));

        // The program writes meanwhile: a record the build has passed, one it
        // has not reached, a new one and a deleted one.
        const auto modify = [&](const TableDef &t, qint64 key, const QString &column, const QString &value) {
            Query q(&c, wholeInKeyOrder(t));
            q.open();
            moveToKey(q, key);
            q.edit();
            q.setColumn(column, value);
            q.post();
        };
        modify(schema::rentals(), 1, u"联系人"_qs, u"钱七"_qs);
        modify(schema::rentSeekers(), 2, u"姓名"_qs, u"孙八"_qs);
        Query sales(&c, wholeInKeyOrder(schema::sales()));
        sales.open();
        moveToKey(sales, 1);
        sales.remove();
        Query buyers(&c, wholeInKeyOrder(schema::buyers()));
        buyers.open();
        const qint64 added = registerRecord(buyers, {v("姓名", u"周九"_qs)});
        QVERIFY(!quick::buildSome(builder, 2));
        registerRecord(buyers, {v("姓名", u"郑十"_qs)});   // after the build passed the key before it

        while (!quick::buildSome(builder, 1)) {
        }
        QVERIFY(quick::ready(c));
        QVERIFY(!quick::needsBuild(c));   // searched as built, not built again
        QCOMPARE(found(u"qq"_qs), u"0:1"_qs);
        QCOMPARE(found(u"zhangs"_qs), QString());   // 张三 and 张珊 renamed
        QCOMPARE(found(u"sb"_qs), u"2:2"_qs);
        QCOMPARE(found(u"stf"_qs), QString());
        QCOMPARE(found(u"zhoujiu"_qs), QStringLiteral("3:%1").arg(added));
        QCOMPARE(found(u"zhengshi"_qs), QStringLiteral("3:%1").arg(added + 1));
        QCOMPARE(found(u"ouwen"_qs), u"3:1"_qs);   // reached by the build alone
    }

    void changedKeyLeavesNothingBehind()
    {
        const TableDef &t = schema::rentSeekers();
        Connection &c = open();
        QCOMPARE(found(u"zhaoliu"_qs), QString());
        Query q(&c, wholeInKeyOrder(t));
        q.open();
        const qint64 key = registerRecord(q, {v("姓名", u"赵六"_qs)});
        moveToKey(q, key);
        q.edit();
        q.setColumn(t.keyColumn(), key + 100);
        q.post();
        QCOMPARE(found(u"zhaoliu"_qs), QStringLiteral("2:%1").arg(key + 100));
        QCOMPARE(entriesOf(c, 2, key), 0);
    }

    // A desk that starts while another desk builds the file's index joins
    // that build: each builds on a connection and thread of its own, as the
    // box's worker does, while both desks write; every record ends up in the
    // index once, as it is at the end.
    void secondDeskJoinsABuild()
    {
        Connection &a = open();
        if (a.onServer())
            QSKIP("the server's index is written by its own triggers");
        // Enough records for a build of many steps.
        constexpr int perRegister = 300;
        a.inTransaction([&] {
            for (const quick::Register &r : quick::registers())
                for (qint64 key = 1; key <= perRegister; ++key)
                    seed(a, *r.table, key,
                         {v(r.fields[0].column, QStringLiteral("甲%1").arg(key)),
                          v(r.fields[1].column, QStringLiteral("1390%1%2").arg(r.number).arg(key, 6, 10, QLatin1Char('0')))});
        });
        std::unique_ptr<Connection> b = desk();
        // The first desk's build is on.
        {
            std::unique_ptr<Connection> own = desk();
            quick::startBuild(*own);
            QVERIFY(!quick::buildSome(*own, 10));
        }
        QVERIFY(quick::needsBuild(*b));
        QVERIFY(!quick::ready(*b));
        std::atomic<int> running{2};
        QString failures[2];
        bool ended[2] = {false, false};
        const auto builder = [&](int n) {
            try {
                std::unique_ptr<Connection> own = desk();
                ended[n] = quick::buildInSteps(*own, 100);
            } catch (const VError &e) {
                failures[n] = e.message();
            }
            --running;
        };
        std::thread first(builder, 0);
        std::thread second(builder, 1);
        // Both desks write while the builds go on: registrations, a
        // modification of a record built already or not yet, deletions.
        QStringList written;
        QString failure;
        try {
            Query rentalsAtA(&a, wholeInKeyOrder(schema::rentals()));
            rentalsAtA.open();
            Query seekersAtB(b.get(), wholeInKeyOrder(schema::rentSeekers()));
            seekersAtB.open();
            for (int i = 0; running > 0 || i < 4; ++i) {
                Query &q = i % 2 ? seekersAtB : rentalsAtA;
                const QString name = QStringLiteral("乙%1丁").arg(i);
                written << QStringLiteral("%1:%2").arg(i % 2 ? 2 : 0).arg(registerRecord(q, {v(i % 2 ? "姓名" : "联系人", name)}));
                const qint64 key = 1 + (i * 37) % perRegister;
                moveToKey(q, key);
                if (i % 3 == 2) {
                    q.remove();
                } else if (q.currentKey().toLongLong() == key) {
                    q.edit();
                    q.setColumn(i % 2 ? u"姓名"_qs : u"联系人"_qs, QStringLiteral("丙%1").arg(i));
                    q.post();
                }
                // A clerk's writes are apart: the builders get in between.
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
        } catch (const VError &e) {
            failure = e.message();
        }
        first.join();
        second.join();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY2(failures[0].isEmpty(), qPrintable(failures[0]));
        QVERIFY2(failures[1].isEmpty(), qPrintable(failures[1]));
        QVERIFY(ended[0] && ended[1]);
        QVERIFY(quick::ready(*b));
        QVERIFY(!quick::needsBuild(*b));
        QCOMPARE(indexFaults(*b), QString());
        // Each record written during the build is found at the second desk
        // by its name, whichever desk wrote it.
        for (int i = 0; i < written.size(); ++i)
            QCOMPARE(foundList(quick::search(*b, QStringLiteral("乙%1丁").arg(i))), written[i]);
        // A seeded record as it is now, at the other desk too.
        QCOMPARE(foundList(quick::search(*b, u"13903000002"_qs)), u"3:2"_qs);
        QCOMPARE(found(u"13903000002"_qs), u"3:2"_qs);

        // A desk whose worker starts only after the build ended (it found the
        // build on, then the other desk finished it) leaves the index as it is.
        const auto lastDocument = [&] {
            Statement st(*b, QStringLiteral("SELECT max(\"号\") FROM \"快速查找记录\""));
            st.step();
            return st.integer(0);
        };
        const qint64 last = lastDocument();
        QVERIFY(quick::buildInSteps(*desk(), 100));
        QCOMPARE(lastDocument(), last);
    }

    // The index's writes are prepared once for a connection and go with its
    // engine: a connection opened again, a restore and an index made anew are
    // each written through statements of their own, and a connection closed
    // leaves the file closed.
    void indexWritesFollowTheConnection()
    {
        const TableDef &t = schema::buyers();
        Connection &c = open();
        if (c.onServer())
            QSKIP("the server's index is written by its own triggers");
        const auto registerOne = [&](const QString &name) {
            Query q(&c, wholeInKeyOrder(t));
            q.open();
            return registerRecord(q, {v("姓名", name)});
        };
        QCOMPARE(found(u"zhaoliu"_qs), QString());   // the index is there
        const QString copy = m_ws->folder() + QStringLiteral("copy.bak");
        backupDatabase(c, copy);
        const qint64 first = registerOne(u"赵六"_qs);

        QVERIFY(openDescriptorsOf(m_ws->housePath()) > 0);
        c.disconnect();
        QCOMPARE(openDescriptorsOf(m_ws->housePath()), 0);
        c.connect();
        const qint64 second = registerOne(u"钱七"_qs);
        QCOMPARE(found(u"qianqi"_qs), QStringLiteral("3:%1").arg(second));
        QCOMPARE(found(u"zhaoliu"_qs), QStringLiteral("3:%1").arg(first));

        QCOMPARE(replaceDatabaseFile(c, copy), QString());
        const qint64 third = registerOne(u"孙八"_qs);
        QCOMPARE(found(u"sunba"_qs), QStringLiteral("3:%1").arg(third));
        QCOMPARE(found(u"qianqi"_qs), QString());

        c.exec(QStringLiteral("DROP TABLE \"快速查找\""));
        c.exec(QStringLiteral("DROP TABLE \"快速查找记录\""));
        QCOMPARE(found(u"sunba"_qs), QStringLiteral("3:%1").arg(third));   // made anew
        const qint64 fourth = registerOne(u"周九"_qs);
        QCOMPARE(found(u"zhoujiu"_qs), QStringLiteral("3:%1").arg(fourth));

        m_conn.reset();
        QCOMPARE(openDescriptorsOf(m_ws->housePath()), 0);
    }

    void missingIndexIsBuiltAgain()
    {
        Connection &c = open();
        seedFixture(c);
        QCOMPARE(found(u"zs"_qs), u"0:1 2:2"_qs);
        if (c.onServer()) {
            c.exec(QStringLiteral("DELETE FROM \"快速查找\""));
            quick::build(c);
        } else {
            c.exec(QStringLiteral("DROP TABLE \"快速查找\""));
            c.exec(QStringLiteral("DROP TABLE \"快速查找记录\""));
        }
        QCOMPARE(found(u"zs"_qs), u"0:1 2:2"_qs);
    }
};

QTEST_MAIN(TestQuickSearch)
#include "tst_quick_search.moc"
