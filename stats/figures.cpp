#include "stats/figures.h"

#include "data/engine.h"
#include "data/sql_names.h"
#include "matching/rules.h"
#include "registers/choices.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <map>

namespace stats {

QStringList parameterNames(const Query::Params &params)
{
    QStringList names;
    for (const auto &p : params)
        names << p.first;
    return names;
}


using matching::Side;

namespace {
QString u(const char *s) { return QString::fromUtf8(s); }
QString q(const QString &name) { return quotedName(name); }

const Subject Registers[] = {Subject::Rental, Subject::Sale, Subject::RentSeeker, Subject::Buyer};
const Pair Pairs[] = {Pair::Rent, Pair::Sale};

QString houseTable(Pair p) { return matching::tables(p).listingTable; }
QString clientTable(Pair p) { return matching::tables(p).clientTable; }
Subject houseSubject(Pair p) { return daily::subjectOf(p, Side::Listing); }
Subject clientSubject(Pair p) { return daily::subjectOf(p, Side::Client); }

// The registration date's column of a register.
QString dateColumn(Subject s) { return daily::sideOf(s) == Side::Listing ? u("登记日期") : u("登记时间"); }

// The column that links a record to the other side's (0 or nothing: free).
QString linkColumn(Subject s)
{
    const matching::PairTables &t = matching::tables(daily::pairOf(s));
    return daily::sideOf(s) == Side::Listing ? t.listingTaken : t.clientTaken;
}
QString isFree(const QString &table, Subject s) { return u("COALESCE(%1.%2, 0) = 0").arg(table, q(linkColumn(s))); }

// The stored date from `from` on, up to the end of `to`: the period's
// condition, with the parameters cong and dao, the first two of every
// statement (periodParams).
QString inPeriod(const QString &column) { return u("%1 >= $1 AND %1 < $2").arg(column); }
Query::Params periodParams(const QDate &from, const QDate &to)
{
    return {{u("cong"), QDateTime(from, QTime(0, 0))}, {u("dao"), QDateTime(to.addDays(1), QTime(0, 0))}};
}

// Adds a parameter after those of `params`; its marker.
QString added(Query::Params &params, const QString &name, const QVariant &value)
{
    params.emplace_back(name, value);
    return Connection::marker(int(params.size()));
}

// The month of a stored date, "yyyy-MM", on both engines (a server gives a
// date as text in its ISO form).
QString monthOf(const QString &column) { return u("substr(CAST(%1 AS TEXT), 1, 7)").arg(column); }

// A label as compared: trimmed, and nothing for a blank or "不限" (any).
QString wish(const QString &column) { return u("NULLIF(NULLIF(TRIM(%1), ''), '不限')").arg(column); }
// A label as grouped: trimmed, blank as ''.
QString label(const QString &column) { return u("COALESCE(TRIM(%1), '')").arg(column); }

QString literal(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char('\''), u("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}
QString number(double v) { return QString::number(v, 'g', 17); }

// The first months of the months of a period.
QList<QDate> monthsOf(const Period &p)
{
    QList<QDate> out;
    for (QDate m(p.from.year(), p.from.month(), 1); m <= p.to; m = m.addMonths(1))
        out << m;
    return out;
}
QString monthLabel(const QDate &m) { return u("%1年%2月").arg(m.year()).arg(m.month()); }

// The districts in the order of the registers' list, then any other text
// the records hold.
QStringList orderedDistricts(QStringList found)
{
    QStringList out;
    for (const QString &d : registers::choices::districts())
        if (found.removeAll(d) > 0)
            out << d;
    std::sort(found.begin(), found.end());
    return out + found;
}
// How a district is shown: a blank one as "(未填)".
QString districtLabel(const QString &d) { return d.isEmpty() ? u("(未填)") : d; }
QString districtOfLabel(const QString &l) { return l == u("(未填)") ? QString() : l; }

double cellNumber(const ::Statement &st, int c)
{
    const engine::Cell v = st.cell(c);
    switch (v.kind) {
    case engine::Cell::Integer: return double(v.integer);
    case engine::Cell::Real: return v.real;
    case engine::Cell::Text: return QByteArray::fromRawData(v.text, v.size).trimmed().toDouble();
    default: return 0;
    }
}

// Runs an aggregate and hands each of its rows to `each`; the reading
// notes it among the statements it ran.
template <typename F>
void eachRow(Reading &r, const Aggregate &a, F each)
{
    ::Statement st(r.connection(), engine::Sql{a.sql, parameterNames(a.params), {}});
    for (int i = 1; i <= st.parameterCount(); ++i) {
        const QString name = st.parameterName(i);
        for (const auto &[n, v] : a.params)
            if (n == name)
                st.bind(i, v);
    }
    while (st.step())
        each(st);
    r.ran(a);
}

// --- the amounts of a pair as the matching reads them ------------------------------------

// The rent or price labels (with the rent's unit) the houses and clients of
// a pair hold, each with the amount the matching reads in it: SQL that gives
// a record's lower end, upper end and typical amount from its two columns.
}  // namespace

class AmountScale {
public:
    static Aggregate labelsQuery(Pair p)
    {
        const auto &a = matching::attributes(p)[matching::Money];
        auto side = [&](const QString &table, const QString &value, const QString &unit) {
            return u("SELECT DISTINCT %1, %2 FROM %3")
                .arg(label(q(value)), unit.isEmpty() ? u("''") : label(q(unit)), q(table));
        };
        return {side(houseTable(p), a.listingColumn, a.listingUnit) + u(" UNION ") +
                    side(clientTable(p), a.wishColumn, a.wishUnit),
                {}};
    }
    AmountScale(Reading &r, Pair p) : m_pair(p)
    {
        eachRow(r, labelsQuery(p), [&](const ::Statement &st) {
            Entry e{st.text(0), st.text(1), 0, 0, 0};
            const matching::Interval i = matching::amount(p, e.value.toUtf8(), e.unit.toUtf8());
            if (!i.valid || !typicalAmount(p, e.value, e.unit, &e.typical))
                return;
            e.low = i.low;
            e.high = std::isinf(i.high) ? 1e300 : i.high;
            m_entries.push_back(e);
        });
    }
    // The amount of a record from its value and unit columns (a sale has
    // no unit): its lower end, upper end or typical amount; null where the
    // label says nothing the matching reads.
    enum Part { Low, High, Typical };
    QString sql(Part part, const QString &value, const QString &unit) const
    {
        if (m_entries.empty())
            return u("CAST(NULL AS DOUBLE PRECISION)");
        QString s = m_pair == Pair::Rent ? u("CASE %1 || '|' || %2").arg(label(value), label(unit))
                                         : u("CASE %1").arg(label(value));
        for (const Entry &e : m_entries) {
            const double v = part == Low ? e.low : part == High ? e.high : e.typical;
            s += u(" WHEN %1 THEN %2")
                     .arg(literal(m_pair == Pair::Rent ? e.value + QLatin1Char('|') + e.unit : e.value), number(v));
        }
        return s + u(" END");
    }

private:
    struct Entry {
        QString value, unit;
        double low, high, typical;
    };
    Pair m_pair;
    std::vector<Entry> m_entries;
};

Reading::Reading(Connection &c) : m_connection(c) {}
Reading::~Reading() = default;

const AmountScale &Reading::scale(Pair p)
{
    auto &s = m_scales[p];
    if (!s)
        s = std::make_unique<AmountScale>(*this, p);
    return *s;
}

namespace {

// --- what fits: district, category and rent or price, as the matching finds them fitting

// The columns of one side of a pair that the fit compares: district,
// category, the rent's or price's label and the rent's unit ('' for a
// price), each qualified by its table.
struct Columns {
    QString district, category, value, unit;
};
Columns columnsOf(Pair p, Side side, const QString &table)
{
    const auto &a = matching::attributes(p);
    const bool house = side == Side::Listing;
    auto col = [&](const matching::AttributeDef &d, bool unit) {
        const QString c = unit ? (house ? d.listingUnit : d.wishUnit) : (house ? d.listingColumn : d.wishColumn);
        return c.isEmpty() ? u("''") : table + QLatin1Char('.') + q(c);
    };
    return {col(a[matching::District], false), col(a[matching::Category], false), col(a[matching::Money], false),
            col(a[matching::Money], true)};
}
// The labels as grouped: district and category as compared, the amount's
// label and unit trimmed.
QString groupedLabels(const Columns &c)
{
    return u("%1 AS d, %2 AS k, %3 AS v, %4 AS u").arg(wish(c.district), wish(c.category), label(c.value), label(c.unit));
}

// One side of a pair as compared: its district, category and the two ends
// of its amount (each null for "any").
struct Wish {
    QString district, category, low, high;
};
// A record's own, from its columns.
Wish wishOf(const AmountScale &scale, const Columns &c)
{
    return {wish(c.district), wish(c.category), scale.sql(AmountScale::Low, c.value, c.unit),
            scale.sql(AmountScale::High, c.value, c.unit)};
}
// A group's, from the grouped labels of `alias` (its amount read once a group).
QString selectAmounts(const AmountScale &scale, const QString &alias)
{
    return u("%1.d, %1.k, %2 AS lo, %3 AS hi")
        .arg(alias, scale.sql(AmountScale::Low, alias + u(".v"), alias + u(".u")),
             scale.sql(AmountScale::High, alias + u(".v"), alias + u(".u")));
}
Wish wishColumns(const QString &alias)
{
    return {alias + u(".d"), alias + u(".k"), alias + u(".lo"), alias + u(".hi")};
}

// A house and a client fit where neither district, category nor amount
// misses: equal, or either side blank or "不限" (the matching's unknown),
// and the amounts overlapping.
QString fits(const Wish &a, const Wish &b)
{
    return u("(%1 IS NULL OR %2 IS NULL OR %1 = %2) AND (%3 IS NULL OR %4 IS NULL OR %3 = %4) AND "
             "(%5 IS NULL OR %6 IS NULL OR (%5 < %8 AND %6 < %7))")
        .arg(a.district, b.district, a.category, b.category, a.low, b.low, a.high, b.high);
}

// No free record of the other side fits `w`, a record of side `side`. The
// other side's free records are read once: what they ask for, without
// repeats, with the ends of their amounts.
QString nobodyFits(const AmountScale &scale, Pair p, Side side, const Wish &w)
{
    const bool house = side == Side::Listing;
    const Subject other = house ? clientSubject(p) : houseSubject(p);
    const QString table = q(daily::tableOf(other));
    return u("NOT EXISTS (SELECT 1 FROM (SELECT DISTINCT %1 FROM (SELECT DISTINCT %2 FROM %3 WHERE %4) h) f WHERE %5)")
        .arg(selectAmounts(scale, u("h")), groupedLabels(columnsOf(p, daily::sideOf(other), table)), table,
             isFree(table, other), fits(wishColumns(u("f")), w));
}

// The unfitted view's columns: the clients of each pair, then the houses.
struct UnfittedColumn {
    Pair pair;
    Side side;
};
const UnfittedColumn UnfittedColumns[] = {
    {Pair::Rent, Side::Client}, {Pair::Sale, Side::Client}, {Pair::Rent, Side::Listing}, {Pair::Sale, Side::Listing}};

Aggregate unfittedAggregate(const AmountScale &scale, const Period &p, const UnfittedColumn &col)
{
    const Subject s = daily::subjectOf(col.pair, col.side);
    const QString table = q(daily::tableOf(s));
    // the records grouped by what they ask for (each group's amount read
    // once, its labels kept so that no two groups merge), then each group
    // tested once
    return {u("SELECT x.d, SUM(x.n) FROM (SELECT DISTINCT %1, g.v, g.u, g.n FROM (SELECT %2, COUNT(*) AS n FROM %3 "
              "WHERE %4 AND %5 GROUP BY 1, 2, 3, 4) g) x WHERE %6 GROUP BY x.d")
                .arg(selectAmounts(scale, u("g")), groupedLabels(columnsOf(col.pair, col.side, table)), table,
                     isFree(table, s), inPeriod(table + QLatin1Char('.') + q(dateColumn(s))),
                     nobodyFits(scale, col.pair, col.side, wishColumns(u("x")))),
            periodParams(p.from, p.to)};
}

// --- the views' aggregates ------------------------------------------------------------------

Aggregate registrationsAggregate(const Period &p)
{
    QStringList parts;
    for (int i = 0; i < 4; ++i) {
        const Subject s = Registers[i];
        const QString date = q(dateColumn(s));
        parts << u("SELECT %1, %2, COUNT(*) FROM %3 WHERE %4 GROUP BY 1, 2")
                     .arg(i)
                     .arg(monthOf(date), q(daily::tableOf(s)), inPeriod(date));
    }
    return {parts.join(u(" UNION ALL ")), periodParams(p.from, p.to)};
}

Aggregate housesAggregate(const Period &p, const Options &o)
{
    const Subject s = houseSubject(o.pair);
    const QString table = q(daily::tableOf(s));
    QString sql = u("SELECT %1, CASE WHEN %2 THEN 0 ELSE 1 END, COUNT(*) FROM %3 WHERE %4")
                      .arg(label(q(u("房产地域"))), isFree(table, s), table, inPeriod(q(dateColumn(s))));
    Query::Params params = periodParams(p.from, p.to);
    if (!o.category.isEmpty())
        sql += u(" AND %1 = %2").arg(label(q(u("房产类别"))), added(params, u("leibie"), o.category));
    return {sql + u(" GROUP BY 1, 2"), params};
}

QString typicalOf(const AmountScale &scale, Pair p, const QString &table)
{
    const Columns c = columnsOf(p, Side::Listing, table);
    return scale.sql(AmountScale::Typical, c.value, c.unit);
}

Aggregate amountsAggregate(const AmountScale &scale, const Period &p, Pair pair)
{
    const Subject s = houseSubject(pair);
    const QString table = q(daily::tableOf(s));
    const Columns c = columnsOf(pair, Side::Listing, table);
    // the houses grouped by district and label, each label's amount read once
    const QString typical = scale.sql(AmountScale::Typical, u("y.v"), u("y.u"));
    return {u("SELECT y.d, %1, SUM(y.n) FROM (SELECT %2 AS d, %3 AS v, %4 AS u, COUNT(*) AS n FROM %5 WHERE %6 "
              "GROUP BY 1, 2, 3) y WHERE %1 IS NOT NULL GROUP BY 1, 2 ORDER BY 1, 2")
                .arg(typical, label(c.district), label(c.value), label(c.unit), table, inPeriod(q(dateColumn(s)))),
            periodParams(p.from, p.to)};
}

QString money(const QString &column) { return u("COALESCE(CAST(NULLIF(TRIM(%1), '') AS DOUBLE PRECISION), 0)").arg(column); }

Aggregate dealsAggregate(const Period &p)
{
    const QString day = q(u("成交日期"));
    return {u("SELECT %1, %2, COUNT(*), SUM(%3 + %4) FROM %5 WHERE COALESCE(%6, 0) = 0 AND %7 GROUP BY 1, 2")
                .arg(monthOf(day), q(u("配对")), money(q(u("房方佣金"))), money(q(u("客户佣金"))), q(u("成交记录")),
                     q(u("已取消")), inPeriod(day)),
            periodParams(p.from, p.to)};
}

// The part of the period in one month of it.
Period monthPart(const Period &p, const QDate &month)
{
    return {std::max(p.from, month), std::min(p.to, month.addMonths(1).addDays(-1))};
}

int pairIndex(Pair p) { return p == Pair::Rent ? 0 : 1; }

// The months of the period as rows of `columns` zeros, with a total row.
Table monthTable(const Period &p, QStringList titles, int columns, bool total)
{
    Table t;
    t.titles = std::move(titles);
    for (const QDate &m : monthsOf(p))
        t.rows << Table::Row{monthLabel(m), QList<double>(columns, 0)};
    if (total) {
        t.rows << Table::Row{u("合计"), QList<double>(columns, 0)};
        t.hasTotal = true;
    }
    return t;
}
int monthRow(const Period &p, const QString &yearMonth)
{
    const QDate m = QDate::fromString(yearMonth + u("-01"), u("yyyy-MM-dd"));
    const QDate first(p.from.year(), p.from.month(), 1);
    if (!m.isValid() || m < first)
        return -1;
    return (m.year() - first.year()) * 12 + m.month() - first.month();
}
void addTotals(Table &t)
{
    if (!t.hasTotal)
        return;
    Table::Row &total = t.rows.last();
    for (int r = 0; r + 1 < t.rows.size(); ++r)
        for (int c = 0; c < total.values.size(); ++c)
            total.values[c] += t.rows[r].values[c];
}

// Rows by district: the districts found, in the registers' order.
Table districtTable(QStringList titles, const std::map<QString, QList<double>> &byDistrict, int columns, bool total)
{
    Table t;
    t.titles = std::move(titles);
    QStringList found;
    for (const auto &[d, v] : byDistrict)
        found << d;
    for (const QString &d : orderedDistricts(found))
        t.rows << Table::Row{districtLabel(d), byDistrict.at(d)};
    if (total) {
        t.rows << Table::Row{u("合计"), QList<double>(columns, 0)};
        t.hasTotal = true;
        addTotals(t);
    }
    return t;
}

QString takenTitle(Pair p) { return p == Pair::Rent ? u("已租出") : u("已售出"); }
QString amountTitle(Pair p) { return p == Pair::Rent ? u("(元/月)") : u("(元)"); }
}

// --- outside ----------------------------------------------------------------------------------

QStringList periodChoiceNames() { return {u("本月"), u("上月"), u("本年"), u("自选日期")}; }

Period periodOf(PeriodChoice choice, const QDate &today, const QDate &from, const QDate &to)
{
    const QDate month(today.year(), today.month(), 1);
    switch (choice) {
    case PeriodChoice::ThisMonth: return {month, month.addMonths(1).addDays(-1)};
    case PeriodChoice::LastMonth: return {month.addMonths(-1), month.addDays(-1)};
    case PeriodChoice::ThisYear: return {QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)};
    case PeriodChoice::Chosen: break;
    }
    return from <= to ? Period{from, to} : Period{to, from};
}

QString viewName(View v)
{
    switch (v) {
    case View::Registrations: return u("登记趋势");
    case View::Houses: return u("房源分布");
    case View::Amounts: return u("租金与房价");
    case View::Deals: return u("成交与佣金");
    case View::Unfitted: return u("无匹配记录");
    }
    return {};
}

QString Table::text(int row, int column) const
{
    const Row &r = rows.at(row);
    if (column == 0)
        return r.label;
    return daily::moneyText(r.values.value(column - 1));
}

bool typicalAmount(Pair pair, const QString &value, const QString &unit, double *out)
{
    const matching::Interval i = matching::amount(pair, value.toUtf8(), unit.toUtf8());
    if (!i.valid)
        return false;
    bool plain = false;
    value.trimmed().toDouble(&plain);
    if (std::isinf(i.high) || plain)
        *out = i.low;
    else
        *out = (i.low + i.high) / 2;
    return true;
}

double quantile(const QList<QPair<double, qint64>> &ascending, double q)
{
    qint64 n = 0;
    for (const auto &[v, count] : ascending)
        n += count;
    if (n == 0)
        return 0;
    const double pos = q * double(n - 1);
    const qint64 below = qint64(std::floor(pos));
    const double frac = pos - double(below);
    // the value at a 0-based position of the ordered values
    auto at = [&](qint64 k) {
        qint64 seen = 0;
        for (const auto &[v, count] : ascending) {
            seen += count;
            if (k < seen)
                return v;
        }
        return ascending.last().first;
    };
    const double a = at(below);
    return frac > 0 ? a + frac * (at(below + 1) - a) : a;
}

Table figures(Connection &c, View v, const Period &p, const Options &o)
{
    Reading r(c);
    return figures(r, v, p, o);
}

Table figures(Reading &r, View v, const Period &p, const Options &o)
{
    switch (v) {
    case View::Registrations: {
        Table t = monthTable(p, {u("月份"), u("出租房"), u("出售房"), u("求租人"), u("求购人")}, 4, true);
        eachRow(r, registrationsAggregate(p), [&](const ::Statement &st) {
            const int row = monthRow(p, st.text(1));
            if (row >= 0 && row < t.chartRows())
                t.rows[row].values[int(st.integer(0))] += cellNumber(st, 2);
        });
        addTotals(t);
        return t;
    }
    case View::Houses: {
        std::map<QString, QList<double>> byDistrict;
        eachRow(r, housesAggregate(p, o), [&](const ::Statement &st) {
            QList<double> &row = byDistrict.try_emplace(st.text(0), QList<double>(3, 0)).first->second;
            row[int(st.integer(1))] += cellNumber(st, 2);
            row[2] += cellNumber(st, 2);
        });
        return districtTable({u("地域"), u("空闲"), takenTitle(o.pair), u("合计")}, byDistrict, 3, true);
    }
    case View::Amounts: {
        const AmountScale &scale = r.scale(o.pair);
        std::map<QString, QList<QPair<double, qint64>>> byDistrict;
        eachRow(r, amountsAggregate(scale, p, o.pair), [&](const ::Statement &st) {
            byDistrict[st.text(0)] << qMakePair(cellNumber(st, 1), st.integer(2));
        });
        std::map<QString, QList<double>> rows;
        for (auto &[d, values] : byDistrict) {
            std::sort(values.begin(), values.end());
            qint64 n = 0;
            for (const auto &[value, count] : values)
                n += count;
            rows[d] = {double(n), values.first().first, quantile(values, 0.25), quantile(values, 0.5),
                       quantile(values, 0.75), values.last().first};
        }
        const QString unit = amountTitle(o.pair);
        return districtTable({u("地域"), u("套数"), u("最低") + unit, u("下四分位") + unit, u("中位数") + unit,
                              u("上四分位") + unit, u("最高") + unit},
                             rows, 6, false);
    }
    case View::Deals: {
        Table t = monthTable(p, {u("月份"), u("出租成交"), u("出售成交"), u("出租佣金(元)"), u("出售佣金(元)"), u("佣金合计(元)")},
                             5, true);
        eachRow(r, dealsAggregate(p), [&](const ::Statement &st) {
            const int row = monthRow(p, st.text(0));
            if (row < 0 || row >= t.chartRows())
                return;
            const int pair = st.text(1) == daily::pairName(Pair::Sale) ? 1 : 0;
            QList<double> &values = t.rows[row].values;
            values[pair] += cellNumber(st, 2);
            values[2 + pair] += cellNumber(st, 3);
            values[4] += cellNumber(st, 3);
        });
        addTotals(t);
        return t;
    }
    case View::Unfitted: {
        std::map<QString, QList<double>> byDistrict;
        for (Pair pair : Pairs) {
            const AmountScale &scale = r.scale(pair);
            for (int i = 0; i < 4; ++i) {
                if (UnfittedColumns[i].pair != pair)
                    continue;
                eachRow(r, unfittedAggregate(scale, p, UnfittedColumns[i]), [&](const ::Statement &st) {
                    // a client's blank wish or a house's blank district: any
                    const QString d = st.isNull(0) ? u("不限") : st.text(0);
                    byDistrict.try_emplace(d, QList<double>(4, 0)).first->second[i] += cellNumber(st, 1);
                });
            }
        }
        return districtTable({u("地域"), u("无房可配的求租人"), u("无房可配的求购人"), u("无人问津的出租房"), u("无人问津的出售房")},
                             byDistrict, 4, true);
    }
    }
    return {};
}

bool recordsBehind(Connection &c, View v, const Period &p, const Options &o, const Table &t, int row, int column,
                   Records *out)
{
    if (row < 0 || row >= t.chartRows() || column < 0 || column >= t.columnCount() - 1)
        return false;
    const QString rowLabel = t.rows[row].label;
    switch (v) {
    case View::Registrations: {
        const Subject s = Registers[column];
        const QString table = daily::tableOf(s);
        const Period part = monthPart(p, monthsOf(p).value(row));
        *out = {s, inPeriod(dateColumn(s)), periodParams(part.from, part.to)};
        return true;
    }
    case View::Houses: {
        if (column > 1)
            return false;
        const Subject s = houseSubject(o.pair);
        const QString table = daily::tableOf(s);
        Query::Params params = periodParams(p.from, p.to);
        QString sql = u("%1 and %2 = %3 and %4%5")
                          .arg(inPeriod(dateColumn(s)), label(u("房产地域")), added(params, u("diyu"), districtOfLabel(rowLabel)),
                               column == 0 ? QString() : u("NOT "), u("(") + isFree(table, s) + u(")"));
        if (!o.category.isEmpty())
            sql += u(" and %1 = %2").arg(label(u("房产类别")), added(params, u("leibie"), o.category));
        *out = {s, sql, params};
        return true;
    }
    case View::Amounts: {
        if (column != 0)
            return false;
        const Subject s = houseSubject(o.pair);
        const QString table = daily::tableOf(s);
        Reading r(c);
        const AmountScale &scale = r.scale(o.pair);
        Query::Params params = periodParams(p.from, p.to);
        const QString district = added(params, u("diyu"), districtOfLabel(rowLabel));
        *out = {s,
                u("%1 and %2 = %3 and %4 IS NOT NULL")
                    .arg(inPeriod(dateColumn(s)), label(u("房产地域")), district, typicalOf(scale, o.pair, table)),
                params};
        return true;
    }
    case View::Deals: {
        // the deals' count or commission of a pair: the houses of those deals
        if (column > 3)
            return false;
        const Pair pair = Pairs[column % 2];
        const Subject s = houseSubject(pair);
        const Period part = monthPart(p, monthsOf(p).value(row));
        *out = {s,
                u("%1 in (select %2 from %3 where %4 = %5 and COALESCE(%6, 0) = 0 and %7)")
                    .arg(q(daily::keyOf(s)), q(u("房号")), q(u("成交记录")), q(u("配对")),
                         literal(daily::pairName(pair)), q(u("已取消")), inPeriod(q(u("成交日期")))),
                periodParams(part.from, part.to)};
        return true;
    }
    case View::Unfitted: {
        const UnfittedColumn &col = UnfittedColumns[column];
        const Subject s = daily::subjectOf(col.pair, col.side);
        const QString table = daily::tableOf(s);
        Reading r(c);
        const AmountScale &scale = r.scale(col.pair);
        const Wish mine = wishOf(scale, columnsOf(col.pair, col.side, table));
        Query::Params params = periodParams(p.from, p.to);
        QString district;
        if (rowLabel == u("不限")) {
            district = mine.district + u(" IS NULL");
        } else {
            district = mine.district + u(" = ") + added(params, u("diyu"), rowLabel);
        }
        *out = {s,
                u("%1 and %2 and %3 and %4")
                    .arg(isFree(table, s), inPeriod(dateColumn(s)), district,
                         nobodyFits(scale, col.pair, col.side, mine)),
                params};
        return true;
    }
    }
    return false;
}
}
