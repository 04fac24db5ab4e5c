// The registers at their largest: the rent-seeker register's browse query
// (a whole register in key order, held in pages) opened, searched, counted
// and jumped to its end, and the four registers open at once, each against
// its floor in the same run.
#include "bench/measure.h"
#include "bench/raw.h"

#include "data/dm.h"
#include "data/engine.h"
#include "data/query.h"
#include "data/register_selections.h"
#include "data/selection.h"
#include "platform/error.h"

#include <sqlcipher/sqlite3.h>

namespace bench {
namespace {
// Both figures are the same query run on two connections: `ours` holds the large register and
// `small` holds the 10,000-row one. Any gap between them is therefore the cost of size.
constexpr int kScreenRows = 30;   // the rows a browse grid shows at first

double ms(double seconds) { return seconds * 1000.0; }

// The whole rent-seeker register as one Selection, shared by the open, count and last figures.
Selection seekers() { return registers::wholeRegister(&TDM::Query_qiouzuren); }

// Opens the rent-seeker browse query and reads the rows a grid shows first.
double openAndShow(Connection &c, int *rows)
{
    Query q(&c, seekers());
    // Construction happens before t0, so only open() and the text of the first rows are timed.
    const double t0 = nowSeconds();
    q.open();
    // At most kScreenRows rows are read. A result of 12 rows reads 12, with every column of each.
    for (int r = 0; r < std::min(kScreenRows, q.rowCount()); ++r)
        for (int col = 0; col < q.columnCount(); ++col)
            (void)q.displayText(r, col);
    const double t = nowSeconds() - t0;
    // The paging check runs after the timing, so it costs the figure nothing. It raises when the
    // query has loaded its whole result, because then the figure would not measure paged browsing.
    if (!q.holdsPages())
        raiseError(QStringLiteral("the browse query holds its whole result (VELMORIA_PAGED=0?)"));
    *rows = q.rowCount();
    return ms(t);
}

Figure figure(const char *name, const QString &ours, const QString &floor, double goal)
{
    Figure f;
    f.name = QString::fromLatin1(name);
    f.unit = QStringLiteral("ms");
    f.ours = ours;
    f.floor = floor;
    f.goal = goal;
    // With goal 1.3 this reads "<= 1.3x".
    f.goalText = QStringLiteral("<= %1x").arg(goal);
    return f;
}
}

std::vector<Figure> millionFigures(Connection &ours, sqlite3 *floor, Connection &small, int rounds)
{
    std::vector<Figure> out;
    const Selection whole = seekers();
    // Double quotes make the table and key names SQL identifiers, which the bare floors below
    // splice into their statements.
    const QString table = QLatin1Char('"') + whole.table + QLatin1Char('"');
    const QString key = QLatin1Char('"') + whole.key + QLatin1Char('"');

    {
        Figure f = figure("million-open", QStringLiteral("the rent-seeker browse query opened, its first %1 rows read").arg(kScreenRows),
                          QStringLiteral("the same at 10,000 rows"), 1.3);
        int big = 0, little = 0;
        // Each side writes its row count into its own variable, and the note reports both from the
        // last rounds run.
        alternate(f, rounds, [&] { return openAndShow(ours, &big); }, [&] { return openAndShow(small, &little); });
        f.note = QStringLiteral("%1 rows against %2").arg(big).arg(little);
        out.push_back(f);
    }
    {
        // A search for a name most rows hold: its first rows.
        const Selection search = registers::patternSearch(&TDM::Query_qiouzuren, {{QStringLiteral("姓名"), QStringLiteral("name")}});
        const QString pattern = QStringLiteral("%王%");
        Figure f = figure("million-search", QStringLiteral("a name search of the rent-seekers (\"%1\"), its first %2 rows read").arg(pattern).arg(kScreenRows),
                          QStringLiteral("the bare engine's same select with LIMIT %1").arg(kScreenRows), 1.5);
        int rows = 0;
        alternate(
            f, rounds,
            [&] {
                Query q(&ours, search);
                const double t0 = nowSeconds();
                q.requery(search, {{QStringLiteral("name"), pattern}});
                for (int r = 0; r < std::min(kScreenRows, q.rowCount()); ++r)
                    for (int col = 0; col < q.columnCount(); ++col)
                        (void)q.displayText(r, col);
                rows = q.rowCount();
                return ms(nowSeconds() - t0);
            },
            [&] {
                const double t0 = nowSeconds();
                // The floor's prepare falls inside its timing, just as the requery does on our
                // side. LIMIT caps it at the same kScreenRows rows that ours reads.
                sqlite3_stmt *st = prepareOrFail(floor, embeddedSelectSql(search) + QStringLiteral(" LIMIT %1").arg(kScreenRows));
                const QByteArray p = pattern.toUtf8();
                // The pattern is bound to the first parameter as the same UTF-8 text that ours
                // passes as "name".
                sqlite3_bind_text(st, 1, p.constData(), int(p.size()), SQLITE_TRANSIENT);
                bareRead(floor, st);
                return ms(nowSeconds() - t0);
            });
        f.note = QStringLiteral("%1 rows found; the search holds its whole result").arg(rows);
        out.push_back(f);
    }
    {
        Figure f = figure("million-count", QStringLiteral("the open browse query's count of its register, asked of the engine"),
                          QStringLiteral("a bare count(*)"), 1.2);
        // The query is opened once, outside the rounds, so each round times only countSelected
        // against a bare count(*).
        Query q(&ours, whole);
        q.open();
        qint64 counted = 0;
        alternate(
            f, rounds,
            [&] {
                const double t0 = nowSeconds();
                counted = q.countSelected();
                return ms(nowSeconds() - t0);
            },
            [&] {
                const double t0 = nowSeconds();
                bareRead(floor, QStringLiteral("SELECT count(*) FROM %1").arg(table));
                return ms(nowSeconds() - t0);
            });
        f.note = QStringLiteral("%1 rows").arg(counted);
        out.push_back(f);
    }
    {
        Figure f = figure("million-last", QStringLiteral("a jump to the last row of the open browse query, its key read"),
                          QStringLiteral("the bare keyset query for the last page"), 1.5);
        alternate(
            f, rounds,
            [&] {
                // Building and opening the query come before t0, so only the jump to the last row
                // and the read of its key are timed.
                Query q(&ours, whole);
                q.open();
                const double t0 = nowSeconds();
                q.last();
                (void)q.currentKey();
                return ms(nowSeconds() - t0);
            },
            [&] {
                const double t0 = nowSeconds();
                // The floor reads one page of rows in descending key order, as many rows as the
                // paging setting puts on a page.
                bareRead(floor, QStringLiteral("SELECT * FROM %1 ORDER BY %2 DESC LIMIT %3")
                                    .arg(table, key)
                                    .arg(rows::paging().pageRows));
                return ms(nowSeconds() - t0);
            });
        out.push_back(f);
    }
    {
        Figure f;
        f.name = QStringLiteral("million-memory");
        f.unit = QStringLiteral("MB");
        f.ours = QStringLiteral("resident memory with the four registers' browse queries open, the first rows of each read");
        f.floor = QStringLiteral("resident memory before they opened");
        f.load = loadAverage();
        const double mb = 1024.0 * 1024.0;
        // There are half as many rounds, but at least one. For example, 5 rounds give 2 and 1
        // round gives 1.
        for (int r = 0; r < std::max(1, rounds / 2); ++r) {
            const long long before = residentBytes();
            // The queries are destroyed at the end of each round, so every round opens all four
            // afresh.
            std::vector<std::unique_ptr<Query>> open;
            for (Query *TDM::*which : {&TDM::Query_chuzufang, &TDM::Query_chushoufang, &TDM::Query_qiouzuren, &TDM::Query_qiougouren}) {
                open.push_back(std::make_unique<Query>(&ours, registers::wholeRegister(which)));
                open.back()->open();
                for (int row = 0; row < std::min(kScreenRows, open.back()->rowCount()); ++row)
                    (void)open.back()->displayText(row, 0);
            }
            // Each sample pairs the resident size with the queries open against the size just
            // before they opened, in MB (1,048,576 bytes).
            f.oursSamples.push_back(double(residentBytes()) / mb);
            f.floorSamples.push_back(double(before) / mb);
        }
        // This figure is judged against 250 MB of resident memory, not against a ratio to its
        // floor.
        f.limitValue = 250;
        f.goalText = QStringLiteral("<= 250 MB");
        f.measured = true;
        out.push_back(f);
    }
    return out;
}
}
