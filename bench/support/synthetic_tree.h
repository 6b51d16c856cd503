// The synthetic tree the benches search: the same tree for the window's
// refresh and for LumbrelBatch's list, so their figures compare.
#pragma once

#include <string>

namespace lumbrel::bench {

void MakeEmptyFile(const std::wstring& path);

// Fan-out 10, 10, 10, 3: 4,110 directories over 4 levels below root; a project
// and a form in each of the 1,000 third-level directories, a module in each of
// the 3,000 fourth-level ones. Returns the number of directories made.
int MakeSyntheticTree(const std::wstring& root);

}  // namespace lumbrel::bench
