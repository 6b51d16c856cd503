// A synthetic tree of real-looking project files with a real tree's shape:
// about 40 % of the projects use nothing of the others, the rest reference
// DLLs and controls the others produce, in chains 12 deep, 6 references each
// on average; a few references to system files that no project produces. For
// the benches of the build plan and of the batch.
#pragma once

#include <string>
#include <vector>

namespace lumbrel::bench {

struct ProjectWebShape {
    int projects = 350;
    int levels = 12;                  // the longest chain of projects, counted in projects
    double independentShare = 0.4;    // of the projects, those that use none of the others
    int averageReferences = 6;        // to the others' outputs, over all projects
    bool withOutputs = true;          // every output built, newer than its inputs
    std::string extraLines;           // added to every project file (stand-in keys)
};

struct ProjectWeb {
    std::vector<std::wstring> projects;  // full paths, as made (not in dependency order)
    int references = 0;                  // references to the others' outputs
};

// Under root (ending with a backslash): Group<n>\<name>\<name>.vbp with a form,
// two modules and a class each, the outputs in root\bin.
ProjectWeb MakeProjectWeb(const std::wstring& root, const ProjectWebShape& shape);

}  // namespace lumbrel::bench
