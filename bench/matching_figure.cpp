// The matching figure: one rent-seeker ranked against every house for rent
// and one house for rent ranked against every rent-seeker, as the matching
// windows rank them (read, judge, hard conditions, funnel and order),
// against the floor of reading the same rows and columns with a bare SQLite
// loop that touches every value.
#include "bench/matching_figure.h"

#include "bench/raw.h"

#include "data/engine.h"
#include "matching/rank.h"

#include <sqlcipher/sqlite3.h>

#include "platform/error.h"

namespace bench {

namespace {
// The figure's unit is milliseconds, and the timers return seconds.
double ms(double seconds) { return seconds * 1000.0; }

// The texts of the first record of a side, as the matching window reads them.
matching::Texts firstRecord(Connection &c, matching::Pair pair, matching::Side side, qint64 *key, QByteArray *taken)
{
    using namespace matching;
    const PairTables &t = tables(pair);
    const bool house = side == Side::Listing;
    // The SELECT list is the key, the taken column, then a value and unit pair for each attribute.
    // The reads at 2+2a and 3+2a depend on exactly this order.
    QStringList cols{QLatin1Char('"') + (house ? t.listingKey : t.clientKey) + QLatin1Char('"'),
                     QLatin1Char('"') + (house ? t.listingTaken : t.clientTaken) + QLatin1Char('"')};
    for (const AttributeDef &a : attributes(pair)) {
        cols << QLatin1Char('"') + (house ? a.listingColumn : a.wishColumn) + QLatin1Char('"');
        const QString unit = house ? a.listingUnit : a.wishUnit;
        // An attribute without a unit column selects an empty literal, which keeps the pairs
        // aligned.
        cols << (unit.isEmpty() ? QStringLiteral("''") : QLatin1Char('"') + unit + QLatin1Char('"'));
    }
    Statement st(c, QStringLiteral("SELECT %1 FROM \"%2\" LIMIT 1")
                        .arg(cols.join(QStringLiteral(", ")), house ? t.listingTable : t.clientTable));
    // An empty table raises an error instead of ranking nothing.
    if (!st.step())
        raiseError(QStringLiteral("no record to rank"));
    auto text = [&](int i) {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st.get(), i));
        // A NULL value becomes an empty QByteArray; otherwise the length comes from
        // sqlite3_column_bytes.
        return p ? QByteArray(p, sqlite3_column_bytes(st.get(), i)) : QByteArray();
    };
    *key = sqlite3_column_int64(st.get(), 0);
    *taken = text(1);
    Texts out;
    for (int a = 0; a < AttributeCount; ++a) {
        out.value[a] = text(2 + 2 * a);
        out.unit[a] = text(3 + 2 * a);
    }
    return out;
}

}

// Times both rankings and their funnels together for each round of ours. The floor runs each
// side's ranking SQL through bareRead.
Figure matchingFigure(Connection &ours, sqlite3 *floor, int rounds)
{
    using namespace matching;
    Figure f;
    f.name = QStringLiteral("matching");
    f.unit = QStringLiteral("ms");
    f.ours = QStringLiteral("rank one rent-seeker against every house for rent and one house against every "
                            "rent-seeker, with the funnel and the order of the list");
    f.floor = QStringLiteral("the same two SELECTs in a bare prepare/step loop reading every value");
    f.goal = 2.0;
    f.goalText = QStringLiteral("<= 2x");

    qint64 seekerKey = 0, houseKey = 0;
    QByteArray seekerTaken, houseTaken;
    const Texts seeker = firstRecord(ours, Pair::Rent, Side::Client, &seekerKey, &seekerTaken);
    const Texts house = firstRecord(ours, Pair::Rent, Side::Listing, &houseKey, &houseTaken);
    // Ranked as free records, whatever the generated cross-references say.
    seekerTaken.clear();
    houseTaken.clear();
    const Settings settings;
    // Only district and money are ticked when the list is filtered. This is the same setting the
    // note reports.
    std::array<bool, AttributeCount> ticked{};
    ticked[District] = ticked[Money] = true;

    int candidates = 0, listed = 0;
    size_t floorRows = 0, bytes = 0;
    alternate(
        f, rounds,
        [&] {
            const double t0 = nowSeconds();
            // The seeker is ranked from the client side against the houses, and the house from the
            // listing side at 535 against the seekers.
            const Ranking houses = rank(ours, Pair::Rent, Side::Client, seekerKey, seekerTaken, seeker, settings, {});
            Funnel a, b;
            const QVector<int> first = houses.listed(ticked, false, &a);
            const Ranking clients = rank(ours, Pair::Rent, Side::Listing, houseKey, houseTaken, house, settings, {});
            const QVector<int> second = clients.listed(ticked, false, &b);
            const double t1 = nowSeconds();
            // The two rankings' candidate counts are added so they can be compared with the two
            // floor reads added together.
            candidates = a.candidates + b.candidates;
            listed = int(first.size() + second.size());
            return ms(t1 - t0);
        },
        [&] {
            const double t0 = nowSeconds();
            // Both floor reads add into bytes. floorRows is overwritten each round, so the check
            // below compares the values from the last round.
            floorRows = bareRead(floor, rankingSql(Pair::Rent, Side::Listing), &bytes) +
                        bareRead(floor, rankingSql(Pair::Rent, Side::Client), &bytes);
            return ms(nowSeconds() - t0);
        });
    // A mismatch means ours and the floor did not work on the same rows, so the figure is rejected
    // instead of reported.
    if (size_t(candidates) != floorRows)
        raiseError(QStringLiteral("ours and the floor read different numbers of rows"));
    f.note = QStringLiteral("%1 rows read, %2 pairs listed with district and rent ticked").arg(candidates).arg(listed);
    return f;
}
}
