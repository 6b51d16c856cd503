// /only: which of the projects found a job builds, from the command line or
// from a file of one project a line.
#include <gtest/gtest.h>

#include "console/only_list.h"
#include "support/temp_tree.h"

namespace lumbrel {
namespace {

TEST(OnlyList, NamesBelowTheDirectoryInAnySpellingInlineOrFromAFile) {
    test::TempTree tree;
    tree.MakeFile(L"share.txt", "\xEF\xBB\xBFLibs/Base/Base.vbp\r\n\r\n  apps\\app.VBP  \r\n");
    tree.MakeFile(L"stale.txt", "Libs\\Gone\\Gone.vbp\n");
    const std::wstring base = L"C:\\Tree\\";
    const std::vector<std::wstring> paths = {L"C:\\Tree\\Libs\\Base\\Base.vbp", L"C:\\Tree\\Apps\\App.vbp",
                                             L"C:\\Tree\\Tools\\Tool.vbp"};
    const struct {
        std::wstring list;
        std::vector<bool> chosen;  // empty: refused
        const wchar_t* error;
    } cases[] = {
        {L"Libs\\Base\\Base.vbp;Tools\\Tool.vbp", {true, false, true}, L""},
        {L".\\apps\\APP.vbp ; ", {false, true, false}, L""},
        {L"@" + tree.Path(L"share.txt"), {true, true, false}, L""},
        {L"Libs\\Base\\Base.vbp;Libs\\Gone\\Gone.vbp", {}, L"見つかりません: Libs\\Gone\\Gone.vbp"},
        {L"@" + tree.Path(L"stale.txt"), {}, L"見つかりません: Libs\\Gone\\Gone.vbp"},
        {L"@" + tree.Path(L"missing.txt"), {}, L"ﾌｧｲﾙを読めません"},
        {L" ; ", {}, L"ﾌﾟﾛｼﾞｪｸﾄがありません"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.list));
        const OnlyChoice choice = ChooseOnly(c.list, base, paths);
        EXPECT_EQ(choice.chosen, c.chosen);
        EXPECT_NE(choice.error.find(c.error), std::wstring::npos) << testing::PrintToString(choice.error);
    }
}

}  // namespace
}  // namespace lumbrel
