#pragma once
// Captures the texts shown through the program's error window for the lifetime of the object.

#include <string>
#include <vector>

#include "foundation/program_errors.h"

namespace qv::testing_support {

class TErrorCapture : public IProgramErrorSink {
public:
  TErrorCapture() : previous_(SetProgramErrorSink(this)) {}
  ~TErrorCapture() override { SetProgramErrorSink(previous_); }
  TErrorCapture(const TErrorCapture&) = delete;
  TErrorCapture& operator=(const TErrorCapture&) = delete;

  bool AcceptsReport(TQvConfiguration*) override { return true; }
  void Display(const std::string& message) override { messages.push_back(message); }

  // The messages so far, forgotten.
  std::vector<std::string> Take() {
    std::vector<std::string> taken;
    taken.swap(messages);
    return taken;
  }

  std::vector<std::string> messages;

private:
  IProgramErrorSink* previous_;
};

}  // namespace qv::testing_support
