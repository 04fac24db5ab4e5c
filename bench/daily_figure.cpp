// The daily work's figures over the registers and ten follow-ups per row
// (1,000,000 for 100,000 rows per table), written alike into our file and
// the floor's copy:
//   followups-detail  a house's detail window and its follow-up window
//                     opened for a house with 1,000 follow-ups (the first
//                     page of them read and painted), against the same for
//                     a house with none
//   reminders         the reminders read at sign-in, against the same three
//                     indexed SELECTs in a bare loop
//   deal              one deal made (both links, the fee and the deal's row
//                     in one durable transaction), against a durable
//                     transaction of the two UPDATEs of the links
#include "bench/daily_figure.h"

#include "bench/raw.h"

#include "daily/daily_windows.h"
#include "daily/store.h"
#include "data/dm.h"
#include "data/register_selections.h"
#include "data/engine.h"
#include "listings/listing_windows.h"
#include "platform/error.h"

#include <QCoreApplication>

#include <sqlcipher/sqlite3.h>

namespace bench {

namespace {
double ms(double seconds) { return seconds * 1000.0; }

constexpr int kFollowUpsOfBusyHouse = 1000;

// `count` keys of a table in key order after the first `skip` (the figures
// before may have deleted any row).
QList<qint64> keysOf(sqlite3 *db, const char *table, const char *key, int skip, int count)
{
    // ORDER BY 1 sorts on the key column, so skip 2 and count 5 give the third to seventh keys in
    // key order.
    sqlite3_stmt *st = prepareOrFail(db, QStringLiteral("SELECT \"%1\" FROM \"%2\" ORDER BY 1 LIMIT %3 OFFSET %4")
                                             .arg(QString::fromUtf8(key), QString::fromUtf8(table))
                                             .arg(count)
                                             .arg(skip));
    QList<qint64> out;
    while (sqlite3_step(st) == SQLITE_ROW)
        out << sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    // Fewer keys than asked for raise instead of returning a short list, so callers may index
    // every position up to count - 1.
    if (out.size() < count)
        raiseError(QStringLiteral("too few rows left in %1").arg(QString::fromUtf8(table)));
    return out;
}

// The house with 1,000 follow-ups and the house with none: the first two
// houses for rent of our file.
qint64 busyHouse = 0, quietHouse = 0;

// Ten follow-ups per row of a table, spread over the four registers and
// their records (none on the quiet house), most of them done; one in ten
// thousand due today or overdue and not done. The busy house gets its
// 1,000. The same rows go into every database given.
void writeFollowUps(sqlite3 *db, int rows)
{
    // One IMMEDIATE transaction around every insert, so the million rows are committed once rather
    // than one by one.
    execOrFail(db, "BEGIN IMMEDIATE");
    sqlite3_stmt *st = prepareOrFail(db, QStringLiteral("INSERT INTO \"跟进记录\" (\"对象\", \"记录号\", \"跟进时间\", \"跟进人\", "
                                                        "\"方式\", \"内容\", \"下次跟进日期\", \"已办\") VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    const QByteArray subjects[] = {"出租房", "出售房", "求租人", "求购人"};
    const QByteArray ways[] = {"电话", "面谈", "短信", "微信", "其他"};
    const QDate today = QDate::currentDate();
    const qint64 total = qint64(rows) * 10;
    auto add = [&](const QByteArray &subject, qint64 record, qint64 i, bool due) {
        // Each row's time is i % 700 days back, at hour 8 + i % 10 and minute i % 60: for i = 1234
        // that is 534 days ago at 12:34.
        const QByteArray at = QDateTime(today.addDays(-int(i % 700)), QTime(int(8 + i % 10), int(i % 60)))
                                  .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                  .toUtf8();
        // Due rows fall today or up to two days back, inside the reminders' "due or overdue"
        // window; the others fall 1 to 600 days back and are marked done, so they never become
        // reminders.
        const QByteArray next = (due ? today.addDays(-int(i % 3)) : today.addDays(-int(i % 600) - 1))
                                    .toString(QStringLiteral("yyyy-MM-dd 00:00:00"))
                                    .toUtf8();
        const QByteArray text = "回访第" + QByteArray::number(i) + "次，客户说再考虑一下价格";
        sqlite3_bind_text(st, 1, subject.constData(), int(subject.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 2, record);
        sqlite3_bind_text(st, 3, at.constData(), int(at.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, "小王", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 5, ways[i % 5].constData(), int(ways[i % 5].size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 6, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 7, next.constData(), int(next.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 8, due ? 0 : 1);
        if (sqlite3_step(st) != SQLITE_DONE)
            raiseError(QString::fromUtf8(sqlite3_errmsg(db)));
        sqlite3_reset(st);
    };
    // This loop writes total - 1000 rows so that, with the busy house's 1,000 below, the table
    // holds exactly rows * 10.
    for (qint64 i = 0; i < total - kFollowUpsOfBusyHouse; ++i) {
        const int s = int(i % 4);
        // Multiplying by 7919 spreads consecutive i over the records: with rows = 100,000, i = 3
        // gives 23757 % 100000 + 1 = 23758.
        qint64 record = 1 + (i * 7919) % rows;
        // Rental-house rows that land on either reserved house are moved past the quiet house. The
        // two keys come in ascending order, so busyHouse < quietHouse and the new record is larger
        // than both. std::max keeps the divisor at 1 or more when rows is 2 or less.
        if (s == 0 && (record == busyHouse || record == quietHouse))
            record = quietHouse + 1 + i % std::max(1, rows - 2);
        // i % 10000 == 5 marks one row in ten thousand as due: over the 999,000 iterations for
        // 100,000 rows that is i = 5, 10005, … 990005, 100 rows.
        add(subjects[s], record, i, i % 10000 == 5);
    }
    // The busy house's follow-ups are all done, so they only weigh on the detail figure and add no
    // reminders.
    for (int i = 0; i < kFollowUpsOfBusyHouse; ++i)
        add(subjects[0], busyHouse, i, false);
    sqlite3_finalize(st);
    execOrFail(db, "COMMIT");
}

// Writes the follow-ups once into both databases.
void ensureFollowUps(Connection &ours, sqlite3 *floor, int rows)
{
    // Each figure calls this, but only the first call writes. Every later call finds rows and
    // returns at once, leaving busyHouse and quietHouse as the first call set them.
    Statement st(ours, QStringLiteral("SELECT count(*) FROM \"跟进记录\""));
    st.step();
    if (st.integer(0) > 0)
        return;
    const QList<qint64> houses = keysOf(ours.handle(), "出租房信息表", "出租房号", 0, 2);
    busyHouse = houses[0];
    quietHouse = houses[1];
    writeFollowUps(ours.handle(), rows);
    // The floor gets the same rows, using the house keys taken from our file.
    writeFollowUps(floor, rows);
}
}

Figure followUpsDetailFigure(Connection &ours, sqlite3 *floor, int rows, int rounds)
{
    Figure f;
    f.name = QStringLiteral("followups-detail");
    f.unit = QStringLiteral("ms");
    f.ours = QStringLiteral("a house's detail window shown and its follow-up window opened from it for a house with "
                            "1,000 follow-ups (the newest page read and listed, painted offscreen)");
    f.floor = QStringLiteral("the same for a house with no follow-up");
    f.goal = 1.5;
    f.goalText = QStringLiteral("<= 1.5x");
    ensureFollowUps(ours, floor, rows);

    OurDataModule module(ours);
    TDM &dm = module.dm();
    Tform_chuzufang_xiangxi detail;
    TForm_chuzufang_genjin daily;
    int listed = 0;
    // Both windows are hidden and pending events processed before t0, so closing them from the
    // last round is not timed. t1 is taken before the check, so the check stays out of the figure.
    auto open = [&](qint64 house) {
        detail.hide();
        daily.hide();
        QCoreApplication::processEvents();
        const double t0 = nowSeconds();
        // Requeries the register's record query for this house's key, which the detail window then
        // shows.
        dm.Query_chuzufang->requery(registers::recordLookup(&TDM::Query_chuzufang), {{QStringLiteral("num"), house}});
        detail.showWindow();
        detail.repaint();
        // Clicking the detail window's follow-up button is what opens the follow-up window for the
        // shown house.
        detail.findChild<QAbstractButton *>(QStringLiteral("button_genjin"))->click();
        daily.repaint();
        const double t1 = nowSeconds();
        if (!daily.isVisible() || daily.record() != qint64(house))
            raiseError(QStringLiteral("followups-detail: the follow-up window did not open"));
        return t1 - t0;
    };
    alternate(
        f, rounds,
        [&] {
            // Only open() is timed. Reading every follow-up and counting the rows happen after it,
            // outside the returned time.
            const double s = open(busyHouse);
            daily.followUpGrid()->readAll();   // every one is there, a scroll away
            listed = daily.followUpGrid()->rowCount();
            return ms(s);
        },
        [&] { return ms(open(quietHouse)); });
    // listed holds the count of the last busy round, which must equal the 1,000 follow-ups written
    // for the busy house.
    if (listed != kFollowUpsOfBusyHouse)
        raiseError(QStringLiteral("followups-detail: %1 follow-ups listed instead of %2").arg(listed).arg(kFollowUpsOfBusyHouse));
    Statement st(ours, QStringLiteral("SELECT count(*) FROM \"跟进记录\""));
    st.step();
    f.note = QStringLiteral("%1 follow-ups in the table").arg(st.integer(0));
    return f;
}

Figure remindersFigure(Connection &ours, sqlite3 *floor, int rows, int rounds)
{
    Figure f;
    f.name = QStringLiteral("reminders");
    f.unit = QStringLiteral("ms");
    f.ours = QStringLiteral("the reminders read at sign-in: follow-ups due or overdue, today's viewings, leases ending "
                            "within 30 days");
    f.floor = QStringLiteral("the same three indexed SELECTs in a bare prepare/step loop reading every value");
    f.goal = 2.0;
    f.goalText = QStringLiteral("<= 2x");
    ensureFollowUps(ours, floor, rows);
    const QDate today = QDate::currentDate();
    // The bounds are text in the column's "yyyy-MM-dd HH:mm:ss" form, which sorts like time. Due
    // means on or before the end of today, viewings fall within today, and leases end between the
    // start of today and the end of the day 30 days on.
    const QString end = today.toString(QStringLiteral("yyyy-MM-dd 23:59:59"));
    const QString start = today.toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
    const QString leaseEnd = today.addDays(30).toString(QStringLiteral("yyyy-MM-dd 23:59:59"));
    const QStringList bare{
        QStringLiteral("SELECT \"跟进号\", \"对象\", \"记录号\", \"下次跟进日期\", \"方式\", \"内容\" FROM \"跟进记录\" "
                       "WHERE \"已办\" = 0 AND \"下次跟进日期\" <= '%1' ORDER BY \"下次跟进日期\", \"跟进号\"").arg(end),
        QStringLiteral("SELECT \"看房号\", \"配对\", \"房号\", \"客户号\", \"看房时间\", \"陪同人\" FROM \"看房记录\" "
                       "WHERE \"看房时间\" >= '%1' AND \"看房时间\" <= '%2' ORDER BY \"看房时间\", \"看房号\"").arg(start, end),
        QStringLiteral("SELECT \"成交号\", \"房号\", \"客户号\", \"租期结束\" FROM \"成交记录\" "
                       "WHERE \"已取消\" = 0 AND \"租期结束\" >= '%1' AND \"租期结束\" <= '%2' ORDER BY \"租期结束\", \"成交号\"")
            .arg(start, leaseEnd)};
    qsizetype shown = 0;
    size_t floorRows = 0;
    alternate(
        f, rounds,
        [&] {
            const double t0 = nowSeconds();
            shown = daily::remindersFor(ours, today).size();
            return ms(nowSeconds() - t0);
        },
        [&] {
            const double t0 = nowSeconds();
            // Reset each round, so after the rounds it holds the last round's total over the three
            // queries.
            floorRows = 0;
            for (const QString &sql : bare)
                floorRows += bareRead(floor, sql);
            return ms(nowSeconds() - t0);
        });
    if (size_t(shown) != floorRows)
        raiseError(QStringLiteral("reminders: ours and the floor read different numbers of rows"));
    f.note = QStringLiteral("%1 reminders among %2 follow-ups").arg(shown).arg(qint64(rows) * 10);
    return f;
}

Figure dealFigure(Connection &ours, sqlite3 *floor, int rows, int rounds)
{
    Figure f;
    f.name = QStringLiteral("deal");
    f.unit = QStringLiteral("ms");
    f.ours = QStringLiteral("one deal of a house for rent and a rent-seeker: both links taken when free, the fee added, "
                            "the deal's row, in one durable transaction");
    f.floor = QStringLiteral("BEGIN IMMEDIATE, the two UPDATEs of the links, COMMIT, durable, in a bare loop");
    f.goal = 3.0;
    f.goalText = QStringLiteral("<= 3x");
    // Every call, the warm-up included, uses up one house and one seeker, so 10 rounds need 11
    // pairs: the 3rd to 13th keys of each table.
    const int pairs = rounds + 1;   // the warm-up's and each round's
    // The pairs dealt, free on both sides: houses and rent-seekers past the
    // first two of each database.
    const QList<qint64> ourHouses = keysOf(ours.handle(), "出租房信息表", "出租房号", 2, pairs);
    const QList<qint64> ourSeekers = keysOf(ours.handle(), "求租人信息表", "求租人号", 2, pairs);
    const QList<qint64> floorHouses = keysOf(floor, "出租房信息表", "出租房号", 2, pairs);
    const QList<qint64> floorSeekers = keysOf(floor, "求租人信息表", "求租人号", 2, pairs);
    auto keyList = [](const QList<qint64> &keys) {
        QStringList t;
        for (qint64 k : keys)
            t << QString::number(k);
        return t.join(QLatin1Char(','));
    };
    // Clears the chosen houses' tenant and the seekers' current house, and sets the seekers' fee
    // to a fixed starting value. This makes every pair free in both databases, even after an
    // earlier run dealt them.
    const QString free = QStringLiteral("UPDATE \"出租房信息表\" SET \"获租人\" = 0 WHERE \"出租房号\" IN (%1); "
                                        "UPDATE \"求租人信息表\" SET \"现租住房号\" = 0, \"已收取中介费用(元)\" = '200' "
                                        "WHERE \"求租人号\" IN (%2)");
    ours.exec(free.arg(keyList(ourHouses), keyList(ourSeekers)));
    execOrFail(floor, free.arg(keyList(floorHouses), keyList(floorSeekers)).toUtf8().constData());
    int nextOurs = 0, nextFloor = 0;
    // Prepared once outside the timing, so each floor round times only binding, stepping and the
    // durable commit.
    sqlite3_stmt *house = prepareOrFail(floor, QStringLiteral("UPDATE \"出租房信息表\" SET \"获租人\" = ? WHERE \"出租房号\" = ?"));
    sqlite3_stmt *client = prepareOrFail(floor, QStringLiteral("UPDATE \"求租人信息表\" SET \"现租住房号\" = ? WHERE \"求租人号\" = ?"));
    alternate(
        f, rounds,
        [&] {
            daily::Deal d;
            d.pair = matching::Pair::Rent;
            d.house = ourHouses[nextOurs];
            d.client = ourSeekers[nextOurs++];
            d.day = QDate::currentDate();
            d.amount = QStringLiteral("1800");
            d.unit = QStringLiteral("元/月");
            d.leaseStart = d.day;
            d.leaseEnd = d.day.addYears(1);
            d.houseFee = d.clientFee = 900;
            const double t0 = nowSeconds();
            daily::makeDeal(ours, d);
            return ms(nowSeconds() - t0);
        },
        [&] {
            const qint64 h = floorHouses[nextFloor], c = floorSeekers[nextFloor++];
            const double t0 = nowSeconds();
            execOrFail(floor, "BEGIN IMMEDIATE");
            for (sqlite3_stmt *st : {house, client}) {
                // The house statement sets the tenant to seeker c for house h. The client
                // statement sets the seeker's current house to h for seeker c, so the ternaries
                // swap the two keys between statements.
                sqlite3_bind_int64(st, 1, st == house ? c : h);
                sqlite3_bind_int64(st, 2, st == house ? h : c);
                // Exactly one row must change: a missing key would otherwise pass silently as a
                // faster round.
                if (sqlite3_step(st) != SQLITE_DONE || sqlite3_changes(floor) != 1)
                    raiseError(QStringLiteral("deal: the floor's UPDATE changed no row"));
                sqlite3_reset(st);
            }
            execOrFail(floor, "COMMIT");
            return ms(nowSeconds() - t0);
        });
    sqlite3_finalize(house);
    sqlite3_finalize(client);
    // nextOurs counts every deal made here, the warm-up's included, so it reads rounds + 1.
    f.note = QStringLiteral("%1 deals made").arg(nextOurs);
    return f;
}
}
