#include "package/pe_image.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace lumbrel::test {

namespace {

// Every read is checked against the file's end: a truncated or foreign file
// gives no image, never a read past the buffer.
template <typename T>
bool ReadAt(const std::string& bytes, std::size_t offset, T& value) {
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return true;
}

std::string TextAt(const std::string& bytes, std::size_t offset) {
    if (offset >= bytes.size()) return {};
    const std::size_t end = bytes.find('\0', offset);
    return bytes.substr(offset, end == std::string::npos ? std::string::npos : end - offset);
}

// A section name longer than eight characters is stored as "/offset" into the
// COFF string table, which follows the symbol table. MinGW gives its DWARF
// sections such names (".debug_info" is "/4"), so they must be resolved to be seen.
std::string SectionName(const std::string& bytes, const IMAGE_SECTION_HEADER& section,
                        const IMAGE_FILE_HEADER& file) {
    std::string name(reinterpret_cast<const char*>(section.Name),
                     strnlen(reinterpret_cast<const char*>(section.Name), IMAGE_SIZEOF_SHORT_NAME));
    if (name.size() < 2 || name[0] != '/') return name;
    const std::size_t stringTable =
        std::size_t{file.PointerToSymbolTable} + std::size_t{file.NumberOfSymbols} * IMAGE_SIZEOF_SYMBOL;
    char* end = nullptr;
    const unsigned long offset = std::strtoul(name.c_str() + 1, &end, 10);
    if (file.PointerToSymbolTable == 0 || *end != '\0') return name;
    return TextAt(bytes, stringTable + offset);
}

struct Sections {
    std::vector<IMAGE_SECTION_HEADER> headers;

    // The file offset of a relative virtual address, or 0 when no section holds it.
    std::size_t FileOffset(std::uint32_t rva) const {
        for (const auto& section : headers) {
            const std::uint32_t size = std::max(section.Misc.VirtualSize, section.SizeOfRawData);
            if (rva >= section.VirtualAddress && rva - section.VirtualAddress < size)
                return std::size_t{section.PointerToRawData} + (rva - section.VirtualAddress);
        }
        return 0;
    }
};

// The names a DLL's lookup table imports (PE32: one 32-bit entry each, the
// high bit set for an import by ordinal, else the RVA of a hint and a name).
void ImportedNames(const std::string& bytes, const Sections& sections, const std::string& dll,
                   std::uint32_t table, PeImage& image) {
    std::size_t at = table ? sections.FileOffset(table) : 0;
    std::uint32_t entry = 0;
    while (at != 0 && ReadAt(bytes, at, entry) && entry != 0) {
        if (entry & IMAGE_ORDINAL_FLAG32) {
            ++image.importsByOrdinal;
        } else {
            const std::size_t hint = sections.FileOffset(entry);
            image.importedFunctions.push_back({dll, hint ? TextAt(bytes, hint + 2) : std::string{}});
        }
        at += sizeof entry;
    }
}

void ReadImports(const std::string& bytes, const Sections& sections, const IMAGE_DATA_DIRECTORY& imports,
                 PeImage& image) {
    if (imports.VirtualAddress == 0) return;
    std::size_t at = sections.FileOffset(imports.VirtualAddress);
    IMAGE_IMPORT_DESCRIPTOR descriptor{};
    while (at != 0 && ReadAt(bytes, at, descriptor) && descriptor.Name != 0) {
        const std::string dll = TextAt(bytes, sections.FileOffset(descriptor.Name));
        image.importedDlls.push_back(dll);
        // The lookup table; an old linker leaves only the address table, which holds the same before binding.
        ImportedNames(bytes, sections, dll,
                      descriptor.OriginalFirstThunk ? descriptor.OriginalFirstThunk : descriptor.FirstThunk, image);
        at += sizeof descriptor;
    }
}

}  // namespace

std::optional<PeImage> ReadPeImage(const std::string& bytes) {
    IMAGE_DOS_HEADER dos{};
    if (!ReadAt(bytes, 0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE) return std::nullopt;
    const std::size_t nt = static_cast<std::size_t>(dos.e_lfanew);
    DWORD signature = 0;
    IMAGE_FILE_HEADER file{};
    if (!ReadAt(bytes, nt, signature) || signature != IMAGE_NT_SIGNATURE ||
        !ReadAt(bytes, nt + sizeof signature, file)) {
        return std::nullopt;
    }
    const std::size_t optional = nt + sizeof signature + sizeof file;
    PeImage image;
    image.machine = file.Machine;
    image.symbolCount = file.NumberOfSymbols;
    if (!ReadAt(bytes, optional, image.optionalMagic)) return std::nullopt;
    // Only PE32 is read further; a PE32+ image is answered by its magic alone.
    IMAGE_OPTIONAL_HEADER32 header{};
    if (image.optionalMagic != IMAGE_NT_OPTIONAL_HDR32_MAGIC) return image;
    if (!ReadAt(bytes, optional, header)) return std::nullopt;
    image.subsystem = header.Subsystem;
    image.timeDateStamp = file.TimeDateStamp;
    image.osVersion[0] = header.MajorOperatingSystemVersion;
    image.osVersion[1] = header.MinorOperatingSystemVersion;
    image.subsystemVersion[0] = header.MajorSubsystemVersion;
    image.subsystemVersion[1] = header.MinorSubsystemVersion;
    if (header.NumberOfRvaAndSizes > IMAGE_DIRECTORY_ENTRY_DEBUG)
        image.debugDirectorySize = header.DataDirectory[IMAGE_DIRECTORY_ENTRY_DEBUG].Size;

    Sections sections;
    const std::size_t first = optional + file.SizeOfOptionalHeader;
    for (std::size_t i = 0; i < file.NumberOfSections; ++i) {
        IMAGE_SECTION_HEADER section{};
        if (!ReadAt(bytes, first + i * sizeof section, section)) return std::nullopt;
        sections.headers.push_back(section);
        image.sectionNames.push_back(SectionName(bytes, section, file));
    }
    if (header.NumberOfRvaAndSizes > IMAGE_DIRECTORY_ENTRY_IMPORT)
        ReadImports(bytes, sections, header.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT], image);
    return image;
}

}  // namespace lumbrel::test
