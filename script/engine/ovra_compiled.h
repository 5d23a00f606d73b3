#pragma once
// TOvraCompiledTree: the compiled form of an Ovra tree, a tree of handlers beside the parse
// tree. It is made at the first run of a tree, goes with the tree's root node and holds no
// state of a run (only memos that change no outcome: slot bindings, guard failures), so one
// tree may be run by several script objects.
//
// The form covers the statements that dominate loops: blocks, Integer assignments to local
// variables and to elements of local Integer arrays, IF, CASE over Integer labels, WHILE,
// REPEAT and FOR, and calls whose value goes to a local variable or nowhere (the call itself
// is the walk's, in its own frame, so the loops around calls are compiled; a local :=
// Item.Member(constants and locals) is made by its call site, in the same frame and with the same
// outcome as the walk's call). Names become slots of their block, bound to
// the local variables when the block's statements first need them and again whenever the locals table changes (a
// declaration, the variables interface). Expressions are computed on plain Integers; whenever a value is no Integer, a
// name is no local or a result overflows, the statement is run by the tree walk instead, which computes it with
// Variants. Reading the slots has no side effects, so running the statement again is safe. Every other statement (TRY,
// WITH, strings...) is run by the walk, and so is everything while a debugger is attached: the walk is the one path
// that stops at nodes. Expressions are postfix steps; a block that declares nothing and holds only compiled statements
// opens its scope only when the walk takes one of them over (TOvra counts those pending scopes).

#include <array>
#include <climits>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "script/engine/node.h"

namespace qv {

// The guard failures after which a statement is left to the walk for good (a String variable
// assigned an Integer, a Variant that holds a Double...).
constexpr std::uint8_t OVRA_COMPILED_MISSES = 8;

// The most slots of one block; a statement that would need more is left to the walk.
constexpr std::size_t OVRA_COMPILED_SLOTS = 16;

// The steps of an Integer expression, run on a small stack of Integers. The binary operators
// are the Integer path's own codes (TFastOperator), so that one switch computes them.
enum TCompiledCode : std::uint8_t {
  ccNegate = 2,     // foNegate: the top, negated
  ccConstant = 20,  // pushes Value
  ccSlot = 21,      // pushes the Integer of the local in slot Value
  ccElement = 22,   // the top (an index) becomes that element of the Integer array in slot Value
};

// Where a binary operator finds its right operand.
enum TCompiledOperand : std::uint8_t {
  coStack,     // popped from the stack
  coConstant,  // Value
  coSlot,      // the local in slot Value
  coElement,   // the element at the local in slot Index of the Integer array in slot Value
};

struct TCompiledStep {
  std::uint8_t Code = ccConstant;
  std::uint8_t Right = coStack;
  std::int32_t Value = 0;
  std::int32_t Index = 0;
};

// The deepest stack an expression needs (it is no deeper than the walk's Integer path goes).
constexpr std::size_t OVRA_COMPILED_STACK = 40;

// An Integer expression in postfix order: constants, locals, elements of local Integer
// arrays, and the operators of the Integer path. Whether its value is a comparison's (a
// Boolean) is known when it is made; an operator is never given one.
struct TCompiledExpression {
  std::vector<TCompiledStep> Steps;
  bool Boolean = false;
  // A constant or a local followed by operators that read their right operands themselves
  // (r + 1, x mod 2 = 0, 3 * x + 1): computed on one Integer, without the stack.
  bool Chain = false;
};

// The slots of a block: the locals its names stand for, bound for one state of one locals table
// (table generations are unique in the process) and one level. The binding is a memo like a
// name node's: every use checks the generation and the level first.
struct TCompiledSlots {
  std::array<TSymbol*, OVRA_COMPILED_SLOTS> Slots{};
  // The stored value of each slot's local (nil: no local), the end of an alias's chain, read
  // without going through the symbol.
  std::array<const Variant*, OVRA_COMPILED_SLOTS> Values{};
  std::uint64_t Generation = 0;
  std::int32_t Level = INT32_MIN;
  const std::vector<const TNode*>* Names = nullptr;
};

enum TCompiledKind : std::uint8_t {
  ckWalk,     // run by the tree walk
  ckEmpty,    // an empty statement or a block's end marker: clears the result
  ckBlock,    // First: the statements; Names: the slots
  ckScope,    // the root of a tree that is no block: First at the level of the run; Names: the slots
  ckAssign,   // Target := Expression
  ckElement,  // Target[Index] := Expression, Target a local one-dimensional Integer array
  ckIf,       // Expression: the condition; First: THEN, Second: ELSE
  ckCase,     // Expression: the selector; Arms; Second: ELSE
  ckWhile,    // Expression: the condition (nil: not compiled); First: the body
  ckRepeat,   // as WHILE
  ckFor,      // First: the body
  ckCall,     // Target := a call (Target -1: the call alone), the call in its own frame; Site: a
              // member call the form makes itself
};

struct TCompiledStatement;

// The most arguments a compiled member call passes.
constexpr std::size_t OVRA_CALL_SITE_ARGUMENTS = 6;

// An argument of a compiled member call: a constant, or the local in a slot.
struct TCompiledArgument {
  const TNode* Constant = nullptr;  // nil: the local in Slot
  std::int32_t Slot = -1;
};

// local := Item.Member(arguments) where Item is a name and each argument a constant or a name:
// the call made by the site itself while Item is a named item this run has met, every argument
// a local or a constant and none holds an object. The arguments are kept in the order the
// callee reads them (the last first). Anything else runs as the walk runs the call.
struct TCompiledCallSite {
  TNode* Call = nullptr;   // the call node
  TNode* Owner = nullptr;  // Item's name node, which keeps what the name stood for (TNameMemo)
  std::int32_t OwnerSlot = -1;
  std::size_t Count = 0;
  std::array<TCompiledArgument, OVRA_CALL_SITE_ARGUMENTS> Arguments{};
};

// One arm of a compiled CASE: its Integer labels and its statement (nil: none).
struct TCompiledArm {
  std::vector<std::int32_t> Labels;
  const TCompiledStatement* Body = nullptr;
};

struct TCompiledStatement {
  // Becomes ckWalk once its guards have failed OVRA_COMPILED_MISSES times, and so does a
  // compound statement that has nothing compiled left in it then.
  mutable TCompiledKind Kind = ckWalk;
  // Every statement in it is compiled and no block in it declares anything: run by the form
  // alone, nothing in it makes or drops a local, so its blocks need no scope of their own
  // until a statement is left to the walk (TOvra opens those scopes then).
  bool Pure = false;
  // How often its guards have failed. From OVRA_COMPILED_MISSES on the walk runs it at once: a
  // memo like the name nodes', which changes no outcome, only the path taken.
  mutable std::uint8_t Misses = 0;
  // ckAssign of the form x := x op y (y a constant, a local or an element at a local): computed
  // on the target's stored Integer in place.
  bool SelfStep = false;
  // Pure: the most IFs and blocks nested in it, itself included (the depth a run of it adds).
  std::int32_t Height = 0;
  TNode* Node = nullptr;
  std::int32_t Target = -1;
  const TCompiledExpression* Expression = nullptr;
  const TCompiledExpression* Index = nullptr;
  const TCompiledStatement* First = nullptr;
  const TCompiledStatement* Second = nullptr;
  const TCompiledStatement* Next = nullptr;
  // The compound statement this one is a part of (nil: the root).
  const TCompiledStatement* Parent = nullptr;
  std::vector<TCompiledArm> Arms;
  // ckCase: the arm of each label (the first arm that has it). Labels close together are a
  // table from CaseLow on (-1: no arm), others are pairs sorted by label.
  std::int64_t CaseLow = 0;
  std::vector<std::int32_t> CaseTable;
  std::vector<std::pair<std::int32_t, std::int32_t>> CaseLabels;
  std::vector<const TNode*> Names;
  // ckCall with a target: the member call of the site (nil: the walk makes the call).
  const TCompiledCallSite* Site = nullptr;
  // ckBlock, ckScope: the binding of Names.
  mutable TCompiledSlots Bound;
};

class TOvraCompiledTree {
public:
  explicit TOvraCompiledTree(TNode* root);
  TOvraCompiledTree(const TOvraCompiledTree&) = delete;
  TOvraCompiledTree& operator=(const TOvraCompiledTree&) = delete;

  const TCompiledStatement* Root() const noexcept { return root_; }

private:
  // `depth` counts the statements around `node`: deeper ones are left to the walk, which
  // guards the machine stack, so compiling does not need more of it than running does.
  const TCompiledStatement* Statement(TNode* node, std::vector<const TNode*>& names, std::int32_t depth);
  const TCompiledStatement* Sequence(TNode* first, std::vector<const TNode*>& names, std::int32_t depth);
  const TCompiledExpression* Expression(const TNode* node, std::vector<const TNode*>& names);
  // Appends the steps of `node`; false when it is not an Integer expression. `boolean` tells
  // whether its value is a comparison's.
  static bool Emit(const TNode* node, std::vector<const TNode*>& names, std::int32_t depth,
                   std::vector<TCompiledStep>& steps, bool& boolean);
  // A CASE whose labels are Integer constants; false (nothing kept) for any other.
  bool Case(TNode* node, TCompiledStatement& made, std::vector<const TNode*>& names, std::int32_t depth);
  // The site of Item.Member(arguments) (nil when the call is no such call).
  const TCompiledCallSite* CallSite(TNode* call, std::vector<const TNode*>& names);
  // The slot of a name node among `names` (the same text is the same slot); -1 when full.
  static std::int32_t Slot(const TNode* name, std::vector<const TNode*>& names);

  std::deque<TCompiledStatement> statements_;
  std::deque<TCompiledExpression> expressions_;
  std::deque<TCompiledCallSite> sites_;
  const TCompiledStatement* root_ = nullptr;
};

// Whether runs use the compiled form (the default); cleared, every run is a tree walk. The
// tests run both ways and compare.
void SetOvraCompiledForm(bool enabled) noexcept;
bool OvraCompiledFormEnabled() noexcept;

}  // namespace qv
