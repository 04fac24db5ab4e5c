/*
 * Turns engine result codes, and checks of values and files, into the sentence the user reads,
 * followed by the engine's message, and raises it through raiseError. Every raise function ends in
 * engineFailureText, which picks the sentence by the primary code and names the file in native
 * form. checkStorable screens a value before it reaches the engine. The two problem functions
 * return a reason as text instead of raising, and return an empty text when there is none.
 */
#include "data/errors.h"

#include "data/schema.h"
#include "platform/error.h"

#include <sqlcipher/sqlite3.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <unistd.h>

namespace {
QString native(const QString &path) { return QDir::toNativeSeparators(path); }

// Extended codes keep the primary code in their low byte, so masking with 0xff folds them:
// SQLITE_IOERR_WRITE (778) & 0xff gives 10, SQLITE_IOERR, and so the disk-error sentence. Codes
// without a case of their own get the general sentence.
QString sentenceFor(int code, const QString &file)
{
    switch (code & 0xff) {
    case SQLITE_CANTOPEN:
        return QStringLiteral("找不到或无法打开数据库文件 %1，请确认该文件在程序的 data 文件夹中并且可以读写。").arg(file);
    case SQLITE_NOTADB:
        return QStringLiteral("数据库文件 %1 已损坏、不是数据库文件或无法用本系统的密码解密，请从备份恢复该文件。").arg(file);
    case SQLITE_CORRUPT:
        return QStringLiteral("数据库文件 %1 已损坏，请从备份恢复该文件。").arg(file);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("数据库文件 %1 被其他程序锁定，请关闭正在使用它的程序后重试。").arg(file);
    case SQLITE_READONLY:
        return QStringLiteral("数据库文件 %1 是只读的，更改没有保存，请允许写入该文件及其文件夹后重试。").arg(file);
    case SQLITE_FULL:
        return QStringLiteral("磁盘已满，数据库文件 %1 的更改没有保存，请腾出磁盘空间后重试。").arg(file);
    case SQLITE_IOERR:
        return QStringLiteral("读写数据库文件 %1 时磁盘出错，更改没有保存，请检查磁盘后重试。").arg(file);
    // Constraint and type refusals name no file and share the one sentence refusedValueSentence
    // gives, so they read alike on every engine.
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH:
        return refusedValueSentence();
    case SQLITE_TOOBIG:
        return QStringLiteral("输入的值太大，更改没有保存，请缩短该值后重试。");
    case SQLITE_NOMEM:
        return QStringLiteral("内存不足，数据库操作没有完成，请关闭其他程序后重试。");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("没有访问数据库文件 %1 的权限，请检查该文件的权限后重试。").arg(file);
    default:
        return QStringLiteral("数据库文件 %1 上的操作失败，请检查该文件是否完整，必要时从备份恢复。").arg(file);
    }
}

// Never returns; the message names the column first and then the reason.
[[noreturn]] void refuse(const QString &column, const QString &why)
{
    raiseError(QStringLiteral("列 %1 不能保存输入的值：%2").arg(column, why));
}

// Asks the operating system through access(), which answers for the process's real user; a path
// that does not exist gives false.
bool writable(const QString &path) { return ::access(QFile::encodeName(path).constData(), W_OK) == 0; }
}

QString refusedValueSentence() { return QStringLiteral("数据库拒绝了输入的值，更改没有保存，请更正该值后重试。"); }

QString engineFailureText(int code, const QString &engineMessage, const QString &path)
{
    // An empty path, as a server connection has, is shown as a fixed placeholder instead of a
    // blank name.
    const QString file = path.isEmpty() ? QStringLiteral("(未指定)") : native(path);
    return sentenceFor(code, file) + QLatin1Char('\n') + engineMessage;
}

void raiseEngineFailure(int code, const QString &engineMessage, const QString &path)
{
    raiseError(engineFailureText(code, engineMessage, path));
}

void raiseFileNotFound(const QString &path)
{
    raiseEngineFailure(SQLITE_CANTOPEN, QStringLiteral("Could not find file '%1'").arg(path), path);
}

void raiseEngineError(sqlite3 *db, const QString &path)
{
    // Opening gives a null handle when the engine cannot allocate the connection, so a null handle
    // is reported as out of memory. raiseEngineFailure never returns, so the next line runs only
    // for a real handle. That line passes the extended code, whose detail sentenceFor folds away.
    if (!db)
        raiseEngineFailure(SQLITE_NOMEM, QStringLiteral("out of memory"), path);
    raiseEngineFailure(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)), path);
}

void checkStorable(const QString &table, const QString &column, const QVariant &value)
{
    // Null and invalid values are stored as NULL and are never refused.
    if (!value.isValid() || value.isNull())
        return;
    switch (value.typeId()) {
    case QMetaType::QString:
        // A lone surrogate has no UTF-8 form; it would come back as "?".
        if (!value.toString().isValidUtf16())
            refuse(column, QStringLiteral("文本含有无法保存的字符（不成对的代理码元），请删除该字符后重试。"));
        break;
    case QMetaType::QDate:
    case QMetaType::QDateTime: {
        const QDate d = value.typeId() == QMetaType::QDate ? value.toDate() : value.toDateTime().date();
        // The stored form has four digits for the year.
        if (d.isValid() && (d.year() < 1 || d.year() > 9999))
            refuse(column, QStringLiteral("日期 %1 超出公元 1 年到 9999 年的范围。").arg(d.toString(Qt::ISODate)));
        break;
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        // Integers are checked only for columns the schema knows as DateInteger; every other
        // integer passes, and so does any column the schema cannot find.
        const ColumnDef *def = schema::findColumn(table, column);
        if (def && def->kind == ColumnKind::DateInteger) {
            bool ok = false;
            const qlonglong n = value.toLongLong(&ok);
            // The value must convert, an unsigned value must fit a signed 64-bit number, and the
            // result must lie within 32 bits. For example, 3000000000 passes the first two tests
            // and fails the last.
            if (!ok || value.typeId() == QMetaType::ULongLong && value.toULongLong() > quint64(LLONG_MAX) ||
                n < qlonglong(INT_MIN) || n > qlonglong(INT_MAX))
                refuse(column, QStringLiteral("%1 超出 32 位整数的范围（-2147483648 到 2147483647）。").arg(value.toString()));
        }
        break;
    }
    default:
        break;
    }
}

QString databaseSchemaProblem(sqlite3 *db, const QString &path, const std::vector<const TableDef *> &tables)
{
    const QString file = native(path);
    for (const TableDef *t : tables) {
        const QString table = QString::fromUtf8(t->name);
        sqlite3_stmt *st = nullptr;
        const QByteArray sql = QStringLiteral("PRAGMA main.table_info(\"%1\")").arg(table).toUtf8();
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            return engineFailureText(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)), path);
        }
        QSet<QString> present;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            present << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)));
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            return engineFailureText(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)), path);
        if (present.isEmpty())
            return QStringLiteral("数据库文件 %1 不是本系统的数据库（缺少表 %2），请从备份恢复该文件。").arg(file, table);
        QStringList missing;
        for (const QString &c : t->columnNames())
            if (!present.contains(c))
                missing << c;
        if (!missing.isEmpty())
            return QStringLiteral("数据库文件 %1 不是本系统的数据库（表 %2 缺少列 %3），请从备份恢复该文件。")
                .arg(file, table, missing.join(QStringLiteral("、")));
    }
    return QString();
}

QString databaseWriteProblem(sqlite3 *db, const QString &path)
{
    const QString file = native(path);
    // The file is tested before its folder, so a read-only file is the reason given even when its
    // folder cannot be written either.
    if (sqlite3_db_readonly(db, "main") == 1 || !writable(path))
        return QStringLiteral("数据库文件 %1 是只读的，无法保存任何更改，请允许写入该文件后重新启动本系统。").arg(file);
    const QString folder = QFileInfo(path).absolutePath();
    if (!writable(folder))
        return QStringLiteral("数据库文件夹 %1 不可写，数据库无法保存任何更改，请允许写入该文件夹后重新启动本系统。")
            .arg(native(folder));
    return QString();
}
