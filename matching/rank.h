#pragma once
// Ranking one record against every record of the other side of its pair:
// one pass over the other table, each row judged attribute by attribute
// (the judgement of a text already seen is remembered), the hard conditions
// applied, and the pairs kept with their verdicts and the texts compared so
// that the funnel can narrow and widen them again without reading the
// table a second time. The texts are kept in a spool (platform/spool.h):
// in memory up to a bound, beyond it in a file of their own, so that a
// register of any size is ranked in bounded memory.
#include "matching/store.h"
#include "matching/rules.h"
#include "platform/spool.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <string>
#include <vector>

class Connection;

namespace matching {

// One record of the other side that is free (its cross-reference is 0 or
// empty).
struct Candidate {
    qint64 key = 0;
    int score = 0;
    std::array<Verdict, AttributeCount> verdicts{};
    bool dismissed = false;
    QDate offered;   // null when not offered
    bool viewed = false;   // the client has been shown the house
    quint32 texts = 0;   // its record of texts in the ranking's pool
};

// What the counts of the funnel are made of. The hard conditions are that
// both records are free, the pair is not dismissed (unless dismissed pairs
// are shown) and no ticked criterion fails: the records meeting them are
// the ones listed, and every count but the candidates counts among them.
struct Funnel {
    int candidates = 0;   // every record of the other side
    int passing = 0;      // meeting the hard conditions: the rows listed
    std::array<int, AttributeCount> fits{};   // of those listed, fitting (✓) each criterion
    std::array<int, AttributeCount> near{};   // near (≈)
};

class Ranking {
public:
    Pair pair = Pair::Rent;
    Side side = Side::Listing;   // the side of the record ranked
    qint64 key = 0;              // the record ranked
    bool recordTaken = false;    // it has taken a house, or its house is taken
    Texts own;                   // its texts
    int candidates = 0;          // rows of the other table
    std::vector<Candidate> free; // the free records of the other side, in the table's order

    // The other side's texts of a candidate: the shown columns, then the
    // value and the unit of every attribute.
    QString shown(const Candidate &c, int column) const;
    Texts texts(const Candidate &c) const;

    // The candidates listed with these criteria ticked, ranked by score
    // (then by key), and the funnel's counts.
    QVector<int> listed(const std::array<bool, AttributeCount> &ticked, bool showDismissed, Funnel *funnel) const;

    Spool pool;
    int shownColumns = 0;
};

// The columns a matching window shows of the other side's records.
QStringList shownColumns(Pair pair, Side otherSide);

// The SELECT the ranking reads the other side with: key, cross-reference,
// the shown columns, then value and unit (where there is one) of every
// attribute.
QString rankingSql(Pair pair, Side otherSide);

// Ranks the record of `side` whose texts are `own` (and whose cross-reference
// is `ownCrossReference`) against every record of the other side in the
// database of `c`, with the marks of the record.
Ranking rank(Connection &c, Pair pair, Side side, qint64 key, const QByteArray &ownCrossReference, const Texts &own,
             const Settings &s, const QHash<qint64, Mark> &marks);
}
