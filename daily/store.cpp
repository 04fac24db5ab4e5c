/*
 * Reads and writes the daily records (follow-ups, viewings and deals) through a Connection, and
 * gathers the reminders shown for a day. A Subject is mapped to a pair and a side, and from those
 * to the tables and key columns that matching::tables gives. Each write runs inside
 * c.inTransaction. makeDeal marks the house and the client as taken by each other's key and adds
 * the deal's commission to the client's fee. It also stores the former link texts and fee on the
 * deal row, so that cancelDeal can put them back. Stored dates and times are parsed by hand as
 * zone-free wall-clock values.
 */
#include "daily/store.h"

#include "data/engine.h"
#include "data/sql_names.h"
#include "platform/error.h"

#include <array>
#include <cmath>

namespace daily {

using matching::Pair;
using matching::Side;

namespace {
// Every table name, column name and message text in this file is a UTF-8 literal that passes
// through u.
QString u(const char *s) { return QString::fromUtf8(s); }

// Rows changed by one statement.
qint64 change(Connection &c, const engine::Sql &sql, const QVariantList &values)
{
    // Binds the values to $1, $2, … in list order (list index i goes to placeholder i+1). It then
    // steps until the statement finishes and reports rowsChanged; callers compare that count to 1
    // to detect a row that has vanished or is already taken.
    Statement st(c, sql);
    for (int i = 0; i < values.size(); ++i)
        st.bind(i + 1, values[i]);
    // The empty loop only drives the statement to its end, which an UPDATE or DELETE needs as well
    // before rowsChanged means anything.
    while (st.step()) {
    }
    return st.rowsChanged();
}

qint64 change(Connection &c, const QString &sql, const QVariantList &values) { return change(c, engine::Sql{sql, {}, {}}, values); }

// Discards the count; used where touching no row is acceptable, such as deleting a key that is
// already gone.
void run(Connection &c, const QString &sql, const QVariantList &values) { change(c, sql, values); }

// An insert of one row into `table` that tells the key it gave the row.
engine::Sql insertion(Connection &c, const QString &table, const QString &sql)
{
    return c.engine().rowsReturned(engine::Sql{sql, {}, {}}, table, true);
}

// One row inserted in its own transaction; its new key.
qint64 inserted(Connection &c, const QString &table, const QString &sql, const QVariantList &values)
{
    qint64 key = 0;
    // lastInsertKey is read inside the same transaction, straight after the insert. If the insert
    // raises, the error leaves this function and no key is returned.
    c.inTransaction([&] {
        change(c, insertion(c, table, sql), values);
        key = c.engine().lastInsertKey();
    });
    return key;
}

// An invalid date or date-time is written as null, never as a default value; storedDateTime turns
// a null back into an invalid value.
QVariant dateValue(const QDate &d) { return d.isValid() ? QVariant(d) : QVariant(); }
QVariant dateTimeValue(const QDateTime &d) { return d.isValid() ? QVariant(d) : QVariant(); }

// A stored date and time (yyyy-MM-dd HH:mm:ss, or the date alone) as the
// wall-clock time it says, without a time zone: read a thousand times for a
// window, a local time would ask the system's zone rules for each.
QDateTime storedDateTime(const Statement &st, int col)
{
    if (st.isNull(col))
        return {};
    const QString t = st.text(col).trimmed();
    // Parses a fixed-width field of digits; a short text or any non-digit gives -1, and -1 makes
    // the QDate or QTime invalid.
    auto number = [&](int from, int length) {
        int v = 0;
        for (int i = from; i < from + length; ++i) {
            if (i >= t.size() || !t[i].isDigit())
                return -1;
            v = v * 10 + t[i].digitValue();
        }
        return v;
    };
    // Year is read from positions 0–3, month from 5–6 and day from 8–9. The separator characters
    // at 4 and 7 are never checked.
    const QDate d(number(0, 4), number(5, 2), number(8, 2));
    if (!d.isValid())
        return {};
    // Hours, minutes and seconds are read from 11–12, 14–15 and 17–18, so a text shorter than 19
    // characters, such as a 10-character date alone, gets midnight. An invalid time such as hour
    // 25 also falls back to midnight rather than losing the date.
    const QTime time = t.size() >= 19 ? QTime(number(11, 2), number(14, 2), number(17, 2)) : QTime(0, 0);
    // Qt::UTC keeps the fields exactly as written, with no zone conversion, on every platform.
    return QDateTime(d, time.isValid() ? time : QTime(0, 0), Qt::UTC);
}
QDate storedDate(const Statement &st, int col) { return storedDateTime(st, col).date(); }

// Any text other than the sale name, including an empty one, reads as Pair::Rent.
Pair pairFromName(const QString &name) { return name == u("出售") ? Pair::Sale : Pair::Rent; }
}

// This text is what the follow-up table stores in its subject column and what remindersFor matches
// back, so changing it stops existing rows from matching.
QString subjectName(Subject s)
{
    switch (s) {
    case Subject::Rental: return u("出租房");
    case Subject::Sale: return u("出售房");
    case Subject::RentSeeker: return u("求租人");
    case Subject::Buyer: return u("求购人");
    }
    return {};
}
// Rental and RentSeeker form the rent pair, while Rental and Sale are the listing side. subjectOf
// inverts both, so (Pair::Sale, Side::Client) gives Subject::Buyer.
Pair pairOf(Subject s) { return s == Subject::Rental || s == Subject::RentSeeker ? Pair::Rent : Pair::Sale; }
Side sideOf(Subject s) { return s == Subject::Rental || s == Subject::Sale ? Side::Listing : Side::Client; }
Subject subjectOf(Pair pair, Side side)
{
    if (pair == Pair::Rent)
        return side == Side::Listing ? Subject::Rental : Subject::RentSeeker;
    return side == Side::Listing ? Subject::Sale : Subject::Buyer;
}
QString tableOf(Subject s)
{
    const matching::PairTables &t = matching::tables(pairOf(s));
    return sideOf(s) == Side::Listing ? t.listingTable : t.clientTable;
}
QString keyOf(Subject s)
{
    const matching::PairTables &t = matching::tables(pairOf(s));
    return sideOf(s) == Side::Listing ? t.listingKey : t.clientKey;
}
QString nameColumnOf(Subject s) { return sideOf(s) == Side::Listing ? u("所处路段") : u("姓名"); }
QString pairName(Pair pair) { return pair == Pair::Rent ? u("出租") : u("出售"); }

QStringList followUpWays() { return {u("电话"), u("面谈"), u("短信"), u("微信"), u("其他")}; }
QStringList viewingVerdicts() { return {u("满意"), u("一般"), u("不满意")}; }

// Empty or blank text counts as 0 and sets *ok true. Unparsable text, infinity and NaN give 0 with
// *ok false, so a caller that needs an amount to be present must check emptiness itself, as
// makeDeal does.
double moneyValue(const QString &text, bool *ok)
{
    const QString t = text.trimmed();
    bool good = true;
    const double v = t.isEmpty() ? 0 : t.toDouble(&good);
    if (ok)
        *ok = good && std::isfinite(v);
    return good && std::isfinite(v) ? v : 0;
}

QString moneyText(double v)
{
    // Rounds to cents and writes whole values without decimals: 1200.004 becomes "1200", and 12.5
    // becomes "12.50" because 12.5 differs from its rounded 13.
    const double cents = std::round(v * 100) / 100;
    if (cents == std::round(cents))
        return QString::number(qint64(std::llround(cents)));
    return QString::number(cents, 'f', 2);
}

// --- follow-ups ---------------------------------------------------------------------------------

QList<FollowUp> followUpsOf(Connection &c, Subject s, qint64 record, int limit, int offset)
{
    // LIMIT and OFFSET are appended only when limit > 0, so a limit of 0 or less reads every row
    // and ignores offset. The second sort key keeps the page boundaries stable when several
    // follow-ups share a time.
    Statement st(c, u("SELECT \"跟进号\", \"跟进时间\", \"跟进人\", \"方式\", \"内容\", \"下次跟进日期\", \"已办\" FROM \"跟进记录\" "
                      "WHERE \"对象\" = $1 AND \"记录号\" = $2 ORDER BY \"跟进时间\" DESC, \"跟进号\" DESC") +
                        (limit > 0 ? u(" LIMIT $3 OFFSET $4") : QString()));
    st.bind(1, subjectName(s));
    st.bind(2, record);
    if (limit > 0) {
        st.bind(3, limit);
        st.bind(4, offset);
    }
    QList<FollowUp> out;
    while (st.step()) {
        FollowUp f;
        f.key = st.integer(0);
        f.subject = s;
        f.record = record;
        f.at = storedDateTime(st, 1);
        f.who = st.text(2);
        f.how = st.text(3);
        f.text = st.text(4);
        f.next = storedDate(st, 5);
        f.done = st.integer(6) != 0;
        out << f;
    }
    return out;
}

qint64 addFollowUp(Connection &c, const FollowUp &f)
{
    // Stores the done flag as given. correctFollowUp below never changes done, subject or record.
    return inserted(c, u("跟进记录"), u("INSERT INTO \"跟进记录\" (\"对象\", \"记录号\", \"跟进时间\", \"跟进人\", \"方式\", \"内容\", \"下次跟进日期\", \"已办\") "
                         "VALUES ($1, $2, $3, $4, $5, $6, $7, $8)"),
                    {subjectName(f.subject), f.record, dateTimeValue(f.at), f.who, f.how, f.text, dateValue(f.next), f.done ? 1 : 0});
}

void correctFollowUp(Connection &c, const FollowUp &f)
{
    c.inTransaction([&] {
        // A count other than 1 means the row was removed meanwhile; the raise reports it instead
        // of silently saving nothing.
        if (change(c, u("UPDATE \"跟进记录\" SET \"跟进时间\" = $1, \"跟进人\" = $2, \"方式\" = $3, \"内容\" = $4, \"下次跟进日期\" = $5 "
                        "WHERE \"跟进号\" = $6"),
                   {dateTimeValue(f.at), f.who, f.how, f.text, dateValue(f.next), f.key}) != 1)
            raiseError(u("该跟进记录已被删除，修改没有保存。"));
    });
}

void removeFollowUp(Connection &c, qint64 key)
{
    // Removing a key that is already gone changes nothing and raises nothing.
    c.inTransaction([&] { run(c, u("DELETE FROM \"跟进记录\" WHERE \"跟进号\" = $1"), {key}); });
}

void tickOffFollowUp(Connection &c, qint64 key)
{
    c.inTransaction([&] {
        if (change(c, u("UPDATE \"跟进记录\" SET \"已办\" = 1 WHERE \"跟进号\" = $1"), {key}) != 1)
            raiseError(u("该跟进记录已被删除。"));
    });
}

// --- viewings -----------------------------------------------------------------------------------

QList<Viewing> viewingsOf(Connection &c, Subject s, qint64 record)
{
    // The record's side chooses the column to filter on: a listing filters on the house key and a
    // client on the client key. The pair name keeps rent viewings and sale viewings apart.
    const bool house = sideOf(s) == Side::Listing;
    Statement st(c, u("SELECT \"看房号\", \"房号\", \"客户号\", \"看房时间\", \"陪同人\", \"评价\", \"备注\" FROM \"看房记录\" "
                      "WHERE \"配对\" = $1 AND %1 = $2 ORDER BY \"看房时间\" DESC, \"看房号\" DESC")
                        .arg(house ? u("\"房号\"") : u("\"客户号\"")));
    st.bind(1, pairName(pairOf(s)));
    st.bind(2, record);
    QList<Viewing> out;
    while (st.step()) {
        Viewing v;
        v.key = st.integer(0);
        v.pair = pairOf(s);
        v.house = st.integer(1);
        v.client = st.integer(2);
        v.at = storedDateTime(st, 3);
        v.with = st.text(4);
        v.verdict = st.text(5);
        v.remarks = st.text(6);
        out << v;
    }
    return out;
}

qint64 addViewing(Connection &c, const Viewing &v)
{
    return inserted(c, u("看房记录"), u("INSERT INTO \"看房记录\" (\"配对\", \"房号\", \"客户号\", \"看房时间\", \"陪同人\", \"评价\", \"备注\") "
                         "VALUES ($1, $2, $3, $4, $5, $6, $7)"),
                    {pairName(v.pair), v.house, v.client, dateTimeValue(v.at), v.with, v.verdict, v.remarks});
}

// Collects each key of the other side that this record has a viewing with, each key once. For a
// listing these are client keys; for a client they are house keys.
QSet<qint64> viewedCounterparts(Connection &c, Pair pair, Side side, qint64 key)
{
    const bool house = side == Side::Listing;
    Statement st(c, u("SELECT DISTINCT %1 FROM \"看房记录\" WHERE \"配对\" = $1 AND %2 = $2")
                        .arg(house ? u("\"客户号\"") : u("\"房号\""), house ? u("\"房号\"") : u("\"客户号\"")));
    st.bind(1, pairName(pair));
    st.bind(2, key);
    QSet<qint64> out;
    while (st.step())
        out.insert(st.integer(0));
    return out;
}

// --- deals --------------------------------------------------------------------------------------

namespace {
// The client's fee column of a pair.
QString feeColumn(Pair pair) { return pair == Pair::Rent ? u("已收取中介费用(元)") : u("收取中介费用(元)"); }

// A record's cross-reference as text (empty when null), and whether the
// record is there at all.
bool readLink(Connection &c, const QString &table, const QString &key, const QString &link, qint64 record, QString *value)
{
    // The names are quoted and placed into the text while the key is bound. No row gives false; a
    // null link gives an empty text.
    Statement st(c, u("SELECT %1 FROM %2 WHERE %3 = $1").arg(quotedName(link), quotedName(table), quotedName(key)));
    st.bind(1, record);
    if (!st.step())
        return false;
    *value = st.isNull(0) ? QString() : st.text(0);
    return true;
}

// Blank text goes back as null. Otherwise toLongLong is used, which yields 0 for text that is not
// a number.
QVariant linkValue(const QString &text)
{
    if (text.trimmed().isEmpty())
        return QVariant();
    return text.trimmed().toLongLong();
}

// readDeal reads these columns by position 0–14, so the list and readDeal must change together.
const QString DealColumns = u("\"成交号\", \"配对\", \"房号\", \"客户号\", \"成交日期\", \"成交金额\", \"金额单位\", \"租期开始\", "
                              "\"租期结束\", \"房方佣金\", \"客户佣金\", \"经办人\", \"已取消\", \"取消日期\", \"取消人\"");

Deal readDeal(const Statement &st)
{
    Deal d;
    d.key = st.integer(0);
    d.pair = pairFromName(st.text(1));
    d.house = st.integer(2);
    d.client = st.integer(3);
    d.day = storedDate(st, 4);
    d.amount = st.text(5);
    d.unit = st.text(6);
    d.leaseStart = storedDate(st, 7);
    d.leaseEnd = storedDate(st, 8);
    // Fees are stored as text, and text that does not parse reads as 0.
    d.houseFee = moneyValue(st.text(9));
    d.clientFee = moneyValue(st.text(10));
    d.clerk = st.text(11);
    d.cancelled = st.integer(12) != 0;
    d.cancelledOn = storedDate(st, 13);
    d.cancelledBy = st.text(14);
    return d;
}
}

qint64 makeDeal(Connection &c, const Deal &d)
{
    const matching::PairTables &t = matching::tables(d.pair);
    const QString houseNoun = d.pair == Pair::Rent ? u("出租房") : u("出售房");
    const QString clientNoun = d.pair == Pair::Rent ? u("求租人") : u("求购人");
    bool ok = true;
    // The amount is only checked to be a number; it is stored as its trimmed text at the insert.
    moneyValue(d.amount, &ok);
    if (d.amount.trimmed().isEmpty() || !ok)
        raiseError(u("成交金额“%1”不是有效的数字，成交没有保存。").arg(d.amount));
    if (!d.day.isValid())
        raiseError(u("请填写成交日期，成交没有保存。"));
    // Lease dates are required only for rent, and equal start and end dates pass. For a sale they
    // are written as null at the insert.
    if (d.pair == Pair::Rent && (!d.leaseStart.isValid() || !d.leaseEnd.isValid() || d.leaseEnd < d.leaseStart))
        raiseError(u("租期的开始和结束日期不对，成交没有保存。"));
    if (d.houseFee < 0 || d.clientFee < 0)
        raiseError(u("中介费用不能是负数，成交没有保存。"));
    qint64 key = 0;
    c.inTransaction([&] {
        QString oldHouseLink, oldClientLink, oldFee;
        if (!readLink(c, t.listingTable, t.listingKey, t.listingTaken, d.house, &oldHouseLink))
            raiseError(u("%1 %2 已不存在，成交没有保存。").arg(houseNoun).arg(d.house));
        if (!readLink(c, t.clientTable, t.clientKey, t.clientTaken, d.client, &oldClientLink))
            raiseError(u("%1 %2 已不存在，成交没有保存。").arg(clientNoun).arg(d.client));
        // Taken only when still free: a deal another desk closed meanwhile
        // leaves nothing to change here (the server makes the second writer
        // wait for the first and then finds the house taken).
        const QString free = u("(%1 IS NULL OR %1 = 0)");
        // arg fills both %1 slots of `free`. When the listing is already taken the update changes
        // 0 rows, and that count, not the earlier readLink, decides whether the deal goes ahead.
        if (change(c, u("UPDATE %1 SET %2 = $1 WHERE %3 = $2 AND ") .arg(quotedName(t.listingTable), quotedName(t.listingTaken), quotedName(t.listingKey)) +
                          free.arg(quotedName(t.listingTaken)),
                   {d.client, d.house}) != 1)
            raiseError(u("%1 %2 已经成交（可能刚在别的终端成交），本次成交没有保存。").arg(houseNoun).arg(d.house));
        if (change(c, u("UPDATE %1 SET %2 = $1 WHERE %3 = $2 AND ").arg(quotedName(t.clientTable), quotedName(t.clientTaken), quotedName(t.clientKey)) +
                          free.arg(quotedName(t.clientTaken)),
                   {d.house, d.client}) != 1)
            raiseError(u("%1 %2 已有成交的房（可能刚在别的终端成交），本次成交没有保存。").arg(clientNoun).arg(d.client));
        {
            // The step result is not checked because readLink has already found this client inside
            // the same transaction.
            Statement st(c, u("SELECT %1 FROM %2 WHERE %3 = $1").arg(quotedName(feeColumn(d.pair)), quotedName(t.clientTable), quotedName(t.clientKey)));
            st.bind(1, d.client);
            st.step();
            oldFee = st.isNull(0) ? QString() : st.text(0);
        }
        bool feeOk = true;
        // For example, a former fee of "500" and a clientFee of 300 store "800", while an empty
        // former fee counts as 0 and stores "300". A former fee that does not parse stops the deal
        // rather than being overwritten.
        const double fee = moneyValue(oldFee, &feeOk);
        if (!feeOk)
            raiseError(u("%1 %2 的中介费用“%3”不是数字，成交没有保存。").arg(clientNoun).arg(d.client).arg(oldFee));
        run(c, u("UPDATE %1 SET %2 = $1 WHERE %3 = $2").arg(quotedName(t.clientTable), quotedName(feeColumn(d.pair)), quotedName(t.clientKey)),
            {moneyText(fee + d.clientFee), d.client});
        // The former link texts and fee are kept on the deal row exactly as read; cancelDeal
        // restores them from there.
        change(c, insertion(c, u("成交记录"), u("INSERT INTO \"成交记录\" (\"配对\", \"房号\", \"客户号\", \"成交日期\", \"成交金额\", \"金额单位\", \"租期开始\", "
                 "\"租期结束\", \"房方佣金\", \"客户佣金\", \"经办人\", \"原房方链接\", \"原客户链接\", \"原客户费用\", \"已取消\") "
                 "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, 0)")),
            {pairName(d.pair), d.house, d.client, dateValue(d.day), d.amount.trimmed(), d.unit,
             d.pair == Pair::Rent ? dateValue(d.leaseStart) : QVariant(), d.pair == Pair::Rent ? dateValue(d.leaseEnd) : QVariant(),
             moneyText(d.houseFee), moneyText(d.clientFee), d.clerk, oldHouseLink, oldClientLink, oldFee});
        key = c.engine().lastInsertKey();
    });
    return key;
}

Deal dealOf(Connection &c, qint64 key)
{
    // Both dealOf and cancelDeal raise when the key is gone, because cancelDeal reads the deal
    // through this function.
    Statement st(c, u("SELECT %1 FROM \"成交记录\" WHERE \"成交号\" = $1").arg(DealColumns));
    st.bind(1, key);
    if (!st.step())
        raiseError(u("成交记录 %1 已不存在。").arg(key));
    return readDeal(st);
}

void cancelDeal(Connection &c, qint64 key, const QString &by, const QDate &on)
{
    c.inTransaction([&] {
        const Deal d = dealOf(c, key);
        if (d.cancelled)
            raiseError(u("成交记录 %1 已经取消过了。").arg(key));
        QString oldHouseLink, oldClientLink, oldFee;
        {
            // The former link and fee columns are not part of DealColumns, so they are read here
            // separately.
            Statement st(c, u("SELECT \"原房方链接\", \"原客户链接\", \"原客户费用\" FROM \"成交记录\" WHERE \"成交号\" = $1"));
            st.bind(1, key);
            st.step();
            oldHouseLink = st.text(0);
            oldClientLink = st.text(1);
            oldFee = st.isNull(2) ? QString() : st.text(2);
        }
        const matching::PairTables &t = matching::tables(d.pair);
        // The links go back only where they still name the deal's records.
        run(c, u("UPDATE %1 SET %2 = $1 WHERE %3 = $2 AND %2 = $3").arg(quotedName(t.listingTable), quotedName(t.listingTaken), quotedName(t.listingKey)),
            {linkValue(oldHouseLink), d.house, d.client});
        // Each restore applies only where the taken column still holds this deal's counterpart. If
        // a record has since been linked elsewhere or removed, nothing changes and no error is
        // raised.
        run(c, u("UPDATE %1 SET %2 = $1 WHERE %3 = $2 AND %2 = $3").arg(quotedName(t.clientTable), quotedName(t.clientTaken), quotedName(t.clientKey)),
            {linkValue(oldClientLink), d.client, d.house});
        QString fee;
        bool present = false;
        {
            Statement st(c, u("SELECT %1 FROM %2 WHERE %3 = $1").arg(quotedName(feeColumn(d.pair)), quotedName(t.clientTable), quotedName(t.clientKey)));
            st.bind(1, d.client);
            // If the client record is gone, present is false and there is no fee to adjust.
            present = st.step();
            fee = present && !st.isNull(0) ? st.text(0) : QString();
        }
        if (present) {
            // The deal's commission comes off; where nothing else changed
            // the fee since, its former text comes back as it was.
            bool ok = true;
            const double now = moneyValue(fee, &ok);
            if (ok) {
                const double back = now - d.clientFee;
                // For example, a former fee of "500", a clientFee of 300 and a current fee of
                // "800" give back 500, which matches within half a cent, so the former text
                // returns unchanged. If the fee had since been set to "900", the result is "600".
                // An empty former text that matches is stored as null.
                const QString text = std::abs(back - moneyValue(oldFee)) < 0.005 ? oldFee : moneyText(back);
                run(c, u("UPDATE %1 SET %2 = $1 WHERE %3 = $2").arg(quotedName(t.clientTable), quotedName(feeColumn(d.pair)), quotedName(t.clientKey)),
                    {text.isEmpty() ? QVariant() : QVariant(text), d.client});
            }
        }
        // The deal row stays and is only marked cancelled, so dealsBetween still lists it; a
        // second cancellation raises at the d.cancelled check.
        run(c, u("UPDATE \"成交记录\" SET \"已取消\" = 1, \"取消日期\" = $1, \"取消人\" = $2 WHERE \"成交号\" = $3"),
            {dateValue(on), by, key});
    });
}

QList<Deal> dealsBetween(Connection &c, const QDate &from, const QDate &to)
{
    Statement st(c, u("SELECT %1 FROM \"成交记录\" WHERE \"成交日期\" >= $1 AND \"成交日期\" <= $2 ORDER BY \"成交日期\", \"成交号\"")
                        .arg(DealColumns));
    // The bounds run from `from` at 00:00 through `to` at 23:59:59, so values stored with a time
    // on the last day still count.
    st.bind(1, QDateTime(from, QTime(0, 0)));
    st.bind(2, QDateTime(to, QTime(23, 59, 59)));
    QList<Deal> out;
    while (st.step())
        out << readDeal(st);
    return out;
}

// --- reminders ----------------------------------------------------------------------------------

QString reminderKindName(Reminder::Kind k)
{
    switch (k) {
    case Reminder::FollowUpDue: return u("跟进");
    case Reminder::ViewingToday: return u("看房");
    case Reminder::LeaseEnding: return u("租约到期");
    }
    return {};
}

QList<Reminder> remindersFor(Connection &c, const QDate &today)
{
    QList<Reminder> out;
    // Follow-ups, viewings and lease endings are appended in that order; each kind is sorted on
    // its own, not merged with the others.
    const QDateTime endOfDay(today, QTime(23, 59, 59));
    // The texts every reminder of a kind shares are made once, not per row.
    const std::array<Subject, 4> subjects{Subject::Rental, Subject::Sale, Subject::RentSeeker, Subject::Buyer};
    std::array<QString, 4> names;
    for (size_t i = 0; i < subjects.size(); ++i)
        names[i] = subjectName(subjects[i]);
    {
        const QString shape = u("%1 %2：%3 %4");
        Statement st(c, u("SELECT \"跟进号\", \"对象\", \"记录号\", \"下次跟进日期\", \"方式\", \"内容\" FROM \"跟进记录\" "
                          "WHERE \"已办\" = 0 AND \"下次跟进日期\" <= $1 ORDER BY \"下次跟进日期\", \"跟进号\""));
        // There is no lower bound, so every undone follow-up whose next date is today or earlier
        // is included, however overdue it is.
        st.bind(1, endOfDay);
        while (st.step()) {
            Reminder r;
            r.kind = Reminder::FollowUpDue;
            r.key = st.integer(0);
            const QString subject = st.text(1);
            // A subject text that matches none of the four names leaves r.subject at the
            // Reminder's default.
            for (size_t i = 0; i < subjects.size(); ++i)
                if (names[i] == subject)
                    r.subject = subjects[i];
            r.record = st.integer(2);
            r.day = storedDate(st, 3);
            // simplified folds line breaks and runs of spaces in the content, so each reminder
            // stays on one line.
            r.text = shape.arg(subject, QString::number(r.record), st.text(4), st.text(5).simplified());
            out << r;
        }
    }
    {
        const QString shape = u("%1 %2 看%3 %4，%5，陪同：%6");
        Statement st(c, u("SELECT \"看房号\", \"配对\", \"房号\", \"客户号\", \"看房时间\", \"陪同人\" FROM \"看房记录\" "
                          "WHERE \"看房时间\" >= $1 AND \"看房时间\" <= $2 ORDER BY \"看房时间\", \"看房号\""));
        st.bind(1, QDateTime(today, QTime(0, 0)));
        st.bind(2, endOfDay);
        while (st.step()) {
            Reminder r;
            r.kind = Reminder::ViewingToday;
            r.key = st.integer(0);
            const Pair pair = pairFromName(st.text(1));
            // A viewing reminder points at the client record: r.record is the client key, while
            // the house key appears only in the text.
            r.subject = subjectOf(pair, Side::Client);
            r.record = st.integer(3);
            const QDateTime at = storedDateTime(st, 4);
            r.day = at.date();
            r.text = shape.arg(subjectName(r.subject), QString::number(r.record), subjectName(subjectOf(pair, Side::Listing)),
                               QString::number(st.integer(2)), at.time().toString(u("H:mm")), st.text(5));
            out << r;
        }
    }
    {
        const QString shape = u("出租房 %1 与求租人 %2 的租约 %3 到期");
        Statement st(c, u("SELECT \"成交号\", \"房号\", \"客户号\", \"租期结束\" FROM \"成交记录\" "
                          "WHERE \"已取消\" = 0 AND \"租期结束\" >= $1 AND \"租期结束\" <= $2 ORDER BY \"租期结束\", \"成交号\""));
        st.bind(1, QDateTime(today, QTime(0, 0)));
        // The window runs from today at 00:00 to the day 30 days ahead at 23:59:59, so a lease
        // ending exactly 30 days ahead is included. Sale deals store a null lease end and so never
        // appear here.
        st.bind(2, QDateTime(today.addDays(30), QTime(23, 59, 59)));
        while (st.step()) {
            Reminder r;
            r.kind = Reminder::LeaseEnding;
            r.key = st.integer(0);
            r.subject = Subject::Rental;
            r.record = st.integer(1);
            r.day = storedDate(st, 3);
            r.text = shape.arg(QString::number(r.record), QString::number(st.integer(2)), r.day.toString(u("yyyy-M-d")));
            out << r;
        }
    }
    return out;
}
}
