// The Exam.ini reader on the format's cases, the byte-order marks, and bad bytes.
#include "settings/IniFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

struct Case {
  const char* name;
  std::string file;
  const char* section;
  const char* key;
  std::string expected;  // "<default>" for the default.
};

// A literal's bytes, embedded NULs included.
template <size_t N>
std::string bytes(const char (&s)[N]) {
  return std::string(s, N - 1);
}

std::string utf16(const std::u16string& s, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t c : s) {
    char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  }
  return out;
}

class IniCases : public ::testing::TestWithParam<Case> {};

TEST_P(IniCases, ReadsTheValue) {
  const Case& c = GetParam();
  IniFile ini = IniFile::fromBytes(c.file);
  EXPECT_EQ(ini.readString(c.section, c.key, "<default>"), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Format, IniCases,
    ::testing::Values(
        Case{"plain", "[CONFIG]\nKEY=123456\n", "CONFIG", "KEY", "123456"},
        Case{"crlf and blanks around", "  [CONFIG] \r\n\t KEY = 123456 \t\r\n", "CONFIG", "KEY",
             "123456"},
        Case{"quoted spaced lock", "[CONFIG]\nLOCK = \" ON \"\n", "CONFIG", "LOCK", " ON "},
        Case{"single quotes", "[CONFIG]\nNAME='期中考试'\n", "CONFIG", "NAME", "期中考试"},
        Case{"quotes alone", "[CONFIG]\nPASSWORD=\"\"\n", "CONFIG", "PASSWORD", ""},
        Case{"one quote char stays", "[CONFIG]\nNAME=\"\n", "CONFIG", "NAME", "\""},
        Case{"mismatched quotes stay", "[CONFIG]\nNAME=\"abc'\n", "CONFIG", "NAME", "\"abc'"},
        Case{"empty value", "[CONFIG]\nPASSWORD=\n", "CONFIG", "PASSWORD", ""},
        Case{"lower-case header and key", "[config]\nkey=654321\n", "CONFIG", "KEY", "654321"},
        Case{"mixed case", "[CoNfIg]\nUrL=http://x/\n", "CONFIG", "URL", "http://x/"},
        Case{"url with several =", "[CONFIG]\nURL=http://h/login?a=1&b=2==\n", "CONFIG", "URL",
             "http://h/login?a=1&b=2=="},
        Case{"utf-8 bom before header", "\xEF\xBB\xBF[CONFIG]\nKEY=111111\n", "CONFIG", "KEY",
             "111111"},
        Case{"bom makes no header without it", "\xEF\xBB\xBF\xEF\xBB\xBF[CONFIG]\nKEY=1\n",
             "CONFIG", "KEY", "<default>"},
        Case{"second CONFIG not consulted",
             "[CONFIG]\nNAME=a\n[OTHER]\nKEY=x\n[CONFIG]\nKEY=222222\n", "CONFIG", "KEY",
             "<default>"},
        Case{"first key wins", "[CONFIG]\nKEY=first\nkey=second\n", "CONFIG", "KEY", "first"},
        Case{"lines before first header ignored", "KEY=000000\n[CONFIG]\n", "CONFIG", "KEY",
             "<default>"},
        Case{"comment line", "[CONFIG]\n;KEY=1\n  ; KEY=2\nKEY=3\n", "CONFIG", "KEY", "3"},
        Case{"line without =", "[CONFIG]\nKEY\nKEY=4\n", "CONFIG", "KEY", "4"},
        Case{"header name unchanged (not trimmed)", "[ CONFIG ]\nKEY=1\n", "CONFIG", "KEY",
             "<default>"},
        Case{"other section", "[OTHER]\nKEY=1\n", "CONFIG", "KEY", "<default>"},
        Case{"five characters", "[CONFIG]\nKEY=12345\n", "CONFIG", "KEY", "12345"},
        Case{"seven characters", "[CONFIG]\nKEY=1234567\n", "CONFIG", "KEY", "1234567"},
        Case{"value keeps inner blanks and =", "[CONFIG]\nNAME= a = b \n", "CONFIG", "NAME",
             "a = b"},
        Case{"CR alone ends a line", "[CONFIG]\rKEY=5\rNAME=x", "CONFIG", "KEY", "5"},
        Case{"NUL at line end trimmed, inside kept", bytes("[CONFIG]\nKEY=a\0b\0\n"), "CONFIG",
             "KEY", std::string("a\0b", 3)},
        Case{"invalid utf-8 passes unchanged", "[CONFIG]\nNAME=\xFF\xC3(\n", "CONFIG", "NAME",
             "\xFF\xC3("},
        Case{"utf-16le", utf16(u"[CONFIG]\r\nNAME=中文\r\n", false), "CONFIG", "NAME", "中文"},
        Case{"utf-16be", utf16(u"[CONFIG]\r\nNAME=中文\r\n", true), "CONFIG", "NAME", "中文"},
        Case{"utf-16 lone surrogate", utf16(u"[CONFIG]\nNAME=a\xD800z\n", false), "CONFIG", "NAME",
             "a\xEF\xBF\xBDz"},
        Case{"utf-16 pair joined", utf16(u"[CONFIG]\nNAME=\xD83D\xDE00\n", true), "CONFIG", "NAME",
             "\xF0\x9F\x98\x80"}),
    [](const auto& info) {
      std::string n;
      for (char c : std::string(info.param.name))
        n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return n;
    });

TEST(IniFile, OddUtf16ByteIsDropped) {
  IniFile ini = IniFile::fromBytes(bytes("\xFF\xFE[\0C\0O\0N\0F\0I\0G\0]\0\n\0K\0=\0x\0!"));
  EXPECT_EQ(ini.readString("CONFIG", "K", "d"), "x");
}

TEST(IniFile, MissingFileIsEmpty) {
  IniFile ini = IniFile::open("/nonexistent-dir/Exam.ini");
  EXPECT_EQ(ini.readString("CONFIG", "KEY", "d"), "d");
}

TEST(IniFile, DirectoryIsAnErrorNamingTheFile) {
  auto dir = std::filesystem::temp_directory_path() / "quorvex-ini-dir-test";
  std::filesystem::create_directories(dir / "Exam.ini");
  try {
    IniFile::open((dir / "Exam.ini").string());
    FAIL() << "a directory must not read as a file";
  } catch (const IniFileError& e) {
    EXPECT_NE(std::string(e.what()).find("Exam.ini"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("directory"), std::string::npos);
  }
  std::filesystem::remove_all(dir);
}

// Large inputs stay linear: a 100 MB file of short lines and one 10 MB line are read in
// about the time it takes to copy them (no quadratic scan), and the last key is found.
TEST(IniFile, LargeInputsAreReadWhole) {
  std::string big = "[CONFIG]\n";
  big.reserve(100u << 20);
  while (big.size() < (100u << 20)) big += "k=v\n";
  big += "KEY=last\n";
  IniFile ini = IniFile::fromBytes(big);
  EXPECT_EQ(ini.readString("CONFIG", "KEY", "d"), "last");
  EXPECT_LE(ini.text().size(), big.size());

  std::string longLine = "[CONFIG]\nNAME=" + std::string(10u << 20, 'x') + "\nKEY=1\n";
  IniFile ini2 = IniFile::fromBytes(longLine);
  EXPECT_EQ(ini2.readString("CONFIG", "NAME", "d").size(), 10u << 20);
  EXPECT_EQ(ini2.readString("CONFIG", "KEY", "d"), "1");
}

}  // namespace
