// The judgement of a house against a client, attribute by attribute: every
// range label of the lists read as its interval, rent units brought to a
// month, blanks and "不限" as unknown, each tolerance at its edge, and the
// score that follows the verdicts.
#include "matching/rules.h"
#include "registers/choices.h"

#include <QtTest>

#include <limits>

using namespace matching;

// Registers Verdict with Qt's meta-type system; without it QTest::addColumn<Verdict> and
// QFETCH(Verdict, ...) in tolerances_data and tolerances would not compile.
Q_DECLARE_METATYPE(matching::Verdict)

namespace {
// Stands for the missing upper bound of the "以上" labels. In the invalid rows of rangeLabels_data
// it only fills the column, because those bounds are never compared.
const double Open = std::numeric_limits<double>::infinity();

// Turns the UTF-8 literals of this file into the QByteArray texts that judge takes.
QByteArray b(const char *s) { return QByteArray(s); }

// A rent-seeker's or buyer's wish and a house, for one attribute.
Verdict verdictOf(Pair pair, int attribute, const Settings &s, const char *house, const char *houseUnit,
                  const char *wish, const char *wishUnit)
{
    // judge takes the house's value and unit first, then the wish's value and unit; this wrapper
    // keeps that order.
    return judge(pair, attribute, s, b(house), b(houseUnit), b(wish), b(wishUnit));
}
}

class TestMatchingRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every item of every range list, in the lists' order, against the
    // interval it stands for; and a few texts that are no range.
    void rangeLabels_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<bool>("valid");
        // Pairs each choice list with its expected intervals, written in the same order as the
        // list so that index i of one matches index i of the other.
        const struct {
            QStringList items;
            QList<QPair<double, double>> expected;
        } lists[] = {
            {registers::choices::areas(), {{0, 50}, {50, 70}, {70, 90}, {90, 110}, {110, 150}, {150, Open}}},
            {registers::choices::floors(),
             {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}, {8, Open}}},
            {registers::choices::rents(),
             {{0, 100}, {100, 300}, {300, 500}, {500, 700}, {700, 1000}, {1000, 3000}, {3000, 5000}, {5000, 7000},
              {7000, 9000}, {9000, 10000}, {10000, Open}}},
            {registers::choices::prices(),
             {{0, 10000}, {10000, 20000}, {20000, 40000}, {40000, 60000}, {60000, 80000}, {80000, 100000},
              {100000, Open}}},
        };
        for (const auto &l : lists) {
            // Comparing the sizes first makes a list that gains or loses an item fail here,
            // instead of reading past the end of the expected intervals.
            QCOMPARE(l.items.size(), l.expected.size());
            for (int i = 0; i < l.items.size(); ++i)
                QTest::addRow("%s", qPrintable(l.items[i])) << l.items[i] << l.expected[i].first << l.expected[i].second << true;
        }
        // Rows with valid false still need low and high to fill the columns, but rangeLabels skips
        // comparing them.
        QTest::newRow("blank") << QString() << 0.0 << Open << false;
        QTest::newRow("不限") << QStringLiteral("不限") << 0.0 << Open << false;
        QTest::newRow("words") << QStringLiteral("面议") << 0.0 << Open << false;
        // A label whose first number is above its second is rejected rather than read as 500 to
        // 700.
        QTest::newRow("reversed range") << QStringLiteral("700-500") << 0.0 << Open << false;
    }
    void rangeLabels()
    {
        QFETCH(QString, label);
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(bool, valid);
        const Interval i = parseRange(label);
        QCOMPARE(i.valid, valid);
        if (valid) {
            QCOMPARE(i.low, low);
            QCOMPARE(i.high, high);
        }
    }

    // Every unit of the lists, the older "元/一年" that early registrations
    // stored, and texts that are no unit.
    void rentUnits_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<double>("perMonth");
        // The factors follow the order of rentUnits() and multiply a rent to give a monthly one;
        // for example, a factor of 1/12 turns 6000 a year into 500 a month.
        const QList<double> expected{30, 1, 1.0 / 6, 1.0 / 12};
        const QStringList units = registers::choices::rentUnits();
        QCOMPARE(units.size(), expected.size());
        for (int i = 0; i < units.size(); ++i)
            QTest::addRow("%s", qPrintable(units[i])) << units[i] << expected[i];
        QTest::newRow("元/一年") << QStringLiteral("元/一年") << 1.0 / 12;
        // A blank or "不限" unit yields a factor of 0, which judge treats as a unit it cannot
        // compare.
        QTest::newRow("blank") << QString() << 0.0;
        QTest::newRow("不限") << QStringLiteral("不限") << 0.0;
    }
    void rentUnits()
    {
        QFETCH(QString, unit);
        QFETCH(double, perMonth);
        QCOMPARE(monthsFactor(unit), perMonth);
    }

    // A blank, null, spaces or "不限" on either side is unknown, for every
    // attribute of both pairs, even where the other side holds a value that
    // would fit itself.
    void blanksAreUnknown_data()
    {
        QTest::addColumn<int>("pair");
        QTest::addColumn<int>("attribute");
        QTest::addColumn<QByteArray>("blank");
        QTest::addColumn<bool>("onTheHouse");
        // Holds a null array, an empty one, spaces only, and "不限" with and without padding, so the
        // test requires trimming before the check for a blank.
        const QByteArray blanks[] = {QByteArray(), b(""), b("  "), b("不限"), b(" 不限 ")};
        // Builds one row for each combination of pair, attribute, blank and side: 2 ×
        // AttributeCount × 5 × 2 rows.
        for (Pair pair : {Pair::Rent, Pair::Sale})
            for (int a = 0; a < AttributeCount; ++a)
                for (const QByteArray &blank : blanks)
                    for (bool house : {true, false})
                        QTest::addRow("%s %s '%s' on the %s", pair == Pair::Rent ? "rent" : "sale",
                                      qPrintable(attributes(pair)[a].title), blank.constData(), house ? "house" : "wish")
                            << int(pair) << a << blank << house;
    }
    void blanksAreUnknown()
    {
        QFETCH(int, pair);
        QFETCH(int, attribute);
        QFETCH(QByteArray, blank);
        QFETCH(bool, onTheHouse);
        // A value that fits itself on this attribute.
        const QByteArray values[AttributeCount] = {b("城东"), b("高层楼"), b("中套"), b("70-90 平方米"), b("3层"),
                                                   b("中等装修"), b("个人产权"), b("人民路"),
                                                   Pair(pair) == Pair::Rent ? b("500-700") : b("20000-40000")};
        // Only rent money carries a unit. Every other attribute gets an empty unit on both sides,
        // so an Unknown there cannot come from the unit.
        const QByteArray unit = Pair(pair) == Pair::Rent && attribute == Money ? b("元/月") : QByteArray();
        // The values array is indexed by attribute number, so its order must follow the attribute
        // indices; money is the last entry and depends on the pair.
        const QByteArray &v = values[attribute];
        // Establishes that the value matches itself, so the later Unknown can only be caused by
        // the blank.
        QCOMPARE(judge(Pair(pair), attribute, Settings{}, v, unit, v, unit), Verdict::Fits);
        const Verdict got = onTheHouse ? judge(Pair(pair), attribute, Settings{}, blank, unit, v, unit)
                                       : judge(Pair(pair), attribute, Settings{}, v, unit, blank, unit);
        QCOMPARE(got, Verdict::Unknown);
    }

    // A rent without its unit on either side cannot be compared.
    void rentWithoutUnitIsUnknown()
    {
        const Settings s;
        // The house gives no unit, so the two rents cannot be brought to a common period even
        // though the ranges are identical.
        QCOMPARE(verdictOf(Pair::Rent, Money, s, "500-700", "", "500-700", "元/月"), Verdict::Unknown);
        QCOMPARE(verdictOf(Pair::Rent, Money, s, "500-700", "元/月", "500-700", "不限"), Verdict::Unknown);
        // A unit that is not in the list gives Unknown just as a missing one does.
        QCOMPARE(verdictOf(Pair::Rent, Money, s, "500-700", "元/周", "500-700", "元/月"), Verdict::Unknown);
    }

    // Each tolerance just inside, at and just outside its edge, and the
    // comparisons across rent units.
    void tolerances_data()
    {
        QTest::addColumn<int>("pair");
        QTest::addColumn<int>("attribute");
        // One setting only, such as "below=31"; tolerances parses it and rejects any name it does
        // not know.
        QTest::addColumn<QString>("setting");   // name=value, or empty for the defaults
        QTest::addColumn<QString>("house");
        QTest::addColumn<QString>("houseUnit");
        QTest::addColumn<QString>("wish");
        QTest::addColumn<QString>("wishUnit");
        QTest::addColumn<Verdict>("expected");
        // Builds a rent-money row for the rent pair, with the unit given on each side.
        auto rent = [](const char *name, const char *setting, const char *house, const char *hu, const char *wish,
                       const char *wu, Verdict v) {
            QTest::newRow(name) << int(Pair::Rent) << int(Money) << QString::fromUtf8(setting) << QString::fromUtf8(house)
                                << QString::fromUtf8(hu) << QString::fromUtf8(wish) << QString::fromUtf8(wu) << v;
        };
        // Builds a row for any other pair and attribute; both units are left empty.
        auto other = [](const char *name, Pair pair, int attribute, const char *setting, const char *house,
                        const char *wish, Verdict v) {
            QTest::newRow(name) << int(pair) << attribute << QString::fromUtf8(setting) << QString::fromUtf8(house)
                                << QString() << QString::fromUtf8(wish) << QString() << v;
        };
        // Cheaper than the wish: near down to the lower bound less 20 %.
        rent("rent 20% below: 700-1000 for 1000-3000", "", "700-1000", "元/月", "1000-3000", "元/月", Verdict::Near);
        // Reducing 1000 by 20 % gives 800, and a house whose top is 700 does not reach it.
        rent("rent 20% below: 500-700 for 1000-3000", "", "500-700", "元/月", "1000-3000", "元/月", Verdict::Misses);
        // Reducing 1000 by 31 % gives 690, which the house's top of 700 reaches.
        rent("rent 31% below reaches 700", "below=31", "500-700", "元/月", "1000-3000", "元/月", Verdict::Near);
        // Reducing 1000 by 30 % gives exactly 700. The expected Misses shows that only touching
        // the edge is not near.
        rent("rent 30% below touches 700", "below=30", "500-700", "元/月", "1000-3000", "元/月", Verdict::Misses);
        rent("rent 0% below", "below=0", "700-1000", "元/月", "1000-3000", "元/月", Verdict::Misses);
        // Dearer than the wish: near up to the upper bound and 5 %.
        rent("rent 5% above: 300-500 for 100-300", "", "300-500", "元/月", "100-300", "元/月", Verdict::Near);
        // With no allowance above, a range that starts at the wish's top of 300 still misses, so
        // touching is not enough for Fits either.
        rent("rent 0% above", "above=0", "300-500", "元/月", "100-300", "元/月", Verdict::Misses);
        // 300 plus 5 % is 315, and this house starts at 500.
        rent("rent 5% above: 500-700 for 100-300", "", "500-700", "元/月", "100-300", "元/月", Verdict::Misses);
        // 300 plus 66 % is 498, just below the house's lower bound of 500.
        rent("rent 66% above falls short of 500", "above=66", "500-700", "元/月", "100-300", "元/月", Verdict::Misses);
        // 300 plus 67 % is 501, which passes 500, so the house counts as near.
        rent("rent 67% above reaches 500", "above=67", "500-700", "元/月", "100-300", "元/月", Verdict::Near);
        // Across units: a year's rent, the older year unit, a day's rent.
        rent("year against month", "", "5000-7000", "元/年", "500-700", "元/月", Verdict::Fits);
        // With "元/一年" at 1/12, 5000-7000 a year becomes about 417-583 a month, which overlaps
        // 500-700.
        rent("older year against month", "", "5000-7000", "元/一年", "500-700", "元/月", Verdict::Fits);
        rent("older year against year", "", "7000-9000", "元/一年", "7000-9000", "元/年", Verdict::Fits);
        rent("half year against month", "", "3000-5000", "元/半年", "500-700", "元/月", Verdict::Fits);
        rent("half year against month, far", "", "9000-10000", "元/半年", "100-300", "元/月", Verdict::Misses);
        rent("day against month", "", "100以下", "元/天", "3000-5000", "元/月", Verdict::Near);
        rent("day against month, fits", "", "100-300", "元/天", "5000-7000", "元/月", Verdict::Fits);
        // The house starts at 10000, exactly where the wish ends. That touch gives only Near, and
        // it falls within the 5 % allowance above.
        rent("open-ended wish", "", "10000以上", "元/月", "9000-10000", "元/月", Verdict::Near);
        // Prices: the same percentages, no units.
        other("price 20% below", Pair::Sale, Money, "", "10000-20000", "20000-40000", Verdict::Near);
        other("price 0% below", Pair::Sale, Money, "below=0", "10000-20000", "20000-40000", Verdict::Misses);
        // 40000 plus 5 % is 42000, and this house begins at 40000.
        other("price 5% above", Pair::Sale, Money, "", "40000-60000", "20000-40000", Verdict::Near);
        other("price far above", Pair::Sale, Money, "", "60000-80000", "20000-40000", Verdict::Misses);
        other("price open-ended", Pair::Sale, Money, "", "100000以上", "80000-100000", Verdict::Near);
        // Areas and floors: one step of the list either way.
        other("area one step", Pair::Rent, Area, "", "90-110 平方米", "70-90 平方米", Verdict::Near);
        other("area two steps", Pair::Rent, Area, "", "110-150 平方米", "70-90 平方米", Verdict::Misses);
        other("area two steps allowed", Pair::Rent, Area, "area=2", "110-150 平方米", "70-90 平方米", Verdict::Near);
        other("area no step", Pair::Sale, Area, "area=0", "90-110 平方米", "70-90 平方米", Verdict::Misses);
        // 150 and above sits next to 110-150 at the end of the list, so an open-ended label counts
        // its steps like any other.
        other("area open ends", Pair::Sale, Area, "", "150平方米以上", "110-150 平方米", Verdict::Near);
        other("area same", Pair::Sale, Area, "", "50平方米以下", "50平方米以下", Verdict::Fits);
        other("floor one step", Pair::Rent, Floor, "", "4层", "3层", Verdict::Near);
        other("floor two steps", Pair::Rent, Floor, "", "5层", "3层", Verdict::Misses);
        other("floor no step", Pair::Rent, Floor, "floor=0", "4层", "3层", Verdict::Misses);
        // "8层" reads as 8 to 9 and "8层以上" as 8 and up, so the two overlap and the result is Fits.
        other("floor 8 in 8 and above", Pair::Sale, Floor, "", "8层", "8层以上", Verdict::Fits);
        other("floor 7 by 8 and above", Pair::Sale, Floor, "", "7层", "8层以上", Verdict::Near);
        other("floor 6 by 8 and above", Pair::Sale, Floor, "", "6层", "8层以上", Verdict::Misses);
        // Districts: neighbours on the town's map are near.
        other("district same", Pair::Rent, District, "", "城东", "城东", Verdict::Fits);
        other("district 城东 by 城东南", Pair::Rent, District, "", "城东南", "城东", Verdict::Near);
        other("district 城北 by 城西北", Pair::Sale, District, "", "城北", "城西北", Verdict::Near);
        // The centre counts as near to 城东 here, but row 213 shows it does not count as near to
        // 城东南.
        other("district 城东 by centre", Pair::Rent, District, "", "城市中心", "城东", Verdict::Near);
        other("district corner by centre", Pair::Rent, District, "", "城市中心", "城东南", Verdict::Misses);
        other("district opposite", Pair::Rent, District, "", "城西", "城东", Verdict::Misses);
        other("district suburbs", Pair::Rent, District, "", "城郊区", "城东", Verdict::Misses);
        // Turning the neighbour rule off leaves only an exact district match as a fit.
        other("district neighbours off", Pair::Rent, District, "districts=0", "城东南", "城东", Verdict::Misses);
        // Labels and the street.
        other("label same", Pair::Rent, Layout, "", "中套", "中套", Verdict::Fits);
        other("label other", Pair::Rent, Layout, "", "大套", "中套", Verdict::Misses);
        // The street fits when the house's text contains the wish; row 221 shows the wish is
        // trimmed first.
        other("street found", Pair::Sale, Street, "", "人民路128号", "人民路", Verdict::Fits);
        other("street found, padded wish", Pair::Sale, Street, "", "人民路128号", " 人民路 ", Verdict::Fits);
        other("street not found", Pair::Sale, Street, "", "解放路3号", "人民路", Verdict::Misses);
    }
    void tolerances()
    {
        QFETCH(int, pair);
        QFETCH(int, attribute);
        QFETCH(QString, setting);
        QFETCH(QString, house);
        QFETCH(QString, houseUnit);
        QFETCH(QString, wish);
        QFETCH(QString, wishUnit);
        QFETCH(Verdict, expected);
        // Starts from the default Settings and changes at most the one field that the row names.
        Settings s;
        if (!setting.isEmpty()) {
            const QString name = setting.section(QLatin1Char('='), 0, 0);
            // Everything after the first '=' is read as an integer; text that is not a number
            // becomes 0.
            const int value = setting.section(QLatin1Char('='), 1).toInt();
            if (name == QLatin1String("below"))
                s.moneyBelowPercent = value;
            else if (name == QLatin1String("above"))
                s.moneyAbovePercent = value;
            else if (name == QLatin1String("area"))
                s.areaSteps = value;
            else if (name == QLatin1String("floor"))
                s.floorSteps = value;
            else if (name == QLatin1String("districts"))
                s.neighbouringDistricts = value != 0;
            else
                QFAIL(qPrintable(setting));
        }
        QCOMPARE(judge(Pair(pair), attribute, s, house.toUtf8(), houseUnit.toUtf8(), wish.toUtf8(), wishUnit.toUtf8()),
                 expected);
    }

    // The score follows the verdicts and the weights: unknown attributes
    // neither add nor subtract, so a pair of blanks never outranks a pair
    // that fits.
    void score_data()
    {
        QTest::addColumn<QString>("verdicts");   // one letter per attribute: f n m u
        QTest::addColumn<QString>("weights");    // nine weights, or empty for the defaults
        QTest::addColumn<int>("expected");
        // Every expected value here fits 50 + 25 × Σ(weight × points) / Σweight, where a fit
        // scores 2, near 1, unknown 0 and a miss −2, and the default weights add up to 100.
        QTest::newRow("all fit") << "fffffffff" << "" << 100;
        QTest::newRow("all miss") << "mmmmmmmmm" << "" << 0;
        // An unknown scores nothing but still counts in the total weight, so an all-unknown pair
        // lands at the neutral 50.
        QTest::newRow("all unknown") << "uuuuuuuuu" << "" << 50;
        QTest::newRow("all near") << "nnnnnnnnn" << "" << 75;
        // district 20 fits, rent 20 misses, the rest unknown: even
        QTest::newRow("one fit, one miss") << "fuuuuuuum" << "" << 50;
        // only the district known, fitting: 50 + 25 * 40 / 100
        QTest::newRow("district alone fits") << "fuuuuuuuu" << "" << 60;
        QTest::newRow("district alone misses") << "muuuuuuuu" << "" << 40;
        // With every weight at zero, the score stays at 50 even when everything fits.
        QTest::newRow("no weights") << "fffffffff" << "0,0,0,0,0,0,0,0,0" << 50;
        // Street is attribute 7. Being the only weighted attribute and a fit, it gives 50 + 25 × 2
        // / 1 = 100.
        QTest::newRow("only street weighs") << "mmmmmmmfm" << "0,0,0,0,0,0,0,1,0" << 100;
        // rounding: 50 + 25 * 2 / 3 = 66.67
        QTest::newRow("rounded") << "fuuuuuuuu" << "1,1,1,0,0,0,0,0,0" << 67;
    }
    void score()
    {
        QFETCH(QString, verdicts);
        QFETCH(QString, weights);
        QFETCH(int, expected);
        // Any letter other than f, n or m becomes Unknown.
        std::array<Verdict, AttributeCount> v{};
        for (int i = 0; i < AttributeCount; ++i)
            v[i] = verdicts[i] == QLatin1Char('f')   ? Verdict::Fits
                   : verdicts[i] == QLatin1Char('n') ? Verdict::Near
                   : verdicts[i] == QLatin1Char('m') ? Verdict::Misses
                                                     : Verdict::Unknown;
        Settings s;
        if (!weights.isEmpty()) {
            const QStringList w = weights.split(QLatin1Char(','));
            // The weights text must hold AttributeCount entries, since each index is read without
            // a check.
            for (int i = 0; i < AttributeCount; ++i)
                s.weights[i] = w[i].toInt();
        }
        // The qualified name is needed because the test slot score() hides the library function of
        // the same name inside this class.
        QCOMPARE(matching::score(v, s), expected);
    }

    // The cross-reference texts that mean nobody took the house (or the
    // client took none).
    void untaken_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("untaken");
        QTest::newRow("null") << QByteArray() << true;
        QTest::newRow("empty") << b("") << true;
        // A zero, with or without spaces or repeated, means untaken, like an empty or null text.
        QTest::newRow("0") << b("0") << true;
        QTest::newRow(" 0 ") << b(" 0 ") << true;
        QTest::newRow("00") << b("00") << true;
        QTest::newRow("7") << b("7") << false;
        // Only zero means untaken; a negative number counts as taken.
        QTest::newRow("-1") << b("-1") << false;
        QTest::newRow("text") << b("abc") << false;
    }
    void untaken()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, untaken);
        QCOMPARE(isUntaken(text), untaken);
    }

    // The reasons give the sign with both texts, the rent with its unit.
    void reasonsShowBothTexts()
    {
        // Attributes that are never assigned stay empty on both sides, so their verdicts come out
        // Unknown.
        Texts house, client;
        house.value[District] = b("城东南");
        client.value[District] = b("城东");
        house.value[Money] = b("5000-7000");
        // The house gives its rent per "元/一年" and the client per month, so a Fits here depends on
        // bringing both to a monthly rent.
        house.unit[Money] = b("元/一年");
        client.value[Money] = b("500-700");
        client.unit[Money] = b("元/月");
        client.value[Street] = b("人民路");
        // Returns one reason for each attribute, indexed by attribute, holding the verdict and the
        // two display texts.
        const auto r = reasons(Pair::Rent, Settings{}, house, client);
        QCOMPARE(r[District].verdict, Verdict::Near);
        QCOMPARE(r[District].listing, QStringLiteral("城东南"));
        QCOMPARE(r[District].wish, QStringLiteral("城东"));
        QCOMPARE(r[Money].verdict, Verdict::Fits);
        // The listing text joins the value and its unit with a single space.
        QCOMPARE(r[Money].listing, QStringLiteral("5000-7000 元/一年"));
        QCOMPARE(r[Money].wish, QStringLiteral("500-700 元/月"));
        // Only the client gives a street, so the blank house side makes the verdict Unknown.
        QCOMPARE(r[Street].verdict, Verdict::Unknown);
        QCOMPARE(verdictSign(r[District].verdict), QStringLiteral("≈"));
        QCOMPARE(verdictSign(r[Street].verdict), QStringLiteral("?"));
        const Assessment a = assess(Pair::Rent, Settings{}, house, client);
        // district near (20 of 100) and rent fitting (20): 50 + 25 * 60 / 100
        QCOMPARE(a.score, 65);
    }
};

// The moc include that follows is needed because a Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestMatchingRules)
#include "tst_matching_rules.moc"
