// LoadConfig against a real Exam.ini beside this test's own executable.
#include "settings/LoadConfig.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/ExecutablePath.h"
#include "settings/ExamSettings.h"

namespace {

class LoadConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetExamSettings();
    path = ConfigFilePath();
    std::filesystem::remove_all(path);
    reports.clear();
    ConfigErrorReporter = [this](const std::string& t) { reports.push_back(t); };
  }
  void TearDown() override {
    std::filesystem::remove_all(path);
    ConfigErrorReporter = nullptr;
    ResetExamSettings();
  }
  void write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  void expectAsMissing() {
    EXPECT_EQ(ConfigKey, "");
    EXPECT_EQ(ConfigURL, ServiceLoginURL);
    EXPECT_EQ(ConfigName, "Quorvex");
    EXPECT_EQ(ConfigLock, "0");
    EXPECT_EQ(ConfigPassword, DefaultExitPassword);
  }
  std::string path;
  std::vector<std::string> reports;
};

TEST_F(LoadConfigTest, FileSitsBesideTheExecutable) {
  EXPECT_EQ(path, ExecutableDirectory() + "Exam.ini");
  EXPECT_EQ(ExecutableDirectory().back(), '/');
  // The working directory plays no part.
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path("/");
  EXPECT_EQ(ConfigFilePath(), path);
  std::filesystem::current_path(cwd);
}

TEST_F(LoadConfigTest, NoFileGivesTheBuiltInValues) {
  LoadConfig();
  expectAsMissing();
  EXPECT_TRUE(reports.empty());
}

struct Case {
  const char* body;
  const char* key;
  const char* url;
  const char* name;
  const char* lock;
  const char* password;  // nullptr: the build-time default.
};

class LoadConfigCases : public LoadConfigTest, public ::testing::WithParamInterface<Case> {};

TEST_P(LoadConfigCases, AppliesDefaultsAndFallbacks) {
  const Case& c = GetParam();
  write(c.body);
  LoadConfig();
  EXPECT_EQ(ConfigKey, c.key);
  EXPECT_EQ(ConfigURL, c.url ? std::string(c.url) : ServiceLoginURL);
  EXPECT_EQ(ConfigName, c.name);
  EXPECT_EQ(ConfigLock, c.lock);
  EXPECT_EQ(ConfigPassword, c.password ? std::string(c.password) : DefaultExitPassword);
}

INSTANTIATE_TEST_SUITE_P(
    Fallbacks, LoadConfigCases,
    ::testing::Values(
        Case{"[CONFIG]\nLOCK=ON\n", "", nullptr, "Quorvex", "1", nullptr},
        Case{"[CONFIG]\nLOCK=\" ON \"\n", "", nullptr, "Quorvex", "1", nullptr},
        Case{"[CONFIG]\nLOCK=1\n", "", nullptr, "Quorvex", "1", nullptr},
        Case{"[CONFIG]\nLOCK=on\n", "", nullptr, "Quorvex", "on", nullptr},
        Case{"[CONFIG]\nLOCK=\n", "", nullptr, "Quorvex", "0", nullptr},
        Case{"[CONFIG]\nPASSWORD=\n", "", nullptr, "Quorvex", "0", nullptr},
        Case{"[CONFIG]\nPASSWORD=\"\"\n", "", nullptr, "Quorvex", "0", nullptr},
        Case{"[CONFIG]\nPASSWORD=0123\n", "", nullptr, "Quorvex", "0", "0123"},
        Case{"[config]\nkey=12345\nname=\"期中考试\"\nurl=http://h/x?a=1&b=2\n", "12345",
             "http://h/x?a=1&b=2", "期中考试", "0", nullptr},
        Case{"[CONFIG]\nKEY= 7 chars \nNAME=\" \"\n", "7 chars", nullptr, "Quorvex", "0", nullptr},
        Case{"\xEF\xBB\xBF[CONFIG]\nKEY=123456\n", "123456", nullptr, "Quorvex", "0", nullptr}));

// Exam.ini that is not a regular file is an unreadable file: reported once, read as missing,
// and never waited on (a FIFO without a writer would block an open; /dev/zero never ends).
struct NotAFile {
  const char* name;
  std::function<void(const std::string& path)> make;
};

class LoadConfigNotAFile : public LoadConfigTest, public ::testing::WithParamInterface<NotAFile> {};

TEST_P(LoadConfigNotAFile, IsReportedThenReadAsMissing) {
  GetParam().make(path);
  LoadConfig();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find(path), std::string::npos);
  expectAsMissing();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LoadConfigNotAFile,
    ::testing::Values(
        NotAFile{"directory", [](const std::string& p) { std::filesystem::create_directory(p); }},
        NotAFile{"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
        NotAFile{"device",
                 [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }},
        NotAFile{"socket",
                 [](const std::string& p) {
                   const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                   sockaddr_un addr{};
                   addr.sun_family = AF_UNIX;
                   ASSERT_LT(p.size(), sizeof addr.sun_path);
                   std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
                   ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
                   ::close(fd);
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadConfigTest, NoReadPermissionIsReported) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  write("[CONFIG]\nKEY=123456\n");
  ::chmod(path.c_str(), 0);
  LoadConfig();
  ASSERT_EQ(reports.size(), 1u);
  expectAsMissing();
}

}  // namespace
