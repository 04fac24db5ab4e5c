#pragma once
// The quick search across the four registers and its index.
//
// Searched are the names and contacts, phone numbers, identity numbers,
// streets, districts and remarks. The index keeps, for each record and
// field, the text itself, its digits (phones, identity numbers, with a
// closing X) and, for names, contacts and streets, the pinyin initials and
// whole syllables (data/pinyin.h). A search fetches the candidates from the
// index by one or more strings that a match must contain, then checks each
// candidate's current texts exactly; the index only has to hold a superset.
//
// On the file the index is a contentless full-text table (快速查找) with
// the record each document belongs to and the texts of its short fields
// (快速查找记录), against which a search checks its candidates, the
// registers read only for the remarks of those that none of them matches;
// both written in the transaction of every change of a register that the
// record layer writes;
// a document of a changed record stays behind as a piece no record points
// to, until the index is built again. A document holds the three-character
// pieces of the forms, and of a remark its Chinese characters one by one
// and the pieces of its other runs (a remark is long: its pieces would make
// most of the index). On a server it is a table of the forms and texts of
// the short fields (快速查找) under a trigram index and an index of its
// pairs of characters (for two typed characters), written by the server's
// own triggers from a table of the characters' readings (快速查找读音) that
// the program fills when it makes the schema; the remarks are found by an
// index of their pairs of characters on each register itself.
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class Connection;
struct TableDef;

namespace quick {

enum class FieldKind { Name, Phone, Identity, Street, District, Remark };

struct Field {
    const char *column;
    FieldKind kind;
    int rank;   // the lower, the better a match in it
};

struct Register {
    const TableDef *table;
    int number;   // as the index names it: 0 to 3
    const char *caption;
    std::vector<Field> fields;
};
const std::vector<Register> &registers();
const Register *registerOf(const TableDef &t);

// The forms the index keeps of a field's text (lower case; digit fields
// also their digits, names and streets their initials and syllables).
QStringList formsOf(FieldKind kind, const QString &text);

// What a typed text asks for.
struct Request {
    QString typed;      // trimmed
    QString letters;    // lower case, spaces out: matched against texts and readings
    QString digits;     // the digits (and a closing x) when the text is a number; empty otherwise
    bool pinyin = false;   // Latin letters only: matched against the readings too
    // Strings of which a match's index document contains at least one.
    QStringList lookups;
};
// Empty `letters` when there is too little to search (one character).
Request request(const QString &typed);

// One record found.
struct Hit {
    qint64 key = 0;
    int rank = 0;          // of the field matched
    QString column;        // the field matched
    QString text;          // its text
    int begin = 0, end = 0;   // the matched characters (QString positions)
    bool whole = false;    // the whole field matched
    QString title;         // the record's name or contact (or street)
    int score() const { return rank * 4 + (whole ? 0 : (begin == 0 ? 1 : 2)); }
};
struct Found {
    const Register *reg = nullptr;
    std::vector<Hit> hits;   // best first, at most the limit
    qint64 total = 0;        // every record of the register that matched
};
// The records of each register that match, best first (a whole field
// before its beginning before a part of it; a name before a remark).
std::vector<Found> search(Connection &c, const QString &typed, int perRegister = 50);

// The statement that finds a search's candidates (no texts read), its
// arguments written in; empty for too little typed. For measuring the bare
// lookup of the index a search makes.
QString candidatesSql(Connection &c, const QString &typed);

// Whether the index is there (on the file: both tables, perhaps still
// being built; on a server: the table of forms).
bool present(Connection &c);
// Whether the index can be searched: on the file, there and built.
bool ready(Connection &c);
// Whether the file's index is to be built (missing, left half built, or
// more than half of its documents left from changed records).
bool needsBuild(Connection &c);
// Building the file's index in steps, each its own short transaction, so
// that the program's own writes go on beside it (from another connection):
// startBuild makes the tables empty (or leaves a build that stopped half
// way to go on), buildSome writes the documents of the next `records`
// records and tells whether the build is finished. A record the program
// writes meanwhile is written to the index by the write itself; the step
// that reaches it later writes it again as it is then.
void startBuild(Connection &c);
bool buildSome(Connection &c, int records);
// Starts a build and takes its steps of `records` records to its end, or
// until `stopped` says so; whether it ended.
bool buildInSteps(Connection &c, int records, const std::function<bool()> &stopped = {});
// Makes the index from the registers at once, replacing any there.
void build(Connection &c);
// Builds the index on the file, at once, when needsBuild says so.
void ensure(Connection &c);
// Writes the documents of one record again (on the file, inside the
// caller's transaction; nothing on a server, whose triggers do it).
void refreshRecord(Connection &c, const TableDef &t, qint64 key);
// Forgets a register's documents (its table was emptied).
void forgetRegister(Connection &c, const TableDef &t);

// The server's objects: the readings table, the forms function, the index
// table with its trigram index and the registers' triggers.
QByteArray serverSchemaSql();
// The readings of every character the file's blocks hold, as SQL inserts.
QByteArray serverReadingsSql();
// Empties the server's index and fills it again from the registers.
QByteArray serverRebuildSql();

}  // namespace quick
