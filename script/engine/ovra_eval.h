#pragma once
// TOvra: the tree-walking evaluator of Ovra. Every run walks the parse tree afresh; nodes
// keep no run-time state, only memos that change no outcome (the local a name stood for,
// an operator's class for the Integer path). Control flow travels as exceptions
// (ControlException and its descendants); a run-time error is reported once, at the
// innermost node where it arose, and then travels as an EvaluateException that the outer
// nodes let pass.
//
// This unit holds the expression operators, the statements and blocks; name resolution and
// late-bound calls are in ovra_names.cpp, declarations and the variables interface in
// ovra_declarations.cpp, the debugger's step check and DIALOG in ovra_debugging.cpp. The
// script object (ovra_script.h) is a TOvra with its source, tree and automation face.

#include <array>
#include <climits>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/activescript/active_script.h"
#include "platform/com/error_info.h"
#include "platform/com/variant.h"
#include "platform/rtl/exceptions.h"
#include "script/engine/member_ids.h"
#include "script/engine/node.h"
#include "script/engine/ovra_compiled.h"
#include "script/engine/ovra_host.h"
#include "script/engine/ovra_stack.h"
#include "script/engine/symbol.h"

namespace qv {

constexpr HRESULT OVRA_E_CONTROL = static_cast<HRESULT>(0x80000004u);
constexpr HRESULT OVRA_E_CANCEL = static_cast<HRESULT>(0x80000000u);
constexpr HRESULT OVRA_E_RAISE = static_cast<HRESULT>(0x80000002u);

// The evaluator's own checks ("Invalid Instruction." and the like).
class OvraLowLevelException : public Exception {
public:
  using Exception::Exception;
};

// Base of the jumps and of CancelException; TRY never catches these.
class ControlException : public EOleException {
public:
  explicit ControlException(std::string message, HRESULT code = OVRA_E_CONTROL, std::string source = "OvraEngine")
      : EOleException(std::move(message), code, std::move(source)) {}
};
class BreakException : public ControlException {
public:
  BreakException() : ControlException("Break (out of context)") {}
};
class ContinueException : public ControlException {
public:
  ContinueException() : ControlException("Continue (out of context)") {}
};
class LeaveException : public ControlException {
public:
  LeaveException() : ControlException("Leave (out of context)") {}
};
// EXIT, carrying the run's result value.
class ExitException : public ControlException {
public:
  explicit ExitException(Variant result) : ControlException("result value"), Result(std::move(result)) {}
  Variant Result;
};
class CancelException : public ControlException {
public:
  explicit CancelException(std::string message, std::string source = "OvraEngine")
      : ControlException(std::move(message), OVRA_E_CANCEL, std::move(source)) {}
};
// The debugger's stop.
class AbortException : public EOleException {
public:
  AbortException() : EOleException(SCRIPT_STOPPED_TEXT, SCRIPT_E_STOPPED, "OvraScript") {}
};
// RAISE code, message.
class OvraException : public EOleException {
public:
  OvraException(std::string message, std::int32_t code)
      : EOleException(std::move(message), OVRA_E_RAISE, "OvraEngine", {}, static_cast<DWORD>(code)), Code(code) {}
  std::int32_t Code;
};
// A run-time error after it was reported: the original message, help context and class name.
class EvaluateException : public EOleException {
public:
  EvaluateException(std::string message, std::string original_class, DWORD help_context, std::int32_t level = 0,
                    HRESULT code = 0)
      : EOleException(std::move(message), code, "", {}, help_context),
        OriginalClass(std::move(original_class)),
        Level(level) {}
  std::string OriginalClass;
  std::int32_t Level;
};

// Raises the engine exception that a failed call's error code stands for: 0x80000000
// CancelException, 0x80000001 EvaluateException, 0x80000002 OvraException, 0x80000004
// ControlException, E_ABORT AbortException, any other code EOleException. The one mapping
// of the engine's calls and the script host's runs.
bool IsScriptExceptionCode(HRESULT code);
[[noreturn]] void RaiseScriptException(HRESULT code, const std::string& message, const std::string& source,
                                       const std::string& help_file, DWORD help_context);

// The text of `error`: an Exception's whole message (embedded NULs included), else what().
std::string OvraErrorMessage(const std::exception& error);

// The evaluator's error for a name that nothing of the run answers.
std::string UnknownNameMessage(const std::string& name);
// Whether `error`, raised or as the run reported it, is that error for `name` (case ignored).
bool IsUnknownNameError(const std::exception& error, const std::string& name);

// The EvaluateException the error filter makes of `error`: its message, its help context
// and the name of its class as EXCEPTION.ClassName_ shows it.
EvaluateException OvraWrapError(const std::exception& error);

// What the host learns of a reported run-time error: the text and the node's position.
struct TOvraRuntimeError {
  std::string Message;
  std::int32_t Line = 0;   // 1-based line of the node
  std::int32_t Start = 0;  // character offset of the node in the script text, -1 without a span
  std::int32_t Length = 0;
};

// Process-wide evaluation state shared by all script objects (single-threaded by design).
struct TOvraProcessState {
  std::int32_t TryDepth = 0;
  bool ReportInTry = false;
  // The exception being handled by the innermost running except part; nil outside.
  std::shared_ptr<EvaluateException> CurrentException;
};
TOvraProcessState& OvraProcessState();

class TOvraEngineCore;

// The last error a script object reported: where it came from, its text and its code.
struct TOvraErrorInfo {
  std::string Source;
  std::string Description;
  HRESULT Code = S_OK;
};

// A declared type as GetDeclaredType describes it: the type name, the bounds x1, x2, y1, y2,
// z1, z2 (missing-argument Variants when absent) and, for a data set, the initial value.
struct TOvraDeclaredType {
  std::string TypeName = "Variant";
  std::array<Variant, 6> Bounds{Variant::Missing(), Variant::Missing(), Variant::Missing(),
                                Variant::Missing(), Variant::Missing(), Variant::Missing()};
  Variant Initial = Variant::Missing();
};

class TOvra {
public:
  // `stack` is the engine's call stack (may be nil: no frame bookkeeping then); without an
  // engine the script keeps its global variables itself.
  explicit TOvra(TOvraStack* stack = nullptr) : stack_(stack) {}
  // A script of `engine`: its stack, globals, host and debugger.
  explicit TOvra(TOvraEngineCore* engine);
  TOvra(const TOvra&) = delete;
  TOvra& operator=(const TOvra&) = delete;
  virtual ~TOvra();

  // Raw evaluation of `node` into `result` (Empty first; a nil node leaves it Empty).
  void Evaluate(TNode* node, Variant& result);
  // Evaluation followed by resolving default properties of objects.
  void EvaluateValue(TNode* node, Variant& result);
  // Runs a whole tree: EXIT ends it with its value; stray BREAK, CONTINUE or LEAVE end it
  // quietly; every other exception leaves Run.
  void Run(TNode* tree, Variant& result);

  void EnterScope() noexcept { ++ScopeLevel; }
  // Lowers the level and releases the locals declared above it.
  void LeaveScope() {
    --ScopeLevel;
    Locals.DropAbove(ScopeLevel);
  }
  void SuppressStepping() noexcept { ++StepSuppress; }
  void ResumeStepping() noexcept {
    if (StepSuppress > 0) --StepSuppress;
  }
  void ResetStepLine() noexcept { LastStepLine = -1; }
  // The end of one round of a loop (walked or compiled): the step line starts again and the
  // round counts against StepLimit.
  void NextRound() {
    ResetStepLine();
    CountStep();
  }
  // One step of the run (a loop's round, a framed evaluation); past StepLimit the run stops
  // with a CancelException, which no TRY catches.
  void CountStep() {
    if (StepLimit > 0 && ++StepsTaken > StepLimit) [[unlikely]]
      StepLimitReached();
  }

  // The error report: nothing inside a TRY (unless DEBUG True) or while errors are not
  // reported; otherwise OnScriptError with the node's position.
  void ReportRuntimeError(TNode* node, const std::exception& error);

  // Declarations (ovra_declarations.cpp).
  // Executes the chain of declarations that starts at `node`.
  void Declare(TNode* node);
  // The type name, bounds and data-set initial value of a type node (nil: "Variant").
  TOvraDeclaredType GetDeclaredType(TNode* type);
  // A new global (engine table, level 0) or local (at ScopeLevel) marked as made by the
  // variables interface; the bounds make it an array of the declared element type.
  TSymbol* NewSymbol(bool global, const std::string& name, const std::string& type_name,
                     std::span<const Variant, 6> bounds);

  // The variables interface. Failures raise Exception with the interface's texts.
  void DeleteGlobal(const std::string& name);
  void DeleteVariable(const std::string& name);
  TSymbol* Variable(const std::string& name) const;  // visible local
  TSymbol* Global(const std::string& name) const;
  TSymbol* Sym(const std::string& name) const;  // visible local, else global
  bool VariableExists(const std::string& name) const;
  bool GlobalExists(const std::string& name) const;
  // The running script's result (the top frame's Result); Exception without a running script.
  Variant GetResult() const;
  void SetResult(const Variant& value);
  // SetResult of an Integer.
  void SetIntegerResult(std::int32_t value);

  // The engine-wide variables: the host's, else the engine's, else this script's own table.
  TSymbolTable& GlobalTable() noexcept;
  const TSymbolTable& GlobalTable() const noexcept { return const_cast<TOvra*>(this)->GlobalTable(); }
  TOvraStack* Stack() const noexcept { return stack_; }

  // The debugger check before a stepping node (nothing without an attached debugger).
  void StepHook(TNode* node);

  // The engine is going away: the script forgets it and its stack.
  void DetachEngine() noexcept {
    Engine = nullptr;
    stack_ = nullptr;
    Locals.TypeLibs = nullptr;
  }

  TOvraEngineCore* Engine = nullptr;
  // The object whose properties the running PROPS section declares.
  Variant PropsTarget;
  TOvraErrorInfo ErrorInfo;

  std::int32_t ScopeLevel = 0;
  TSymbolTable Locals;
  std::vector<Variant> WithObjects;
  std::int32_t StepAction = 1;
  std::int32_t LastStepLine = -1;
  std::int32_t StepSuppress = 0;
  bool ReportErrors = true;
  // The most steps the script may take, counted over its runs in StepsTaken; 0: no limit. For
  // callers that run texts no one has checked (the limit on nesting is always there).
  std::int64_t StepLimit = 0;
  std::int64_t StepsTaken = 0;
  // Member calls are made as method-or-property-get; clear: as property get only.
  bool AllowMethodCalls = true;
  // The engine that resolves names beyond the locals; nil: locals only.
  IOvraHost* Host = nullptr;
  std::function<void(const TOvraRuntimeError&)> OnScriptError;

  // The argument values of a run that no variable holds yet. A run whose text names its
  // arguments only as @1..@9 leaves them here (at the run's `level`) and the compiled form reads
  // them in place; whatever else looks for a local first makes them the variables @1.. the run
  // would have made (MakePendingArguments). Each change moves the locals table to a new
  // generation, so that no memo of a name outlives it.
  static constexpr std::size_t OVRA_PENDING_ARGUMENTS = 9;
  void SetPendingArguments(std::span<const Variant> values, std::int32_t level);
  void MakePendingArguments();
  void DropPendingArguments() noexcept;
  bool HasPendingArguments() const noexcept { return pending_arguments_.Count != 0; }

private:
  [[noreturn]] void StepLimitReached();
  struct TPendingArguments {
    std::array<Variant, OVRA_PENDING_ARGUMENTS> Values;
    std::size_t Count = 0;
    std::int32_t Level = 0;
  };
  // The pending argument `name` names ("@1" is 0), -1 for none.
  std::int32_t PendingArgument(std::string_view name) const noexcept;
  using TSlotFrame = TCompiledSlots;
  // The frame around one node: the stack's current node, the error report and filter.
  // With `compiled`, the frame runs that compiled loop of the node in `frame`'s slots.
  [[gnu::noinline]] void EvaluateFramed(TNode* node, Variant& result, const TCompiledStatement* compiled = nullptr,
                                        TSlotFrame* frame = nullptr);
  void EvaluateNode(TNode* node, Variant& result);
  void Operation(TNode* node, Variant& result);
  void Statement(TNode* node, Variant& result);
  void Block(TNode* node, Variant& result);
  void Chain(TNode* first, Variant& result);
  // With `frame`, the body is the compiled `body` run in the frame's slots.
  void For(TNode* node, const TCompiledStatement* body = nullptr, TSlotFrame* frame = nullptr);
  void Case(TNode* node);
  void With(TNode* node);
  void Try(TNode* node, Variant& result);
  void Raise(TNode* node);
  void DeclareGlobal(TNode* node);
  void DeclareVariables(TNode* node);
  void DeclareProperties(TNode* section);
  void DeclareProperty(TNode* node);
  void Dialog(TNode* node);
  IQvOvraGlobals* HostGlobals() const noexcept;
  void ArrayConstructor(TNode* node, Variant& result);
  // The local a name node resolved to, while the table and the level are unchanged.
  TSymbol* CachedLocal(const TNode* name_node) const noexcept {
    if (name_node->ResolvedGeneration == Locals.Generation() && name_node->ResolvedLevel == ScopeLevel)
      return name_node->ResolvedSymbol;
    return nullptr;
  }
  // Integer arithmetic and comparisons over constants and local Integers, computed without
  // frames; false (nothing evaluated that matters) for anything else, overflow included.
  struct TFastScalar {
    bool Boolean = false;
    std::int32_t Integer = 0;
  };
  bool TryFastScalar(const TNode* node, TFastScalar& out, std::int32_t depth = 0) const noexcept;
  bool TryFastAssign(TNode* node, Variant& result);
  bool TryFastElementAssign(const TNode* left, const TNode* right, Variant& result);
  [[gnu::noinline]] void FastBlock(TNode* node, Variant& result);
  [[gnu::noinline]] bool TryFastIf(TNode* node, Variant& result);
  bool FastLeaf(const TNode* node, std::int32_t& out) const noexcept;
  bool FastOperand(const TNode* node, std::int32_t& out, std::int32_t depth) const noexcept;
  // TryFastScalar, with an operator over two leaves computed inline.
  bool FastExpression(const TNode* node, TFastScalar& out) const noexcept;
  // The element x[i] of a local one-dimensional Integer array, nil when not that or out of bounds.
  std::int32_t* FastElement(const TNode* node, std::int32_t depth) const noexcept;
  TSymbol* LookupLocal(const TNode* name_node) const {
    if (name_node->ResolvedGeneration == Locals.Generation() && name_node->ResolvedLevel == ScopeLevel)
      return name_node->ResolvedSymbol;
    return LookupLocalAfresh(name_node);
  }
  // LookupLocal when the name node's memo is not for this state: looked up and remembered.
  TSymbol* LookupLocalAfresh(const TNode* name_node) const;
  // The declarations of a block, run at the enclosing level without stepping.
  void BlockDeclarations(TNode* node);

  // The compiled form (ovra_compiled.cpp).
  void RunCompiled(const TOvraCompiledTree& tree, TNode* node, Variant& result);
  void BindSlots(TSlotFrame& frame);
  // Brings the slots up to date with the locals table and the level.
  void CurrentSlots(TSlotFrame& frame) {
    if (frame.Generation != Locals.Generation() || frame.Level != ScopeLevel) BindSlots(frame);
  }
  // The Integer (a comparison: 1 or 0) of `e`; false when a guard fails.
  bool ComputeCompiled(const TCompiledExpression* e, const TSlotFrame& frame, std::int32_t& out) const noexcept;
  bool Compute(const TCompiledExpression* e, const TSlotFrame& frame, std::int32_t& out) const noexcept;
  // The scopes of the pure compiled blocks that run without one (deferred_scopes_): opened
  // before anything else runs, since only the walk makes and drops locals or looks at the level.
  void OpenDeferredScopes() noexcept {
    ScopeLevel += deferred_scopes_;
    deferred_scopes_ = 0;
  }
  // The end of a pure compiled block: its scope is left when it was opened meanwhile.
  void EndDeferredScope() {
    if (deferred_scopes_ > 0) {
      --deferred_scopes_;
    } else {
      LeaveScope();
    }
  }
  // The compiled condition of a loop or IF; false when it has none or its guard fails.
  bool CompiledCondition(const TCompiledStatement* c, TSlotFrame& frame, bool& truth);
  void ExecuteCompiled(const TCompiledStatement* c, TSlotFrame& frame, Variant& result);
  void ExecuteInline(const TCompiledStatement* c, TSlotFrame& frame, Variant& result);
  bool CompiledAssign(const TCompiledStatement* c, TSlotFrame& frame, Variant& result);
  [[gnu::noinline]] bool CompiledResultAssign(const TCompiledStatement* c, TSlotFrame& frame, Variant& result);
  // The statements ExecuteCompiled does not run itself; false when the walk must run `c`.
  [[gnu::noinline]] bool ExecuteCompiledOther(const TCompiledStatement* c, TSlotFrame& frame, Variant& result);
  void CompiledBlock(const TCompiledStatement* c, Variant& result);
  // The loops, inside the frame of their node.
  void CompiledStatement(const TCompiledStatement* c, TSlotFrame& frame, Variant& result);
  // The rounds of a FOR loop whose header For has computed: the variable counts from First.
  struct TForRange {
    TSymbol* Variable;
    std::int64_t First;
    std::int32_t Limit;
    std::int32_t Step;
    bool Up;
    bool Down;
  };
  void CompiledForLoop(const TForRange& range, const TCompiledStatement* body, TSlotFrame& frame);
  // Rounds of a FOR whose body is x := x op y, run from `i` while the loop goes on; true when
  // the loop is done, false at a round a guard refuses (nothing of it done, `i` at it).
  bool ForSelfSteps(const TForRange& range, const TCompiledStatement* body, TSlotFrame& frame, std::int64_t& i);
  [[gnu::noinline]] bool CompiledCase(const TCompiledStatement* c, TSlotFrame& frame, Variant& result);
  // A region: a pure compiled statement run with its checks (the debugger, the depth, the
  // machine stack, the slots) made once on entering it and again after anything ran outside
  // the form. Its value is kept as an Integer until it ends (rsResult: in the result itself).
  enum TRegionState : std::uint8_t { rsResult, rsEmpty, rsInteger };
  struct TRegionValue {
    TRegionState State = rsResult;
    std::int32_t Integer = 0;
  };
  bool RegionAllowed(const TCompiledStatement* c) const noexcept;
  // Runs `c` of a region; false when something ran outside the form (the caller checks again).
  bool RunRegion(const TCompiledStatement* c, TSlotFrame& frame, TRegionValue& value, Variant& result);
  // RunRegion of a pure block.
  bool RegionBlock(const TCompiledStatement* c, TRegionValue& value, Variant& result);
  // A statement of a region the compiled form could not run: the walk runs it and gives the
  // result; always false (the region was left).
  bool RegionWalk(const TCompiledStatement* c, TRegionValue& value, Variant& result);
  void EndRegion(const TRegionValue& value, Variant& result) noexcept;
  bool RegionStep(const TCompiledStatement* c, TSlotFrame& frame, TRegionValue& value, Variant& result);
  // A call whose value goes to a local or nowhere; false when the walk must run it.
  bool CompiledCall(const TCompiledStatement* c, TSlotFrame& frame, Variant& result);

  // Name resolution and late-bound calls (ovra_names.cpp).
  // The target of an access: an object or value, or "in scope" (the name is looked up).
  struct TTarget {
    bool InScope = false;
    Variant Value;
    const TNode* NameNode = nullptr;  // in scope: the name's node
  };
  void SplitTarget(TNode* node, std::int32_t depth, std::string& name, TTarget& target, TNode*& arguments);
  void Resolve(TTarget& target, const std::string& name, Variant& result, TNode* value_node, TNode* arguments);
  void ResolveValue(Variant& target, const std::string& name, Variant& result, TNode* value_node, TNode* arguments);
  void LookupInScope(const std::string& name, const TNode* name_node, Variant& result, TNode* value_node,
                     TNode* arguments);
  // `as_is`, when given, remembers whether `object` gets variables as they are (-1: not known).
  // `typed` is TMemberIds::Find's memo of the object.
  bool InvokeMember(IDispatch* object, const std::string& name, Variant& result, TNode* value_node, TNode* arguments,
                    std::int8_t* as_is = nullptr, std::int8_t* typed = nullptr);
  void CallMember(IDispatch* object, DISPID id, Variant& result, TNode* value_node, TNode* arguments,
                  std::int8_t* as_is = nullptr);
  // What a name that is no local stood for earlier in this run (nil: nothing remembered, or
  // the items, the globals or the WITH objects have changed since).
  TNameMemo* RememberedName(const TNode* name_node) const;
  void RememberName(const TNode* name_node, std::uint8_t kind, std::int32_t id, const void* object, bool after_with);
  // Calls what `name_node` stood for earlier in this run; false when nothing is remembered.
  bool CallRememberedName(const TNode* name_node, const std::string& name, Variant& result, TNode* value_node,
                          TNode* arguments);
  // The Integer value of an operation over constants and local Integers, as the walk computes
  // it; false (nothing evaluated) for anything else.
  bool FastValue(TNode* node, Variant& out);
  // Whether `name_node` (no local) stood earlier for the running script's Result, which a value
  // can be given now without a call, as CallRememberedName gives it.
  bool ResultRemembered(const TNode* name_node) const;
  // Item.Member(arguments) of a named item this run has met; false when the walk must call it.
  bool CallItemMember(TNode* member, TNode* arguments, Variant& result);
  // The call of a compiled member call site, made as the walk makes it in a frame of its own
  // (EvaluateFramed, CallItemMember, InvokeMember, CallMember) with the arguments written once
  // in the callee's order; false, with nothing done, when the walk must make it.
  bool CallAtSite(const TCompiledCallSite& site, const TSlotFrame& frame, Variant& result);
  void CallAtOnce(IDispatch* object, DISPID id, const std::string& name, Variant& result, TNode* value_node,
                  TNode* arguments);
  void EvaluateForVariable(TNode* node, Variant& slot);
  void CallSymbol(TSymbol* symbol, Variant& result, TNode* value_node, TNode* arguments);
  void CallNamedItem(const TOvraNamedItem& item, Variant& result, TNode* value_node, TNode* arguments);
  bool SearchHostContext(const std::string& name, Variant& result, TNode* value_node, TNode* arguments);
  std::size_t EvaluateArguments(TNode* arguments, TNode* value_node, std::span<Variant> slots);
  // EvaluateArguments for an object that gets the values of variables, without a frame for
  // constants, locals and Integer arithmetic.
  std::size_t EvaluateArgumentValues(TNode* arguments, TNode* value_node, std::span<Variant> slots);
  void Call(TNode* node, Variant& result);
  void Assign(TNode* node, Variant& result);
  void Reference(TNode* node, Variant& result);
  void Dereference(TNode* node, Variant& result);
  void CurrentExceptionObject(Variant& result);

  // Values and statements of the host (ovra_host_values.cpp).
  void HostValue(TNode* node, Variant& result);
  void StartWindow(TNode* node, Variant& result);
  void HostStatement(TNode* node);
  bool Truth(TNode* node);
  std::int32_t IntegerOf(TNode* node);

  TOvraStack* stack_;
  std::int32_t depth_ = 0;
  // The innermost pure compiled blocks that run without a scope of their own yet. They nest,
  // and any scope opened inside them was opened after theirs, so a count is enough.
  std::int32_t deferred_scopes_ = 0;
  std::unique_ptr<TSymbolTable> own_globals_;
  // The run that memos of names belong to (a table generation: unique in the process).
  std::uint64_t run_serial_ = 0;
  TPendingArguments pending_arguments_;
  std::int32_t runs_ = 0;
  TMemberIds member_ids_;
};

// The most values one call passes, the assigned value of a property put included.
constexpr std::size_t OVRA_MAX_ARGUMENTS = 32;

// The deepest nesting of node evaluations before a run stops with a run-time error; the
// machine stack is guarded as well (OvraEvaluationStackLow), for threads with less of it and
// for builds whose frames are larger.
constexpr std::int32_t OVRA_MAX_EVALUATION_DEPTH = 4000;

// The name without its last character when that is "_", else the name with "_" appended.
std::string ToggleTrailingUnderscore(const std::string& name);

// Calls member `id` of `object` with `args` in source order (for a put the value is last).
// Objects that work on variables themselves (host globals, script objects, the debug
// utilities) get the arguments as they are; others get variables by value, and a reference
// made by @x as a by-reference cell of the variable, written back after a successful call only.
void InvokeWithArguments(IDispatch* object, DISPID id, WORD flags, Variant* result, std::span<Variant> args);

// The value itself, or the variable's value when `value` is a variable's symbol object.
Variant OvraPlainValue(const Variant& value);

// True when `element` equals one element of the first dimension of the array `container`.
bool ValueInArray(const Variant& element, const Variant& container);

// The + of Ovra: array concatenation, prepending or appending when an operand is a
// one-dimensional array, else Variant addition.
Variant OvraAdd(const Variant& left, const Variant& right);

}  // namespace qv
