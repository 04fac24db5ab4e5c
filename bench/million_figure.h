#pragma once
// The figures of large registers: the four registers open in their browse
// windows, and the count, a search, a jump to the last row and a
// registration on a register of a million records.
#include "bench/measure.h"

#include <QString>

#include <vector>

class Connection;
struct sqlite3;

namespace bench {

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
