// GitHub Actions: a workflow for self-hosted Windows runners, each job
// downloading the artifacts of the jobs it needs and uploading its own. The
// file is committed; its first job fails when it no longer matches the tree.
#include <algorithm>

#include "console/pipeline_file.h"
#include "console/pipeline_yaml.h"

namespace lumbrel {

namespace {

constexpr char kCheckJob[] = "lumbrel_check";

std::string RunsOn(const PipelineDescription& description) {
    std::vector<std::wstring> labels = {L"self-hosted", L"windows"};
    for (const std::wstring& tag : description.tags) {
        bool listed = false;
        for (const std::wstring& label : labels) listed = listed || label == tag;
        if (!listed) labels.push_back(tag);
    }
    return Cat("    runs-on:\n", YamlList(labels, 6));
}

// lumbrel_1 for one job, lumbrel_{1,3} for more: a glob that matches these
// names and no other (a single name in braces would be taken literally).
std::string NeedsPattern(const std::vector<std::wstring>& needs) {
    if (needs.size() == 1) return YamlQuoted(needs.front());
    const std::wstring prefix = L"lumbrel_";
    const bool numbered = std::all_of(needs.begin(), needs.end(),
                                      [&](const std::wstring& need) { return need.starts_with(prefix); });
    std::wstring pattern = numbered ? prefix + L"{" : L"{";
    for (size_t i = 0; i < needs.size(); ++i)
        pattern += (i == 0 ? L"" : L",") + (numbered ? needs[i].substr(prefix.size()) : needs[i]);
    return YamlQuoted(pattern + L"}");
}

}  // namespace

std::string GitHubWorkflow(const PipelineDescription& description) {
    std::string text = PipelineHeader(description);
    text += "name: Lumbrel\non:\n  push:\n  workflow_dispatch:\njobs:\n";
    text += Cat("  ", kCheckJob, ":\n", RunsOn(description),
                "    steps:\n      - uses: actions/checkout@v4\n"
                "      - name: Write the pipeline again from the tree\n        run: ",
                YamlQuoted(description.madeBy), "\n");
    // A list file written for the first time is news to git until it is added.
    if (HasListFiles(description)) {
        text += Cat("      - name: Let git see list files that are new\n        run: ",
                    YamlQuoted(L"git add --intent-to-add -- " + CommittedFiles(description)), "\n");
    }
    text += Cat("      - name: Fail when the committed pipeline no longer matches the tree\n        run: ",
                YamlQuoted(L"git diff --exit-code -- " + CommittedFiles(description)), "\n");
    for (const PipelineJob& job : description.jobs) {
        text += Cat("  ", ToUtf8(job.name), ":\n    needs:\n      - ", kCheckJob, "\n");
        for (const std::wstring& need : job.needs) text += Cat("      - ", ToUtf8(need), "\n");
        // Runs whatever the jobs it needs ended as (not when the pipeline is
        // stale): what used a missing output is 中止 in its report.
        text += Cat("    if: ${{ !cancelled() && needs.", kCheckJob, ".result == 'success' }}\n");
        text += Cat(RunsOn(description), "    steps:\n      - uses: actions/checkout@v4\n");
        // One download for all the jobs it needs, their names in a pattern's
        // braces, each artifact unpacked into the checkout as a download by
        // name does: one step a need made a large tree's workflow pass the
        // 500 KB GitHub runs.
        if (!job.needs.empty()) {
            text += Cat("      - uses: actions/download-artifact@v4\n        with:\n          pattern: ",
                        NeedsPattern(job.needs), "\n          merge-multiple: true\n");
        }
        text += Cat("      - name: Build\n        run: ", YamlQuoted(JobCommand(description, job)), "\n");
        // The report sits at the checkout's top, so the artifact's root is the
        // checkout and a download puts every output back where it was built.
        text +=
            Cat("      - uses: actions/upload-artifact@v4\n        if: ${{ !cancelled() }}\n        with:\n"
                "          name: ",
                ToUtf8(job.name), "\n          path: |\n");
        for (const std::wstring& artifact : JobArtifacts(job))
            text += Cat("            ", ToUtf8(artifact), "\n");
    }
    return text;
}

}  // namespace lumbrel
