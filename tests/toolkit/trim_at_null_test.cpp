#include <gtest/gtest.h>

#include "toolkit/trim_at_null.h"

namespace lumbrel {
namespace {

TEST(TrimAtNull, CutsAtTheFirstNul) {
    using namespace std::string_literals;
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L""s, L""s},
        {L"\0abc"s, L""s},
        {L"C:\\DIR\\PROJECT.VBP"s, L"C:\\DIR\\PROJECT.VBP"s},
        {L"ab\0cd\0"s, L"ab"s},
        {L"表示\0\0\0\0"s, L"表示"s},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(TrimAtNull(text), expected);
}

}  // namespace
}  // namespace lumbrel
