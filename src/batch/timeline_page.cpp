#include "batch/timeline_page.h"

#include <algorithm>
#include <cstdio>

#include "batch/batch_record.h"
#include "toolkit/encoding.h"
#include "toolkit/file_bytes.h"
#include "toolkit/report_text.h"

namespace lumbrel {

namespace {

// The drawing's measures, in pixels.
constexpr int kLabelWidth = 80;
constexpr int kPlotWidth = 900;
constexpr int kRightMargin = 30;
constexpr int kRowHeight = 26;
constexpr int kBarHeight = 18;
constexpr int kAxisHeight = 30;
constexpr int kMostTicks = 10;

struct Colour {
    // The column of the totals it stands for; its legend is that column's word.
    EndColumn column;
    // The kind whose word the legend shows.
    EndKind named;
    const wchar_t* className;
    const wchar_t* fill;
};

// One colour per column a build can end in; the legend lists them in this order.
constexpr Colour kColours[] = {
    {EndColumn::Built, EndKind::Built, L"built", L"#3f9c4a"},
    {EndColumn::Failed, EndKind::Failed, L"failed", L"#d63a2f"},
    {EndColumn::TimedOut, EndKind::TimedOut, L"timedout", L"#e8901a"},
    {EndColumn::Interrupted, EndKind::Interrupted, L"interrupted", L"#8c8c8c"},
};

// A build is drawn in its column's colour; what has none of its own (a build
// is never up to date or not run) in the failure's.
size_t ColourIndex(EndKind kind) {
    for (size_t i = 0; i < std::size(kColours); ++i) {
        if (RowOf(kind).column == kColours[i].column) return i;
    }
    return 1;
}

const Colour& ColourOf(EndKind kind) {
    return kColours[ColourIndex(kind)];
}

std::wstring LegendWord(const Colour& colour) {
    return RowOf(colour.named).word;
}

std::wstring Attr(const std::wstring& value) {
    return L"\"" + XmlEscaped(value, true) + L"\"";
}

std::wstring Number(double value) {
    wchar_t text[32];
    swprintf(text, 32, L"%.1f", value);
    return text;
}

std::wstring Seconds(std::uint64_t us) {
    wchar_t text[32];
    swprintf(text, 32, L"%.1f", static_cast<double>(us) / 1e6);
    return text;
}

// A step of 1, 2 or 5 times a power of ten seconds, so the axis has at most kMostTicks ticks.
double TickStep(double seconds) {
    double step = 0.1;
    for (;;) {
        for (double factor : {1.0, 2.0, 5.0}) {
            if (seconds / (step * factor) <= kMostTicks) return step * factor;
        }
        step *= 10;
    }
}

class Drawing {
public:
    explicit Drawing(std::uint64_t endUs) : endUs_(std::max<std::uint64_t>(endUs, 1)) {}

    double X(std::uint64_t us) const {
        return kLabelWidth + static_cast<double>(std::min(us, endUs_)) * kPlotWidth / static_cast<double>(endUs_);
    }

    // The time axis under rows rows, with a grid line at each tick.
    std::wstring Axis(int rows) const {
        const int bottom = rows * kRowHeight;
        const double seconds = static_cast<double>(endUs_) / 1e6;
        const double step = TickStep(seconds);
        std::wstring svg = L"<g class=\"axis\">";
        for (int i = 0; i * step <= seconds + 1e-9; ++i) {
            const std::uint64_t us = static_cast<std::uint64_t>(i * step * 1e6 + 0.5);
            const std::wstring x = Number(X(us));
            svg += L"<line x1=\"" + x + L"\" y1=\"0\" x2=\"" + x + L"\" y2=\"" + std::to_wstring(bottom + 4) +
                   L"\"/><text x=\"" + x + L"\" y=\"" + std::to_wstring(bottom + 18) +
                   L"\" text-anchor=\"middle\">" + Number(i * step) + L"</text>";
        }
        svg += L"<text x=\"" + std::to_wstring(kLabelWidth + kPlotWidth) + L"\" y=\"" +
               std::to_wstring(bottom + 30) + L"\" text-anchor=\"end\">秒</text></g>";
        return svg;
    }

    std::wstring Bar(const TimelineBuild& build, const std::wstring& path, int row, bool inChain) const {
        const double x = X(build.startUs);
        const double width = std::max(1.0, X(build.endUs) - x);
        const int y = row * kRowHeight + (kRowHeight - kBarHeight) / 2;
        const std::wstring exitCode = build.exitCode ? ExitCodeText(*build.exitCode) : L"-";
        const std::wstring title = path + L"\n" + build.outcomeWord + L"  終了ｺｰﾄﾞ " + exitCode + L"\n" +
                                   L"開始 " + Seconds(build.startUs) + L"秒  終了 " + Seconds(build.endUs) +
                                   L"秒  (" + Seconds(build.endUs - build.startUs) + L"秒)";
        return L"<rect class=" + Attr(std::wstring(L"bar ") + ColourOf(build.ended ? build.kind : EndKind::Interrupted).className +
                                     (inChain ? L" chain" : L"")) +
               L" x=\"" + Number(x) + L"\" y=\"" + std::to_wstring(y) + L"\" width=\"" + Number(width) +
               L"\" height=\"" + std::to_wstring(kBarHeight) + L"\"><title>" + XmlEscaped(title, false) +
               L"</title></rect>" + BarLabel(path, x, width, y);
    }

private:
    // The project's file name inside its bar, where it fits (a rough width
    // per character; the title has the whole path anyway).
    static std::wstring BarLabel(const std::wstring& path, double x, double width, int y) {
        const size_t slash = path.rfind(L'\\');
        const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
        if (width < 8.0 * static_cast<double>(name.size()) + 8) return {};
        return L"<text class=\"barlabel\" x=\"" + Number(x + 4) + L"\" y=\"" + std::to_wstring(y + kBarHeight - 5) +
               L"\">" + XmlEscaped(name, false) + L"</text>";
    }

    std::uint64_t endUs_;
};

std::wstring RowLabel(const std::wstring& text, int row) {
    return L"<text class=\"label\" x=\"4\" y=\"" + std::to_wstring(row * kRowHeight + kRowHeight / 2 + 5) +
           L"\">" + XmlEscaped(text, false) + L"</text>";
}

std::wstring SvgOpen(int rows, const std::wstring& label) {
    const int height = rows * kRowHeight + kAxisHeight + 10;
    const int width = kLabelWidth + kPlotWidth + kRightMargin;
    return L"<svg xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" aria-label=" + Attr(label) +
           L" width=\"" + std::to_wstring(width) + L"\" height=\"" + std::to_wstring(height) +
           L"\" viewBox=\"0 0 " + std::to_wstring(width) + L" " + std::to_wstring(height) + L"\">";
}

std::wstring Legend() {
    std::wstring html = L"<ul class=\"legend\">";
    for (const Colour& colour : kColours) {
        html += L"<li><span class=\"swatch\" style=\"background:" + std::wstring(colour.fill) + L"\"></span>" +
                LegendWord(colour) + L"</li>";
    }
    return html + L"<li><span class=\"swatch framed\"></span>ﾊﾞｯﾁの長さを決めた連鎖</li></ul>";
}

std::wstring Style() {
    std::wstring css =
        L"body{font-family:\"MS UI Gothic\",\"Meiryo\",sans-serif;margin:16px;color:#222}"
        L"h1{font-size:18px}h2{font-size:15px;margin-top:20px}"
        L".legend{list-style:none;padding:0;margin:8px 0}.legend li{display:inline-block;margin-right:16px}"
        L".swatch{display:inline-block;width:14px;height:14px;margin-right:4px;vertical-align:middle;"
        L"border:1px solid #555}.swatch.framed{border:2px solid #1a3d8f;background:#fff}"
        L"svg{display:block;background:#fafafa;border:1px solid #ccc;margin-bottom:8px}"
        L"svg text{font-size:12px;fill:#333}.axis line{stroke:#ddd}svg text.barlabel{fill:#fff;pointer-events:none}"
        L".lane{fill:#f0f0f0}.frame{fill:none;stroke:#1a3d8f;stroke-width:2}"
        L".bar{stroke:#fff;stroke-width:1}.bar.chain{stroke:#1a3d8f;stroke-width:2}"
        L"table{border-collapse:collapse}td,th{border:1px solid #ccc;padding:2px 8px;text-align:left;"
        L"white-space:nowrap}";
    for (const Colour& colour : kColours) css += std::wstring(L".") + colour.className + L"{fill:" + colour.fill + L"}";
    return css;
}

}  // namespace

std::wstring TimelinePagePath(const std::wstring& recordPath) {
    const size_t dot = recordPath.rfind(L'.');
    const size_t slash = recordPath.rfind(L'\\');
    const bool hasExtension = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash);
    return (hasExtension ? recordPath.substr(0, dot) : recordPath) + L".html";
}

std::optional<std::wstring> LatestTimelinePage(const std::wstring& folder) {
    const std::optional<std::wstring> record = LatestBatchRecord(folder);
    if (!record) return std::nullopt;
    std::wstring page = TimelinePagePath(*record);
    const DWORD attributes = GetFileAttributesW(page.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
    return page;
}

std::string TimelinePage(const BatchTimeline& timeline, const std::vector<BatchProject>& projects,
                         const std::wstring& title) {
    auto pathOf = [&](size_t project) {
        return project < projects.size() ? projects[project].fullPath : std::wstring();
    };
    const Drawing drawing(timeline.endUs);
    const std::vector<size_t> chain = LongestChain(timeline);
    std::vector<bool> inChain(timeline.builds.size(), false);
    for (size_t build : chain) inChain[build] = true;

    size_t counts[std::size(kColours)] = {};
    for (const TimelineBuild& build : timeline.builds) {
        if (build.ended) ++counts[ColourIndex(build.kind)];
    }

    std::wstring page =
        L"<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"ja\" xml:lang=\"ja\">\n<head>\n"
        L"<meta charset=\"UTF-8\"/>\n<title>" +
        XmlEscaped(L"ﾋﾞﾙﾄﾞの経過 " + title, false) + L"</title>\n<style>" + Style() +
        L"</style>\n</head>\n<body>\n<h1>" + XmlEscaped(L"ﾋﾞﾙﾄﾞの経過 " + title, false) + L"</h1>\n<p>" +
        L"所要 " + Seconds(timeline.endUs) + L"秒、ﾚｰﾝ " + std::to_wstring(std::max(timeline.lanes, 1)) +
        L"、ﾋﾞﾙﾀﾞを起動したﾌﾟﾛｼﾞｪｸﾄ " + std::to_wstring(timeline.builds.size());
    for (size_t i = 0; i < std::size(kColours); ++i) {
        if (counts[i] > 0) page += L"、" + LegendWord(kColours[i]) + L" " + std::to_wstring(counts[i]);
    }
    if (!timeline.marks.empty())
        page += L"、ﾋﾞﾙﾀﾞなしで決まったﾌﾟﾛｼﾞｪｸﾄ " + std::to_wstring(timeline.marks.size());
    page += L"。棒にﾏｳｽを重ねると、ﾌﾟﾛｼﾞｪｸﾄのﾊﾟｽと結果と時刻が出ます。</p>\n" + Legend() + L"\n";

    // The lanes.
    const int lanes = std::max(timeline.lanes, 1);
    page += SvgOpen(lanes, L"ﾚｰﾝごとのﾋﾞﾙﾄﾞ");
    for (int lane = 0; lane < lanes; ++lane) {
        page += L"<rect class=\"lane\" x=\"" + std::to_wstring(kLabelWidth) + L"\" y=\"" +
                std::to_wstring(lane * kRowHeight + 2) + L"\" width=\"" + std::to_wstring(kPlotWidth) +
                L"\" height=\"" + std::to_wstring(kRowHeight - 4) + L"\"/>" +
                RowLabel(L"ﾚｰﾝ " + std::to_wstring(lane + 1), lane);
    }
    page += drawing.Axis(lanes);
    for (size_t i = 0; i < timeline.builds.size(); ++i) {
        const TimelineBuild& build = timeline.builds[i];
        page += drawing.Bar(build, pathOf(build.project), build.lane - 1, inChain[i]);
    }
    page += L"</svg>\n";

    // The chain that decided the batch's length, on the same time axis.
    page += L"<h2>ﾊﾞｯﾁの長さを決めた連鎖</h2>\n";
    if (chain.empty()) {
        page += L"<p>ﾋﾞﾙﾀﾞを起動したﾌﾟﾛｼﾞｪｸﾄはありません。</p>\n";
    } else {
        page += SvgOpen(1, L"ﾊﾞｯﾁの長さを決めた連鎖");
        page += L"<rect class=\"frame\" x=\"" + std::to_wstring(kLabelWidth - 2) + L"\" y=\"1\" width=\"" +
                std::to_wstring(kPlotWidth + 4) + L"\" height=\"" + std::to_wstring(kRowHeight - 2) + L"\"/>" +
                RowLabel(L"連鎖", 0) + drawing.Axis(1);
        for (size_t build : chain) page += drawing.Bar(timeline.builds[build], pathOf(timeline.builds[build].project), 0, false);
        page += L"</svg>\n<table>\n<tr><th>順</th><th>ﾌﾟﾛｼﾞｪｸﾄ</th><th>結果</th><th>開始 (秒)</th><th>終了 (秒)</th></tr>\n";
        for (size_t i = 0; i < chain.size(); ++i) {
            const TimelineBuild& build = timeline.builds[chain[i]];
            page += L"<tr><td>" + std::to_wstring(i + 1) + L"</td><td>" + XmlEscaped(pathOf(build.project), false) +
                    L"</td><td>" + XmlEscaped(build.outcomeWord, false) + L"</td><td>" + Seconds(build.startUs) +
                    L"</td><td>" + Seconds(build.endUs) + L"</td></tr>\n";
        }
        page += L"</table>\n";
    }

    // What needed no builder, in the order it was decided.
    if (!timeline.marks.empty()) {
        page += L"<h2>ﾋﾞﾙﾀﾞなしで決まったﾌﾟﾛｼﾞｪｸﾄ</h2>\n<table>\n<tr><th>時刻 (秒)</th><th>結果</th><th>ﾌﾟﾛｼﾞｪｸﾄ</th></tr>\n";
        for (const TimelineMark& mark : timeline.marks) {
            const std::wstring word = mark.reason.empty() ? mark.word : mark.word + L" (" + mark.reason + L")";
            page += L"<tr><td>" + Seconds(mark.atUs) + L"</td><td>" + XmlEscaped(word, false) + L"</td><td>" +
                    XmlEscaped(pathOf(mark.project), false) + L"</td></tr>\n";
        }
        page += L"</table>\n";
    }
    page += L"</body>\n</html>\n";
    return ToUtf8(page);
}

DWORD WriteTimelinePage(const std::wstring& recordPath, const BatchTimeline& timeline,
                        const std::vector<BatchProject>& projects, const std::wstring& title) {
    if (recordPath.empty()) return ERROR_PATH_NOT_FOUND;
    return ReplaceFileWith(TimelinePagePath(recordPath), TimelinePage(timeline, projects, title));
}

}  // namespace lumbrel
