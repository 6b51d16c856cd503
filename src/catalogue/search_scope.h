// The search scopes that optSearch(0..2) offer, as data: how many levels of
// subdirectories below the base directory the search walks. A new scope is a
// row here and a button in the window's layout, in the same order.
#pragma once

#include <array>
#include <limits>

namespace lumbrel {

struct SearchScope {
    // Levels of subdirectories searched below the base: 0 is the base alone.
    int depth = 0;
};

inline constexpr int kAllLevels = std::numeric_limits<int>::max();

// Indexed like the option buttons.
inline constexpr std::array<SearchScope, 3> kSearchScopes = {{
    {kAllLevels},  // optSearch(0): the base and every subdirectory
    {1},           // optSearch(1): the base and its immediate subdirectories
    {0},           // optSearch(2): the base alone
}};

// The scope of option button index; with no button on (or an index the table
// does not know) nothing below the base is searched.
constexpr SearchScope ScopeOfOption(int index) noexcept {
    return index >= 0 && index < static_cast<int>(kSearchScopes.size())
               ? kSearchScopes[static_cast<size_t>(index)]
               : SearchScope{0};
}

}  // namespace lumbrel
