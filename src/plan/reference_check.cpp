#include "plan/reference_check.h"

#include <cwchar>

#include "plan/build_plan.h"
#include "plan/project_file.h"

namespace lumbrel {

ReferenceVerdict CompareReference(const TypeLibraryIdentity& referred,
                                  const std::optional<TypeLibraryIdentity>& built) {
    if (!built || referred.libid.empty()) return ReferenceVerdict::NotChecked;
    if (FoldCase(referred.libid) != FoldCase(built->libid) || referred.major != built->major ||
        built->minor < referred.minor) {
        return ReferenceVerdict::Mismatch;
    }
    return ReferenceVerdict::Matches;
}

std::wstring LibraryText(const TypeLibraryIdentity& library) {
    wchar_t version[16];
    std::swprintf(version, 16, L"#%x.%x", library.major, library.minor);
    return library.libid + version;
}

std::wstring MismatchText(const ReferenceMismatch& mismatch) {
    return mismatch.output + L": 参照 " + mismatch.written + L", 出力 " + mismatch.built;
}

std::vector<ReferenceMismatch> MismatchedReferences(
    const std::vector<CheckedReference>& references,
    const std::function<std::optional<TypeLibraryIdentity>(size_t)>& libraryOf,
    const std::function<std::wstring(size_t)>& outputOf) {
    std::vector<ReferenceMismatch> mismatches;
    for (const CheckedReference& reference : references) {
        // Two producers of one file name: the reference is good when either satisfies it.
        std::optional<ReferenceMismatch> first;
        bool matched = false;
        for (size_t producer : reference.producers) {
            const std::optional<TypeLibraryIdentity> built = libraryOf(producer);
            const ReferenceVerdict verdict = CompareReference(reference.referred, built);
            if (verdict == ReferenceVerdict::Matches) matched = true;
            if (verdict == ReferenceVerdict::Mismatch && !first)
                first = ReferenceMismatch{FileNameOf(outputOf(producer)), reference.written, LibraryText(*built)};
        }
        if (first && !matched) mismatches.push_back(std::move(*first));
    }
    return mismatches;
}

std::vector<PlanMismatch> MismatchesWithCurrentOutputs(
    const BuildPlan& plan, const std::function<std::optional<TypeLibraryIdentity>(const std::wstring&)>& readLibrary) {
    std::vector<std::optional<std::optional<TypeLibraryIdentity>>> libraries(plan.projects.size());
    const auto libraryOf = [&](size_t position) -> std::optional<TypeLibraryIdentity> {
        if (position >= plan.projects.size()) return std::nullopt;
        if (!libraries[position]) {
            const std::wstring& output = plan.projects[position].outputPath;
            libraries[position] = output.empty() ? std::nullopt : readLibrary(output);
        }
        return *libraries[position];
    };
    const auto outputOf = [&](size_t position) {
        return position < plan.projects.size() ? plan.projects[position].outputPath : std::wstring();
    };
    std::vector<PlanMismatch> found;
    for (size_t position = 0; position < plan.projects.size(); ++position) {
        for (ReferenceMismatch& mismatch :
             MismatchedReferences(plan.projects[position].libraryReferences, libraryOf, outputOf)) {
            found.push_back({position, std::move(mismatch)});
        }
    }
    return found;
}

}  // namespace lumbrel
