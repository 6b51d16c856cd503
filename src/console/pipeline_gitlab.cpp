// GitLab CI: a child pipeline, for the pattern of a job that writes it and a
// trigger job that runs it ("trigger: include: artifact:").
#include "console/pipeline_file.h"
#include "console/pipeline_yaml.h"

namespace lumbrel {

std::string GitLabPipeline(const PipelineDescription& description) {
    std::string text = PipelineHeader(description);
    text += "stages:\n  - build\n";
    for (const PipelineJob& job : description.jobs) {
        text += Cat("\n", ToUtf8(job.name), ":\n  stage: build\n");
        if (!description.tags.empty()) text += Cat("  tags:\n", YamlList(description.tags, 4));
        text += "  needs:";
        if (job.needs.empty() && job.listFile.empty()) {
            text += " []\n";
        } else {
            text += "\n";
            // A list too long for a command line is in the plan job's artifacts.
            if (!job.listFile.empty())
                text += Cat("    - pipeline: $PARENT_PIPELINE_ID\n      job: ", ToUtf8(description.planJob),
                            "\n");
            // A need by its name alone brings that job's artifacts (GitLab's
            // default); the shorter form keeps a large tree's file, and its
            // parsed YAML, within GitLab's limit.
            for (const std::wstring& need : job.needs) text += Cat("    - ", ToUtf8(need), "\n");
            // A job runs whatever its needs ended as: what it can build
            // without them it builds, and what used a missing output is 中止
            // with that file named in its report, not a silent skip.
            if (!job.needs.empty()) text += "  when: always\n";
        }
        text += Cat("  script:\n    - ", YamlQuoted(JobCommand(description, job)), "\n");
        // Kept when the job fails too: the projects that built are what the
        // jobs after it need, and the report says what did not.
        text += Cat("  artifacts:\n    when: always\n    paths:\n", YamlList(JobArtifacts(job), 6),
                    "    reports:\n      junit: ", YamlQuoted(JunitFileOf(job)), "\n");
    }
    return text;
}

}  // namespace lumbrel
