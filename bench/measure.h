#pragma once
// Clocks, resident memory and the figure table of the benchmark.
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace bench {

double nowSeconds();            // monotonic
double cpuSeconds();            // user + system time of this process
long long residentBytes();      // resident set, after giving freed heap back
QString loadAverage();          // the three load averages of the machine

double median(std::vector<double> v);

// One line of the result: our side against its floor.
struct Figure {
    QString name;
    QString unit;            // "ms", "MB", "% core"
    QString ours;            // what was measured on our side
    QString floor;           // what the floor is
    std::vector<double> oursSamples;
    std::vector<double> floorSamples;
    double goal = 0;         // the largest ratio allowed
    QString goalText;
    QString note;            // why nothing was measured, or a detail
    QString load;            // load averages when the figure started
    bool measured = false;
    QString failure;         // why the figure could not be taken, when it failed
    // A figure whose limit is not a plain ratio (memory) sets these.
    double limitValue = -1;  // our median must not exceed this (in unit)

    double oursMedian() const { return median(oursSamples); }
    double floorMedian() const { return median(floorSamples); }
    double ratio() const;
    bool met() const;
};

// Runs ours and floor `rounds` times, alternating which goes first, after
// one untimed warm-up of each; each callable returns its own elapsed time in
// the figure's unit.
void alternate(Figure &f, int rounds, const std::function<double()> &ours, const std::function<double()> &floor,
               bool warmUp = true);

// Counts the paint events a widget receives (installed as its event filter).
class PaintCounter : public QObject {
public:
    int paints = 0;
    // When each paint ended (nowSeconds()), in order.
    std::vector<double> paintEnds;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    bool m_inside = false;
};

// Runs the event loop until the widget has been painted once more than
// `before`, at most `seconds`; whether it was.
bool waitForPaint(const PaintCounter &counter, int before, double seconds = 10);

void printTable(const std::vector<Figure> &figures);
bool writeCsv(const QString &path, const std::vector<Figure> &figures, const QString &header);

}  // namespace bench
