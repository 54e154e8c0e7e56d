// The Windows benchmarks' timing harness: QueryPerformanceCounter samples,
// one per iteration, summarised by their median (Google Benchmark is not
// packaged for MinGW, and its sources are not on this machine).
#pragma once
#include <windows.h>

#include <algorithm>
#include <vector>

namespace bench {

inline double QpcNanoseconds(LONGLONG ticks) {
    static const double nsPerTick = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return 1e9 / static_cast<double>(f.QuadPart);
    }();
    return static_cast<double>(ticks) * nsPerTick;
}

inline LONGLONG QpcNow() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

// Times one call of f in nanoseconds.
template <typename F>
double TimeOnce(F&& f) {
    const LONGLONG start = QpcNow();
    f();
    return QpcNanoseconds(QpcNow() - start);
}

// The value at quantile q (0..1) of the samples, by the nearest rank.
inline double Quantile(std::vector<double> samples, double q) {
    if (samples.empty()) return 0.0;
    std::sort(samples.begin(), samples.end());
    const std::size_t i = static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1) + 0.5);
    return samples[std::min(i, samples.size() - 1)];
}

inline double Median(const std::vector<double>& samples) { return Quantile(samples, 0.5); }

}  // namespace bench
