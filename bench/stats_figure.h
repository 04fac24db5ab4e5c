#pragma once
// The statistics window's figure of the benchmark: statistics
// (bench/stats_figure.cpp says what it times).
#include "bench/measure.h"

class Connection;
struct sqlite3;

namespace bench {
// `floor` is a raw connection to a copy of the same file; both get as many
// deals as a register has rows on first use.
Figure statisticsFigure(Connection &ours, sqlite3 *floor, int rows, int rounds);
}
