#pragma once
// The daily work of the agency in the record database: the follow-ups of a
// house or a client (跟进记录), the viewings of a house by a client
// (看房记录) and the deals that close a pair (成交记录), and the reminders
// read from them. The tables are part of the record database's schema on
// both engines (data/schema.cpp); every write here is one transaction.
#include "matching/rules.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class Connection;

namespace daily {

// The register a follow-up is about.
enum class Subject { Rental, Sale, RentSeeker, Buyer };
// "出租房", "出售房", "求租人", "求购人": as stored in 跟进记录.对象.
QString subjectName(Subject s);
matching::Pair pairOf(Subject s);
matching::Side sideOf(Subject s);
Subject subjectOf(matching::Pair pair, matching::Side side);
// The register's table, key column and the column shown as its name
// (所处路段 of a house, 姓名 of a client).
QString tableOf(Subject s);
QString keyOf(Subject s);
QString nameColumnOf(Subject s);
// "出租" or "出售", as stored in 配对.
QString pairName(matching::Pair pair);

// The ways of a follow-up and the verdicts of a viewing.
QStringList followUpWays();
QStringList viewingVerdicts();

// The dates and times read back are the wall-clock times stored, in UTC
// form (no time zone is applied to them).
struct FollowUp {
    qint64 key = 0;
    Subject subject = Subject::Rental;
    qint64 record = 0;
    QDateTime at;
    QString who, how, text;
    QDate next;   // null: none
    bool done = false;
};

// A record's follow-ups, newest first: every one, or `limit` of them after
// the first `offset`.
QList<FollowUp> followUpsOf(Connection &c, Subject s, qint64 record, int limit = 0, int offset = 0);
// Adds one; returns its key.
qint64 addFollowUp(Connection &c, const FollowUp &f);
// Rewrites one (who, how, when, what, the next date).
void correctFollowUp(Connection &c, const FollowUp &f);
void removeFollowUp(Connection &c, qint64 key);
// A follow-up done: it leaves the reminders.
void tickOffFollowUp(Connection &c, qint64 key);

struct Viewing {
    qint64 key = 0;
    matching::Pair pair = matching::Pair::Rent;
    qint64 house = 0, client = 0;
    QDateTime at;
    QString with, verdict, remarks;
};

// The viewings a record is part of, newest first.
QList<Viewing> viewingsOf(Connection &c, Subject s, qint64 record);
qint64 addViewing(Connection &c, const Viewing &v);
// The keys of the other side's records a record has been viewed with.
QSet<qint64> viewedCounterparts(Connection &c, matching::Pair pair, matching::Side side, qint64 key);

struct Deal {
    qint64 key = 0;
    matching::Pair pair = matching::Pair::Rent;
    qint64 house = 0, client = 0;
    QDate day;
    QString amount, unit;          // the agreed rent with its unit, or the price
    QDate leaseStart, leaseEnd;    // a rental's lease
    double houseFee = 0, clientFee = 0;
    QString clerk;
    bool cancelled = false;
    QDate cancelledOn;
    QString cancelledBy;
};

// Closes a pair in one transaction: the house's 获租人 / 购买人 takes the
// client's number, the client's 现租住房号 / 现已购买的房号 the house's, the
// client's fee grows by the client's commission and the deal is kept.
// Refused, with nothing written, when either record is gone or already
// taken (another desk may have closed it meanwhile). Returns the deal's key.
qint64 makeDeal(Connection &c, const Deal &d);
// Cancels a deal in one transaction: the links and the client's fee go
// back to what they were, and the deal is kept marked cancelled.
void cancelDeal(Connection &c, qint64 key, const QString &by, const QDate &on);
Deal dealOf(Connection &c, qint64 key);
// The deals made from `from` to `to` (both days included), in date order.
QList<Deal> dealsBetween(Connection &c, const QDate &from, const QDate &to);

struct Reminder {
    enum Kind { FollowUpDue, ViewingToday, LeaseEnding };
    Kind kind = FollowUpDue;
    Subject subject = Subject::Rental;   // the record that opens
    qint64 record = 0;
    qint64 key = 0;                      // the follow-up, viewing or deal
    QDate day;
    QString text;
};
// "跟进", "看房", "租约到期".
QString reminderKindName(Reminder::Kind k);
// The follow-ups due on `today` or before and not done, the viewings of
// `today` and the leases of deals not cancelled that end within 30 days.
QList<Reminder> remindersFor(Connection &c, const QDate &today);

// A money text as a number (blank: 0); false in *ok when it is no number.
double moneyValue(const QString &text, bool *ok = nullptr);
// A number as the registers keep money: without decimals when whole.
QString moneyText(double v);
}
