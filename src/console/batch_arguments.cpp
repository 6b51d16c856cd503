#include "console/batch_arguments.h"

#include <cwctype>

#include "settings/program_settings.h"

namespace lumbrel {

const wchar_t kBatchUsage[] =
    L"使い方: LumbrelBatch.exe /make32|/make16 DIRECTORY [/scope 0|1|2] [/junit FILE] [/log FILE]\n"
    L"                         [/timeout SECONDS] [/capture] [/exclude NAME]... [/list]\n"
    L"                         [/order list|deps] [/changed] [/refs check|ignore] [/jobs N] [/plan]\n"
    L"                         [/trace FILE] [/dialogs end|wait]\n"
    L"        LumbrelBatch.exe /list|/plan DIRECTORY [/scope 0|1|2] [/exclude NAME]...\n"
    L"                         [/order list|deps] [/changed] [/refs check|ignore]\n"
    L"  /make32, /make16   32ﾋﾞｯﾄ版 (VB32.EXE) か 16ﾋﾞｯﾄ版 (VB.EXE) でﾋﾞﾙﾄﾞする\n"
    L"  DIRECTORY          VBPﾌｧｲﾙを探すﾃﾞｨﾚｸﾄﾘ\n"
    L"  /scope 0|1|2       0: ｶﾚﾝﾄ + 全ｻﾌﾞﾃﾞｨﾚｸﾄﾘ (既定)、1: ｶﾚﾝﾄ + 直下のｻﾌﾞﾃﾞｨﾚｸﾄﾘ、2: ｶﾚﾝﾄのみ\n"
    L"  /junit FILE        JUnit XML のﾚﾎﾟｰﾄを FILE に書く\n"
    L"  /log FILE          ﾋﾞﾙﾄﾞﾛｸﾞを FILE にも書く\n"
    L"  /trace FILE        ﾋﾞﾙﾄﾞの経過を Chrome ﾄﾚｰｽ (JSON) で FILE に書く (Perfetto などで開ける)\n"
    L"  /timeout SECONDS   1ﾌﾟﾛｼﾞｪｸﾄの時間制限 (0: なし)。Lumbrel.INI の値より優先\n"
    L"  /capture           ﾋﾞﾙﾀﾞのｴﾗｰ内容 (/OUT) を記録する。Lumbrel.INI の値より優先\n"
    L"  /exclude NAME      名前が NAME のﾌｫﾙﾀﾞは一覧にも検索にも入れない (* と ? が使える。何度でも)\n"
    L"  /list              ﾋﾞﾙﾄﾞするﾌﾟﾛｼﾞｪｸﾄを1行に1つ表示するだけで、ﾋﾞﾙﾄﾞはしない\n"
    L"                     (/make32 も /make16 も不要)\n"
    L"  /order list|deps   list: 一覧の順、deps: 依存関係の順にﾋﾞﾙﾄﾞする。Lumbrel.INI の値より優先\n"
    L"  /changed           最新のﾌﾟﾛｼﾞｪｸﾄはﾋﾞﾙﾄﾞしない。Lumbrel.INI の値より優先\n"
    L"  /refs check|ignore check: 依存関係の順のとき、参照 (LIBID とﾊﾞｰｼﾞｮﾝ) を依存先の出力と照合し、\n"
    L"                     一致しないﾌﾟﾛｼﾞｪｸﾄはﾋﾞﾙﾄﾞしない (既定)、ignore: 照合しない。Lumbrel.INI の値より優先\n"
    L"  /jobs N            同時にﾋﾞﾙﾄﾞする数 (1-16)。Lumbrel.INI の値より優先\n"
    L"  /dialogs end|wait  end: ﾀﾞｲｱﾛｸﾞで止まったﾋﾞﾙﾀﾞを終了して異常終了にする (既定)、wait: 待ち続ける\n"
    L"  /plan              ﾋﾞﾙﾄﾞの順と依存先、循環参照、同じ名前の出力を表示するだけで、ﾋﾞﾙﾄﾞはしない\n"
    L"                     (/make32 も /make16 も不要)。参照を照合するときは、今ある出力と一致しない参照と、\n"
    L"                     自分の出力を互換ﾌｧｲﾙにしたﾊﾞｲﾅﾘ互換のﾌﾟﾛｼﾞｪｸﾄも表示する\n"
    L"  /?, /h, -h, --help この使い方を表示する\n"
    L"  ｽｲｯﾁは大文字小文字を区別せず、/ の代わりに - でもよい\n"
    L"終了ｺｰﾄﾞ: 0 全て正常終了、1 異常終了・時間切れ・参照の不一致あり、2 引数・ﾃﾞｨﾚｸﾄﾘ・ﾋﾞﾙﾀﾞ・ﾌﾟﾛｼﾞｪｸﾄの誤り、\n"
    L"          130 Ctrl+C か Ctrl+Break による停止\n";

namespace {

enum class Switch {
    Make32,
    Make16,
    Scope,
    JUnit,
    Log,
    Timeout,
    Capture,
    List,
    Exclude,
    Order,
    Changed,
    Jobs,
    Refs,
    Plan,
    Trace,
    Dialogs,
    Help,
    Unknown,
    NotASwitch
};

struct SwitchName {
    const wchar_t* name;
    Switch kind;
};

constexpr SwitchName kSwitches[] = {
    {L"make32", Switch::Make32},   {L"make16", Switch::Make16}, {L"scope", Switch::Scope},
    {L"junit", Switch::JUnit},     {L"log", Switch::Log},       {L"timeout", Switch::Timeout},
    {L"capture", Switch::Capture}, {L"list", Switch::List},     {L"?", Switch::Help},
    {L"help", Switch::Help},       {L"h", Switch::Help},        {L"order", Switch::Order},   {L"changed", Switch::Changed},
    {L"jobs", Switch::Jobs},       {L"plan", Switch::Plan},     {L"exclude", Switch::Exclude},
    {L"trace", Switch::Trace},
    {L"dialogs", Switch::Dialogs},
    {L"refs", Switch::Refs},
};

bool LooksLikeSwitch(const std::wstring& arg) {
    return arg.size() > 1 && (arg.front() == L'/' || arg.front() == L'-');
}

Switch Classify(const std::wstring& arg) {
    if (!LooksLikeSwitch(arg)) return Switch::NotASwitch;
    std::wstring name = arg.substr(1);
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towlower(c));
    // The GNU form, which build scripts written for other tools pass by habit.
    if (arg.front() == L'-' && name == L"-help") return Switch::Help;
    for (const SwitchName& known : kSwitches) {
        if (name == known.name) return known.kind;
    }
    return Switch::Unknown;
}

// What the value of each switch that takes one looks like, for the messages.
const wchar_t* ValueForm(Switch kind) {
    switch (kind) {
        case Switch::Scope:
            return L"/scope 0|1|2";
        case Switch::JUnit:
            return L"/junit FILE";
        case Switch::Log:
            return L"/log FILE";
        case Switch::Trace:
            return L"/trace FILE";
        case Switch::Order:
            return L"/order list|deps";
        case Switch::Jobs:
            return L"/jobs N";
        case Switch::Refs:
            return L"/refs check|ignore";
        case Switch::Exclude:
            return L"/exclude NAME";
        case Switch::Dialogs:
            return L"/dialogs end|wait";
        default:
            return L"/timeout SECONDS";
    }
}

std::optional<int> ParseScope(const std::wstring& value) {
    if (value == L"0") return 0;
    if (value == L"1") return 1;
    if (value == L"2") return 2;
    return std::nullopt;
}

// Decimal digits only: no sign, no spaces, and no more seconds than the
// wait's millisecond count can hold.
std::optional<unsigned> ParseSeconds(const std::wstring& value) {
    if (value.empty() || value.size() > 10) return std::nullopt;
    unsigned long long seconds = 0;
    for (wchar_t c : value) {
        if (c < L'0' || c > L'9') return std::nullopt;
        seconds = seconds * 10 + static_cast<unsigned>(c - L'0');
    }
    if (seconds > kMostTimeLimitSeconds) return std::nullopt;
    return static_cast<unsigned>(seconds);
}

std::optional<int> ParseJobs(const std::wstring& value) {
    if (value.empty() || value.size() > 2) return std::nullopt;
    int jobs = 0;
    for (wchar_t c : value) {
        if (c < L'0' || c > L'9') return std::nullopt;
        jobs = jobs * 10 + (c - L'0');
    }
    if (jobs < 1 || jobs > kMaxParallelBuilds) return std::nullopt;
    return jobs;
}

// True for "wait", false for "end".
std::optional<bool> ParseDialogs(std::wstring value) {
    for (wchar_t& c : value) c = static_cast<wchar_t>(std::towlower(c));
    if (value == L"wait") return true;
    if (value == L"end") return false;
    return std::nullopt;
}

std::optional<bool> ParseOrder(std::wstring value) {
    for (wchar_t& c : value) c = static_cast<wchar_t>(std::towlower(c));
    if (value == L"list") return false;
    if (value == L"deps") return true;
    return std::nullopt;
}

std::optional<bool> ParseRefs(std::wstring value) {
    for (wchar_t& c : value) c = static_cast<wchar_t>(std::towlower(c));
    if (value == L"check") return true;
    if (value == L"ignore") return false;
    return std::nullopt;
}

// "-5" after /timeout, /scope or /jobs is a value, if a wrong one, not a switch.
bool LooksLikeNegativeNumber(const std::wstring& arg) {
    return arg.size() > 1 && arg.front() == L'-' && arg[1] >= L'0' && arg[1] <= L'9';
}

bool TakesNumber(Switch kind) {
    return kind == Switch::Scope || kind == Switch::Timeout || kind == Switch::Jobs;
}

// One folder's name: no path, and nothing the file system cannot hold in a name.
bool IsFolderName(const std::wstring& name) {
    return !name.empty() && name.find_first_of(L"\\/:<>\"|") == std::wstring::npos;
}

bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t';
}

ParsedArguments Failure(std::wstring error) {
    return ParsedArguments{std::nullopt, std::move(error)};
}

}  // namespace

ParsedArguments ParseBatchArguments(const std::vector<std::wstring>& args) {
    if (args.empty()) {
        return Failure(L"引数がありません。/make32 か /make16 と、ﾌﾟﾛｼﾞｪｸﾄのあるﾃﾞｨﾚｸﾄﾘを指定してください。");
    }
    BatchArguments parsed;
    bool haveDirectory = false;
    bool seen[static_cast<int>(Switch::NotASwitch) + 1] = {};
    for (size_t i = 0; i < args.size(); ++i) {
        const std::wstring& arg = args[i];
        const Switch kind = Classify(arg);
        if (kind == Switch::NotASwitch) {
            const std::wstring& directory = arg;
            // SplitCommandLine gives "C:\Work Files\" its backslash back; a
            // quote left inside took a backslash before it for an escape.
            if (directory.find(L'"') != std::wstring::npos) {
                return Failure(
                    L"ﾃﾞｨﾚｸﾄﾘに \" が含まれています: " + arg +
                    L"。\" の直前の \\ を外すか \\\\ にしてください (\"C:\\Work Files\" のように)。");
            }
            if (haveDirectory) {
                return Failure(L"ﾃﾞｨﾚｸﾄﾘが2つ指定されています: " + parsed.directory + L" と " + arg +
                               L"。1つだけ指定してください (空白を含むﾊﾟｽは \"\" で囲みます)。");
            }
            parsed.directory = directory;
            haveDirectory = true;
            continue;
        }
        if (kind == Switch::Unknown) {
            return Failure(L"不明なｽｲｯﾁです: " + arg + L"。使えるｽｲｯﾁは下の使い方のとおりです。");
        }
        if (kind == Switch::Help) {
            return ParsedArguments{std::nullopt, std::wstring(), true};
        }
        bool& already = seen[static_cast<int>(kind)];
        if (already && kind != Switch::Exclude)
            return Failure(L"ｽｲｯﾁ " + arg + L" が2回指定されています。1回だけ指定してください。");
        already = true;

        switch (kind) {
            case Switch::Make32:
            case Switch::Make16:
                if (parsed.use32) {
                    return Failure(
                        L"/make32 と /make16 は一緒に指定できません。どちらか一方を指定してください。");
                }
                parsed.use32 = kind == Switch::Make32;
                continue;
            case Switch::Capture:
                parsed.capture = true;
                continue;
            case Switch::List:
                parsed.listOnly = true;
                continue;
            case Switch::Changed:
                parsed.skipUpToDate = true;
                continue;
            case Switch::Plan:
                parsed.planOnly = true;
                continue;
            default:
                break;
        }

        // A switch with a value: the next argument, unless that is a switch itself.
        if (i + 1 >= args.size() || args[i + 1].empty() ||
            (Classify(args[i + 1]) != Switch::NotASwitch &&
             !(TakesNumber(kind) && LooksLikeNegativeNumber(args[i + 1])))) {
            return Failure(arg + L" の後に値がありません。" + ValueForm(kind) + L" の形で指定してください。");
        }
        const std::wstring& value = args[++i];
        switch (kind) {
            case Switch::Scope: {
                const std::optional<int> scope = ParseScope(value);
                if (!scope) {
                    return Failure(L"/scope の値 " + value +
                                   L" は使えません。0 (ｶﾚﾝﾄ + 全ｻﾌﾞﾃﾞｨﾚｸﾄﾘ)、1 (ｶﾚﾝﾄ + 直下のｻﾌﾞﾃﾞｨﾚｸﾄﾘ)、"
                                   L"2 (ｶﾚﾝﾄのみ) のどれかを指定してください。");
                }
                parsed.scope = *scope;
                break;
            }
            case Switch::Timeout: {
                const std::optional<unsigned> seconds = ParseSeconds(value);
                if (!seconds) {
                    return Failure(
                        L"/timeout の値 " + value + L" は秒数として使えません。0 (時間制限なし) から " +
                        std::to_wstring(kMostTimeLimitSeconds) + L" までの整数を指定してください。");
                }
                parsed.timeoutSeconds = *seconds;
                break;
            }
            case Switch::Order: {
                parsed.dependencyOrder = ParseOrder(value);
                if (!parsed.dependencyOrder) {
                    return Failure(
                        L"/order の値 " + value +
                        L" は使えません。list (一覧の順) か deps (依存関係の順) を指定してください。");
                }
                break;
            }
            case Switch::Refs: {
                parsed.checkReferences = ParseRefs(value);
                if (!parsed.checkReferences) {
                    return Failure(L"/refs の値 " + value +
                                   L" は使えません。check (参照を出力と照合する) か ignore (照合しない) を"
                                   L"指定してください。");
                }
                break;
            }
            case Switch::Jobs: {
                parsed.jobs = ParseJobs(value);
                if (!parsed.jobs) {
                    return Failure(L"/jobs の値 " + value +
                                   L" は使えません。1 から 16 までの整数を指定してください。");
                }
                break;
            }
            case Switch::Dialogs: {
                const std::optional<bool> wait = ParseDialogs(value);
                if (!wait) {
                    return Failure(
                        L"/dialogs の値 " + value +
                        L" は使えません。end (ﾀﾞｲｱﾛｸﾞで止まったﾋﾞﾙﾀﾞを終了する) か wait (待ち続ける) "
                        L"を指定してください。");
                }
                parsed.waitOnDialogs = *wait;
                break;
            }
            case Switch::JUnit:
                parsed.junitPath = value;
                break;
            case Switch::Trace:
                parsed.tracePath = value;
                break;
            case Switch::Exclude:
                if (!IsFolderName(value)) {
                    return Failure(L"/exclude の値 " + value +
                                   L" はﾌｫﾙﾀﾞ名ではありません。ﾊﾟｽではなくﾌｫﾙﾀﾞの名前を1つ指定してください "
                                   L"(* と ? が使えます。複数なら /exclude を繰り返します)。");
                }
                parsed.excludedFolders.push_back(value);
                break;
            default:
                parsed.logPath = value;
                break;
        }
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
    if (!haveDirectory || parsed.directory.empty()) {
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
