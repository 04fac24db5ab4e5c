#pragma once
// What matching keeps in the record database, in two tables of its own
// (schema::matchMarks and schema::matchSettings) that are made with the
// record database's schema (a file made before them gets them when it is
// connected), told to the other desks when they change, and carried with
// the registers by backup and restore:
//   配对标记  the marks of a pair of a house and a client: offered (with the
//            date) and not suitable
//   配对设置  the administrator's weights, ticks and tolerances
#include "matching/rules.h"

#include <QDate>
#include <QHash>

class Connection;

namespace matching {

struct Mark {
    QDate offered;          // null when never offered
    bool dismissed = false; // "不合适"
    bool operator==(const Mark &) const = default;
};

// The marks of every pair the record of `side` with `key` is part of, by the
// key of the other record.
QHash<qint64, Mark> marksOf(Connection &c, Pair pair, Side side, qint64 key);
// One pair's mark (a default one when it has none).
Mark markOf(Connection &c, Pair pair, qint64 house, qint64 client);
// Marks a pair offered on `day` (the latest offer's date is kept).
void markOffered(Connection &c, Pair pair, qint64 house, qint64 client, const QDate &day);
// Marks a pair not suitable, or suitable again.
void markDismissed(Connection &c, Pair pair, qint64 house, qint64 client, bool dismissed);
// Forgets a pair's marks.
void clearMark(Connection &c, Pair pair, qint64 house, qint64 client);

// The stored settings; the defaults where nothing is stored.
Settings loadSettings(Connection &c);
// Stores every setting at once: a failure leaves the stored ones as they were.
void saveSettings(Connection &c, const Settings &s);
}
