/*
 * Opens, watches and uses one database connection described by a string, and supplies the
 * engine-neutral SQL helpers of every backend. The string is either "Server=" followed by a
 * server's own connection line, or semicolon-separated "Data Source" and "Key" pairs for a file.
 * Connection opens its backend at once, on a background thread through std::async, or first when
 * it is used, and adopt() is the single point where a backend is installed. Server backends with a
 * notification socket get an AnnouncementWatcher that delivers remote changes and checks the link.
 * For file backends, a timer polls the data version once anything connects to othersCommitted.
 * Statement turns engine cells into integers, text or bytes, and InsertWriter with the Backend
 * helpers builds INSERT, SELECT and DELETE statements.
 */
#include "data/engine.h"
#include "data/sql_names.h"
#include "data/embedded.h"
#include "data/errors.h"
#include "platform/error.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QMetaMethod>
#include <QSocketNotifier>
#include <QTimer>
#include <QStringList>

namespace {
// A non-empty server means a server connection, and then path and key stay empty.
struct Description {
    QString path;
    QString key;
    QString server;
};

// Keys are trimmed and compared case-insensitively, while values are kept untrimmed; parts without
// "=" and unknown keys are skipped, and a repeated key keeps its last value. Example: "Data
// Source=a.db;Key=k" gives path "a.db" and key "k".
Description parseDescription(const QString &s)
{
    Description d;
    // A server's connection string is taken whole: it has its own syntax.
    static const QLatin1String serverKey("Server=");
    if (s.startsWith(serverKey, Qt::CaseInsensitive)) {
        d.server = s.mid(serverKey.size()).trimmed();
        return d;
    }
    const QStringList parts = s.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &p : parts) {
        const int eq = p.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString k = p.left(eq).trimmed();
        const QString v = p.mid(eq + 1);
        if (k.compare(QLatin1String("Data Source"), Qt::CaseInsensitive) == 0)
            d.path = v;
        else if (k.compare(QLatin1String("Key"), Qt::CaseInsensitive) == 0)
            d.key = v;
    }
    return d;
}
}

Connection::Connection(QObject *parent) : QObject(parent) {}

// get() blocks until a background open has finished, so its thread never outlives the connection;
// the backend it produced is discarded with the result.
Connection::~Connection()
{
    if (m_pending.valid())
        m_pending.get();
}

// The string is parsed again on each call; nothing is cached.
QString Connection::databasePath() const { return parseDescription(m_connectionString).path; }

QString Connection::serverString() const { return parseDescription(m_connectionString).server; }

QString Connection::location() const
{
    if (m_backend)
        return m_backend->location();
    const Description d = parseDescription(m_connectionString);
    // The server's line may hold what must not be shown (a password it is
    // refused for): until connected, only what kind of database it is.
    return d.server.isEmpty() ? d.path : QStringLiteral("PostgreSQL 服务器");
}

sqlite3 *Connection::handle() const { return embeddedHandle(*this); }

// Callers rely on this running on the calling thread, so a missing or unnamed file is raised there
// and not inside a background open.
QString Connection::checkedPath() const
{
    const Description d = parseDescription(m_connectionString);
    if (d.path.isEmpty())
        raiseError(QStringLiteral("The connection has no data source"));
    // The engine never creates the file: a missing database is an error.
    if (!QFileInfo(d.path).isFile())
        raiseFileNotFound(d.path);
    return d.path;
}

// m_opened counts adoptions so lookAtFile() can tell a reopened file from a changed one. The
// backend must be set before watchAnnouncements(), which reads its socket.
void Connection::adopt(std::unique_ptr<engine::Backend> b)
{
    m_backend = std::move(b);
    ++m_opened;
    watchAnnouncements();
}

namespace {
// Delivers the announcements of other connections' writes, and watches the
// link to the server while the desk is idle. The socket wakes
// the desk when one arrives; the timer delivers those that a statement of
// this desk read off the socket first. A lost connection leaves its socket
// readable at its end, and a reconnected one has another: the socket
// watched follows the engine's.
class AnnouncementWatcher : public QObject {
public:
    // The watcher is a child of the connection and dies with it. Announcements are delivered every
    // 250 ms and the link is checked every second, each followed by a check of which socket to
    // watch.
    explicit AnnouncementWatcher(Connection *c) : QObject(c), m_conn(c)
    {
        follow();
        auto *t = new QTimer(this);
        t->setInterval(250);
        QObject::connect(t, &QTimer::timeout, this, [this] { deliver(); });
        t->start();
        auto *link = new QTimer(this);
        link->setInterval(1000);
        QObject::connect(link, &QTimer::timeout, this, [this] {
            m_conn->watchLink();
            follow();
        });
        link->start();
    }

private:
    // The notifier is replaced only when the engine's socket differs from the one watched; -1 (no
    // backend or no socket) leaves none.
    void follow()
    {
        engine::Backend *b = m_conn->backend();
        const int socket = b ? b->notificationSocket() : -1;
        if (m_notifier && m_notifier->socket() == qintptr(socket))
            return;
        delete m_notifier;
        m_notifier = nullptr;
        if (socket < 0)
            return;
        m_notifier = new QSocketNotifier(qintptr(socket), QSocketNotifier::Read, this);
        QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] { deliver(); });
    }
    // The socket is followed again after delivery because taking the changes may leave the engine
    // on another socket.
    void deliver()
    {
        m_conn->deliverAnnouncements();
        follow();
    }

    Connection *m_conn;
    QSocketNotifier *m_notifier = nullptr;
};
}

// Both signals fire only when changes were taken, remoteChanges first, so its listeners act before
// the general othersCommitted.
void Connection::deliverAnnouncements()
{
    if (!m_backend)
        return;
    std::vector<engine::RemoteChange> changes;
    try {
        changes = m_backend->takeRemoteChanges();
    } catch (const VError &) {
        return;   // a lost server is reported by the next operation
    }
    if (!changes.empty()) {
        Q_EMIT remoteChanges(changes);
        Q_EMIT othersCommitted();
    }
}

// The file poll starts on the first connection to othersCommitted and only once, guarded by
// m_fileWatch. On a server it keeps running but lookAtFile() returns at once.
void Connection::connectNotify(const QMetaMethod &signal)
{
    if (signal != QMetaMethod::fromSignal(&Connection::othersCommitted) || m_fileWatch)
        return;
    auto *t = new QTimer(this);
    t->setInterval(250);
    QObject::connect(t, &QTimer::timeout, this, [this] { lookAtFile(); });
    t->start();
    m_fileWatch = t;
    lookAtFile();   // what the follower reads next is compared with this
}

// Trace: on the first look m_fileSeen is 0, so nothing fires, and 1 and version 5 are recorded. A
// later version 6 fires othersCommitted. After a restore, adopt() makes m_opened 2, which fires it
// whatever the version.
void Connection::lookAtFile()
{
    if (!m_backend || m_backend->notificationSocket() >= 0)
        return;   // not connected, or a server, which announces
    qint64 version = -1;
    try {
        version = m_backend->stamp().dataVersion;
    } catch (const VError &) {
        return;   // the next operation on the file reports what is wrong
    }
    // A file opened again (a restore) counts as changed: its version is
    // its own connection's and is compared with nothing.
    const bool moved = m_fileSeen != 0 && (m_fileSeen != m_opened || version != m_fileVersion);
    m_fileSeen = m_opened;
    m_fileVersion = version;
    if (moved)
        Q_EMIT othersCommitted();
}

// A failing check counts as Down. Up to Down emits linkChanged(false) once, and repeated Downs
// emit nothing. Reconnected while up emits linkChanged(false), then linkChanged(true), then
// reconnected().
void Connection::watchLink()
{
    if (!m_backend)
        return;
    engine::Link link = engine::Link::Up;
    try {
        link = m_backend->watchLink();
    } catch (const VError &) {
        link = engine::Link::Down;
    }
    // An operation of the desk may have connected again before the watch
    // saw the connection lost: the loss still happened, and is told as such,
    // so that the status bar says both that it was lost and that it is back.
    if (link == engine::Link::Reconnected && m_linkUp) {
        m_linkUp = false;
        Q_EMIT linkChanged(false);
    }
    const bool up = link != engine::Link::Down;
    if (up != m_linkUp) {
        m_linkUp = up;
        Q_EMIT linkChanged(up);
    }
    if (link == engine::Link::Reconnected)
        Q_EMIT reconnected();
}

// The old watcher is deleted first, so a file backend adopted after a server is left without one.
void Connection::watchAnnouncements()
{
    delete m_watcher;
    m_watcher = nullptr;
    if (m_backend && m_backend->notificationSocket() >= 0)
        m_watcher = new AnnouncementWatcher(this);
}

// Clears the lazy flag, then completes any background open, whose stored error is raised there. A
// server is opened synchronously.
void Connection::connect()
{
    m_whenNeeded = false;
    if (m_pending.valid()) {
        finishConnecting();
        return;
    }
    if (m_backend)
        return;
    const Description d = parseDescription(m_connectionString);
    if (!d.server.isEmpty()) {
        adopt(engine::openServer(d.server, m_tables));
        return;
    }
    const QString path = checkedPath();
    QString warning;
    adopt(engine::openEmbedded(path, d.key, m_tables, m_vfs, &warning));
    // The warning is raised after adopt(), so the connection stays open and usable even when the
    // caller gets the warning.
    if (!warning.isEmpty())
        raiseError(warning);
}

void Connection::connectInBackground()
{
    if (m_backend || m_pending.valid())
        return;
    const Description d = parseDescription(m_connectionString);
    if (!d.server.isEmpty()) {
        connect();
        return;
    }
    const QString path = checkedPath();
    // Everything is captured by value because the thread may outlive this call; errors come back
    // as text in Pending, not as exceptions.
    m_pending = std::async(std::launch::async, [path, key = d.key, tables = m_tables, vfs = m_vfs] {
        Pending p;
        try {
            p.backend = engine::openEmbedded(path, key, tables, vfs, &p.warning);
        } catch (const VError &e) {
            p.error = e.message();
        }
        return p;
    });
}

// Only records that the first use connects; a missing file is still raised now, and a server
// connects at once.
void Connection::connectWhenNeeded()
{
    if (m_backend || m_pending.valid())
        return;
    if (!parseDescription(m_connectionString).server.isEmpty()) {
        connect();
        return;
    }
    checkedPath();
    m_whenNeeded = true;
}

// Anything raised is swallowed because the later synchronous connect hits the same cause and
// reports it.
void Connection::prepareInBackground() noexcept
{
    if (!m_whenNeeded || m_backend || m_pending.valid())
        return;
    try {
        connectInBackground();
    } catch (...) {
        // what stops it now stops the first use too, which reports it
    }
}

// With no background open pending, a lazy connection is opened synchronously; otherwise get()
// waits for the thread. The flag is cleared before get() so a raised error does not leave it set.
void Connection::finishConnecting()
{
    if (!m_pending.valid()) {
        if (m_whenNeeded)
            connect();
        return;
    }
    m_whenNeeded = false;
    Pending p = m_pending.get();
    if (!p.backend)
        raiseError(p.error);
    adopt(std::move(p.backend));
    if (!p.warning.isEmpty())
        raiseError(p.warning);
}

// aboutToDisconnect fires while the backend still exists so listeners can use it. The key-column
// cache is cleared because another backend may answer differently, and m_opened is kept so a
// reopen is still seen.
void Connection::disconnect()
{
    m_whenNeeded = false;
    if (m_pending.valid())
        m_pending.get();
    if (!m_backend)
        return;
    Q_EMIT aboutToDisconnect();
    delete m_watcher;
    m_watcher = nullptr;
    m_backend.reset();
    m_keyColumns.clear();
    m_linkUp = true;
}

// Every forwarding call below may connect here and raise its connection errors.
engine::Backend &Connection::engine()
{
    if (!m_backend)
        connect();
    return *m_backend;
}

void Connection::exec(const QString &sql) { engine().exec(sql); }

void Connection::begin() { engine().begin(); }

void Connection::commit() { engine().commit(); }

// It never connects, so it cannot raise an opening error in a noexcept path.
void Connection::rollback() noexcept
{
    if (m_backend)
        m_backend->rollback();
}

// Whatever the engine returns is cached per table, an empty answer included, until disconnect().
QString Connection::keyColumn(const QString &table)
{
    auto it = m_keyColumns.constFind(table);
    if (it != m_keyColumns.constEnd())
        return *it;
    const QString key = engine().keyColumn(table);
    m_keyColumns.insert(table, key);
    return key;
}

// Preparing goes through engine(), so constructing a Statement may open the connection.
Statement::Statement(Connection &c, const QString &sql) : m_stmt(c.engine().prepare(engine::Sql{sql, {}, {}})) {}
Statement::Statement(Connection &c, const engine::Sql &sql) : m_stmt(c.engine().prepare(sql)) {}

Statement::~Statement() = default;

sqlite3_stmt *Statement::get() const { return embeddedStatement(*this); }

// Reals are truncated, so 2.9 gives 2. Text is trimmed and parsed, so " 42 " gives 42 and "4x"
// gives 0, and null gives 0.
qint64 Statement::integer(int c) const
{
    const engine::Cell v = cell(c);
    switch (v.kind) {
    case engine::Cell::Integer: return v.integer;
    case engine::Cell::Real: return qint64(v.real);
    case engine::Cell::Text: return QByteArray::fromRawData(v.text, v.size).trimmed().toLongLong();
    default: return 0;
    }
}

// Reals use the shortest form that reads back the same value, so 0.1 gives "0.1".
QString Statement::text(int c) const
{
    const engine::Cell v = cell(c);
    switch (v.kind) {
    case engine::Cell::Integer: return QString::number(v.integer);
    case engine::Cell::Real: return QString::number(v.real, 'g', QLocale::FloatingPointShortest);
    case engine::Cell::Text: return QString::fromUtf8(v.text, v.size);
    default: return QString();
    }
}

// Text is copied raw, without UTF-8 decoding; an integer 7 becomes "7" through text().
QByteArray Statement::bytes(int c) const
{
    const engine::Cell v = cell(c);
    if (v.kind == engine::Cell::Text)
        return QByteArray(v.text, v.size);
    if (v.kind == engine::Cell::Null)
        return QByteArray();
    return text(c).toUtf8();
}

// Example: a"b becomes "a""b", so any name, even one holding quotes, stays one identifier.
QString quotedName(const QString &name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

namespace {

// Null and any other kind give an invalid QVariant, which boundValue() leaves as its default.
QVariant valueOf(const engine::Cell &c)
{
    switch (c.kind) {
    case engine::Cell::Integer: return QVariant(qlonglong(c.integer));
    case engine::Cell::Real: return QVariant(c.real);
    case engine::Cell::Text: return QVariant(QString::fromUtf8(c.text, c.size));
    default: return QVariant();
    }
}

// One prepared INSERT, run for each row.
class InsertWriter final : public engine::RowWriter {
public:
    // Markers come from the backend and are numbered from 1, so columns a and b get marker(1) and
    // marker(2). The Sql carries one empty string per column.
    InsertWriter(engine::Backend &b, const QString &table, const QStringList &columns) : m_count(int(columns.size()))
    {
        QStringList names, marks;
        for (const QString &c : columns) {
            names << quotedName(c);
            marks << b.marker(int(marks.size()) + 1);
        }
        m_insert = b.prepare(engine::Sql{QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                             .arg(quotedName(table), names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                                         QStringList(columns.size(), QString())});
    }
    // The reset comes first so one prepared statement serves each row; cells must hold at least as
    // many entries as columns were given.
    void write(const engine::Cell *cells) override
    {
        m_insert->reset();
        for (int c = 0; c < m_count; ++c)
            m_insert->bind(c + 1, valueOf(cells[c]));
        m_insert->step();
    }
    void finish() override {}

private:
    std::unique_ptr<engine::PreparedStatement> m_insert;
    int m_count;
};
}

std::unique_ptr<engine::RowWriter> engine::Backend::rowWriter(const QString &table, const QStringList &columns)
{
    return std::make_unique<InsertWriter>(*this, table, columns);
}

// Example: table t, columns a and b, Ignore give INSERT OR IGNORE INTO "t" ("a", "b") VALUES (?,
// ?); any other conflict value gives REPLACE.
engine::Sql engine::Backend::insertSql(const QString &table, const QStringList &columns, const QStringList &key,
                                       OnConflict conflict) const
{
    (void)key;   // the file's engine finds the key itself
    QStringList names, marks;
    for (const QString &c : columns) {
        names << quotedName(c);
        marks << QStringLiteral("?");
    }
    return {QStringLiteral("INSERT OR %1 INTO %2 (%3) VALUES (%4)")
                .arg(conflict == OnConflict::Ignore ? QStringLiteral("IGNORE") : QStringLiteral("REPLACE"), quotedName(table),
                     names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
            QStringList(columns.size(), QString())};
}

// condition, order and after are inserted verbatim, so they must already be valid SQL; after
// follows a single space, as in "LIMIT 10".
QString engine::Backend::rowsSql(const QString &table, const QString &condition, const QString &order,
                                 const QString &after) const
{
    QString sql = QStringLiteral("SELECT * FROM ") + quotedName(table);
    if (!condition.isEmpty())
        sql += QStringLiteral(" WHERE ") + condition;
    if (!order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + order;
    if (!after.isEmpty())
        sql += QLatin1Char(' ') + after;
    return sql;
}

engine::Sql engine::Backend::rowsSql(const Selection &selection) const { return selectSql(selection); }

void engine::Backend::clearTable(const QString &table) { exec(QStringLiteral("DELETE FROM ") + quotedName(table)); }

// An invalid value, or a null of any type but QString, returns a default BoundValue. A null
// QString becomes empty Text, so it binds as empty text, not null. A bool becomes 1 or 0.
engine::BoundValue engine::boundValue(const QVariant &v)
{
    BoundValue b;
    if (!v.isValid() || (v.isNull() && v.typeId() != QMetaType::QString))
        return b;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        b.kind = BoundValue::Integer;
        b.integer = v.toLongLong();
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        b.kind = BoundValue::Real;
        b.real = v.toDouble();
        break;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        b.kind = BoundValue::Date;
        b.text = storedDateTimeText(v).toUtf8();
        break;
    default:
        b.kind = BoundValue::Text;
        b.text = v.toString().toUtf8();
        if (b.text.isNull())
            b.text = QByteArray("");
        break;
    }
    return b;
}

// A date is stored as a date-time at midnight, so both types share one text form that sorts
// correctly.
QString storedDateTimeText(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
    return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
