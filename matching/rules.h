#pragma once
// How well a house and a client fit: one table of attributes shared by both
// pairs of registers (houses for rent with rent-seekers, houses for sale
// with buyers), each comparing a wish of the client with a column of the
// house. The judgement of one attribute looks at the two texts only, so a
// house ranking its clients and a client ranking the houses give every pair
// the same score and the same reasons.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <limits>

namespace matching {

// The two pairs of registers that are matched with each other.
enum class Pair : uint8_t { Rent, Sale };
// The side of a pair a record belongs to.
enum class Side : uint8_t { Listing, Client };

enum class Verdict : uint8_t { Fits, Near, Misses, Unknown };
// The sign the staff read: ✓ ≈ ✗ ?
QString verdictSign(Verdict v);

// How an attribute compares its two texts.
enum class Compare : uint8_t {
    Same,       // equal labels fit
    District,   // equal fit; neighbouring districts are near
    Steps,      // ranges on a list of steps: overlapping fit, within the step tolerance near
    Money,      // amounts in yuan (a rent brought to yuan a month): overlapping fit, within the percentages near
    Contains,   // the wish's text found in the house's text fits
};

// The attributes, in the order of the grid and of the settings.
enum Attribute : int { District, Category, Layout, Area, Floor, Decoration, Ownership, Street, Money, AttributeCount };

struct AttributeDef {
    QString title;          // as the staff read it
    Compare compare;
    QString listingColumn;  // the house's column
    QString listingUnit;    // the house's unit column (the rent's), empty when none
    QString wishColumn;     // the client's wish
    QString wishUnit;
};

// The attribute table of one pair of registers.
const std::array<AttributeDef, AttributeCount> &attributes(Pair pair);

// The tables and columns of one pair of registers.
struct PairTables {
    QString listingTable, listingKey, listingTaken;   // 获租人 / 购买人
    QString clientTable, clientKey, clientTaken;      // 现租住房号 / 现已购买的房号
};
const PairTables &tables(Pair pair);

// A numeric interval [low, high): "50-70 平方米" is 50 to 70, "150平方米以上"
// 150 and above, "100以下" below 100, "3层" the third floor.
struct Interval {
    double low = 0;
    double high = std::numeric_limits<double>::infinity();
    bool valid = false;
    bool operator==(const Interval &) const = default;
};
// Reads a range label; an invalid interval when the text is none.
Interval parseRange(const QString &label);
// Yuan a month in one of a rent's units: 元/天, 元/月, 元/半年, 元/年 and the
// older 元/一年; 0 when the text is no unit.
double monthsFactor(const QString &unit);

// An amount label in yuan (a rent's brought to yuan a month by its unit),
// as the matching compares it; an invalid interval when the label or the
// rent's unit is none.
Interval amount(Pair pair, const QByteArray &value, const QByteArray &unit);

// What the administrator tunes: a weight per attribute, whether a criterion
// is ticked (required) when a matching window opens, and the tolerances.
struct Settings {
    std::array<int, AttributeCount> weights{20, 10, 10, 15, 5, 5, 5, 10, 20};
    std::array<bool, AttributeCount> required{true, false, false, false, false, false, false, false, true};
    int moneyBelowPercent = 20;   // a house this much cheaper than the wish is near
    int moneyAbovePercent = 5;    // and this much dearer
    int areaSteps = 1;            // floor-area items either way that are near
    int floorSteps = 1;           // floor items either way that are near
    bool neighbouringDistricts = true;   // 城东 and 城东南 are near
    bool operator==(const Settings &) const = default;
};

// A record's texts for the attributes of its side: the value and, for the
// rent, its unit.
struct Texts {
    std::array<QByteArray, AttributeCount> value;
    std::array<QByteArray, AttributeCount> unit;
};

// One attribute of a pair: the verdict with the two texts compared.
struct Reason {
    Verdict verdict = Verdict::Unknown;
    QString listing;   // the house's value as compared (with its unit)
    QString wish;      // the client's wish
};

struct Assessment {
    int score = 0;   // 0 to 100
    std::array<Verdict, AttributeCount> verdicts{};
};

// Whether a text is blank: empty, only spaces, or "不限".
bool isBlank(const char *text, int size);
inline bool isBlank(const QByteArray &t) { return isBlank(t.constData(), int(t.size())); }

// The verdict of one attribute from the house's and the client's texts
// (UTF-8, as stored).
Verdict judge(Pair pair, int attribute, const Settings &s, const QByteArray &listingValue,
              const QByteArray &listingUnit, const QByteArray &wishValue, const QByteArray &wishUnit);

// The score of a set of verdicts: 50 when nothing is known, each known
// attribute moving it by its weight towards 100 (fits, near halfway) or 0
// (does not fit); an unknown one neither adds nor subtracts.
int score(const std::array<Verdict, AttributeCount> &verdicts, const Settings &s);

// Every attribute of a house against a client.
Assessment assess(Pair pair, const Settings &s, const Texts &listing, const Texts &client);
// The reasons of a pair, for the staff: each verdict with both texts.
std::array<Reason, AttributeCount> reasons(Pair pair, const Settings &s, const Texts &listing, const Texts &client);

// Whether a cross-reference text or number means "nobody": null, empty or 0.
bool isUntaken(const QByteArray &crossReference);
}
