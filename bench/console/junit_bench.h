// The console bench's second part: the JUnit report's cost over a run.
#pragma once

namespace lumbrel {

// A run of 3,000 up-to-date projects in dependency order with /junit against
// the same run without it; prints the medians of rounds runs each and the
// ratio (target: at most 1.2).
void MeasureJUnitReport(int rounds);

}  // namespace lumbrel
