#include "support/project_web.h"

#include <windows.h>
#include <oleauto.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "support/synthetic_tree.h"

namespace lumbrel::bench {

namespace {

// A fixed sequence, so every run benches the same tree.
class Sequence {
public:
    explicit Sequence(std::uint32_t seed = 20261220u) : state_(seed) {}
    std::uint32_t Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    int Below(int bound) { return bound > 0 ? static_cast<int>(Next() % static_cast<std::uint32_t>(bound)) : 0; }

private:
    std::uint32_t state_;
};

void WriteText(const std::wstring& path, const std::string& text) {
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

// A LIBID of its own for each project.
std::string LibidOf(int project) {
    char text[40];
    wsprintfA(text, "{%08X-5EB0-4C1B-9A11-00000000%04X}", 0x2A000000u + static_cast<unsigned>(project),
              static_cast<unsigned>(project));
    return text;
}

bool WriteTypeLibrary(const std::wstring& path, const std::string& libid) {
    GUID guid{};
    std::wstring text(libid.begin(), libid.end());
    if (FAILED(CLSIDFromString(text.data(), &guid))) return false;
    ICreateTypeLib2* library = nullptr;
    if (FAILED(CreateTypeLib2(SYS_WIN32, path.c_str(), &library)) || !library) return false;
    wchar_t name[] = L"BenchLibrary";
    library->SetGuid(guid);
    library->SetVersion(1, 0);
    library->SetName(name);
    const bool saved = SUCCEEDED(library->SaveAllChanges());
    library->Release();
    return saved;
}

std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());  // the names are ASCII
}

}  // namespace

ProjectWeb MakeProjectWeb(const std::wstring& root, const ProjectWebShape& shape) {
    Sequence random;
    const int count = shape.projects;
    const int independent = static_cast<int>(count * shape.independentShare);
    // Levels: the independent ones at 0, the rest spread over 1 .. levels-1.
    std::vector<int> level(static_cast<size_t>(count), 0);
    for (int i = independent; i < count; ++i) level[static_cast<size_t>(i)] = 1 + (i - independent) % (shape.levels - 1);
    std::vector<std::vector<int>> atLevel(static_cast<size_t>(shape.levels));
    for (int i = 0; i < count; ++i) atLevel[static_cast<size_t>(level[static_cast<size_t>(i)])].push_back(i);

    // The names are shuffled against the levels, so the search's order is not the dependency order.
    std::vector<int> nameOf(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) nameOf[static_cast<size_t>(i)] = i;
    for (int i = count - 1; i > 0; --i) std::swap(nameOf[static_cast<size_t>(i)], nameOf[static_cast<size_t>(random.Below(i + 1))]);
    const auto name = [&](int i) { return L"P" + std::to_wstring(1000 + nameOf[static_cast<size_t>(i)]); };
    // Controls at every 6th place, the rest DLLs; the top level holds the programs.
    const auto output = [&](int i) {
        const bool top = level[static_cast<size_t>(i)] == shape.levels - 1;
        return name(i) + (top ? L".exe" : i % 6 == 0 ? L".ocx" : L".dll");
    };

    // Where each output goes and which common items each has: drawn from a
    // sequence of their own, so the graph is the same whatever they are.
    Sequence placement(19970101u);
    const auto chance = [&](double share) { return placement.Below(1000000) < static_cast<int>(share * 1000000); };
    std::vector<bool> intoBin(static_cast<size_t>(count));
    std::vector<std::vector<size_t>> itemsOf(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        intoBin[static_cast<size_t>(i)] = shape.sharedFolderShare >= 1.0 || chance(shape.sharedFolderShare);
        for (size_t item = 0; item < shape.commonItems.size(); ++item) {
            if (chance(shape.commonItems[item].share)) itemsOf[static_cast<size_t>(i)].push_back(item);
        }
    }
    const auto folderOf = [&](int i) {
        return L"Group" + std::to_wstring(nameOf[static_cast<size_t>(i)] % 10) + L"\\" + name(i) + L"\\";
    };
    // The output's place below root.
    const auto outputBelowRoot = [&](int i) {
        return (intoBin[static_cast<size_t>(i)] ? std::wstring(L"bin\\") : folderOf(i)) + output(i);
    };

    const int dependent = count - independent;
    const int perDependent = dependent > 0 ? (shape.averageReferences * count + dependent / 2) / dependent : 0;
    const std::wstring bin = root + L"bin\\";
    CreateDirectoryW(root.c_str(), nullptr);
    CreateDirectoryW(bin.c_str(), nullptr);
    ProjectWeb web;
    for (const CommonItem& item : shape.commonItems) {
        const std::wstring file = root + std::wstring(item.file.begin(), item.file.end());
        CreateDirectoryW(file.substr(0, file.find_last_of(L'\\')).c_str(), nullptr);
        MakeEmptyFile(file);
    }
    for (int i = 0; i < count; ++i) {
        const std::wstring group = root + L"Group" + std::to_wstring(nameOf[static_cast<size_t>(i)] % 10) + L"\\";
        const std::wstring folder = root + folderOf(i);
        CreateDirectoryW(group.c_str(), nullptr);
        CreateDirectoryW(folder.c_str(), nullptr);
        const int own = level[static_cast<size_t>(i)];
        const bool control = output(i).ends_with(L".ocx");
        std::string text =
            std::string("Type=") + (own == shape.levels - 1 ? "Exe" : control ? "Control" : "OleDll") + "\r\n";
        // Absolute, as the stand-in builder checks only relative type-library paths.
        text += "Reference=*\\G{00020430-0000-0000-C000-000000000046}#2.0#0#C:\\Windows\\System32\\stdole2."
                "tlb#OLE Automation\r\n";
        if (own > 0) {
            // One from the level below keeps the chain; the others from anywhere lower.
            std::vector<int> uses = {atLevel[static_cast<size_t>(own - 1)][static_cast<size_t>(
                random.Below(static_cast<int>(atLevel[static_cast<size_t>(own - 1)].size())))]};
            size_t below = 0;
            for (int l = 0; l < own; ++l) below += atLevel[static_cast<size_t>(l)].size();
            const size_t wanted = std::min(static_cast<size_t>(std::max(perDependent, 1)), below);
            while (uses.size() < wanted) {
                const auto& from = atLevel[static_cast<size_t>(random.Below(own))];
                const int used = from[static_cast<size_t>(random.Below(static_cast<int>(from.size())))];
                if (std::find(uses.begin(), uses.end(), used) == uses.end()) uses.push_back(used);
            }
            for (int used : uses) {
                const std::string file = Narrow(output(used));
                if (shape.typeLibraries && file.ends_with(".ocx")) {
                    text += "Object=" + LibidOf(used) + "#1.0#0; " + file + "\r\n";
                } else if (shape.typeLibraries) {
                    random.Next();  // the same web as without, draw for draw
                    text += "Reference=*\\G" + LibidOf(used) + "#1.0#0#..\\..\\" + Narrow(outputBelowRoot(used)) + "#" + file +
                            "\r\n";
                } else if (file.ends_with(".ocx")) {
                    text += "Object={6B7E6392-850A-101B-AFC0-4210102A8DA7}#1.0#0; " + file + "\r\n";
                } else {
                    text += "Reference=*\\G{" + std::to_string(random.Next()) + "-0000-0000-0000-000000000000}#1.0#0#"
                            "..\\..\\" + Narrow(outputBelowRoot(used)) + "#" + file + "\r\n";
                }
            }
            web.references += static_cast<int>(uses.size());
        }
        text += "Object={831FDD16-0C5C-11D2-A9FC-0000F8754DA1}#2.0#0; MSCOMCTL.OCX\r\n";
        // Its own items, named after it, so that only the common ones are shared.
        const std::string self = Narrow(name(i));
        text += "Form=frm" + self + ".frm\r\nModule=mod" + self + "; mod" + self + ".bas\r\nModule=mod" + self +
                "Data; mod" + self + "Data.bas\r\nClass=C" + self + "Item; C" + self + "Item.cls\r\n";
        for (size_t item : itemsOf[static_cast<size_t>(i)]) {
            const CommonItem& common = shape.commonItems[item];
            const std::string file = common.file.substr(common.file.find_last_of('\\') + 1);
            text += common.key + "=" + (common.key == "Form" ? "" : file.substr(0, file.find('.')) + "; ") +
                    "..\\..\\" + common.file + "\r\n";
        }
        text += "Startup=\"Sub Main\"\r\nName=\"" + self + "\"\r\nExeName32=\"" + Narrow(output(i)) + "\"\r\n" +
                (intoBin[static_cast<size_t>(i)] ? "Path32=\"..\\..\\bin\"\r\n" : "") + shape.extraLines;
        for (const std::wstring& source : {L"frm" + name(i) + L".frm", L"frm" + name(i) + L".frx",
                                           L"mod" + name(i) + L".bas", L"mod" + name(i) + L"Data.bas",
                                           L"C" + name(i) + L"Item.cls"})
            MakeEmptyFile(folder + source);
        const std::wstring project = folder + name(i) + L".vbp";
        WriteText(project, text);
        web.projects.push_back(project);
        web.outputs.push_back(root + outputBelowRoot(i));
        if (intoBin[static_cast<size_t>(i)]) ++web.intoSharedFolder;
    }
    if (shape.withOutputs) {
        // Made after every input, so each is up to date (the rule then checks everything).
        // Level by level, so that no output is older than one it was built against.
        const bool comStarted = shape.typeLibraries && SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        for (const std::vector<int>& projects : atLevel) {
            for (int i : projects) {
                const std::wstring file = root + outputBelowRoot(i);
                if (shape.typeLibraries && !file.ends_with(L".exe") && WriteTypeLibrary(file, LibidOf(i))) {
                    ++web.typeLibraries;
                } else {
                    MakeEmptyFile(file);
                }
            }
        }
        if (comStarted) CoUninitialize();
    }
    return web;
}

ProjectWebShape SharingTreeShape(int projects) {
    ProjectWebShape shape;
    shape.projects = projects;
    shape.withOutputs = false;
    shape.sharedFolderShare = 0.7;
    shape.commonItems = {
        {"Module", "Common\\mPublic.bas", 0.40},     {"Module", "Common\\modAPI.bas", 0.28},
        {"Module", "Common\\modRegistry.bas", 0.20}, {"Class", "Common\\CLog.cls", 0.15},
        {"Module", "Common\\modStrings.bas", 0.12},
    };
    return shape;
}

}  // namespace lumbrel::bench
