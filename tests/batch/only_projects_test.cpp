// /only: a job's share of the whole tree's batch, what it needs of the other
// jobs and what it must register of theirs.
#include <gtest/gtest.h>

#include "batch/only_projects.h"

namespace lumbrel {
namespace {

BatchProject Project(std::wstring name, std::vector<size_t> dependencies) {
    BatchProject project;
    project.fullPath = L"C:\\Tree\\" + name + L".vbp";
    project.outputPath = L"C:\\Tree\\bin\\" + name + (name == L"Grid" ? L".ocx" : L".dll");
    project.dependencies = std::move(dependencies);
    return project;
}

CheckedReference ReferenceTo(size_t producer) {
    CheckedReference reference;
    reference.producers = {producer};
    return reference;
}

TEST(OnlyProjects, TheChosenRenumberedWhatTheOthersBuildIsOutputsToFindAndToRegister) {
    // 0 Core, 1 Grid (a control), 2 App uses both, 3 Tool uses App and Core, 4 Other.
    std::vector<BatchProject> all = {Project(L"Core", {}), Project(L"Grid", {}), Project(L"App", {0, 1}),
                                     Project(L"Tool", {0, 2}), Project(L"Other", {})};
    all[2].controlsLoaded = {1};
    all[2].libraryReferences = {ReferenceTo(0), ReferenceTo(1)};
    all[3].libraryReferences = {ReferenceTo(0), ReferenceTo(2)};
    const std::vector<bool> chosen = {false, false, true, true, false};

    const std::vector<BatchProject> only = OnlyProjects(all, chosen);
    ASSERT_EQ(only.size(), 2u);
    EXPECT_EQ(only[0].fullPath, L"C:\\Tree\\App.vbp");
    EXPECT_TRUE(only[0].dependencies.empty());
    EXPECT_EQ(only[0].outputsFromOtherJobs,
              (std::vector<std::wstring>{L"C:\\Tree\\bin\\Core.dll", L"C:\\Tree\\bin\\Grid.ocx"}));
    EXPECT_TRUE(only[0].controlsLoaded.empty());
    // The references to other jobs' libraries kept, their producers numbered
    // past the job's two projects, each once across the job: Core is 2 for both users.
    ASSERT_EQ(only[0].libraryReferences.size(), 2u);
    EXPECT_EQ(only[0].libraryReferences[0].producers, (std::vector<size_t>{2}));
    EXPECT_EQ(only[0].libraryReferences[1].producers, (std::vector<size_t>{3}));
    ASSERT_EQ(only[0].producersInOtherJobs.size(), 2u);
    EXPECT_EQ(only[0].producersInOtherJobs[0].number, 0u);
    EXPECT_EQ(only[0].producersInOtherJobs[0].output, L"C:\\Tree\\bin\\Core.dll");
    EXPECT_EQ(only[0].producersInOtherJobs[0].fullPath, L"C:\\Tree\\Core.vbp");
    EXPECT_EQ(only[0].producersInOtherJobs[1].number, 1u);
    EXPECT_EQ(only[0].producersInOtherJobs[1].output, L"C:\\Tree\\bin\\Grid.ocx");
    EXPECT_EQ(only[1].fullPath, L"C:\\Tree\\Tool.vbp");
    EXPECT_EQ(only[1].dependencies, (std::vector<size_t>{0}));
    EXPECT_EQ(only[1].outputsFromOtherJobs, (std::vector<std::wstring>{L"C:\\Tree\\bin\\Core.dll"}));
    ASSERT_EQ(only[1].libraryReferences.size(), 2u);
    EXPECT_EQ(only[1].libraryReferences[0].producers, (std::vector<size_t>{2}));
    EXPECT_EQ(only[1].libraryReferences[1].producers, (std::vector<size_t>{0}));
    ASSERT_EQ(only[1].producersInOtherJobs.size(), 1u);
    EXPECT_EQ(only[1].producersInOtherJobs[0].number, 0u);

    const std::vector<OutputToRegister> outputs = OutputsToRegister(all, chosen);
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0].output, L"C:\\Tree\\bin\\Core.dll");
    EXPECT_EQ(outputs[0].users, (std::vector<size_t>{0, 1}));
    EXPECT_EQ(outputs[1].output, L"C:\\Tree\\bin\\Grid.ocx");
    EXPECT_EQ(outputs[1].users, (std::vector<size_t>{0}));

    // Every project chosen: the batch as it was, nothing to find or register.
    const std::vector<BatchProject> whole = OnlyProjects(all, std::vector<bool>(all.size(), true));
    ASSERT_EQ(whole.size(), all.size());
    for (size_t position = 0; position < all.size(); ++position) {
        EXPECT_EQ(whole[position].dependencies, all[position].dependencies);
        EXPECT_TRUE(whole[position].outputsFromOtherJobs.empty());
        EXPECT_TRUE(whole[position].producersInOtherJobs.empty());
    }
    EXPECT_TRUE(OutputsToRegister(all, std::vector<bool>(all.size(), true)).empty());
}

}  // namespace
}  // namespace lumbrel
