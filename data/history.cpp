/*
 * The recycle bin and the change history are kept here, on the file by this code and on a server
 * by triggers whose SQL it builds. Every write runs inside a WriteScope, which opens a transaction
 * unless the caller's is already open and, on a server, passes the desk and action to the triggers
 * through transaction-local settings. On the file, record() writes the history rows itself and
 * refreshes the quick-search index. A deleted record is stored as compact JSON by recordContent()
 * and keepInBin(); putBack() turns that JSON back into column values and reinserts the record in
 * one transaction. keptHere() caches, per connection and schema version, whether both tables
 * exist.
 */
#include "data/history.h"
#include "data/engine.h"
#include "data/query.h"
#include "data/quick_index.h"
#include "data/schema.h"
#include "data/sql_names.h"
#include "platform/error.h"
#include "platform/session.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>

namespace history {

// These texts fill the 操作 column; the server trigger SQL below writes 登记, 修改 and 删除 literally, so
// the two must stay the same.
QString registeredAction() { return QStringLiteral("登记"); }
QString modifiedAction() { return QStringLiteral("修改"); }
QString deletedAction() { return QStringLiteral("删除"); }
QString restoredAction() { return QStringLiteral("恢复"); }
QString importedAction() { return QStringLiteral("导入"); }

namespace {


const TableDef &binTable() { return schema::recycleBin(); }
const TableDef &historyTable() { return schema::changeHistory(); }

// The register a cross reference of `t` points into.
const TableDef *referencedRegister(const TableDef &t)
{
    // The pairing goes both ways: rentals with rent seekers, and sales with buyers; any other
    // table has no cross-reference target.
    if (&t == &schema::rentals())
        return &schema::rentSeekers();
    if (&t == &schema::sales())
        return &schema::buyers();
    if (&t == &schema::rentSeekers())
        return &schema::rentals();
    if (&t == &schema::buyers())
        return &schema::sales();
    return nullptr;
}

// True when a row with this key exists; only the first step is taken, so the count of rows does
// not matter.
bool recordExists(Connection &c, const TableDef &t, const QVariant &key)
{
    Statement st(c, QStringLiteral("SELECT 1 FROM %1 WHERE %2 = $1").arg(quotedName(t.name), quotedName(t.keyColumn())));
    st.bind(1, key);
    return st.step();
}

// A value of the bin's content as the column takes it.
QVariant columnValue(const ColumnDef &col, const QJsonValue &v)
{
    // Both a JSON null and a missing value become a null QVariant, so the column is written as
    // NULL.
    if (v.isNull() || v.isUndefined())
        return QVariant();
    switch (col.kind) {
    case ColumnKind::Key:
    case ColumnKind::DateInteger:
    case ColumnKind::CrossReference:
    case ColumnKind::Number:
        // recordContent stores integers as JSON doubles, so 12345 comes back as 12345.0 and is
        // truncated to 12345; text that is no whole number gives 0 through toLongLong.
        if (v.isDouble())
            return QVariant(qlonglong(v.toDouble()));
        return QVariant(v.toString().toLongLong());
    case ColumnKind::Date: {
        // Text in the stored date form becomes a QDateTime; any other text is passed on unchanged
        // rather than dropped.
        const QDateTime dt = QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return dt.isValid() ? QVariant(dt) : QVariant(v.toString());
    }
    default:
        // Seventeen significant digits let a double's text read back as the same double; for
        // example, 2.5 stays "2.5".
        return v.isDouble() ? QVariant(QString::number(v.toDouble(), 'g', 17)) : QVariant(v.toString());
    }
}

}  // namespace

QVariant columnValueOf(const ColumnDef &col, const QVariant &kept)
{
    if (!kept.isValid() || kept.isNull())
        return QVariant();
    // The kept value is always treated as a JSON string, so a number reaches the integer branch as
    // text: "42" becomes 42.
    return columnValue(col, QJsonValue(kept.toString()));
}

namespace {

// When `before` is invalid every row goes; otherwise only rows whose `column` is earlier than it.
// The scope has no action and either commits its own transaction or leaves the caller's open.
qint64 deleteKept(Connection &c, const TableDef &t, const QString &column, const QDateTime &before)
{
    WriteScope scope(c);
    QString sql = QStringLiteral("DELETE FROM %1").arg(quotedName(t.name));
    if (before.isValid())
        sql += QStringLiteral(" WHERE %1 < $1").arg(quotedName(column));
    Statement st(c, sql);
    if (before.isValid())
        st.bind(1, before);
    st.step();
    const qint64 n = st.rowsChanged();
    scope.commit();
    return n;
}

// The statement that tells the server's triggers the desk and the action
// for the transaction that is open: the values written in as text (the
// session takes standard strings, where only a quote needs doubling), so
// that it can go in one exchange with the transaction's BEGIN.
QString settingsSql(const QString &action)
{
    // Quoting doubles each single quote, so O'Neil becomes 'O''Neil'. The third argument true
    // makes each setting local to the transaction, so it ends with the commit or rollback.
    const auto text = [](const QString &v) {
        return QLatin1Char('\'') + QString(v).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    };
    // The desk's own clock, as on the file (the session's time zone is UTC).
    return QStringLiteral("SELECT set_config('velmoria.desk', %1, true), set_config('velmoria.action', %2, true), "
                          "set_config('velmoria.at', %3, true)")
        .arg(text(deskIdentity()), text(action), text(storedDateTimeText(QDateTime::currentDateTime())));
}

}  // namespace

bool keptHere(Connection &c)
{
    // Looked up once per connection and schema: a database connected
    // without them (a tool's, a test's) writes its records as ever.
    struct Known {
        const engine::Backend *backend = nullptr;
        qint64 schemaVersion = -1;
        bool present = false;
    };
    // Keyed by the connection's address, the cache is checked again whenever the backend object or
    // the schema version changes.
    static QHash<const Connection *, Known> known;
    engine::Backend &db = c.engine();
    const qint64 version = db.schemaVersion();
    // operator[] inserts a default entry, whose backend is null, for a connection not seen before.
    Known &k = known[&c];
    if (k.backend == &db && k.schemaVersion == version)
        return k.present;
    int found = 0;
    for (const TableDef *t : {&binTable(), &historyTable()}) {
        // Both tables must be present; a database with only one of them counts as not keeping
        // either.
        found += db.hasTable(QString::fromUtf8(t->name)) ? 1 : 0;
    }
    // A fresh entry, still without a backend, gets one handler that drops it when the connection
    // is destroyed, so a later connection at the same address cannot read a stale answer.
    if (!known.contains(&c) || k.backend == nullptr)
        QObject::connect(&c, &QObject::destroyed, [p = &c] { known.remove(p); });
    k = {&db, version, found == 2};
    return k.present;
}

QString deskIdentity()
{
    // Role 1 is named the system administrator; every other role is named an ordinary user.
    const int role = session::userRole();
    const QString who = role == 1 ? QStringLiteral("系统管理员") : QStringLiteral("普通用户");
    return QSysInfo::machineHostName() + QLatin1Char(' ') + who;
}

const TableDef *registerOf(const QString &table)
{
    // The match ignores case, so a table name in any case finds its register.
    for (const TableDef *t : schema::recordTables())
        if (table.compare(QString::fromUtf8(t->name), Qt::CaseInsensitive) == 0)
            return t;
    return nullptr;
}

WriteScope::WriteScope(Connection &c, const QString &action) : m_c(c)
{
    engine::Backend &db = c.engine();
    // On the file no settings are sent, because record() writes the history there itself.
    m_server = db.isServer();
    const bool open = db.inTransaction();
    // An outer transaction already open stays the caller's: this scope will neither commit it nor
    // roll it back.
    m_own = !open;
    if (!m_server) {
        if (m_own)
            c.begin();
        return;
    }
    try {
        // A transaction of our own is begun together with what the
        // triggers are told: one exchange with the server.
        if (m_own)
            db.beginWith(settingsSql(action));
        else
            tellServer(c, action);
    } catch (...) {
        // A transaction begun here is rolled back when sending the settings fails, so nothing is
        // left open before the exception goes on.
        if (m_own)
            c.rollback();
        throw;
    }
}

WriteScope::~WriteScope()
{
    // A scope left without commit(), for example by an exception, undoes its own transaction.
    if (m_own && !m_done)
        m_c.rollback();
}

void WriteScope::commit()
{
    if (m_own && !m_done)
        m_c.commit();
    // Marked done even when the transaction belongs to the caller, so a second commit() does
    // nothing.
    m_done = true;
}

void tellServer(Connection &c, const QString &action)
{
    if (!c.engine().isServer())
        return;
    // The settings must reach the server inside the open transaction, since they are local to it.
    c.engine().exec(settingsSql(action));
}

QVariant keptText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    switch (v.typeId()) {
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return storedDateTimeText(v);
    default:
        return v.toString();
    }
}

void record(Connection &c, const TableDef &t, const QVariant &key, const QString &action,
            const std::vector<ColumnChange> &changes)
{
    // On a server the triggers have already written these rows during the change itself.
    if (c.engine().isServer())
        return;
    Statement st(c, QStringLiteral("INSERT INTO %1 (\"时间\", \"工作站\", \"登记表\", \"记录号\", \"操作\", \"字段\", \"原值\", \"新值\") "
                                   "VALUES ($1, $2, $3, $4, $5, $6, $7, $8)")
                        .arg(quotedName(historyTable().name)));
    // All rows of one change share a single time and desk.
    const QDateTime now = QDateTime::currentDateTime();
    const QString desk = deskIdentity();
    const auto write = [&](const QVariant &column, const QVariant &before, const QVariant &after) {
        st.reset();
        st.bind(1, now);
        st.bind(2, desk);
        st.bind(3, QString::fromUtf8(t.name));
        st.bind(4, QVariant(key.toLongLong()));
        st.bind(5, action);
        st.bind(6, column);
        st.bind(7, keptText(before));
        st.bind(8, keptText(after));
        st.step();
    };
    // Without column changes (a registration, a deletion, a restore under the old number) one row
    // is written, with the column and both values null.
    if (changes.empty())
        write(QVariant(), QVariant(), QVariant());
    for (const ColumnChange &ch : changes)
        write(ch.column, ch.before, ch.after);
    // The quick search's index follows every change kept here; a record
    // whose key changed leaves nothing under its old key.
    quick::refreshRecord(c, t, key.toLongLong());
    // With a key change from 7 to 9, the index is refreshed under 9 first and then under 7, which
    // is now empty.
    for (const ColumnChange &ch : changes)
        if (ch.column.compare(t.keyColumn(), Qt::CaseInsensitive) == 0 && !ch.before.isNull() &&
            ch.before.toLongLong() != key.toLongLong())
            quick::refreshRecord(c, t, ch.before.toLongLong());
}

QVariant columnValue(const TableDef &t, const QString &column, const QVariant &kept)
{
    // The column name is matched without regard to case; a name the register lacks raises an
    // error.
    for (const ColumnDef &col : t.columns)
        if (column.compare(QString::fromUtf8(col.name), Qt::CaseInsensitive) == 0)
            return ::history::columnValueOf(col, kept);
    raiseError(QStringLiteral("Field '%1' not found").arg(column));
}

void putValueBack(Query &query, const QString &column, const QVariant &kept)
{
    const TableDef *t = registerOf(query.tableName());
    if (!t)
        raiseError(QStringLiteral("Field '%1' not found").arg(column));
    const QVariant value = columnValue(*t, column, kept);
    // The change goes through the query's own edit and post, so it is recorded like any user
    // modification.
    query.edit();
    try {
        query.setColumn(column, value);
        query.post();
    } catch (...) {
        // Cancelling only while still editing keeps the query from being left half edited after a
        // failed set or post.
        if (query.state() == QueryState::Editing)
            query.cancel();
        throw;
    }
}

QByteArray recordContent(Connection &c, const TableDef &t, const QVariant &key)
{
    Statement st(c, QStringLiteral("SELECT * FROM %1 WHERE %2 = $1").arg(quotedName(t.name), quotedName(t.keyColumn())));
    st.bind(1, key);
    // An empty array means the record is gone.
    if (!st.step())
        return QByteArray();
    QJsonObject o;
    for (int i = 0; i < st.columnCount(); ++i) {
        const QString name = st.columnName(i);
        if (!schema::findColumn(QString::fromUtf8(t.name), name))
            continue;   // an engine's own column (a row version)
        const engine::Cell cell = st.cell(i);
        switch (cell.kind) {
        case engine::Cell::Null:
            o.insert(name, QJsonValue::Null);
            break;
        case engine::Cell::Integer:
            // Integers are written as JSON numbers (doubles); columnValue truncates them back.
            o.insert(name, double(cell.integer));
            break;
        case engine::Cell::Real:
            o.insert(name, cell.real);
            break;
        case engine::Cell::Text:
            o.insert(name, QString::fromUtf8(cell.text, cell.size));
            break;
        }
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

void keepInBin(Connection &c, const TableDef &t, const QVariant &key, const QByteArray &content)
{
    Statement st(c, QStringLiteral("INSERT INTO %1 (\"登记表\", \"记录号\", \"删除时间\", \"工作站\", \"内容\") VALUES ($1, $2, $3, $4, $5)")
                        .arg(quotedName(binTable().name)));
    st.bind(1, QString::fromUtf8(t.name));
    st.bind(2, QVariant(key.toLongLong()));
    // The deletion time is taken now; emptyBin compares against it.
    st.bind(3, QDateTime::currentDateTime());
    st.bind(4, deskIdentity());
    st.bind(5, QString::fromUtf8(content));
    st.step();
}

PutBack putBack(Connection &c, qint64 binEntry)
{
    WriteScope scope(c, restoredAction());
    PutBack out;
    QByteArray content;
    {
        Statement st(c, QStringLiteral("SELECT \"登记表\", \"记录号\", \"内容\" FROM %1 WHERE \"编号\" = $1").arg(quotedName(binTable().name)));
        st.bind(1, QVariant(binEntry));
        // The lookup happens inside the scope, so an entry already restored or emptied by another
        // desk is found missing before anything is written.
        if (!st.step())
            raiseError(QStringLiteral("回收站中已经没有这条记录（可能已被其他工作站恢复或清空），没有恢复任何记录。"));
        out.table = st.text(0);
        out.oldKey = st.integer(1);
        content = st.text(2).toUtf8();
    }
    const TableDef *t = registerOf(out.table);
    if (!t)
        raiseError(QStringLiteral("回收站中的这条记录属于未知的表“%1”，没有恢复。").arg(out.table));
    QJsonParseError parseError{};
    const QJsonObject o = QJsonDocument::fromJson(content, &parseError).object();
    if (parseError.error != QJsonParseError::NoError)
        raiseError(QStringLiteral("回收站中的这条记录已经损坏，没有恢复：%1").arg(parseError.errorString()));
    const QString keyColumn = t->keyColumn();
    // When the old number is taken by a new record, the key column is left out of the insert and
    // the engine assigns a number.
    out.renumbered = recordExists(c, *t, QVariant(out.oldKey));
    const TableDef *other = referencedRegister(*t);
    QStringList columns, marks;
    QVariantList values;
    for (const ColumnDef &col : t->columns) {
        const QString name = QString::fromUtf8(col.name);
        if (col.kind == ColumnKind::Key) {
            if (out.renumbered)
                continue;
            columns << quotedName(name);
            values << QVariant(out.oldKey);
            continue;
        }
        // A column the JSON lacks is left out of the insert, so the table's default fills it.
        if (!o.contains(name))
            continue;
        QVariant v = columnValue(col, o.value(name));
        // A cross reference to a record that is no longer there means nobody.
        if (col.kind == ColumnKind::CrossReference && other && v.isValid() && v.toLongLong() != 0 &&
            !recordExists(c, *other, v)) {
            v = QVariant(qlonglong(0));
            out.clearedReferences << name;
        }
        columns << quotedName(name);
        values << v;
    }
    // Markers are numbered from 1, in the same order as columns and values.
    for (int i = 0; i < columns.size(); ++i)
        marks << c.marker(i + 1);
    {
        // The key a renumbered record was given comes back with it.
        Statement st(c, c.engine().rowsReturned(
                            engine::Sql{QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                            .arg(quotedName(t->name), columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                                        {}, {}},
                            QString::fromUtf8(t->name), true));
        for (int i = 0; i < values.size(); ++i)
            st.bind(i + 1, values[i]);
        st.step();
    }
    // Only a renumbered record needs the engine's last key; otherwise the old number was written
    // explicitly.
    out.newKey = out.renumbered ? c.engine().lastInsertKey() : out.oldKey;
    if (!out.renumbered)
        c.engine().syncKeys(QString::fromUtf8(t->name));
    {
        // Removing the entry in the same transaction means the record cannot be both back in its
        // register and still in the bin.
        Statement st(c, QStringLiteral("DELETE FROM %1 WHERE \"编号\" = $1").arg(quotedName(binTable().name)));
        st.bind(1, QVariant(binEntry));
        st.step();
    }
    std::vector<ColumnChange> changes;
    if (out.renumbered)
        changes.push_back({keyColumn, QVariant(out.oldKey), QVariant(out.newKey)});
    // On a server record() returns at once; the trigger writes the insert with the action 恢复 that
    // the scope set.
    record(c, *t, QVariant(out.newKey), restoredAction(), changes);
    scope.commit();
    return out;
}

qint64 emptyBin(Connection &c, const QDateTime &before) { return deleteKept(c, binTable(), QStringLiteral("删除时间"), before); }

qint64 emptyHistory(Connection &c, const QDateTime &before)
{
    // The history's time column plays the part the deletion time plays for the bin.
    return deleteKept(c, historyTable(), QStringLiteral("时间"), before);
}

QByteArray serverTriggerSql(const std::vector<const TableDef *> &tables)
{
    // The desk tells who it is and what it does for its transaction
    // (velmoria.desk, velmoria.action); anybody else is named by where he
    // connects from, his role and his program. A restore replacing whole
    // tables (velmoria.quiet) is no change of records.
    QByteArray sql = R"SQL(
CREATE OR REPLACE FUNCTION velmoria_history_text(v jsonb) RETURNS text LANGUAGE sql IMMUTABLE AS $f$
SELECT CASE jsonb_typeof(v) WHEN 'null' THEN NULL
       WHEN 'string' THEN regexp_replace(v #>> '{}', '^(\d{4}-\d\d-\d\d)T(\d\d:\d\d:\d\d)$', '\1 \2')
       ELSE v #>> '{}' END
$f$;
CREATE OR REPLACE FUNCTION velmoria_history_write() RETURNS trigger LANGUAGE plpgsql AS $f$
DECLARE o jsonb; n jsonb; desk text; act text; at timestamp(0);
BEGIN
  IF to_regclass('"修改记录"') IS NULL THEN RETURN NULL; END IF;
  desk := coalesce(nullif(current_setting('velmoria.desk', true), ''),
                   concat_ws(' ', coalesce(host(inet_client_addr()), 'local'), session_user::text,
                             nullif(current_setting('application_name', true), '')));
  act := nullif(current_setting('velmoria.action', true), '');
  at := coalesce(nullif(current_setting('velmoria.at', true), '')::timestamp(0), localtimestamp(0));
  IF TG_OP = 'INSERT' THEN
    INSERT INTO "修改记录" ("时间", "工作站", "登记表", "记录号", "操作")
    VALUES (at, desk, TG_TABLE_NAME, (to_jsonb(NEW) ->> TG_ARGV[0])::bigint, coalesce(act, '登记'));
  ELSIF TG_OP = 'DELETE' THEN
    INSERT INTO "修改记录" ("时间", "工作站", "登记表", "记录号", "操作")
    VALUES (at, desk, TG_TABLE_NAME, (to_jsonb(OLD) ->> TG_ARGV[0])::bigint, '删除');
  ELSE
    o := to_jsonb(OLD);
    n := to_jsonb(NEW);
    INSERT INTO "修改记录" ("时间", "工作站", "登记表", "记录号", "操作", "字段", "原值", "新值")
    SELECT at, desk, TG_TABLE_NAME, (n ->> TG_ARGV[0])::bigint, coalesce(act, '修改'), e.key,
           velmoria_history_text(o -> e.key), velmoria_history_text(e.value)
    FROM jsonb_each(n) e WHERE e.value IS DISTINCT FROM o -> e.key;
  END IF;
  RETURN NULL;
END $f$;
)SQL";
    // Tables outside the registers get no trigger, so the bin and history tables never record
    // changes to themselves.
    for (const TableDef *t : tables) {
        if (!registerOf(QString::fromUtf8(t->name)))
            continue;
        const QString table = quotedName(t->name);
        // The key column, passed as the trigger's argument, is read from the row's JSON as the
        // record number. The WHEN clause skips the trigger while velmoria.quiet is on. An update
        // writes one row for each column whose new value differs from the old one.
        sql += QStringLiteral("CREATE OR REPLACE TRIGGER velmoria_history AFTER INSERT OR UPDATE OR DELETE ON %1 FOR EACH ROW "
                              "WHEN (current_setting('velmoria.quiet', true) IS DISTINCT FROM 'on') "
                              "EXECUTE FUNCTION velmoria_history_write('%2');\n")
                   .arg(table, t->keyColumn())
                   .toUtf8();
    }
    // The SQL is replace-only, so running it again over triggers that already exist redefines
    // them.
    return sql;
}

}  // namespace history
