// What the headers of a Windows program say about how it was built: 32 or 64
// bits, GUI or console, whether any symbol or debug information is left in it,
// and which DLLs it needs. Read from the file's bytes, so a program is judged
// as shipped, without loading it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumbrel::test {

struct PeImage {
    std::uint16_t machine = 0;        // IMAGE_FILE_MACHINE_I386 for a 32-bit x86 program
    std::uint16_t optionalMagic = 0;  // IMAGE_NT_OPTIONAL_HDR32_MAGIC for PE32
    std::uint16_t subsystem = 0;      // IMAGE_SUBSYSTEM_WINDOWS_GUI or _CUI
    std::uint32_t symbolCount = 0;    // COFF symbols; a stripped program has none
    std::uint32_t debugDirectorySize = 0;
    std::uint32_t timeDateStamp = 0;  // the link time, unless the linker was told to leave it out
    std::uint16_t osVersion[2] = {};         // major, minor: the oldest Windows the loader accepts
    std::uint16_t subsystemVersion[2] = {};  // likewise
    std::vector<std::string> sectionNames;  // long names resolved through the string table
    std::vector<std::string> importedDlls;
    // Each function imported by name, with its DLL as the image spells it.
    struct Import {
        std::string dll;
        std::string function;
    };
    std::vector<Import> importedFunctions;
    std::size_t importsByOrdinal = 0;
};

// Empty when the bytes are not a PE image this reader understands.
std::optional<PeImage> ReadPeImage(const std::string& bytes);

}  // namespace lumbrel::test
