#pragma once
// A desktop opener that records what it is asked instead of starting anything: "open
// <target>" and "start <program> [<argument>]... in <folder>". A test gives the handlers the
// desktop has (key -> desktop entry) and the error the next requests answer. Installed for the
// object's lifetime.

#include <map>
#include <string>
#include <vector>

#include "platform/shell/desktop_opener.h"

namespace qv::testing_support {

class TRecordingOpener final : public desktop::IDesktopOpener {
public:
  TRecordingOpener() : before_(desktop::SetDesktopOpener(this)) {}
  ~TRecordingOpener() override { desktop::SetDesktopOpener(before_); }
  TRecordingOpener(const TRecordingOpener&) = delete;
  TRecordingOpener& operator=(const TRecordingOpener&) = delete;

  int Open(const std::string& target) override {
    requests.push_back("open " + target);
    return error;
  }
  int Start(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder) override {
    std::string request = "start " + program;
    for (const std::string& argument : arguments) request += " [" + argument + "]";
    requests.push_back(request + " in " + folder);
    return error;
  }
  std::string HandlerOf(const std::string& key) override {
    const auto at = handlers.find(key);
    return at == handlers.end() ? std::string() : at->second;
  }

  std::vector<std::string> requests;
  std::map<std::string, std::string> handlers;
  int error = 0;

private:
  desktop::IDesktopOpener* before_;
};

}  // namespace qv::testing_support
