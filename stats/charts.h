#pragma once
// The chart of each statistics view, drawn by Qt Charts from the view's
// table: lines for the registrations, stacked bars for the houses, boxes
// (quartiles with the lowest and highest) for rents and prices, bars for
// the deals' commission and for the records nothing fits. Labels are in the
// report faces, so that the screen, the PNG file and the print-out read
// alike.
#include "stats/figures.h"

#include <QImage>

#include <functional>

class QChart;
class QChartView;

namespace stats {

// Told which figure was clicked: a row of the table and a number column
// (counted from 0 after the label).
using FigureClicked = std::function<void(int row, int column)>;

// A new chart of the view's table; `clicked` (may be empty) is told of a
// click on a bar, a box or a point.
QChart *makeChart(View v, const Table &t, const QString &title, const FigureClicked &clicked = {});

// The chart drawn on a picture of `size` logical pixels at `scale` device
// pixels each (made apart from any window).
QImage chartImage(View v, const Table &t, const QString &title, const QSize &size, qreal scale);
}
