#include "data/server.h"
#include "data/errors.h"

#include "data/schema.h"
#include "platform/error.h"

#include <libpq-fe.h>

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

#include <charconv>
#include <cstring>
#include <optional>
#include <poll.h>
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

bool lostState(const QByteArray &state)
{
    return state.startsWith("08") || state == "57P01" || state == "57P02" || state == "57P03";
}

// --- translation ---------------------------------------------------------------

bool isParamChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }
bool isWordChar(QChar c) { return isParamChar(c) || c == QLatin1Char('$'); }

QString quoted(const QString &name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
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

    std::unique_ptr<PreparedStatement> prepare(const QString &sql) override;
    void exec(const QString &sql) override;
    QString keyColumn(const QString &table) override;
    qint64 lastInsertKey() override;
    qint64 totalChanges() override { return m_changes; }
    Stamp stamp() override
    {
        // One exchange with the server first: a commit another desk finished
        // before it has then been announced on the socket, so the stamp
        // never looks current while such a write is still on its way.
        if (!m_conn || m_lost || PQstatus(m_conn) != CONNECTION_OK)
            return {};
        PGresult *r = PQexec(m_conn, "SELECT 1");
        const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
        PQclear(r);
        if (!ok)
            return {};   // an invalid stamp: the caller reads everything again and meets the failure
        drainNotifications();
        return {m_changes, m_dataVersion, kServerSchemaVersion};
    }
    void begin() override;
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
    QString versionedSelect(const QString &sql) const override;
    QString rowVersionCondition() const override { return QStringLiteral("xmin::text = ?"); }
    int notificationSocket() const override { return m_conn && !m_lost ? PQsocket(m_conn) : -1; }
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
    // Raises the failure `r` (taken over; null: the connection's own error)
    // in the sentence for its kind. A lost connection is marked so that the
    // next operation reconnects.
    [[noreturn]] void fail(PGresult *r);
    // Runs one statement of our own (no translation, no parameters);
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
    void translateConflicts(QString &text);

private:
    void setUpSession();
    void ensureSchema();
    void drainNotifications();
    const TableDef *tableDef(const QString &name) const;

    QString m_conninfo;
    std::vector<const TableDef *> m_tables;
    PGconn *m_conn = nullptr;
    bool m_lost = false;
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
    ServerStatement(ServerBackend &b, ServerSql sql, const QString &returnedKey)
        : m_b(b), m_sql(sql.text.toUtf8()), m_names(std::move(sql.names)), m_values(size_t(m_names.size())),
          m_types(size_t(m_names.size()), kText), m_returnsKey(!returnedKey.isEmpty()), m_keyField(quoted(returnedKey).toUtf8())
    {
    }
    ~ServerStatement() override
    {
        PQclear(m_res);
        PQclear(m_desc);
    }

    int parameterCount() const override { return int(m_names.size()); }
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
    const QByteArray info = m_conninfo.toUtf8();
    // The connection string's own settings override these.
    const char *keys[] = {"connect_timeout", "fallback_application_name", "dbname", nullptr};
    const char *values[] = {"10", "velmoria", info.constData(), nullptr};
    m_conn = PQconnectdbParams(keys, values, 1);
    if (!m_conn)
        raiseError(unreachableSentence(m_conninfo) + QStringLiteral("\nout of memory"));
    const auto text = [](const char *s) { return s ? QString::fromUtf8(s) : QString(); };
    QString host = text(PQhost(m_conn));
    m_location = QStringLiteral("PostgreSQL %1:%2/%3").arg(host, text(PQport(m_conn)), text(PQdb(m_conn)));
    if (PQstatus(m_conn) != CONNECTION_OK)
        raiseError(unreachableSentence(m_location) + QLatin1Char('\n') + trimmedMessage(PQerrorMessage(m_conn)));
    setUpSession();
    ensureSchema();
}

void ServerBackend::setUpSession()
{
    // Dates come back in their stored form, and whole seconds.
    run("SET DateStyle = 'ISO, YMD'; SET TimeZone = 'UTC'; SET client_encoding = 'UTF8'; "
        "SET standard_conforming_strings = on; LISTEN velmoria");
}

void ServerBackend::ensureConnected()
{
    if (m_conn && !m_lost && PQstatus(m_conn) == CONNECTION_OK) {
        m_transactionOpen = PQtransactionStatus(m_conn) != PQTRANS_IDLE;
        return;
    }
    m_lost = true;
    // A transaction lost with the connection ends with the rollback its
    // caller makes on the way out: going on after a reconnection would
    // write the rest of it on its own.
    if (m_transactionOpen)
        raiseError(lostSentence(m_location) + QStringLiteral("\nthe connection was lost during a transaction"));
    PQreset(m_conn);
    if (PQstatus(m_conn) != CONNECTION_OK)
        raiseError(unreachableSentence(m_location) + QLatin1Char('\n') + trimmedMessage(PQerrorMessage(m_conn)));
    m_lost = false;
    // Whatever the other desks wrote meanwhile was not announced here.
    ++m_dataVersion;
    m_lastKeyKnown = false;
    setUpSession();
}

void ServerBackend::fail(PGresult *r)
{
    const QByteArray state = r ? QByteArray(PQresultErrorField(r, PG_DIAG_SQLSTATE)) : QByteArray();
    QString message = trimmedMessage(r ? PQresultErrorMessage(r) : nullptr);
    if (message.isEmpty())
        message = trimmedMessage(PQerrorMessage(m_conn));
    PQclear(r);
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK || lostState(state)) {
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
    if (!PQsendQuery(m_conn, sql.constData()))
        fail(nullptr);
    PGresult *failed = nullptr;
    while (PGresult *r = PQgetResult(m_conn)) {
        const ExecStatusType st = PQresultStatus(r);
        if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) {
            counted(r, false);
            PQclear(r);
        } else if (!failed) {
            failed = r;
        } else {
            PQclear(r);
        }
    }
    if (failed)
        fail(failed);
}

void ServerBackend::exec(const QString &sql)
{
    ensureConnected();
    runAll(translateForServer(sql).text.toUtf8());
}

// The embedded engine's "INSERT OR IGNORE" and "INSERT OR REPLACE" (as the
// matching layer writes them) in the server's terms: a row whose key is
// taken is left as it is, or gets the values given.
void ServerBackend::translateConflicts(QString &text)
{
    static const QRegularExpression orInsert(
        QStringLiteral("^\\s*insert\\s+or\\s+(ignore|replace)\\s+into\\s+(\"(?:[^\"]|\"\")+\"|[\\w$]+)\\s*\\(([^)]*)\\)(.*)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption |
            QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = orInsert.match(text);
    if (!m.hasMatch())
        return;
    const QString table = m.captured(2);
    const QString columns = m.captured(3);
    QString rest = m.captured(4);
    while (!rest.isEmpty() && (rest.back().isSpace() || rest.back() == QLatin1Char(';')))
        rest.chop(1);
    QString conflict = QStringLiteral(" ON CONFLICT DO NOTHING");
    if (m.captured(1).compare(QLatin1String("replace"), Qt::CaseInsensitive) == 0) {
        QString bare = table;
        if (bare.startsWith(QLatin1Char('"')))
            bare = bare.mid(1, bare.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""));
        const QStringList key = primaryKey(bare);
        QStringList sets;
        for (const QString &c : columns.split(QLatin1Char(','))) {
            const QString name = c.trimmed();
            QString unquoted = name;
            if (unquoted.startsWith(QLatin1Char('"')))
                unquoted = unquoted.mid(1, unquoted.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""));
            if (!key.contains(unquoted))
                sets << QStringLiteral("%1 = EXCLUDED.%1").arg(name);
        }
        QStringList target;
        for (const QString &k : key)
            target << quoted(k);
        if (!key.isEmpty() && !sets.isEmpty())
            conflict = QStringLiteral(" ON CONFLICT (%1) DO UPDATE SET %2").arg(target.join(QStringLiteral(", ")),
                                                                              sets.join(QStringLiteral(", ")));
    }
    text = QStringLiteral("INSERT INTO %1 (%2)%3%4").arg(table, columns, rest, conflict);
}

QStringList ServerBackend::primaryKey(const QString &table)
{
    ensureConnected();
    const QByteArray name = quoted(table).toUtf8();
    const char *values[] = {name.constData()};
    PGresult *r = PQexecParams(m_conn,
                               "SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid "
                               "AND a.attnum = ANY (i.indkey) WHERE i.indrelid = to_regclass($1) AND i.indisprimary "
                               "ORDER BY array_position(i.indkey::int2[], a.attnum)",
                               1, nullptr, values, nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        fail(r);
    QStringList key;
    for (int i = 0; i < PQntuples(r); ++i)
        key << QString::fromUtf8(PQgetvalue(r, i, 0));
    PQclear(r);
    return key;
}

std::unique_ptr<PreparedStatement> ServerBackend::prepare(const QString &sql)
{
    ServerSql t = translateForServer(sql);
    translateConflicts(t.text);
    // An INSERT into one of our tables hands back the key it gave its row
    // (the key given with the row, too); an INSERT or UPDATE of one hands
    // back the row as stored, with its version, so that the writer need not
    // read it again.
    static const QRegularExpression write(
        QStringLiteral("^\\s*(insert\\s+into|update)\\s+(\"(?:[^\"]|\"\")+\"|[\\w$]+)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    QString returnedKey;
    const QRegularExpressionMatch m = write.match(t.text);
    if (m.hasMatch() && !t.text.contains(QLatin1String("returning"), Qt::CaseInsensitive)) {
        QString table = m.captured(2);
        if (table.startsWith(QLatin1Char('"')))
            table = table.mid(1, table.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""));
        const QString key = identityColumn(table);
        if (!key.isEmpty()) {
            while (!t.text.isEmpty() && (t.text.back().isSpace() || t.text.back() == QLatin1Char(';')))
                t.text.chop(1);
            t.text += QStringLiteral(" RETURNING *, xmin::text AS \"%1\"").arg(QString::fromUtf8(kRowVersionColumn));
            if (m.captured(1).startsWith(QLatin1Char('i'), Qt::CaseInsensitive))
                returnedKey = key;
        }
    }
    return std::make_unique<ServerStatement>(*this, std::move(t), returnedKey);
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
    PGresult *r = PQexec(m_conn, "SELECT lastval()");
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
            names << quoted(c);
        const QByteArray sql = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(quoted(table), names.join(QLatin1Char(','))).toUtf8();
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
    runAll(QStringLiteral("SET LOCAL velmoria.quiet = 'on'; DELETE FROM %1").arg(quoted(table)).toUtf8());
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
    ensureConnected();
    const QByteArray name = quoted(table).toUtf8();
    const char *values[] = {name.constData()};
    PGresult *r = PQexecParams(m_conn, "SELECT velmoria_sync_keys(to_regclass($1))", 1, nullptr, values, nullptr,
                               nullptr, 0);
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        fail(r);
    PQclear(r);
}

void ServerBackend::commit()
{
    ensureConnected();
    PGresult *r = PQexec(m_conn, "COMMIT");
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
    PQclear(PQexec(m_conn, "ROLLBACK"));
}

bool ServerBackend::inTransaction()
{
    if (!m_conn || m_lost || PQstatus(m_conn) != CONNECTION_OK)
        return false;
    const PGTransactionStatusType t = PQtransactionStatus(m_conn);
    return t == PQTRANS_INTRANS || t == PQTRANS_INERROR || t == PQTRANS_ACTIVE;
}

QString ServerBackend::versionedSelect(const QString &sql) const
{
    static const QRegularExpression plain(
        QStringLiteral("^\\s*select\\s+\\*\\s+from\\s+(\"(?:[^\"]|\"\")+\"|\\[[^\\]]+\\]|[\\w$]+)"
                       "(\\s*;?\\s*|\\s+(?:where|order|group|limit|offset|for)\\b.*)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption |
            QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = plain.match(sql);
    if (!m.hasMatch())
        return sql;
    const QString table = m.captured(1);
    QString rest = m.captured(2);
    // Rows come in key order, as the file gives them: a row the server has
    // rewritten elsewhere in the table does not move in the grid.
    static const QRegularExpression ordered(QStringLiteral("\\b(order|group|limit|offset|for)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString name = table;
    if (name.startsWith(QLatin1Char('"')) || name.startsWith(QLatin1Char('[')))
        name = name.mid(1, name.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""));
    const QString key = identityColumn(name);
    if (!key.isEmpty() && !rest.contains(ordered)) {
        while (rest.endsWith(QLatin1Char(';')) || (!rest.isEmpty() && rest.back().isSpace()))
            rest.chop(1);
        rest += QStringLiteral(" ORDER BY %1.\"%2\"").arg(table, key);
    }
    return QStringLiteral("select %1.*, %1.xmin::text AS \"%2\" from %1%3")
        .arg(table, QString::fromUtf8(kRowVersionColumn), rest);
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
    const QString n = quoted(QString::fromUtf8(c.name));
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
    const QString table = quoted(QString::fromUtf8(t.name));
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
        key << quoted(QString::fromUtf8(k));
    for (const ColumnDef &c : t.columns) {
        QString col = columnSql(c);
        if (key.contains(quoted(QString::fromUtf8(c.name))) && !col.contains(QLatin1String("NOT NULL")))
            col += QStringLiteral(" NOT NULL");
        cols << col;
    }
    if (!key.isEmpty())
        cols << QStringLiteral("PRIMARY KEY (%1)").arg(key.join(QStringLiteral(", ")));
    return QStringLiteral("CREATE TABLE %1 (%2); ").arg(quoted(QString::fromUtf8(t.name)), cols.join(QStringLiteral(", "))) +
           notifyTriggerSql(t, false);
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

void ServerBackend::ensureSchema()
{
    // One desk at a time; the others wait and then find it made.
    run("BEGIN; SELECT pg_advisory_xact_lock(hashtext('velmoria schema'))");
    try {
        PGresult *r = PQexec(m_conn, "SELECT CASE WHEN to_regclass('velmoria_schema') IS NULL THEN 0 ELSE 1 END");
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            fail(r);
        const bool made = std::strcmp(PQgetvalue(r, 0, 0), "1") == 0;
        PQclear(r);
        if (made) {
            r = PQexec(m_conn, "SELECT coalesce(max(version), 0) FROM velmoria_schema");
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
        } else {
            run(kSchemaObjects);
        }
        // The tables whose trigger announces as the desks of today expect.
        QStringList announcing;
        r = PQexec(m_conn,
                   "SELECT c.relname FROM pg_trigger g JOIN pg_class c ON c.oid = g.tgrelid "
                   "WHERE g.tgname = 'velmoria_notify' AND g.tgqual IS NOT NULL "
                   "AND c.relnamespace = current_schema()::regnamespace");
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            fail(r);
        for (int i = 0; i < PQntuples(r); ++i)
            announcing << QString::fromUtf8(PQgetvalue(r, i, 0));
        PQclear(r);
        for (const TableDef *t : m_tables) {
            const QString table = QString::fromUtf8(t->name);
            const QByteArray name = quoted(table).toUtf8();
            const char *values[] = {name.constData()};
            r = PQexecParams(m_conn,
                             "SELECT attname FROM pg_attribute WHERE attrelid = to_regclass($1) AND attnum > 0 "
                             "AND NOT attisdropped",
                             1, nullptr, values, nullptr, nullptr, 0);
            if (PQresultStatus(r) != PGRES_TUPLES_OK)
                fail(r);
            QStringList present;
            for (int i = 0; i < PQntuples(r); ++i)
                present << QString::fromUtf8(PQgetvalue(r, i, 0));
            PQclear(r);
            if (present.isEmpty()) {
                runAll(createTableSql(*t).toUtf8());
                continue;
            }
            // A table made without its announcing trigger, or with one that
            // announces every row of a restore, gets the trigger of today.
            if (!announcing.contains(table))
                runAll(notifyTriggerSql(*t, true).toUtf8());
            QStringList missing;
            for (const QString &c : t->columnNames())
                if (!present.contains(c))
                    missing << c;
            if (!missing.isEmpty())
                raiseError(QStringLiteral("数据库服务器 %1 上的表 %2 缺少列 %3，不是本系统的数据结构，请让管理员检查该数据库。")
                               .arg(m_location, table, missing.join(QStringLiteral("、"))));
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
    PGresult *r = PQexecParams(m_b.conn(), m_sql.constData(), n, nullptr, values.data(), nullptr, nullptr, 0);
    if (PQresultStatus(r) == PGRES_FATAL_ERROR && PQstatus(m_b.conn()) == CONNECTION_OK &&
        QByteArray(PQresultErrorField(r, PG_DIAG_SQLSTATE)) == "42P18") {
        PQclear(r);
        r = PQexecParams(m_b.conn(), m_sql.constData(), n, m_types.data(), values.data(), nullptr, nullptr, 0);
    }
    // Text that is no number, compared with a number column in a select:
    // the file's engine finds no row there, and neither does the server
    // (outside a transaction, which the refusal would have ended).
    static const QRegularExpression select(QStringLiteral("^\\s*select\\b"), QRegularExpression::CaseInsensitiveOption);
    if (PQresultStatus(r) == PGRES_FATAL_ERROR && PQstatus(m_b.conn()) == CONNECTION_OK &&
        PQtransactionStatus(m_b.conn()) == PQTRANS_IDLE &&
        QByteArray(PQresultErrorField(r, PG_DIAG_SQLSTATE)) == "22P02" &&
        QByteArray(PQresultErrorField(r, PG_DIAG_CONTEXT)).contains("parameter $") &&
        QString::fromUtf8(m_sql).contains(select)) {
        PQclear(r);
        r = PQcopyResult(described(), PG_COPYRES_ATTRS);
    }
    const ExecStatusType st = PQresultStatus(r);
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
        PGresult *r = PQprepare(m_b.conn(), "", m_sql.constData(), int(m_values.size()), nullptr);
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            m_b.fail(r);
        PQclear(r);
        r = PQdescribePrepared(m_b.conn(), "");
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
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

ServerSql translateForServer(const QString &sql)
{
    ServerSql out;
    QString &o = out.text;
    o.reserve(sql.size() + 16);
    const int n = int(sql.size());
    auto number = [&](const QString &name) {
        if (!name.isEmpty())
            for (int k = 0; k < out.names.size(); ++k)
                if (out.names[k].compare(name, Qt::CaseInsensitive) == 0)
                    return k + 1;
        out.names << name;
        return int(out.names.size());
    };
    // the end of a quoted run opened at i, quotes doubled inside
    auto quotedEnd = [&](int i, QChar q) {
        int j = i + 1;
        while (j < n) {
            if (sql[j] == q) {
                if (j + 1 < n && sql[j + 1] == q) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return n;
    };
    auto wordAt = [&](int i) {
        int j = i;
        while (j < n && isWordChar(sql[j]))
            ++j;
        return j;
    };
    for (int i = 0; i < n;) {
        const QChar c = sql[i];
        const QChar next = i + 1 < n ? sql[i + 1] : QChar();
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int j = quotedEnd(i, c);
            o += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('[')) {
            int j = int(sql.indexOf(QLatin1Char(']'), i + 1));
            if (j < 0)
                j = n;
            o += quoted(sql.mid(i + 1, j - i - 1));
            i = std::min(j + 1, n);
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            int j = int(sql.indexOf(QLatin1Char('\n'), i));
            j = j < 0 ? n : j;
            o += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            int j = int(sql.indexOf(QLatin1String("*/"), i + 2));
            j = j < 0 ? n : j + 2;
            o += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char(':') && next == QLatin1Char(':')) {
            o += QLatin1String("::");
            i += 2;
        } else if (c == QLatin1Char(':') && isParamChar(next)) {
            int j = i + 1;
            while (j < n && isParamChar(sql[j]))
                ++j;
            // blanks around it: "like:diyu" and "=:num" as the screens write them
            o += QStringLiteral(" $%1 ").arg(number(sql.mid(i + 1, j - i - 1)));
            i = j;
        } else if (c == QLatin1Char('?')) {
            if (!o.isEmpty() && isWordChar(o.back()))
                o += QLatin1Char(' ');
            o += QStringLiteral("$%1").arg(number(QString()));
            ++i;
        } else if (isWordChar(c)) {
            const int j = wordAt(i);
            const QStringView word = QStringView(sql).mid(i, j - i);
            if (word.compare(QLatin1String("like"), Qt::CaseInsensitive) == 0) {
                o += QLatin1String(" ~~~ ");
                i = j;
                continue;
            }
            if (word.compare(QLatin1String("not"), Qt::CaseInsensitive) == 0) {
                int k = j;
                while (k < n && sql[k].isSpace())
                    ++k;
                const int e = wordAt(k);
                if (e > k && QStringView(sql).mid(k, e - k).compare(QLatin1String("like"), Qt::CaseInsensitive) == 0) {
                    o += QLatin1String(" !~~~ ");
                    i = e;
                    continue;
                }
            }
            o += word;
            i = j;
        } else {
            o += c;
            ++i;
        }
    }
    return out;
}

QString serverStringProblem(const QString &conninfo)
{
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(conninfo.toUtf8().constData(), &error);
    if (!options) {
        const QString why = error ? trimmedMessage(error) : QStringLiteral("out of memory");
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

void serverAdminExec(const QString &conninfo, const QString &sql)
{
    const QByteArray info = conninfo.toUtf8();
    PGconn *c = PQconnectdb(info.constData());
    if (PQstatus(c) != CONNECTION_OK) {
        const QString m = trimmedMessage(PQerrorMessage(c));
        PQfinish(c);
        raiseError(unreachableSentence(conninfo) + QLatin1Char('\n') + m);
    }
    PGresult *r = PQexec(c, sql.toUtf8().constData());
    const ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        const QByteArray state(PQresultErrorField(r, PG_DIAG_SQLSTATE));
        const QString m = trimmedMessage(PQresultErrorMessage(r));
        PQclear(r);
        PQfinish(c);
        raiseError(sentenceForState(state, conninfo) + QLatin1Char('\n') + m);
    }
    PQclear(r);
    PQfinish(c);
}

QString serverReachProblem(const QString &conninfo)
{
    PGconn *c = PQconnectdb(conninfo.toUtf8().constData());
    QString m;
    if (PQstatus(c) != CONNECTION_OK)
        m = trimmedMessage(PQerrorMessage(c));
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
}
