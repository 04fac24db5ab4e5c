// The statistics window over the registers and as many deals as a register
// has rows (100,000 by default), written alike into our file and the
// floor's copy:
//   statistics  the window "统计分析" reading every view again for one year
//               (its refresh: the aggregate queries, the tables and the
//               charts made), against the same aggregate queries run with
//               their parameters in a bare prepare/step loop reading every
//               value
#include "bench/stats_figure.h"

#include "bench/raw.h"

#include "data/dm.h"
#include "data/engine.h"
#include "platform/error.h"
#include "stats/stats_window.h"

#include <QAbstractButton>
#include <QCoreApplication>

#include <sqlcipher/sqlite3.h>

namespace bench {

namespace {
double ms(double seconds) { return seconds * 1000.0; }

// The year the figure reads: one in the middle of the generated dates.
const stats::Period Year{QDate(2012, 1, 1), QDate(2012, 12, 31)};

// `count` deals spread over the generated dates and pairs, their houses and
// clients among the first `rows` keys, one in twenty cancelled; the same
// rows into every database given.
void writeDeals(sqlite3 *db, int count)
{
    execOrFail(db, "BEGIN IMMEDIATE");
    sqlite3_stmt *st = prepareOrFail(db, QStringLiteral("INSERT INTO \"成交记录\" (\"配对\", \"房号\", \"客户号\", \"成交日期\", "
                                                        "\"成交金额\", \"金额单位\", \"房方佣金\", \"客户佣金\", \"已取消\") "
                                                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    const QDate first(2003, 1, 1);
    for (int i = 0; i < count; ++i) {
        const bool rent = i % 3 != 0;
        const QByteArray pair = rent ? "出租" : "出售";
        const QByteArray day = first.addDays((i * 73) % 7300).toString(QStringLiteral("yyyy-MM-dd 00:00:00")).toUtf8();
        const QByteArray amount = QByteArray::number(rent ? 800 + i % 50 * 20 : 50000 + i % 90 * 1000);
        const QByteArray houseFee = QByteArray::number(100 + i % 40 * 10);
        const QByteArray clientFee = QByteArray::number(150 + i % 30 * 10) + (i % 4 == 0 ? ".5" : "");
        sqlite3_bind_text(st, 1, pair.constData(), int(pair.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 2, 1 + i % count);
        sqlite3_bind_int64(st, 3, 1 + (i * 7) % count);
        sqlite3_bind_text(st, 4, day.constData(), int(day.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 5, amount.constData(), int(amount.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 6, rent ? "元/月" : "元", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 7, houseFee.constData(), int(houseFee.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 8, clientFee.constData(), int(clientFee.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 9, i % 20 == 0 ? 1 : 0);
        if (sqlite3_step(st) != SQLITE_DONE) {
            const QString m = QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_finalize(st);
            execOrFail(db, "ROLLBACK");
            raiseError(m);
        }
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    execOrFail(db, "COMMIT");
}

qint64 dealCount(sqlite3 *db)
{
    sqlite3_stmt *st = prepareOrFail(db, QStringLiteral("SELECT count(*) FROM \"成交记录\""));
    sqlite3_step(st);
    const qint64 n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return n;
}

// An aggregate with its parameters bound by name, as the record layer binds
// them (dates in their stored text), stepped to its end reading every value.
size_t bareAggregate(sqlite3 *db, const stats::Aggregate &a)
{
    sqlite3_stmt *st = prepareOrFail(db, a.sql);
    int number = 0;
    for (const auto &[name, value] : a.params) {
        const int index = sqlite3_bind_parameter_index(st, Connection::marker(++number).toUtf8().constData());
        const QByteArray text = (value.typeId() == QMetaType::QDateTime ? storedDateTimeText(value) : value.toString()).toUtf8();
        if (index > 0)
            sqlite3_bind_text(st, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    return bareRead(db, st);
}
}

Figure statisticsFigure(Connection &ours, sqlite3 *floor, int rows, int rounds)
{
    Figure f;
    f.name = QStringLiteral("statistics");
    f.unit = QStringLiteral("ms");
    f.ours = QStringLiteral("the statistics window's refresh over one year: every view's aggregate queries, tables and "
                            "charts");
    f.floor = QStringLiteral("the same aggregate queries with their parameters in a bare prepare/step loop reading every value");
    f.goal = 2.0;
    f.goalText = QStringLiteral("<= 2x");
    if (dealCount(ours.handle()) < rows) {
        writeDeals(ours.handle(), rows);
        writeDeals(floor, rows);
    }

    OurDataModule module(ours);
    TForm_tongji window;
    window.showWindow();
    window.setPeriod(stats::PeriodChoice::Chosen, Year.from, Year.to);
    QCoreApplication::processEvents();
    // the statements a refresh runs, read as the window reads them
    stats::Reading reading(ours);
    for (stats::View v : stats::AllViews)
        stats::figures(reading, v, Year, window.options(v));
    const QList<stats::Aggregate> statements = reading.statements();
    auto *refresh = window.findChild<QAbstractButton *>(QStringLiteral("button_shuaxin"));
    size_t floorRows = 0;
    alternate(
        f, rounds,
        [&] {
            const double t0 = nowSeconds();
            refresh->click();
            window.repaint();
            return ms(nowSeconds() - t0);
        },
        [&] {
            const double t0 = nowSeconds();
            floorRows = 0;
            for (const stats::Aggregate &a : statements)
                floorRows += bareAggregate(floor, a);
            return ms(nowSeconds() - t0);
        });
    const stats::Table &deals = window.table(stats::View::Deals);
    if (deals.rows.size() != 13)
        raiseError(QStringLiteral("statistics: the deals' table has %1 rows instead of 12 months and the total").arg(deals.rows.size()));
    f.note = QStringLiteral("%1 statements, %2 rows read by the floor; %3 deals in the year")
                 .arg(statements.size())
                 .arg(floorRows)
                 .arg(deals.rows.last().values.value(0) + deals.rows.last().values.value(1));
    return f;
}
}
