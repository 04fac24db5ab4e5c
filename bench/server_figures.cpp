// Figures of the registers on a PostgreSQL server, against libpq called the
// plainest way over the same local connection: opening the rent-seeker
// register, a registration with the refresh the screens run after it, how
// long a post at one desk takes to show in another desk's grid, and the
// restore of the four generated registers onto the server.
//
// The server is the one libpq's environment names (PGHOST, PGPORT and the
// rest, as pg_virtualenv sets them); the figures use a database of their
// own on it, "velmoria_bench_<process id>", made on first use, filled with
// the bench's generated rent-seekers and dropped at the end. Without a server they are reported as not
// measured, with the reason.
#include "bench/datagen.h"
#include "bench/measure.h"
#include "bench/million_figure.h"
#include "bench/raw.h"

#include "data/backup.h"
#include "data/dm.h"
#include "data/engine.h"
#include "data/query.h"
#include "data/schema.h"
#include "data/server.h"
#include "data/transfer.h"
#include "platform/error.h"
#include "ui/dbcontrols.h"

#include <libpq-fe.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace bench {
namespace {

const QString kSeekers = QStringLiteral("select * from 求租人信息表");

// A query of every rent-seeker, as the server's engine writes it: rows with
// their versions, in key order, held whole.
class SeekersQuery : public Query {
public:
    explicit SeekersQuery(Connection *c) : Query(c, QString()) { setRows(QStringLiteral("求租人信息表"), engine::Sql()); }
};
QString databaseName()
{
    return QStringLiteral("velmoria_bench_%1").arg(QCoreApplication::applicationPid());
}
// The floor writes into a database of the same schema (its triggers
// announcing each row, too), so that the desks on the bench's database are
// not told of its rows and do not re-read them in our time.
QString floorDatabaseName() { return databaseName() + QStringLiteral("_floor"); }

double ms(double seconds) { return seconds * 1000.0; }

// Two desks on the bench's database, each its own connection to the server:
// "ours" posts and opens, "other" holds the register in a grid.
struct ServerBench {
    QString conninfo;
    std::unique_ptr<Connection> ours;
    std::unique_ptr<Connection> other;
    PGconn *floor = nullptr;        // the floor's reads, on the same database
    PGconn *floorWrites = nullptr;  // the floor's writes, on a twin database
    int rows = 0;

    ~ServerBench()
    {
        PQfinish(floor);
        PQfinish(floorWrites);
    }
};

// Deleted by a post routine of the application, while its event machinery
// still runs; a bench that stops on a failure leaves it to the system.
ServerBench *&benchState()
{
    static ServerBench *state = nullptr;
    return state;
}

QString reachProblem()
{
    if (!qEnvironmentVariableIsSet("PGHOST") && !qEnvironmentVariableIsSet("PGPORT"))
        return QStringLiteral("PGHOST and PGPORT are not set (run the bench inside pg_virtualenv)");
    const QString problem = engine::serverReachProblem(QString());
    return problem.isEmpty() ? QString() : QStringLiteral("the server cannot be reached: ") + problem;
}

std::unique_ptr<Connection> serverConnection(const QString &conninfo)
{
    auto c = std::make_unique<Connection>();
    c->setConnectionString(serverConnectionString(conninfo));
    c->setRequiredTables(schema::recordDatabase());
    c->connect();
    return c;
}

// The bench's database on the server with the rent-seekers of the
// generated registers, made once per run; null with *why set when there is
// no server.
ServerBench *serverBench(const QString &registers, QString *why)
{
    static QString reason;
    ServerBench *&state = benchState();
    if (state || !reason.isEmpty()) {
        *why = reason;
        return state;
    }
    reason = reachProblem();
    if (!reason.isEmpty()) {
        *why = reason;
        QTextStream(stdout) << "server figures skipped: " << reason << '\n';
        return nullptr;
    }
    auto b = std::make_unique<ServerBench>();
    for (const QString &db : {databaseName(), floorDatabaseName()})
        engine::serverAdminExec(QString(), QStringLiteral("CREATE DATABASE %1").arg(db));
    qAddPostRoutine([] {
        delete benchState();
        benchState() = nullptr;
        for (const QString &db : {databaseName(), floorDatabaseName()}) {
            try {
                engine::serverAdminExec(QString(), QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(db));
            } catch (const VError &) {
                // left for the cluster's owner
            }
        }
    });
    serverConnection(QStringLiteral("dbname=") + floorDatabaseName());   // makes its schema
    b->conninfo = QStringLiteral("dbname=") + databaseName();
    const double t0 = nowSeconds();
    b->ours = serverConnection(b->conninfo);
    {
        Connection file;
        file.setConnectionString(recordConnectionString(registers));
        file.connect();
        b->ours->inTransaction([&] {
            // The rows are the figures' data, not registrations: loaded
            // without the triggers that announce, keep the history of and
            // index each registration (at a million rows they take most of
            // an hour), as the floor's twin database holds none of those.
            b->ours->exec(QStringLiteral("SET LOCAL session_replication_role = replica"));
            b->rows = int(copyRows(file, *b->ours, schema::rentSeekers()));
        });
    }
    // On a connection of its own: at a million rows it takes longer than a
    // desk waits for an answer.
    engine::serverAdminExec(b->conninfo, QStringLiteral("VACUUM ANALYZE 求租人信息表"));
    QTextStream(stdout) << QStringLiteral("server: %1 rent-seekers loaded into %2 in %3 s\n")
                               .arg(b->rows)
                               .arg(b->ours->location())
                               .arg(nowSeconds() - t0, 0, 'f', 1);
    b->other = serverConnection(b->conninfo);
    b->floor = PQconnectdb(b->conninfo.toUtf8().constData());
    b->floorWrites = PQconnectdb((QStringLiteral("dbname=") + floorDatabaseName()).toUtf8().constData());
    for (PGconn *c : {b->floor, b->floorWrites})
        if (PQstatus(c) != CONNECTION_OK)
            raiseError(QStringLiteral("the floor's connection failed: ") + QString::fromUtf8(PQerrorMessage(c)));
    state = b.release();
    return state;
}

Figure notMeasured(Figure f, const QString &why)
{
    f.note = QStringLiteral("no PostgreSQL server: ") + why;
    return f;
}

// The floor's read: the result of the SQL text (its parameters "$1"... bound
// to `values`), every value's bytes touched.
size_t libpqRead(PGconn *c, const QString &sql, size_t *bytes, const std::vector<QByteArray> &values = {})
{
    std::vector<const char *> pointers;
    for (const QByteArray &v : values)
        pointers.push_back(v.constData());
    PGresult *r = PQexecParams(c, sql.toUtf8().constData(), int(pointers.size()), nullptr, pointers.data(), nullptr,
                               nullptr, 0);
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        const QString m = QString::fromUtf8(PQresultErrorMessage(r));
        PQclear(r);
        raiseError(m);
    }
    const int rows = PQntuples(r), cols = PQnfields(r);
    size_t total = 0;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            if (!PQgetisnull(r, i, j)) {
                const char *v = PQgetvalue(r, i, j);
                total += size_t(PQgetlength(r, i, j)) + size_t(v[0] != 0);
            }
    PQclear(r);
    *bytes = total;
    return size_t(rows);
}

// The floor's durable INSERT of a rent-seeker, through PQexecParams.
void libpqInsert(PGconn *c, const std::vector<Cell> &cells, const char *figure)
{
    static const QByteArray insert = insertSql(schema::rentSeekers(), true).toUtf8();
    std::vector<std::string> texts(cells.size());
    std::vector<const char *> values(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].kind == Cell::Null) {
            values[i] = nullptr;
            continue;
        }
        texts[i] = cells[i].kind == Cell::Int ? std::to_string(cells[i].number) : cells[i].text;
        values[i] = texts[i].c_str();
    }
    PGresult *r = PQexecParams(c, insert.constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    const QString m = QString::fromUtf8(PQresultErrorMessage(r));
    PQclear(r);
    if (!ok)
        raiseError(QStringLiteral("%1 floor: ").arg(QLatin1String(figure)) + m);
}

// The raw engine of the server: libpq on the bench's database, the
// statements as the program's server engine writes them, rows written into
// the twin database.
class ServerEngine final : public RawEngine {
public:
    explicit ServerEngine(ServerBench &b) : m_b(b) {}
    long long count(const QString &table) override
    {
        PGresult *r = PQexec(m_b.floor, QStringLiteral("select count(*) from \"%1\"").arg(table).toUtf8().constData());
        const long long n = PQresultStatus(r) == PGRES_TUPLES_OK ? std::atoll(PQgetvalue(r, 0, 0)) : -1;
        PQclear(r);
        return n;
    }
    size_t read(const engine::Sql &sql, const std::map<QString, QByteArray> &params) override
    {
        std::vector<QByteArray> values;
        for (const QString &name : sql.parameters) {
            const auto it = params.find(name);
            if (it == params.end())
                raiseError(QStringLiteral("no value for parameter %1").arg(name));
            values.push_back(it->second);
        }
        size_t bytes = 0;
        return libpqRead(m_b.floor, sql.text, &bytes, values);
    }
    void insert(const std::vector<Cell> &cells) override { libpqInsert(m_b.floorWrites, cells, "million-registration"); }

private:
    ServerBench &m_b;
};

}  // namespace

Figure serverOpenFigure(const QString &registers, int rounds)
{
    Figure f;
    f.name = QStringLiteral("server-open");
    f.unit = QStringLiteral("ms");
    f.ours = QStringLiteral("Query::open of \"%1\" on the server (with each row's version)").arg(kSeekers);
    f.floor = QStringLiteral("PQexec of the same SQL text, every value's bytes touched");
    f.goal = 1.5;
    f.goalText = QStringLiteral("<= 1.5x");
    QString why;
    ServerBench *b = serverBench(registers, &why);
    if (!b)
        return notMeasured(f, why);
    int ourRows = 0;
    size_t floorRows = 0, bytes = 0;
    alternate(
        f, rounds,
        [&] {
            SeekersQuery q(b->ours.get());
            const double t0 = nowSeconds();
            q.open();
            ourRows = q.recordCount();
            return ms(nowSeconds() - t0);
        },
        [&] {
            const double t0 = nowSeconds();
            floorRows = libpqRead(b->floor, kSeekers, &bytes);
            return ms(nowSeconds() - t0);
        });
    if (size_t(ourRows) != floorRows || ourRows != b->rows)
        raiseError(QStringLiteral("server-open: ours read %1 rows, the floor %2, the table holds %3").arg(ourRows).arg(floorRows).arg(b->rows));
    f.note = QStringLiteral("%1 rows, %2 MB of values, over %3").arg(ourRows).arg(double(bytes) / 1048576.0, 0, 'f', 1).arg(b->ours->location());
    return f;
}

Figure serverPostRefreshFigure(const QString &registers, int rounds)
{
    Figure f;
    f.name = QStringLiteral("server-post-refresh");
    f.unit = QStringLiteral("ms");
    f.ours = QStringLiteral("insert, setColumn for every column, post, refresh on a query holding the whole table on the server");
    f.floor = QStringLiteral("one plain INSERT of the same values through PQexecParams, into a twin database of the same schema");
    f.goal = 3;
    f.goalText = QStringLiteral("<= 3x");
    QString why;
    ServerBench *b = serverBench(registers, &why);
    if (!b)
        return notMeasured(f, why);
    SeekersQuery q(b->ours.get());
    q.open();
    alternateRegistrations(f, rounds, q,
                           [&](const std::vector<Cell> &cells) { libpqInsert(b->floorWrites, cells, "server-post-refresh"); });
    f.note = QStringLiteral("the query held %1 rows after the last round").arg(q.recordCount());
    return f;
}

Figure changeSeenFigure(const QString &registers, int rounds)
{
    Figure f;
    f.name = QStringLiteral("change-seen");
    f.unit = QStringLiteral("ms");
    f.ours = QStringLiteral("a registration posted at one desk until the other desk's grid over the whole register shows it");
    f.floor = QStringLiteral("none: a bound of one second");
    f.goal = 1000;
    f.limitValue = 1000;
    f.goalText = QStringLiteral("<= 1000 ms");
    QString why;
    ServerBench *b = serverBench(registers, &why);
    if (!b)
        return notMeasured(f, why);
    SeekersQuery poster(b->ours.get());
    poster.open();
    SeekersQuery held(b->other.get());
    held.open();
    QueryModel grid;
    grid.setQuery(&held);
    const QString remarkColumn = QStringLiteral("备注");
    grid.setColumns({{schema::rentSeekers().keyColumn(), QStringLiteral("编号"), 60},
                     {QStringLiteral("姓名"), QStringLiteral("姓名"), 80},
                     {remarkColumn, remarkColumn, 200}});
    const int heldAtStart = grid.rowCount();
    QCoreApplication::processEvents();   // whatever was announced before
    const int samples = std::max(rounds, 5);
    int missed = 0;
    for (int round = 0; round < samples; ++round) {
        const QString remark = QStringLiteral("change-seen %1 %2").arg(QCoreApplication::applicationPid()).arg(round);
        QEventLoop loop;
        bool seen = false;
        double seenAt = 0;
        auto look = [&](int first, int last) {
            for (int r = first; r <= last && !seen; ++r)
                if (grid.data(grid.index(r, 2)).toString() == remark) {
                    seen = true;
                    seenAt = nowSeconds();
                    loop.quit();
                }
        };
        QObject::connect(&grid, &QAbstractItemModel::rowsInserted, &loop,
                         [&](const QModelIndex &, int first, int last) { look(first, last); });
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        const double t0 = nowSeconds();
        poster.insert();
        poster.setColumn(QStringLiteral("姓名"), QStringLiteral("王小明"));
        poster.setColumn(remarkColumn, remark);
        poster.post();
        loop.exec();
        if (!seen) {
            ++missed;
            f.oursSamples.push_back(5000);
            continue;
        }
        f.oursSamples.push_back(ms(seenAt - t0));
    }
    f.measured = true;
    f.load = loadAverage();
    const double worst = *std::max_element(f.oursSamples.begin(), f.oursSamples.end());
    f.note = QStringLiteral("median %1 ms, maximum %2 ms over %3 posts%4; the other desk's grid held %5 rows")
                 .arg(f.oursMedian(), 0, 'f', 1)
                 .arg(worst, 0, 'f', 1)
                 .arg(samples)
                 .arg(missed ? QStringLiteral(" (%1 never shown within 5 s)").arg(missed) : QString())
                 .arg(heldAtStart);
    return f;
}

Figure serverRestoreFigure(const QString &registers, int rounds)
{
    Figure f;
    f.name = QStringLiteral("server-restore");
    f.unit = QStringLiteral("ms");
    f.ours = QStringLiteral("the restore of the generated record database file onto the server (replaceDatabaseFile: "
                            "every table emptied and written again in one transaction, then connected again)");
    f.floor = QStringLiteral("in one transaction, DELETE and a bare COPY FROM STDIN of the same rows (their COPY text "
                             "ready in memory) into tables of the same columns, keys and checks, without triggers");
    f.goal = 3;
    f.goalText = QStringLiteral("<= 3x");
    QString why;
    ServerBench *b = serverBench(registers, &why);
    if (!b)
        return notMeasured(f, why);
    auto check = [](PGresult *r, ExecStatusType want, const char *what) {
        const bool ok = PQresultStatus(r) == want;
        const QString m = QString::fromUtf8(PQresultErrorMessage(r));
        PQclear(r);
        if (!ok)
            raiseError(QStringLiteral("server-restore %1: %2").arg(QString::fromLatin1(what), m));
    };
    qint64 restored = 0;
    auto restore = [&] {
        const double t0 = nowSeconds();
        const QString failure = replaceDatabaseFile(*b->ours, registers, &restored);
        const double t = ms(nowSeconds() - t0);
        if (!failure.isEmpty())
            raiseError(QStringLiteral("server-restore: ") + failure);
        return t;
    };
    restore();   // the rows on the server, for the floor's COPY text
    // The floor's rows: the COPY text of each register as the server itself
    // writes it, and twin tables without triggers in the floor's database.
    std::vector<std::pair<QByteArray, QByteArray>> texts;   // table (quoted), COPY text
    qint64 floorRows = 0;
    for (const TableDef *t : schema::recordTables()) {
        const QByteArray name = QStringLiteral("\"%1\"").arg(QString::fromUtf8(t->name)).toUtf8();
        const QByteArray twin = QStringLiteral("\"bare_%1\"").arg(QString::fromUtf8(t->name)).toUtf8();
        check(PQexec(b->floor, QByteArray("COPY " + name + " TO STDOUT").constData()), PGRES_COPY_OUT, "COPY TO");
        QByteArray text;
        char *line = nullptr;
        int n;
        while ((n = PQgetCopyData(b->floor, &line, 0)) > 0) {
            text.append(line, n);
            PQfreemem(line);
            ++floorRows;
        }
        check(PQgetResult(b->floor), PGRES_COMMAND_OK, "COPY TO end");
        check(PQexec(b->floorWrites, QByteArray("CREATE TABLE IF NOT EXISTS " + twin + " (LIKE " + name + " INCLUDING ALL)").constData()),
              PGRES_COMMAND_OK, "twin table");
        texts.emplace_back(twin, std::move(text));
    }
    auto bareCopy = [&] {
        const double t0 = nowSeconds();
        check(PQexec(b->floorWrites, "BEGIN"), PGRES_COMMAND_OK, "BEGIN");
        for (const auto &[twin, text] : texts) {
            check(PQexec(b->floorWrites, QByteArray("DELETE FROM " + twin).constData()), PGRES_COMMAND_OK, "DELETE");
            check(PQexec(b->floorWrites, QByteArray("COPY " + twin + " FROM STDIN").constData()), PGRES_COPY_IN, "COPY FROM");
            for (qsizetype at = 0; at < text.size(); at += 256 * 1024)
                if (PQputCopyData(b->floorWrites, text.constData() + at, int(std::min<qsizetype>(256 * 1024, text.size() - at))) != 1)
                    raiseError(QStringLiteral("server-restore floor: ") + QString::fromUtf8(PQerrorMessage(b->floorWrites)));
            if (PQputCopyEnd(b->floorWrites, nullptr) != 1)
                raiseError(QStringLiteral("server-restore floor: ") + QString::fromUtf8(PQerrorMessage(b->floorWrites)));
            check(PQgetResult(b->floorWrites), PGRES_COMMAND_OK, "COPY FROM end");
        }
        check(PQexec(b->floorWrites, "COMMIT"), PGRES_COMMAND_OK, "COMMIT");
        return ms(nowSeconds() - t0);
    };
    alternate(f, std::max(1, std::min(rounds, 3)), restore, bareCopy, false);
    if (restored != floorRows)
        raiseError(QStringLiteral("server-restore: ours wrote %1 records, the floor %2").arg(restored).arg(floorRows));
    f.note = QStringLiteral("%1 records of the four registers, over %2").arg(restored).arg(b->ours->location());
    return f;
}

std::vector<Figure> serverMillionFigures(const QString &registers, int rounds)
{
    QString why;
    ServerBench *b = serverBench(registers, &why);
    if (!b) {
        std::vector<Figure> none;
        for (const char *name : {"million-count", "million-search", "million-last", "million-registration"}) {
            Figure f;
            f.name = QString::fromLatin1(name) + QStringLiteral(" (server)");
            none.push_back(notMeasured(f, why));
        }
        return none;
    }
    ServerEngine floor(*b);
    return registerFigures(b->ours.get(), floor, rounds, QStringLiteral(" (server)"));
}

}  // namespace bench
