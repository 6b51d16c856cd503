#include "batch/timeline_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string_view>

#include "batch/batch_record.h"
#include "toolkit/decimal_text.h"
#include "toolkit/encoding.h"
#include "toolkit/file_bytes.h"
#include "toolkit/paths.h"
#include "toolkit/report_text.h"

namespace lumbrel {

namespace {

// The drawings' measures, in pixels. Every drawing has the same name column
// and plot, so one time stands at the same x in all of them.
constexpr int kNameWidth = 230;
constexpr int kPlotWidth = 900;
constexpr int kRightMargin = 30;
constexpr int kLaneHeight = 26;
constexpr int kLaneBarHeight = 18;
constexpr int kRowHeight = 16;  // a row of the drawings with one build a row
constexpr int kRowBarHeight = 12;
constexpr int kAxisHeight = 26;
constexpr int kMostTicks = 10;
// The texts' sizes, as the style sets them: the estimates below use them.
constexpr double kTextPx = 12;
constexpr double kSmallTextPx = 11;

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
const Colour& ColourOf(const TimelineBuild& build) {
    const EndColumn column = RowOf(build.ended ? build.kind : EndKind::Interrupted).column;
    for (const Colour& colour : kColours) {
        if (colour.column == column) return colour;
    }
    return kColours[1];
}

std::wstring LegendWord(const Colour& colour) {
    return RowOf(colour.named).word;
}

// What the failure table lists: every end that fails the run, but not what
// waits on a failure (that is the failure's consequence, grouped below).
bool IsFailure(EndKind kind) {
    return RowOf(kind).failed;
}

// A group of projects decided without a builder, in the table's words: the
// word, and the kind's reason where it has one ("中止 (依存先が未完了)").
std::wstring GroupOf(EndKind kind) {
    std::wstring reason = EndReason(EndOfKind(kind));
    while (!reason.empty() && (reason.back() == L' ' || reason.back() == L':')) reason.pop_back();
    return RowOf(kind).word + (reason.empty() ? std::wstring() : L" (" + reason + L")");
}

std::wstring Attr(const std::wstring& value) {
    return L"\"" + XmlEscaped(value, true) + L"\"";
}

std::wstring Text(const std::wstring& value) {
    return XmlEscaped(value, false);
}

// What Text gives, appended where it goes (the page's thousands of pieces).
void AppendText(std::wstring& out, std::wstring_view value) {
    AppendXmlEscaped(out, value, false);
}

std::wstring Number(double value) {
    return OneDecimal(value);
}

std::wstring Seconds(std::uint64_t us) {
    return Number(static_cast<double>(us) / 1e6);
}

// The folder holding a path, without its final backslash, so that it is
// itself a path whose FileNameOf is the folder's name and whose ParentOf is
// one level up.
std::wstring ParentOf(const std::wstring& path) {
    const size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// A generous width of a text in the browser's fonts, in ems: no font of a
// Windows or a Linux desktop draws these characters wider, so a text that
// fits by this estimate fits on the screen.
double Ems(wchar_t c) {
    if (c >= 0xFF61 && c <= 0xFF9F) return 0.55;  // half-width katakana
    if (c >= 0x2E80) return 1.0;                  // kanji, kana, full-width forms
    if (c == L'…') return 1.0;
    if (std::wstring_view(L" .,:;'!|ijlI()[]{}`").find(c) != std::wstring_view::npos) return 0.42;
    if (std::wstring_view(L"mwMW@%&").find(c) != std::wstring_view::npos) return 1.02;
    if (c >= L'A' && c <= L'Z') return 0.8;
    return 0.68;
}

double TextWidth(const std::wstring& text, double px) {
    double ems = 0;
    for (wchar_t c : text) ems += Ems(c);
    return ems * px;
}

// The text, cut to the width with an ellipsis where it is wider; empty when
// not even that fits.
std::wstring Fitted(const std::wstring& text, double px, double width) {
    if (TextWidth(text, px) <= width) return text;
    std::wstring cut = text;
    while (!cut.empty()) {
        cut.pop_back();
        if (TextWidth(cut + L"…", px) <= width) return cut + L"…";
    }
    return {};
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

// The batch's time axis, the same for every drawing of the page.
class Axis {
public:
    explicit Axis(std::uint64_t endUs) : endUs_(std::max<std::uint64_t>(endUs, 1)) {}

    double X(std::uint64_t us) const {
        return kNameWidth + static_cast<double>(std::min(us, endUs_)) * kPlotWidth / static_cast<double>(endUs_);
    }

    // A grid line at each tick from top to bottom, its seconds on the line at
    // labelY, and the unit left of the first one, where no tick can stand.
    std::wstring Ticks(int top, int bottom, int labelY) const {
        const double seconds = static_cast<double>(endUs_) / 1e6;
        const double step = TickStep(seconds);
        const wchar_t* format = step < 1 ? L"%.1f" : L"%.0f";
        std::wstring svg = L"<g class=\"axis\">";
        for (int i = 0; i * step <= seconds + 1e-9; ++i) {
            const std::wstring x = Number(X(static_cast<std::uint64_t>(i * step * 1e6 + 0.5)));
            wchar_t label[32];
            swprintf(label, 32, format, i * step);
            svg += L"<line x1=\"" + x + L"\" y1=\"" + std::to_wstring(top) + L"\" x2=\"" + x + L"\" y2=\"" +
                   std::to_wstring(bottom) + L"\"/><text class=\"tick\" x=\"" + x + L"\" y=\"" +
                   std::to_wstring(labelY) + L"\" text-anchor=\"middle\">" + label + L"</text>";
        }
        svg += L"<text class=\"unit\" x=\"" + std::to_wstring(kNameWidth - 16) + L"\" y=\"" +
               std::to_wstring(labelY) + L"\" text-anchor=\"end\">秒</text></g>";
        return svg;
    }

private:
    std::uint64_t endUs_;
};

// What the page knows of one build besides its times.
class Builds {
public:
    Builds(const BatchTimeline& timeline, const std::vector<BatchProject>& projects)
        : timeline_(timeline), projects_(projects) {}

    const std::wstring& PathOf(size_t project) const {
        static const std::wstring none;
        return project < projects_.size() ? projects_[project].fullPath : none;
    }

    // The hold in words, with the build that held it: "共有ﾌｧｲﾙ: mPublic.OBJ (Data.vbp)".
    std::wstring HoldText(const TimelineBuild& build) const {
        std::wstring text = HoldWords(build.held);
        if (build.held.by) text += L" (" + FileNameOf(PathOf(timeline_.builds[*build.held.by].project)) + L")";
        return text;
    }

    // The bar's hover text, escaped: path, outcome, reason, times, what held it back.
    void AppendTitle(std::wstring& out, const TimelineBuild& build) const {
        AppendText(out, PathOf(build.project));
        out += L'\n';
        AppendText(out, build.outcomeWord);
        out += L"  終了ｺｰﾄﾞ ";
        if (build.exitCode) {
            AppendText(out, ExitCodeText(*build.exitCode));
        } else {
            out += L'-';
        }
        out += L'\n';
        if (!build.reason.empty()) {
            out += L"理由: ";
            AppendText(out, build.reason);
            out += L'\n';
        }
        out += L"開始 ";
        out += Seconds(build.startUs);
        out += L"秒  終了 ";
        out += Seconds(build.endUs);
        out += L"秒  (";
        out += Seconds(build.endUs - build.startUs);
        out += L"秒)";
        if (build.held.kind != HoldKind::None) {
            out += L"\n待った理由: ";
            AppendText(out, HoldText(build));
        }
    }

    void AppendBar(std::wstring& out, const Axis& axis, const TimelineBuild& build, double y, int height,
                   bool inChain) const {
        const double x = axis.X(build.startUs);
        const double width = std::max(1.0, axis.X(build.endUs) - x);
        out += L"<rect class=\"bar ";
        out += ColourOf(build).className;
        if (inChain) out += L" chain";
        out += L"\" x=\"";
        out += Number(x);
        out += L"\" y=\"";
        out += Number(y);
        out += L"\" width=\"";
        out += Number(width);
        out += L"\" height=\"";
        out += std::to_wstring(height);
        out += L"\"><title>";
        AppendTitle(out, build);
        out += L"</title></rect>";
    }

private:
    const BatchTimeline& timeline_;
    const std::vector<BatchProject>& projects_;
};

std::wstring SvgOpen(int height, const std::wstring& label) {
    const int width = kNameWidth + kPlotWidth + kRightMargin;
    return L"<svg xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" aria-label=" + Attr(label) + L" width=\"" +
           std::to_wstring(width) + L"\" height=\"" + std::to_wstring(height) + L"\" viewBox=\"0 0 " +
           std::to_wstring(width) + L" " + std::to_wstring(height) + L"\">";
}

// A row's name in the name column, cut to fit it.
void AppendRowName(std::wstring& out, const std::wstring& name, double baseline) {
    out += L"<text class=\"rowname\" x=\"4\" y=\"";
    out += Number(baseline);
    out += L"\">";
    AppendText(out, Fitted(name, kSmallTextPx, kNameWidth - 24));
    out += L"</text>";
}

// One row per lane, a bar per build, each bar's project named inside it
// where the name fits.
std::wstring LanesDrawing(const BatchTimeline& timeline, const Builds& builds, const Axis& axis,
                          const std::vector<bool>& inChain, int lanes) {
    const int bottom = lanes * kLaneHeight;
    std::wstring svg = SvgOpen(bottom + kAxisHeight, L"ﾚｰﾝごとのﾋﾞﾙﾄﾞ");
    for (int lane = 0; lane < lanes; ++lane) {
        svg += L"<rect class=\"lane\" x=\"" + std::to_wstring(kNameWidth) + L"\" y=\"" +
               std::to_wstring(lane * kLaneHeight + 2) + L"\" width=\"" + std::to_wstring(kPlotWidth) +
               L"\" height=\"" + std::to_wstring(kLaneHeight - 4) + L"\"/><text class=\"lanename\" x=\"4\" y=\"" +
               std::to_wstring(lane * kLaneHeight + kLaneHeight / 2 + 5) + L"\">ﾚｰﾝ " +
               std::to_wstring(lane + 1) + L"</text>";
    }
    svg += axis.Ticks(0, bottom + 4, bottom + 18);
    for (size_t i = 0; i < timeline.builds.size(); ++i) {
        const TimelineBuild& build = timeline.builds[i];
        const double y = (build.lane - 1) * kLaneHeight + (kLaneHeight - kLaneBarHeight) / 2.0;
        builds.AppendBar(svg, axis, build, y, kLaneBarHeight, inChain[i]);
        const double x = axis.X(build.startUs);
        const double width = axis.X(build.endUs) - x;
        const std::wstring name = FileNameOf(builds.PathOf(build.project));
        if (TextWidth(name, kSmallTextPx) + 6 <= width) {
            svg += L"<text class=\"barlabel\" x=\"";
            svg += Number(x + 3);
            svg += L"\" y=\"";
            svg += Number(y + kLaneBarHeight - 5);
            svg += L"\">";
            AppendText(svg, name);
            svg += L"</text>";
        }
    }
    return svg + L"</svg>\n";
}

// The chain, one link a row in a frame; beside each link's bar, where there
// is room, what held it back.
std::wstring ChainDrawing(const BatchTimeline& timeline, const Builds& builds, const Axis& axis,
                          const std::vector<size_t>& chain) {
    const int bottom = static_cast<int>(chain.size()) * kRowHeight + 4;
    std::wstring svg = SvgOpen(bottom + kAxisHeight, L"ﾊﾞｯﾁの長さを決めた連鎖");
    svg += L"<rect class=\"frame\" x=\"" + std::to_wstring(kNameWidth - 2) + L"\" y=\"1\" width=\"" +
           std::to_wstring(kPlotWidth + 4) + L"\" height=\"" + std::to_wstring(bottom - 1) + L"\"/>";
    svg += axis.Ticks(0, bottom + 4, bottom + 18);
    for (size_t row = 0; row < chain.size(); ++row) {
        const TimelineBuild& build = timeline.builds[chain[row]];
        const double top = 3 + static_cast<double>(row) * kRowHeight;
        AppendRowName(svg, FileNameOf(builds.PathOf(build.project)), top + kRowHeight - 4);
        builds.AppendBar(svg, axis, build, top + (kRowHeight - kRowBarHeight) / 2.0, kRowBarHeight, false);
        const std::wstring hold = HoldWords(build.held);
        if (hold.empty()) continue;
        const double width = TextWidth(hold, kSmallTextPx);
        const double start = axis.X(build.startUs);
        const double end = std::max(start + 1, axis.X(build.endUs));
        const std::wstring baseline = Number(top + kRowHeight - 4);
        if (start - 6 - width >= kNameWidth + 2) {
            svg += L"<text class=\"hold\" x=\"" + Number(start - 4) + L"\" y=\"" + baseline +
                   L"\" text-anchor=\"end\">" + Text(hold) + L"</text>";
        } else if (end + 6 + width <= kNameWidth + kPlotWidth) {
            svg += L"<text class=\"hold\" x=\"" + Number(end + 4) + L"\" y=\"" + baseline + L"\">" + Text(hold) +
                   L"</text>";
        }
    }
    return svg + L"</svg>\n";
}

// Every build a row of its own in the order they started, as trace viewers
// show them: readable however many there are. Each row is the target of the
// failure table's link to its project.
std::wstring BuildsDrawing(const BatchTimeline& timeline, const Builds& builds, const Axis& axis,
                           const std::vector<bool>& inChain) {
    const int top = kAxisHeight - 4;
    const int bottom = top + static_cast<int>(timeline.builds.size()) * kRowHeight + 4;
    std::wstring svg = SvgOpen(bottom + 2, L"ﾋﾞﾙﾄﾞごと (開始順)");
    svg += axis.Ticks(top - 4, bottom, top - 8);
    for (size_t i = 0; i < timeline.builds.size(); ++i) {
        const TimelineBuild& build = timeline.builds[i];
        const double rowTop = top + 2 + static_cast<double>(i) * kRowHeight;
        svg += L"<g id=\"b";
        svg += std::to_wstring(i);
        svg += L"\">";
        AppendRowName(svg, FileNameOf(builds.PathOf(build.project)), rowTop + kRowHeight - 4);
        builds.AppendBar(svg, axis, build, rowTop + (kRowHeight - kRowBarHeight) / 2.0, kRowBarHeight, inChain[i]);
        svg += L"</g>";
    }
    return svg + L"</svg>\n";
}

// Counts per reason, and the reason with the most (the first of equals),
// kept as counts change: a tree of the leaves' winners.
class MostWaiting {
public:
    explicit MostWaiting(size_t reasons) {
        while (size_ < std::max<size_t>(reasons, 1)) size_ *= 2;
        // A leaf with no reason behind it never wins, not even against a count of 0.
        count_.assign(2 * size_, -1);
        winner_.assign(2 * size_, 0);
        for (size_t leaf = 0; leaf < size_; ++leaf) {
            if (leaf < reasons) count_[size_ + leaf] = 0;
            winner_[size_ + leaf] = leaf;
        }
        for (size_t node = size_ - 1; node >= 1; --node) Pull(node);
    }
    void Add(size_t reason) { Change(reason, 1); }
    void Remove(size_t reason) { Change(reason, -1); }
    size_t First() const { return winner_[1]; }

private:
    void Change(size_t reason, int by) {
        size_t node = size_ + reason;
        count_[node] += by;
        for (node /= 2; node >= 1; node /= 2) Pull(node);
    }
    void Pull(size_t node) {
        const size_t left = 2 * node, right = left + 1;
        const size_t from = count_[right] > count_[left] ? right : left;
        count_[node] = count_[from];
        winner_[node] = winner_[from];
    }

    size_t size_ = 1;
    std::vector<int> count_;
    std::vector<size_t> winner_;
};

// Why lanes stood idle, measured over the records: at each moment with a lane
// free, the idle lanes are put down to what held back most of the builds that
// had not started yet (or to there being none left), and the reason with the
// most idle lane time is the one the summary gives.
std::wstring BiggestIdleReason(const BatchTimeline& timeline, const Builds& builds,
                               const std::vector<BatchProject>& projects, int lanes) {
    const std::vector<TimelineBuild>& all = timeline.builds;
    // One key per reason: the kind and what it names.
    std::map<std::wstring, size_t> keys;
    std::vector<size_t> keyOf(all.size());
    std::vector<size_t> firstWith;
    for (size_t i = 0; i < all.size(); ++i) {
        std::wstring key = std::to_wstring(static_cast<int>(all[i].held.kind)) + L"|";
        if (all[i].held.kind == HoldKind::SharedFile) key += FileNameOf(all[i].held.file);
        if (all[i].held.kind == HoldKind::Dependency && all[i].held.by)
            key += std::to_wstring(all[all[i].held.by.value()].project);
        const auto [at, added] = keys.emplace(key, keys.size());
        if (added) firstWith.push_back(i);
        keyOf[i] = at->second;
    }
    const size_t tail = keys.size();  // nothing left to start
    std::vector<std::uint64_t> laneUs(tail + 1), wallUs(tail + 1);
    std::vector<std::uint64_t> times = {0, timeline.endUs};
    for (const TimelineBuild& build : all) {
        times.push_back(build.startUs);
        times.push_back(build.endUs);
    }
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    // One sweep over the moments, not a look at every build at each of them
    // (the page is written again every second while a batch of hundreds
    // runs). A build is busy from the moment of its start to the one before
    // its end, and waits in every moment before the one of its start.
    auto momentOf = [&](std::uint64_t us) {
        return static_cast<size_t>(std::lower_bound(times.begin(), times.end(), us) - times.begin());
    };
    std::vector<int> busyFrom(times.size() + 1, 0);
    std::vector<std::vector<size_t>> startsAt(times.size());
    MostWaiting waiting(tail);
    size_t waitingCount = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        const size_t start = momentOf(all[i].startUs), end = momentOf(all[i].endUs);
        if (start < end) {
            ++busyFrom[start];
            --busyFrom[end];
        }
        if (start > 0) {
            waiting.Add(keyOf[i]);
            ++waitingCount;
            startsAt[start].push_back(keyOf[i]);
        }
    }
    int busy = 0;
    for (size_t t = 0; t + 1 < times.size(); ++t) {
        const std::uint64_t from = times[t], to = times[t + 1];
        busy += busyFrom[t];
        // Those that start at the end of this moment wait in it; those that start at its beginning no more.
        for (size_t key : startsAt[t]) {
            waiting.Remove(key);
            --waitingCount;
        }
        if (busy >= lanes) continue;
        const size_t key = waitingCount > 0 ? waiting.First() : tail;
        laneUs[key] += static_cast<std::uint64_t>(lanes - busy) * (to - from);
        wallUs[key] += to - from;
    }
    const size_t worst = static_cast<size_t>(std::max_element(laneUs.begin(), laneUs.end()) - laneUs.begin());
    if (laneUs[worst] == 0) return {};
    const long freeLanes = std::max(1L, std::lround(static_cast<double>(laneUs[worst]) / wallUs[worst]));
    std::wstring text = Seconds(wallUs[worst]) + L"秒、" + std::to_wstring(freeLanes) + L"ﾚｰﾝが空いていました: ";
    if (worst == tail) return text + L"始められるﾋﾞﾙﾄﾞが残っていませんでした (最後のﾋﾞﾙﾄﾞの終わりを待っていました)";
    const TimelineBuild& first = all[firstWith[worst]];
    size_t count = 0;
    std::map<std::wstring, size_t> folders;
    for (size_t i = 0; i < all.size(); ++i) {
        if (keyOf[i] != worst) continue;
        ++count;
        if (all[i].project < projects.size() && !projects[all[i].project].outputPath.empty())
            ++folders[FileNameOf(ParentOf(projects[all[i].project].outputPath))];
    }
    const std::wstring n = std::to_wstring(count) + L"個のﾋﾞﾙﾄﾞ";
    switch (first.held.kind) {
        case HoldKind::SharedFile: {
            std::wstring folder = FileNameOf(ParentOf(first.held.file));
            if (folder.empty() && !folders.empty())
                folder = std::max_element(folders.begin(), folders.end(), [](const auto& a, const auto& b) {
                             return a.second < b.second;
                         })->first;
            return text + (folder.empty() ? n : L"出力先 " + folder + L" の" + n) + L"が共有ﾌｧｲﾙ " +
                   FileNameOf(first.held.file) + L" を順に待ちました";
        }
        case HoldKind::Dependency:
            return text + n + L"が依存先 " + FileNameOf(builds.PathOf(all[*first.held.by].project)) +
                   L" の終わりを待ちました";
        case HoldKind::Builder:
            return text + n + L"がﾋﾞﾙﾀﾞの空きを待ちました";
        case HoldKind::None:
            break;
    }
    return text + n + L"はまだ始まっていませんでした";
}

// The folder the projects have in common: what was built, when nobody said.
// Their paths come from one search, spelled alike, so a plain comparison does.
std::wstring CommonFolder(const std::vector<BatchProject>& projects) {
    if (projects.empty()) return {};
    std::wstring common = ParentOf(projects.front().fullPath);
    for (const BatchProject& project : projects) {
        while (!common.empty() && !(project.fullPath.size() > common.size() &&
                                    project.fullPath.compare(0, common.size(), common) == 0 &&
                                    project.fullPath[common.size()] == L'\\')) {
            common = ParentOf(common);
        }
    }
    return common;
}

std::wstring Row(std::initializer_list<std::wstring> cells, const wchar_t* tag = L"td") {
    std::wstring row = L"<tr>";
    for (const std::wstring& cell : cells) row += L"<" + std::wstring(tag) + L">" + cell + L"</" + tag + L">";
    return row + L"</tr>\n";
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
        L"h1{font-size:18px;margin-bottom:2px}h2{font-size:15px;margin-top:22px}p.batch{margin-top:0;color:#666}"
        L".legend{list-style:none;padding:0;margin:8px 0}.legend li{display:inline-block;margin-right:16px}"
        L".swatch{display:inline-block;width:14px;height:14px;margin-right:4px;vertical-align:middle;"
        L"border:1px solid #555}.swatch.framed{border:2px solid #1a3d8f;background:#fff}"
        L"svg{display:block;background:#fafafa;border:1px solid #ccc;margin-bottom:8px}"
        L"svg text{font-size:12px;fill:#333}.axis line{stroke:#ddd}"
        L"svg text.barlabel,svg text.rowname,svg text.hold{font-size:11px}"
        L"svg text.barlabel{fill:#fff;pointer-events:none}svg text.hold{fill:#1a3d8f}"
        L".lane{fill:#f0f0f0}.frame{fill:none;stroke:#1a3d8f;stroke-width:2}"
        L".bar{stroke:#fff;stroke-width:1}.bar.chain{stroke:#1a3d8f;stroke-width:2}"
        L"table{border-collapse:collapse;margin-bottom:8px}td,th{border:1px solid #ccc;padding:2px 8px;"
        L"text-align:left;vertical-align:top;white-space:nowrap}table.summary th{background:#f0f0f0}"
        L"table.summary td,td.reason{white-space:normal}td.reason{color:#a01d14}details{margin:4px 0}summary{cursor:pointer}";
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

std::string TimelinePage(const BatchTimeline& recorded, const std::vector<BatchProject>& projects,
                         const std::wstring& title) {
    // A page written while the batch runs has builds that have not ended:
    // drawn up to the latest moment the timeline knows, as still running.
    BatchTimeline timeline = recorded;
    for (TimelineBuild& build : timeline.builds) {
        if (build.ended) {
            timeline.endUs = std::max(timeline.endUs, build.endUs);
        } else {
            build.outcomeWord = L"実行中";
            timeline.endUs = std::max(timeline.endUs, build.startUs);
        }
    }
    for (TimelineBuild& build : timeline.builds) {
        if (!build.ended) build.endUs = timeline.endUs;
    }
    const Builds builds(timeline, projects);
    const Axis axis(timeline.endUs);
    const std::vector<size_t> chain = LongestChain(timeline);
    std::vector<bool> inChain(timeline.builds.size(), false);
    for (size_t build : chain) inChain[build] = true;
    const int lanes = std::max({timeline.setup.lanes, timeline.lanes, 1});
    const std::wstring folder = timeline.setup.folder.empty() ? CommonFolder(projects) : timeline.setup.folder;

    // The totals as the record counts them, and what needed no builder by kind.
    BatchTotals counted;
    for (const TimelineBuild& build : timeline.builds) counted.Add(build.ended ? build.kind : EndKind::Interrupted);
    std::vector<std::pair<EndKind, std::vector<const TimelineMark*>>> groups;
    for (const TimelineMark& mark : timeline.marks) {
        counted.Add(mark.kind);
        auto at = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == mark.kind; });
        if (at == groups.end()) at = groups.insert(groups.end(), {mark.kind, {}});
        at->second.push_back(&mark);
    }
    const std::wstring totals = L"ﾌﾟﾛｼﾞｪｸﾄ " + std::to_wstring(timeline.builds.size() + timeline.marks.size()) +
                                L": " + counted.Text();

    std::uint64_t busyUs = 0;
    for (const TimelineBuild& build : timeline.builds) busyUs += build.endUs - build.startUs;

    const std::wstring heading = L"ﾋﾞﾙﾄﾞの経過: " + (folder.empty() ? title : folder);
    std::wstring page =
        L"<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"ja\" xml:lang=\"ja\">\n<head>\n"
        L"<meta charset=\"UTF-8\"/>\n<title>" +
        Text(L"ﾋﾞﾙﾄﾞの経過 " + (folder.empty() ? title : FileNameOf(folder) + L" (" + title + L")")) +
        L"</title>\n<style>" + Style() + L"</style>\n</head>\n<body>\n<h1>" + Text(heading) +
        L"</h1>\n<p class=\"batch\">" + Text(title) + L"</p>\n";

    // The summary: what was built, how, and what the time went to.
    page += L"<table class=\"summary\">\n";
    auto summaryRow = [&](const std::wstring& name, const std::wstring& value) {
        page += L"<tr><th>" + name + L"</th><td>" + Text(value) + L"</td></tr>\n";
    };
    if (!folder.empty()) summaryRow(L"ﾌｫﾙﾀﾞ", folder);
    if (!timeline.setup.builder.empty()) summaryRow(L"ﾋﾞﾙﾀﾞ", timeline.setup.builder);
    summaryRow(L"ﾚｰﾝと設定", std::to_wstring(lanes) + L"ﾚｰﾝ" +
                                 (timeline.setup.options.empty() ? L"" : L"、" + timeline.setup.options));
    summaryRow(L"結果", totals);
    summaryRow(L"所要", Seconds(timeline.endUs) + L"秒");
    if (!timeline.builds.empty()) {
        const double busy = 100.0 * static_cast<double>(busyUs) /
                            (static_cast<double>(lanes) * static_cast<double>(std::max<std::uint64_t>(timeline.endUs, 1)));
        wchar_t percent[16];
        swprintf(percent, 16, L"%.0f %%", std::min(busy, 100.0));
        summaryRow(L"ﾚｰﾝの稼働率", percent);
        if (const std::wstring idle = BiggestIdleReason(timeline, builds, projects, lanes); !idle.empty())
            summaryRow(L"ﾚｰﾝが空いた一番の理由", idle);
        std::map<std::wstring, size_t> links;
        for (size_t build : chain) {
            const std::wstring words = HoldWords(timeline.builds[build].held);
            if (!words.empty()) ++links[words];
        }
        std::wstring kinds;
        for (const auto& [words, count] : links) kinds += (kinds.empty() ? L" (" : L"、") + words + L" " + std::to_wstring(count);
        summaryRow(L"ﾊﾞｯﾁの長さを決めた連鎖", std::to_wstring(chain.size()) + L"個のﾋﾞﾙﾄﾞ" + (kinds.empty() ? L"" : kinds + L")"));
    }
    page += L"</table>\n";

    // Failures: each with its reason, linked to its row in the drawing of every build.
    std::vector<std::pair<std::uint64_t, std::wstring>> failures;
    for (size_t i = 0; i < timeline.builds.size(); ++i) {
        const TimelineBuild& build = timeline.builds[i];
        if (!build.ended || !IsFailure(build.kind)) continue;
        const std::wstring reason =
            build.reason.empty() ? L"終了ｺｰﾄﾞ " + (build.exitCode ? ExitCodeText(*build.exitCode) : L"-") : build.reason;
        failures.emplace_back(build.endUs, L"<tr><td><a href=\"#b" + std::to_wstring(i) + L"\">" +
                                               Text(builds.PathOf(build.project)) + L"</a></td><td>" +
                                               Text(build.outcomeWord) + L"</td><td class=\"reason\">" + Text(reason) +
                                               L"</td><td>" + Seconds(build.endUs) + L"</td></tr>\n");
    }
    for (const TimelineMark& mark : timeline.marks) {
        if (!IsFailure(mark.kind)) continue;
        failures.emplace_back(mark.atUs, L"<tr><td>" + Text(builds.PathOf(mark.project)) + L"</td><td>" +
                                             Text(mark.word) + L"</td><td class=\"reason\">" + Text(mark.reason) +
                                             L"</td><td>" + Seconds(mark.atUs) + L"</td></tr>\n");
    }
    std::stable_sort(failures.begin(), failures.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    page += L"<h2>失敗したﾌﾟﾛｼﾞｪｸﾄ (" + std::to_wstring(failures.size()) + L")</h2>\n";
    if (failures.empty()) {
        page += L"<p>失敗したﾌﾟﾛｼﾞｪｸﾄはありません。</p>\n";
    } else {
        page += L"<table class=\"failures\">\n" + Row({L"ﾌﾟﾛｼﾞｪｸﾄ", L"結果", L"理由", L"終了 (秒)"}, L"th");
        for (const auto& failure : failures) page += failure.second;
        page += L"</table>\n";
    }

    // What needed no builder, a folded group per kind with its count.
    if (!groups.empty()) {
        page += L"<h2>ﾋﾞﾙﾀﾞなしで決まったﾌﾟﾛｼﾞｪｸﾄ</h2>\n";
        for (const auto& [group, marks] : groups) {
            page += L"<details><summary>" + Text(GroupOf(group)) + L" " + std::to_wstring(marks.size()) +
                    L"</summary>\n<table>\n" + Row({L"時刻 (秒)", L"ﾌﾟﾛｼﾞｪｸﾄ", L"理由"}, L"th");
            for (const TimelineMark* mark : marks) {
                page += Row({Seconds(mark->atUs), Text(builds.PathOf(mark->project)), Text(mark->reason)});
            }
            page += L"</table></details>\n";
        }
    }

    if (timeline.builds.empty()) {
        page += L"<p>ﾋﾞﾙﾀﾞを起動したﾌﾟﾛｼﾞｪｸﾄはありません。</p>\n</body>\n</html>\n";
        return ToUtf8(page);
    }

    page += L"<h2>ﾚｰﾝ</h2>\n" + Legend() + L"\n<p>棒にﾏｳｽを重ねると、ﾌﾟﾛｼﾞｪｸﾄのﾊﾟｽ、結果と理由、時刻、待った理由が出ます。</p>\n";
    page += LanesDrawing(timeline, builds, axis, inChain, lanes);

    // The chain that decided the batch's length, on the same time axis, and
    // for each link what held it back.
    page += L"<h2>ﾊﾞｯﾁの長さを決めた連鎖</h2>\n" + ChainDrawing(timeline, builds, axis, chain);
    page += L"<table class=\"chain\">\n" +
            Row({L"順", L"ﾌﾟﾛｼﾞｪｸﾄ", L"結果", L"開始 (秒)", L"終了 (秒)", L"待った理由"}, L"th");
    for (size_t i = 0; i < chain.size(); ++i) {
        const TimelineBuild& build = timeline.builds[chain[i]];
        page += Row({std::to_wstring(i + 1), Text(builds.PathOf(build.project)), Text(build.outcomeWord),
                     Seconds(build.startUs), Seconds(build.endUs),
                     build.held.kind == HoldKind::None ? std::wstring(L"ﾊﾞｯﾁの開始") : Text(builds.HoldText(build))});
    }
    page += L"</table>\n";

    page += L"<h2>ﾋﾞﾙﾄﾞごと (開始順)</h2>\n" + BuildsDrawing(timeline, builds, axis, inChain);
    page += L"</body>\n</html>\n";
    return ToUtf8(page);
}

DWORD WriteTimelinePage(const std::wstring& recordPath, const BatchTimeline& timeline,
                        const std::vector<BatchProject>& projects, const std::wstring& title) {
    if (recordPath.empty()) return ERROR_PATH_NOT_FOUND;
    return ReplaceFileWith(TimelinePagePath(recordPath), TimelinePage(timeline, projects, title));
}

}  // namespace lumbrel
