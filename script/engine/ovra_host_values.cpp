// The values and statements that need the host: the special globals ($user, $login, $today
// and the others), START, CLOSE, INVOKE MENUITEM and RESTART.

#include <cmath>
#include <string>

#include "foundation/clock.h"
#include "platform/com/error_info.h"
#include "script/engine/late_binding.h"
#include "script/engine/ovra_eval.h"
#include "script/engine/ovra_tokens.h"

namespace qv {

namespace {

// The object a host member answers; a missing one is a run-time error naming the member.
ComPtr<IDispatch> HostObject(IQvOvraGlobals* globals, HRESULT (IQvOvraGlobals::*getter)(IDispatch**),
                             const char* what) {
  // Two outcomes are kept apart: a failing HRESULT goes through OleCheck, while a getter that
  // succeeds but leaves the pointer null gets the message naming the member.
  ComPtr<IDispatch> object;
  OleCheck((globals->*getter)(object.Put()));
  if (!object) throw OvraLowLevelException(std::string("The host has no ") + what + " object for this script.");
  return object;
}

ComPtr<IDispatch> ObjectProperty(IDispatch* object, const std::string& name) {
  const Variant value = GetPropertyByName(object, name);
  ComPtr<IDispatch> inner = DispatchOf(value);
  if (!inner) throw OvraLowLevelException("The host's " + name + " is not an object.");
  return inner;
}

}  // namespace

// Every keyword here needs the host's globals, even the date ones, which read nothing from them.
// Those return before the System object is requested, so they also work for a host that has none.
void TOvra::HostValue(TNode* node, Variant& result) {
  IQvOvraGlobals* globals = Host != nullptr ? Host->HostGlobals() : nullptr;
  if (globals == nullptr) throw Exception("Special global keyword only works withing Quorvia.");
  // Read once; the whole part is the day and the fraction the time of day. A clock of 45000.75
  // gives 45000 for tkToday, 0.75 for tkTime and 45000.75 for tkNow.
  const TDateTime now = ClockNow();
  switch (node->Token) {
    case tkToday: result = Variant::FromDate(std::floor(now)); return;
    case tkTime: result = Variant::FromDate(now - std::floor(now)); return;
    case tkNow: result = Variant::FromDate(now); return;
    default: break;
  }
  ComPtr<IDispatch> system = HostObject(globals, &IQvOvraGlobals::SystemDispatch, "System");
  switch (node->Token) {
    case tkUserId: result = GetPropertyByName(system.Get(), "UserKey"); return;
    case tkGroupId: result = GetPropertyByName(system.Get(), "GroupKey"); return;
    case tkLogin: result = GetPropertyByName(system.Get(), "UserName"); return;
    // The temporary pointer to the Database object lives until the end of the full expression, so
    // it is still held while its property is read.
    case tkDbAlias: result = GetPropertyByName(ObjectProperty(system.Get(), "Database").Get(), "DatabaseName"); return;
    case tkServer: result = GetPropertyByName(ObjectProperty(system.Get(), "Database").Get(), "Server"); return;
    case tkDbName: result = GetPropertyByName(ObjectProperty(system.Get(), "Database").Get(), "Database"); return;
    default: throw OvraLowLevelException("Operator " + std::to_string(node->Token) + " not implemented!");
  }
}

void TOvra::StartWindow(TNode* node, Variant& result) {
  IQvOvraGlobals* globals = Host != nullptr ? Host->HostGlobals() : nullptr;
  if (globals == nullptr) throw Exception("Start keyword only works withing Quorvia.");
  Variant operand;
  // The operand is evaluated before the host is asked for its objects, so an error in it is raised
  // first and no window is opened.
  EvaluateValue(node->Child(1), operand);
  ComPtr<IDispatch> application = HostObject(globals, &IQvOvraGlobals::ApplicationDispatch, "Application");
  ComPtr<IDispatch> notebooks = ObjectProperty(application.Get(), "Notebooks");
  result = CallByName(notebooks.Get(), "New", DISPATCH_METHOD, {operand, Variant(0)});
}

// Without host globals CLOSE and INVOKE quietly do nothing, whereas RESTART raises an error.
// INVOKE still evaluates its operands in that case, so their side effects and errors remain.
void TOvra::HostStatement(TNode* node) {
  IQvOvraGlobals* globals = Host != nullptr ? Host->HostGlobals() : nullptr;
  switch (node->Token) {
    case tkClose:
      if (globals != nullptr) OleCheck(globals->CloseActiveWindow());
      return;
    case tkInvoke: {
      std::int32_t command = 0;
      Variant item;
      if (node->Child(1) != nullptr) {
        // With two operands the item, written second, is evaluated before the command number;
        // swapping these lines would change the order of side effects.
        EvaluateValue(node->Child(1), item);
        command = IntegerOf(node->Child(0));
      } else {
        const std::int32_t n = IntegerOf(node->Child(0));
        // A single operand packs both parts: 1203 gives command 12 and item 2, as the last two
        // digits count from one. 1200 gives item -1.
        command = n / 100;
        item = Variant(n % 100 - 1);
      }
      if (globals != nullptr) OleCheck(globals->InvokeMenu(command, item));
      return;
    }
    case tkRestart:
      if (globals == nullptr) throw Exception("Restart keyword only works withing Quorvia.");
      OleCheck(globals->Restart());
      // Reached only once the host has accepted the restart. The throw leaves the running
      // statement, so control does not come back to the script code after it.
      throw CancelException("Restart Editor");
    default: throw OvraLowLevelException("Operator " + std::to_string(node->Token) + " not implemented!");
  }
}

}  // namespace qv
