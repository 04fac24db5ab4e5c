#pragma once
// The engine beneath the record layer. A Connection (data/engine.h) holds
// one Backend: the embedded SQLCipher file (data/embedded.*) or a PostgreSQL
// server through libpq (data/server.*). Everything above data/ reaches the
// engine only through Connection, Statement and Query; only the two backends
// include an engine's own header.
//
// Each engine writes the SQL it runs for what the record layer describes:
// a selection (data/selection.h), the rows of a table with their versions,
// an insert that meets a taken key, a pattern comparison and the markers of
// parameters. A text is run as it is given: written by hand, it marks its
// n-th parameter "$n", which both engines read (marker(n)), and it compares
// with a pattern only through likeSql; whatever else differs between the
// engines the backend writes. No backend reads or rewrites a text.
#include "data/selection.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <vector>

struct TableDef;

// How a column's values are read back: from the column's declared type.
enum class ValueType : uint8_t { Text, Integer, DateTime };

namespace engine {

// A statement written for one engine: its text, with the engine's own
// parameter markers, and every parameter in the order of their numbers: its
// name, or "" for one bound by position only (no list at all: every
// parameter is bound by position). `returnedKey`: the key column of the
// table an insert written by rowsReturned() hands back.
struct Sql {
    QString text;
    QStringList parameters;
    QString returnedKey;
};

// What an insert does with a row whose key is taken: leaves the row that
// holds it as it is, or gives that row the values of the insert.
enum class OnConflict : uint8_t { Ignore, Replace };

// One value of a result row, as the engine holds it: null, a whole number,
// a real, or UTF-8 text. A date is text in its stored form
// yyyy-MM-dd HH:mm:ss. The text stays valid until the statement steps,
// resets or is destroyed.
struct Cell {
    enum Kind : uint8_t { Null, Integer, Real, Text } kind = Null;
    qint64 integer = 0;
    double real = 0;
    const char *text = nullptr;
    qsizetype size = 0;
};

// A value as the engines bind it: null (an invalid or null variant other
// than an empty string), a whole number (int, long long, bool), a real, a
// date or date/time in the stored text form, or UTF-8 text (an empty text
// is a value, not null).
struct BoundValue {
    enum Kind : uint8_t { Null, Integer, Real, Date, Text } kind = Null;
    qint64 integer = 0;
    double real = 0;
    QByteArray text;   // dates and texts
};
BoundValue boundValue(const QVariant &v);

// A prepared statement. Every failure raises VError with the sentence the
// user reads (data/errors.h for the file, the server's own for a server).
class PreparedStatement {
public:
    virtual ~PreparedStatement() = default;
    // Parameters, numbered from 1: "$n" is parameter n; otherwise in order
    // of first appearance, a ":name" used twice being one parameter.
    // parameterName is the name the statement was given for the number (or
    // the ":name" without its colon), empty for one bound by position.
    virtual int parameterCount() const = 0;
    virtual QString parameterName(int index) const = 0;
    // Binds a value as boundValue() reads it.
    virtual void bind(int index, const QVariant &value) = 0;
    // Runs the statement the first time, then moves to the next row: true
    // while a row is available.
    virtual bool step() = 0;
    // Back to before the first step, bindings cleared.
    virtual void reset() = 0;
    virtual int columnCount() const = 0;
    virtual QString columnName(int column) const = 0;
    virtual ValueType columnType(int column) const = 0;
    virtual Cell cell(int column) const = 0;
    // Rows written by the last run of an INSERT, UPDATE or DELETE.
    virtual qint64 rowsChanged() const = 0;
};

// What a query's rows were read against. While it stays the same the rows
// hold what the database holds: `changes` counts this connection's own
// writes, `dataVersion` moves when anybody else commits, `schemaVersion`
// when the tables change.
struct Stamp {
    qint64 changes = -1;
    qint64 dataVersion = -1;
    qint64 schemaVersion = -1;
    bool valid() const { return changes >= 0 && dataVersion >= 0 && schemaVersion >= 0; }
    bool operator==(const Stamp &) const = default;
};

// A row another connection wrote, as the server announced it; Replaced:
// any row of the table may have changed (a restore replaced the table, or
// a table whose rows are read together changed), and `key` is 0.
struct RemoteChange {
    enum Kind : uint8_t { Inserted, Updated, Deleted, Replaced };
    QString table;
    qint64 key = 0;
    Kind kind = Updated;
};

// Rows written in bulk into one table (a backup's copy, a restore): each
// row's cells in the order of the columns the writer was made for. finish()
// ends the writing and raises what the engine refused; a writer destroyed
// before it leaves the caller's transaction to be rolled back.
class RowWriter {
public:
    virtual ~RowWriter() = default;
    virtual void write(const Cell *cells) = 0;
    virtual void finish() = 0;
};

// The link to a server as the idle watch finds it.
enum class Link : uint8_t { Up, Down, Reconnected };

class Backend {
public:
    virtual ~Backend() = default;

    // A text written for this engine, run as it is.
    virtual std::unique_ptr<PreparedStatement> prepare(const Sql &sql) = 0;
    // Runs statements written for this engine that return no rows and take
    // no parameters (several, separated by ";"), as they are.
    virtual void exec(const QString &sql) = 0;

    // The key column of a table, empty when it has none.
    virtual QString keyColumn(const QString &table) = 0;
    // Whether the database holds the table.
    virtual bool hasTable(const QString &table) = 0;
    // The key the last INSERT of this connection gave its row.
    virtual qint64 lastInsertKey() = 0;
    // Rows written by every statement of this connection so far.
    virtual qint64 totalChanges() = 0;
    virtual Stamp stamp() = 0;
    // The schema's version as stamp() gives it, without what else stamp()
    // asks of the engine (a server's exchange to learn of other desks'
    // commits): for what is looked up once per schema.
    virtual qint64 schemaVersion() { return stamp().schemaVersion; }
    // The stamp for a caller that has just had an answer from the engine:
    // what stamp() gives after the exchange it makes first, without one
    // of its own.
    virtual Stamp stampAfterAnswer() { return stamp(); }

    virtual void begin() = 0;
    // Begins a transaction whose first work is `sql` (statements as exec()
    // takes them), in one exchange where the engine is a server.
    virtual void beginWith(const QString &sql)
    {
        begin();
        exec(sql);
    }
    virtual void commit() = 0;
    // Never raises: used on the way out of a failure.
    virtual void rollback() noexcept = 0;
    virtual bool inTransaction() = 0;

    // After rows were written with keys of their own (a restore, a move of
    // the registers): new rows then get keys above every key in the table.
    virtual void syncKeys(const QString &table) { (void)table; }
    // Begins a transaction that reads one consistent state of the whole
    // database until it ends (a backup's snapshot).
    virtual void beginSnapshot() { begin(); }

    // Writes rows into `table` in bulk, inside the caller's transaction; by
    // default one prepared INSERT run for each row.
    virtual std::unique_ptr<RowWriter> rowWriter(const QString &table, const QStringList &columns);
    // Deletes every row of `table` inside the caller's transaction, the
    // table to be written again as a whole (a restore): the other desks are
    // then told once, by announceReplaced(), instead of row by row.
    virtual void clearTable(const QString &table);
    virtual void announceReplaced(const QString &table) { (void)table; }

    // The select a query runs for a selection, in this engine's SQL, with
    // the selection's parameters in the order of their numbers; by default
    // the embedded engine's text, which is exactly what the screens run.
    virtual Sql selectSql(const Selection &selection) const
    {
        return {embeddedSelectSql(selection), selection.parameterNames()};
    }
    // The marker of a statement's n-th parameter (from 1): "$n", which both
    // engines read, so that a text written by hand is the same on each.
    static QString marker(int n) { return QLatin1Char('$') + QString::number(n); }
    // `value` matches the pattern `pattern` (both SQL of this engine): "%"
    // any run of characters, "_" one character, ASCII letters in either
    // case, no escape character, and a pattern made only of "%" matching
    // a value that is null too.
    virtual QString likeSql(const QString &value, const QString &pattern) const
    {
        return value + QStringLiteral(" LIKE ") + pattern;
    }
    // An insert of one row into `table`, its values bound by position in
    // the order of `columns`, for a row whose key (the columns of the
    // table's primary key, `key`) may be taken already.
    virtual Sql insertSql(const QString &table, const QStringList &columns, const QStringList &key,
                          OnConflict conflict) const;

    // The file path, or the server and database in a form a user reads.
    virtual QString location() const = 0;
    virtual bool isServer() const { return false; }

    // The rows of `table` a query holds: every column and, where the engine
    // keeps row versions (a server's), the version of each row as a last
    // column named kRowVersionColumn. `condition` (this engine's SQL, empty
    // for every row) selects them and `order` (the text after "ORDER BY",
    // empty for none of the caller's) orders them; the engine then gives
    // them in the order of the table's key, as the file does. `after` is
    // added as it is (a LIMIT).
    virtual QString rowsSql(const QString &table, const QString &condition, const QString &order,
                            const QString &after = QString()) const;
    // The same for a selection, with its parameters.
    virtual Sql rowsSql(const Selection &selection) const;
    // An update or delete of a row read with its version adds
    // rowVersionCondition(n) (with the marker of parameter n for the
    // version read) to its WHERE. Empty: the engine keeps no row versions.
    virtual QString rowVersionCondition(int n) const { (void)n; return QString(); }
    // An INSERT or UPDATE of one row of `table` (`sql`, written for this
    // engine) that hands back the row as stored, with its version, where the
    // engine can, and an insert the key it gave the row: the writer need
    // not read it again. By default the statement as it is.
    virtual Sql rowsReturned(const Sql &sql, const QString &table, bool insert) const
    {
        (void)table;
        (void)insert;
        return sql;
    }

    // Announcements of other connections' writes: a socket that becomes
    // readable when one arrives (-1: the engine has none), and the changes
    // received so far, each taken once.
    virtual int notificationSocket() const { return -1; }
    virtual std::vector<RemoteChange> takeRemoteChanges() { return {}; }

    // The idle watch of a server's connection, called from the event loop
    // about once a second; it never waits on the server. It checks the
    // connection (asking, and taking the answer at a later call), finds a
    // server gone or no longer answering, and connects again once the
    // server answers: Reconnected once then, Down while it is away.
    virtual Link watchLink() { return Link::Up; }

    // Holds the lock of that name until the transaction ends: another
    // connection asking for it waits (the file's transaction already holds
    // the whole file).
    virtual void lockUntilCommit(const QString &name) { (void)name; }
    // Whether this connection may write rows of the table (a desk's role on
    // a server may not write some).
    virtual bool mayWrite(const QString &table) { (void)table; return true; }
};

inline const char *kRowVersionColumn = "velmoria$row_version";

// The embedded file: the path, the key ("" for none), the tables (and their
// columns) it must hold, the engine file layer ("" for the default). Raises
// VError when it cannot be used; `warning` receives the reason when it is
// connected for reading only.
std::unique_ptr<Backend> openEmbedded(const QString &path, const QString &key,
                                      const std::vector<const TableDef *> &tables, const QString &vfs,
                                      QString *warning);
// A PostgreSQL server: a libpq connection string or "service=name", holding
// no password. Creates the schema when missing. Raises VError when it cannot
// be used.
std::unique_ptr<Backend> openServer(const QString &conninfo, const std::vector<const TableDef *> &tables);
}
