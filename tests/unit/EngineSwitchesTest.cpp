// The engine switches withheld from the engine: every spelling the engine's parser reads.
#include "app/EngineSwitches.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* flags;
  const char* kept;
};

class Filter : public ::testing::TestWithParam<Case> {};

TEST_P(Filter, KeepsOnlyHarmlessSwitches) {
  EXPECT_EQ(WithoutWithheldSwitches(std::string_view(GetParam().flags)), GetParam().kept)
      << GetParam().flags;
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, Filter,
    ::testing::Values(
        Case{"--disable-gpu", "--disable-gpu"}, Case{"--remote-debugging-port=9222", ""},
        Case{"-remote-debugging-port=9222", ""}, Case{"---remote-debugging-port=9222", ""},
        Case{"/remote-debugging-port=9222", ""}, Case{"--REMOTE-Debugging-Port=9222", ""},
        Case{"--remote-debugging-port 9222 --disable-gpu", "--disable-gpu"},
        Case{"-remote-debugging-pipe", ""},
        Case{"--remote-debugging-address=0.0.0.0 --remote-allow-origins=*", ""},
        Case{"--auto-open-devtools-for-tabs --custom-devtools-frontend=http://x", ""},
        Case{"--enable-logging=stderr --log-file=/tmp/x --v=1", "--v=1"},
        // The certificate checks stay on.
        Case{"--ignore-certificate-errors --Ignore-Certificate-Errors-SPKI-List=AAAA "
             "-allow-insecure-localhost --ignore-certificate-errors-spki-list BBBB",
             ""},
        // After "--" the engine reads no switches; the terminator itself goes,
        // and what follows is filtered like the rest.
        Case{"--disable-gpu -- --remote-debugging-port=1", "--disable-gpu"},
        // Tabs and runs of blanks split tokens as blanks do.
        Case{"\t--disable-gpu\t--remote-debugging-port=1  --no-zygote ",
             "--disable-gpu --no-zygote"},
        // A value given apart goes with its switch, a further switch does not.
        Case{"--remote-debugging-port --disable-gpu", "--disable-gpu"},
        Case{"--remote-debugging-port=1 9222", "9222"}));

TEST(EngineSwitches, CommandLineTokensAreFilteredAlike) {
  EXPECT_EQ(WithoutWithheldSwitches(std::vector<std::string>{
                "--remote-debugging-port", "9222", "-Remote-Debugging-Port=1", "--lang=zh-CN"}),
            std::vector<std::string>{"--lang=zh-CN"});
}

TEST(EngineSwitches, OnlySwitchesAreWithheld) {
  EXPECT_FALSE(IsWithheldEngineSwitch("remote-debugging-port=1"));
  EXPECT_FALSE(IsWithheldEngineSwitch("-"));
  EXPECT_FALSE(IsWithheldEngineSwitch("--disable-gpu"));
  EXPECT_TRUE(IsWithheldEngineSwitch("--remote-debugging-targets=x"));
}

}  // namespace
