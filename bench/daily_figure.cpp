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
#include "data/engine.h"
#include "listings/listing_windows.h"
#include "platform/error.h"

#include <QCoreApplication>

#include <sqlcipher/sqlite3.h>

namespace bench {

namespace {
double ms(double seconds) { return seconds * 1000.0; }

void execOrFail(sqlite3 *db, const char *sql)
{
    char *err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        const QString m = QString::fromUtf8(err ? err : "error");
        sqlite3_free(err);
        raiseError(m);
    }
}

constexpr int kBusyHouse = 1;    // the house with 1,000 follow-ups
constexpr int kQuietHouse = 2;   // the house with none
constexpr int kFollowUpsOfBusyHouse = 1000;

// Ten follow-ups per row of a table, spread over the four registers and
// their records (none on the quiet house), most of them done; one in ten
// thousand due today or overdue and not done. The busy house gets its
// 1,000. The same rows go into every database given.
void writeFollowUps(sqlite3 *db, int rows)
{
    execOrFail(db, "BEGIN IMMEDIATE");
    sqlite3_stmt *st = prepareOrFail(db, QStringLiteral("INSERT INTO \"跟进记录\" (\"对象\", \"记录号\", \"跟进时间\", \"跟进人\", "
                                                        "\"方式\", \"内容\", \"下次跟进日期\", \"已办\") VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    const QByteArray subjects[] = {"出租房", "出售房", "求租人", "求购人"};
    const QByteArray ways[] = {"电话", "面谈", "短信", "微信", "其他"};
    const QDate today = QDate::currentDate();
    const qint64 total = qint64(rows) * 10;
    auto add = [&](const QByteArray &subject, qint64 record, qint64 i, bool due) {
        const QByteArray at = QDateTime(today.addDays(-int(i % 700)), QTime(int(8 + i % 10), int(i % 60)))
                                  .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                  .toUtf8();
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
    for (qint64 i = 0; i < total - kFollowUpsOfBusyHouse; ++i) {
        const int s = int(i % 4);
        qint64 record = 1 + (i * 7919) % rows;
        if (s == 0 && (record == kBusyHouse || record == kQuietHouse))
            record = 3 + i % std::max(1, rows - 2);
        add(subjects[s], record, i, i % 10000 == 5);
    }
    for (int i = 0; i < kFollowUpsOfBusyHouse; ++i)
        add(subjects[0], kBusyHouse, i, false);
    sqlite3_finalize(st);
    execOrFail(db, "COMMIT");
}

// Writes the follow-ups once into both databases.
void ensureFollowUps(Connection &ours, sqlite3 *floor, int rows)
{
    Statement st(ours, QStringLiteral("SELECT count(*) FROM \"跟进记录\""));
    st.step();
    if (st.integer(0) > 0)
        return;
    writeFollowUps(ours.handle(), rows);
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
    if (rows < 3)
        raiseError(QStringLiteral("followups-detail needs three rows per table"));
    ensureFollowUps(ours, floor, rows);

    TDM dm;
    DM = &dm;
    struct Reset {
        ~Reset() { DM = nullptr; }
    } reset;
    dm.ADOConnection1->setConnectionString(recordConnectionString(ours.databasePath()));
    dm.ADOConnection1->connect();
    Tform_chuzufang_xiangxi detail;
    TForm_chuzufang_genjin daily;
    int listed = 0;
    auto open = [&](int house) {
        detail.hide();
        daily.hide();
        QCoreApplication::processEvents();
        const double t0 = nowSeconds();
        dm.Query_chuzufang->requery(QStringLiteral("select * from 出租房信息表 where 出租房号 =:num"), {{QStringLiteral("num"), house}});
        detail.showWindow();
        detail.repaint();
        detail.findChild<QAbstractButton *>(QStringLiteral("button_genjin"))->click();
        daily.repaint();
        const double t1 = nowSeconds();
        if (!daily.isVisible() || daily.record() != house)
            raiseError(QStringLiteral("followups-detail: the follow-up window did not open"));
        return t1 - t0;
    };
    alternate(
        f, rounds,
        [&] {
            const double s = open(kBusyHouse);
            daily.followUpGrid()->readAll();   // every one is there, a scroll away
            listed = daily.followUpGrid()->rowCount();
            return ms(s);
        },
        [&] { return ms(open(kQuietHouse)); });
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
    const int pairs = rounds + 1;   // the warm-up's and each round's
    if (rows < 3 + pairs)
        raiseError(QStringLiteral("deal needs more rows than rounds"));
    // The pairs dealt are free on both sides in both databases.
    const QString free = QStringLiteral("UPDATE \"出租房信息表\" SET \"获租人\" = 0 WHERE \"出租房号\" BETWEEN 3 AND %1; "
                                        "UPDATE \"求租人信息表\" SET \"现租住房号\" = 0, \"已收取中介费用(元)\" = '200' "
                                        "WHERE \"求租人号\" BETWEEN 3 AND %1")
                             .arg(3 + pairs);
    ours.exec(free);
    execOrFail(floor, free.toUtf8().constData());
    int nextOurs = 3, nextFloor = 3;
    sqlite3_stmt *house = prepareOrFail(floor, QStringLiteral("UPDATE \"出租房信息表\" SET \"获租人\" = ? WHERE \"出租房号\" = ?"));
    sqlite3_stmt *client = prepareOrFail(floor, QStringLiteral("UPDATE \"求租人信息表\" SET \"现租住房号\" = ? WHERE \"求租人号\" = ?"));
    alternate(
        f, rounds,
        [&] {
            daily::Deal d;
            d.pair = matching::Pair::Rent;
            d.house = d.client = nextOurs++;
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
            const qint64 k = nextFloor++;
            const double t0 = nowSeconds();
            execOrFail(floor, "BEGIN IMMEDIATE");
            for (sqlite3_stmt *st : {house, client}) {
                sqlite3_bind_int64(st, 1, k);
                sqlite3_bind_int64(st, 2, k);
                if (sqlite3_step(st) != SQLITE_DONE || sqlite3_changes(floor) != 1)
                    raiseError(QStringLiteral("deal: the floor's UPDATE changed no row"));
                sqlite3_reset(st);
            }
            execOrFail(floor, "COMMIT");
            return ms(nowSeconds() - t0);
        });
    sqlite3_finalize(house);
    sqlite3_finalize(client);
    f.note = QStringLiteral("%1 deals made").arg(nextOurs - 3);
    return f;
}
}
