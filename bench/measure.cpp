/*
 * Supplies the benchmark's clocks, resident-memory and load readings, the median and verdict of a
 * Figure, a runner that fills a figure's samples, the text table and CSV output, and a paint
 * counter with a wait for the next paint. alternate fills oursSamples and floorSamples and sets
 * measured; ratio and met read those medians; printTable and writeCsv then read every field.
 * PaintCounter is installed as a widget's event filter, and waitForPaint polls its paints count
 * while running the event loop.
 */
#include "bench/measure.h"

#include <QCoreApplication>
#include <QEvent>

#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace bench {

double nowSeconds()
{
    using namespace std::chrono;
    // The steady clock is not moved by wall-clock changes; its epoch is arbitrary, so only
    // differences of two readings mean anything.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // Turns seconds plus microseconds into seconds, e.g. 2 s and 500000 µs give 2.5.
    auto sec = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return sec(u.ru_utime) + sec(u.ru_stime);
}

long long residentBytes()
{
    // Freed heap is handed back first, so the reading counts memory still held rather than what
    // the allocator keeps cached.
    malloc_trim(0);
    FILE *f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return -1;
    long long size = 0, resident = 0;
    // The second field of statm is resident pages, multiplied below by the page size: 25600 pages
    // of 4096 bytes give 104857600. A missing file or unread fields give -1.
    const int n = std::fscanf(f, "%lld %lld", &size, &resident);
    std::fclose(f);
    if (n != 2)
        return -1;
    return resident * sysconf(_SC_PAGESIZE);
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    // The first three space-separated fields are the load averages; fewer fields give "?".
    const QList<QByteArray> parts = f.readAll().split(' ');
    if (parts.size() < 3)
        return QStringLiteral("?");
    return QString::fromLatin1(parts[0] + ' ' + parts[1] + ' ' + parts[2]);
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    // Odd sizes take the middle value; even sizes average the two middle ones: {1,3,5,9} gives
    // (3+5)/2 = 4. Sorting touches only this copy, not the caller's samples.
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Figure::ratio() const
{
    const double f = floorMedian();
    // A floor median of 0, including no floor samples at all, gives a ratio of 0 instead of a
    // division by zero.
    return f > 0 ? oursMedian() / f : 0;
}

bool Figure::met() const
{
    // A limitValue of 0 or more (the default is -1) wins over the goal. Otherwise, without floor
    // samples, our median is held to goal directly, and with them the ratio is: ours 13 ms against
    // floor 10 ms with goal 1.2 is 1.3, missed.
    if (limitValue >= 0)
        return oursMedian() <= limitValue;
    if (floorSamples.empty())
        return oursMedian() <= goal;
    return ratio() <= goal;
}

void alternate(Figure &f, int rounds, const std::function<double()> &ours, const std::function<double()> &floor,
               bool warmUp)
{
    f.load = loadAverage();
    // The warm-up results are thrown away.
    if (warmUp) {
        ours();
        floor();
    }
    for (int r = 0; r < rounds; ++r) {
        // Even rounds run ours first, odd rounds floor first, so caching and drift fall on both
        // sides alike. With rounds of 0 or less the samples stay empty, yet the figure is still
        // marked measured.
        if (r % 2 == 0) {
            f.oursSamples.push_back(ours());
            f.floorSamples.push_back(floor());
        } else {
            f.floorSamples.push_back(floor());
            f.oursSamples.push_back(ours());
        }
    }
    f.measured = true;
}

namespace {
QString number(double v)
{
    // Fewer decimals as the value grows: 123.4 gives "123", 12.34 gives "12.3", 1.234 gives
    // "1.23".
    if (v >= 100)
        return QString::number(v, 'f', 0);
    if (v >= 10)
        return QString::number(v, 'f', 1);
    return QString::number(v, 'f', 2);
}

QString samples(const std::vector<double> &v)
{
    QStringList s;
    for (double x : v)
        s << number(x);
    return s.join(QLatin1Char(' '));
}

QString csvField(QString s)
{
    // Fields with a comma or quote are quoted and inner quotes doubled: a"b,c becomes "a""b,c".
    if (s.contains(QLatin1Char(',')) || s.contains(QLatin1Char('"'))) {
        s.replace(QLatin1Char('"'), QLatin1String("\"\""));
        return QLatin1Char('"') + s + QLatin1Char('"');
    }
    return s;
}
}  // namespace

void printTable(const std::vector<Figure> &figures)
{
    QTextStream out(stdout);
    auto pad = [](const QString &s, int w) {
        // Chinese characters take two columns on a terminal.
        int width = 0;
        for (QChar c : s)
            width += c.unicode() >= 0x2E80 ? 2 : 1;
        return s + QString(std::max(0, w - width), QLatin1Char(' '));
    };
    out << pad(QStringLiteral("figure"), 16) << pad(QStringLiteral("ours (median)"), 16)
        << pad(QStringLiteral("floor (median)"), 16) << pad(QStringLiteral("ratio"), 8)
        << pad(QStringLiteral("goal"), 24) << QStringLiteral("verdict") << '\n';
    for (const Figure &f : figures) {
        out << pad(f.name, 16);
        // A failure is checked before measured, so a failed figure prints only its reason.
        if (!f.failure.isEmpty()) {
            out << QStringLiteral("FAILED: ") << f.failure << '\n';
            continue;
        }
        if (!f.measured) {
            out << QStringLiteral("not measurable yet: ") << f.note << '\n';
            continue;
        }
        out << pad(number(f.oursMedian()) + QLatin1Char(' ') + f.unit, 16);
        out << pad(f.floorSamples.empty() ? QStringLiteral("-") : number(f.floorMedian()) + QLatin1Char(' ') + f.unit, 16);
        out << pad(f.floorSamples.empty() ? QStringLiteral("-") : QString::number(f.ratio(), 'f', 2), 8);
        out << pad(f.goalText, 24) << (f.met() ? QStringLiteral("met") : QStringLiteral("MISSED")) << '\n';
    }
    out << '\n';
    for (const Figure &f : figures) {
        out << f.name << QStringLiteral(": ours = ") << f.ours << QStringLiteral("; floor = ") << f.floor << '\n';
        if (f.measured) {
            out << QStringLiteral("    load at start ") << f.load << QStringLiteral("; ours samples [") << samples(f.oursSamples)
                << QStringLiteral("]");
            if (!f.floorSamples.empty())
                out << QStringLiteral(" floor samples [") << samples(f.floorSamples) << QStringLiteral("]");
            out << '\n';
        }
        // Unmeasured figures already showed their note in the table.
        if (!f.note.isEmpty() && f.measured)
            out << QStringLiteral("    ") << f.note << '\n';
    }
    out.flush();
}

bool writeCsv(const QString &path, const std::vector<Figure> &figures, const QString &header)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    QTextStream out(&file);
    for (const QString &line : header.split(QLatin1Char('\n')))
        out << QStringLiteral("# ") << line << '\n';
    out << "figure,unit,ours_median,floor_median,ratio,goal,verdict,load_at_start,ours_samples,floor_samples,note\n";
    for (const Figure &f : figures) {
        QStringList row;
        row << csvField(f.name) << f.unit;
        // Measured or not, each row has the header's eleven columns, empty where nothing was
        // taken, so columns stay aligned.
        if (f.measured) {
            row << QString::number(f.oursMedian(), 'g', 6)
                << (f.floorSamples.empty() ? QString() : QString::number(f.floorMedian(), 'g', 6))
                << (f.floorSamples.empty() ? QString() : QString::number(f.ratio(), 'f', 3)) << csvField(f.goalText)
                << (f.met() ? QStringLiteral("met") : QStringLiteral("missed")) << f.load << samples(f.oursSamples)
                << samples(f.floorSamples);
        } else {
            row << QString() << QString() << QString() << csvField(f.goalText)
                << (f.failure.isEmpty() ? QStringLiteral("not measurable yet") : QStringLiteral("failed")) << QString()
                << QString() << QString();
        }
        row << csvField(f.failure.isEmpty() ? f.note : f.failure);
        out << row.join(QLatin1Char(',')) << '\n';
    }
    return true;
}

bool PaintCounter::eventFilter(QObject *o, QEvent *e)
{
    // sendEvent below re-enters this filter with the same paint; m_inside lets that pass on to the
    // widget's other filters and the widget.
    if (e->type() != QEvent::Paint || m_inside)
        return false;
    // The paint is delivered here (to the widget's other filters and the
    // widget, as it would be), so that the time it ends can be told.
    m_inside = true;
    QCoreApplication::sendEvent(o, e);
    m_inside = false;
    // Taken after sendEvent returns, so it marks the paint's end; returning true stops the first
    // delivery, so the widget is not painted twice.
    paintEnds.push_back(nowSeconds());
    ++paints;
    return true;
}

bool waitForPaint(const PaintCounter &counter, int before, double seconds)
{
    const double deadline = nowSeconds() + seconds;
    // Each turn processes events for at most 5 ms; the result is false when the deadline passed
    // without a new paint.
    while (counter.paints <= before && nowSeconds() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return counter.paints > before;
}

}  // namespace bench
