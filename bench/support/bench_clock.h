// The clocks the benches read: wall time from the performance counter, the
// process's own processor time, and the median of a run of timings (robust to
// the odd round that the system or Wine's server slowed down).
#pragma once

#include <vector>

namespace lumbrel::bench {

double WallSeconds();
inline double NowMs() {
    return WallSeconds() * 1000.0;
}
// Kernel plus user time of this process so far.
double ProcessorSeconds();
double Median(std::vector<double> values);

}  // namespace lumbrel::bench
