#include "data/embedded.h"
#include "data/engine.h"
#include "data/errors.h"
#include "data/schema.h"
#include "platform/error.h"

#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QFileInfo>

namespace {
QString errorOf(sqlite3 *db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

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

ValueType typeFromDecl(const char *decl)
{
    if (!decl)
        return ValueType::Text;
    const QByteArray d = QByteArray(decl).toUpper();
    if (d.contains("DATE") || d.contains("TIME"))
        return ValueType::DateTime;
    if (d.contains("INT"))
        return ValueType::Integer;
    return ValueType::Text;
}

class EmbeddedStatement final : public engine::PreparedStatement {
public:
    // `names`: the parameters' names in the order of their numbers, as the
    // statement was given them (none: as the text names them).
    EmbeddedStatement(sqlite3 *db, sqlite3_stmt *st, QString path, const QStringList &names)
        : m_db(db), m_st(st), m_path(std::move(path)), m_names(names)
    {
        // A text marks its n-th parameter "$n", which the engine reads as a
        // parameter named "$n" and numbers in order of first appearance:
        // parameter n is bound where that name stands. Texts of "?", "?NNN"
        // and ":name" only are bound by the engine's own numbers.
        const int count = sqlite3_bind_parameter_count(st);
        for (int i = 1; i <= count; ++i) {
            const char *raw = sqlite3_bind_parameter_name(st, i);
            if (!raw || raw[0] != '$')
                continue;
            bool ok = false;
            const int n = QByteArray(raw + 1).toInt(&ok);
            if (!ok || n < 1)
                continue;
            if (size_t(n) > m_slots.size())
                m_slots.resize(size_t(n));
            m_slots[size_t(n - 1)].push_back(i);
        }
        if (m_slots.empty())
            return;
        // ":name" parameters beside them (a selection's terms): parameter n
        // is bound wherever its name stands, in any case.
        if (size_t(m_names.size()) > m_slots.size())
            m_slots.resize(size_t(m_names.size()));
        for (int i = 1; i <= count; ++i) {
            const char *raw = sqlite3_bind_parameter_name(st, i);
            if (!raw || raw[0] != ':')
                continue;
            const QString name = QString::fromUtf8(raw + 1);
            for (qsizetype n = 0; n < m_names.size(); ++n)
                if (m_names[n].compare(name, Qt::CaseInsensitive) == 0) {
                    m_slots[size_t(n)].push_back(i);
                    break;
                }
        }
    }
    ~EmbeddedStatement() override { sqlite3_finalize(m_st); }

    sqlite3_stmt *handle() const { return m_st; }

    int parameterCount() const override
    {
        return m_slots.empty() ? sqlite3_bind_parameter_count(m_st) : int(m_slots.size());
    }
    QString parameterName(int index) const override
    {
        if (!m_slots.empty())
            return m_names.value(index - 1);
        // "?" and "?NNN" are bound by position only.
        const char *raw = sqlite3_bind_parameter_name(m_st, index);
        return raw && raw[0] != '?' ? QString::fromUtf8(raw + 1) : QString();
    }
    void bind(int number, const QVariant &v) override
    {
        if (m_slots.empty()) {
            bindAt(number, v);
            return;
        }
        if (number < 1 || size_t(number) > m_slots.size()) {
            bindAt(0, v);   // out of range: the engine says so
            return;
        }
        // a parameter the text does not use has no place
        for (int index : m_slots[size_t(number - 1)])
            bindAt(index, v);
    }
    void bindAt(int index, const QVariant &v)
    {
        const engine::BoundValue b = engine::boundValue(v);
        int rc = SQLITE_OK;
        switch (b.kind) {
        case engine::BoundValue::Null: rc = sqlite3_bind_null(m_st, index); break;
        case engine::BoundValue::Integer: rc = sqlite3_bind_int64(m_st, index, b.integer); break;
        case engine::BoundValue::Real: rc = sqlite3_bind_double(m_st, index, b.real); break;
        default:
            // dates are stored as their text
            rc = sqlite3_bind_text(m_st, index, b.text.constData(), int(b.text.size()), SQLITE_TRANSIENT);
            break;
        }
        if (rc != SQLITE_OK)
            raiseEngineError(m_db, m_path);
    }
    bool step() override
    {
        const int rc = sqlite3_step(m_st);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE) {
            m_changed = sqlite3_stmt_readonly(m_st) ? 0 : sqlite3_changes(m_db);
            return false;
        }
        // The engine's extended code and message stay with the connection
        // until its next call.
        const int code = sqlite3_extended_errcode(m_db);
        const QString m = errorOf(m_db);
        sqlite3_reset(m_st);
        raiseEngineFailure(code, m, m_path);
    }
    void reset() override
    {
        sqlite3_reset(m_st);
        sqlite3_clear_bindings(m_st);
    }
    int columnCount() const override { return sqlite3_column_count(m_st); }
    QString columnName(int column) const override { return QString::fromUtf8(sqlite3_column_name(m_st, column)); }
    ValueType columnType(int column) const override { return typeFromDecl(sqlite3_column_decltype(m_st, column)); }
    engine::Cell cell(int column) const override
    {
        engine::Cell c;
        // One call into the statement per column: the value's own accessors
        // take no lock, and only this thread uses the connection.
        sqlite3_value *v = sqlite3_column_value(m_st, column);
        switch (sqlite3_value_type(v)) {
        case SQLITE_NULL: break;
        case SQLITE_INTEGER: c.kind = engine::Cell::Integer; c.integer = sqlite3_value_int64(v); break;
        case SQLITE_FLOAT: c.kind = engine::Cell::Real; c.real = sqlite3_value_double(v); break;
        default:
            c.kind = engine::Cell::Text;
            c.text = reinterpret_cast<const char *>(sqlite3_value_text(v));
            c.size = sqlite3_value_bytes(v);
            if (!c.text)
                c.text = "";
            break;
        }
        return c;
    }
    qint64 rowsChanged() const override { return m_changed; }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_st;
    QString m_path;
    QStringList m_names;
    // The engine's indexes of each parameter, by number; empty: the
    // engine's own numbers.
    std::vector<std::vector<int>> m_slots;
    qint64 m_changed = 0;
};

class EmbeddedBackend final : public engine::Backend {
public:
    EmbeddedBackend(sqlite3 *db, QString path) : m_db(db), m_path(std::move(path)) {}
    ~EmbeddedBackend() override { sqlite3_close_v2(m_db); }

    sqlite3 *handle() const { return m_db; }

    std::unique_ptr<engine::PreparedStatement> prepare(const engine::Sql &sql) override
    {
        const QByteArray s = sql.text.toUtf8();
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(m_db, s.constData(), int(s.size()), &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            raiseEngineError(m_db, m_path);
        }
        return std::make_unique<EmbeddedStatement>(m_db, st, m_path, sql.parameters);
    }
    void exec(const QString &sql) override
    {
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            raiseEngineError(m_db, m_path);
    }
    bool hasTable(const QString &table) override
    {
        auto st = prepare(engine::Sql{QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = $1"), {}, {}});
        st->bind(1, table);
        return st->step();
    }
    QString keyColumn(const QString &table) override
    {
        QString quoted = table;
        quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
        auto st = prepare(engine::Sql{QStringLiteral("PRAGMA table_info(\"%1\")").arg(quoted), {}});
        while (st->step()) {
            if (st->cell(5).integer == 1) {
                const engine::Cell name = st->cell(1);
                return QString::fromUtf8(name.text, name.size);
            }
        }
        return QString();
    }
    qint64 lastInsertKey() override { return sqlite3_last_insert_rowid(m_db); }
    qint64 totalChanges() override { return sqlite3_total_changes(m_db); }
    engine::Stamp stamp() override
    {
        engine::Stamp s;
        s.changes = sqlite3_total_changes(m_db);
        s.dataVersion = pragma("PRAGMA data_version");
        s.schemaVersion = schemaVersion();
        return s;
    }
    // Asked at every write (what is kept of the schema is looked up once
    // per version): the one pragma, not the whole stamp.
    qint64 schemaVersion() override { return pragma("PRAGMA schema_version"); }
    // The write lock is taken at the start: a transaction never fails half
    // way for want of it.
    void begin() override { exec(QStringLiteral("BEGIN IMMEDIATE")); }
    void commit() override { exec(QStringLiteral("COMMIT")); }
    void rollback() noexcept override
    {
        // The engine may have ended the transaction itself already.
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    bool inTransaction() override { return !sqlite3_get_autocommit(m_db); }
    QString location() const override { return m_path; }

private:
    qint64 pragma(const char *sql)
    {
        sqlite3_stmt *st = nullptr;
        qint64 v = -1;
        if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            v = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return v;
    }

    sqlite3 *m_db;
    QString m_path;
};
}  // namespace

void installRecordMatching(sqlite3 *db)
{
    sqlite3_create_function(db, "like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, likeFunction, nullptr,
                            nullptr);
}

sqlite3 *embeddedHandle(const Connection &c)
{
    auto *b = dynamic_cast<EmbeddedBackend *>(c.backend());
    return b ? b->handle() : nullptr;
}

sqlite3_stmt *embeddedStatement(const Statement &s)
{
    auto *e = dynamic_cast<EmbeddedStatement *>(s.engineStatement());
    return e ? e->handle() : nullptr;
}

// Opens, keys and reads the schema of one file, and proves it is a database
// of this system that can be written; safe on any thread.
std::unique_ptr<engine::Backend> engine::openEmbedded(const QString &path, const QString &key,
                                                      const std::vector<const TableDef *> &tables,
                                                      const QString &vfs, QString *warning)
{
    sqlite3 *db = nullptr;
    const QByteArray p = path.toUtf8();
    auto fail = [&](const QString &m) {
        sqlite3_close_v2(db);
        raiseError(m);
    };
    auto engineFail = [&] {
        fail(engineFailureText(db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM, errorOf(db), path));
    };
    // The engine never creates the file: a missing database is an error.
    if (!QFileInfo(path).isFile())
        raiseFileNotFound(path);
    // An empty file would open as a database without tables (a connection
    // that requires none may make a new database in it).
    if (!tables.empty() && QFileInfo(path).size() == 0)
        fail(QStringLiteral("数据库文件 %1 是空文件，不是本系统的数据库，请从备份恢复该文件。\nfile is empty")
                 .arg(QDir::toNativeSeparators(path)));
    const QByteArray vfsName = vfs.toUtf8();
    if (sqlite3_open_v2(p.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX,
                        vfs.isEmpty() ? nullptr : vfsName.constData()) != SQLITE_OK)
        engineFail();
    // Another program holding the file is waited for from the first read on.
    sqlite3_busy_timeout(db, 2000);
    if (!key.isEmpty()) {
        const QByteArray k = key.toUtf8();
        if (sqlite3_key(db, k.constData(), int(k.size())) != SQLITE_OK)
            engineFail();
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
        engineFail();
    // The engine's own page cache is 2 MB unless told otherwise: counting a
    // register of a million rows walks more than that of its smallest
    // index and leaves nothing else in it, so the pages the user moves to
    // next (the last screen, after the count) are read from the file again.
    // 32 MB holds the count's pages of such a register and those around the
    // rows shown; it is taken only as pages are read.
    if (sqlite3_exec(db, "PRAGMA cache_size=-32768", nullptr, nullptr, nullptr) != SQLITE_OK)
        engineFail();
    if (!tables.empty()) {
        // The tables of the registers first: a file that is no record
        // database of this system is never written.
        std::vector<const TableDef *> registers, later;
        for (const TableDef *t : tables)
            (t->later ? later : registers).push_back(t);
        QString problem = databaseSchemaProblem(db, path, registers);
        if (!problem.isEmpty())
            fail(problem);
        // A file that cannot be written still serves for reading.
        if (warning)
            *warning = databaseWriteProblem(db, path);
        // A file made before the registers' indexes gets them now (once:
        // an index that is there costs a look at the schema); one that
        // cannot be written goes on without them.
        if (!warning || warning->isEmpty())
            for (const TableDef *t : registers)
                if (!t->indexes.empty())
                    sqlite3_exec(db, t->indexSql().toUtf8().constData(), nullptr, nullptr, nullptr);
        // A file made before the tables that came after the registers gets
        // them now; one that cannot be written goes on without them.
        std::vector<const TableDef *> required;
        for (const TableDef *t : later) {
            if (!warning || warning->isEmpty()) {
                QString create = t->createSql();
                create.replace(QLatin1String("CREATE TABLE "), QLatin1String("CREATE TABLE IF NOT EXISTS "));
                create += QStringLiteral("; ") + t->indexSql();
                sqlite3_exec(db, create.toUtf8().constData(), nullptr, nullptr, nullptr);
            }
            sqlite3_stmt *st = nullptr;
            const QByteArray name(t->name);
            bool present = false;
            if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", -1, &st,
                                   nullptr) == SQLITE_OK &&
                sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_STATIC) == SQLITE_OK)
                present = sqlite3_step(st) == SQLITE_ROW;
            sqlite3_finalize(st);
            if (present)
                required.push_back(t);
        }
        problem = databaseSchemaProblem(db, path, required);
        if (!problem.isEmpty())
            fail(problem);
    }
    installRecordMatching(db);
    return std::make_unique<EmbeddedBackend>(db, path);
}
