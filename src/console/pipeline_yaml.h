// What the engines' writers share: the file's header and YAML's lists.
#pragma once

#include <string>
#include <vector>

#include "console/pipeline_file.h"
#include "toolkit/encoding.h"

namespace lumbrel {

// The parts one after another, appended in place: GCC 12 warns of an
// overlapping copy (-Wrestrict) that is not there in a literal + std::string
// chain at -O2, so the writers build their text this way.
template <typename... Parts>
std::string Cat(const Parts&... parts) {
    std::string text;
    (text.append(parts), ...);
    return text;
}

// "# ..." lines: how the file was made, and that it is written, not edited.
std::string PipelineHeader(const PipelineDescription& description);
// One "- 'item'" line each, indented.
std::string YamlList(const std::vector<std::wstring>& items, int indent);
// What a job keeps: its projects' outputs, its JUnit report and its trace.
std::vector<std::wstring> JobArtifacts(const PipelineJob& job);

}  // namespace lumbrel
