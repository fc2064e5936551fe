// Resource pack headers: a pack the engine can map, or a file that only has the name.
#include "app/ResourcePack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace {

void put(std::string& b, std::uint32_t v, int width) {
  for (int i = 0; i < width; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A version 5 pack with n resources of one byte each and the given aliases.
std::string pack5(int n, int aliases = 0, int encoding = 1) {
  std::string b;
  put(b, 5, 4);
  put(b, static_cast<std::uint32_t>(encoding), 4);
  put(b, static_cast<std::uint32_t>(n), 2);
  put(b, static_cast<std::uint32_t>(aliases), 2);
  const std::uint32_t data = 12 + static_cast<std::uint32_t>((n + 1) * 6 + aliases * 4);
  for (int i = 0; i <= n; ++i) {
    put(b, static_cast<std::uint32_t>(i), 2);
    put(b, data + static_cast<std::uint32_t>(i), 4);
  }
  for (int i = 0; i < aliases; ++i) put(b, 0, 4);
  b.append(static_cast<std::size_t>(n), 'x');
  return b;
}

std::string pack4(int n) {
  std::string b;
  put(b, 4, 4);
  put(b, static_cast<std::uint32_t>(n), 4);
  put(b, 1, 1);
  const std::uint32_t data = 9 + static_cast<std::uint32_t>((n + 1) * 6);
  for (int i = 0; i <= n; ++i) {
    put(b, static_cast<std::uint32_t>(i), 2);
    put(b, data + static_cast<std::uint32_t>(i), 4);
  }
  b.append(static_cast<std::size_t>(n), 'x');
  return b;
}

struct Case {
  const char* name;
  std::string bytes;
  bool usable;
};

class Packs : public ::testing::TestWithParam<Case> {};

TEST_P(Packs, AreToldApart) { EXPECT_EQ(IsResourcePack(GetParam().bytes), GetParam().usable); }

INSTANTIATE_TEST_SUITE_P(
    Headers, Packs,
    ::testing::Values(Case{"empty", "", false}, Case{"v5", pack5(3, 2), true},
                      Case{"v5_without_resources", pack5(0), true}, Case{"v4", pack4(3), true},
                      Case{"v5_cut_in_the_data", pack5(3).substr(0, pack5(3).size() - 1), false},
                      Case{"v5_cut_in_the_table", pack5(300).substr(0, 100), false},
                      Case{"v5_header_only", pack5(3).substr(0, 12), false},
                      Case{"v4_cut_in_the_header", pack4(1).substr(0, 8), false},
                      Case{"unknown_version", "\x06" + pack5(1).substr(1), false},
                      Case{"unknown_encoding", pack5(1, 0, 7), false},
                      Case{"text", "not a resource pack at all\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResourcePackFile, ReadsTheFileAndRefusesWhatIsNotOne) {
  const auto dir = std::filesystem::temp_directory_path() / "quorvex-pack-test";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "good.pak", std::ios::binary) << pack5(4);
  std::ofstream(dir / "empty.pak", std::ios::binary);
  EXPECT_TRUE(IsResourcePackFile((dir / "good.pak").string()));
  EXPECT_FALSE(IsResourcePackFile((dir / "empty.pak").string()));
  EXPECT_FALSE(IsResourcePackFile((dir / "missing.pak").string()));
  EXPECT_FALSE(IsResourcePackFile(dir.string()));
  std::filesystem::remove_all(dir);
}

TEST(ResourcePackFile, TheInstalledEnginePacksAreUsable) {
  const char* installed = "/usr/share/qt6/resources/qtwebengine_resources.pak";
  if (!std::filesystem::exists(installed)) GTEST_SKIP() << "no engine installed here";
  EXPECT_TRUE(IsResourcePackFile(installed));
}

}  // namespace
