#pragma once

#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <vector>

// Timing shared by the benchmarks. This machine's neighbours only ever add time, so the
// fastest of several rounds is the truest figure of a path.
namespace BenchTiming {

// The fastest of `rounds` runs of `work`, in milliseconds.
inline double bestOf(int rounds, const std::function<void()> &work)
{
    double fastest = 1e300;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        fastest = std::min(fastest, timer.nsecsElapsed() / 1e6);
    }
    return fastest;
}

inline double best(const std::vector<double> &values)
{
    return *std::min_element(values.begin(), values.end());
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace BenchTiming
