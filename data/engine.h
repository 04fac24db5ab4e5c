#pragma once
// A connection of the record layer to one database, opened from a
// connection description:
//   "Data Source=<absolute path>;Mode=Share Deny None"     (record database file)
//   "Data Source=<absolute path>;Key=<database password>"  (keyed database file)
//   "Server=<libpq connection string or service=name>"     (a PostgreSQL server)
// The connection holds the engine's backend (data/backend.h); nothing above
// data/ sees which one.
//
// Connecting proves the database is one of this system: for a file, not
// empty, read with the key, holding the tables and columns the connection is
// told to require, and writable together with its folder. A file that cannot
// be written is connected for reading and the reason raised; every other
// reason leaves the connection closed.
#include "data/backend.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>

#include <future>
#include <memory>
#include <vector>

struct sqlite3;
struct TableDef;

class Connection : public QObject {
    Q_OBJECT
public:
    explicit Connection(QObject *parent = nullptr);
    ~Connection() override;

    void setConnectionString(const QString &s) { m_connectionString = s; }
    QString connectionString() const { return m_connectionString; }
    // The database file the connection description names (empty when none,
    // as for a server).
    QString databasePath() const;
    // The server's connection string (empty for a file).
    QString serverString() const;
    bool onServer() const { return !serverString().isEmpty(); }
    // The file path or the server, as a user reads it.
    QString location() const;
    // The tables (with their columns) the file must hold to be connected.
    void setRequiredTables(std::vector<const TableDef *> tables) { m_tables = std::move(tables); }
    // Opens the file through the named engine file layer (VFS) instead of the
    // default one; tests put a fault-injecting layer there.
    void setFileLayer(const QString &vfs) { m_vfs = vfs; }
    QString fileLayer() const { return m_vfs; }
    // Kept for the connection-string form of the original design; we never prompt.
    void setLoginPrompt(bool) {}

    void connect();      // throws VError with the engine's message
    // Starts connecting on a worker thread: the file is looked for at once
    // (a missing file fails here), while the key derivation and the first
    // read of a keyed file go on beside the caller. connect(), or any use of
    // the connection, waits for it and raises its error.
    void connectInBackground();
    // Waits for a background connect, if one is running, and raises its
    // error; a connection left to its first use connects now.
    void finishConnecting();
    // Checks at once what costs nothing (a missing file fails here) and
    // leaves the rest of connecting (the key derivation and the first read
    // of a keyed file) to the first use of the connection, which raises
    // what it finds. A server connects at once.
    void connectWhenNeeded();
    // Starts connecting beside the caller a connection left to its first
    // use, so that the use finds it ready; never raises (the use reports).
    void prepareInBackground() noexcept;
    void disconnect();   // closes every query of the connection first
    bool connected() const { return m_backend != nullptr; }
    // The engine, connecting first when needed.
    engine::Backend &engine();
    // The engine as it is: null when not connected.
    engine::Backend *backend() const { return m_backend.get(); }
    // The embedded engine's handle, for the file's own operations and its
    // tests; null on a server or when not connected.
    sqlite3 *handle() const;

    // The key column of a table (its primary key), empty when it has none.
    QString keyColumn(const QString &table);

    // Runs statements written for the connection's engine that return no
    // rows and take no parameters (schema set-up, tools).
    void exec(const QString &sql);
    // The marker of a statement's n-th parameter, and a pattern comparison,
    // as the engine writes them (engine::Backend).
    static QString marker(int n) { return engine::Backend::marker(n); }
    QString likeSql(const QString &value, const QString &pattern) { return engine().likeSql(value, pattern); }

    // One transaction: begin takes the write lock at once; rollback never
    // raises and does nothing when no transaction is open.
    void begin();
    void commit();
    void rollback() noexcept;
    // Runs f in one transaction: everything or nothing is written.
    template <typename F>
    void inTransaction(F f)
    {
        begin();
        try {
            f();
            commit();
        } catch (...) {
            rollback();
            throw;
        }
    }

    // Announces the rows other connections wrote that the engine has
    // received and not yet announced (the event loop does so as they
    // arrive); never raises.
    void deliverAnnouncements();
    // The idle watch of a server's connection (the event loop runs it about
    // once a second): tells when the server is lost and when the desk has
    // connected again. Never raises.
    void watchLink();
    // False while the idle watch finds the server away.
    bool linkUp() const { return m_linkUp; }

Q_SIGNALS:
    // The server was found away (false) or reachable again (true).
    void linkChanged(bool up);
    // The desk connected to the server again: what the other desks wrote
    // meanwhile was not announced, and is read again.
    void reconnected();
    void aboutToDisconnect();
    // Rows other connections wrote, as the server announced them.
    void remoteChanges(const std::vector<engine::RemoteChange> &changes);
    // Another connection committed: on a server as its announcements
    // arrive; on a file, whose commits nobody announces, when its data
    // version has moved (looked at about four times a second while anything
    // follows this signal) or the file was opened again.
    void othersCommitted();

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    QString checkedPath() const;
    void adopt(std::unique_ptr<engine::Backend> b);
    void watchAnnouncements();
    void lookAtFile();

    QString m_connectionString;
    std::unique_ptr<engine::Backend> m_backend;
    struct Pending {
        std::unique_ptr<engine::Backend> backend;
        QString error;
        QString warning;
    };
    std::future<Pending> m_pending;
    QHash<QString, QString> m_keyColumns;
    std::vector<const TableDef *> m_tables;
    QString m_vfs;
    QObject *m_watcher = nullptr;
    // The engines this connection has opened, counted; the file's watch
    // keeps the data version it last saw, and of which of them.
    quint64 m_opened = 0;
    QObject *m_fileWatch = nullptr;
    quint64 m_fileSeen = 0;
    qint64 m_fileVersion = -1;
    bool m_linkUp = true;
    bool m_whenNeeded = false;   // connecting is left to the first use
};

// A prepared statement, finalised when it goes out of scope.
class Statement {
public:
    // A text written for the connection's engine, run as it is: its
    // parameters marked "$1", "$2", ... (Connection::marker) and bound by
    // position.
    Statement(Connection &c, const QString &sql);
    // The same with the parameters' names.
    Statement(Connection &c, const engine::Sql &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    engine::PreparedStatement *engineStatement() const { return m_stmt.get(); }
    // The embedded engine's statement (null on a server), for tests of the file.
    struct sqlite3_stmt *get() const;

    int parameterCount() const { return m_stmt->parameterCount(); }
    QString parameterName(int index) const { return m_stmt->parameterName(index); }
    // Binds a value: null, integer, real, date/time (as text) or text.
    void bind(int index, const QVariant &v) { m_stmt->bind(index, v); }
    bool step() { return m_stmt->step(); }   // true while a row is available; throws on error
    void reset() { m_stmt->reset(); }
    qint64 rowsChanged() const { return m_stmt->rowsChanged(); }

    int columnCount() const { return m_stmt->columnCount(); }
    QString columnName(int c) const { return m_stmt->columnName(c); }
    ValueType columnType(int c) const { return m_stmt->columnType(c); }
    engine::Cell cell(int c) const { return m_stmt->cell(c); }
    bool isNull(int c) const { return cell(c).kind == engine::Cell::Null; }
    // A whole number (a real is cut, text read as a number, null 0).
    qint64 integer(int c) const;
    // The text of a cell (a number in its text form, null empty).
    QString text(int c) const;
    // The bytes of a text cell, valid until the next step (null: empty).
    QByteArray bytes(int c) const;

private:
    std::unique_ptr<engine::PreparedStatement> m_stmt;
};

// The text form in which dates are stored: yyyy-MM-dd HH:mm:ss.
QString storedDateTimeText(const QVariant &v);
