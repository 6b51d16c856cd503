// A synthetic tree of real-looking project files with a real tree's shape:
// about 40 % of the projects use nothing of the others, the rest reference
// DLLs and controls the others produce, in chains 12 deep, 6 references each
// on average; a few references to system files that no project produces. For
// the benches of the build plan and of the batch. Each project's own form,
// modules and class are named after it; common items (mPublic.bas and the
// like) can be added to a share of the projects, and a share of them built
// into one folder, as real trees do.
#pragma once

#include <string>
#include <vector>

namespace lumbrel::bench {

// An item that a share of the projects have, from one file of the tree.
struct CommonItem {
    std::string key;   // Module, Class, Form, ...
    std::string file;  // below the tree's root, e.g. "Common\\mPublic.bas"
    double share = 0;  // of the projects, those that have it
};

struct ProjectWebShape {
    int projects = 350;
    int levels = 12;                  // the longest chain of projects, counted in projects
    double independentShare = 0.4;    // of the projects, those that use none of the others
    int averageReferences = 6;        // to the others' outputs, over all projects
    bool withOutputs = true;          // every output built, newer than its inputs
    std::string extraLines;           // added to every project file (stand-in keys)
    double sharedFolderShare = 1.0;   // of the projects, those built into root\bin; the rest beside their project
    std::vector<CommonItem> commonItems;
    // Each DLL and control a LIBID of its own that its users' references name,
    // and, with withOutputs, its output a real type library of that LIBID.
    bool typeLibraries = false;
};

struct ProjectWeb {
    std::vector<std::wstring> projects;  // full paths, as made (not in dependency order)
    int references = 0;                  // references to the others' outputs
    std::vector<std::wstring> outputs;   // full paths, in the order of projects
    int intoSharedFolder = 0;            // projects built into root\bin
    int typeLibraries = 0;               // outputs written as type libraries
};

// Under root (ending with a backslash): Group<n>\<name>\<name>.vbp with a form,
// two modules and a class each, the outputs in root\bin (or beside the project).
ProjectWeb MakeProjectWeb(const std::wstring& root, const ProjectWebShape& shape);

// A tree shaped like a real one as to what its builds write: 70 % of the
// projects built into root\bin, and modules and classes that many projects
// of a real tree carry, each in a share of the projects, so that about a
// quarter of the pairs in the one folder share a name, as 8,308 of the
// 31,375 pairs of a real tree's 251 do. No outputs made.
ProjectWebShape SharingTreeShape(int projects);

}  // namespace lumbrel::bench
