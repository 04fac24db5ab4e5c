#pragma once
// The tables, their columns and the kinds in which the system treats them;
// the date display form and the registration-date integer.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

// Number: a whole number that is always there (0 when nothing is given).
enum class ColumnKind { Key, TextKey, Label, Text, NumberText, LongText, Date, DateInteger, CrossReference, Number };

struct ColumnDef {
    const char *name;
    ColumnKind kind;
};

// A number column of a table that holds the key of a record of a register:
// in the rows whose `whenColumn` holds `whenValue`, `column` names a record
// of `table`.
struct RecordReference {
    const char *column;
    const char *table;
    const char *whenColumn;
    const char *whenValue;
};

struct TableDef {
    const char *name;
    std::vector<ColumnDef> columns;
    // The key's columns when it is made of several (otherwise the Key or
    // TextKey column is the key).
    std::vector<const char *> compositeKey = {};
    // A table that came after the registers: a database made before it gets
    // it when connected, and a backup made before it restores it empty.
    bool later = false;
    // Other desks are told that the table changed, not which row.
    bool announcedWhole = false;
    std::vector<RecordReference> references = {};
    // Indexes made with the table, each a list of its columns ("a, b").
    // Each register indexes its one narrow column (the house taken, or the
    // client's house): the engine counts a register's rows from that index
    // rather than from the rows themselves.
    std::vector<const char *> indexes = {};

    QString keyColumn() const;
    QString createSql() const;
    // The statements making the table's indexes where they are missing.
    QString indexSql() const;
    // The name of index i (from 0).
    QString indexName(size_t i) const;
    QStringList columnNames() const;
};

namespace schema {
const TableDef &rentals();      // 出租房信息表
const TableDef &sales();        // 出售房信息表
const TableDef &rentSeekers();  // 求租人信息表
const TableDef &buyers();       // 求购人信息表
const TableDef &admins();       // 管理员表
const TableDef &matchMarks();   // 配对标记: the marks of a pair of a house and a client
const TableDef &matchSettings();// 配对设置: the administrator's weights, ticks and tolerances
const TableDef &recycleBin();   // 回收站: deleted records of the registers, whole, until put back or emptied
const TableDef &changeHistory();// 修改记录: every registration, modification, deletion, restore and import
const TableDef &followUps();    // 跟进记录: the calls and talks about a house or a client
const TableDef &viewings();     // 看房记录: a client shown a house
const TableDef &deals();        // 成交记录: the deal that closed a pair, with its commission
// The four record tables, in the order of the record database.
std::vector<const TableDef *> recordTables();
// Every table of the record database: the four registers, then the tables
// that came after them. Creating the schema, backup, restore, the
// announcements to other desks and the cleanup all go through this list, so
// that a new table is one entry here.
std::vector<const TableDef *> recordDatabase();
// A column of one of the tables by name; null when there is none.
const ColumnDef *findColumn(const QString &table, const QString &column);
}

// The date's short form, yyyy-M-d.
QString shortDateText(const QDate &d);
// A date/time as bound controls show it: the short date, followed by a blank
// and H:mm:ss when the time of day is not midnight.
QString displayDateTime(const QDateTime &dt);
// 登记日期整数: the short date with every "-" replaced by "0", read as a
// 32-bit integer (2005-3-7 gives 20050307, 2005-10-1 gives 200501001).
// Throws "'%s' is not a valid integer value" when the text is no integer.
int registrationDateInteger(const QDate &d);
// Converts text to a 32-bit integer as the runtime does, or throws the same error.
int textToInteger(const QString &text);
