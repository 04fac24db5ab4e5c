#include "data/engine.h"
#include "data/errors.h"
#include "platform/error.h"

#include <sqlcipher/sqlite3.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {
struct Description {
    QString path;
    QString key;
};

Description parseDescription(const QString &s)
{
    Description d;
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

QString errorOf(sqlite3 *db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}
}

Connection::Connection(QObject *parent) : QObject(parent) {}

Connection::~Connection()
{
    if (m_pending.valid()) {
        Opened o = m_pending.get();
        if (o.db)
            sqlite3_close_v2(o.db);
    }
    if (m_db)
        sqlite3_close_v2(m_db);
}

QString Connection::lastError() const { return errorOf(m_db); }

QString Connection::databasePath() const { return parseDescription(m_connectionString).path; }

QString Connection::checkedPath() const
{
    const Description d = parseDescription(m_connectionString);
    if (d.path.isEmpty())
        raiseError(QStringLiteral("The connection has no data source"));
    // The engine never creates the file: a missing database is an error.
    if (!QFileInfo(d.path).isFile())
        raiseEngineFailure(SQLITE_CANTOPEN, QStringLiteral("Could not find file '%1'").arg(d.path), d.path);
    return d.path;
}

namespace {
// The LIKE of the record layer: "%" matches any run of characters, "_" one
// character, ASCII letters match either case, there is no escape character.
// A pattern made only of "%" (an empty search criterion) also matches a
// column that holds nothing: an empty criterion means any value.
bool likeMatches(const unsigned char *pat, int plen, const unsigned char *str, int slen)
{
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    // the length in bytes of the UTF-8 character starting at s[i]
    auto charLength = [](const unsigned char *s, int i, int n) {
        int k = 1;
        while (i + k < n && (s[i + k] & 0xC0) == 0x80)
            ++k;
        return k;
    };
    int p = 0, s = 0, starP = -1, starS = 0;
    while (s < slen) {
        if (p < plen && pat[p] == '%') {
            while (p < plen && pat[p] == '%')
                ++p;
            if (p == plen)
                return true;
            starP = p;
            starS = s;
            continue;
        }
        if (p < plen && pat[p] == '_') {
            p += charLength(pat, p, plen);
            s += charLength(str, s, slen);
            continue;
        }
        if (p < plen && fold(pat[p]) == fold(str[s])) {
            ++p;
            ++s;
            continue;
        }
        if (starP < 0)
            return false;
        // the last "%" takes one more character
        starS += charLength(str, starS, slen);
        s = starS;
        p = starP;
    }
    while (p < plen && pat[p] == '%')
        ++p;
    return p == plen;
}

void likeFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const unsigned char *pat = sqlite3_value_text(argv[0]);
    if (!pat)
        return;   // null pattern: null
    const int plen = sqlite3_value_bytes(argv[0]);
    if (plen > 50000) {
        sqlite3_result_error(ctx, "LIKE or GLOB pattern too complex", -1);
        return;
    }
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        bool onlyAny = plen > 0;
        for (int i = 0; i < plen && onlyAny; ++i)
            onlyAny = pat[i] == '%';
        if (onlyAny)
            sqlite3_result_int(ctx, 1);
        return;   // any other pattern: null, as for every comparison with nothing
    }
    const unsigned char *str = sqlite3_value_text(argv[1]);
    sqlite3_result_int(ctx, likeMatches(pat, plen, str, sqlite3_value_bytes(argv[1])) ? 1 : 0);
}
}

void installRecordMatching(sqlite3 *db)
{
    sqlite3_create_function(db, "like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, likeFunction, nullptr,
                            nullptr);
}

// Opens, keys and reads the schema of one file, and proves it is a database
// of this system that can be written; safe on any thread.
Connection::Opened Connection::openFile(const QString &path, const QString &key,
                                        const std::vector<const TableDef *> &tables, const QString &vfs)
{
    Opened o;
    sqlite3 *db = nullptr;
    const QByteArray p = path.toUtf8();
    auto fail = [&](const QString &m) {
        sqlite3_close_v2(db);
        o.db = nullptr;
        o.error = m;
        return o;
    };
    auto engineFail = [&] {
        return fail(engineFailureText(db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM, errorOf(db), path));
    };
    // An empty file would open as a database without tables (a connection
    // that requires none may make a new database in it).
    if (!tables.empty() && QFileInfo(path).size() == 0)
        return fail(QStringLiteral("数据库文件 %1 是空文件，不是本系统的数据库，请从备份恢复该文件。\nfile is empty")
                        .arg(QDir::toNativeSeparators(path)));
    const QByteArray vfsName = vfs.toUtf8();
    if (sqlite3_open_v2(p.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX,
                        vfs.isEmpty() ? nullptr : vfsName.constData()) != SQLITE_OK)
        return engineFail();
    // Another program holding the file is waited for from the first read on.
    sqlite3_busy_timeout(db, 2000);
    if (!key.isEmpty()) {
        const QByteArray k = key.toUtf8();
        if (sqlite3_key(db, k.constData(), k.size()) != SQLITE_OK)
            return engineFail();
    }
    // Reading the schema proves the file is a database and the key is right.
    // The rollback journal, written beside the file and synchronised, is what
    // makes a change all or nothing: after a crash the file alone may be half
    // written until the engine has rolled the journal back, so the file is
    // only ever copied, moved or replaced through the engine (backup.h).
    const char *setup =
        "SELECT count(*) FROM sqlite_master;"
        "PRAGMA journal_mode=DELETE;"
        "PRAGMA synchronous=FULL;"
        "PRAGMA foreign_keys=OFF;";
    if (sqlite3_exec(db, setup, nullptr, nullptr, nullptr) != SQLITE_OK)
        return engineFail();
    if (!tables.empty()) {
        const QString problem = databaseSchemaProblem(db, path, tables);
        if (!problem.isEmpty())
            return fail(problem);
        // A file that cannot be written still serves for reading.
        o.warning = databaseWriteProblem(db, path);
    }
    installRecordMatching(db);
    o.db = db;
    return o;
}

void Connection::adopt(Opened o)
{
    if (!o.db)
        raiseError(o.error);
    m_db = o.db;
    if (!o.warning.isEmpty())
        raiseError(o.warning);
}

void Connection::connect()
{
    if (m_pending.valid()) {
        adopt(m_pending.get());
        return;
    }
    if (m_db)
        return;
    const QString path = checkedPath();
    adopt(openFile(path, parseDescription(m_connectionString).key, m_tables, m_vfs));
}

void Connection::connectInBackground()
{
    if (m_db || m_pending.valid())
        return;
    const QString path = checkedPath();
    const QString key = parseDescription(m_connectionString).key;
    m_pending = std::async(std::launch::async, [path, key, tables = m_tables, vfs = m_vfs] {
        return openFile(path, key, tables, vfs);
    });
}

void Connection::finishConnecting()
{
    if (m_pending.valid())
        adopt(m_pending.get());
}

void Connection::disconnect()
{
    if (m_pending.valid()) {
        Opened o = m_pending.get();
        if (o.db)
            sqlite3_close_v2(o.db);
    }
    if (!m_db)
        return;
    Q_EMIT aboutToDisconnect();
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_keyColumns.clear();
}

void Connection::exec(const QString &sql)
{
    if (!m_db)
        connect();
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        raiseEngineError(m_db, databasePath());
}

QString Connection::keyColumn(const QString &table)
{
    auto it = m_keyColumns.constFind(table);
    if (it != m_keyColumns.constEnd())
        return *it;
    QString key;
    {
        QString quoted = table;
        quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
        Statement st(*this, QStringLiteral("PRAGMA table_info(\"%1\")").arg(quoted));
        while (st.step()) {
            if (sqlite3_column_int(st.get(), 5) == 1) {
                key = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 1)));
                break;
            }
        }
    }
    m_keyColumns.insert(table, key);
    return key;
}

Statement::Statement(Connection &c, const QString &sql) : m_conn(c)
{
    if (!c.connected())
        c.connect();
    const QByteArray s = sql.toUtf8();
    if (sqlite3_prepare_v2(c.handle(), s.constData(), s.size(), &m_stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        raiseEngineError(c.handle(), c.databasePath());
    }
}

Statement::~Statement() { sqlite3_finalize(m_stmt); }

QString storedDateTimeText(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
    return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void Statement::bind(int index, const QVariant &v)
{
    int rc = SQLITE_OK;
    if (v.isNull() && v.typeId() != QMetaType::QString) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else {
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(m_stmt, index, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(m_stmt, index, v.toDouble());
            break;
        case QMetaType::QDate:
        case QMetaType::QDateTime: {
            const QByteArray t = storedDateTimeText(v).toUtf8();
            rc = sqlite3_bind_text(m_stmt, index, t.constData(), t.size(), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray t = v.toString().toUtf8();
            // An empty text is a value, not a null.
            rc = sqlite3_bind_text(m_stmt, index, t.constData() ? t.constData() : "", t.size(), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        raiseEngineError(m_conn.handle(), m_conn.databasePath());
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The engine's extended code and message stay with the connection
    // until its next call.
    const int code = sqlite3_extended_errcode(m_conn.handle());
    const QString m = m_conn.lastError();
    sqlite3_reset(m_stmt);
    raiseEngineFailure(code, m, m_conn.databasePath());
}

void Statement::reset()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}
