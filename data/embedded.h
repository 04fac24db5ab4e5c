#pragma once
// The embedded engine: one SQLCipher connection to one database file.
// Every posted change is committed on its own with a rollback journal and
// full synchronisation, so it is on disk when the call returns, and a kill at
// any moment leaves the database as it was before or after the change. The
// database is the file together with its rollback journal: after a kill
// during a write the file alone is half written until the engine next opens
// it and rolls the journal back, so a plain copy of the file is not always a
// complete database. The program copies and replaces a database file only
// through the engine (data/backup.h).
#include "data/backend.h"

struct sqlite3;
struct sqlite3_stmt;

class Connection;
class Statement;

// Gives a raw connection the matching rules of the record layer: LIKE as
// the engine has it, but a pattern made only of "%" (an empty search
// criterion) also matches a column that holds nothing.
void installRecordMatching(sqlite3 *db);

// The engine's own handles, for the file operations of data/backup.* and for
// tests of the file: null when the connection or statement is not on the
// embedded engine.
sqlite3 *embeddedHandle(const Connection &c);
sqlite3_stmt *embeddedStatement(const Statement &s);
