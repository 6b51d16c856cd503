// The build times of an earlier run, read back from its trace (/trace), so
// that /pipeline plans with what each build took (/durations).
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace lumbrel {

// Case-folded project path below the traced run's directory -> seconds.
using TraceDurations = std::map<std::wstring, double>;

// The builds of a trace as ChromeTrace writes it: each "build" event's name
// (the project below the run's directory) and its length. A project built
// more than once keeps its last time. Added to what durations holds already,
// so the traces of several jobs add up to the whole tree.
void ReadTraceDurations(std::string_view json, TraceDurations& durations);

// The key of a project's path in TraceDurations: upper case, "\" between folders.
std::wstring DurationKey(std::wstring_view relativePath);

}  // namespace lumbrel
