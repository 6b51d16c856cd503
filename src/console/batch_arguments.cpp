#include "console/batch_arguments.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cwctype>
#include <iterator>

#include "settings/program_settings.h"

namespace lumbrel {

namespace {

// How a row takes its value.
enum class Takes {
    Directory,  // the argument that is no switch
    Nothing,    // a switch alone
    Value,      // the next argument, unless it names a switch of ours
    Help,       // asks for the usage and nothing else
    Two,        // the next two arguments, given to the setter with a line end between them
};

// What is wrong with the value, or empty when it was taken. `again`: the row
// was given before (only the directory's row sees that; the others are
// refused by the parser unless they are `repeats`).
using Setter = std::wstring (*)(BatchArguments& into, const std::wstring& value, bool again);

// One argument of the command line: everything about it is here, and the
// parser and the usage read nothing else.
struct SwitchRow {
    // Its names without "/" or "-", in lower case; none for the directory.
    std::array<const wchar_t*, 3> names;
    Takes takes;
    // The switch with the form of its value: the messages' and the usage's.
    const wchar_t* form;
    Setter set;
    // The usage's lines for it (a new line per "\n"); nullptr where the row
    // before it speaks for both.
    const wchar_t* usage;
    // In the usage, where the form alone would not say it all.
    const wchar_t* label = nullptr;
    bool repeats = false;
};

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// A word of two, in any letter case: the first gives false, the second true.
std::optional<bool> Choice(const std::wstring& value, const wchar_t* whenFalse, const wchar_t* whenTrue) {
    const std::wstring word = Lower(value);
    if (word == whenTrue) return true;
    if (word == whenFalse) return false;
    return std::nullopt;
}

// Decimal digits only: no sign, no spaces, and no more than `most`.
std::optional<unsigned long long> Digits(const std::wstring& value, size_t longest, unsigned long long most) {
    if (value.empty() || value.size() > longest) return std::nullopt;
    unsigned long long number = 0;
    for (wchar_t c : value) {
        if (c < L'0' || c > L'9') return std::nullopt;
        number = number * 10 + static_cast<unsigned>(c - L'0');
    }
    if (number > most) return std::nullopt;
    return number;
}

// One folder's name: no path, and nothing the file system cannot hold in a name.
bool IsFolderName(const std::wstring& name) {
    return !name.empty() && name.find_first_of(L"\\/:<>\"|") == std::wstring::npos;
}

std::wstring SetDirectory(BatchArguments& into, const std::wstring& value, bool again) {
    // SplitCommandLine gives "C:\Work Files\" its backslash back; a quote
    // left inside took a backslash before it for an escape.
    if (value.find(L'"') != std::wstring::npos) {
        return L"ﾃﾞｨﾚｸﾄﾘに \" が含まれています: " + value +
               L"。\" の直前の \\ を外すか \\\\ にしてください (\"C:\\Work Files\" のように)。";
    }
    if (again) {
        return L"ﾃﾞｨﾚｸﾄﾘが2つ指定されています: " + into.directory + L" と " + value +
               L"。1つだけ指定してください (空白を含むﾊﾟｽは \"\" で囲みます)。";
    }
    into.directory = value;
    return {};
}

std::wstring SetBuilder(BatchArguments& into, bool use32) {
    if (into.use32) return L"/make32 と /make16 は一緒に指定できません。どちらか一方を指定してください。";
    into.use32 = use32;
    return {};
}

constexpr SwitchRow kRows[] = {
    {{L"make32"}, Takes::Nothing, L"/make32",
     [](BatchArguments& into, const std::wstring&, bool) { return SetBuilder(into, true); },
     L"32ﾋﾞｯﾄ版 (VB32.EXE) か 16ﾋﾞｯﾄ版 (VB.EXE) でﾋﾞﾙﾄﾞする", L"/make32, /make16"},
    {{L"make16"}, Takes::Nothing, L"/make16",
     [](BatchArguments& into, const std::wstring&, bool) { return SetBuilder(into, false); }, nullptr},
    {{}, Takes::Directory, L"DIRECTORY", SetDirectory, L"VBPﾌｧｲﾙを探すﾃﾞｨﾚｸﾄﾘ", nullptr, true},
    {{L"scope"}, Takes::Value, L"/scope 0|1|2",
     [](BatchArguments& into, const std::wstring& value, bool) -> std::wstring {
         const std::optional<unsigned long long> scope = Digits(value, 1, 2);
         if (!scope) {
             return L"/scope の値 " + value +
                    L" は使えません。0 (ｶﾚﾝﾄ + 全ｻﾌﾞﾃﾞｨﾚｸﾄﾘ)、1 (ｶﾚﾝﾄ + 直下のｻﾌﾞﾃﾞｨﾚｸﾄﾘ)、"
                    L"2 (ｶﾚﾝﾄのみ) のどれかを指定してください。";
         }
         into.scope = static_cast<int>(*scope);
         return {};
     },
     L"0: ｶﾚﾝﾄ + 全ｻﾌﾞﾃﾞｨﾚｸﾄﾘ (既定)、1: ｶﾚﾝﾄ + 直下のｻﾌﾞﾃﾞｨﾚｸﾄﾘ、2: ｶﾚﾝﾄのみ"},
    {{L"junit"}, Takes::Value, L"/junit FILE",
     [](BatchArguments& into, const std::wstring& value, bool) {
         into.junitPath = value;
         return std::wstring();
     },
     L"JUnit XML のﾚﾎﾟｰﾄを FILE に書く"},
    {{L"log"}, Takes::Value, L"/log FILE",
     [](BatchArguments& into, const std::wstring& value, bool) {
         into.logPath = value;
         return std::wstring();
     },
     L"ﾋﾞﾙﾄﾞﾛｸﾞを FILE にも書く"},
    {{L"trace"}, Takes::Value, L"/trace FILE",
     [](BatchArguments& into, const std::wstring& value, bool) {
         into.tracePath = value;
         return std::wstring();
     },
     L"ﾋﾞﾙﾄﾞの経過を Chrome ﾄﾚｰｽ (JSON) で FILE に書く (Perfetto などで開ける)"},
    // No more seconds than the wait's millisecond count can hold.
    {{L"timeout"}, Takes::Value, L"/timeout SECONDS",
     [](BatchArguments& into, const std::wstring& value, bool) -> std::wstring {
         const std::optional<unsigned long long> seconds = Digits(value, 10, kMostTimeLimitSeconds);
         if (!seconds) {
             return L"/timeout の値 " + value + L" は秒数として使えません。0 (時間制限なし) から " +
                    std::to_wstring(kMostTimeLimitSeconds) + L" までの整数を指定してください。";
         }
         into.timeoutSeconds = static_cast<unsigned>(*seconds);
         return {};
     },
     L"1ﾌﾟﾛｼﾞｪｸﾄの時間制限 (0: なし)。Lumbrel.INI の値より優先"},
    {{L"capture"}, Takes::Nothing, L"/capture",
     [](BatchArguments& into, const std::wstring&, bool) {
         into.capture = true;
         return std::wstring();
     },
     L"ﾋﾞﾙﾀﾞのｴﾗｰ内容 (/OUT) を記録する。Lumbrel.INI の値より優先"},
    {{L"exclude"}, Takes::Value, L"/exclude NAME",
     [](BatchArguments& into, const std::wstring& value, bool) -> std::wstring {
         if (!IsFolderName(value)) {
             return L"/exclude の値 " + value +
                    L" はﾌｫﾙﾀﾞ名ではありません。ﾊﾟｽではなくﾌｫﾙﾀﾞの名前を1つ指定してください "
                    L"(* と ? が使えます。複数なら /exclude を繰り返します)。";
         }
         into.excludedFolders.push_back(value);
         return {};
     },
     L"名前が NAME のﾌｫﾙﾀﾞは一覧にも検索にも入れない (* と ? が使える。何度でも)", nullptr, true},
    {{L"list"}, Takes::Nothing, L"/list",
     [](BatchArguments& into, const std::wstring&, bool) {
         into.listOnly = true;
         return std::wstring();
     },
     L"ﾋﾞﾙﾄﾞするﾌﾟﾛｼﾞｪｸﾄを1行に1つ表示するだけで、ﾋﾞﾙﾄﾞはしない\n"
     L"(/make32 も /make16 も不要)"},
    {{L"order"}, Takes::Value, L"/order list|deps",
     [](BatchArguments& into, const std::wstring& value, bool) -> std::wstring {
         into.dependencyOrder = Choice(value, L"list", L"deps");
         if (!into.dependencyOrder) {
             return L"/order の値 " + value +
                    L" は使えません。list (一覧の順) か deps (依存関係の順) を指定してください。";
         }
         return {};
     },
     L"list: 一覧の順、deps: 依存関係の順にﾋﾞﾙﾄﾞする。Lumbrel.INI の値より優先"},
    {{L"changed"}, Takes::Nothing, L"/changed",
     [](BatchArguments& into, const std::wstring&, bool) {
         into.skipUpToDate = true;
         return std::wstring();
     },
     L"最新のﾌﾟﾛｼﾞｪｸﾄはﾋﾞﾙﾄﾞしない。Lumbrel.INI の値より優先"},
    {{L"refs"}, Takes::Value, L"/refs check|ignore",
     [](BatchArguments& into, const std::wstring& value, bool) -> std::wstring {
         into.checkReferences = Choice(value, L"ignore", L"check");
         if (!into.checkReferences) {
             return L"/refs の値 " + value +
                    L" は使えません。check (参照を出力と照合する) か ignore (照合しない) を"
                    L"指定してください。";
         }
         return {};
     },
     L"check: 依存関係の順のとき、参照 (LIBID とﾊﾞｰｼﾞｮﾝ) を依存先の出力と照合し、\n"
     L"一致しないﾌﾟﾛｼﾞｪｸﾄはﾋﾞﾙﾄﾞしない (既定)、ignore: 照合しない。Lumbrel.INI の値より優先"},
    {{L"jobs"}, Takes::Value, L"/jobs N",
     [](BatchArguments& into, const std::wstring& value, bool) -> std::wstring {
         const std::optional<unsigned long long> jobs = Digits(value, 2, kMaxParallelBuilds);
         if (!jobs || *jobs < 1) return L"/jobs の値 " + value + L" は使えません。1 から 16 までの整数を指定してください。";
         into.jobs = static_cast<int>(*jobs);
         return {};
     },
     L"同時にﾋﾞﾙﾄﾞする数 (1-16)。Lumbrel.INI の値より優先"},
    {{L"dialogs"}, Takes::Value, L"/dialogs end|wait",
     [](BatchArguments& into, const std::wstring& value, bool) -> std::wstring {
         const std::optional<bool> wait = Choice(value, L"end", L"wait");
         if (!wait) {
             return L"/dialogs の値 " + value +
                    L" は使えません。end (ﾀﾞｲｱﾛｸﾞで止まったﾋﾞﾙﾀﾞを終了する) か wait (待ち続ける) "
                    L"を指定してください。";
         }
         into.waitOnDialogs = *wait;
         return {};
     },
     L"end: ﾀﾞｲｱﾛｸﾞで止まったﾋﾞﾙﾀﾞを終了して異常終了にする (既定)、wait: 待ち続ける"},
    {{L"plan"}, Takes::Nothing, L"/plan",
     [](BatchArguments& into, const std::wstring&, bool) {
         into.planOnly = true;
         return std::wstring();
     },
     L"ﾋﾞﾙﾄﾞの順と依存先、循環参照、同じ名前の出力を表示するだけで、ﾋﾞﾙﾄﾞはしない\n"
     L"(/make32 も /make16 も不要)。参照を照合するときは、今ある出力と一致しない参照と、\n"
     L"自分の出力を互換ﾌｧｲﾙにしたﾊﾞｲﾅﾘ互換のﾌﾟﾛｼﾞｪｸﾄも表示する"},
    {{L"only"}, Takes::Value, L"/only LIST",
     [](BatchArguments& into, const std::wstring& value, bool) -> std::wstring {
         if (value == L"@") return L"/only @ の後にﾌｧｲﾙ名がありません。/only @FILE の形で指定してください。";
         into.only = value;
         return {};
     },
     L"LIST のﾌﾟﾛｼﾞｪｸﾄだけをﾋﾞﾙﾄﾞする (DIRECTORY からの相対ﾊﾟｽを ; で区切る。@FILE なら\n"
     L"FILE の1行に1つ)。依存関係はﾂﾘｰ全体から読み、LIST の外のﾌﾟﾛｼﾞｪｸﾄの出力はあるものとする"},
    {{L"register"}, Takes::Nothing, L"/register",
     [](BatchArguments& into, const std::wstring&, bool) {
         into.registerOutputs = true;
         return std::wstring();
     },
     L"最初のﾋﾞﾙﾄﾞの前に、/only の外のﾌﾟﾛｼﾞｪｸﾄの出力のうち型ﾗｲﾌﾞﾗﾘで参照されるものを登録する\n"
     L"(DLL と OCX は regsvr32 /s、ActiveX EXE は /regserver、型ﾗｲﾌﾞﾗﾘは LoadTypeLibEx)"},
    {{L"pipeline"}, Takes::Two, L"/pipeline gitlab|github|azure FILE",
     [](BatchArguments& into, const std::wstring& value, bool) -> std::wstring {
         const size_t split = value.find(L'\n');
         const std::wstring engine = Lower(value.substr(0, split)), file = value.substr(split + 1);
         if (engine != L"gitlab" && engine != L"github" && engine != L"azure") {
             return L"/pipeline の値 " + value.substr(0, split) +
                    L" は使えません。gitlab、github、azure のどれかとﾌｧｲﾙ名を指定してください。";
         }
         into.pipelineEngine = engine;
         into.pipelineFile = file;
         return {};
     },
     L"ﾂﾘｰを複数のｴｰｼﾞｪﾝﾄのｼﾞｮﾌﾞに分けた CI のﾊﾟｲﾌﾟﾗｲﾝを FILE に書くだけで、ﾋﾞﾙﾄﾞはしない\n"
     L"(gitlab: 子ﾊﾟｲﾌﾟﾗｲﾝ、github: GitHub Actions、azure: Azure Pipelines)"},
    {{L"agents"}, Takes::Value, L"/agents K",
     [](BatchArguments& into, const std::wstring& value, bool) -> std::wstring {
         const std::optional<unsigned long long> agents = Digits(value, 3, kMostAgents);
         if (!agents || *agents < 1)
             return L"/agents の値 " + value + L" は使えません。1 から " + std::to_wstring(kMostAgents) +
                    L" までの整数を指定してください。";
         into.agents = static_cast<int>(*agents);
         return {};
     },
     L"/pipeline: ｴｰｼﾞｪﾝﾄの数 (既定 1)。各ｴｰｼﾞｪﾝﾄは /jobs N の数ずつ同時にﾋﾞﾙﾄﾞする"},
    {{L"job-overhead"}, Takes::Value, L"/job-overhead SECONDS",
     [](BatchArguments& into, const std::wstring& value, bool) -> std::wstring {
         const std::optional<unsigned long long> seconds = Digits(value, 5, 86400);
         if (!seconds) return L"/job-overhead の値 " + value + L" は使えません。0 から 86400 までの秒数を指定してください。";
         into.jobOverheadSeconds = static_cast<unsigned>(*seconds);
         return {};
     },
     L"/pipeline: ｼﾞｮﾌﾞ1つごとのｴｰｼﾞｪﾝﾄの起動と成果物の転送の秒数 (既定 60)"},
    {{L"tags"}, Takes::Value, L"/tags LIST",
     [](BatchArguments& into, const std::wstring& value, bool) -> std::wstring {
         into.tags.clear();
         for (size_t start = 0; start <= value.size();) {
             size_t end = value.find(L',', start);
             if (end == std::wstring::npos) end = value.size();
             const std::wstring tag = value.substr(start, end - start);
             if (tag.empty() || tag.find_first_of(L" \t'\"") != std::wstring::npos)
                 return L"/tags の値 " + value + L" は使えません。空白を含まない名前を , で区切って指定してください。";
             into.tags.push_back(tag);
             start = end + 1;
         }
         return {};
     },
     L"/pipeline: ﾗﾝﾅｰのﾀｸﾞ (GitLab)、runs-on のﾗﾍﾞﾙ (GitHub)、ｴｰｼﾞｪﾝﾄ ﾌﾟｰﾙと demands (Azure)。, で区切る"},
    {{L"durations"}, Takes::Value, L"/durations TRACE",
     [](BatchArguments& into, const std::wstring& value, bool) {
         into.durationTraces.push_back(value);
         return std::wstring();
     },
     L"/pipeline: 前の実行の /trace のﾌｧｲﾙからﾋﾞﾙﾄﾞ時間を読む (何度でも。ないものは同じ時間とする)", nullptr,
     true},
    {{L"?", L"h", L"help"}, Takes::Help, L"/?", nullptr, L"この使い方を表示する", L"/?, /h, -h, --help"},
};

// The forms of the whole command, in the order a user writes them; each
// argument's own lines follow from its row.
constexpr wchar_t kForms[] =
    L"使い方: LumbrelBatch.exe /make32|/make16 DIRECTORY [/scope 0|1|2] [/junit FILE] [/log FILE]\n"
    L"                         [/timeout SECONDS] [/capture] [/exclude NAME]... [/list]\n"
    L"                         [/order list|deps] [/changed] [/refs check|ignore] [/jobs N] [/plan]\n"
    L"                         [/trace FILE] [/dialogs end|wait]\n"
    L"                         [/only LIST] [/register]\n"
    L"        LumbrelBatch.exe /list|/plan DIRECTORY [/scope 0|1|2] [/exclude NAME]...\n"
    L"                         [/order list|deps] [/changed] [/refs check|ignore]\n"
    L"        LumbrelBatch.exe /pipeline gitlab|github|azure FILE /make32|/make16 DIRECTORY [/agents K]\n"
    L"                         [/jobs N] [/job-overhead SECONDS] [/tags LIST] [/durations TRACE]...\n"
    L"                         [/scope 0|1|2] [/exclude NAME]... [/order list|deps] [/changed] ...\n";

constexpr wchar_t kUsageEnd[] =
    L"  ｽｲｯﾁは大文字小文字を区別せず、/ の代わりに - でもよい\n"
    L"終了ｺｰﾄﾞ: 0 全て正常終了、1 異常終了・時間切れ・参照の不一致あり、2 引数・ﾃﾞｨﾚｸﾄﾘ・ﾋﾞﾙﾀﾞ・ﾌﾟﾛｼﾞｪｸﾄの誤り、\n"
    L"          130 Ctrl+C か Ctrl+Break による停止\n";

// A row's label stands in a column this wide after two blanks; its text, and
// every further line of it, starts after.
constexpr size_t kLabelWidth = 19;

std::wstring Usage() {
    std::wstring usage = kForms;
    for (const SwitchRow& row : kRows) {
        if (!row.usage) continue;
        std::wstring label = row.label ? row.label : row.form;
        label.resize(std::max(label.size() + 1, kLabelWidth), L' ');
        usage += L"  " + label;
        for (const wchar_t* c = row.usage; *c; ++c) {
            usage += *c;
            if (*c == L'\n') usage.append(2 + kLabelWidth, L' ');
        }
        usage += L'\n';
    }
    return usage + kUsageEnd;
}

bool LooksLikeSwitch(const std::wstring& arg) {
    return arg.size() > 1 && (arg.front() == L'/' || arg.front() == L'-');
}

const SwitchRow& DirectoryRow() {
    for (const SwitchRow& row : kRows) {
        if (row.takes == Takes::Directory) return row;
    }
    std::abort();
}

// The row of a switch, or nullptr for one there is none for.
const SwitchRow* RowOf(const std::wstring& arg) {
    if (!LooksLikeSwitch(arg)) return &DirectoryRow();
    const std::wstring name = Lower(arg.substr(1));
    // The GNU form, which build scripts written for other tools pass by habit.
    const std::wstring_view asked = arg.front() == L'-' && name == L"-help" ? L"help" : std::wstring_view(name);
    for (const SwitchRow& row : kRows) {
        for (const wchar_t* known : row.names) {
            if (known && asked == known) return &row;
        }
    }
    return nullptr;
}

// Where a value belongs, only a switch of ours stands in its stead (the
// value left out): anything else is the value, also when it starts like a
// switch, as a path from the current drive's root does ("/builds/trace.txt")
// and a negative number ("-5", which the row then refuses in its own words).
bool NamesASwitch(const std::wstring& arg) {
    return LooksLikeSwitch(arg) && RowOf(arg) != nullptr;
}

bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t';
}

// What /pipeline cannot go with, and what only /pipeline takes; empty when all is well.
std::wstring PipelineConflicts(const BatchArguments& parsed) {
    if (parsed.pipelineEngine.empty()) {
        if (parsed.agents != 1 || parsed.jobOverheadSeconds != 60 || !parsed.tags.empty() ||
            !parsed.durationTraces.empty())
            return L"/agents、/job-overhead、/tags、/durations は /pipeline と一緒にだけ使えます。";
        return {};
    }
    if (parsed.listOnly || parsed.planOnly) return L"/pipeline は /list や /plan と一緒には使えません。";
    if (!parsed.junitPath.empty() || !parsed.logPath.empty() || !parsed.tracePath.empty()) {
        return L"/pipeline は何もﾋﾞﾙﾄﾞしないので /junit、/log、/trace のﾌｧｲﾙは書かれません。"
               L"各ｼﾞｮﾌﾞのﾚﾎﾟｰﾄとﾄﾚｰｽは生成されるﾊﾟｲﾌﾟﾗｲﾝが指定します。";
    }
    if (!parsed.only.empty() || parsed.registerOutputs)
        return L"/only と /register は /pipeline が各ｼﾞｮﾌﾞに書きます。/pipeline とは一緒に指定しないでください。";
    return {};
}

ParsedArguments Failure(std::wstring error) {
    return ParsedArguments{std::nullopt, std::move(error)};
}

}  // namespace

const std::wstring kBatchUsage = Usage();

ParsedArguments ParseBatchArguments(const std::vector<std::wstring>& args) {
    if (args.empty()) {
        return Failure(L"引数がありません。/make32 か /make16 と、ﾌﾟﾛｼﾞｪｸﾄのあるﾃﾞｨﾚｸﾄﾘを指定してください。");
    }
    BatchArguments parsed;
    bool seen[std::size(kRows)] = {};
    for (size_t i = 0; i < args.size(); ++i) {
        const std::wstring& arg = args[i];
        const SwitchRow* row = RowOf(arg);
        if (!row) return Failure(L"不明なｽｲｯﾁです: " + arg + L"。使えるｽｲｯﾁは下の使い方のとおりです。");
        if (row->takes == Takes::Help) return ParsedArguments{std::nullopt, std::wstring(), true};
        bool& again = seen[row - kRows];
        if (again && !row->repeats)
            return Failure(L"ｽｲｯﾁ " + arg + L" が2回指定されています。1回だけ指定してください。");

        std::wstring value = arg;
        if (row->takes == Takes::Two) {
            if (i + 2 >= args.size() || args[i + 1].empty() || args[i + 2].empty() || NamesASwitch(args[i + 1]) ||
                NamesASwitch(args[i + 2])) {
                return Failure(arg + L" の後に値が2つありません。" + row->form + L" の形で指定してください。");
            }
            value = args[i + 1] + L"\n" + args[i + 2];
            i += 2;
        } else if (row->takes == Takes::Value) {
            // The next argument, unless that is a switch itself.
            if (i + 1 >= args.size() || args[i + 1].empty() || NamesASwitch(args[i + 1])) {
                return Failure(arg + L" の後に値がありません。" + row->form + L" の形で指定してください。");
            }
            value = args[++i];
        }
        const std::wstring error = row->set(parsed, value, again);
        if (!error.empty()) return Failure(error);
        again = true;
    }

    if (!parsed.use32 && !parsed.listOnly && !parsed.planOnly) {
        return Failure(
            L"ﾋﾞﾙﾀﾞが指定されていません。/make32 か /make16 を指定してください "
            L"(ﾌﾟﾛｼﾞｪｸﾄの一覧だけなら /list、ﾋﾞﾙﾄﾞの順だけなら /plan)。");
    }
    if ((parsed.listOnly || parsed.planOnly) &&
        (!parsed.junitPath.empty() || !parsed.logPath.empty() || !parsed.tracePath.empty())) {
        const std::wstring mode = parsed.listOnly ? L"/list" : L"/plan";
        const std::wstring file = !parsed.junitPath.empty() ? L"/junit" : !parsed.logPath.empty() ? L"/log" : L"/trace";
        return Failure(mode + L" は何もﾋﾞﾙﾄﾞしないので " + file + L" のﾌｧｲﾙは書かれません。" + mode +
                       L" を外すか、" + file + L" を外してください。");
    }
    if (const std::wstring error = PipelineConflicts(parsed); !error.empty()) return Failure(error);
    if (!seen[&DirectoryRow() - kRows] || parsed.directory.empty()) {
        return Failure(L"ﾃﾞｨﾚｸﾄﾘが指定されていません。ﾋﾞﾙﾄﾞするﾌﾟﾛｼﾞｪｸﾄのあるﾃﾞｨﾚｸﾄﾘを指定してください。");
    }
    return ParsedArguments{std::move(parsed), std::wstring()};
}

std::vector<std::wstring> SplitCommandLine(std::wstring_view line) {
    size_t at = 0;
    // The program's own name: quotes group, backslashes are plain.
    for (bool quoted = false; at < line.size() && (quoted || !IsBlank(line[at])); ++at) {
        if (line[at] == L'"') quoted = !quoted;
    }
    std::vector<std::wstring> args;
    for (;;) {
        while (at < line.size() && IsBlank(line[at])) ++at;
        if (at >= line.size()) break;
        std::wstring arg;
        bool quoted = false;
        while (at < line.size() && (quoted || !IsBlank(line[at]))) {
            size_t backslashes = 0;
            while (at < line.size() && line[at] == L'\\') {
                ++backslashes;
                ++at;
            }
            if (at >= line.size() || line[at] != L'"') {
                arg.append(backslashes, L'\\');
                if (at < line.size() && (quoted || !IsBlank(line[at]))) arg += line[at++];
                continue;
            }
            // A quote after backslashes: each pair is one backslash; an odd
            // one left escapes the quote.
            arg.append(backslashes / 2, L'\\');
            const bool endsArgument = at + 1 >= line.size() || IsBlank(line[at + 1]);
            if (backslashes % 2 == 1) {
                if (quoted && endsArgument) {
                    arg += L'\\';
                    quoted = false;
                } else {
                    arg += L'"';
                }
            } else if (quoted && at + 1 < line.size() && line[at + 1] == L'"') {
                arg += L'"';  // "" inside quotes: a quote
                ++at;
            } else {
                quoted = !quoted;
            }
            ++at;
        }
        args.push_back(std::move(arg));
    }
    return args;
}

}  // namespace lumbrel
