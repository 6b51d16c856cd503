// /only LIST: which of the projects found a job builds. LIST holds project
// files relative to the searched directory with ";" between them, or is
// "@FILE", a file of one project a line, for a list longer than a command
// line takes (32,767 characters).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lumbrel {

struct OnlyChoice {
    std::vector<bool> chosen;  // per path found, in the search's order
    std::wstring error;        // what was wrong and what to do, when chosen is empty
};

// base: the searched directory as the search spells it (ending in "\");
// paths: the projects found below it. Every project named must be one of
// them: a name the tree no longer holds is a stale list.
OnlyChoice ChooseOnly(const std::wstring& list, const std::wstring& base,
                      const std::vector<std::wstring>& paths);

// The project files LIST names, as written: read from FILE for "@FILE"
// (UTF-8, a byte order mark allowed); nothing when that cannot be read.
std::optional<std::vector<std::wstring>> OnlyNames(const std::wstring& list);

}  // namespace lumbrel
