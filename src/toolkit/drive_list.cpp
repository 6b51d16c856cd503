#include "toolkit/drive_list.h"

#include <cwctype>

#include "toolkit/child_control.h"
#include "toolkit/error_mode.h"

namespace lumbrel {

namespace {

// Room below the closed box for the open list: about ten drives.
constexpr int kDropDownPixels = 160;

wchar_t LowerLetter(wchar_t c) {
    return static_cast<wchar_t>(std::towlower(c));
}

std::vector<std::wstring> LogicalDriveRoots() {
    std::wstring buffer(64, L'\0');
    for (;;) {
        const DWORD length = GetLogicalDriveStringsW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (length == 0) return {};
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        buffer.resize(length + 1);
    }
    std::vector<std::wstring> roots;
    for (size_t start = 0; start < buffer.size();) {
        const size_t end = buffer.find(L'\0', start);
        const std::wstring root =
            buffer.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (root.size() >= 2 && root[1] == L':') roots.push_back(root);
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
    return roots;
}

std::wstring VolumeName(const std::wstring& root) {
    wchar_t name[MAX_PATH + 1] = {};  // the API's own limit for volume names
    FailCriticalErrors quiet;
    if (!GetVolumeInformationW(root.c_str(), name, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0)) {
        return {};
    }
    return name;
}

}  // namespace

std::wstring FormatDriveText(wchar_t letter, const std::wstring& volumeName) {
    std::wstring text{LowerLetter(letter), L':'};
    if (!volumeName.empty()) text += L" [" + volumeName + L"]";
    return text;
}

bool DriveList::Create(HWND parent, int controlId, const RECT& pixels) {
    constexpr DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
    // A combo box's height is that of the open list.
    const RECT withList{pixels.left, pixels.top, pixels.right, pixels.bottom + kDropDownPixels};
    HWND hwnd = CreateChildControl(parent, L"COMBOBOX", nullptr, style, controlId, withList);
    if (!Attach(hwnd)) return false;
    Fill();
    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    std::wstring current(length, L'\0');
    current.resize(GetCurrentDirectoryW(length, current.data()));
    int index = current.size() >= 2 && current[1] == L':' ? IndexOf(LowerLetter(current[0])) : -1;
    if (index < 0 && !Drives().empty()) index = 0;
    if (index >= 0) {
        window_.Send(CB_SETCURSEL, static_cast<WPARAM>(index));
        reported_ = LetterAt(index);
    }
    return true;
}

void DriveList::Fill() {
    window_.Send(CB_RESETCONTENT);
    for (const std::wstring& root : LogicalDriveRoots()) {
        const std::wstring text = FormatDriveText(root[0], VolumeName(root));
        window_.Send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    const int index = IndexOf(reported_);
    if (index >= 0) window_.Send(CB_SETCURSEL, static_cast<WPARAM>(index));
}

std::vector<std::wstring> DriveList::Drives() const {
    std::vector<std::wstring> texts;
    const LRESULT count = window_.Send(CB_GETCOUNT);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = window_.Send(CB_GETLBTEXTLEN, static_cast<WPARAM>(i));
        if (length < 0) continue;
        std::wstring text(static_cast<size_t>(length) + 1, L'\0');
        const LRESULT copied =
            window_.Send(CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        text.resize(copied < 0 ? 0 : static_cast<size_t>(copied));
        texts.push_back(text);
    }
    return texts;
}

std::wstring DriveList::Drive() const {
    const LRESULT index = window_.Send(CB_GETCURSEL);
    if (index < 0) return {};
    const std::vector<std::wstring> texts = Drives();
    return static_cast<size_t>(index) < texts.size() ? texts[static_cast<size_t>(index)] : std::wstring();
}

wchar_t DriveList::LetterAt(int index) const {
    const LRESULT length = window_.Send(CB_GETLBTEXTLEN, static_cast<WPARAM>(index));
    if (index < 0 || length < 2) return 0;
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    window_.Send(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    return text[0];
}

int DriveList::IndexOf(wchar_t letter) const {
    if (letter == 0) return -1;
    const LRESULT count = window_.Send(CB_GETCOUNT);
    for (int i = 0; i < count; ++i) {
        if (LetterAt(i) == letter) return i;
    }
    return -1;
}

bool DriveList::SetDrive(const std::wstring& text) {
    if (text.size() < 2 || text[1] != L':' || !std::iswalpha(text[0])) return false;
    const wchar_t letter = LowerLetter(text[0]);
    int index = IndexOf(letter);
    if (index < 0) {
        Fill();  // a drive may have come since the list was read
        index = IndexOf(letter);
        if (index < 0) return false;
    }
    window_.Send(CB_SETCURSEL, static_cast<WPARAM>(index));
    RaiseIfChanged();
    return true;
}

void DriveList::RaiseIfChanged() {
    const wchar_t letter = LetterAt(static_cast<int>(window_.Send(CB_GETCURSEL)));
    if (letter == 0 || letter == reported_) return;
    reported_ = letter;
    if (onChange) onChange();
}

bool DriveList::OnCommand(HWND source, UINT notifyCode) {
    if (!hwnd() || source != hwnd()) return false;
    if (notifyCode == CBN_CLOSEUP || (notifyCode == CBN_SELCHANGE && !window_.Send(CB_GETDROPPEDSTATE))) {
        RaiseIfChanged();
    }
    return true;
}

}  // namespace lumbrel
