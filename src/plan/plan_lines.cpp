#include "plan/plan_lines.h"

#include "plan/project_file.h"
#include "toolkit/paths.h"
#include "toolkit/report_text.h"

namespace lumbrel {

namespace {

constexpr wchar_t kPathSeparator[] = L"、";

std::wstring Paths(const BuildPlan& plan, const std::vector<size_t>& positions) {
    std::wstring text;
    for (size_t position : positions) {
        if (position >= plan.projects.size()) continue;
        if (!text.empty()) text += kPathSeparator;
        text += plan.projects[position].fullPath;
    }
    return text;
}

std::wstring Place(size_t place, size_t count) {
    std::wstring text = std::to_wstring(place);
    const size_t width = std::to_wstring(count).size();
    if (text.size() < width) text.insert(0, width - text.size(), L' ');
    return text;
}

// Why the up-to-date rule builds the project; empty when it gives no reason.
std::wstring ReasonText(const BuildPlan& plan, const BuildReason& reason) {
    switch (reason.kind) {
        case BuildReason::Kind::None:
            break;
        case BuildReason::Kind::UnknownOutput:
            return L"出力ﾌｧｲﾙ名がありません: ExeName32";
        case BuildReason::Kind::NoOutput:
            return L"出力がありません";
        case BuildReason::Kind::MissingInput: {
            std::wstring names = FileNameOf(reason.file);
            for (const std::wstring& more : reason.moreMissing) names += kPathSeparator + FileNameOf(more);
            return L"ﾌｧｲﾙがありません: " + names;
        }
        case BuildReason::Kind::NewerInput:
            return L"出力より新しい: " + FileNameOf(reason.file);
        case BuildReason::Kind::LastFailed:
            return L"前回失敗";
        case BuildReason::Kind::Dependency:
            if (reason.dependency < plan.projects.size())
                return L"依存先をﾋﾞﾙﾄﾞ: " + plan.projects[reason.dependency].fullPath;
            break;
    }
    return {};
}

}  // namespace

std::vector<std::wstring> PlanRemarks(const BuildPlan& plan, const PlannedProject& project) {
    std::vector<std::wstring> remarks;
    if (project.upToDate) remarks.push_back(L"最新");
    if (project.readError != 0) {
        // The rule's reason would be the missing output name: the unreadable file says more.
        remarks.push_back(L"読めません: " + SystemMessage(project.readError));
    } else if (std::wstring reason = ReasonText(plan, project.reason); !reason.empty()) {
        remarks.push_back(std::move(reason));
    }
    return remarks;
}

std::vector<std::wstring> PlanLines(const BuildPlan& plan) {
    std::vector<std::wstring> lines;
    lines.reserve(plan.projects.size() + plan.cycles.size() + plan.sharedOutputs.size());
    std::vector<size_t> order = plan.startOrder;
    if (order.size() != plan.projects.size()) {
        order.resize(plan.projects.size());
        for (size_t position = 0; position < order.size(); ++position) order[position] = position;
    }
    for (size_t place = 0; place < order.size(); ++place) {
        const PlannedProject& project = plan.projects[order[place]];
        std::wstring line = Place(place + 1, plan.projects.size()) + L"  ﾚﾍﾞﾙ " +
                            std::to_wstring(project.level) + L"  " + project.fullPath;
        for (const std::wstring& remark : PlanRemarks(plan, project)) line += L"  (" + remark + L")";
        if (!project.dependencies.empty()) line += L"  依存先: " + Paths(plan, project.dependencies);
        lines.push_back(std::move(line));
    }
    for (const std::vector<size_t>& cycle : plan.cycles) lines.push_back(L"循環参照: " + Paths(plan, cycle));
    for (const BuildPlan::SharedOutput& shared : plan.sharedOutputs) {
        lines.push_back(L"同じ名前の出力 " + shared.fileName + L": " + Paths(plan, shared.producers));
    }
    for (const PlannedProject& project : plan.projects) {
        for (const std::wstring& line : project.unreadableReferences)
            lines.push_back(L"参照を読めません: " + project.fullPath + L"  " + line);
    }
    return lines;
}

}  // namespace lumbrel
