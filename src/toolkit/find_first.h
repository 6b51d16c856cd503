// The start of a directory enumeration at the cheapest information level the
// system offers. Windows 7 brought FindExInfoBasic (no short alias) and
// FIND_FIRST_EX_LARGE_FETCH (big reads); XP and Vista refuse a call with
// either as a whole (ERROR_INVALID_PARAMETER), and get the standard call.
#pragma once

#include <windows.h>

#include <string>

#include "toolkit/handles.h"

namespace lumbrel {

// FindFirstFileExW's signature: a test passes a function that refuses what an
// older Windows refuses.
using FindFirstFileExFunction = HANDLE(WINAPI*)(LPCWSTR, FINDEX_INFO_LEVELS, LPVOID, FINDEX_SEARCH_OPS, LPVOID,
                                                DWORD);

// The first entry in data; an invalid handle, with the last error set, when there is none.
FindHandle FindFirstBasic(const std::wstring& pattern, WIN32_FIND_DATAW& data,
                          FINDEX_SEARCH_OPS search = FindExSearchNameMatch, DWORD flags = 0,
                          FindFirstFileExFunction findFirst = &FindFirstFileExW);

}  // namespace lumbrel
