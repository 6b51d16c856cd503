// Whether a stored start directory can be shown at start-up.
#pragma once

#include <string>

namespace lumbrel {

// True for an existing directory named with a drive letter and a colon first
// ("D:\Work"); false for a missing one, one on a drive that is not ready, and
// a path without a drive letter (a UNC name, a relative path).
bool IsShowableDirectory(const std::wstring& path);

}  // namespace lumbrel
