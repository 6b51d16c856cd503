#include "toolkit/directory_list.h"

#include <commctrl.h>

#include <algorithm>
#include <cwctype>
#include <utility>

#include "toolkit/child_control.h"
#include "toolkit/error_mode.h"
#include "toolkit/find_first.h"
#include "toolkit/handles.h"
#include "toolkit/later_windows.h"
#include "toolkit/paths.h"

namespace lumbrel {

namespace {

constexpr UINT_PTR kSubclassId = 1;

// The folder pictures: drawn into a box this size, each level indented by a step.
constexpr int kPictureWidth = 16;
constexpr int kPictureHeight = 12;
constexpr int kIndentStep = 8;

// The absolute directory a text names, as seen from the list's current path.
// Relative texts are joined to that path by hand: GetFullPathNameW alone would
// resolve them against the process's current directory.
std::wstring Resolve(const std::wstring& text, const std::wstring& current) {
    std::wstring absolute = text;
    if (HasDriveLetter(text)) {
        const std::wstring rest = text.substr(2);
        const size_t shown = rest.find_first_not_of(L' ');
        // A drive alone, or the drive list's "d: [DATA]": the system knows the
        // drive's current directory (on Windows; Wine keeps none and says the root).
        if (shown == std::wstring::npos || rest[shown] == L'[') return FullPathName(text.substr(0, 2));
        if (!IsPathSeparator(rest[0]) && HasDriveLetter(current) &&
            std::towupper(current[0]) == std::towupper(text[0])) {
            absolute = JoinPath(current, rest);
        }
    } else if (IsUncPath(text)) {
        // already absolute
    } else if (!text.empty() && IsPathSeparator(text[0])) {
        const size_t root = RootLength(current);
        absolute = root == 0 ? text : current.substr(0, root) + text.substr(1);
    } else {
        absolute = JoinPath(current, text);
    }
    return FullPathName(absolute);
}

// The form the list shows: a root ends in a backslash, nothing else does.
std::wstring Normalize(std::wstring full) {
    const size_t root = RootLength(full);
    while (full.size() > root && IsPathSeparator(full.back())) full.pop_back();
    if (root > 0 && full.size() == root && !IsPathSeparator(full.back())) full += L'\\';
    if (HasDriveLetter(full)) full[0] = static_cast<wchar_t>(std::towupper(full[0]));
    return full;
}

bool IsExistingDirectory(const std::wstring& path) {
    FailCriticalErrors quiet;
    const DWORD attributes = GetFileAttributesW(LongPathForm(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The name of a file system entry as the file system spells it.
std::wstring StoredName(const std::wstring& path, const std::wstring& fallback) {
    WIN32_FIND_DATAW data;
    FindHandle find = FindFirstBasic(LongPathForm(path), data);
    return find ? std::wstring(data.cFileName) : fallback;
}

std::vector<std::wstring> SplitBelowRoot(const std::wstring& path, size_t root) {
    std::vector<std::wstring> names;
    size_t start = root;
    while (start < path.size()) {
        size_t end = path.find(L'\\', start);
        if (end == std::wstring::npos) end = path.size();
        if (end > start) names.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

bool NameLess(const std::wstring& a, const std::wstring& b) {
    const int order = CompareOrdinalIgnoringCase(a, b);
    if (order != CSTR_EQUAL) return order == CSTR_LESS_THAN;
    return a < b;  // names that differ only in case (possible under Wine) keep a fixed order
}

std::vector<std::wstring> Subdirectories(const std::wstring& directory) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    FailCriticalErrors quiet;
    FindHandle find = FindFirstBasic(LongPathForm(JoinPath(directory, L"*")), data, FindExSearchLimitToDirectories);
    if (!find) return names;
    do {
        const std::wstring name = data.cFileName;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L"..") {
            names.push_back(name);
        }
    } while (FindNextFileW(find.get(), &data));
    std::sort(names.begin(), names.end(), NameLess);
    return names;
}

// The rows for a directory that exists: the chain from the root down to it,
// then its subdirectories. Also returns the directory in the stored spelling.
std::vector<DirectoryList::Entry> ReadEntries(const std::wstring& full, std::wstring& spelled) {
    std::vector<DirectoryList::Entry> entries;
    const size_t rootLength = RootLength(full);
    std::wstring path = full.substr(0, rootLength);
    entries.push_back({path, path, 0, true});
    int level = 0;
    for (const std::wstring& given : SplitBelowRoot(full, rootLength)) {
        const std::wstring name = StoredName(JoinPath(path, given), given);
        path = JoinPath(path, name);
        entries.push_back({name, path, ++level, true});
    }
    spelled = path;
    for (const std::wstring& name : Subdirectories(path)) {
        entries.push_back({name, JoinPath(path, name), level + 1, false});
    }
    return entries;
}

void DrawFolder(HDC dc, int left, int top, bool open) {
    GdiObject outline(CreatePen(PS_SOLID, 1, RGB(128, 96, 0)));
    GdiObject body(CreateSolidBrush(RGB(232, 192, 72)));
    SelectedObject pen(dc, outline.get());
    {
        SelectedObject brush(dc, body.get());
        const POINT back[] = {{left + 1, top + 1},  {left + 6, top + 1},   {left + 7, top + 3},
                              {left + 14, top + 3}, {left + 14, top + 11}, {left + 1, top + 11}};
        Polygon(dc, back, static_cast<int>(std::size(back)));
    }
    if (open) {
        // The front cover folded down and forward, lighter where the light falls on it.
        GdiObject front(CreateSolidBrush(RGB(255, 232, 150)));
        SelectedObject brush(dc, front.get());
        const POINT cover[] = {
            {left + 4, top + 5}, {left + 16, top + 5}, {left + 13, top + 11}, {left + 1, top + 11}};
        Polygon(dc, cover, static_cast<int>(std::size(cover)));
    } else {
        // The edge of the cover along the top of the closed folder.
        MoveToEx(dc, left + 2, top + 4, nullptr);
        LineTo(dc, left + 14, top + 4);
    }
}

}  // namespace

DirectoryList::~DirectoryList() {
    if (IsWindow(hwnd())) RemoveWindowSubclass(hwnd(), SubclassProcedure, kSubclassId);
}

bool DirectoryList::Create(HWND parent, int controlId, const RECT& pixels) {
    // LBS_NOINTEGRALHEIGHT: the list keeps the height it is laid out with.
    constexpr DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_VSCROLL | LBS_OWNERDRAWFIXED |
                            LBS_HASSTRINGS | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
    controlId_ = controlId;
    HWND hwnd = CreateChildControl(parent, L"LISTBOX", nullptr, style, controlId, pixels);
    if (!Attach(hwnd)) return false;
    // The row height follows the font; an owner-drawn list measures only once, at creation.
    SetWindowSubclass(hwnd, SubclassProcedure, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
    window_.Send(LB_SETITEMHEIGHT, 0, RowHeight());

    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    std::wstring current(length, L'\0');
    current.resize(GetCurrentDirectoryW(length, current.data()));
    auto opened = std::exchange(onChange, nullptr);
    SetPath(current);
    onChange = std::move(opened);
    return true;
}

bool DirectoryList::SetPath(const std::wstring& path) {
    if (path.empty()) return false;
    const std::wstring full = Normalize(Resolve(path, path_));
    if (full.empty() || !IsExistingDirectory(full)) return false;
    std::wstring spelled;
    std::vector<Entry> entries = ReadEntries(full, spelled);
    const bool changed = spelled != path_;
    path_ = std::move(spelled);
    entries_ = std::move(entries);
    Fill();
    if (changed && onChange) onChange();
    return true;
}

void DirectoryList::Fill() {
    window_.Send(WM_SETREDRAW, FALSE);
    window_.Send(LB_RESETCONTENT);
    int current = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
        window_.Send(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entries_[i].name.c_str()));
        if (entries_[i].open) current = static_cast<int>(i);
    }
    window_.Send(LB_SETCURSEL, static_cast<WPARAM>(current));
    window_.Send(WM_SETREDRAW, TRUE);
    InvalidateRect(hwnd(), nullptr, TRUE);
}

void DirectoryList::OpenSelected() {
    const LRESULT selected = window_.Send(LB_GETCURSEL);
    if (selected < 0 || static_cast<size_t>(selected) >= entries_.size()) return;
    const std::wstring target = entries_[static_cast<size_t>(selected)].path;
    // A folder removed since the list was read: show what is there now instead.
    if (!SetPath(target)) SetPath(std::wstring(path_));
}

bool DirectoryList::OnCommand(HWND source, UINT notifyCode) {
    if (!hwnd() || source != hwnd()) return false;
    if (notifyCode == LBN_DBLCLK) OpenSelected();
    return true;
}

int DirectoryList::RowHeight() const {
    WindowDC dc(hwnd());
    HFONT font = hwnd() ? window_.Font() : nullptr;
    SelectedObject selected(dc.get(), font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc.get(), &metrics);
    return std::max<int>(metrics.tmHeight + 2, kPictureHeight + 2);
}

bool DirectoryList::OnMeasureItem(MEASUREITEMSTRUCT& item) {
    if (item.CtlType != ODT_LISTBOX || static_cast<int>(item.CtlID) != controlId_) return false;
    item.itemHeight = static_cast<UINT>(RowHeight());
    return true;
}

bool DirectoryList::OnDrawItem(const DRAWITEMSTRUCT& item) {
    if (item.CtlType != ODT_LISTBOX || !hwnd() || item.hwndItem != hwnd()) return false;
    HDC dc = item.hDC;
    RECT row = item.rcItem;
    FillRect(dc, &row, GetSysColorBrush(COLOR_WINDOW));
    if (item.itemID == static_cast<UINT>(-1) || item.itemID >= entries_.size()) {
        if (item.itemState & ODS_FOCUS) DrawFocusRect(dc, &row);
        return true;
    }
    const Entry& entry = entries_[item.itemID];
    const int left = row.left + 2 + entry.level * kIndentStep;
    DrawFolder(dc, left, row.top + (row.bottom - row.top - kPictureHeight) / 2, entry.open);

    HFONT font = window_.Font();
    SelectedObject selectedFont(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    RECT text = {left + kPictureWidth + 3, row.top, row.right, row.bottom};
    constexpr UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    RECT measured = text;
    DrawTextW(dc, entry.name.c_str(), static_cast<int>(entry.name.size()), &measured, format | DT_CALCRECT);
    RECT mark = {text.left - 2, row.top, std::min(measured.right + 2, row.right), row.bottom};

    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    if (selected) FillRect(dc, &mark, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(!window_.IsEnabled() ? COLOR_GRAYTEXT
                                 : selected           ? COLOR_HIGHLIGHTTEXT
                                                      : COLOR_WINDOWTEXT));
    DrawTextW(dc, entry.name.c_str(), static_cast<int>(entry.name.size()), &text, format);
    if (item.itemState & ODS_FOCUS) DrawFocusRect(dc, &mark);
    return true;
}

LRESULT CALLBACK DirectoryList::SubclassProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                                  UINT_PTR id, DWORD_PTR self) {
    auto* list = reinterpret_cast<DirectoryList*>(self);
    switch (message) {
        case WM_SETFONT: {
            const LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
            SendMessageW(hwnd, LB_SETITEMHEIGHT, 0, list->RowHeight());
            InvalidateRect(hwnd, nullptr, TRUE);
            return result;
        }
        case WM_GETDLGCODE:
            // Enter opens the selected folder, so the dialog loop must hand it over.
            if (wParam == VK_RETURN) return DefSubclassProc(hwnd, message, wParam, lParam) | DLGC_WANTMESSAGE;
            break;
        case WM_KEYDOWN:
            if (wParam == VK_RETURN) {
                list->OpenSelected();
                return 0;
            }
            break;
        case WM_CHAR:
            if (wParam == L'\r') return 0;
            break;
        case WM_NCDESTROY:
            RemoveWindowSubclass(hwnd, SubclassProcedure, id);
            break;
        default:
            break;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace lumbrel
