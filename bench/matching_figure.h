#pragma once
// The matching figure of the benchmark.
#include "bench/measure.h"

class Connection;
struct sqlite3;

namespace bench {
// Ranking one client against every house and one house against every
// client, against a bare loop reading the same rows; `floor` is a raw
// connection to a copy of the same file.
Figure matchingFigure(Connection &ours, sqlite3 *floor, int rounds);
}
