#include "console/trace_file.h"

#include <cstdio>

#include "batch/project_build.h"
#include "toolkit/encoding.h"
#include "toolkit/file_bytes.h"
#include "toolkit/file_time.h"

namespace lumbrel {

namespace {

std::string Json(const std::wstring& text) {
    const std::string utf8 = ToUtf8(text);
    std::string out = "\"";
    for (unsigned char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string Number(std::uint64_t value) {
    return std::to_string(value);
}

// The search gives every path below the directory as it spells it.
std::wstring Below(const std::wstring& path, const std::wstring& base) {
    return path.size() > base.size() && path.compare(0, base.size(), base) == 0 ? path.substr(base.size()) : path;
}

// The time of the batch's start as ISO 8601 in UTC, so the trace can be set
// beside other logs.
std::string StartText(const FILETIME& at) {
    SYSTEMTIME utc{};
    FileTimeToSystemTime(&at, &utc);
    char text[40];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", utc.wYear, utc.wMonth, utc.wDay,
                  utc.wHour, utc.wMinute, utc.wSecond, utc.wMilliseconds);
    return text;
}

}  // namespace

std::string ChromeTrace(const BatchTimeline& timeline, const std::vector<BatchProject>& projects,
                        const std::wstring& base) {
    // Each name once: a build names its dependencies too, and the trace is
    // written again every second while a batch of hundreds runs.
    std::vector<std::string> names;
    names.reserve(projects.size());
    for (const BatchProject& project : projects) names.push_back(Json(Below(project.fullPath, base)));
    const std::string unnamed = Json(std::wstring());
    auto nameOf = [&](size_t project) -> const std::string& {
        return project < names.size() ? names[project] : unnamed;
    };
    std::string json = "{\"traceEvents\":[\n";
    json += "{\"name\":\"process_name\",\"ph\":\"M\",\"pid\":1,\"tid\":0,\"args\":{\"name\":\"Lumbrel\"}}";
    json += ",\n{\"name\":\"thread_name\",\"ph\":\"M\",\"pid\":1,\"tid\":0,\"args\":{\"name\":" +
            Json(L"ﾋﾞﾙﾀﾞなし") + "}}";
    for (int lane = 1; lane <= timeline.lanes; ++lane) {
        json += ",\n{\"name\":\"thread_name\",\"ph\":\"M\",\"pid\":1,\"tid\":" + std::to_string(lane) +
                ",\"args\":{\"name\":" + Json(L"ﾚｰﾝ " + std::to_wstring(lane)) + "}}";
        json += ",\n{\"name\":\"thread_sort_index\",\"ph\":\"M\",\"pid\":1,\"tid\":" + std::to_string(lane) +
                ",\"args\":{\"sort_index\":" + std::to_string(lane) + "}}";
    }
    for (const TimelineBuild& build : timeline.builds) {
        // A build the window's end left running has no end yet: drawn to the batch's end.
        const std::uint64_t endUs = build.ended ? build.endUs : timeline.endUs;
        std::string waitedOn = "[";
        if (build.project < projects.size()) {
            for (size_t dependency : projects[build.project].dependencies) {
                if (waitedOn.size() > 1) waitedOn += ",";
                waitedOn += nameOf(dependency);
            }
        }
        waitedOn += "]";
        json += ",\n{\"name\":" + nameOf(build.project) + ",\"cat\":\"build\",\"ph\":\"X\",\"ts\":" +
                Number(build.startUs) + ",\"dur\":" + Number(endUs > build.startUs ? endUs - build.startUs : 0) +
                ",\"pid\":1,\"tid\":" + std::to_string(build.lane) + ",\"args\":{\"outcome\":" +
                Json(build.ended ? build.outcomeWord : std::wstring(L"実行中")) + ",\"exitCode\":" +
                (build.exitCode ? Json(ExitCodeText(*build.exitCode)) : std::string("null")) +
                (build.reason.empty() ? std::string() : ",\"reason\":" + Json(build.reason)) +
                ",\"waitedOn\":" + waitedOn + ",\"waitedFor\":" +
                (build.waitedFor ? nameOf(timeline.builds[*build.waitedFor].project) : std::string("null")) +
                ",\"heldBy\":" + (build.held.by ? nameOf(timeline.builds[*build.held.by].project) : std::string("null")) +
                ",\"heldFor\":" + (build.held.kind == HoldKind::None ? std::string("null") : Json(HoldWords(build.held))) +
                "}}";
    }
    for (const TimelineMark& mark : timeline.marks) {
        json += ",\n{\"name\":" + nameOf(mark.project) + ",\"cat\":\"decided\",\"ph\":\"i\",\"s\":\"t\",\"ts\":" +
                Number(mark.atUs) + ",\"pid\":1,\"tid\":0,\"args\":{\"outcome\":" + Json(mark.word) +
                (mark.reason.empty()                               ? std::string()
                 : mark.kind == EndKind::NotBuiltForDependency ? ",\"dependency\":" + Json(Below(mark.reason, base))
                                                               : ",\"reason\":" + Json(mark.reason)) +
                "}}";
    }
    json += "\n],\n\"displayTimeUnit\":\"ms\",\n\"otherData\":{\"startedAt\":\"" + StartText(timeline.startedAt) +
            "\",\"startedAtFileTime\":\"" +
            std::to_string(FileTimeTicks(timeline.startedAt)) +
            "\",\"directory\":" + Json(base) + "}}\n";
    return json;
}

TraceFile::TraceFile(std::wstring path, const std::vector<BatchProject>& projects, std::wstring base,
                     Services& services)
    : path_(std::move(path)),
      projects_(projects),
      base_(std::move(base)),
      late_(&services, [this] { return Write(timeline_ ? *timeline_ : BatchTimeline{}) == 0; }) {
    late_.WriteNow();
}

DWORD TraceFile::Write(const BatchTimeline& timeline) {
    return ReplaceFileWith(path_, ChromeTrace(timeline, projects_, base_));
}

void TraceFile::Changed(const BatchTimeline& timeline) {
    timeline_ = &timeline;
    late_.Changed();
}

DWORD TraceFile::Finish(const BatchTimeline& timeline) {
    late_.Stop();
    return Write(timeline);
}

}  // namespace lumbrel
