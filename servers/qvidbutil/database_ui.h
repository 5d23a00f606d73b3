#pragma once
// The windows of the database test utility object, as the object sees them: the connection
// dialog of Connect, the testing dialog and the counters window. The windows library
// (servers/qvidbutil/gui) installs the real ones; without it every window fails with a clear text.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

namespace qv::qvidbutil {

class TDatabase;
class TCounterList;

// What a testing dialog keeps from its DialogContinue call.
struct TTestDialogRequest {
  std::string message;
  std::vector<std::string> choices;  // the captions of the buttons, at most four
  ComPtr<IDispatch> ovra;            // the script's Ovra object, whose Load a click calls
  std::string script;
  std::array<Variant, 5> values;  // D to H
};

class IDatabaseUi {
public:
  virtual ~IDatabaseUi() = default;

  // Shows the connection dialog filled with `text`; `error` (when not empty) says why the last
  // attempt failed, `test` tries a connection string and answers empty or the error. True with
  // `text` the string the user built (credentials included); false when the user cancelled.
  // Raises Exception when no dialog can be shown.
  virtual bool EditConnection(std::string& text, const std::string& error,
                              const std::function<std::string(const std::string&)>& test) = 0;

  // Releases the attached testing dialog (closed and freed once the event loop runs), if any,
  // and shows a new one for `owner`, attached, without waiting.
  virtual void ShowTestDialog(TDatabase& owner, TTestDialogRequest request) = 0;
  // Forgets the attached testing dialog without releasing it.
  virtual void ForgetTestDialog() = 0;

  // Whether windows can be shown in this process (a display is there).
  virtual bool CanShowWindows() const = 0;

  // Shows a counters window for `counters` unless one is attached.
  virtual void ShowCounters(TDatabase& owner, TCounterList& counters) = 0;
  virtual bool CountersShown() const = 0;
};

// Makes the windows of a new object; the windows library installs it. Without one, objects get
// windows that fail with "The database test utility has no windows in this process.".
using TDatabaseUiFactory = std::function<std::unique_ptr<IDatabaseUi>()>;
void SetDatabaseUiFactory(TDatabaseUiFactory factory);
std::unique_ptr<IDatabaseUi> MakeDatabaseUi();

}  // namespace qv::qvidbutil
