#pragma once
// The script procedure of an event hook or of a component: its name and source text, and the
// component it belongs to. The script host compiles and runs it; until one is installed a
// procedure keeps its text and raises EOvraNotAvailable when run.

#include <functional>
#include <string>

#include "platform/reflect/published.h"
#include "platform/rtl/exceptions.h"

namespace qv {

class TQvComponent;

QV_DECLARE_EXCEPTION(EOvraNotAvailable, Exception);

class TOvraProc : public TReflected {
  QV_PUBLISHED(TOvraProc, TReflected)

public:
  TOvraProc(std::string name, std::string source, TQvComponent* component)
      : name_(std::move(name)), source_(std::move(source)), component_(component) {}

  const std::string& Name() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  const std::string& Source() const { return source_; }
  void SetSource(const std::string& source) { source_ = source; }
  TQvComponent* Component() const { return component_; }

  // Runs the procedure through the installed script host; raises EOvraNotAvailable
  // "The script procedure <name> is not available." while there is none.
  void Execute();

private:
  std::string name_;
  std::string source_;
  TQvComponent* component_;
};

// The script host's runner of procedures (installed by the script host; none: not available).
using TOvraProcRunner = std::function<void(TOvraProc&)>;
TOvraProcRunner SetOvraProcRunner(TOvraProcRunner runner);

}  // namespace qv
