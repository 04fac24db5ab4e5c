#pragma once
// The backup copy of the record database and its restore, done by the
// engine: a backup is a consistent copy of the live database, a restore
// first proves that the candidate file is an intact record database of this
// system. Both write a new file beside the target and rename it over the
// target, so the target is always either the old file or the new one.
#include <QString>

#include <functional>
#include <vector>

class Connection;

// Writes a copy of the database open on `source` (connected first when it is
// not) to `target`, through the engine's online backup: the copy holds every
// committed change and nothing half written. The folder of `target` must
// exist. A failure leaves `target` as it was and raises the reason.
// On a server the copy is an embedded record database holding one
// consistent state of every table of the record database (the registers
// and matching's marks and settings); the records of the registers written
// are returned (-1 for a file, copied whole).
qint64 backupDatabase(Connection &source, const QString &target);

// Fills `freshPath`, a new empty file, with the same copy backupDatabase()
// writes (errors name `shownPath` when given). Returns the reason of a
// failure, or an empty text; `rows` as for backupDatabase().
QString fillBackup(Connection &source, const QString &freshPath, qint64 *rows = nullptr,
                   const QString &shownPath = QString());

// Raises the reason why `path` is not an intact record database: missing,
// not a database of the engine, failing its integrity check, or lacking one
// of the four record tables or a column of a table of the record database
// it holds (a backup made before a later table is still one).
void checkRecordDatabase(const QString &path);

// The same without the integrity check, which reads every page: whether the
// file opens as a database of the engine holding the tables of the record
// database. Quick enough to look at every file of a folder.
void checkRecordStructure(const QString &path);

// checkRecordDatabase() of a backup just written, through the file layer
// `vfs` (empty: the engine's own), with the engine's quick check (every page
// and tree read; indexes not compared with their tables), giving the records
// of each register in the order of schema::recordTables().
std::vector<qint64> verifyRecordFile(const QString &path, const QString &vfs = QString());

// Replaces the database file of `connection` by a copy of `replacement`:
// the connection is closed (closing its queries), the copy is written beside
// the database file and renamed over it, and the connection is opened again
// in every case. Returns the reason when the file could not be replaced
// (the database file is then unchanged), an empty text when it was. An error
// while connecting again is raised; when the file was replaced, its message
// starts with kRestoredButNotReconnected.
// On a server every table of the record database is replaced by the file's
// rows (a table the file lacks is emptied) in one
// transaction of the server; `rows` receives how many records of the
// registers were written, and `progress` is told now and then how many rows
// of the file's (of every table) are written so far and how many it holds.
using RestoreProgress = std::function<void(qint64 done, qint64 total)>;
QString replaceDatabaseFile(Connection &connection, const QString &replacement, qint64 *rows = nullptr,
                            const RestoreProgress &progress = {});
extern const QString kRestoredButNotReconnected;
