/*
 * Starts a directory search with at most two system calls and hands the open search handle to the
 * caller.
 */
#include "toolkit/find_first.h"

namespace lumbrel {

FindHandle FindFirstBasic(const std::wstring& pattern, WIN32_FIND_DATAW& data, FINDEX_SEARCH_OPS search,
                          DWORD flags, FindFirstFileExFunction findFirst) {
    FindHandle find(findFirst(pattern.c_str(), FindExInfoBasic, &data, search, nullptr, flags));
    // Any other failure, such as no match, returns at once with its error code still set.
    if (!find && GetLastError() == ERROR_INVALID_PARAMETER)
        find.reset(findFirst(pattern.c_str(), FindExInfoStandard, &data, search, nullptr, 0));
    return find;
}

}  // namespace lumbrel
