#pragma once
// The four registers as the exchange with spreadsheets sees them: the
// table, its shared query, the registration form whose captions and list
// items a sheet's columns are matched and checked against, and how each
// column is taken from a sheet.
#include "data/dm.h"
#include "data/schema.h"
#include "registers/kinds.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace exchange {

// How an import fills one column of the table.
enum class Fill {
    Skip,            // the key: given by the database
    Computed,        // the registration-date integer: from the date
    Text,            // free text as written, empty text when blank
    List,            // one of the list's items; blank: null or empty text as registration writes it
    WholeNumber,     // a cross-reference: a whole number, 0 when blank
    Date,            // a date, with its time of day when the sheet has one
};

struct ColumnRule {
    QString column;
    Fill fill = Fill::Text;
    QStringList captions;    // the registration form's captions for the column, without "："
    QStringList items;       // List: the accepted values
    bool blankIsEmptyText = false;   // List: registration writes "" for no choice
};

struct Register {
    QString title;       // "出租房信息"
    QString noun;        // "出租房", for messages
    const TableDef *table;
    Query *TDM::*query;
    const registers::RegistrationKind *registration;
    QString exportCommand;   // the menu item's caption

    QString tableName() const { return QString::fromUtf8(table->name); }
    // One rule per column of the table, in the table's order.
    QVector<ColumnRule> rules() const;
    // The column of the registration date (登记日期 or 登记时间).
    QString dateColumn() const;
};

// Rental, sale, rent-seekers, buyers.
const QVector<Register> &allRegisters();
// The register of a table, or null.
const Register *registerOfTable(const QString &table);

// The older spelling of the yearly rent unit, still found in older sheets
// and records; a rent-unit column accepts it beside its items.
QString olderYearlyUnit();

}  // namespace exchange
