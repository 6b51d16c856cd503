#include "console/pipeline_yaml.h"

namespace lumbrel {

std::string PipelineHeader(const PipelineDescription& description) {
    size_t projects = 0;
    for (const PipelineJob& job : description.jobs) projects += job.projects.size();
    return Cat("# Written by LumbrelBatch for ", std::to_string(projects), " projects in ",
               std::to_string(description.jobs.size()), " jobs; do not edit it, run again:\n#   ",
               ToUtf8(description.madeBy), "\n");
}

std::string YamlList(const std::vector<std::wstring>& items, int indent) {
    std::string text;
    for (const std::wstring& item : items)
        text += Cat(std::string(static_cast<size_t>(indent), ' '), "- ", YamlQuoted(item), "\n");
    return text;
}

std::vector<std::wstring> JobArtifacts(const PipelineJob& job) {
    std::vector<std::wstring> artifacts = job.outputs;
    artifacts.push_back(JunitFileOf(job));
    artifacts.push_back(TraceFileOf(job));
    return artifacts;
}

}  // namespace lumbrel
