// The directory list Dir1: an owner-drawn list box that shows the chain of
// folders from the root of a drive down to the directory it holds as current
// (open-folder pictures, indented a step per level), then that directory's
// subdirectories (closed-folder pictures), sorted by name without regard to case.
// Hidden and system directories are listed like any other.
//
// Its path is the directory it shows as current, never the process's current
// directory, which this control does not change. Setting the path, or opening
// an entry (double-click, or Enter on the selected entry), raises onChange at
// once when the path changed.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "toolkit/control.h"

namespace lumbrel {

class DirectoryList final : public Control {
public:
    struct Entry {
        std::wstring name;  // what the row shows: the root ("C:\") or a folder's name
        std::wstring path;  // the directory the row stands for, in Path() form
        int level = 0;      // 0 for the root, one more per folder below it
        bool open = false;  // part of the chain down to the current directory
    };

    ~DirectoryList();

    // Creates the list and shows the process's current directory in it
    // (without raising onChange: nothing has changed yet).
    bool Create(HWND parent, int controlId, const RECT& pixels);

    // The directory shown as current, with the letters as the file system
    // spells them: "C:\" at a drive's root, "C:\Work\Projects" below it.
    const std::wstring& Path() const noexcept { return path_; }

    // Shows another directory. The text may be absolute, relative to Path(), a
    // drive alone ("D:") or a drive text of the drive list ("d: [DATA]"); the
    // last two mean the directory that the system holds as current on that
    // drive. Fails, leaving everything as it was, when the directory does not
    // exist or its drive is not ready. Raises onChange when Path() changed;
    // a path that differs only in the case of its letters is the same path.
    bool SetPath(const std::wstring& path);

    const std::vector<Entry>& Entries() const noexcept { return entries_; }

    std::function<void()> onChange;

    // Notifications and owner drawing reach the control through its parent.
    bool OnCommand(HWND source, UINT notifyCode) override;
    bool OnDrawItem(const DRAWITEMSTRUCT& item) override;
    bool OnMeasureItem(MEASUREITEMSTRUCT& item) override;

private:
    static LRESULT CALLBACK SubclassProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                              UINT_PTR id, DWORD_PTR self);
    void OpenSelected();
    void Fill();
    int RowHeight() const;

    int controlId_ = 0;
    std::wstring path_;
    std::vector<Entry> entries_;
};

}  // namespace lumbrel
