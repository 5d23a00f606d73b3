#include "foundation/login_name.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace qv {
namespace {

constexpr std::size_t kMaxUserNameLength = 31;

}  // namespace

std::string GetLoginName(int authentication_mode, std::string_view login_name) {
  switch (authentication_mode) {
    case 0:
    case 4: return GetWindowsUserName();
    case 1:
    case 2:
    case 3: return std::string(login_name);
    default: return {};
  }
}

std::string GetWindowsUserName() {
  long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_name == nullptr) {
    return {};
  }
  std::string name = found->pw_name;
  if (name.size() > kMaxUserNameLength) return {};
  return name;
}

}  // namespace qv
