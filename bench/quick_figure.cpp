// The quick search's figures: a three-letter query over the four generated
// registers against a bare lookup of the same key in the same index, on the
// file and on a server (each also against its limit in milliseconds), and a
// registration with its refresh on a file with the index against one
// without it.
#include "bench/quick_figure.h"
#include "bench/raw.h"
#include "data/backup.h"
#include "data/dm.h"
#include "data/engine.h"
#include "data/query.h"
#include "data/quick_index.h"
#include "data/schema.h"
#include "data/server.h"
#include "data/sql_names.h"
#include "platform/error.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <functional>

namespace bench {
namespace {

// kQuery has three letters and kTwo has two. The second one sends the server's lookup through its
// index of character pairs.
const QString kQuery = QStringLiteral("wjh");
const QString kTwo = QStringLiteral("zs");
const QString kSeekers = QStringLiteral("select * from 求租人信息表");

double ms(double seconds) { return seconds * 1000.0; }
double mb(double bytes) { return bytes / 1048576.0; }

std::unique_ptr<Connection> connectTo(const QString &description)
{
    // The required tables are set before connecting, so that connect() can check the file against
    // the record schema.
    auto c = std::make_unique<Connection>();
    c->setConnectionString(description);
    c->setRequiredTables(schema::recordDatabase());
    c->connect();
    return c;
}

QString copyOf(const QString &registers, const QString &dir, const QString &name)
{
    const QString path = dir + QLatin1Char('/') + name;
    // QFile::copy fails when the target exists, so any copy left by an earlier run is removed
    // first.
    QFile::remove(path);
    if (!QFile::copy(registers, path))
        raiseError(QStringLiteral("cannot copy the registers to %1").arg(path));
    // Owner read and write are set so the copy can be written even when the source file was
    // read-only.
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

qint64 totalOf(const std::vector<quick::Found> &found)
{
    qint64 n = 0;
    // Sums the `total` of each Found.
    for (const quick::Found &f : found)
        n += f.total;
    return n;
}

Figure timeLimit(const Figure &ratio, const QString &name, double limit)
{
    // This copies the ratio figure with its samples from our side and clears the floor's samples,
    // so the same search times are judged against a fixed limit in milliseconds.
    Figure f = ratio;
    f.name = name;
    f.floor = QStringLiteral("—");
    f.floorSamples.clear();
    f.limitValue = limit;
    f.goalText = QStringLiteral("<= %1 ms").arg(limit);
    return f;
}

// A search of `typed` against the bare lookup of its candidates (`bare`,
// every row read, giving how many), alternated round by round.
void timeSearch(Figure &f, int rounds, Connection &c, const QString &typed, const std::function<size_t()> &bare,
                qint64 &found, size_t &candidates)
{
    alternate(
        f, rounds,
        [&] {
            const double s = nowSeconds();
            found = totalOf(quick::search(c, typed));
            return ms(nowSeconds() - s);
        },
        [&] {
            const double s = nowSeconds();
            candidates = bare();
            return ms(nowSeconds() - s);
        });
}

}  // namespace

std::vector<Figure> quickSearchFigures(const QString &registers, const QString &dir, int rounds)
{
    Figure f;
    f.name = QStringLiteral("quick-search");
    f.unit = QStringLiteral("ms");
    f.ours = QStringLiteral("quick::search \"%1\" over the four registers on the file (candidates, each checked, best 50 of each)").arg(kQuery);
    f.floor = QStringLiteral("the bare full-text lookup of the same key in the same index, every row read");
    f.goal = 3;
    f.goalText = QStringLiteral("<= 3x");
    const QString path = copyOf(registers, dir, QStringLiteral("quick.mdb"));
    // The file size is taken before the index is built and again after disconnecting, so the note
    // reports how much the index added to the file.
    const double before = double(QFileInfo(path).size());
    std::unique_ptr<Connection> c = connectTo(recordConnectionString(path));
    const double t0 = nowSeconds();
    quick::build(*c);
    const double built = nowSeconds() - t0;
    c->disconnect();
    const double after = double(QFileInfo(path).size());
    // The connection is reopened for the timed searches after the size has been read.
    c->connect();
    sqlite3 *raw = nullptr;
    // The floor reads the same file through its own read-only handle, outside the program's
    // Connection.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        raiseError(QStringLiteral("quick-search: the floor cannot open %1").arg(path));
    // The candidates' SQL is built once, outside the timing, and the floor runs that same text in
    // every round.
    const QString bare = quick::candidatesSql(*c, kQuery);
    qint64 found = 0;
    size_t candidates = 0;
    try {
        // A throw during the rounds closes the raw handle before the throw is passed on.
        timeSearch(f, rounds, *c, kQuery, [&] { return bareRead(raw, bare); }, found, candidates);
    } catch (...) {
        sqlite3_close(raw);
        throw;
    }
    sqlite3_close(raw);
    f.note = QStringLiteral("%1 found of %2 candidates; index built in %3 s, the file grew from %4 MB to %5 MB")
                 .arg(found)
                 .arg(candidates)
                 .arg(built, 0, 'f', 1)
                 .arg(mb(before), 0, 'f', 1)
                 .arg(mb(after), 0, 'f', 1);
    QTextStream(stdout) << "quick-search: " << f.note << '\n';
    // This returns the ratio figure and the same search samples judged against 50 ms.
    return {f, timeLimit(f, QStringLiteral("quick-search-time"), 50)};
}

Figure quickRegistrationFigure(const QString &registers, const QString &dir, int rounds)
{
    Figure f;
    f.name = QStringLiteral("quick-registration");
    f.unit = QStringLiteral("ms");
    f.ours = QStringLiteral("registration with its refresh on a file with the quick search's index");
    f.floor = QStringLiteral("the same on a copy of the file without the index");
    f.goal = 1.2;
    f.goalText = QStringLiteral("<= 1.2x");
    // Each side gets a fresh copy of the registers, so neither sees the other's new rows.
    std::unique_ptr<Connection> with = connectTo(recordConnectionString(copyOf(registers, dir, QStringLiteral("quick-with.mdb"))));
    std::unique_ptr<Connection> without =
        connectTo(recordConnectionString(copyOf(registers, dir, QStringLiteral("quick-without.mdb"))));
    // Only the `with` copy gets the quick index, so the figure isolates what the index costs a
    // registration.
    quick::build(*with);
    Query ours(with.get(), kSeekers, QStringLiteral("求租人信息表"));
    ours.open();
    Query plain(without.get(), kSeekers, QStringLiteral("求租人信息表"));
    plain.open();
    // Ours registers on `ours`, and the floor runs the same registration with its refresh on
    // `plain`, over the copy without the index.
    alternateRegistrations(f, rounds, ours, [&](const std::vector<Cell> &cells) {
        registerAndRefresh(plain, cells, "quick-registration");
    });
    return f;
}

std::vector<Figure> quickSearchServerFigures(const QString &registers, int rounds)
{
    Figure f;
    f.name = QStringLiteral("quick-search-server");
    f.unit = QStringLiteral("ms");
    f.ours = QStringLiteral("quick::search \"%1\" over the four registers on the server").arg(kQuery);
    f.floor = QStringLiteral("the bare lookup of the same key in the same indexes (trigram LIKE of the forms, pairs of "
                             "characters of the remarks), every row read");
    f.goal = 3;
    f.goalText = QStringLiteral("<= 3x");
    // The figure is returned unmeasured, with only its note, when neither variable names a server.
    if (qgetenv("PGHOST").isEmpty() && qgetenv("PGPORT").isEmpty()) {
        f.note = QStringLiteral("no PostgreSQL server: PGHOST and PGPORT are not set");
        return {f};
    }
    // The process id keeps concurrent runs on the same server from sharing a database.
    const QString db = QStringLiteral("velmoria_bench_quick_%1").arg(QCoreApplication::applicationPid());
    engine::serverAdminExec(QString(), QStringLiteral("CREATE DATABASE %1").arg(db));
    // Drop is declared only after CREATE DATABASE succeeds. Its destructor then drops the database
    // when this function leaves, by return or by throw. A failed drop is swallowed so that it
    // cannot mask an error already in flight.
    struct Drop {
        QString db;
        ~Drop()
        {
            try {
                engine::serverAdminExec(QString(), QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(db));
            } catch (const VError &) {
                // left for the cluster's owner
            }
        }
    } drop{db};
    qint64 found = 0;
    size_t candidates = 0;
    QString sizes;
    double loaded = 0;
    // Two characters: looked up by the index of pairs of characters.
    Figure two = f;
    two.name = QStringLiteral("quick-search-server-two");
    two.ours = QStringLiteral("quick::search \"%1\" over the four registers on the server").arg(kTwo);
    qint64 twoFound = 0;
    size_t twoCandidates = 0;
    QString twoPlan;
    {
        std::unique_ptr<Connection> c = connectTo(serverConnectionString(QStringLiteral("dbname=") + db));
        const double t0 = nowSeconds();
        // An empty string means success. The time of the load includes the triggers building the
        // index.
        const QString failure = replaceDatabaseFile(*c, registers);
        if (!failure.isEmpty())
            raiseError(QStringLiteral("quick-search-server: the registers could not be loaded: ") + failure);
        loaded = nowSeconds() - t0;
        // Reconnects when the load has left the connection closed.
        if (!c->connected())
            c->connect();
        // VACUUM ANALYZE refreshes PostgreSQL's statistics for the index table before any timed
        // lookup is planned.
        c->exec(QStringLiteral("VACUUM ANALYZE \"快速查找\""));
        {
            // What the loading left in the remarks' indexes' lists of pending entries.
            std::vector<QString> names;
            Statement st(*c, engine::Sql{QStringLiteral("SELECT x.relname FROM pg_index i JOIN pg_class x ON x.oid = i.indexrelid "
                                                        "WHERE x.relname LIKE '%快速查找%' AND i.indrelid IN ('\"出租房信息表\"'::regclass, '\"出售房信息表\"'::regclass, '\"求租人信息表\"'::regclass, '\"求购人信息表\"'::regclass)")});
            while (st.step())
                names.push_back(st.text(0));
            // The names are all collected first and only then cleaned, each by
            // gin_clean_pending_list, which moves a GIN index's pending entries into its main
            // structure.
            for (const QString &name : names)
                c->exec(QStringLiteral("SELECT gin_clean_pending_list(%1::regclass)").arg(QStringLiteral("'\"%1\"'").arg(name)));
        }
        {
            // The index: its table with its own indexes, and the registers'
            // indexes of their remarks.
            Statement st(*c, engine::Sql{QStringLiteral(
                                 "WITH remarks AS (SELECT coalesce(sum(pg_relation_size(indexrelid)), 0) AS size FROM pg_index i "
                                 "JOIN pg_class x ON x.oid = i.indexrelid WHERE x.relname LIKE '%%快速查找%%' AND "
                                 "i.indrelid IN ('\"出租房信息表\"'::regclass, '\"出售房信息表\"'::regclass, '\"求租人信息表\"'::regclass, '\"求购人信息表\"'::regclass)) "
                                 "SELECT pg_total_relation_size('\"快速查找\"'), remarks.size, pg_total_relation_size('\"快速查找读音\"'), "
                                 "pg_total_relation_size('\"出租房信息表\"') + pg_total_relation_size('\"出售房信息表\"') + "
                                 "pg_total_relation_size('\"求租人信息表\"') + pg_total_relation_size('\"求购人信息表\"') - remarks.size "
                                 "FROM remarks")});
            // The query returns a single row. Its columns are: 0, the index table; 1, the remarks'
            // indexes; 2, the readings table; 3, the four registers less their remarks' indexes.
            // The reported index size is 0 plus 1.
            st.step();
            sizes = QStringLiteral("index %1 MB (its table %2 MB, the remarks' indexes %3 MB) and readings %4 MB against %5 MB of "
                                   "registers")
                        .arg(mb(double(st.integer(0) + st.integer(1))), 0, 'f', 1)
                        .arg(mb(double(st.integer(0))), 0, 'f', 1)
                        .arg(mb(double(st.integer(1))), 0, 'f', 1)
                        .arg(mb(double(st.integer(2))), 0, 'f', 1)
                        .arg(mb(double(st.integer(3))), 0, 'f', 1);
        }
        // The bare lookup on the server: its statement prepared once, every row read.
        const auto serverSearch = [&](Figure &figure, const QString &typed, qint64 &foundOut, size_t &candidatesOut) {
            // The statement is prepared once per figure, outside the rounds. Each round only
            // resets it and steps every row, counting them.
            Statement bare(*c, engine::Sql{quick::candidatesSql(*c, typed)});
            const auto read = [&] {
                bare.reset();
                size_t n = 0;
                while (bare.step())
                    ++n;
                return n;
            };
            timeSearch(figure, rounds, *c, typed, read, foundOut, candidatesOut);
        };
        // Both figures run over the same connection and the same loaded database, one after the
        // other.
        serverSearch(f, kQuery, found, candidates);
        serverSearch(two, kTwo, twoFound, twoCandidates);
        // Which scans the lookup makes: an index of each table, no table read whole.
        Statement plan(*c, engine::Sql{QStringLiteral("EXPLAIN ") + quick::candidatesSql(*c, kTwo)});
        QStringList scans;
        while (plan.step()) {
            // PostgreSQL prefixes plan nodes with "->". That prefix is stripped so every scan line
            // starts with its node name.
            QString line = plan.text(0).trimmed();
            if (line.startsWith(QStringLiteral("->")))
                line = line.mid(2).trimmed();
            // The part after two spaces and "(" is dropped. For example, "Bitmap Index Scan on x
            // (cost=...)" becomes "Bitmap Index Scan on x".
            if (line.contains(QStringLiteral("Scan")))
                scans << line.section(QStringLiteral("  ("), 0, 0);
        }
        // (A few rows are read whole rather than through an index: the plan
        // tells at the bench's full size.)
        twoPlan = scans.join(QStringLiteral("; "));
    }
    f.note = QStringLiteral("%1 found of %2 candidates; the registers loaded with their index in %3 s; %4")
                 .arg(found)
                 .arg(candidates)
                 .arg(loaded, 0, 'f', 1)
                 .arg(sizes);
    QTextStream(stdout) << "quick-search-server: " << f.note << '\n';
    two.note = QStringLiteral("%1 found of %2 candidates; the plan of the bare lookup: %3").arg(twoFound).arg(twoCandidates).arg(twoPlan);
    QTextStream(stdout) << "quick-search-server-two: " << two.note << '\n';
    // Three figures are returned: the ratio, the same samples judged against 100 ms, and the
    // two-letter figure.
    return {f, timeLimit(f, QStringLiteral("quick-search-server-time"), 100), two};
}

}  // namespace bench
