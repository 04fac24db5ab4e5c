#pragma once
// What the user reads when the database engine fails or a value cannot be
// stored: one Chinese sentence saying what failed and what to do, followed on
// the next line by the engine's own message. The record layer's own messages
// ("Cannot perform this operation on a closed dataset" and the rest) are not
// made here and stay as they are.
#include <QString>
#include <QVariant>

#include <vector>

struct sqlite3;
struct TableDef;

// The sentence for an engine result code (primary or extended) on the
// database file `path`, followed by `engineMessage`.
QString engineFailureText(int code, const QString &engineMessage, const QString &path);
// Raises the last failure of the connection `db` on the file `path`.
[[noreturn]] void raiseEngineError(sqlite3 *db, const QString &path);
[[noreturn]] void raiseEngineFailure(int code, const QString &engineMessage, const QString &path);
// Raises the engine's failure for a database file that is not there.
[[noreturn]] void raiseFileNotFound(const QString &path);

// The sentence for a value the database refuses, whichever engine.
QString refusedValueSentence();

// Raises, naming the column, when `value` cannot be stored in `column` of
// `table` exactly as it is: text that has no UTF-8 form (a lone surrogate),
// a date outside the years 1 to 9999, a registration-date integer beyond
// 32 bits.
void checkStorable(const QString &table, const QString &column, const QVariant &value);

// The reason why the open database `db` on `path` is not a database of this
// system, or an empty text: a table of `tables` or one of its columns is
// missing.
QString databaseSchemaProblem(sqlite3 *db, const QString &path, const std::vector<const TableDef *> &tables);
// The reason why changes to the open database `db` on `path` cannot be saved,
// or an empty text: the file or its folder (where the engine writes its
// rollback journal) cannot be written.
QString databaseWriteProblem(sqlite3 *db, const QString &path);
