#pragma once
// The quick search's figures of the benchmark.
#include "bench/measure.h"

#include <vector>

namespace bench {
// A three-letter query over the four registers of the generated file
// (copied into `dir`, its index built there) against the bare lookup of the
// same key in the same index; then the same against 50 ms.
std::vector<Figure> quickSearchFigures(const QString &registers, const QString &dir, int rounds);
// A registration with its refresh on a copy with the index against one on
// a copy without it.
Figure quickRegistrationFigure(const QString &registers, const QString &dir, int rounds);
// The same query on a server holding the four registers (restored onto it,
// its triggers building the index), against the bare lookup; then against
// 100 ms. Not measured without a server.
std::vector<Figure> quickSearchServerFigures(const QString &registers, int rounds);
}
