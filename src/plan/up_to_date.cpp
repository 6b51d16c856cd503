#include "plan/up_to_date.h"

#include "toolkit/paths.h"

namespace lumbrel {

std::optional<FILETIME> FileTimes::LastWrite(const std::wstring& path) {
    const std::wstring key = FoldCase(path);
    const auto found = known_.find(key);
    if (found != known_.end()) return found->second;
    std::optional<FILETIME> time;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (GetFileAttributesExW(LongPathForm(path).c_str(), GetFileExInfoStandard, &data) &&
        !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        time = data.ftLastWriteTime;
    }
    known_.emplace(key, time);
    return time;
}

std::optional<FILETIME> CurrentOutputTime(const std::wstring& projectPath, const ProjectFile& file,
                                          FileTimes& times) {
    if (file.outputPath.empty()) return std::nullopt;
    const auto output = times.LastWrite(file.outputPath);
    if (!output) return std::nullopt;
    const auto notNewer = [&](const std::optional<FILETIME>& input) {
        return input && CompareFileTime(&*output, &*input) >= 0;
    };
    std::optional<FILETIME> projectTime;
    if (file.lastWriteTime != 0) {
        projectTime = FILETIME{static_cast<DWORD>(file.lastWriteTime), static_cast<DWORD>(file.lastWriteTime >> 32)};
    } else {
        projectTime = times.LastWrite(projectPath);
    }
    if (!notNewer(projectTime)) return std::nullopt;
    for (const std::wstring& source : file.sources) {
        if (!notNewer(times.LastWrite(source))) return std::nullopt;
    }
    for (const std::wstring& companion : file.companions) {
        const auto time = times.LastWrite(companion);
        if (time && !notNewer(time)) return std::nullopt;
    }
    return output;
}

}  // namespace lumbrel
