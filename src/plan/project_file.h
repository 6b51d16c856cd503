// What a Visual Basic project file says about the build: its output, what it
// references and what it is made of. Read only; a project file is never written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <optional>
#include <vector>

#include "toolkit/services.h"

namespace lumbrel {

struct ProjectReference {
    enum class Kind {
        TypeLibrary,  // Reference=*\G{guid}#version#lcid#path#description
        Project,      // Reference=*\Apath.vbp (also Object=*\A..., a control project of a group)
        Control,      // Object={guid}#version#lcid; file.ocx
    };
    Kind kind = Kind::TypeLibrary;
    std::wstring written;   // the path or file name as the project file holds it
    std::wstring fullPath;  // resolved against the project's folder; empty for a control's bare file name
    // The type library it names (*\G and Object= with a LIBID): the LIBID upper
    // case, the version read as hexadecimal as the IDE writes it ("#1.a#" is
    // 1.10); nothing when the line names none or its version cannot be read.
    std::optional<TypeLibraryIdentity> library;
    // The LIBID and the version as the line holds them: "{...}#1.a".
    std::wstring libraryWritten;
    // A *\G or Object= line whose LIBID or version cannot be read ("#1.0.0#",
    // "#x.y#", no braces), as the project file holds it; empty otherwise.
    std::wstring unreadableLine = {};
};

struct ProjectFile {
    bool readable = false;
    // Why the file could not be read: the system's error code; 0 once it was read.
    std::uint32_t readError = 0;
    // The project file's own last-write time (a FILETIME's 100 ns units), read
    // from the open file; 0 when it is not known.
    std::uint64_t lastWriteTime = 0;
    // Its size in bytes, as read; 0 when it could not be read.
    std::uint64_t fileSize = 0;
    std::wstring type;        // Exe, OleDll, OleExe, Control (as written)
    std::wstring outputPath;  // full path of what it produces; empty without ExeName32
    // Without ExeName32, what the IDE makes of it: the project's Name with its
    // type's extension, in its output folder. Empty with ExeName32, or without
    // a Name or a type the IDE builds.
    std::wstring defaultOutputPath;
    std::vector<ProjectReference> references;
    // Full paths of what the build reads: a missing one means the project must be built.
    std::vector<std::wstring> sources;
    // The binary companions beside forms, controls, pages, documents and designers
    // (.frx, .ctx, ...): they count only when they exist.
    std::vector<std::wstring> companions;
    // CompatibleMode: 0 none, 1 project, 2 binary compatibility.
    int compatibleMode = 0;
    // CompatibleEXE32, the compatibility file, resolved; empty when not given.
    std::wstring compatibleFile;
    // The base names of the Form, Module, Class, UserControl, PropertyPage,
    // UserDocument and Designer files, as written: a native compile writes one
    // NAME.OBJ for each into the output folder.
    std::vector<std::wstring> itemNames;
};

// The project file's bytes, in code page 932, as the file at projectPath.
ProjectFile ParseProjectFile(std::string_view bytes, const std::wstring& projectPath);
// A file that cannot be read is a project without references and without output, with the
// system's reason.
ProjectFile ReadProjectFile(const std::wstring& projectPath);

}  // namespace lumbrel
