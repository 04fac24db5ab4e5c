// The export figure: the rent-seekers written to a CSV file and to an XLSX
// workbook, from the database to the finished file (the shared query opened,
// then the export), against the floor of reading the same rows with a bare
// SQLite loop that copies every value once.
#include "bench/measure.h"
#include "bench/raw.h"

#include "data/engine.h"
#include "data/query.h"
#include "exchange/export.h"
#include "platform/error.h"

#include <sqlcipher/sqlite3.h>

#include <QFile>
#include <QFileInfo>

#include <deque>
#include <string>

namespace bench {

namespace {

const QString kSelectSeekers = QStringLiteral("select * from 求租人信息表");

Figure exportFigure(Connection &ours, sqlite3 *floor, int rounds, const QString &file, exchange::Format format,
                    double goal)
{
    Figure f;
    const bool csv = format == exchange::Format::Csv;
    f.name = csv ? QStringLiteral("export (CSV)") : QStringLiteral("export (XLSX)");
    f.unit = QStringLiteral("ms");
    f.ours = QStringLiteral("Query::open of \"%1\", then the export to %2").arg(kSelectSeekers, csv ? "CSV" : "XLSX");
    f.floor = QStringLiteral("prepare/step loop over the same SQL copying every value into a std::string");
    if (goal > 0) {
        f.goal = goal;
        f.goalText = QStringLiteral("<= %1x").arg(goal);
    } else {
        f.goalText = QStringLiteral("none");
    }
    int written = 0;
    size_t read = 0;
    std::vector<double> exportOnly;
    alternate(
        f, rounds,
        [&] {
            Query q(&ours, kSelectSeekers);
            const double t0 = nowSeconds();
            q.open();
            const double t1 = nowSeconds();
            written = exchange::exportRecords(q, file, format);
            const double t2 = nowSeconds();
            exportOnly.push_back((t2 - t1) * 1000.0);
            return (t2 - t0) * 1000.0;
        },
        [&] {
            const double t0 = nowSeconds();
            Values values;   // the floor copies every value, as the first figures' floors do
            read = plainRead(floor, kSelectSeekers, {}, values);
            return (nowSeconds() - t0) * 1000.0;
        });
    exportOnly.erase(exportOnly.begin());   // the warm-up
    if (size_t(written) != read)
        raiseError(QStringLiteral("export: %1 rows written, the floor read %2").arg(written).arg(read));
    f.note = QStringLiteral("%1 rows; the export alone %2 ms; file %3 MB")
                 .arg(written)
                 .arg(median(exportOnly), 0, 'f', 1)
                 .arg(double(QFileInfo(file).size()) / 1048576.0, 0, 'f', 1);
    QFile::remove(file);
    return f;
}

}  // namespace

std::vector<Figure> exportFigures(Connection &ours, sqlite3 *floor, int rounds, const QString &dir)
{
    return {exportFigure(ours, floor, rounds, dir + QStringLiteral("/export.csv"), exchange::Format::Csv, 3),
            exportFigure(ours, floor, rounds, dir + QStringLiteral("/export.xlsx"), exchange::Format::Xlsx, 0)};
}

}  // namespace bench
