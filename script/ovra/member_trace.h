#pragma once
// The timed trace section of one built-in member: opened with the member's name, closed with a
// text of the member's choice, and the failure that leaves the member recorded before it goes on.

#include <exception>
#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/trace_service.h"

namespace qv::ovra {

class TMemberTrace {
public:
  explicit TMemberTrace(std::string name);
  ~TMemberTrace();
  TMemberTrace(const TMemberTrace&) = delete;
  TMemberTrace& operator=(const TMemberTrace&) = delete;

  void Comment(const std::string& text) const;
  // The text the section closes with (its name until then).
  void CloseWith(std::string format, std::initializer_list<TTraceArg> args = {});
  // Records the failure's message as the section's exception.
  void Fail(const std::exception& failure) const;

private:
  ITraceService* service_;
  std::string format_;
  std::vector<TTraceArg> args_;
  int timer_id_ = 0;
};

// Runs `work` inside the member's section; a failure is recorded and raised again.
template <class F>
decltype(auto) InMemberTrace(TMemberTrace& trace, F&& work) {
  try {
    return work();
  } catch (const std::exception& e) {
    trace.Fail(e);
    throw;
  }
}

}  // namespace qv::ovra
