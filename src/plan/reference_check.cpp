#include "plan/reference_check.h"

#include <cwchar>
#include <utility>

#include "plan/build_plan.h"
#include "plan/project_file.h"
#include "toolkit/paths.h"

namespace lumbrel {

ReferenceVerdict CompareReference(const TypeLibraryIdentity& referred,
                                  const std::optional<TypeLibraryIdentity>& built) {
    if (!built || referred.libid.empty()) return ReferenceVerdict::NotChecked;
    if (FoldCase(referred.libid) != FoldCase(built->libid)) return ReferenceVerdict::Mismatch;
    const bool older = built->major != referred.major ? built->major < referred.major : built->minor < referred.minor;
    return older ? ReferenceVerdict::Mismatch : ReferenceVerdict::Matches;
}

namespace {

std::wstring DecimalVersion(const TypeLibraryIdentity& library) {
    return std::to_wstring(library.major) + L"." + std::to_wstring(library.minor);
}

// The text as written, with the decimal version beside it where the hexadecimal
// after its "#" reads otherwise: "#1.a" is 1.10, which a reader takes for 1.1.
std::wstring WithDecimal(const std::wstring& written, const TypeLibraryIdentity& library) {
    const std::wstring decimal = DecimalVersion(library);
    const auto hash = written.find_last_of(L'#');
    if (hash != std::wstring::npos && written.compare(hash + 1, std::wstring::npos, decimal) == 0) return written;
    return written + L" (" + decimal + L")";
}

}  // namespace

std::wstring LibraryText(const TypeLibraryIdentity& library) {
    wchar_t version[16];
    std::swprintf(version, 16, L"#%x.%x", library.major, library.minor);
    return WithDecimal(library.libid + version, library);
}

std::wstring MismatchText(const ReferenceMismatch& mismatch) {
    const std::wstring producer = mismatch.producer.empty() ? std::wstring() : L" (" + mismatch.producer + L")";
    return mismatch.output + producer + L": 参照 " + mismatch.written + L", 出力 " + mismatch.built;
}

std::vector<ReferenceMismatch> MismatchedReferences(
    const std::vector<CheckedReference>& references,
    const std::function<std::optional<TypeLibraryIdentity>(size_t)>& libraryOf,
    const std::function<std::wstring(size_t)>& outputOf, const std::function<std::wstring(size_t)>& projectOf) {
    std::vector<ReferenceMismatch> mismatches;
    for (const CheckedReference& reference : references) {
        // Two producers of one file name: the reference is good when either
        // satisfies it; when neither does, each is named, as both are the same file name.
        std::vector<ReferenceMismatch> found;
        bool matched = false;
        for (size_t producer : reference.producers) {
            const std::optional<TypeLibraryIdentity> built = libraryOf(producer);
            const ReferenceVerdict verdict = CompareReference(reference.referred, built);
            if (verdict == ReferenceVerdict::Matches) matched = true;
            if (verdict != ReferenceVerdict::Mismatch) continue;
            found.push_back({FileNameOf(outputOf(producer)), WithDecimal(reference.written, reference.referred),
                             LibraryText(*built),
                             reference.producers.size() > 1 ? projectOf(producer) : std::wstring()});
        }
        if (matched) continue;
        for (ReferenceMismatch& mismatch : found) mismatches.push_back(std::move(mismatch));
    }
    return mismatches;
}

OutputLibraries::OutputLibraries(std::vector<std::wstring> outputs, Reader read)
    : outputs_(std::move(outputs)), read_(std::move(read)), libraries_(outputs_.size()) {}

std::optional<TypeLibraryIdentity> OutputLibraries::Of(size_t position) {
    if (position >= libraries_.size()) return std::nullopt;
    if (!libraries_[position]) {
        const std::wstring& output = outputs_[position];
        libraries_[position] = output.empty() ? std::nullopt : read_(output);
    }
    return *libraries_[position];
}

void OutputLibraries::Forget(size_t position) {
    if (position < libraries_.size()) libraries_[position].reset();
}

std::vector<PlanMismatch> MismatchesWithCurrentOutputs(
    const BuildPlan& plan, const std::function<std::optional<TypeLibraryIdentity>(const std::wstring&)>& readLibrary) {
    std::vector<std::wstring> outputs;
    for (const PlannedProject& project : plan.projects) outputs.push_back(project.outputPath);
    OutputLibraries libraries(std::move(outputs), readLibrary);
    const auto libraryOf = [&](size_t position) { return libraries.Of(position); };
    const auto outputOf = [&](size_t position) {
        return position < plan.projects.size() ? plan.projects[position].outputPath : std::wstring();
    };
    const auto projectOf = [&](size_t position) {
        return position < plan.projects.size() ? plan.projects[position].fullPath : std::wstring();
    };
    std::vector<PlanMismatch> found;
    for (size_t position = 0; position < plan.projects.size(); ++position) {
        for (ReferenceMismatch& mismatch :
             MismatchedReferences(plan.projects[position].libraryReferences, libraryOf, outputOf, projectOf)) {
            found.push_back({position, std::move(mismatch)});
        }
    }
    return found;
}

}  // namespace lumbrel
