/*
 * Reads and writes matching's two tables. 配对标记 holds a row per pair name, house and client, with
 * an offered date and a 不合适 flag. 配对设置 holds one integer per named setting. A mark column is set
 * by inserting the row if it is absent and then updating it, in one transaction. Settings are
 * loaded over Settings' defaults and clamped, and all of them are saved in one transaction.
 */
#include "matching/store.h"

#include "data/engine.h"
#include "platform/error.h"

namespace matching {

namespace {
// The pair's value as stored in the 配对 column; any pair other than Rent is stored as 出售.
QString pairName(Pair pair) { return pair == Pair::Rent ? QStringLiteral("出租") : QStringLiteral("出售"); }

// The stored name of each setting.
QString weightName(int attribute) { return attributes(Pair::Rent)[attribute].title + QStringLiteral("权重"); }
QString tickName(int attribute) { return attributes(Pair::Rent)[attribute].title + QStringLiteral("必须"); }
const QString BelowName = QStringLiteral("金额下浮百分比");
const QString AboveName = QStringLiteral("金额上浮百分比");
const QString AreaName = QStringLiteral("面积相近档数");
const QString FloorName = QStringLiteral("楼层相近档数");
const QString DistrictName = QStringLiteral("相邻地域相近");

// Runs `f` in one transaction: everything or nothing is written.
template <typename F>
void inTransaction(Connection &c, F f)
{
    c.inTransaction(f);
}

// An insert of one row, written by the engine for a row whose key is taken.
engine::Sql insertSql(Connection &c, const QString &table, const QStringList &columns, const QStringList &key,
                      engine::OnConflict conflict)
{
    return c.engine().insertSql(table, columns, key, conflict);
}

// Binds values to $1, $2, … in order and steps until no row is left, which runs a write to its
// end; Sql may be a plain text or the engine's insert.
template <typename Sql>
void run(Connection &c, const Sql &sql, const QVariantList &values)
{
    Statement st(c, sql);
    for (int i = 0; i < values.size(); ++i)
        st.bind(i + 1, values[i]);
    while (st.step()) {
    }
}
}

QHash<qint64, Mark> marksOf(Connection &c, Pair pair, Side side, qint64 key)
{
    const bool house = side == Side::Listing;
    // Filters on this side's column and selects the other side's. For a listing, key is the 房号 and
    // the rows give 客户号; for a client it is the reverse.
    Statement st(c, QStringLiteral("SELECT \"%1\", \"推荐日期\", \"不合适\" FROM \"配对标记\" WHERE \"配对\" = $1 AND \"%2\" = $2")
                        .arg(house ? QStringLiteral("客户号") : QStringLiteral("房号"),
                             house ? QStringLiteral("房号") : QStringLiteral("客户号")));
    st.bind(1, pairName(pair));
    st.bind(2, key);
    QHash<qint64, Mark> out;
    while (st.step()) {
        Mark m;
        // A null 推荐日期 leaves offered as a null date, which means never offered.
        if (!st.isNull(1))
            m.offered = QDate::fromString(st.text(1), Qt::ISODate);
        m.dismissed = st.integer(2) != 0;
        out.insert(st.integer(0), m);
    }
    return out;
}

// A pair with no row gives a default Mark: a null offered date and not dismissed.
Mark markOf(Connection &c, Pair pair, qint64 house, qint64 client)
{
    return marksOf(c, pair, Side::Listing, house).value(client);
}

namespace {
// Sets one column of a pair's mark, making the mark when the pair has none.
void setMark(Connection &c, Pair pair, qint64 house, qint64 client, const QString &column, const QVariant &value)
{
    inTransaction(c, [&] {
        const QStringList key{QStringLiteral("配对"), QStringLiteral("房号"), QStringLiteral("客户号")};
        // The insert ignores a row that already exists, so the update that follows has a row to
        // change. Both run in one transaction, so a failing update leaves no empty mark behind.
        run(c, insertSql(c, QStringLiteral("配对标记"), key, key, engine::OnConflict::Ignore), {pairName(pair), house, client});
        run(c, QStringLiteral("UPDATE \"配对标记\" SET \"%1\" = $1 WHERE \"配对\" = $2 AND \"房号\" = $3 AND \"客户号\" = $4").arg(column),
            {value, pairName(pair), house, client});
    });
}
}

void markOffered(Connection &c, Pair pair, qint64 house, qint64 client, const QDate &day)
{
    setMark(c, pair, house, client, QStringLiteral("推荐日期"), day.toString(Qt::ISODate));
}

void markDismissed(Connection &c, Pair pair, qint64 house, qint64 client, bool dismissed)
{
    setMark(c, pair, house, client, QStringLiteral("不合适"), dismissed ? 1 : 0);
}

void clearMark(Connection &c, Pair pair, qint64 house, qint64 client)
{
    run(c, QStringLiteral("DELETE FROM \"配对标记\" WHERE \"配对\" = $1 AND \"房号\" = $2 AND \"客户号\" = $3"),
        {pairName(pair), house, client});
}

Settings loadSettings(Connection &c)
{
    QHash<QString, int> stored;
    {
        Statement st(c, QStringLiteral("SELECT \"项目\", \"值\" FROM \"配对设置\""));
        while (st.step())
            stored.insert(st.text(0), int(st.integer(1)));
    }
    Settings s;
    for (int i = 0; i < AttributeCount; ++i) {
        // Stored values outside a range are clamped: a stored weight of 150 becomes 100, and -5
        // becomes 0.
        s.weights[i] = qBound(0, stored.value(weightName(i), s.weights[i]), 100);
        s.required[i] = stored.value(tickName(i), s.required[i]) != 0;
    }
    s.moneyBelowPercent = qBound(0, stored.value(BelowName, s.moneyBelowPercent), 100);
    // Only the upward money tolerance may reach 1000 percent; the downward one stops at 100.
    s.moneyAbovePercent = qBound(0, stored.value(AboveName, s.moneyAbovePercent), 1000);
    s.areaSteps = qBound(0, stored.value(AreaName, s.areaSteps), 10);
    s.floorSteps = qBound(0, stored.value(FloorName, s.floorSteps), 10);
    s.neighbouringDistricts = stored.value(DistrictName, s.neighbouringDistricts) != 0;
    return s;
}

void saveSettings(Connection &c, const Settings &s)
{
    QList<QPair<QString, int>> rows;
    for (int i = 0; i < AttributeCount; ++i) {
        rows << qMakePair(weightName(i), s.weights[i]);
        rows << qMakePair(tickName(i), s.required[i] ? 1 : 0);
    }
    rows << qMakePair(BelowName, s.moneyBelowPercent) << qMakePair(AboveName, s.moneyAbovePercent)
         << qMakePair(AreaName, s.areaSteps) << qMakePair(FloorName, s.floorSteps)
         << qMakePair(DistrictName, s.neighbouringDistricts ? 1 : 0);
    // The rows are built before the transaction. Replace keyed on 项目 overwrites each name's row,
    // so saving twice still leaves one row per setting.
    inTransaction(c, [&] {
        for (const auto &r : rows)
            run(c, insertSql(c, QStringLiteral("配对设置"), {QStringLiteral("项目"), QStringLiteral("值")}, {QStringLiteral("项目")},
                             engine::OnConflict::Replace),
                {r.first, r.second});
    });
}
}
