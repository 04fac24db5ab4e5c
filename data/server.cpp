#include "data/server.h"
#include "data/sql_names.h"
#include "data/history.h"
#include "data/quick_index.h"
#include "data/errors.h"

#include "data/schema.h"
#include "platform/error.h"

#include <libpq-fe.h>

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <optional>
#include <poll.h>
#include <thread>
#include <utility>

namespace engine {
namespace {

// --- what the user reads -------------------------------------------------------

QString trimmedMessage(const char *m)
{
    return m ? QString::fromUtf8(m).trimmed() : QString();
}

QString lostSentence(const QString &where)
{
    return QStringLiteral("与数据库服务器 %1 的连接断开了，这次操作没有完成或者可能没有完成；输入的内容都还保留着，"
                          "下次操作时本系统会自动重新连接，请确认服务器可用后查看记录再重试。")
        .arg(where);
}

QString noAnswerSentence(const QString &where)
{
    return QStringLiteral("数据库服务器 %1 在 %2 秒内没有回应，这次操作没有完成或者可能没有完成；输入的内容都还保留着，"
                          "服务器恢复后本系统会自动重新连接，请稍后查看记录再重试。")
        .arg(where)
        .arg(kServerWaitMs / 1000);
}

QString unreachableSentence(const QString &where)
{
    return QStringLiteral("无法连接数据库服务器 %1，请确认服务器已经启动、网络畅通，并检查 option.ini 中的连接设置和密码文件后重试。")
        .arg(where);
}

// The sentence for a failure the server reported with `state` (SQLSTATE).
QString sentenceForState(const QByteArray &state, const QString &where)
{
    const QByteArray cls = state.left(2);
    if (cls == "23" || cls == "22")
        return refusedValueSentence();
    if (state == "53100")
        return QStringLiteral("数据库服务器 %1 的磁盘已满，更改没有保存，请让管理员腾出服务器的磁盘空间后重试。").arg(where);
    if (cls == "28" || state == "42501")
        return QStringLiteral("没有访问数据库服务器 %1 上这些数据的权限，请让管理员检查数据库用户的权限后重试。").arg(where);
    if (state == "3D000")
        return QStringLiteral("数据库服务器 %1 上没有连接设置中的数据库，请检查 option.ini 中的数据库名称，或让管理员创建该数据库。")
            .arg(where);
    if (state == "40001" || state == "40P01" || state == "55P03")
        return QStringLiteral("数据库服务器 %1 上的记录正被其他用户更改或锁定，这次操作没有完成，请稍后重试。").arg(where);
    return QStringLiteral("数据库服务器 %1 上的操作失败，这次操作没有完成，请稍后重试，必要时请管理员检查服务器。").arg(where);
}

qint64 msecsNow()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// libpq's account of a connection string it cannot read, with every quoted
// piece of the string left out: the piece may be (part of) a password.
QString withoutQuotedPieces(const QString &message)
{
    static const QRegularExpression quotedPiece(QStringLiteral("\"([^\"]*)\""));
    QString out;
    qsizetype at = 0;
    for (auto it = quotedPiece.globalMatch(message); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(message).mid(at, m.capturedStart() - at);
        // The separators libpq names are its own words, not the user's.
        const QString inner = m.captured(1);
        out += inner == QLatin1String("=") || inner == QLatin1String("]") ? m.captured(0) : QStringLiteral("\"…\"");
        at = m.capturedEnd();
    }
    return out + message.mid(at);
}

// Waits until a connection being made (or made again) is up: 1 when it is,
// 0 when it failed, -1 when the server did not answer within kServerWaitMs.
int waitConnected(PGconn *c, bool again)
{
    if (!c || PQstatus(c) == CONNECTION_BAD)
        return 0;
    const qint64 deadline = msecsNow() + kServerWaitMs;
    PostgresPollingStatusType st = PGRES_POLLING_WRITING;
    for (;;) {
        if (st == PGRES_POLLING_OK)
            return 1;
        if (st == PGRES_POLLING_FAILED)
            return 0;
        const qint64 left = deadline - msecsNow();
        if (left <= 0)
            return -1;
        pollfd p{PQsocket(c), short(st == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        if (::poll(&p, 1, int(left)) == 0)
            return -1;
        st = again ? PQresetPoll(c) : PQconnectPoll(c);
    }
}

// Settings every connection of a desk is made with; the connection string's
// own come after them and override them. The keepalives find a server that
// went away while the desk is idle; the user timeout a server that takes
// no more of what the desk sends.
struct ConnectionSettings {
    std::vector<const char *> keys{"connect_timeout", "keepalives",        "keepalives_idle", "keepalives_interval",
                                   "keepalives_count", "tcp_user_timeout", "fallback_application_name", "dbname"};
    std::vector<const char *> values;
    QByteArray info;
    explicit ConnectionSettings(const QString &conninfo, const char *connectTimeout = "8") : info(conninfo.toUtf8())
    {
        values = {connectTimeout, "1", "5", "2", "3", "8000", "velmoria", info.constData()};
        keys.push_back(nullptr);
        values.push_back(nullptr);
    }
};

bool lostState(const QByteArray &state)
{
    return state.startsWith("08") || state == "57P01" || state == "57P02" || state == "57P03";
}

// The stored text form of a date: yyyy-MM-dd HH:mm:ss.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kFloat4 = 700, kFloat8 = 701,
              kDate = 1082, kTimestamp = 1114, kTimestampTz = 1184, kNumeric = 1700;

bool isCommand(const PGresult *r)
{
    const char *s = PQcmdStatus(const_cast<PGresult *>(r));
    return s && (std::strncmp(s, "INSERT", 6) == 0 || std::strncmp(s, "UPDATE", 6) == 0 ||
                 std::strncmp(s, "DELETE", 6) == 0 || std::strncmp(s, "MERGE", 5) == 0);
}

qint64 changedRows(PGresult *r)
{
    if (!isCommand(r))
        return 0;
    const char *n = PQcmdTuples(r);
    return n && *n ? std::atoll(n) : 0;
}

class ServerStatement;

class ServerBackend final : public Backend {
public:
    ServerBackend(const QString &conninfo, std::vector<const TableDef *> tables)
        : m_conninfo(conninfo), m_tables(std::move(tables))
    {
    }
    ~ServerBackend() override
    {
        if (m_conn)
            PQfinish(m_conn);
    }

    void open();

    std::unique_ptr<PreparedStatement> prepare(const Sql &sql) override;
    void exec(const QString &sql) override;
    Sql selectSql(const Selection &selection) const override;
    QString rowsSql(const QString &table, const QString &condition, const QString &order,
                    const QString &after = QString()) const override;
    Sql rowsSql(const Selection &selection) const override;
    Sql rowsReturned(const Sql &sql, const QString &table, bool insert) const override;
    QString likeSql(const QString &value, const QString &pattern) const override
    {
        // The schema's operator, with the file's matching rules.
        return value + QStringLiteral(" ~~~ ") + pattern;
    }
    Sql insertSql(const QString &table, const QStringList &columns, const QStringList &key,
                  OnConflict conflict) const override;
    QString keyColumn(const QString &table) override;
    bool hasTable(const QString &table) override;
    qint64 lastInsertKey() override;
    qint64 totalChanges() override { return m_changes; }
    Stamp stamp() override
    {
        // One exchange with the server first: a commit another desk finished
        // before it has then been announced on the socket, so the stamp
        // never looks current while such a write is still on its way.
        if (!m_conn || m_lost || PQstatus(m_conn) != CONNECTION_OK)
            return {};
        PGresult *r = query("SELECT 1");
        const bool ok = r && PQresultStatus(r) == PGRES_TUPLES_OK;
        PQclear(r);
        if (!ok)
            return {};   // an invalid stamp: the caller reads everything again and meets the failure
        return stampAfterAnswer();
    }
    qint64 schemaVersion() override { return kServerSchemaVersion; }
    Stamp stampAfterAnswer() override
    {
        if (!m_conn || m_lost || PQstatus(m_conn) != CONNECTION_OK)
            return {};
        drainNotifications();
        return {m_changes, m_dataVersion, kServerSchemaVersion};
    }
    void begin() override;
    void beginWith(const QString &sql) override;
    void beginSnapshot() override;
    std::unique_ptr<RowWriter> rowWriter(const QString &table, const QStringList &columns) override;
    void clearTable(const QString &table) override;
    void announceReplaced(const QString &table) override;
    // Rows this connection wrote other than through a statement's result.
    void noteWritten(qint64 rows) { m_changes += rows; }
    void syncKeys(const QString &table) override;
    void commit() override;
    void rollback() noexcept override;
    bool inTransaction() override;
    QString location() const override { return m_location; }
    bool isServer() const override { return true; }
    QString rowVersionCondition(int n) const override { return QStringLiteral("xmin::text = ") + marker(n); }
    int notificationSocket() const override { return m_conn && !m_lost ? PQsocket(m_conn) : -1; }
    Link watchLink() override;
    void lockUntilCommit(const QString &name) override;
    bool mayWrite(const QString &table) override;
    // Raises when it finds the connection lost (a watcher of the socket,
    // which stays readable then, stops); the next operation reconnects.
    std::vector<RemoteChange> takeRemoteChanges() override
    {
        drainNotifications();
        if (m_lost)
            raiseError(lostSentence(m_location) + QLatin1Char('\n') + trimmedMessage(PQerrorMessage(m_conn)));
        return std::exchange(m_remote, {});
    }

    // Reconnects a connection found lost; raises when the server cannot be
    // reached (the connection stays lost and the next operation tries again).
    void ensureConnected();
    PGconn *conn() const { return m_conn; }
    // One exchange: `send` puts it on the wire, then every result is waited
    // for (each successful one handed to `each`), at most kServerWaitMs and
    // a cancel's wait. The first failed result, or else the last; null when
    // it could not be sent, the connection broke without a result, or the
    // server did not answer (the connection is then given up for lost).
    PGresult *exchange(const std::function<int(PGconn *)> &send, const std::function<void(PGresult *)> &each = {});
    PGresult *query(const char *sql)
    {
        return exchange([sql](PGconn *c) { return PQsendQuery(c, sql); });
    }
    PGresult *queryParams(const char *sql, int n, const Oid *types, const char *const *values)
    {
        return exchange([=](PGconn *c) { return PQsendQueryParams(c, sql, n, types, values, nullptr, nullptr, 0); });
    }
    // Raises the failure `r` (taken over; null: the connection's own error)
    // in the sentence for its kind. A lost connection is marked so that the
    // next operation reconnects.
    [[noreturn]] void fail(PGresult *r);
    // Runs one statement of our own (no parameters);
    // raises on failure.
    void run(const char *sql);
    // Runs several statements, keeping count of the rows they write.
    void runAll(const QByteArray &sql);
    void counted(PGresult *r, bool keyTaken);
    void setLastInsertKey(qint64 key)
    {
        m_lastInsertKey = key;
        m_lastKeyKnown = true;
    }
    // The integer key column (an identity) of one of our tables, or empty.
    QString identityColumn(const QString &table) const;
    // The primary key's columns of any table, from the catalog.
    QStringList primaryKey(const QString &table);
    // Runs `sql` with the table's quoted name as its one parameter: whether
    // its first value is true.
    bool askOfTable(const char *sql, const QString &table);
    // The terms of a selection joined by "and", their parameters numbered
    // in the order of `parameters`.
    QString termsSql(const Selection &selection, const QStringList &parameters) const;

private:
    void setUpSession();
    void ensureSchema();
    void ensureAdministratorFunctions();
    void drainNotifications();
    const TableDef *tableDef(const QString &name) const;
    PGresult *collect(const std::function<void(PGresult *)> &each);
    // Waits for the answer to the idle watch's check, if one is on its way.
    void settleCheck();
    // The server did not answer: the connection is given up, and the rest of
    // this user action does not wait for it again.
    void giveUp();
    void reconnect();

    QString m_conninfo;
    std::vector<const TableDef *> m_tables;
    PGconn *m_conn = nullptr;
    bool m_lost = false;
    bool m_silent = false;          // lost because the server did not answer
    qint64 m_silentAt = 0;          // when a wait last ran out, while the event loop has not run since
    bool m_checkOnItsWay = false;   // the idle watch's "SELECT 1"
    qint64 m_checkSentAt = 0;
    qint64 m_lastAnswerAt = 0;
    bool m_reconnectedUnseen = false;   // connected again by an operation, not yet told by the watch
    std::future<PGPing> m_ping;     // asked beside the event loop while the server is away
    bool m_transactionOpen = false;   // as last seen on the connection
    QString m_location;
    qint64 m_changes = 0;
    qint64 m_dataVersion = 0;
    qint64 m_lastInsertKey = 0;
    bool m_lastKeyKnown = false;
    std::vector<RemoteChange> m_remote;
    QHash<QString, QString> m_keyColumns;
};

class ServerStatement final : public PreparedStatement {
public:
    ServerStatement(ServerBackend &b, const Sql &sql)
        : m_b(b), m_sql(sql.text.toUtf8()), m_names(sql.parameters), m_values(size_t(m_names.size())),
          m_types(size_t(m_names.size()), kText), m_returnsKey(!sql.returnedKey.isEmpty()),
          m_keyField(quotedName(sql.returnedKey).toUtf8())
    {
    }
    ~ServerStatement() override
    {
        PQclear(m_res);
        PQclear(m_desc);
    }

    // Parameters bound by position only: as many as the server finds in
    // the text. A text without a "$" holds none, and is not sent to be
    // described for it (two exchanges more before the one that runs it).
    int parameterCount() const override
    {
        if (!m_names.isEmpty())
            return int(m_names.size());
        if (!m_res && !m_desc && !m_sql.contains('$'))
            return int(m_values.size());
        return std::max(int(m_values.size()), PQnparams(described()));
    }
    QString parameterName(int index) const override { return m_names.value(index - 1); }
    void bind(int index, const QVariant &v) override;
    bool step() override;
    void reset() override
    {
        PQclear(m_res);
        m_res = nullptr;
        m_row = -1;
        m_rows = 0;
        for (auto &v : m_values)
            v.reset();
    }
    int columnCount() const override { return PQnfields(described()); }
    QString columnName(int column) const override { return QString::fromUtf8(PQfname(described(), column)); }
    ValueType columnType(int column) const override
    {
        switch (PQftype(described(), column)) {
        case kInt2:
        case kInt4:
        case kInt8:
            return ValueType::Integer;
        case kDate:
        case kTimestamp:
        case kTimestampTz:
            return ValueType::DateTime;
        default:
            return ValueType::Text;
        }
    }
    Cell cell(int column) const override;
    qint64 rowsChanged() const override { return m_changed; }

private:
    void execute();
    // The result (after the first step) or the description of the columns
    // (before it).
    const PGresult *described() const;

    ServerBackend &m_b;
    QByteArray m_sql;
    QStringList m_names;
    std::vector<std::optional<QByteArray>> m_values;
    std::vector<Oid> m_types;
    bool m_returnsKey;
    QByteArray m_keyField;   // the key column an INSERT hands back
    PGresult *m_res = nullptr;
    mutable PGresult *m_desc = nullptr;
    std::vector<Cell::Kind> m_kinds;
    std::vector<Oid> m_oids;
    mutable std::vector<QByteArray> m_scratch;
    int m_row = -1;
    int m_rows = 0;
    qint64 m_changed = 0;
};

// --- the connection --------------------------------------------------------------

void ServerBackend::open()
{
    const ConnectionSettings settings(m_conninfo);
    m_conn = PQconnectStartParams(settings.keys.data(), settings.values.data(), 1);
    if (!m_conn)
        raiseError(unreachableSentence(QStringLiteral("PostgreSQL")) + QStringLiteral("\nout of memory"));
    const int up = waitConnected(m_conn, false);
    const auto text = [](const char *s) { return s ? QString::fromUtf8(s) : QString(); };
    QString host = text(PQhost(m_conn));
    m_location = QStringLiteral("PostgreSQL %1:%2/%3").arg(host, text(PQport(m_conn)), text(PQdb(m_conn)));
    if (up < 0)
        raiseError(noAnswerSentence(m_location));
    if (up == 0 || PQstatus(m_conn) != CONNECTION_OK)
        raiseError(unreachableSentence(m_location) + QLatin1Char('\n') + trimmedMessage(PQerrorMessage(m_conn)));
    m_lastAnswerAt = msecsNow();
    setUpSession();
    ensureSchema();
}

void ServerBackend::setUpSession()
{
    // Dates come back in their stored form, and whole seconds.
    run("SET DateStyle = 'ISO, YMD'; SET TimeZone = 'UTC'; SET client_encoding = 'UTF8'; "
        "SET standard_conforming_strings = on; LISTEN velmoria");
}

void ServerBackend::giveUp()
{
    m_lost = true;
    m_silent = true;
    m_silentAt = msecsNow();
    m_checkOnItsWay = false;
}

PGresult *ServerBackend::collect(const std::function<void(PGresult *)> &each)
{
    qint64 deadline = msecsNow() + kServerWaitMs;
    bool cancelAsked = false;
    PGresult *kept = nullptr;
    const auto failed = [](const PGresult *r) {
        const ExecStatusType st = PQresultStatus(r);
        return st == PGRES_FATAL_ERROR || st == PGRES_BAD_RESPONSE;
    };
    for (;;) {
        while (!PQisBusy(m_conn)) {
            PGresult *r = PQgetResult(m_conn);
            if (!r) {
                m_lastAnswerAt = msecsNow();
                return kept;
            }
            if (!failed(r) && each)
                each(r);
            if (kept && failed(kept)) {
                PQclear(r);
            } else {
                PQclear(kept);
                kept = r;
            }
        }
        const qint64 left = deadline - msecsNow();
        if (left <= 0) {
            if (!cancelAsked) {
                // The cancel goes beside the desk: a server that does not
                // answer at all does not answer the cancel either.
                if (PGcancel *cancel = PQgetCancel(m_conn))
                    std::thread([cancel] {
                        char why[256];
                        PQcancel(cancel, why, sizeof why);
                        PQfreeCancel(cancel);
                    }).detach();
                cancelAsked = true;
                deadline = msecsNow() + kServerCancelWaitMs;
                continue;
            }
            PQclear(kept);
            giveUp();
            return nullptr;
        }
        pollfd p{PQsocket(m_conn), POLLIN, 0};
        ::poll(&p, 1, int(left));
        // A broken connection leaves its error as the next result.
        PQconsumeInput(m_conn);
    }
}

PGresult *ServerBackend::exchange(const std::function<int(PGconn *)> &send, const std::function<void(PGresult *)> &each)
{
    settleCheck();
    if (m_lost || !m_conn)
        return nullptr;
    if (!send(m_conn)) {
        if (PQstatus(m_conn) != CONNECTION_OK)
            m_lost = true;
        return nullptr;
    }
    return collect(each);
}

void ServerBackend::settleCheck()
{
    if (!m_checkOnItsWay)
        return;
    m_checkOnItsWay = false;
    PQclear(collect({}));
}

void ServerBackend::reconnect()
{
    m_checkOnItsWay = false;
    if (!PQresetStart(m_conn))
        raiseError(unreachableSentence(m_location) + QLatin1Char('\n') + trimmedMessage(PQerrorMessage(m_conn)));
    const int up = waitConnected(m_conn, true);
    if (up < 0) {
        giveUp();
        raiseError(noAnswerSentence(m_location));
    }
    if (up == 0 || PQstatus(m_conn) != CONNECTION_OK)
        raiseError(unreachableSentence(m_location) + QLatin1Char('\n') + trimmedMessage(PQerrorMessage(m_conn)));
    m_lost = false;
    m_silent = false;
    m_reconnectedUnseen = true;
    m_lastAnswerAt = msecsNow();
    // Whatever the other desks wrote meanwhile was not announced here.
    ++m_dataVersion;
    m_lastKeyKnown = false;
    setUpSession();
}

void ServerBackend::ensureConnected()
{
    settleCheck();
    if (m_conn && !m_lost && PQstatus(m_conn) == CONNECTION_OK) {
        m_transactionOpen = PQtransactionStatus(m_conn) != PQTRANS_IDLE;
        return;
    }
    m_lost = true;
    // A transaction lost with the connection ends with the rollback its
    // caller makes on the way out: going on after a reconnection would
    // write the rest of it on its own.
    if (m_transactionOpen)
        raiseError((m_silent ? noAnswerSentence(m_location) : lostSentence(m_location)) +
                   QStringLiteral("\nthe connection was lost during a transaction"));
    // A wait that ran out a moment ago in this same user action is not
    // waited again.
    if (m_silentAt > 0 && msecsNow() - m_silentAt < 2000)
        raiseError(noAnswerSentence(m_location));
    reconnect();
}

Link ServerBackend::watchLink()
{
    // The event loop runs: the next user action may wait for the server again.
    m_silentAt = 0;
    const qint64 now = msecsNow();
    if (m_conn && !m_lost && PQstatus(m_conn) == CONNECTION_OK) {
        if (m_checkOnItsWay) {
            PQconsumeInput(m_conn);
            while (m_checkOnItsWay && !PQisBusy(m_conn)) {
                PGresult *r = PQgetResult(m_conn);
                if (!r) {
                    m_checkOnItsWay = false;
                    m_lastAnswerAt = now;
                }
                PQclear(r);
            }
            if (m_checkOnItsWay && now - m_checkSentAt > kServerWaitMs)
                giveUp();
        } else if (now - m_lastAnswerAt >= 2000 && PQtransactionStatus(m_conn) == PQTRANS_IDLE) {
            m_checkOnItsWay = PQsendQuery(m_conn, "SELECT 1") == 1;
            m_checkSentAt = now;
        }
        if (PQstatus(m_conn) != CONNECTION_OK)
            m_lost = true;
        if (!m_lost)
            return std::exchange(m_reconnectedUnseen, false) ? Link::Reconnected : Link::Up;
    }
    m_lost = true;
    // Connects again once the server answers; whether it does is asked
    // beside the event loop.
    if (!m_ping.valid()) {
        m_ping = std::async(std::launch::async, [info = m_conninfo] {
            const ConnectionSettings settings(info, "3");
            return PQpingParams(settings.keys.data(), settings.values.data(), 1);
        });
        return Link::Down;
    }
    if (m_ping.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return Link::Down;
    if (m_ping.get() != PQPING_OK)
        return Link::Down;
    // A transaction lost with the connection is ended by its own operation.
    if (m_transactionOpen)
        return Link::Down;
    try {
        reconnect();
    } catch (const VError &) {
        return Link::Down;
    }
    m_reconnectedUnseen = false;
    return Link::Reconnected;
}

void ServerBackend::fail(PGresult *r)
{
    const QByteArray state = r ? QByteArray(PQresultErrorField(r, PG_DIAG_SQLSTATE)) : QByteArray();
    QString message = trimmedMessage(r ? PQresultErrorMessage(r) : nullptr);
    if (message.isEmpty() && m_conn)
        message = trimmedMessage(PQerrorMessage(m_conn));
    PQclear(r);
    // No answer in time: the server's statement was cancelled, or the
    // connection given up.
    if (state == "57014" || (!r && m_silent)) {
        if (!r)
            message = QStringLiteral("no answer from the server");
        raiseError(noAnswerSentence(m_location) + QLatin1Char('\n') + message);
    }
    if (!m_conn || m_lost || PQstatus(m_conn) != CONNECTION_OK || lostState(state)) {
        m_lost = true;
        raiseError(lostSentence(m_location) + QLatin1Char('\n') + message);
    }
    raiseError(sentenceForState(state, m_location) + QLatin1Char('\n') + message);
}

void ServerBackend::counted(PGresult *r, bool keyTaken)
{
    m_changes += changedRows(r);
    const char *s = PQcmdStatus(r);
    if (!keyTaken && s && std::strncmp(s, "INSERT", 6) == 0)
        m_lastKeyKnown = false;
}

void ServerBackend::run(const char *sql) { runAll(QByteArray(sql)); }

void ServerBackend::runAll(const QByteArray &sql)
{
    PGresult *r = exchange([&](PGconn *c) { return PQsendQuery(c, sql.constData()); },
                           [this](PGresult *each) { counted(each, false); });
    const ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (!r || (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK))
        fail(r);
    PQclear(r);
}

void ServerBackend::exec(const QString &sql)
{
    ensureConnected();
    runAll(sql.toUtf8());
}

void ServerBackend::lockUntilCommit(const QString &name)
{
    ensureConnected();
    const QByteArray n = (QStringLiteral("velmoria ") + name).toUtf8();
    const char *values[] = {n.constData()};
    PGresult *r = queryParams("SELECT pg_advisory_xact_lock(hashtext($1))", 1, nullptr, values);
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        fail(r);
    PQclear(r);
}

bool ServerBackend::askOfTable(const char *sql, const QString &table)
{
    ensureConnected();
    const QByteArray name = quotedName(table).toUtf8();
    const char *values[] = {name.constData()};
    PGresult *r = queryParams(sql, 1, nullptr, values);
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        fail(r);
    const bool yes = PQntuples(r) > 0 && std::strcmp(PQgetvalue(r, 0, 0), "t") == 0;
    PQclear(r);
    return yes;
}

bool ServerBackend::hasTable(const QString &table)
{
    return askOfTable("SELECT to_regclass($1) IS NOT NULL", table);
}

bool ServerBackend::mayWrite(const QString &table)
{
    return askOfTable("SELECT coalesce(has_table_privilege(to_regclass($1), 'INSERT, UPDATE'), false)", table);
}

Sql ServerBackend::insertSql(const QString &table, const QStringList &columns, const QStringList &key,
                             OnConflict conflict) const
{
    QStringList names, marks, sets, target;
    for (const QString &c : columns) {
        names << quotedName(c);
        marks << marker(int(marks.size()) + 1);
        if (!key.contains(c))
            sets << QStringLiteral("%1 = EXCLUDED.%1").arg(quotedName(c));
    }
    for (const QString &k : key)
        target << quotedName(k);
    const QString onConflict = conflict == OnConflict::Replace && !key.isEmpty() && !sets.isEmpty()
                                   ? QStringLiteral("ON CONFLICT (%1) DO UPDATE SET %2")
                                         .arg(target.join(QStringLiteral(", ")), sets.join(QStringLiteral(", ")))
                                   : QStringLiteral("ON CONFLICT DO NOTHING");
    return {QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) %4")
                .arg(quotedName(table), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")), onConflict),
            QStringList(columns.size(), QString())};
}

QString ServerBackend::termsSql(const Selection &selection, const QStringList &parameters) const
{
    QStringList terms;
    for (const Selection::Term &t : selection.terms) {
        qsizetype n = 0;
        while (parameters[n].compare(t.parameter, Qt::CaseInsensitive) != 0)
            ++n;
        const QString column = quotedName(t.column), mark = marker(int(n) + 1);
        terms << (t.compare == Selection::Compare::Like ? likeSql(column, mark) : column + QStringLiteral(" = ") + mark);
    }
    return terms.join(QStringLiteral(" and "));
}

Sql ServerBackend::selectSql(const Selection &selection) const
{
    Sql out;
    out.parameters = selection.parameterNames();
    QString &sql = out.text;
    sql = QStringLiteral("select * from ") + quotedName(selection.table);
    const QString terms = termsSql(selection, out.parameters);
    if (!terms.isEmpty())
        sql += QStringLiteral(" where ") + terms;
    QStringList order;
    for (const QString &c : selection.order)
        order << quotedName(c);
    if (!order.isEmpty())
        sql += QStringLiteral(" order by ") + order.join(QStringLiteral(", "));
    return out;
}

QStringList ServerBackend::primaryKey(const QString &table)
{
    ensureConnected();
    const QByteArray name = quotedName(table).toUtf8();
    const char *values[] = {name.constData()};
    PGresult *r = queryParams("SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid "
                              "AND a.attnum = ANY (i.indkey) WHERE i.indrelid = to_regclass($1) AND i.indisprimary "
                              "ORDER BY array_position(i.indkey::int2[], a.attnum)",
                              1, nullptr, values);
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        fail(r);
    QStringList key;
    for (int i = 0; i < PQntuples(r); ++i)
        key << QString::fromUtf8(PQgetvalue(r, i, 0));
    PQclear(r);
    return key;
}

std::unique_ptr<PreparedStatement> ServerBackend::prepare(const Sql &sql)
{
    return std::make_unique<ServerStatement>(*this, sql);
}

Sql ServerBackend::rowsReturned(const Sql &sql, const QString &table, bool insert) const
{
    // A row of one of our tables comes back as stored, with its version;
    // an insert's with the key it was given.
    const QString key = identityColumn(table);
    if (key.isEmpty())
        return sql;
    Sql t = sql;
    t.text += QStringLiteral(" RETURNING *, xmin::text AS \"%1\"").arg(QString::fromUtf8(kRowVersionColumn));
    if (insert)
        t.returnedKey = key;
    return t;
}

const TableDef *ServerBackend::tableDef(const QString &name) const
{
    for (const TableDef *t : m_tables)
        if (name == QString::fromUtf8(t->name))
            return t;
    for (const TableDef *t : {&schema::rentals(), &schema::sales(), &schema::rentSeekers(), &schema::buyers(),
                              &schema::admins()})
        if (name == QString::fromUtf8(t->name))
            return t;
    return nullptr;
}

QString ServerBackend::identityColumn(const QString &table) const
{
    if (const TableDef *t = tableDef(table))
        for (const ColumnDef &c : t->columns)
            if (c.kind == ColumnKind::Key)
                return QString::fromUtf8(c.name);
    return QString();
}

QString ServerBackend::keyColumn(const QString &table)
{
    if (const TableDef *t = tableDef(table))
        return t->keyColumn();
    auto it = m_keyColumns.constFind(table);
    if (it != m_keyColumns.constEnd())
        return *it;
    const QString key = primaryKey(table).value(0);
    m_keyColumns.insert(table, key);
    return key;
}

qint64 ServerBackend::lastInsertKey()
{
    if (m_lastKeyKnown)
        return m_lastInsertKey;
    ensureConnected();
    PGresult *r = query("SELECT lastval()");
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        // No key was drawn on this connection yet.
        if (QByteArray(PQresultErrorField(r, PG_DIAG_SQLSTATE)) == "55000") {
            PQclear(r);
            return m_lastInsertKey;
        }
        fail(r);
    }
    const qint64 key = std::atoll(PQgetvalue(r, 0, 0));
    PQclear(r);
    return key;
}

void ServerBackend::begin()
{
    ensureConnected();
    run("BEGIN");
    m_transactionOpen = true;
}

void ServerBackend::beginWith(const QString &sql)
{
    ensureConnected();
    // One simple query: a failure in `sql` leaves the transaction open and
    // failed, for the caller's rollback.
    runAll("BEGIN; " + sql.toUtf8());
    m_transactionOpen = true;
}

void ServerBackend::beginSnapshot()
{
    ensureConnected();
    // Every read of the transaction sees the database as it was at its first.
    run("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    m_transactionOpen = true;
}

// The rows go to the server as COPY FROM STDIN in its text form, a buffer
// at a time: no exchange with the server per row.
class CopyWriter final : public RowWriter {
public:
    CopyWriter(ServerBackend &b, const QString &table, const QStringList &columns) : m_b(b), m_count(int(columns.size()))
    {
        b.ensureConnected();
        QStringList names;
        for (const QString &c : columns)
            names << quotedName(c);
        const QByteArray sql = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(quotedName(table), names.join(QLatin1Char(','))).toUtf8();
        PGresult *r = PQexec(b.conn(), sql.constData());
        if (PQresultStatus(r) != PGRES_COPY_IN)
            b.fail(r);
        PQclear(r);
        m_copying = true;
        m_buffer.reserve(kFlushAt + 4096);
    }
    ~CopyWriter() override
    {
        if (!m_copying)
            return;
        // Given up half way: the server drops what it received.
        PQputCopyEnd(m_b.conn(), "the copy was given up");
        while (PGresult *r = PQgetResult(m_b.conn()))
            PQclear(r);
    }
    void write(const Cell *cells) override
    {
        for (int c = 0; c < m_count; ++c) {
            if (c)
                m_buffer += '\t';
            const Cell &v = cells[c];
            switch (v.kind) {
            case Cell::Null: m_buffer += "\\N"; break;
            case Cell::Integer: m_buffer += QByteArray::number(v.integer); break;
            case Cell::Real: m_buffer += QByteArray::number(v.real, 'g', 17); break;
            case Cell::Text: {
                // Runs without a character that needs its escape go in whole.
                qsizetype from = 0;
                for (qsizetype i = 0; i < v.size; ++i) {
                    const char ch = v.text[i];
                    const char *escape = ch == '\\' ? "\\\\" : ch == '\t' ? "\\t" : ch == '\n' ? "\\n" : ch == '\r' ? "\\r" : nullptr;
                    if (!escape && ch != '\0')
                        continue;
                    // The server keeps no NUL character in text.
                    if (!escape)
                        raiseError(sentenceForState("22021", m_b.location()) + QStringLiteral("\ntext contains a NUL character"));
                    m_buffer.append(v.text + from, i - from);
                    m_buffer += escape;
                    from = i + 1;
                }
                m_buffer.append(v.text + from, v.size - from);
                break;
            }
            }
        }
        m_buffer += '\n';
        ++m_rows;
        if (m_buffer.size() >= kFlushAt)
            flush();
    }
    void finish() override
    {
        flush();
        m_copying = false;
        if (PQputCopyEnd(m_b.conn(), nullptr) != 1)
            m_b.fail(nullptr);
        PGresult *failed = nullptr;
        while (PGresult *r = PQgetResult(m_b.conn())) {
            if (PQresultStatus(r) != PGRES_COMMAND_OK && !failed)
                failed = r;
            else
                PQclear(r);
        }
        if (failed)
            m_b.fail(failed);
        m_b.noteWritten(m_rows);
    }

private:
    static constexpr qsizetype kFlushAt = 256 * 1024;
    void flush()
    {
        if (m_buffer.isEmpty())
            return;
        if (PQputCopyData(m_b.conn(), m_buffer.constData(), int(m_buffer.size())) != 1) {
            m_copying = false;
            m_b.fail(nullptr);
        }
        m_buffer.clear();
    }

    ServerBackend &m_b;
    int m_count;
    bool m_copying = false;
    QByteArray m_buffer;
    qint64 m_rows = 0;
};

std::unique_ptr<RowWriter> ServerBackend::rowWriter(const QString &table, const QStringList &columns)
{
    return std::make_unique<CopyWriter>(*this, table, columns);
}

void ServerBackend::clearTable(const QString &table)
{
    ensureConnected();
    // For the rest of the transaction the rows it writes are not announced
    // one by one.
    runAll(QStringLiteral("SET LOCAL velmoria.quiet = 'on'; DELETE FROM %1").arg(quotedName(table)).toUtf8());
}

void ServerBackend::announceReplaced(const QString &table)
{
    ensureConnected();
    const QByteArray payload = (table + QStringLiteral("||")).toUtf8();
    const char *values[] = {payload.constData()};
    PGresult *r = PQexecParams(m_conn, "SELECT pg_notify('velmoria', $1)", 1, nullptr, values, nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        fail(r);
    PQclear(r);
}

void ServerBackend::syncKeys(const QString &table)
{
    askOfTable("SELECT velmoria_sync_keys(to_regclass($1))", table);
}

void ServerBackend::commit()
{
    ensureConnected();
    PGresult *r = query("COMMIT");
    m_transactionOpen = false;
    if (PQresultStatus(r) != PGRES_COMMAND_OK)
        fail(r);
    // A transaction that had already failed ends in a rollback.
    const bool rolledBack = std::strcmp(PQcmdStatus(r), "ROLLBACK") == 0;
    PQclear(r);
    if (rolledBack)
        raiseError(sentenceForState(QByteArray(), m_location) +
                   QStringLiteral("\nthe transaction had failed and was rolled back"));
}

void ServerBackend::rollback() noexcept
{
    m_transactionOpen = false;
    if (!m_conn || m_lost || PQstatus(m_conn) != CONNECTION_OK || PQtransactionStatus(m_conn) == PQTRANS_IDLE)
        return;
    PQclear(query("ROLLBACK"));
}

bool ServerBackend::inTransaction()
{
    if (!m_conn || m_lost || PQstatus(m_conn) != CONNECTION_OK)
        return false;
    const PGTransactionStatusType t = PQtransactionStatus(m_conn);
    return t == PQTRANS_INTRANS || t == PQTRANS_INERROR || t == PQTRANS_ACTIVE;
}

QString ServerBackend::rowsSql(const QString &table, const QString &condition, const QString &order,
                               const QString &after) const
{
    const QString name = quotedName(table);
    QString sql = QStringLiteral("select %1.*, %1.xmin::text AS \"%2\" from %1").arg(name, QString::fromUtf8(kRowVersionColumn));
    if (!condition.isEmpty())
        sql += QStringLiteral(" where ") + condition;
    // Rows come in key order, as the file gives them: a row the server has
    // rewritten elsewhere in the table does not move in the grid.
    const QString key = order.isEmpty() ? identityColumn(table) : QString();
    if (!order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + order;
    else if (!key.isEmpty())
        sql += QStringLiteral(" ORDER BY %1.%2").arg(name, quotedName(key));
    if (!after.isEmpty())
        sql += QLatin1Char(' ') + after;
    return sql;
}

Sql ServerBackend::rowsSql(const Selection &selection) const
{
    Sql out;
    out.parameters = selection.parameterNames();
    QStringList order;
    for (const QString &c : selection.order)
        order << quotedName(c);
    out.text = rowsSql(selection.table, termsSql(selection, out.parameters), order.join(QStringLiteral(", ")));
    return out;
}

void ServerBackend::drainNotifications()
{
    if (!m_conn || m_lost)
        return;
    // Everything the socket holds; a server that went away leaves it at its
    // end, which the second read meets.
    for (int round = 0; round < 64; ++round) {
        if (!PQconsumeInput(m_conn) || PQstatus(m_conn) != CONNECTION_OK) {
            // Found lost while idle: the next operation reconnects.
            m_lost = true;
            return;
        }
        pollfd p{PQsocket(m_conn), POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR)))
            break;
    }
    const int self = PQbackendPID(m_conn);
    while (PGnotify *n = PQnotifies(m_conn)) {
        if (n->be_pid != self && std::strcmp(n->relname, "velmoria") == 0) {
            ++m_dataVersion;
            const QStringList parts = QString::fromUtf8(n->extra).split(QLatin1Char('|'));
            bool numeric = false;
            const qint64 key = parts.size() == 3 ? parts[2].toLongLong(&numeric) : 0;
            // The administrator table's text keys move the data version only;
            // no key at all is the table as a whole.
            const bool whole = parts.size() == 3 && parts[2].isEmpty();
            if (numeric || whole) {
                RemoteChange c;
                c.table = parts[0];
                c.key = key;
                c.kind = whole                            ? RemoteChange::Replaced
                         : parts[1] == QLatin1String("I") ? RemoteChange::Inserted
                         : parts[1] == QLatin1String("D") ? RemoteChange::Deleted
                                                           : RemoteChange::Updated;
                m_remote.push_back(std::move(c));
            }
        }
        PQfreemem(n);
    }
}

// --- the schema ------------------------------------------------------------------

QString columnSql(const ColumnDef &c)
{
    const QString n = quotedName(QString::fromUtf8(c.name));
    switch (c.kind) {
    case ColumnKind::Key:
        // By default, so that a restore can give the keys it brings.
        return n + QStringLiteral(" bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
    case ColumnKind::TextKey:
        return n + QStringLiteral(" text PRIMARY KEY NOT NULL");
    case ColumnKind::Date:
        return n + QStringLiteral(" timestamp(0) without time zone");
    case ColumnKind::DateInteger:
        // Wider than 32 bits, so that the named check (as on the file) is
        // what refuses a value beyond them.
        return n + QStringLiteral(" bigint CONSTRAINT \"%2 must be a 32-bit whole number\" CHECK (%1 BETWEEN -2147483648 AND 2147483647)")
                       .arg(n, QString::fromUtf8(c.name));
    case ColumnKind::CrossReference:
        return n + QStringLiteral(" bigint");
    case ColumnKind::Number:
        return n + QStringLiteral(" bigint NOT NULL DEFAULT 0");
    default:
        return n + QStringLiteral(" text");
    }
}

// The trigger that announces a table's writes to the other desks: each row
// by its key, or the table as a whole (an empty key) for a table whose rows
// the desks read together. A transaction that sets velmoria.quiet (a
// restore replacing whole tables) announces each table once instead.
QString notifyTriggerSql(const TableDef &t, bool replacing)
{
    const QString table = quotedName(QString::fromUtf8(t.name));
    const QString key = t.announcedWhole ? QString() : t.keyColumn();
    QString sql = replacing ? QStringLiteral("DROP TRIGGER IF EXISTS velmoria_notify ON %1; ") : QString();
    sql += QStringLiteral("CREATE TRIGGER velmoria_notify AFTER INSERT OR UPDATE OR DELETE ON %1 FOR EACH ROW "
                          "WHEN (current_setting('velmoria.quiet', true) IS DISTINCT FROM 'on') "
                          "EXECUTE FUNCTION velmoria_notify('%2'); ");
    return sql.arg(table, key);
}

// A table of ours as the server makes it, with its trigger.
QString createTableSql(const TableDef &t)
{
    QStringList cols;
    QStringList key;
    for (const char *k : t.compositeKey)
        key << quotedName(QString::fromUtf8(k));
    for (const ColumnDef &c : t.columns) {
        QString col = columnSql(c);
        if (key.contains(quotedName(QString::fromUtf8(c.name))) && !col.contains(QLatin1String("NOT NULL")))
            col += QStringLiteral(" NOT NULL");
        cols << col;
    }
    if (!key.isEmpty())
        cols << QStringLiteral("PRIMARY KEY (%1)").arg(key.join(QStringLiteral(", ")));
    return QStringLiteral("CREATE TABLE %1 (%2); ").arg(quotedName(QString::fromUtf8(t.name)), cols.join(QStringLiteral(", "))) +
           t.indexSql() + notifyTriggerSql(t, false);
}

const char *const kSchemaObjects = R"SQL(
CREATE TABLE velmoria_schema (version integer NOT NULL);
INSERT INTO velmoria_schema VALUES (1);
CREATE OR REPLACE FUNCTION velmoria_like(v anyelement, p text) RETURNS boolean
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $f$
SELECT CASE WHEN p <> '' AND ltrim(p, '%') = '' THEN true
       ELSE translate(v::text, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz')
            LIKE translate(p, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz') ESCAPE '' END
$f$;
CREATE OR REPLACE FUNCTION velmoria_not_like(v anyelement, p text) RETURNS boolean
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $f$ SELECT NOT velmoria_like(v, p) $f$;
DO $d$ BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_operator WHERE oprname = '~~~' AND oprnamespace = current_schema()::regnamespace) THEN
    CREATE OPERATOR ~~~ (LEFTARG = anyelement, RIGHTARG = text, FUNCTION = velmoria_like);
    CREATE OPERATOR !~~~ (LEFTARG = anyelement, RIGHTARG = text, FUNCTION = velmoria_not_like);
  END IF;
END $d$;
CREATE OR REPLACE FUNCTION velmoria_notify() RETURNS trigger LANGUAGE plpgsql AS $f$
DECLARE oldk text; newk text;
BEGIN
  IF TG_OP <> 'INSERT' THEN oldk := to_jsonb(OLD) ->> TG_ARGV[0]; END IF;
  IF TG_OP <> 'DELETE' THEN newk := to_jsonb(NEW) ->> TG_ARGV[0]; END IF;
  IF TG_OP = 'UPDATE' AND oldk IS DISTINCT FROM newk THEN
    PERFORM pg_notify('velmoria', TG_TABLE_NAME || '|D|' || coalesce(oldk, ''));
    PERFORM pg_notify('velmoria', TG_TABLE_NAME || '|I|' || coalesce(newk, ''));
  ELSE
    PERFORM pg_notify('velmoria', TG_TABLE_NAME || '|' || left(TG_OP, 1) || '|' || coalesce(newk, oldk, ''));
  END IF;
  RETURN NULL;
END $f$;
CREATE OR REPLACE FUNCTION velmoria_sync_keys(only_table regclass DEFAULT NULL) RETURNS void LANGUAGE plpgsql AS $f$
DECLARE r record; m bigint; cur bigint; called boolean;
BEGIN
  FOR r IN SELECT c.oid::regclass::text AS t, a.attname AS k,
                  pg_get_serial_sequence(c.oid::regclass::text, a.attname) AS s
           FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid
           WHERE a.attidentity <> '' AND NOT a.attisdropped AND c.relkind = 'r'
             AND c.relnamespace = current_schema()::regnamespace
             AND (only_table IS NULL OR c.oid = only_table) LOOP
    EXECUTE format('SELECT max(%I) FROM %s', r.k, r.t) INTO m;
    EXECUTE format('SELECT last_value, is_called FROM %s', r.s) INTO cur, called;
    IF m IS NOT NULL AND (m > cur OR (m = cur AND NOT called)) THEN
      PERFORM setval(r.s, m, true);
    END IF;
  END LOOP;
END $f$;
)SQL";

// Signing in and changing the password without reading the stored value:
// velmoria_admin_salt gives the stored hash's parameters (its form without
// the hash; null for a value in plain text), the desk derives the hash of
// what was typed with them, and velmoria_admin_verify compares (a value in
// plain text is compared with what was typed). velmoria_admin_set_password
// writes a new value only with the old one proven so.
const char *const kAdministratorFunctions = R"SQL(
CREATE OR REPLACE FUNCTION velmoria_admin_salt(who text) RETURNS text
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = $schema$, pg_temp AS $f$
DECLARE s text;
BEGIN
  SELECT "密码" INTO s FROM "管理员表" WHERE "用户名" = who;
  IF s IS NULL OR left(s, 14) <> 'pbkdf2-sha256$' THEN RETURN NULL; END IF;
  RETURN regexp_replace(s, '\$[^$]*$', '');
END $f$;
CREATE OR REPLACE FUNCTION velmoria_admin_verify(who text, proof text) RETURNS boolean
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = $schema$, pg_temp AS $f$
BEGIN
  RETURN EXISTS (SELECT 1 FROM "管理员表" WHERE "用户名" = who AND "密码" = proof);
END $f$;
CREATE OR REPLACE FUNCTION velmoria_admin_set_password(who text, proof text, new_value text) RETURNS boolean
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = $schema$, pg_temp AS $f$
BEGIN
  IF new_value IS NULL THEN RETURN false; END IF;
  UPDATE "管理员表" SET "密码" = new_value WHERE "用户名" = who AND "密码" = proof;
  RETURN FOUND;
END $f$;
REVOKE ALL ON FUNCTION velmoria_admin_salt(text), velmoria_admin_verify(text, text),
  velmoria_admin_set_password(text, text, text) FROM PUBLIC;
)SQL";

void ServerBackend::ensureSchema()
{
    // One desk at a time; the others wait and then find it made.
    run("BEGIN; SELECT pg_advisory_xact_lock(hashtext('velmoria schema'))");
    try {
        PGresult *r = query("SELECT CASE WHEN to_regclass('velmoria_schema') IS NULL THEN 0 ELSE 1 END");
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            fail(r);
        const bool made = std::strcmp(PQgetvalue(r, 0, 0), "1") == 0;
        PQclear(r);
        if (made) {
            r = query("SELECT coalesce(max(version), 0) FROM velmoria_schema");
            if (PQresultStatus(r) != PGRES_TUPLES_OK)
                fail(r);
            const int version = std::atoi(PQgetvalue(r, 0, 0));
            PQclear(r);
            if (version > kServerSchemaVersion)
                raiseError(QStringLiteral("数据库服务器 %1 上的数据结构是第 %2 版，比本程序认识的第 %3 版新，本系统不能使用它；"
                                          "请升级本程序后再连接。服务器上的数据没有任何改动。")
                               .arg(m_location)
                               .arg(version)
                               .arg(kServerSchemaVersion));
        }
        // A desk whose role may not create anything finds it all made by the
        // set-up (velmoria --setup-server), or is told to run it.
        r = query("SELECT has_schema_privilege(current_schema(), 'CREATE')");
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            fail(r);
        const bool mayCreate = std::strcmp(PQgetvalue(r, 0, 0), "t") == 0;
        PQclear(r);
        const auto create = [&](const QByteArray &sql) {
            if (!mayCreate)
                raiseError(QStringLiteral("数据库服务器 %1 上还没有本系统的数据结构，而本工作站的数据库用户无权建立它；"
                                          "请管理员先用拥有该数据库的用户运行一次 velmoria --setup-server（见 README），再启动本系统。")
                               .arg(m_location));
            runAll(sql);
        };
        if (!made)
            create(kSchemaObjects);
        // The tables whose trigger announces as the desks of today expect.
        QStringList announcing;
        r = query("SELECT c.relname FROM pg_trigger g JOIN pg_class c ON c.oid = g.tgrelid "
                  "WHERE g.tgname = 'velmoria_notify' AND g.tgqual IS NOT NULL "
                  "AND c.relnamespace = current_schema()::regnamespace");
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            fail(r);
        for (int i = 0; i < PQntuples(r); ++i)
            announcing << QString::fromUtf8(PQgetvalue(r, i, 0));
        PQclear(r);
        // The indexes there are, read once for every table.
        QStringList indexes;
        r = query("SELECT relname FROM pg_class WHERE relkind = 'i' AND relnamespace = current_schema()::regnamespace");
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            fail(r);
        for (int i = 0; i < PQntuples(r); ++i)
            indexes << QString::fromUtf8(PQgetvalue(r, i, 0));
        PQclear(r);
        for (const TableDef *t : m_tables) {
            const QString table = QString::fromUtf8(t->name);
            const QByteArray name = quotedName(table).toUtf8();
            const char *values[] = {name.constData()};
            r = queryParams("SELECT attname FROM pg_attribute WHERE attrelid = to_regclass($1) AND attnum > 0 "
                            "AND NOT attisdropped",
                            1, nullptr, values);
            if (PQresultStatus(r) != PGRES_TUPLES_OK)
                fail(r);
            QStringList present;
            for (int i = 0; i < PQntuples(r); ++i)
                present << QString::fromUtf8(PQgetvalue(r, i, 0));
            PQclear(r);
            if (present.isEmpty()) {
                create(createTableSql(*t).toUtf8());
                continue;
            }
            // A table made without its announcing trigger, or with one that
            // announces every row of a restore, gets the trigger of today
            // (from a role that may make it: a desk's finds it made by the
            // set-up).
            if (!announcing.contains(table) && mayCreate)
                runAll(notifyTriggerSql(*t, true).toUtf8());
            // A table made before its indexes gets them.
            for (size_t i = 0; mayCreate && i < t->indexes.size(); ++i)
                if (!indexes.contains(t->indexName(i))) {
                    runAll(t->indexSql().toUtf8());
                    break;
                }
            QStringList missing;
            for (const QString &c : t->columnNames())
                if (!present.contains(c))
                    missing << c;
            if (!missing.isEmpty())
                raiseError(QStringLiteral("数据库服务器 %1 上的表 %2 缺少列 %3，不是本系统的数据结构，请让管理员检查该数据库。")
                               .arg(m_location, table, missing.join(QStringLiteral("、"))));
        }
        // The history of the registers is written by the server's own
        // triggers; a server made before them gets them here.
        if (mayCreate && std::find(m_tables.begin(), m_tables.end(), &schema::changeHistory()) != m_tables.end()) {
            int registers = 0;
            for (const TableDef *t : m_tables)
                registers += history::registerOf(QString::fromUtf8(t->name)) ? 1 : 0;
            r = query("SELECT count(*) FROM pg_trigger g JOIN pg_class c ON c.oid = g.tgrelid "
                      "WHERE g.tgname = 'velmoria_history' AND c.relnamespace = current_schema()::regnamespace");
            if (PQresultStatus(r) != PGRES_TUPLES_OK)
                fail(r);
            const int present = std::atoi(PQgetvalue(r, 0, 0));
            PQclear(r);
            if (registers > 0 && present < registers)
                runAll(history::serverTriggerSql(m_tables));
        }
        // The quick search's index, kept by the server's triggers from the
        // characters' readings the program gives it; a server made before it
        // gets it here (and one made before the remarks were left to the
        // registers' own indexes, its new form), filled from the registers.
        if (mayCreate && std::find(m_tables.begin(), m_tables.end(), &schema::rentals()) != m_tables.end()) {
            r = query("SELECT to_regclass('\"快速查找\"') IS NOT NULL AND to_regprocedure('velmoria_quick_write()') IS NOT NULL "
                      "AND to_regprocedure('velmoria_quick_bigrams(text)') IS NOT NULL");
            if (PQresultStatus(r) != PGRES_TUPLES_OK)
                fail(r);
            const bool present = std::strcmp(PQgetvalue(r, 0, 0), "t") == 0;
            PQclear(r);
            if (!present) {
                runAll(quick::serverSchemaSql());
                runAll(quick::serverReadingsSql());
                runAll(quick::serverRebuildSql());
            }
        }
        // The administrator's password is checked and changed only through
        // the server's functions (a desk's role may not read the table).
        if (std::find(m_tables.begin(), m_tables.end(), &schema::admins()) != m_tables.end()) {
            r = query("SELECT to_regprocedure('velmoria_admin_set_password(text, text, text)') IS NOT NULL");
            if (PQresultStatus(r) != PGRES_TUPLES_OK)
                fail(r);
            const bool present = std::strcmp(PQgetvalue(r, 0, 0), "t") == 0;
            PQclear(r);
            if (!present) {
                r = query("SELECT quote_ident(current_schema())");
                if (PQresultStatus(r) != PGRES_TUPLES_OK)
                    fail(r);
                const QByteArray where(PQgetvalue(r, 0, 0));
                PQclear(r);
                create(QByteArray(kAdministratorFunctions).replace("$schema$", where));
            }
        }
        run("COMMIT");
    } catch (...) {
        rollback();
        throw;
    }
}

// --- statements ------------------------------------------------------------------

void ServerStatement::bind(int index, const QVariant &v)
{
    // Parameters bound by position only are as many as the highest bound.
    if (m_names.isEmpty() && index > int(m_values.size()) && index <= 65535) {
        m_values.resize(size_t(index));
        m_types.resize(size_t(index), kText);
    }
    if (index < 1 || index > int(m_values.size()))
        raiseError(sentenceForState(QByteArray(), m_b.location()) +
                   QStringLiteral("\nparameter index %1 out of range").arg(index));
    auto &slot = m_values[size_t(index - 1)];
    Oid &type = m_types[size_t(index - 1)];
    const BoundValue b = boundValue(v);
    switch (b.kind) {
    case BoundValue::Null:
        slot.reset();
        return;
    case BoundValue::Integer:
        slot = QByteArray::number(b.integer);
        type = kInt8;
        break;
    case BoundValue::Real:
        slot = QByteArray::number(b.real, 'g', 17);
        type = kFloat8;
        break;
    case BoundValue::Date:
        slot = b.text;
        type = kTimestamp;
        break;
    case BoundValue::Text:
        // The server keeps no NUL character in text, and libpq would cut
        // the value there.
        if (b.text.contains('\0'))
            raiseError(sentenceForState("22021", m_b.location()) +
                       QStringLiteral("\ntext contains a NUL character"));
        slot = b.text;
        type = kText;
        break;
    }
}

void ServerStatement::execute()
{
    m_b.ensureConnected();
    const int n = int(m_values.size());
    std::vector<const char *> values(size_t(n), nullptr);
    for (int i = 0; i < n; ++i)
        if (m_values[size_t(i)])
            values[size_t(i)] = m_values[size_t(i)]->constData();
    // The server infers every parameter's type from where it stands; where
    // it cannot, the types of the values bound say it.
    PGresult *r = m_b.queryParams(m_sql.constData(), n, nullptr, values.data());
    if (r && PQresultStatus(r) == PGRES_FATAL_ERROR && PQstatus(m_b.conn()) == CONNECTION_OK &&
        QByteArray(PQresultErrorField(r, PG_DIAG_SQLSTATE)) == "42P18") {
        PQclear(r);
        r = m_b.queryParams(m_sql.constData(), n, m_types.data(), values.data());
    }
    // Text that is no number, compared with a number column in a select:
    // the file's engine finds no row there, and neither does the server
    // (outside a transaction, which the refusal would have ended).
    static const QRegularExpression select(QStringLiteral("^\\s*select\\b"), QRegularExpression::CaseInsensitiveOption);
    if (r && PQresultStatus(r) == PGRES_FATAL_ERROR && PQstatus(m_b.conn()) == CONNECTION_OK &&
        PQtransactionStatus(m_b.conn()) == PQTRANS_IDLE &&
        QByteArray(PQresultErrorField(r, PG_DIAG_SQLSTATE)) == "22P02" &&
        QByteArray(PQresultErrorField(r, PG_DIAG_CONTEXT)).contains("parameter $") &&
        QString::fromUtf8(m_sql).contains(select)) {
        PQclear(r);
        r = PQcopyResult(described(), PG_COPYRES_ATTRS);
    }
    const ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK)
        m_b.fail(r);
    m_changed = changedRows(r);
    if (m_returnsKey && PQntuples(r) > 0) {
        const int key = PQfnumber(r, m_keyField.constData());
        if (key >= 0)
            m_b.setLastInsertKey(std::atoll(PQgetvalue(r, PQntuples(r) - 1, key)));
    }
    m_rows = PQntuples(r);
    m_b.counted(r, m_returnsKey);
    m_res = r;
    const int cols = PQnfields(r);
    m_kinds.assign(size_t(cols), Cell::Text);
    m_oids.assign(size_t(cols), 0);
    m_scratch.assign(size_t(cols), QByteArray());
    for (int c = 0; c < cols; ++c) {
        const Oid t = PQftype(r, c);
        m_oids[size_t(c)] = t;
        if (t == kInt2 || t == kInt4 || t == kInt8)
            m_kinds[size_t(c)] = Cell::Integer;
        else if (t == kFloat4 || t == kFloat8 || t == kNumeric)
            m_kinds[size_t(c)] = Cell::Real;
    }
}

bool ServerStatement::step()
{
    if (!m_res) {
        m_row = -1;
        execute();
    }
    if (m_row + 1 < m_rows) {
        ++m_row;
        return true;
    }
    m_row = m_rows;
    return false;
}

const PGresult *ServerStatement::described() const
{
    if (m_res)
        return m_res;
    if (!m_desc) {
        m_b.ensureConnected();
        const int n = int(m_values.size());
        PGresult *r = m_b.exchange([&](PGconn *c) { return PQsendPrepare(c, "", m_sql.constData(), n, nullptr); });
        if (!r || PQresultStatus(r) != PGRES_COMMAND_OK)
            m_b.fail(r);
        PQclear(r);
        r = m_b.exchange([](PGconn *c) { return PQsendDescribePrepared(c, ""); });
        if (!r || PQresultStatus(r) != PGRES_COMMAND_OK)
            m_b.fail(r);
        m_desc = r;
    }
    return m_desc;
}

Cell ServerStatement::cell(int column) const
{
    Cell c;
    if (!m_res || m_row < 0 || m_row >= m_rows || column < 0 || column >= PQnfields(m_res) ||
        PQgetisnull(m_res, m_row, column))
        return c;
    const char *v = PQgetvalue(m_res, m_row, column);
    const int len = PQgetlength(m_res, m_row, column);
    switch (m_kinds[size_t(column)]) {
    case Cell::Integer:
        if (std::from_chars(v, v + len, c.integer).ec == std::errc()) {
            c.kind = Cell::Integer;
            return c;
        }
        break;
    case Cell::Real:
        if (std::from_chars(v, v + len, c.real).ec == std::errc()) {
            c.kind = Cell::Real;
            return c;
        }
        break;
    default:
        break;
    }
    c.kind = Cell::Text;
    c.text = v;
    c.size = len;
    const Oid t = m_oids[size_t(column)];
    if (t == kDate && len == 10) {
        QByteArray &s = m_scratch[size_t(column)];
        s = QByteArray(v, len) + " 00:00:00";
        c.text = s.constData();
        c.size = s.size();
    } else if ((t == kTimestamp || t == kTimestampTz) && len > 19 && v[4] == '-') {
        // fractions of a second and the zone are not part of the stored form
        c.size = 19;
    }
    return c;
}
}

// --- outside -----------------------------------------------------------------------

QString serverStringProblem(const QString &conninfo)
{
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(conninfo.toUtf8().constData(), &error);
    if (!options) {
        const QString why = error ? withoutQuotedPieces(trimmedMessage(error)) : QStringLiteral("out of memory");
        PQfreemem(error);
        return QStringLiteral("option.ini 中 [database] 的 server 一项不是可用的数据库服务器连接设置，请按说明改正后重新启动本系统。\n") +
               why;
    }
    bool password = false;
    for (const PQconninfoOption *o = options; o->keyword; ++o)
        if (std::strcmp(o->keyword, "password") == 0 && o->val && *o->val)
            password = true;
    PQconninfoFree(options);
    if (password)
        return QStringLiteral("option.ini 中 [database] 的 server 一项含有密码，本系统不使用它：密码应写在 libpq 的密码文件中"
                              "（~/.pgpass，或环境变量 PGPASSFILE 指定的文件），或写在服务文件 pg_service.conf 中，"
                              "不能写在 option.ini 里。请从该项中删去密码后重新启动本系统。");
    return QString();
}

namespace {
// A plain connection for tools; its failure raised in words that show
// nothing of the connection string.
PGconn *plainConnection(const QString &conninfo)
{
    const ConnectionSettings settings(conninfo);
    PGconn *c = PQconnectdbParams(settings.keys.data(), settings.values.data(), 1);
    if (PQstatus(c) != CONNECTION_OK) {
        const QString m = trimmedMessage(PQerrorMessage(c));
        PQfinish(c);
        raiseError(unreachableSentence(QStringLiteral("PostgreSQL")) + QLatin1Char('\n') + withoutQuotedPieces(m));
    }
    return c;
}
}

void serverAdminExec(const QString &conninfo, const QString &sql)
{
    PGconn *c = plainConnection(conninfo);
    PGresult *r = PQexec(c, sql.toUtf8().constData());
    const ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        const QByteArray state(PQresultErrorField(r, PG_DIAG_SQLSTATE));
        const QString m = trimmedMessage(PQresultErrorMessage(r));
        PQclear(r);
        PQfinish(c);
        raiseError(sentenceForState(state, QStringLiteral("PostgreSQL")) + QLatin1Char('\n') + m);
    }
    PQclear(r);
    PQfinish(c);
}

QString serverReachProblem(const QString &conninfo)
{
    const ConnectionSettings settings(conninfo);
    PGconn *c = PQconnectdbParams(settings.keys.data(), settings.values.data(), 1);
    QString m;
    if (PQstatus(c) != CONNECTION_OK)
        m = withoutQuotedPieces(trimmedMessage(PQerrorMessage(c)));
    PQfinish(c);
    return m;
}


std::unique_ptr<Backend> openServer(const QString &conninfo, const std::vector<const TableDef *> &tables)
{
    const QString problem = serverStringProblem(conninfo);
    if (!problem.isEmpty())
        raiseError(problem);
    auto b = std::make_unique<ServerBackend>(conninfo, tables);
    b->open();
    return b;
}

void serverGrantDeskRole(const QString &conninfo, const QString &deskRole)
{
    const QString problem = serverStringProblem(conninfo);
    if (!problem.isEmpty())
        raiseError(problem);
    PGconn *c = plainConnection(conninfo);
    const auto finish = qScopeGuard([c] { PQfinish(c); });
    const auto failWith = [&](PGresult *r) {
        const QByteArray state(PQresultErrorField(r, PG_DIAG_SQLSTATE));
        const QString m = trimmedMessage(PQresultErrorMessage(r));
        PQclear(r);
        raiseError(sentenceForState(state, QStringLiteral("PostgreSQL")) + QLatin1Char('\n') + m);
    };
    const QByteArray role = deskRole.toUtf8();
    const char *values[] = {role.constData()};
    PGresult *r = PQexecParams(c,
                               "SELECT quote_ident(current_schema()), quote_ident($1), "
                               "(SELECT rolsuper OR rolcreaterole OR rolcreatedb OR rolbypassrls FROM pg_roles WHERE rolname = $1), "
                               "$1 = current_user OR pg_has_role($1, current_user, 'MEMBER') "
                               "OR pg_has_role($1, (SELECT datdba FROM pg_database WHERE datname = current_database()), 'MEMBER')",
                               1, nullptr, values, nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        failWith(r);
    const QByteArray where(PQgetvalue(r, 0, 0)), desk(PQgetvalue(r, 0, 1));
    const bool exists = !PQgetisnull(r, 0, 2);
    const bool mighty = exists && std::strcmp(PQgetvalue(r, 0, 2), "t") == 0;
    const bool owner = std::strcmp(PQgetvalue(r, 0, 3), "t") == 0;
    PQclear(r);
    if (!exists)
        raiseError(QStringLiteral("数据库服务器上没有工作站用户 %1，请先建立它（createuser --pwprompt %1）。").arg(deskRole));
    if (mighty || owner)
        raiseError(QStringLiteral("工作站用户 %1 拥有该数据库或有管理权限，不能作为工作站用户；请另建一个普通用户。").arg(deskRole));
    QByteArray sql = R"SQL(
BEGIN;
REVOKE CREATE ON SCHEMA $schema$ FROM PUBLIC;
GRANT USAGE ON SCHEMA $schema$ TO $desk$;
GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA $schema$ TO $desk$;
REVOKE ALL ON "管理员表" FROM $desk$;
REVOKE ALL ON velmoria_schema FROM $desk$;
GRANT SELECT ON velmoria_schema TO $desk$;
GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA $schema$ TO $desk$;
ALTER DEFAULT PRIVILEGES IN SCHEMA $schema$ GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO $desk$;
ALTER DEFAULT PRIVILEGES IN SCHEMA $schema$ GRANT USAGE, SELECT ON SEQUENCES TO $desk$;
ALTER FUNCTION velmoria_sync_keys(regclass) SECURITY DEFINER SET search_path = $schema$, pg_temp;
GRANT EXECUTE ON FUNCTION velmoria_admin_salt(text), velmoria_admin_verify(text, text),
  velmoria_admin_set_password(text, text, text), velmoria_sync_keys(regclass) TO $desk$;
COMMIT;
)SQL";
    sql.replace("$schema$", where).replace("$desk$", desk);
    r = PQexec(c, sql.constData());
    if (PQresultStatus(r) != PGRES_COMMAND_OK)
        failWith(r);
    PQclear(r);
}
}
