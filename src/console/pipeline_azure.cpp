// Azure Pipelines: jobs with dependsOn, each downloading the artifacts of the
// jobs it depends on, publishing its own and its JUnit report. The file is
// committed; its first job fails when it no longer matches the tree.
#include "console/pipeline_file.h"
#include "console/pipeline_yaml.h"

namespace lumbrel {

namespace {

constexpr char kCheckJob[] = "lumbrel_check";

// The first tag names the agent pool, the others are its demands.
std::string Pool(const PipelineDescription& description) {
    std::string text =
        Cat("    pool:\n      name: ",
            YamlQuoted(description.tags.empty() ? std::wstring(L"Default") : description.tags.front()), "\n");
    if (description.tags.size() > 1) {
        text +=
            Cat("      demands:\n",
                YamlList(std::vector<std::wstring>(description.tags.begin() + 1, description.tags.end()), 8));
    }
    return text;
}

}  // namespace

std::string AzurePipeline(const PipelineDescription& description) {
    std::string text = PipelineHeader(description);
    text += Cat("jobs:\n  - job: ", kCheckJob, "\n", Pool(description),
                "    steps:\n      - checkout: self\n      - script: ", YamlQuoted(description.madeBy),
                "\n        displayName: 'Write the pipeline again from the tree'\n");
    // A list file written for the first time is news to git until it is added.
    if (HasListFiles(description)) {
        text +=
            Cat("      - script: ", YamlQuoted(L"git add --intent-to-add -- " + CommittedFiles(description)),
                "\n        displayName: 'Let git see list files that are new'\n");
    }
    text += Cat("      - script: ", YamlQuoted(L"git diff --exit-code -- " + CommittedFiles(description)),
                "\n        displayName: 'Fail when the committed pipeline no longer matches the tree'\n");
    for (const PipelineJob& job : description.jobs) {
        const std::string name = ToUtf8(job.name);
        text += Cat("  - job: ", name, "\n    dependsOn:\n      - ", kCheckJob, "\n");
        for (const std::wstring& need : job.needs) text += Cat("      - ", ToUtf8(need), "\n");
        // Runs whatever the jobs it depends on ended as (not when the pipeline
        // is stale): what used a missing output is 中止 in its report.
        text += Cat("    condition: and(not(canceled()), eq(dependencies.", kCheckJob,
                    ".result, 'Succeeded'))\n", Pool(description), "    steps:\n      - checkout: self\n");
        for (const std::wstring& need : job.needs) {
            text += Cat("      - task: DownloadPipelineArtifact@2\n        inputs:\n          artifact: ",
                        YamlQuoted(need), "\n          path: '$(Build.SourcesDirectory)'\n");
        }
        text += Cat("      - script: ", YamlQuoted(JobCommand(description, job)),
                    "\n        displayName: 'Build'\n");
        text += Cat(
            "      - task: PublishTestResults@2\n        condition: succeededOrFailed()\n        inputs:\n"
            "          testResultsFormat: 'JUnit'\n          testResultsFiles: ",
            YamlQuoted(JunitFileOf(job)), "\n          searchFolder: '$(Build.SourcesDirectory)'\n");
        // publish takes one folder: the outputs are gathered with their paths below the checkout.
        text +=
            "      - task: CopyFiles@2\n        condition: succeededOrFailed()\n        inputs:\n"
            "          SourceFolder: '$(Build.SourcesDirectory)'\n          Contents: |\n";
        for (const std::wstring& artifact : JobArtifacts(job))
            text += Cat("            ", ToUtf8(artifact), "\n");
        text += Cat("          TargetFolder: '$(Build.ArtifactStagingDirectory)/", name, "'\n");
        text += Cat("      - publish: '$(Build.ArtifactStagingDirectory)/", name,
                    "'\n        artifact: ", name, "\n        condition: succeededOrFailed()\n");
    }
    return text;
}

}  // namespace lumbrel
