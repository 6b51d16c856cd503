// Move-only owners for the handles the program opens. Each closes its handle
// exactly once, on every path; none can be copied.
#pragma once

#include <windows.h>

#include <utility>

namespace lumbrel {

// Traits supply the handle type, the value that stands for no handle, and the closing call. An
// object holding Invalid() owns nothing, and Close is not called for it.
template <typename Traits>
class UniqueHandle {
public:
    using Handle = typename Traits::Handle;

    UniqueHandle() noexcept = default;
    explicit UniqueHandle(Handle handle) noexcept : handle_(handle) {}
    ~UniqueHandle() { reset(); }

    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    // The source is left empty, so its destructor closes nothing.
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        // The handle held before is closed here, and the source is left empty.
        if (this != &other) reset(other.release());
        return *this;
    }

    Handle get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != Traits::Invalid(); }

    // Gives up ownership: closing the returned handle is now up to the caller.
    Handle release() noexcept { return std::exchange(handle_, Traits::Invalid()); }
    // Pass a handle this object does not already hold: the same value would be closed and yet
    // kept.
    void reset(Handle handle = Traits::Invalid()) noexcept {
        Handle old = std::exchange(handle_, handle);
        if (old != Traits::Invalid()) Traits::Close(old);
    }

private:
    Handle handle_ = Traits::Invalid();
};

struct KernelHandleTraits {  // process, thread, event, file mapping
    using Handle = HANDLE;
    static Handle Invalid() noexcept { return nullptr; }
    static void Close(Handle h) noexcept { CloseHandle(h); }
};
struct FileHandleTraits {  // CreateFile results
    using Handle = HANDLE;
    // CreateFile reports failure with this value, not with null. A failed result put in a
    // KernelHandle would count as open, so the two types are not interchangeable.
    static Handle Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(Handle h) noexcept { CloseHandle(h); }
};
struct FindHandleTraits {
    using Handle = HANDLE;
    static Handle Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    // A search handle is closed with FindClose; CloseHandle is not valid for it.
    static void Close(Handle h) noexcept { FindClose(h); }
};
struct GdiObjectTraits {
    using Handle = HGDIOBJ;
    static Handle Invalid() noexcept { return nullptr; }
    // An object must not be selected into a DC when it is deleted, so a SelectedObject using it
    // has to end first.
    static void Close(Handle h) noexcept { DeleteObject(h); }
};
struct IconTraits {
    using Handle = HICON;
    static Handle Invalid() noexcept { return nullptr; }
    // Only for icons the program must destroy itself, not shared ones such as LoadIcon returns.
    static void Close(Handle h) noexcept { DestroyIcon(h); }
};

using KernelHandle = UniqueHandle<KernelHandleTraits>;
using FileHandle = UniqueHandle<FileHandleTraits>;
using FindHandle = UniqueHandle<FindHandleTraits>;
using GdiObject = UniqueHandle<GdiObjectTraits>;
using IconHandle = UniqueHandle<IconTraits>;

// A font owned by the program (DeleteObject on destruction).
class FontHandle : public GdiObject {
public:
    FontHandle() noexcept = default;
    explicit FontHandle(HFONT font) noexcept : GdiObject(font) {}
    // The cast holds as long as only fonts are stored; the inherited reset would accept any GDI
    // object.
    HFONT font() const noexcept { return static_cast<HFONT>(get()); }
};

// A device context borrowed with GetDC and given back with ReleaseDC.
class WindowDC {
public:
    // A null window gives the DC of the whole screen, and the same null goes to ReleaseDC.
    explicit WindowDC(HWND window) noexcept : window_(window), dc_(GetDC(window)) {}
    ~WindowDC() {
        if (dc_) ReleaseDC(window_, dc_);
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    // Clearing the source's dc_ leaves one owner to release the DC.
    WindowDC(WindowDC&& other) noexcept : window_(other.window_), dc_(std::exchange(other.dc_, nullptr)) {}
    WindowDC& operator=(WindowDC&&) = delete;

    HDC get() const noexcept { return dc_; }
    explicit operator bool() const noexcept { return dc_ != nullptr; }

private:
    HWND window_;
    HDC dc_;
};

// Selects an object into a DC for a scope and selects the previous one back.
class SelectedObject {
public:
    // The DC and the object must both outlive this scope. Nested selections on one DC undo
    // themselves in reverse order.
    SelectedObject(HDC dc, HGDIOBJ object) noexcept : dc_(dc), previous_(SelectObject(dc, object)) {}
    ~SelectedObject() {
        // A null here means the selection failed, so there is nothing to put back.
        if (previous_) SelectObject(dc_, previous_);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};

}  // namespace lumbrel
