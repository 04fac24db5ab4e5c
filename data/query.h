#pragma once
// The shared record set. It holds a selection (data/selection.h) or an SQL
// text, with its named parameters, and, while open, its result (the whole
// of it, or pages of it for a whole table read in key order:
// data/row_store.h) with a cursor and, while inserting or editing, a row
// buffer. Its operations are the record vocabulary every
// screen uses; everything bound to a query follows its signals, so a change
// made in one window shows at once in every other.
#include "data/backend.h"
#include "data/row_store.h"
#include "data/selection.h"

#include <QBitArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class Connection;
class Statement;

enum class QueryState { Closed, Browsing, Inserting, Editing };

class Query : public QObject {
    Q_OBJECT
public:
    using Params = std::vector<std::pair<QString, QVariant>>;

    // A query of an SQL text, run as it is given (its ":name" markers name
    // its parameters, which the file's engine reads); `table` is the table
    // whose rows it reads (by key, and written back by a post), empty for a
    // query that is only read.
    Query(Connection *connection, const QString &defaultSql, QObject *parent = nullptr);
    Query(Connection *connection, const QString &defaultSql, const QString &table, QObject *parent = nullptr);
    Query(Connection *connection, const Selection &selection, QObject *parent = nullptr);
    ~Query() override;

    Connection *connection() const { return m_conn; }

    // --- selection, SQL text and parameters ----------------------------------
    // The text the query reads: for a selection, the embedded engine's text
    // of it.
    QString sql() const { return m_sql; }
    // Replaces the SQL text: closes the query, lets go of any selection and
    // rebuilds the parameter list from the ":name" markers of the new text,
    // without values. `table` as for the constructor.
    void setSql(const QString &sql, const QString &table = QString());
    // Replaces what the query selects with the rows of `table` that
    // `condition` selects (SQL written for the connection's engine, its
    // parameters marked "$n" and named in order by condition.parameters;
    // empty: every row), in `order` (the text after ORDER BY; empty: the
    // engine's order). The engine writes the select (Backend::rowsSql).
    void setRows(const QString &table, const engine::Sql &condition, const QString &order = QString());
    // Replaces what the query selects: closes it and rebuilds the parameter
    // list from the selection's terms, without values.
    void setSelection(const Selection &selection);
    // What the query selects; an invalid selection when it was given a text.
    const Selection &selection() const { return m_selection; }
    // Whether the query takes every row of its table.
    bool selectsWholeTable() const;
    QStringList parameterNames() const;
    // Binds text or an integer; an unknown name fails with "Parameter '%s' not found".
    void bind(const QString &name, const QVariant &value);
    QVariant parameterValue(const QString &name) const;
    // Close, replace the SQL text, bind each parameter, open.
    void requery(const QString &sql, const Params &params = {}, const QString &table = QString());
    void requery(const Selection &selection, const Params &params = {});
    void requeryRows(const QString &table, const engine::Sql &condition, const Params &params = {},
                     const QString &order = QString());
    // The table a post writes to: the selection's, or the one given with a
    // text or a condition (empty for a text only read).
    QString tableName() const { return m_selection.isValid() ? m_selection.table : m_table; }

    // --- opening -------------------------------------------------------------
    // Whether the query, when it reads a whole table in key order, holds
    // only pages of it (rows::paging() by default); taken at the next open.
    void setPaging(bool on) { m_paging = on; }
    // Whether the open query holds pages, and how many rows it holds now.
    bool holdsPages() const { return m_store && m_store->paged(); }
    int rowsHeld() const;
    void open();
    void close();
    bool isOpen() const { return m_state != QueryState::Closed; }
    QueryState state() const { return m_state; }
    int recordCount() const;   // fails on a closed query

    // --- cursor --------------------------------------------------------------
    void first();
    void prior();
    void next();
    void last();
    void moveTo(int row);      // a click on a grid row
    int cursor() const { return m_cursor; }   // -1 when the result is empty or closed
    bool isEmpty() const { return !m_store || !m_store->has(0); }
    // The row holding this key, -1 when the result has none.
    int locate(const QVariant &key);

    // --- editing -------------------------------------------------------------
    void insert();
    void edit();
    void setColumn(const QString &name, const QVariant &value);
    void post();
    void remove();             // delete the current row
    void cancel();             // drop a pending insert or edit
    void refresh();
    // Whether a pending insert or edit holds an entry that differs from the
    // row as read (for an insert: any entry at all).
    bool hasChanges() const;
    // The keeper of a pending change: the window whose user made it. When
    // an operation would post the change without that window's own save (a
    // cursor move, an insert, a refresh), the keeper is called first and
    // must leave the query browsing (the change saved or dropped, as its
    // user says) or raise to stop the operation; a pending row without
    // changes is then dropped without a call. Without a keeper a changed
    // row is posted, as the record vocabulary has it.
    void setPendingKeeper(QObject *owner, std::function<void()> settle);
    void clearPendingKeeper(QObject *owner);
    // The key of the current row (null when there is none or it has none yet).
    QVariant currentKey();
    // Whether a row of the result is among what the query's SQL, with its
    // parameters, selects in the database now.
    bool rowInSelection(int row);
    // Takes a row out of the result, leaving the database as it is.
    void dropFromResult(int row);
    // A figure over the whole selection, asked of the engine: how many rows
    // the query's SQL, with its parameters, selects in the database now that
    // meet `condition` (SQL over the selection's columns; empty: every row),
    // leaving out the row whose key is `except` when it is given.
    qint64 countSelected(const QString &condition = QString(), const QVariant &except = QVariant());

    // --- reading -------------------------------------------------------------
    // The value of a column in the current row (the row buffer while editing);
    // null when the column holds nothing or there is no current row.
    QVariant column(const QString &name) const;
    // Its text as shown.
    QString columnText(const QString &name) const;

    // --- result, for grids, reports and bound controls ------------------------
    int rowCount() const { return m_store ? m_store->size() : 0; }
    // Whether rowCount() answers without asking the engine: a search read in
    // pages counts its rows only when asked, or when its end is read.
    bool rowCountKnown() const { return !m_store || m_store->sized(); }
    // The rows known to stand in the result without counting them: the
    // rows read so far, or rowCount() once it is known.
    int rowsKnown() const { return m_store ? m_store->known() : 0; }
    // Reads on, a page, past the rows known while the count is not known;
    // answers rowsKnown(). Raises what the engine raises.
    int readOn();
    int columnCount() const { return m_columns.size(); }
    QStringList columnNames() const { return m_columns; }
    int columnIndex(const QString &name) const;   // -1 when missing
    int requireColumn(const QString &name) const; // fails with "Field '%s' not found"
    ValueType columnType(int col) const { return m_types.value(col); }
    QVariant value(int row, int col) const;
    QString displayText(int row, int col) const;
    bool isPendingRow(int row) const
    {
        return row == m_cursor && (m_state == QueryState::Inserting || m_state == QueryState::Editing);
    }

    static QString displayForm(const QVariant &v);

    // A cell as it is held, without conversion, for readers of whole
    // results (the export): null, a whole number, a real, or UTF-8 text (a
    // date in its stored form yyyy-MM-dd HH:mm:ss). False for the row being
    // inserted or edited, whose values only value() gives.
    using RawCell = engine::Cell;
    bool rawCell(int row, int col, RawCell &out) const;

Q_SIGNALS:
    void opened();
    void aboutToClose();
    void closed();
    void cursorMoved(int row);
    void rowChanged(int row);       // values of one row changed (buffer or posted)
    void rowInserted(int row);
    void rowRemoved(int row);
    // A refresh ran. With everyRow, every row may hold new values; without,
    // only the rows announced by rowChanged during the refresh do.
    void rowsRefreshed(bool everyRow);
    // Another desk deleted the current row. Browsing, the row has left the
    // result and the cursor stands on another; while the row is being
    // edited it stays, with the entries, until the edit ends.
    void currentRowDeletedElsewhere();
    void stateChanged(QueryState state);
    // A result that had not counted its rows has learned their number
    // (asked, or its end read). It may come from inside any reading call:
    // follow it queued when it changes what is shown.
    void rowCountLearned();

private:
    struct Param {
        QString name;
        QVariant value;
    };
    // One row of the result: one allocation holding the offsets of its cells
    // followed by the cells (a type byte, then the bytes of the value).
    using Row = rows::Row;

    void requireOpen() const;
    void setState(QueryState s);
    void finishPending();        // post when changed, drop otherwise
    void moveCursor(int row);
    Row encodeRow(const QVector<QVariant> &values) const;
    QVariant decodeCell(const char *row, int col) const;
    Row readRow(const Statement &st) const;
    // Cells held per row: the columns, then the row version where the
    // engine keeps one.
    int heldColumns() const { return int(m_columns.size()) + (m_versioned ? 1 : 0); }
    QVariant rowVersion(int row) const;
    // Selects one row of the table by key, with its version.
    QString rowByKeySql() const;
    // The rows of the table that meet a condition, in an order, read as
    // the query's own rows are.
    QString tableRowsSql(const QString &condition, const QString &order) const;
    // Reads `what` from the rows of the selection that meet `condition`;
    // `extra` tells whether the condition holds one parameter of its own,
    // marked by extraMarker() and bound by position after the query's own.
    engine::Sql overSelectionSql(const QString &what, const QString &condition, bool extra) const;
    QString extraMarker() const;
    // A statement of the query's select: written for the engine from a
    // selection, the query's own text otherwise.
    Statement selectStatement(const engine::Sql &sql) const;
    bool columnsMatch(const Statement &st) const;
    // The columns, their types and whether rows carry a version, as a
    // statement gives them.
    void takeColumns(const Statement &st);
    // The row a write handed back, when it is one of ours; null otherwise.
    Row rowAsWritten(const Statement &st) const;
    void applyRemoteChanges(const std::vector<engine::RemoteChange> &changes);
    [[noreturn]] void refuseStaleEdit(const QStringList &changedColumns);
    // The row being edited is gone from the database: the edit ends, the
    // row leaves the result, and `message` is raised.
    [[noreturn]] void endEditOfVanishedRow(const QString &message);
    QVector<QVariant> rowValues(int row) const;
    bool rereadRow(int row);   // false when the row is gone from the database
    void bindParams(Statement &st) const;
    int keyIndex();

    // The select this engine runs for the query: its rows' columns, and the
    // rows as the query holds them (with their versions where the engine
    // keeps them).
    engine::Sql selectText() const;
    engine::Sql rowsText() const;
    void bindAndOpen(const Params &params);
    // Whether the query reads a whole table in the order of its key.
    bool pageable();
    // Opens on pages, `stamp` taken before the rows are read; false when
    // the table's key is no whole number.
    bool openPages(engine::Stamp &stamp);
    void refreshPages(const engine::Stamp &stamp);
    // Opens again, on the row holding the key where it is still there.
    void reopenAt(const QVariant &key);

    Connection *m_conn;
    Selection m_selection;
    QString m_sql;
    QString m_table;   // the table of a text or of a condition
    bool m_rowsOfTable = false;   // the rows of m_table that m_where selects
    engine::Sql m_where;
    QString m_order;
    std::vector<Param> m_params;
    QueryState m_state = QueryState::Closed;

    QStringList m_columns;
    QVector<ValueType> m_types;
    bool m_versioned = false;  // each row holds its version as a last cell
    std::unique_ptr<rows::Store> m_store;
    bool m_paging = rows::paging().on;
    int m_cursor = -1;

    QVector<QVariant> m_buffer;
    QBitArray m_changed;
    bool m_modified = false;
    QPointer<QObject> m_keeper;
    std::function<void()> m_settle;
    QString m_keyColumn;
    int m_keyIndex = -2;  // -2: not looked up yet
    mutable std::vector<char> m_scratch;  // cell list reused while reading rows

    // What the database looked like when the rows were last read: the
    // connection's own changes, the commits of other connections and the
    // schema. While all three stay the same the rows hold what the database
    // holds, and a refresh has nothing to re-read.
    using ReadStamp = engine::Stamp;
    ReadStamp databaseStamp() const;
    ReadStamp m_readStamp;
    // Where the connection's log of its own writes stood when the rows were
    // read: a refresh re-reads only the rows that those writes touched, as
    // long as nobody else wrote the file.
    quint64 m_readLogPosition = 0;
    void recordWrite(const QVariant &key, qint64 changesBefore, int row);
    bool refreshTouchedRows(const ReadStamp &now);
};

// What bound controls and reports attach to.
class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(Query *query, QObject *parent = nullptr) : QObject(parent), m_query(query) {}
    Query *query() const { return m_query; }

private:
    Query *m_query;
};
