#include "foundation/login_name.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <string>

namespace qv {
namespace {

TEST(LoginName, ByAuthenticationMode) {
  const std::string user = GetWindowsUserName();
  struct Case {
    int mode;
    std::string expected;
  } cases[] = {{0, user}, {1, "Given"}, {2, "Given"}, {3, "Given"}, {4, user}, {5, ""}, {-1, ""}, {100, ""}};
  for (const Case& c : cases) EXPECT_EQ(GetLoginName(c.mode, "Given"), c.expected) << c.mode;
}

TEST(LoginName, ProcessUserIsTheAccountName) {
  const passwd* entry = ::getpwuid(::geteuid());
  ASSERT_NE(entry, nullptr);
  const std::string name = entry->pw_name;
  EXPECT_EQ(GetWindowsUserName(), name.size() <= 31 ? name : std::string());
}

}  // namespace
}  // namespace qv
