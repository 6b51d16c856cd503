#include "shared_files.h"

#include "standin_files.h"
#include "toolkit/paths.h"

namespace standin {

namespace {

std::wstring Upper(std::wstring text) {
    for (wchar_t& c : text) {
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    return text;
}

// The path without its last extension.
std::wstring WithoutExtension(const std::wstring& path) {
    const auto dot = path.find_last_of(L'.');
    const auto slash = path.find_last_of(L"\\/");
    return dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash) ? path : path.substr(0, dot);
}

std::optional<FILETIME> WriteTime(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(lumbrel::LongPathForm(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
    return data.ftLastWriteTime;
}

// Where /MAKE registers the controls it builds, for the builds that load them
// by name: keyed by the control's file name in capitals.
std::wstring ControlRegistrations() {
    return BesideLog(L"standin-controls.txt");
}

// The controls the project loads, where they lie: a control project's output,
// or a bare control file beside the project's output, beside the project, or
// where the build that made it registered it.
std::vector<std::wstring> LoadedControls(const lumbrel::ProjectFile& project, const std::wstring& projectPath,
                                         const std::wstring& outputFolder) {
    std::vector<std::wstring> controls;
    for (const lumbrel::ProjectReference& reference : project.references) {
        if (reference.kind == lumbrel::ProjectReference::Kind::Control) {
            std::optional<std::wstring> found;
            for (const std::wstring& folder : {outputFolder, lumbrel::FolderOf(projectPath)}) {
                if (!found && WriteTime(folder + reference.written)) found = folder + reference.written;
            }
            if (!found) found = Registered(ControlRegistrations(), reference.written);
            if (found) controls.push_back(*found);
        } else if (reference.kind == lumbrel::ProjectReference::Kind::Project) {
            const lumbrel::ProjectFile used = lumbrel::ReadProjectFile(reference.fullPath);
            if (Upper(used.type) == L"CONTROL" || Upper(used.outputPath).ends_with(L".OCX")) {
                if (WriteTime(used.outputPath)) controls.push_back(used.outputPath);
            }
        }
    }
    return controls;
}

}  // namespace

void RegisterControl(const lumbrel::ProjectFile& project) {
    if (project.outputPath.empty() ||
        (Upper(project.type) != L"CONTROL" && !Upper(project.outputPath).ends_with(L".OCX")))
        return;
    Register(ControlRegistrations(), Upper(lumbrel::FileNameOf(project.outputPath)), project.outputPath);
}

SharedFiles::~SharedFiles() {
    for (HANDLE file : held_) CloseHandle(file);
}

std::optional<std::wstring> SharedFiles::Take(const lumbrel::ProjectFile& project, const std::wstring& projectPath) {
    const std::wstring outputFolder = lumbrel::FolderOf(project.outputPath.empty() ? projectPath : project.outputPath);
    std::vector<std::wstring> written;
    for (const std::wstring& item : project.itemNames) written.push_back(outputFolder + item + L".OBJ");
    const std::wstring type = Upper(project.type);
    if (!project.outputPath.empty() && (type == L"OLEDLL" || type == L"CONTROL" || type == L"OLEEXE")) {
        const std::wstring base = WithoutExtension(project.outputPath);
        written.push_back(base + L".exp");
        written.push_back(base + L".lib");
    }
    // The cache of a control: the first build that loads a control newer than
    // its cache writes it and holds it while it runs; a build that loads it
    // then finds it held, as two IDEs racing for it would. Taken first, so
    // that an object file's presence tells that the caches are held.
    for (const std::wstring& control : LoadedControls(project, projectPath, outputFolder)) {
        const std::wstring cache = WithoutExtension(control) + L".oca";
        const std::optional<FILETIME> cacheTime = WriteTime(cache), controlTime = WriteTime(control);
        const bool stale = !cacheTime || (controlTime && CompareFileTime(&*cacheTime, &*controlTime) < 0);
        HANDLE file = stale ? CreateFileW(lumbrel::LongPathForm(cache).c_str(), GENERIC_WRITE, 0, nullptr,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)
                            : CreateFileW(lumbrel::LongPathForm(cache).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return cache;
        if (stale) {
            const char content[] = "stand-in control cache\r\n";
            DWORD count = 0;
            WriteFile(file, content, sizeof content - 1, &count, nullptr);
        }
        held_.push_back(file);
    }
    if (!written.empty()) MakeFolders(outputFolder);
    for (const std::wstring& path : written) {
        // Shared with nobody and gone when the build ends, however it ends.
        HANDLE file = CreateFileW(lumbrel::LongPathForm(path).c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file == INVALID_HANDLE_VALUE) return path;
        held_.push_back(file);
    }
    return std::nullopt;
}

}  // namespace standin
