#pragma once
// The recycle bin (回收站) and the history of changes (修改记录) of the four
// registers.
//
// A record of a register deleted through the record layer goes, whole, to
// the bin in the transaction of its deletion. Every registration,
// modification, deletion, putting back from the bin and import is kept in
// the history: when, which desk, the register, the record number and, for a
// modification, each changed column before and after. On the file the
// record layer writes the history in the transaction of the change (the
// file holds no trigger that needs this program, so any SQLite tool can
// still write it); on a server the server's own triggers write it, so a
// change made beside the program is kept too, and the desk only tells the
// server, inside its transaction, who it is and what it does.
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <vector>

class Connection;
class Query;
struct ColumnDef;
struct TableDef;

namespace history {

// The names of what a history row records.
QString registeredAction();   // 登记
QString modifiedAction();     // 修改
QString deletedAction();      // 删除
QString restoredAction();     // 恢复
QString importedAction();     // 导入

// The desk as the history names it: the machine and the role signed in.
QString deskIdentity();

// Whether the database holds the bin and the history (a database connected
// without them is written as before).
bool keptHere(Connection &c);

// The register whose table this is; null for any other table.
const TableDef *registerOf(const QString &table);

// A transaction around one write of a register's record, begun unless the
// caller's is open. On a server the desk and the action are told to the
// server's triggers for this transaction.
class WriteScope {
public:
    WriteScope(Connection &c, const QString &action = QString());
    ~WriteScope();
    WriteScope(const WriteScope &) = delete;
    WriteScope &operator=(const WriteScope &) = delete;
    void commit();
    bool onServer() const { return m_server; }

private:
    Connection &m_c;
    bool m_own = false;
    bool m_done = false;
    bool m_server = false;
};

// Tells the server's triggers the desk and the action for the transaction
// that is open (nothing on the file).
void tellServer(Connection &c, const QString &action);

struct ColumnChange {
    QString column;
    QVariant before, after;
};
// The history rows of one change, written on the file; on a server the
// triggers have written them already, and nothing is done.
void record(Connection &c, const TableDef &t, const QVariant &key, const QString &action,
            const std::vector<ColumnChange> &changes = {});

// The text a value is kept as in the history and the bin (dates in their
// stored form; null stays null).
QVariant keptText(const QVariant &v);

// Reads the record with that key (null when it is gone) as the bin keeps it:
// a JSON object of its columns.
QByteArray recordContent(Connection &c, const TableDef &t, const QVariant &key);
// Puts a deleted record into the bin, inside the caller's transaction.
void keepInBin(Connection &c, const TableDef &t, const QVariant &key, const QByteArray &content);

// A value as the history keeps it, in the form the column of `t` takes.
QVariant columnValue(const TableDef &t, const QString &column, const QVariant &kept);
QVariant columnValueOf(const ColumnDef &col, const QVariant &kept);
// Puts an earlier value of a column back into the current record of
// `query` (a register's): a modification like any other, kept in the
// history too.
void putValueBack(Query &query, const QString &column, const QVariant &kept);

// What putting a record back did.
struct PutBack {
    QString table;
    qint64 oldKey = 0;
    qint64 newKey = 0;
    bool renumbered = false;   // its number was taken: a new one was given
    QStringList clearedReferences;   // cross references to nobody, now 0
};
// Puts the bin's entry back into its register, under its own number or a
// new one, and takes it out of the bin; one transaction. Raises when the
// entry is gone.
PutBack putBack(Connection &c, qint64 binEntry);
// Empties the bin, or only the entries deleted before `before` when it is
// valid; the entries removed.
qint64 emptyBin(Connection &c, const QDateTime &before = QDateTime());
// Empties the history likewise.
qint64 emptyHistory(Connection &c, const QDateTime &before = QDateTime());

// The SQL the server's triggers of the history are made with, for the
// register tables; empty when they are all there already is decided by the
// caller.
QByteArray serverTriggerSql(const std::vector<const TableDef *> &tables);

}  // namespace history
