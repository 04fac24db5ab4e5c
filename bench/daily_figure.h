#pragma once
// The daily work's figures of the benchmark: followups-detail, reminders
// and deal (bench/daily_figure.cpp says what each times).
#include "bench/measure.h"

class Connection;
struct sqlite3;

namespace bench {
// `floor` is a raw connection to a copy of the same file; both get ten
// follow-ups per row of a table on first use.
Figure followUpsDetailFigure(Connection &ours, sqlite3 *floor, int rows, int rounds);
Figure remindersFigure(Connection &ours, sqlite3 *floor, int rows, int rounds);
Figure dealFigure(Connection &ours, sqlite3 *floor, int rows, int rounds);
}
