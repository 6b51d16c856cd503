// This process's memory, as the task manager would show it, for the benches'
// reports of what a large list costs.
#pragma once

namespace lumbrel::bench {

struct Memory {
    double peakWorkingSetMb;
    double pagefileMb;
    double peakPagefileMb;
};

Memory ReadMemory();
void PrintMemory(const char* label, const Memory& memory);

}  // namespace lumbrel::bench
