#pragma once
// Import of a sheet into a register: the columns of the sheet matched to
// the table's, every row checked before anything is written, the accepted
// rows written in one transaction after a backup copy.
#include "exchange/exchange_kinds.h"
#include "exchange/export.h"
#include "exchange/sheet.h"

#include <QDateTime>
#include <QVariant>
#include <QVector>
#include <functional>

class Connection;

namespace exchange {

// For each column of the table (in the order of Register::rules()), the
// sheet column it is taken from, or -1.
using Mapping = QVector<int>;

// The mapping proposed from the header: a sheet column titled with the
// column's exact name first, then one titled with a caption of the
// registration form (a trailing "：" ignored), and for the registration date
// the name another register gives its own; each sheet column used once.
Mapping proposeMapping(const QStringList &header, const Register &reg);

// How a sheet's header fits a register: of the columns an import fills,
// how many take their values from the sheet.
struct Fit {
    int mapped = 0;
    int columns = 0;
    // More than half of the register's columns would stay empty.
    bool mostlyUnmapped() const { return mapped * 2 < columns; }
};
Fit fitOf(const Mapping &mapping, const Register &reg);

// The register whose columns the header fits best: the one with the most
// columns proposed from the header; `current` where another fits no better.
const Register &bestRegister(const QStringList &header, const Register &current);

// What to tell the user before writing a sheet into a register with this
// mapping: that most of the register's columns stay empty, or that the
// sheet fits another register better. Empty when neither is so.
QString fitWarning(const QStringList &header, const Mapping &mapping, const Register &reg);

struct Refusal {
    int line;         // the row's number in the spreadsheet
    QString reason;
    bool operator==(const Refusal &) const = default;
};

struct CheckedRows {
    QVector<QVector<QVariant>> rows;   // accepted: one value per column of the table (null for the key)
    QVector<int> lines;                // their numbers in the spreadsheet
    QVector<Refusal> refused;
};

// Checks every row of the sheet: a list column's value must be one of its
// items, a cross-reference a whole number, a date a date; a row with more
// cells than the header is refused (its columns would be shifted). Blank
// cells take what registration writes: null for a list not chosen, an empty
// text, 0 for a cross-reference; a blank or unmapped date takes the day of
// `now`, at midnight, as a registration form's picker writes it (a date of
// the sheet keeps its time of day where it has one). The registration-date
// integer is computed from the date.
CheckedRows checkRows(const Sheet &sheet, const Mapping &mapping, const Register &reg, const QDateTime &now);

// A date of a sheet (yyyy-M-d, yyyy/M/d, yyyy.M.d, yyyy年M月d日, with or
// without H:mm or H:mm:ss); an invalid QDateTime when it is none.
QDateTime parseSheetDate(const QString &text);

// Writes the accepted rows: first `backup` (the backup copy; a failure
// raises and nothing is written), then every row in one transaction. Any
// failure rolls the transaction back, leaving the database as it was, and
// raises the reason. Returns the number of rows written, -1 when stopped
// through `progress` (nothing written then).
int writeRows(Connection &connection, const Register &reg, const CheckedRows &rows,
              const std::function<void()> &backup, const Progress &progress = {});

}  // namespace exchange
