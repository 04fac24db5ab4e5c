#pragma once
// The figures of large registers: the four registers open in their browse
// windows, and the count, a search, a jump to the last row and a
// registration on a register of a million records.
#include "bench/measure.h"

#include "bench/datagen.h"
#include "data/backend.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <vector>

class Connection;
struct sqlite3;

namespace bench {

// The raw engine's side of the figures on one register, for either engine.
class RawEngine {
public:
    virtual ~RawEngine() = default;
    // select count(*) of a table.
    virtual long long count(const QString &table) = 0;
    // Every row of a select written for this engine (as the record layer's
    // engine writes it), its named parameters bound to the values given,
    // each value's bytes touched.
    virtual size_t read(const engine::Sql &sql, const std::map<QString, QByteArray> &params) = 0;
    // One durable INSERT of a rent-seeker.
    virtual void insert(const std::vector<Cell> &cells) = 0;
};

// The count, a search's first screen of rows, a jump to the last row and a
// registration on the rent-seeker register of `ours`, against `floor`; each
// figure's name ends with `suffix`.
std::vector<Figure> registerFigures(Connection *ours, RawEngine &floor, int rounds, const QString &suffix);

// The same on the server libpq's environment names, its rent-seekers loaded
// from `registers`; not measured, with the reason, without a server.
std::vector<Figure> serverMillionFigures(const QString &registers, int rounds);

struct MillionSetup {
    int rows = 0;              // records a register in `registers`
    int smallRows = 10000;     // records a register in `smallRegisters`
    int rounds = 5;
    QString registers;         // the registers the browse windows open
    QString smallRegisters;    // the same at the smaller size
    Connection *ours = nullptr;   // our connection to a copy of `registers`
    sqlite3 *floor = nullptr;     // the raw engine on another copy
};

std::vector<Figure> millionFigures(const MillionSetup &setup);

}  // namespace bench
