/*
 * Judges how well a house fits a client, one attribute at a time, and turns the nine verdicts into
 * a score from 0 to 100. attributes and tables give the column names of each pair; judge
 * dispatches on the attribute's Compare kind to exact, district, step, money or substring
 * comparison. Range labels are parsed by parseRange into half-open intervals, rents are brought to
 * yuan a month through monthsFactor, and blank texts (empty or 不限) always yield Unknown. assess
 * and reasons run judge over every attribute for a pair, and isUntaken reads cross-references.
 */
#include "matching/rules.h"

#include "registers/choices.h"

#include <QRegularExpression>

#include <cmath>
#include <cstring>

namespace matching {

namespace {
using registers::choices::areas;
using registers::choices::floors;

// The labels in this file are UTF-8 literals.
QString u(const char *s) { return QString::fromUtf8(s); }

// The text without surrounding blanks (ASCII and the full-width space).
QByteArray trimmed(const char *text, int size)
{
    // Strips from both ends, alternating as needed: a text of a space, U+3000 and a tab around
    // "三室" trims to "三室"; a text of blanks only trims to empty.
    int b = 0, e = size;
    auto space = [&](int i) { return text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'; };
    auto wide = [&](int i) {   // U+3000, E3 80 80
        return i + 2 < e + 0 && uchar(text[i]) == 0xE3 && uchar(text[i + 1]) == 0x80 && uchar(text[i + 2]) == 0x80;
    };
    for (;;) {
        if (b < e && space(b))
            ++b;
        else if (b + 2 < e && wide(b))
            b += 3;
        else
            break;
    }
    for (;;) {
        if (e > b && space(e - 1))
            --e;
        else if (e - 3 >= b && uchar(text[e - 3]) == 0xE3 && uchar(text[e - 2]) == 0x80 && uchar(text[e - 1]) == 0x80)
            e -= 3;
        else
            break;
    }
    return QByteArray(text + b, e - b);
}
QByteArray trimmed(const QByteArray &t) { return trimmed(t.constData(), int(t.size())); }

// Half-open: [50, 70) and [70, 90) do not overlap, so a range ending where another begins misses
// them.
bool overlaps(const Interval &a, const Interval &b) { return a.low < b.high && b.low < a.high; }

// The items of a list of steps that an interval touches, as a range of
// their indexes; {-1, -1} when none.
std::pair<int, int> stepsOf(const Interval &v, const QVector<Interval> &items)
{
    // Returns the first and the last step overlapped, so a wide range can span several steps.
    int first = -1, last = -1;
    for (int i = 0; i < items.size(); ++i)
        if (overlaps(v, items[i])) {
            if (first < 0)
                first = i;
            last = i;
        }
    return {first, last};
}

QVector<Interval> intervalsOf(const QStringList &items)
{
    QVector<Interval> out;
    for (const QString &item : items)
        out << parseRange(item);
    return out;
}

const QVector<Interval> &stepIntervals(int attribute)
{
    // Built once, on first use, from the choice lists of the registers.
    static const QVector<Interval> area = intervalsOf(areas()), floor = intervalsOf(floors());
    return attribute == Area ? area : floor;
}

// Where a district lies on a three-by-three map of the town; suburbs and
// unknown names nowhere.
bool districtPlace(const QString &d, int *x, int *y)
{
    // Index i lies at column i % 3, row i / 3: 城东 (5) is at (2, 1), 城东南 (8) at (2, 2).
    static const QStringList map{u("城西北"), u("城北"), u("城东北"), u("城西"), u("城市中心"),
                                 u("城东"),   u("城西南"), u("城南"), u("城东南")};
    const int i = map.indexOf(d);
    if (i < 0)
        return false;
    *x = i % 3;
    *y = i / 3;
    return true;
}

Verdict judgeSteps(int attribute, int tolerance, const QByteArray &house, const QByteArray &wish)
{
    // An unreadable label on either side is Unknown rather than a miss.
    const Interval h = parseRange(QString::fromUtf8(house)), w = parseRange(QString::fromUtf8(wish));
    if (!h.valid || !w.valid)
        return Verdict::Unknown;
    if (overlaps(h, w))
        return Verdict::Fits;
    // A range that touches no step cannot be placed, so a non-overlapping pair with such a range
    // misses.
    const auto hs = stepsOf(h, stepIntervals(attribute)), ws = stepsOf(w, stepIntervals(attribute));
    if (hs.first < 0 || ws.first < 0)
        return Verdict::Misses;
    // The distance between the nearer ends: house on step 2, wish on step 0 gives gap 2, which
    // misses with the default tolerance 1; adjacent steps give gap 1 and are near.
    const int gap = hs.first > ws.second ? hs.first - ws.second : ws.first - hs.second;
    return gap <= tolerance ? Verdict::Near : Verdict::Misses;
}

Verdict judgeMoney(Pair pair, const Settings &s, const QByteArray &houseValue, const QByteArray &houseUnit,
                   const QByteArray &wishValue, const QByteArray &wishUnit)
{
    // A rent without its unit cannot be brought to yuan a month, so it is Unknown, not a miss.
    if (pair == Pair::Rent && (isBlank(houseUnit) || isBlank(wishUnit)))
        return Verdict::Unknown;
    const Interval h = amount(pair, houseValue, houseUnit), w = amount(pair, wishValue, wishUnit);
    if (!h.valid || !w.valid)
        return Verdict::Unknown;
    if (overlaps(h, w))
        return Verdict::Fits;
    // The wish widened by the tolerances: so much cheaper, so much dearer.
    const Interval wide{w.low * (100 - s.moneyBelowPercent) / 100, w.high * (100 + s.moneyAbovePercent) / 100, true};
    return overlaps(h, wide) ? Verdict::Near : Verdict::Misses;
}

QString withUnit(const QByteArray &value, const QByteArray &unit)
{
    // Value and unit are trimmed before joining, so a blank unit adds no trailing space.
    const QByteArray v = trimmed(value), un = trimmed(unit);
    if (un.isEmpty())
        return QString::fromUtf8(v);
    return QString::fromUtf8(v) + QLatin1Char(' ') + QString::fromUtf8(un);
}
}

// Unknown and any other value show as "?".
QString verdictSign(Verdict v)
{
    switch (v) {
    case Verdict::Fits: return u("✓");
    case Verdict::Near: return u("≈");
    case Verdict::Misses: return u("✗");
    case Verdict::Unknown: break;
    }
    return QStringLiteral("?");
}

const std::array<AttributeDef, AttributeCount> &attributes(Pair pair)
{
    // Column names in table order: only the rent has unit columns, and only for the money
    // attribute.
    static const std::array<AttributeDef, AttributeCount> rent{{
        {u("地域"), Compare::District, u("房产地域"), {}, u("期望房产地域"), {}},
        {u("类别"), Compare::Same, u("房产类别"), {}, u("期望房产类别"), {}},
        {u("套型"), Compare::Same, u("房间套型"), {}, u("期望房间套型"), {}},
        {u("面积"), Compare::Steps, u("房间面积"), {}, u("期望房屋面积"), {}},
        {u("楼层"), Compare::Steps, u("房间楼层"), {}, u("期望房间楼层"), {}},
        {u("装修"), Compare::Same, u("装修情况"), {}, u("期望装修情况"), {}},
        {u("权属"), Compare::Same, u("房产权属"), {}, u("期望房产权属"), {}},
        {u("路段"), Compare::Contains, u("所处路段"), {}, u("期望所处路段"), {}},
        {u("租金"), Compare::Money, u("租金"), u("租金单位"), u("期望租金"), u("期望租金单位")},
    }};
    static const std::array<AttributeDef, AttributeCount> sale{{
        {u("地域"), Compare::District, u("房产地域"), {}, u("期望房产区域"), {}},
        {u("类别"), Compare::Same, u("房产类别"), {}, u("期望房产类别"), {}},
        {u("套型"), Compare::Same, u("房间套型"), {}, u("期望房间类型"), {}},
        {u("面积"), Compare::Steps, u("房间面积"), {}, u("期望房屋面积"), {}},
        {u("楼层"), Compare::Steps, u("房间楼层"), {}, u("期望房间楼层"), {}},
        {u("装修"), Compare::Same, u("装修情况"), {}, u("期望装修情况"), {}},
        {u("权属"), Compare::Same, u("房产权属"), {}, u("期望房产权属"), {}},
        {u("路段"), Compare::Contains, u("所处路段"), {}, u("期望所处路段"), {}},
        {u("价格"), Compare::Money, u("出售价格"), {}, u("期望出售价格"), {}},
    }};
    return pair == Pair::Rent ? rent : sale;
}

const PairTables &tables(Pair pair)
{
    // Key and cross-reference columns of each register, used by rankingSql and rank.
    static const PairTables rent{u("出租房信息表"), u("出租房号"), u("获租人"), u("求租人信息表"), u("求租人号"), u("现租住房号")};
    static const PairTables sale{u("出售房信息表"), u("出购房号"), u("购买人"), u("求购人信息表"), u("求购人号"),
                                 u("现已购买的房号")};
    return pair == Pair::Rent ? rent : sale;
}

Interval parseRange(const QString &label)
{
    // Numbers are integers or decimals; "50-70" gives [50, 70), "150以上" [150, ∞), "100以下" [0,
    // 100), "3层" [3, 4).
    static const QRegularExpression number(QStringLiteral("\\d+(?:\\.\\d+)?"));
    const QString t = label.trimmed();
    QList<double> n;
    for (auto it = number.globalMatch(t); it.hasNext();)
        n << it.next().captured().toDouble();
    const bool below = t.contains(u("以下")), above = t.contains(u("以上"));
    // A range needs two ascending numbers with a dash after the first character; "70-50" or
    // "1-2以上" are invalid.
    if (n.size() == 2 && !below && !above && n[0] < n[1] && t.indexOf(QLatin1Char('-')) > 0)
        return {n[0], n[1], true};
    // No number, more than two numbers, or both 以下 and 以上 make the label unreadable.
    if (n.size() != 1 || (below && above))
        return {};
    if (below)
        return {0, n[0], true};
    if (above)
        return {n[0], std::numeric_limits<double>::infinity(), true};
    // A single number stands for the unit interval starting at it.
    return {n[0], n[0] + 1, true};
}

Interval amount(Pair pair, const QByteArray &value, const QByteArray &unit)
{
    Interval v = parseRange(QString::fromUtf8(value));
    // Sale prices are compared as written; only rents are scaled.
    if (!v.valid || pair == Pair::Sale)
        return v;
    // A rent of 100 元/天 becomes [3000, 3030) a month; an unknown unit makes the amount invalid.
    const double f = monthsFactor(QString::fromUtf8(unit));
    if (f <= 0)
        return {};
    v.low *= f;
    v.high *= f;
    return v;
}

double monthsFactor(const QString &unit)
{
    const QString t = unit.trimmed();
    if (t == u("元/天"))
        return 30;
    if (t == u("元/月"))
        return 1;
    if (t == u("元/半年"))
        return 1.0 / 6;
    if (t == u("元/年") || t == u("元/一年"))
        return 1.0 / 12;
    return 0;
}

bool isBlank(const char *text, int size)
{
    // Compares the trimmed text, so "  不限 " is blank too.
    const QByteArray t = trimmed(text, size);
    return t.isEmpty() || t == QByteArrayLiteral("不限");
}

Verdict judge(Pair pair, int attribute, const Settings &s, const QByteArray &listingValue,
              const QByteArray &listingUnit, const QByteArray &wishValue, const QByteArray &wishUnit)
{
    // A blank on either side is Unknown before the attribute's kind is looked at.
    if (isBlank(listingValue) || isBlank(wishValue))
        return Verdict::Unknown;
    const AttributeDef &a = attributes(pair)[attribute];
    const QByteArray house = trimmed(listingValue), wish = trimmed(wishValue);
    switch (a.compare) {
    case Compare::Same:
        // Exact byte equality after trimming; no case or width folding.
        return house == wish ? Verdict::Fits : Verdict::Misses;
    case Compare::District: {
        if (house == wish)
            return Verdict::Fits;
        int hx, hy, wx, wy;
        // Only orthogonal neighbours are near: 城东 and 城东南 are, 城市中心 and 城东北 (diagonal) are not;
        // suburbs never are.
        if (s.neighbouringDistricts && districtPlace(QString::fromUtf8(house), &hx, &hy) &&
            districtPlace(QString::fromUtf8(wish), &wx, &wy) && std::abs(hx - wx) + std::abs(hy - wy) == 1)
            return Verdict::Near;
        return Verdict::Misses;
    }
    case Compare::Steps:
        return judgeSteps(attribute, attribute == Area ? s.areaSteps : s.floorSteps, house, wish);
    case Compare::Money:
        return judgeMoney(pair, s, house, listingUnit, wish, wishUnit);
    case Compare::Contains:
        // Fits when the wish is a substring of the house's street, so "中山" fits "中山路".
        return house.contains(wish) ? Verdict::Fits : Verdict::Misses;
    }
    return Verdict::Unknown;
}

int score(const std::array<Verdict, AttributeCount> &verdicts, const Settings &s)
{
    // Negative weights count as 0, both in the total and in the sum.
    long long total = 0, sum = 0;
    for (int i = 0; i < AttributeCount; ++i) {
        const int w = qMax(0, s.weights[i]);
        total += w;
        switch (verdicts[i]) {
        case Verdict::Fits: sum += 2 * w; break;
        case Verdict::Near: sum += w; break;
        case Verdict::Misses: sum -= 2 * w; break;
        case Verdict::Unknown: break;
        }
    }
    // With the default weights (total 100), all fits give 100, all misses 0, and a sum of 100
    // gives (50 · 300 + 100) / 200 = 75.
    if (total == 0)
        return 50;
    // 50 + 25 * sum / total, rounded half up; sum lies in [-2 total, 2 total].
    return int((50 * (2 * total + sum) + total) / (2 * total));
}

Assessment assess(Pair pair, const Settings &s, const Texts &listing, const Texts &client)
{
    // The listing's texts always go first, matching rank's argument order, so both sides score a
    // pair alike.
    Assessment out;
    for (int i = 0; i < AttributeCount; ++i)
        out.verdicts[i] = judge(pair, i, s, listing.value[i], listing.unit[i], client.value[i], client.unit[i]);
    out.score = score(out.verdicts, s);
    return out;
}

std::array<Reason, AttributeCount> reasons(Pair pair, const Settings &s, const Texts &listing, const Texts &client)
{
    // Each reason carries the verdict together with both texts as the staff read them, each value
    // joined to its unit.
    std::array<Reason, AttributeCount> out;
    for (int i = 0; i < AttributeCount; ++i) {
        out[i].verdict = judge(pair, i, s, listing.value[i], listing.unit[i], client.value[i], client.unit[i]);
        out[i].listing = withUnit(listing.value[i], listing.unit[i]);
        out[i].wish = withUnit(client.value[i], client.unit[i]);
    }
    return out;
}

bool isUntaken(const QByteArray &crossReference)
{
    // Only an empty text or one reading as the integer 0 is untaken; any other text, number or
    // not, counts as taken.
    const QByteArray t = trimmed(crossReference);
    if (t.isEmpty())
        return true;
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok);
    return ok && v == 0;
}
}
