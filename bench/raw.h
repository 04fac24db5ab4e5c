#pragma once
// The floors' side of the figures: the raw engine, called the plainest way,
// shared by every figure so that each compares against the same loops.
#include "bench/datagen.h"
#include "bench/measure.h"

#include <sqlcipher/sqlite3.h>

#include <QString>

class Connection;
class Query;
class TDM;
struct TableDef;

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bench {

// The program's data module over our file, for the figures that time its
// windows; the data module is the program's (DM) while it lives.
class OurDataModule {
public:
    explicit OurDataModule(const Connection &ours);
    ~OurDataModule();
    TDM &dm() { return *m_dm; }

private:
    std::unique_ptr<TDM> m_dm;
};

// Prepares or raises the engine's message.
sqlite3_stmt *prepareOrFail(sqlite3 *db, const QString &sql);

// Steps a statement that returns no rows to its end and finalises it.
void runDone(sqlite3 *db, sqlite3_stmt *st);

// The engine's own cost of a read: prepare, step every row, ask each column
// for its text and its length, copy nothing. Gives the number of rows; adds
// the bytes it saw to *bytes when asked.
size_t bareRead(sqlite3 *db, const QString &sql, size_t *bytes = nullptr);
// The same for a statement prepared (and bound) by the caller; finalises it.
size_t bareRead(sqlite3 *db, sqlite3_stmt *st, size_t *bytes = nullptr);

// Runs statements that return no rows or raises the engine's message.
void execOrFail(sqlite3 *db, const char *sql);

using Binds = std::vector<std::string>;
// The copying floor keeps every value in its own std::string; a deque grows
// without moving what it already holds.
using Values = std::deque<std::string>;

// A plain prepare/step loop copying every value into a std::string.
size_t plainRead(sqlite3 *db, const QString &sql, const Binds &binds, Values &out);

void bindCell(sqlite3_stmt *st, int index, const Cell &c);

// A rent-seeker as the registration form submits it: every list chosen, the
// house taken written as 0.
std::vector<Cell> registrationRow(RowMaker &maker);

// A plain INSERT of every column but the key, with "?" markers, or "$n"
// ones for libpq.
QString insertSql(const TableDef &t, bool numbered = false);

// The registration the figures time on our side: insert, every column of
// the rent-seeker set as the form sets it (the house taken as the text
// "0"), post, and the refresh the screens run after it. Raises, naming the
// figure, when the new row has no key after the refresh.
void registerAndRefresh(Query &q, const std::vector<Cell> &cells, const char *figure);

// The rounds of a registration figure: ours registers a rent-seeker with its
// refresh on `q` (named by the figure's name when it fails), the floor
// writes one with `floorInsert`; each side its own new rows.
void alternateRegistrations(Figure &f, int rounds, Query &q,
                            const std::function<void(const std::vector<Cell> &)> &floorInsert);

}  // namespace bench
