// Reading lookup replies: "code" by the integer rules, data members as text, and what
// counts as unreadable.
#include "exam/ReplyReader.h"

#include <gtest/gtest.h>

namespace {

using Outcome = LookupReply::Outcome;

std::string data(const std::string& lock = "\"1\"", const std::string& pw = "\"314159\"") {
  return R"("data":{"exam_url":"http:\/\/h\/exam","exam_name":"\u671f\u4e2d","exam_lock":)" + lock +
         R"(,"exam_lock_on_key":"on","exam_lock_off_key":"off","exam_lock_password":)" + pw +
         R"(,"exam_ui_top":"1","exam_ui_bottom":"0"})";
}

struct CodeCase {
  const char* code;
  Outcome outcome;
};

class CodeCases : public ::testing::TestWithParam<CodeCase> {};

TEST_P(CodeCases, ReadsCodeAsInteger) {
  const std::string body = std::string("{\"code\":") + GetParam().code + "," + data() + "}";
  EXPECT_EQ(ReadLookupReply(body).outcome, GetParam().outcome) << GetParam().code;
}

INSTANTIATE_TEST_SUITE_P(
    Code, CodeCases,
    ::testing::Values(CodeCase{"1", Outcome::Found}, CodeCase{"1.0", Outcome::Found},
                      CodeCase{"\"1\"", Outcome::Found}, CodeCase{"1.4", Outcome::Found},
                      CodeCase{"0.5", Outcome::NotFound}, CodeCase{"1.5", Outcome::NotFound},
                      CodeCase{"1e0", Outcome::Found}, CodeCase{"0", Outcome::NotFound},
                      CodeCase{"2", Outcome::NotFound}, CodeCase{"-1", Outcome::NotFound},
                      CodeCase{"true", Outcome::NotFound}, CodeCase{"false", Outcome::NotFound},
                      CodeCase{"\"0\"", Outcome::NotFound}, CodeCase{"null", Outcome::Unreadable},
                      CodeCase{"\"x\"", Outcome::Unreadable}, CodeCase{"\"\"", Outcome::Unreadable},
                      CodeCase{"{}", Outcome::Unreadable}, CodeCase{"[1]", Outcome::Unreadable},
                      CodeCase{"18446744073709551615", Outcome::NotFound}));

TEST(ReplyReader, FoundGivesTheEightTextsInOrder) {
  LookupReply r = ReadLookupReply("{\"code\":1," + data() + "}");
  ASSERT_EQ(r.outcome, Outcome::Found);
  EXPECT_EQ(r.data[0], "http://h/exam");
  EXPECT_EQ(r.data[1], "期中");
  EXPECT_EQ(r.data[2], "1");
  EXPECT_EQ(r.data[3], "on");
  EXPECT_EQ(r.data[4], "off");
  EXPECT_EQ(r.data[5], "314159");
  EXPECT_EQ(r.data[6], "1");
  EXPECT_EQ(r.data[7], "0");
}

TEST(ReplyReader, MembersOfEachKindAsText) {
  struct {
    const char* json;
    const char* text;
  } cases[] = {{"1", "1"},   {"true", "True"},   {"false", "False"}, {"\"\"", ""},
               {"-7", "-7"}, {"\" 1 \"", " 1 "}, {"1.5", "1.5"}};
  for (const auto& c : cases) {
    LookupReply r = ReadLookupReply("{\"code\":1," + data(c.json) + "}");
    ASSERT_EQ(r.outcome, Outcome::Found) << c.json;
    EXPECT_EQ(r.data[2], c.text) << c.json;
  }
  for (const char* bad : {"null", "{}", "[]"}) {
    EXPECT_EQ(ReadLookupReply("{\"code\":1," + data(bad) + "}").outcome, Outcome::Unreadable)
        << bad;
  }
}

TEST(ReplyReader, NotFoundNeedsNoData) {
  EXPECT_EQ(ReadLookupReply(R"({"code":0})").outcome, Outcome::NotFound);
  EXPECT_EQ(ReadLookupReply(R"({"code":1})").outcome, Outcome::Unreadable);
  EXPECT_EQ(ReadLookupReply(R"({"code":1,"data":null})").outcome, Outcome::Unreadable);
  EXPECT_EQ(ReadLookupReply(R"({"code":1,"data":{"exam_url":"x"}})").outcome, Outcome::Unreadable);
}

TEST(ReplyReader, UnreadableReplies) {
  for (const char* body : {"", "not json", "[1]", "\"code\"", "{\"code\":1", "{\"Code\":1}"}) {
    EXPECT_EQ(ReadLookupReply(body).outcome, Outcome::Unreadable) << body;
  }
}

// Found by fuzzing: a found reply whose later data member fails left the earlier texts in
// the unreadable result.
TEST(ReplyReader, AFailingMemberLeavesNoTextBehind) {
  for (
      const char* body :
      {R"({"code":1,"data":{"exam_url":"http://h/p","exam_name":"n","exam_lock":"1","exam_lock_on_key":"on",)"
       R"("exam_lock_off_key":"off","exam_lock_password":"0123","exam_ui_top":"0"}})",
       R"({"code":1,"data":{"exam_url":"http://h/p","exam_name":null}})"}) {
    const LookupReply r = ReadLookupReply(body);
    EXPECT_EQ(r.outcome, Outcome::Unreadable);
    for (const auto& text : r.data) EXPECT_EQ(text, "") << body;
  }
}

// A reply that the repair breaks, but that is valid JSON as it came, is still read.
TEST(ReplyReader, FallsBackToTheReplyAsItCame) {
  // An escaped backslash before "users": the repair fails on "\users".
  LookupReply path = ReadLookupReply(
      R"({"code":1,"data":{"exam_url":"http:\/\/h\/x","exam_name":"C:\\users","exam_lock":"0",)"
      R"("exam_lock_on_key":"","exam_lock_off_key":"","exam_lock_password":"1","exam_ui_top":"1","exam_ui_bottom":"1"}})");
  ASSERT_EQ(path.outcome, Outcome::Found);
  EXPECT_EQ(path.data[1], "C:\\users");
  // An escaped quotation mark: decoding it first ends the string early.
  LookupReply quote = ReadLookupReply(
      R"({"code":1,"data":{"exam_url":"u","exam_name":"say \u0022hi\u0022","exam_lock":"0",)"
      R"("exam_lock_on_key":"","exam_lock_off_key":"","exam_lock_password":"1","exam_ui_top":"1","exam_ui_bottom":"1"}})");
  ASSERT_EQ(quote.outcome, Outcome::Found);
  EXPECT_EQ(quote.data[1], "say \"hi\"");
}

TEST(ReplyReader, RepairTakesPrecedence) {
  // Backslash, backslash, slash: the repair leaves an escaped slash, read as a slash.
  LookupReply r = ReadLookupReply(
      R"({"code":1,"data":{"exam_url":"a\\/b","exam_name":"n","exam_lock":"0",)"
      R"("exam_lock_on_key":"","exam_lock_off_key":"","exam_lock_password":"","exam_ui_top":"1","exam_ui_bottom":"1"}})");
  ASSERT_EQ(r.outcome, Outcome::Found);
  EXPECT_EQ(r.data[0], "a/b");
  EXPECT_EQ(r.data[5], "");
}

}  // namespace

TEST(ReplyReader, DeepNestingIsRefusedWithoutBuildingIt) {
  EXPECT_EQ(ReadLookupReply(std::string(15u << 20, '[')).outcome, LookupReply::Outcome::Unreadable);
  const std::string deep =
      R"({"code":0,"x":)" + std::string(100, '[') + std::string(100, ']') + "}";
  EXPECT_EQ(ReadLookupReply(deep).outcome, LookupReply::Outcome::Unreadable);
  const std::string shallow =
      R"({"code":0,"x":)" + std::string(20, '[') + std::string(20, ']') + "}";
  EXPECT_EQ(ReadLookupReply(shallow).outcome, LookupReply::Outcome::NotFound);
}
