#include "data/backup.h"

#include "data/engine.h"
#include "data/errors.h"
#include "data/schema.h"
#include "data/transfer.h"
#include "platform/error.h"
#include "platform/files.h"

#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString native(const QString &path) { return QDir::toNativeSeparators(path); }

QString engineMessage(sqlite3 *db) { return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory"); }

// Renames `from` over `to` in one step.
void renameOver(const QString &from, const QString &to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        raiseError(QStringLiteral("无法写入 %1：%2").arg(native(to), QString::fromLocal8Bit(std::strerror(errno))));
    syncFolder(QFileInfo(to).absolutePath());
}

// One text column of a statement's rows.
QStringList textRows(sqlite3 *db, const QString &path, const QString &sql, int column = 0)
{
    sqlite3_stmt *st = nullptr;
    const QByteArray s = sql.toUtf8();
    if (sqlite3_prepare_v2(db, s.constData(), s.size(), &st, nullptr) != SQLITE_OK) {
        const QString m = engineFailureText(sqlite3_extended_errcode(db), engineMessage(db), path);
        sqlite3_finalize(st);
        raiseError(m);
    }
    QStringList rows;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        rows << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, column)));
    if (rc != SQLITE_DONE) {
        const QString m = engineFailureText(sqlite3_extended_errcode(db), engineMessage(db), path);
        sqlite3_finalize(st);
        raiseError(m);
    }
    sqlite3_finalize(st);
    return rows;
}

struct Handle {
    sqlite3 *db = nullptr;
    ~Handle() { sqlite3_close_v2(db); }
};


// Copies every page of `src` into `dst` through the engine: one write
// transaction with its rollback journal, so `dst` holds either all of its
// old pages or all of the new ones, whenever the program stops.
QString copyPages(sqlite3 *src, sqlite3 *dst, const QString &dstPath)
{
    sqlite3_backup *b = sqlite3_backup_init(dst, "main", src, "main");
    if (!b)
        return engineFailureText(sqlite3_extended_errcode(dst), engineMessage(dst), dstPath);
    QElapsedTimer waited;
    waited.start();
    int rc;
    do {
        rc = sqlite3_backup_step(b, -1);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            sqlite3_sleep(20);
    } while (rc == SQLITE_OK || ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && waited.elapsed() < 2000));
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE)
        return engineFailureText(sqlite3_extended_errcode(dst) ? sqlite3_extended_errcode(dst) : rc,
                                 QString::fromUtf8(sqlite3_errstr(rc)), dstPath);
    return QString();
}

// Writes a complete copy of `src` to a new file beside `path` and renames it
// over `path`, so that `path` is always either what it was or the whole copy:
// the backup file, and a database file that the engine cannot read at all.
// `fill` writes the copy into the new file it is given and returns the
// reason of a failure, or an empty text.
QString writeFileOver(const QString &path, const std::function<QString(const QString &)> &fill)
{
    const QFileInfo info(path);
    QTemporaryFile fresh(info.absolutePath() + QLatin1Char('/') + info.fileName() + QStringLiteral(".XXXXXX"));
    fresh.setAutoRemove(false);
    if (!fresh.open())
        return QStringLiteral("无法写入 %1：%2").arg(native(info.absolutePath()), fresh.errorString());
    const QString freshPath = fresh.fileName();
    fresh.close();
    QString failure = fill(freshPath);
    if (failure.isEmpty()) {
        // A journal left beside the old file belongs to it alone: it goes
        // first, so that it is never rolled back into the new file.
        QFile::remove(path + QStringLiteral("-journal"));
        try {
            renameOver(freshPath, path);
        } catch (const VError &e) {
            failure = e.message();
        }
    }
    if (!failure.isEmpty()) {
        QFile::remove(freshPath);
        QFile::remove(freshPath + QStringLiteral("-journal"));
    }
    return failure;
}

// Fills the new file `freshPath` with a copy of `src` through the engine.
QString fillFileCopy(sqlite3 *src, const QString &freshPath, const QString &vfs, const QString &shownPath = QString())
{
    const QString path = shownPath.isEmpty() ? freshPath : shownPath;
    Handle dst;
    const QByteArray v = vfs.toUtf8();
    if (sqlite3_open_v2(QFile::encodeName(freshPath).constData(), &dst.db, SQLITE_OPEN_READWRITE,
                        vfs.isEmpty() ? nullptr : v.constData()) != SQLITE_OK)
        return engineFailureText(sqlite3_extended_errcode(dst.db), engineMessage(dst.db), path);
    sqlite3_exec(dst.db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    return copyPages(src, dst.db, path);
}

QString writeCopyOver(sqlite3 *src, const QString &path, const QString &vfs)
{
    return writeFileOver(path, [&](const QString &freshPath) { return fillFileCopy(src, freshPath, vfs, path); });
}

QString fileDescription(const QString &path) { return QStringLiteral("Data Source=") + path; }

// A server's registers as one consistent state, written into a record
// database file of the embedded engine, the same kind of file a file's
// backup is.
QString fillServerCopy(Connection &server, const QString &freshPath, qint64 *rows)
{
    qint64 copied = 0;
    try {
        Connection file;
        file.setConnectionString(fileDescription(freshPath));
        file.connect();
        file.exec(QStringLiteral("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL"));
        server.engine().beginSnapshot();
        try {
            file.inTransaction([&] {
                for (const TableDef *t : schema::recordDatabase()) {
                    file.exec(t->createSql() + QStringLiteral("; ") + t->indexSql());
                    const qint64 rows = copyRows(server, file, *t);
                    if (!t->later)
                        copied += rows;   // the records of the registers
                }
            });
        } catch (...) {
            server.rollback();
            throw;
        }
        server.rollback();   // the snapshot only read
        file.disconnect();
    } catch (const VError &e) {
        return e.message();
    }
    if (rows)
        *rows = copied;
    return QString();
}

// Replaces every table of the server's record database by the rows of a
// record database file, in one transaction of the server: the marks and
// settings of matching with the registers, so that no mark is left pointing
// at a replaced row.
QString loadFileIntoServer(Connection &server, const QString &replacement, qint64 *rows, const RestoreProgress &progress)
{
    try {
        Connection file;
        file.setConnectionString(fileDescription(replacement));
        file.setRequiredTables(schema::recordTables());
        file.connect();
        qint64 total = 0;
        for (const TableDef *t : schema::recordDatabase())
            if (holdsTable(file, *t))
                total += rowCount(file, QString::fromUtf8(t->name));
        qint64 copied = 0, done = 0;
        if (progress)
            progress(0, total);
        server.inTransaction([&] {
            for (const TableDef *t : schema::recordDatabase()) {
                const qint64 rows = replaceRows(file, server, *t, [&](qint64 n) {
                    if (progress)
                        progress(done + n, total);
                });
                done += rows;
                if (!t->later)
                    copied += rows;   // the records of the registers
            }
        });
        if (progress)
            progress(done, total);
        if (rows)
            *rows = copied;
    } catch (const VError &e) {
        return e.message();
    }
    return QString();
}
}  // namespace

QString fillBackup(Connection &source, const QString &freshPath, qint64 *rows, const QString &shownPath)
{
    if (!source.connected()) {
        try {
            source.connect();
        } catch (const VError &e) {
            return e.message();
        }
    }
    if (source.onServer())
        return fillServerCopy(source, freshPath, rows);
    if (rows)
        *rows = -1;
    return fillFileCopy(source.handle(), freshPath, source.fileLayer(), shownPath);
}

qint64 backupDatabase(Connection &source, const QString &target)
{
    if (!source.connected())
        source.connect();
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir())
        raiseError(QStringLiteral("找不到文件夹 %1").arg(native(folder)));

    // A new file beside the target; the engine fills it and it then takes
    // the target's place.
    qint64 rows = -1;
    const QString failure = writeFileOver(target, [&](const QString &fresh) { return fillBackup(source, fresh, &rows, target); });
    if (!failure.isEmpty())
        raiseError(failure);
    return rows;
}

namespace {
// The structure of a record database open on `h`: every table of the record
// database with its columns (a later table may be missing).
void checkStructure(sqlite3 *db, const QString &path)
{
    for (const TableDef *t : schema::recordDatabase()) {
        const QString table = QString::fromUtf8(t->name);
        const QStringList present =
            textRows(db, path, QStringLiteral("PRAGMA table_info(\"%1\")").arg(table), 1);
        // A backup made before a later table restores it empty.
        if (present.isEmpty() && t->later)
            continue;
        if (present.isEmpty())
            raiseError(QStringLiteral("备份文件中没有表 %1").arg(table));
        const QSet<QString> have(present.begin(), present.end());
        QStringList missing;
        for (const QString &c : t->columnNames())
            if (!have.contains(c))
                missing << c;
        if (!missing.isEmpty())
            raiseError(QStringLiteral("备份文件的表 %1 缺少列 %2").arg(table, missing.join(QStringLiteral("、"))));
    }
}

void openForCheck(Handle &h, const QString &path, const QString &vfs = QString())
{
    if (!QFileInfo(path).isFile())
        raiseError(QStringLiteral("找不到备份文件 %1").arg(native(path)));
    const QByteArray v = vfs.toUtf8();
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &h.db, SQLITE_OPEN_READONLY,
                        vfs.isEmpty() ? nullptr : v.constData()) != SQLITE_OK)
        raiseError(engineFailureText(sqlite3_extended_errcode(h.db), engineMessage(h.db), path));
}

// How far a file is read back. The whole check also compares every index
// with its table, which on a large database costs several times the copy
// itself. A backup the engine has just written (page by page from the open
// file, or row by row from a server with the engine keeping its indexes)
// holds indexes as sound as their tables, so reading every page and every
// tree's structure (the quick check) is what finds a write that went wrong.
// A file about to replace the database gets the whole check.
enum class Check { Whole, Quick };

void checkIntegrity(sqlite3 *db, const QString &path, Check check = Check::Whole)
{
    const QStringList problems = textRows(
        db, path, check == Check::Whole ? QStringLiteral("PRAGMA integrity_check(5)") : QStringLiteral("PRAGMA quick_check(5)"));
    if (problems != QStringList{QStringLiteral("ok")})
        raiseError(QStringLiteral("备份文件未通过完整性检查：%1").arg(problems.join(QStringLiteral("; "))));
}
}  // namespace

void checkRecordDatabase(const QString &path)
{
    Handle h;
    openForCheck(h, path);
    checkIntegrity(h.db, path);
    checkStructure(h.db, path);
}

void checkRecordStructure(const QString &path)
{
    Handle h;
    openForCheck(h, path);
    checkStructure(h.db, path);
}

std::vector<qint64> verifyRecordFile(const QString &path, const QString &vfs)
{
    Handle h;
    openForCheck(h, path, vfs);
    checkIntegrity(h.db, path, Check::Quick);
    checkStructure(h.db, path);
    std::vector<qint64> rows;
    for (const TableDef *t : schema::recordTables())
        rows.push_back(textRows(h.db, path, QStringLiteral("SELECT count(*) FROM \"%1\"").arg(QString::fromUtf8(t->name)))
                           .value(0)
                           .toLongLong());
    return rows;
}

const QString kRestoredButNotReconnected = QStringLiteral("数据库文件已经恢复，但重新打开它时出错，请重新启动本系统：");

QString replaceDatabaseFile(Connection &connection, const QString &replacement, qint64 *rows, const RestoreProgress &progress)
{
    const QString path = connection.databasePath();
    const bool server = connection.onServer();
    connection.disconnect();
    QString failure;
    if (server) {
        failure = loadFileIntoServer(connection, replacement, rows, progress);
        // Its queries were closed with the connection; they open again on what
        // the server now holds.
        connection.disconnect();
    } else if (path.isEmpty()) {
        failure = QStringLiteral("The connection has no data source");
    } else {
        const QString vfs = connection.fileLayer();
        const QByteArray v = vfs.toUtf8();
        const char *layer = vfs.isEmpty() ? nullptr : v.constData();
        Handle src;
        Handle dst;
        if (sqlite3_open_v2(QFile::encodeName(replacement).constData(), &src.db, SQLITE_OPEN_READONLY, layer) != SQLITE_OK) {
            failure = engineFailureText(sqlite3_extended_errcode(src.db), engineMessage(src.db), replacement);
        } else if (sqlite3_open_v2(QFile::encodeName(path).constData(), &dst.db, SQLITE_OPEN_READWRITE, layer) != SQLITE_OK) {
            failure = engineFailureText(sqlite3_extended_errcode(dst.db), engineMessage(dst.db), path);
        } else {
            sqlite3_busy_timeout(dst.db, 2000);
            // Reading the database rolls back a journal left by a crash.
            const int rc = sqlite3_exec(dst.db, "PRAGMA synchronous=FULL; SELECT count(*) FROM sqlite_master;",
                                        nullptr, nullptr, nullptr);
            const int code = rc & 0xff;
            if (rc == SQLITE_OK) {
                failure = copyPages(src.db, dst.db, path);
            } else if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT) {
                sqlite3_close_v2(dst.db);
                dst.db = nullptr;
                failure = writeCopyOver(src.db, path, vfs);
            } else {
                failure = engineFailureText(sqlite3_extended_errcode(dst.db), engineMessage(dst.db), path);
            }
        }
    }
    try {
        connection.connect();
    } catch (const VError &e) {
        // The file is replaced whatever the reconnection says: tell so.
        if (failure.isEmpty())
            raiseError(kRestoredButNotReconnected + e.message());
        throw;
    }
    return failure;
}
