// ContainsBytes against the library's own search, and at sizes where a quadratic search
// would not finish.
#include <gtest/gtest.h>

#include <string>

#include "text/Contains.h"

namespace {

TEST(ContainsBytes, AgreesWithTheLibrarySearch) {
  const std::string texts[] = {"",           "a",
                               "login/exam", "http://h/Login/Exam",
                               "aaaaaaaab",  std::string(300, 'a') + "b" + std::string(300, 'a')};
  const std::string parts[] = {"",
                               "a",
                               "b",
                               "login/exam",
                               "LOGIN",
                               std::string(100, 'a'),
                               std::string(100, 'a') + "b",
                               "ab" + std::string(200, 'a')};
  for (const std::string& t : texts) {
    for (const std::string& p : parts) {
      EXPECT_EQ(ContainsBytes(t, p), !p.empty() && t.find(p) != std::string::npos)
          << "text of " << t.size() << ", part of " << p.size();
    }
  }
}

TEST(ContainsBytes, AMegabyteMarkerInTwoMegabytesIsOnePass) {
  const std::string marker = std::string(1 << 20, 'a') + "b";
  const std::string address = "http://h/?" + std::string(2 << 20, 'a');
  EXPECT_FALSE(ContainsBytes(address, marker));
  EXPECT_TRUE(ContainsBytes(address + "b", marker));
}

}  // namespace
