#pragma once

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <vector>

// Timing shared by the benchmarks. The machine is shared, so one round tells little: every
// figure is printed as the median of its rounds beside the best, and a goal is judged on the
// median. A figure compared with a reference is measured with the reference interleaved, one
// round of each in turn, and the ratio is taken round by round, so a neighbour's burst falls
// on both sides of the same ratio.
namespace BenchTiming {

inline double best(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline double slowest(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// Milliseconds that one run of `work` takes.
inline double timed(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// The CPU time this thread has used, in milliseconds: beside a wall-clock figure it tells the
// work itself from the time a loaded machine kept the thread waiting.
inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The times of `rounds` runs of `work`, in milliseconds.
inline std::vector<double> roundsOf(int rounds, const std::function<void()> &work)
{
    std::vector<double> times;
    times.reserve(size_t(rounds));
    for (int i = 0; i < rounds; ++i)
        times.push_back(timed(work));
    return times;
}

// `rounds` rounds of every work in turn; the times of each work, in the order given.
inline std::vector<std::vector<double>>
interleaved(int rounds, std::initializer_list<std::function<void()>> works)
{
    std::vector<std::vector<double>> times(works.size());
    for (int round = 0; round < rounds; ++round) {
        size_t i = 0;
        for (const std::function<void()> &work : works)
            times[i++].push_back(timed(work));
    }
    return times;
}

// Each round's time of `ours` divided by the same round's time of `reference`.
inline std::vector<double> ratios(const std::vector<double> &ours,
                                  const std::vector<double> &reference)
{
    std::vector<double> result;
    for (size_t i = 0; i < std::min(ours.size(), reference.size()); ++i) {
        if (reference[i] > 0)
            result.push_back(ours[i] / reference[i]);
    }
    return result;
}

// "M ms (best B)", the median first since goals are judged on it.
inline QString figure(const std::vector<double> &times, int decimals = 2)
{
    return QStringLiteral("%1 ms (best %2)")
        .arg(median(times), 0, 'f', decimals)
        .arg(best(times), 0, 'f', decimals);
}

// "Mx (best B)" for round-by-round ratios.
inline QString ratioFigure(const std::vector<double> &ratios)
{
    return QStringLiteral("%1x (best %2)")
        .arg(median(ratios), 0, 'f', 2)
        .arg(best(ratios), 0, 'f', 2);
}

// A time against a goal in milliseconds, judged on the median.
inline QString against(const std::vector<double> &times, double goalMs, int decimals = 2)
{
    return figure(times, decimals) +
           (median(times) < goalMs ? QString()
                                   : QStringLiteral(" OVER the %1 ms goal").arg(goalMs));
}

} // namespace BenchTiming
