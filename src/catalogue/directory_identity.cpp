#include "catalogue/directory_identity.h"

#include "toolkit/handles.h"

namespace lumbrel {

std::optional<DirectoryIdentity> IdentifyDirectory(const std::wstring& path) {
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFile open a directory.
    FileHandle directory(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!directory) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(directory.get(), &information)) return std::nullopt;
    return DirectoryIdentity{information.dwVolumeSerialNumber, information.nFileIndexHigh,
                             information.nFileIndexLow};
}

}  // namespace lumbrel
