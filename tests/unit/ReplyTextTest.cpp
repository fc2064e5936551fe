// Slash repair and UnescapeUnicode on the documented cases, against a literal
// re-implementation of the step-by-step algorithm for random texts.
#include "exam/ReplyText.h"

#include <gtest/gtest.h>

#include <random>

#include "ReplyTextLiteral.h"

namespace {

struct Case {
  const char* name;
  std::string in;
  std::string out;
};

class Unescape : public ::testing::TestWithParam<Case> {};

TEST_P(Unescape, Decodes) { EXPECT_EQ(UnescapeUnicode(GetParam().in), GetParam().out); }

INSTANTIATE_TEST_SUITE_P(
    Cases, Unescape,
    ::testing::Values(
        Case{"empty", "", ""}, Case{"no backslash", "{\"a\":1}", "{\"a\":1}"},
        Case{"two chinese", "\\u4e2d\\u6587", "\xE4\xB8\xAD\xE6\x96\x87"},
        Case{"capital hex", "\\u4E2D\\u6587", "\xE4\xB8\xAD\xE6\x96\x87"},
        Case{"latin", "\\u00e9", "\xC3\xA9"}, Case{"capital U stays", "\\U4e2d", "\\U4e2d"},
        Case{"short field at end", "ab\\u41", "abA"}, Case{"one digit at end", "\\u9", "\t"},
        Case{"escaped backslash leaves escape", "\\u005cu0041", "\\u0041"},
        Case{"quote decoded", "\"\\u0022\"", "\"\"\""},
        Case{"line feed decoded raw", "\\u000a", "\n"},
        Case{"nul", "a\\u0000b", std::string("a\0b", 3)},
        Case{"surrogate pair joined", "\\ud83d\\ude00", "\xF0\x9F\x98\x80"},
        Case{"lone high", "\\ud83dx", "\xEF\xBF\xBDx"},
        Case{"lone high at end", "\\ud83d", "\xEF\xBF\xBD"},
        Case{"high then text then low", "\\ud83d-\\ude00", "\xEF\xBF\xBD-\xEF\xBF\xBD"},
        Case{"lone low", "\\ude00", "\xEF\xBF\xBD"},
        Case{"two highs", "\\ud83d\\ud83d\\ude00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        Case{"invalid utf-8 before escape", "\xFF\\u0041",
             "\xEF\xBF\xBD"
             "A"},
        Case{"truncated sequence before escape", "\xE4\xB8\\u0041",
             "\xEF\xBF\xBD"
             "A"},
        Case{"invalid utf-8 after last escape kept", "\\u0041\xFF", "A\xFF"},
        Case{"valid utf-8 before escape kept", "中\\u6587", "中文"}),
    [](const auto& info) {
      std::string n;
      for (char c : std::string(info.param.name))
        n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return n;
    });

TEST(Unescape, FailsOnInvalidDigitFields) {
  for (const char* bad :
       {"\\u", "x\\u", "\\uzzzz", "\\u12g4", "C:\\\\users", "\\u-123", "\\u 123"}) {
    EXPECT_THROW(UnescapeUnicode(bad), UnescapeError) << bad;
  }
}

TEST(RepairSlashes, ReplacesWithoutRescanning) {
  EXPECT_EQ(RepairSlashes(""), "");
  EXPECT_EQ(RepairSlashes("http:\\/\\/h\\/x"), "http://h/x");
  EXPECT_EQ(RepairSlashes("\\\\/"), "\\/");  // Backslash, backslash, slash.
  EXPECT_EQ(RepairSlashes("\\\\//"), "\\//");
  EXPECT_EQ(RepairSlashes("no slashes"), "no slashes");
}

// Away from surrogates (where the two differ by design) the linear version gives exactly
// what re-converting the whole result at every escape gives.
TEST(Unescape, MatchesTheLiteralAlgorithm) {
  std::mt19937 rng(7);
  const std::vector<std::string> pieces = {"a",       "\\u4e2d",  "\\u00E9", "\\u0041", "\\u7",
                                           "\xFF",    "\xE4\xB8", "中",      "\\",      "u",
                                           "\\u005c", "\"",       "/"};
  for (int round = 0; round < 2000; ++round) {
    std::string s;
    const int n = static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i) s += pieces[rng() % pieces.size()];
    std::string expected, actual;
    bool expectedThrew = false, actualThrew = false;
    try {
      expected = LiteralUnescapeUnicode(s);
    } catch (const UnescapeError&) {
      expectedThrew = true;
    }
    try {
      actual = UnescapeUnicode(s);
    } catch (const UnescapeError&) {
      actualThrew = true;
    }
    ASSERT_EQ(actualThrew, expectedThrew) << s;
    ASSERT_EQ(actual, expected) << s;
  }
}

}  // namespace
