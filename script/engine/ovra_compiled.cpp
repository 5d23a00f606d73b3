/*
 * Translates a syntax tree into a lighter form in which local names are slot numbers and Integer
 * expressions are short step lists, and runs that form in place of the tree walk. Statement builds
 * the form recursively; RunCompiled starts it, and ExecuteCompiled and RunRegion carry it out. A
 * statement computes only while its guards hold; when one fails, Evaluate runs the same node, so a
 * guard has to fail before the statement has changed anything. Slots cache pointers to locals and
 * must be refreshed with CurrentSlots after code outside the form has run. Failures are counted in
 * the statements themselves, which turn into ckWalk after enough of them.
 */
#include "script/engine/ovra_compiled.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <string_view>

#include "platform/com/safearray.h"
#include "platform/com/variant_access.h"
#include "script/engine/ovra_engine_core.h"
#include "script/engine/ovra_eval.h"
#include "script/engine/ovra_integer_ops.h"
#include "script/engine/ovra_tokens.h"

namespace qv {

namespace {

// Relaxed order is enough because the flag publishes no other data: a thread may see a change a
// little late, but it sees either the old or the new value.
std::atomic<bool> compiled_form_enabled{true};

// The deepest Integer expression the form computes, as the walk's Integer path.
constexpr std::int32_t MAX_EXPRESSION_DEPTH = 32;
// The deepest nesting of statements the form compiles.
constexpr std::int32_t MAX_STATEMENT_DEPTH = 64;

// Counts one level of nesting for as long as it lives.
struct TNesting {
  std::int32_t& depth;
  // The counter is raised first and the reference is bound to it afterwards, so the member names
  // the caller's own counter and not a copy.
  explicit TNesting(std::int32_t& d) : depth(++d) {}
  // A copy would lower the counter a second time when it is destroyed.
  TNesting(const TNesting&) = delete;
  TNesting& operator=(const TNesting&) = delete;
  // Runs during unwinding as well, so a break, continue or error thrown out of a nested statement
  // leaves the depth as it was before.
  ~TNesting() { --depth; }
};

// Whether `c` runs without the walk while its guards hold (its parts are made first).
bool IsPure(const TCompiledStatement& c) {
  // An absent part counts as pure, so an IF without an ELSE depends on its THEN statement alone.
  const auto pure = [](const TCompiledStatement* part) { return part == nullptr || part->Pure; };
  switch (c.Kind) {
    case ckEmpty:
    case ckAssign:
    case ckElement: return true;
    case ckBlock: {
      // Child 0 holds what BlockDeclarations works on. A block that has it needs a real scope from
      // the start, which a region does not open, so it cannot be pure.
      if (c.Node->Child(0) != nullptr) return false;
      for (const TCompiledStatement* s = c.First; s != nullptr; s = s->Next) {
        if (!s->Pure) return false;
      }
      return true;
    }
    case ckIf: return pure(c.First) && pure(c.Second);
    case ckCase:
      for (const TCompiledArm& arm : c.Arms) {
        if (!pure(arm.Body)) return false;
      }
      return pure(c.Second);
    // Only the body counts here. A loop condition that has no compiled expression is still
    // evaluated through Truth, and the loop then makes its checks again.
    case ckWhile:
    case ckRepeat:
    case ckFor: return pure(c.First);
    default: return false;
  }
}

// Whether the form computes anything of `c` itself.
bool Compiles(const TCompiledStatement& c) {
  // Parts that are absent, empty or left to the walk give the form nothing to do. Missed asks this
  // question again at run time, when parts may have become ckWalk since they were compiled.
  const auto compiled = [](const TCompiledStatement* part) {
    return part != nullptr && part->Kind != ckWalk && part->Kind != ckEmpty;
  };
  switch (c.Kind) {
    case ckAssign:
    case ckElement:
    case ckIf:
    case ckCase:
    case ckCall: return true;
    case ckBlock:
      for (const TCompiledStatement* s = c.First; s != nullptr; s = s->Next) {
        if (compiled(s)) return true;
      }
      return false;
    case ckWhile:
    // A compiled condition is worth keeping even when the body is the walk's. A FOR has no such
    // case, because its range is not compiled here.
    case ckRepeat: return c.Expression != nullptr || compiled(c.First);
    case ckFor: return compiled(c.First);
    // An empty statement keeps its own kind, since skipping it costs less than a walk; the kinds
    // not listed have nothing compiled.
    default: return c.Kind == ckEmpty;
  }
}

}  // namespace

void SetOvraCompiledForm(bool enabled) noexcept { compiled_form_enabled.store(enabled, std::memory_order_relaxed); }

bool OvraCompiledFormEnabled() noexcept { return compiled_form_enabled.load(std::memory_order_relaxed); }

// ---- Compiling ------------------------------------------------------------------------------

TOvraCompiledTree::TOvraCompiledTree(TNode* root) {
  // Without a root no statement is made, and RunCompiled hands a tree with a null Root to
  // Evaluate.
  if (root == nullptr) return;
  std::vector<const TNode*> names;
  const TCompiledStatement* statement = Statement(root, names, 0);
  // A block carries its own name table and a walked statement needs none. Any other root statement
  // is wrapped in a ckScope below, which supplies the table and the slot frame it would otherwise
  // lack.
  if (statement->Kind == ckBlock || statement->Kind == ckWalk) {
    root_ = statement;
    return;
  }
  TCompiledStatement& scope = statements_.emplace_back();
  scope.Kind = ckScope;
  scope.Node = root;
  scope.First = statement;
  scope.Names = std::move(names);
  // The frame points at the table inside the same statement, so the statement must stay at its
  // address from here on.
  scope.Bound.Names = &scope.Names;
  root_ = &scope;
}

// Finds the slot of a name by its exact text, adding the name when it is new. With x and y in the
// table, y gives 1 and a new z gives 2. The result is -1 when the table is full. Since a failed
// attempt may already have added names, callers that can still give up work on a copy of the
// table.
std::int32_t TOvraCompiledTree::Slot(const TNode* name, std::vector<const TNode*>& names) {
  const std::string_view text = name->Value.StrView();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i]->Value.StrView() == text) return static_cast<std::int32_t>(i);
  }
  if (names.size() == OVRA_COMPILED_SLOTS) return -1;
  names.push_back(name);
  return static_cast<std::int32_t>(names.size() - 1);
}

// Describes a call of the form owner.member(arguments) whose owner is a plain name and whose
// arguments are constants or plain names. Null is no error: the statement stays a ckCall, and
// CompiledCall evaluates the call node instead.
const TCompiledCallSite* TOvraCompiledTree::CallSite(TNode* call, std::vector<const TNode*>& names) {
  const TNode* member = call->Child(0);
  if (member == nullptr || member->Kind != nkMember) return nullptr;
  TNode* owner = member->Child(0);
  const TNode* member_name = member->Child(1);
  if (owner == nullptr || owner->Kind != nkName || owner->Value.vt() != VT_BSTR || member_name == nullptr)
    return nullptr;
  TCompiledCallSite site;
  site.Call = call;
  site.Owner = owner;
  // Slots are taken in a copy, so a call refused at its last argument leaves no unused names in
  // the caller's table.
  std::vector<const TNode*> trial = names;
  site.OwnerSlot = Slot(owner, trial);
  if (site.OwnerSlot < 0) return nullptr;
  std::array<TCompiledArgument, OVRA_CALL_SITE_ARGUMENTS> given{};
  for (const TNode* a = call->Child(1); a != nullptr; a = a->Next) {
    if (site.Count == given.size()) return nullptr;
    TCompiledArgument& argument = given[site.Count++];
    if (a->Kind == nkConstant) {
      argument.Constant = a;
      continue;
    }
    if (a->Kind != nkName || a->Value.vt() != VT_BSTR) return nullptr;
    argument.Slot = Slot(a, trial);
    if (argument.Slot < 0) return nullptr;
  }
  // The arguments are stored last first, the order in which DISPPARAMS holds them: for list.Add(a,
  // 5), Arguments[0] is the constant 5 and Arguments[1] the slot of a.
  for (std::size_t i = 0; i < site.Count; ++i) site.Arguments[i] = given[site.Count - 1 - i];
  names = std::move(trial);
  return &sites_.emplace_back(site);
}

// Appends the steps of an expression in postfix order. (a + 2) div b[i] becomes: load slot a,
// foAdd with constant 2, foDiv with the element of b at slot i. On false, steps and names may hold
// part of the expression, so the caller must discard both. `boolean` tells whether the value is
// that of a comparison.
bool TOvraCompiledTree::Emit(const TNode* node, std::vector<const TNode*>& names, std::int32_t depth,
                             std::vector<TCompiledStep>& steps, bool& boolean) {
  // The limit also bounds the run-time stack. Each level of nesting leaves at most one value
  // waiting there, and ComputeCompiled does not test for room, so this limit and
  // OVRA_COMPILED_STACK have to be changed together.
  if (node == nullptr || depth > MAX_EXPRESSION_DEPTH) return false;
  boolean = false;
  switch (node->Kind) {
    case nkConstant:
      if (node->Value.vt() != VT_I4) return false;
      steps.push_back(TCompiledStep{ccConstant, coStack, node->Value.lVal()});
      return true;
    case nkName: {
      if (node->Value.vt() != VT_BSTR) return false;
      const std::int32_t slot = Slot(node, names);
      if (slot < 0) return false;
      steps.push_back(TCompiledStep{ccSlot, coStack, slot});
      return true;
    }
    case nkIndex: {
      // x[i] of a name with one index.
      const TNode* x = node->Child(0);
      const TNode* index = node->Child(1);
      if (x == nullptr || x->Kind != nkName || x->Value.vt() != VT_BSTR || index == nullptr || index->Next != nullptr)
        return false;
      bool index_boolean = false;
      // The index goes first, so that its value is on top of the stack when ccElement replaces it
      // with the element. A comparison is refused as an index.
      if (!Emit(index, names, depth + 1, steps, index_boolean) || index_boolean) return false;
      const std::int32_t slot = Slot(x, names);
      if (slot < 0) return false;
      steps.push_back(TCompiledStep{ccElement, coStack, slot});
      return true;
    }
    case nkOperation: break;
    default: return false;
  }
  const std::uint8_t op = ClassifyFastOperator(node);
  if (op == foNone) return false;
  // The walk's Integer path computes no operator of a comparison's value.
  bool left_boolean = false;
  // The left operand is emitted before the right one, so at run time it lies below it on the
  // stack. A comparison as an operand, as in (a < b) + 1, makes the whole expression the walk's.
  if (!Emit(node->Children[0], names, depth + 1, steps, left_boolean) || left_boolean) return false;
  if (op == foNegate) {
    steps.push_back(TCompiledStep{ccNegate, coStack, 0});
    return true;
  }
  // A constant or a local on the right is read by the operator itself.
  const TNode* right = node->Children[1];
  TCompiledStep step{op, coStack, 0};
  if (right->Kind == nkConstant && right->Value.vt() == VT_I4) {
    step.Right = coConstant;
    step.Value = right->Value.lVal();
    // A constant divisor that IsShiftDivisor accepts gets a code of its own. Value still holds the
    // divisor itself, not a shift count.
    if ((op == foDiv || op == foMod) && IsShiftDivisor(step.Value))
      step.Code = op == foDiv ? foDivPowerOfTwo : foModPowerOfTwo;
  } else if (right->Kind == nkName && right->Value.vt() == VT_BSTR) {
    step.Right = coSlot;
    step.Value = Slot(right, names);
    if (step.Value < 0) return false;
  } else if (const TNode* index = right->Kind == nkIndex ? right->Child(1) : nullptr;
             index != nullptr && index->Next == nullptr && index->Kind == nkName && index->Value.vt() == VT_BSTR &&
             right->Child(0) != nullptr && right->Child(0)->Kind == nkName && right->Child(0)->Value.vt() == VT_BSTR) {
    // a[i]: an element at a local.
    step.Right = coElement;
    // The index takes its slot before the array does. If the table is full at the index, -1 is
    // carried over into Value, so that one test covers both names.
    step.Index = Slot(index, names);
    step.Value = step.Index < 0 ? -1 : Slot(right->Child(0), names);
    if (step.Value < 0) return false;
  } else {
    bool right_boolean = false;
    if (!Emit(right, names, depth + 1, steps, right_boolean) || right_boolean) return false;
  }
  steps.push_back(step);
  // Relies on the comparison codes being numbered from foEqual upwards, after the arithmetic ones
  // that can reach this line.
  boolean = op >= foEqual;
  return true;
}

// Returns null when any part of the expression cannot be computed on Integers. The names may have
// grown by then, which is why callers pass a trial copy and keep it only on success.
const TCompiledExpression* TOvraCompiledTree::Expression(const TNode* node, std::vector<const TNode*>& names) {
  TCompiledExpression made;
  if (!Emit(node, names, 0, made.Steps, made.Boolean)) return nullptr;
  // A chain begins with one load, and each later step brings its own right operand, so a single
  // running value replaces the stack. a + 2 - b is a chain; a + (b - c) is not, because its right
  // side must be computed first. Steps[0] exists because a successful Emit adds at least one step.
  made.Chain = made.Steps[0].Code == ccConstant || made.Steps[0].Code == ccSlot;
  for (std::size_t i = 1; i < made.Steps.size() && made.Chain; ++i)
    made.Chain = made.Steps[i].Code >= foAdd && made.Steps[i].Code <= foModPowerOfTwo && made.Steps[i].Right != coStack;
  return &expressions_.emplace_back(std::move(made));
}

bool TOvraCompiledTree::Case(TNode* node, TCompiledStatement& made, std::vector<const TNode*>& names,
                             std::int32_t depth) {
  // All labels are checked before anything is recorded, so a CASE with a label that is no Integer
  // constant, or an arm without labels, leaves the statement and the names untouched.
  for (const TNode* arm = node->Child(1); arm != nullptr; arm = arm->Next) {
    if (arm->Kind != nkCaseArm) continue;
    if (arm->Child(0) == nullptr) return false;
    for (const TNode* label = arm->Child(0); label != nullptr; label = label->Next) {
      if (label->Kind != nkConstant || label->Value.vt() != VT_I4) return false;
    }
  }
  std::vector<const TNode*> trial = names;
  const TCompiledExpression* selector = Expression(node->Child(0), trial);
  // A comparison selects by a Boolean, which meets Integer labels by the Variant rules.
  if (selector == nullptr || selector->Boolean) return false;
  // From here on nothing can refuse the CASE: an arm body that does not compile becomes a walked
  // statement inside it.
  names = std::move(trial);
  made.Kind = ckCase;
  made.Expression = selector;
  for (const TNode* arm = node->Child(1); arm != nullptr; arm = arm->Next) {
    if (arm->Kind != nkCaseArm) continue;
    // The reference stays valid while the body is compiled, because the nested Statement call adds
    // arms to its own statement and not to this one.
    TCompiledArm& compiled = made.Arms.emplace_back();
    for (const TNode* label = arm->Child(0); label != nullptr; label = label->Next)
      compiled.Labels.push_back(label->Value.lVal());
    if (TNode* body = arm->Child(1)) compiled.Body = Statement(body, names, depth + 1);
  }
  if (TNode* otherwise = node->Child(2)) made.Second = Statement(otherwise, names, depth + 1);
  std::vector<std::pair<std::int32_t, std::int32_t>> labels;
  for (std::size_t arm = 0; arm < made.Arms.size(); ++arm) {
    for (const std::int32_t label : made.Arms[arm].Labels) {
      // A label given twice belongs to the first arm that lists it, so a later arm with the same
      // label is not chosen for it.
      const bool known = std::any_of(labels.begin(), labels.end(), [&](const auto& l) { return l.first == label; });
      if (!known) labels.emplace_back(label, static_cast<std::int32_t>(arm));
    }
  }
  std::sort(labels.begin(), labels.end());
  constexpr std::int64_t MAX_CASE_TABLE = 1024;
  // The difference is taken in 64 bits because two labels may lie further apart than an Integer
  // can express. Labels that span fewer than 1025 values go into a table indexed by selector.
  if (!labels.empty() && std::int64_t{labels.back().first} - labels.front().first < MAX_CASE_TABLE) {
    made.CaseLow = labels.front().first;
    // Gaps hold -1, which leads to the ELSE part. Labels 3, 5 and 7 of three arms give CaseLow 3
    // and the table 0, -1, 1, -1, 2.
    made.CaseTable.assign(static_cast<std::size_t>(labels.back().first - made.CaseLow + 1), -1);
    for (const auto& [label, arm] : labels) made.CaseTable[static_cast<std::size_t>(label - made.CaseLow)] = arm;
  } else {
    // Widely spread labels stay as sorted pairs for the binary search in CaseArm. A CASE without
    // labels also comes here with an empty list and takes its ELSE part.
    made.CaseLabels = std::move(labels);
  }
  return true;
}

const TCompiledStatement* TOvraCompiledTree::Sequence(TNode* first, std::vector<const TNode*>& names,
                                                      std::int32_t depth) {
  // Every node of the list yields a statement, walked ones included, so the order of execution is
  // kept and Next is never cut short by a statement that did not compile.
  const TCompiledStatement* head = nullptr;
  TCompiledStatement* last = nullptr;
  for (TNode* s = first; s != nullptr; s = s->Next) {
    auto* statement = const_cast<TCompiledStatement*>(Statement(s, names, depth));
    if (last == nullptr) {
      head = statement;
    } else {
      last->Next = statement;
    }
    last = statement;
  }
  return head;
}

// Makes one compiled statement for a node, with its parts first. Cases that cannot be compiled
// leave the switch early, and the checks at the end settle their kind. `names` is the table of the
// nearest enclosing block or ckScope, so statements of one block share slots.
const TCompiledStatement* TOvraCompiledTree::Statement(TNode* node, std::vector<const TNode*>& names,
                                                       std::int32_t depth) {
  if (node == nullptr) return nullptr;
  // This reference is held while nested calls add further statements, and Parent, First and Next
  // point at such elements. statements_ therefore has to be a container that keeps its elements in
  // place as it grows.
  TCompiledStatement& made = statements_.emplace_back();
  made.Node = node;
  if (depth > MAX_STATEMENT_DEPTH) return &made;
  const auto branch = [&](std::size_t i) -> const TCompiledStatement* {
    TNode* child = node->Child(i);
    return child != nullptr ? Statement(child, names, depth + 1) : nullptr;
  };
  switch (node->Kind) {
    case nkEmpty:
    case nkEndMarker: made.Kind = ckEmpty; break;
    case nkBlock:
      made.Kind = ckBlock;
      // A block collects names in its own table, because the same name inside it may mean another
      // local than outside. The enclosing table gets nothing from it.
      made.First = Sequence(node->Child(1), made.Names, depth + 1);
      made.Bound.Names = &made.Names;
      break;
    case nkCall: made.Kind = ckCall; break;
    case nkOperation: {
      const TNode* left = node->Child(0);
      if (node->Token != tkAssign || left == nullptr) break;
      // The value first, as the walk computes it; the target's slot may be its last.
      std::vector<const TNode*> trial = names;
      const TCompiledExpression* value = Expression(node->Child(1), trial);
      if (value == nullptr && left->Kind == nkName && left->Value.vt() == VT_BSTR && node->Child(1) != nullptr &&
          node->Child(1)->Kind == nkCall) {
        // The slot is taken in `names` and not in `trial`, which may hold leftovers of the
        // expression that was just refused.
        const std::int32_t target = Slot(left, names);
        if (target < 0) break;
        made.Kind = ckCall;
        made.Target = target;
        made.Site = CallSite(node->Child(1), names);
        break;
      }
      // The value of a comparison is a Boolean. Storing it through the Integer path would change
      // the type the local receives, so x := a < b is left to the walk.
      if (value == nullptr || value->Boolean) break;
      if (left->Kind == nkName && left->Value.vt() == VT_BSTR) {
        const std::int32_t target = Slot(left, trial);
        if (target < 0) break;
        names = std::move(trial);
        made.Kind = ckAssign;
        made.Target = target;
        made.Expression = value;
        // Marks x := x op y, which can work on the stored value directly. x := x + 1 qualifies; x
        // := 1 + x does not, because its first step loads a constant.
        made.SelfStep = value->Chain && value->Steps.size() == 2 && value->Steps[0].Code == ccSlot &&
                        value->Steps[0].Value == target;
        break;
      }
      const TNode* array = left->Child(0);
      const TNode* index = left->Child(1);
      if (left->Kind != nkIndex || array == nullptr || array->Kind != nkName || array->Value.vt() != VT_BSTR ||
          index == nullptr || index->Next != nullptr)
        break;
      // Slots for the index and the array go into the same trial table as those of the value, so
      // the table is kept only when all three were found.
      const TCompiledExpression* at = Expression(index, trial);
      const std::int32_t target = at != nullptr && !at->Boolean ? Slot(array, trial) : -1;
      if (target < 0) break;
      names = std::move(trial);
      made.Kind = ckElement;
      made.Target = target;
      made.Index = at;
      made.Expression = value;
      break;
    }
    case nkStatement:
      switch (node->Token) {
        case tkIf: {
          std::vector<const TNode*> trial = names;
          const TCompiledExpression* condition = Expression(node->Child(0), trial);
          // Only a comparison is taken as a condition. IF n THEN with a plain value has the walk
          // decide what counts as true.
          if (condition == nullptr || !condition->Boolean) break;
          names = std::move(trial);
          made.Kind = ckIf;
          made.Expression = condition;
          made.First = branch(1);
          made.Second = branch(2);
          break;
        }
        case tkWhile:
        case tkRepeat: {
          std::vector<const TNode*> trial = names;
          const TCompiledExpression* condition = Expression(node->Child(0), trial);
          // The loop is compiled even when its condition is not. Expression then stays null, and
          // the condition is evaluated through Truth each round while the body may still run
          // compiled.
          if (condition != nullptr && condition->Boolean) {
            names = std::move(trial);
            made.Expression = condition;
          }
          made.Kind = node->Token == tkWhile ? ckWhile : ckRepeat;
          made.First = branch(1);
          break;
        }
        case tkFor:
          made.Kind = ckFor;
          // Only the body is compiled. For evaluates the range itself and is given this body and
          // the slot frame.
          made.First = branch(4);
          break;
        case tkCase: Case(node, made, names, depth); break;
        default: break;
      }
      break;
    default: break;
  }
  const auto adopt = [&](const TCompiledStatement* part) {
    if (part != nullptr) const_cast<TCompiledStatement*>(part)->Parent = &made;
  };
  // First heads a list only in a block; elsewhere it is a single statement, and its Next is not
  // followed. The Parent links set here let Missed climb outwards.
  for (const TCompiledStatement* s = made.First; s != nullptr; s = made.Kind == ckBlock ? s->Next : nullptr) adopt(s);
  adopt(made.Second);
  for (const TCompiledArm& arm : made.Arms) adopt(arm.Body);
  // Set before the kind may turn into ckWalk below, so a pure statement can still be a walked one.
  // RunRegion takes such a statement in its default branch.
  made.Pure = IsPure(made);
  if (made.Pure) {
    std::int32_t inner = 0;
    const auto part = [&](const TCompiledStatement* p) {
      if (p != nullptr) inner = std::max(inner, p->Height);
    };
    for (const TCompiledStatement* s = made.First; s != nullptr; s = made.Kind == ckBlock ? s->Next : nullptr) part(s);
    part(made.Second);
    for (const TCompiledArm& arm : made.Arms) part(arm.Body);
    // Height is the number of levels by which the form raises depth_ inside this statement: 0 for
    // an assignment, 1 for an IF around it and 2 for a block around that. RegionAllowed uses it to
    // check the depth once for everything inside. Loops add nothing, because they run through
    // ExecuteCompiled, which checks again.
    made.Height = inner + (made.Kind == ckBlock || made.Kind == ckIf || made.Kind == ckCase ? 1 : 0);
  }
  // A compound statement with nothing compiled in it is the walk's: the form would only add
  // its own steps around the walk's.
  if (!Compiles(made)) made.Kind = ckWalk;
  return &made;
}

// ---- Running --------------------------------------------------------------------------------

void TOvra::RunCompiled(const TOvraCompiledTree& tree, TNode* node, Variant& result) {
  // Missed may have turned the root into ckWalk since the tree was built, so the kind is read anew
  // on each run.
  const TCompiledStatement* root = tree.Root();
  if (root == nullptr || root->Kind == ckWalk) {
    Evaluate(node, result);
    return;
  }
  if (root->Kind == ckBlock) {
    ExecuteCompiled(root, root->Bound, result);
    return;
  }
  ExecuteCompiled(root->First, root->Bound, result);
}

// Looks up the names of a frame and caches pointers to the locals. The pointers hold only for the
// present set of locals and scope, hence the generation and level noted at the end.
void TOvra::BindSlots(TSlotFrame& frame) {
  const std::vector<const TNode*>& names = *frame.Names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // An argument that waits for its variable is read where it waits; written, or read by the
    // walk, it gets its variable first.
    if (const std::int32_t argument = HasPendingArguments() ? PendingArgument(names[i]->Value.StrView()) : -1;
        argument >= 0) {
      // A null symbol beside a value makes the slot readable only: SlotInteger goes by Values,
      // while assignments and array elements go by Slots and fail their guard.
      frame.Slots[i] = nullptr;
      frame.Values[i] = &pending_arguments_.Values[static_cast<std::size_t>(argument)];
      continue;
    }
    TSymbol* symbol = LookupLocal(names[i]);
    frame.Slots[i] = symbol;
    frame.Values[i] = symbol != nullptr ? &symbol->Value() : nullptr;
  }
  frame.Generation = Locals.Generation();
  frame.Level = ScopeLevel;
}

namespace {

// The Integer a slot's local holds; false when it is no local or holds no Integer.
[[gnu::always_inline]] inline bool SlotInteger(const TCompiledSlots& frame, std::int32_t slot,
                                               std::int32_t& out) noexcept {
  const Variant* value = frame.Values[static_cast<std::size_t>(slot)];
  if (value == nullptr || value->vt() != VT_I4) return false;
  out = VariantAccess::Payload(*value).lVal;  // lVal() without its check
  return true;
}

// The element `at` of the local one-dimensional Integer array `symbol`; nil when it is no such
// array or `at` is out of its bounds.
[[gnu::always_inline]] inline std::int32_t* IntegerElement(const TSymbol* symbol, std::int32_t at) noexcept {
  // Accepts exactly an array of 32-bit integers with one dimension; an array of Variants is
  // refused. The index counts from the lower bound, so with bounds 5 to 9 index 7 is the third
  // element, at offset 2.
  if (symbol == nullptr) return nullptr;
  const Variant& v = symbol->Value();
  if (v.vt() != (VT_ARRAY | VT_I4)) return nullptr;
  const SafeArray* array = v.parray();
  if (array == nullptr || array->Dims() != 1) return nullptr;
  LONG low = 0;
  LONG high = 0;
  if (FAILED(array->GetLBound(1, low)) || FAILED(array->GetUBound(1, high)) || at < low || at > high) return nullptr;
  return static_cast<std::int32_t*>(array->Data()) + (at - low);
}

// The right operand of `step` that is a local or an element at a local.
[[gnu::always_inline]] inline bool RightOperand(const TCompiledSlots& frame, const TCompiledStep& step,
                                                std::int32_t& out) noexcept {
  // Callers have dealt with coConstant and coStack before, so what is not coSlot here is an
  // element at a local.
  if (step.Right == coSlot) return SlotInteger(frame, step.Value, out);
  std::int32_t at = 0;
  if (!SlotInteger(frame, step.Index, at)) return false;
  const std::int32_t* element = IntegerElement(frame.Slots[static_cast<std::size_t>(step.Value)], at);
  if (element == nullptr) return false;
  out = *element;
  return true;
}

// A guard of `c` failed: after OVRA_COMPILED_MISSES of them the walk runs it at once, and the
// statements around it that have nothing compiled left.
void Missed(const TCompiledStatement* c) noexcept {
  // Tested for equality, so the change is made once even if the count goes on. The statement must
  // be ckWalk before its parents are asked, because Compiles judges them by the kinds of their
  // parts. The climb ends at the first parent with something of its own left, such as an IF.
  if (++c->Misses != OVRA_COMPILED_MISSES) return;
  c->Kind = ckWalk;
  for (const TCompiledStatement* p = c->Parent; p != nullptr && p->Kind != ckWalk && !Compiles(*p); p = p->Parent)
    p->Kind = ckWalk;
}

// `to` := the Integer `value`; an Integer is overwritten in place.
[[gnu::always_inline]] inline void PutInteger(Variant& to, std::int32_t value) noexcept {
  if (to.vt() == VT_I4) {
    // The whole 64-bit payload is written with the upper half zero: -1 is stored as
    // 0x00000000FFFFFFFF.
    VariantAccess::Payload(to).ullVal = static_cast<std::uint32_t>(value);  // as Variant(value) leaves it
    return;
  }
  SetIntegerValue(to, value);
}

// x := x op y of a ckAssign with SelfStep, on the target's stored Integer; false (nothing
// changed) when a guard fails, and the general way is taken.
[[gnu::always_inline]] inline bool SelfStep(const TCompiledStatement* c, TSymbol* target, const TCompiledSlots& frame,
                                            std::int32_t& out) noexcept {
  // No cell means the target does not hold an Integer that can be overwritten. The cell is written
  // only after the operator has succeeded, so the caller can still take the general way after
  // false.
  Variant* cell = target->IntegerInPlace();
  if (cell == nullptr) return false;
  const TCompiledStep& step = c->Expression->Steps[1];
  std::int32_t right = step.Value;
  if (step.Right != coConstant && !RightOperand(frame, step, right)) return false;
  bool boolean = false;
  if (!ApplyFastOperator(step.Code, VariantAccess::Payload(*cell).lVal, right, boolean, out)) return false;
  PutInteger(*cell, out);
  return true;
}

}  // namespace

// A chain expression (TCompiledExpression::Chain), without a call.
[[gnu::always_inline]] inline bool TOvra::Compute(const TCompiledExpression* e, const TSlotFrame& frame,
                                                  std::int32_t& out) const noexcept {
  // Reads locals and changes none, so a computation that fails halfway can simply be repeated by
  // the walk. For x + 3 - y with x = 7 and y = 2 the running value goes 7, 10, 8.
  if (!e->Chain) return ComputeCompiled(e, frame, out);
  const TCompiledStep* step = e->Steps.data();
  const TCompiledStep* const end = step + e->Steps.size();
  std::int32_t value = step->Value;
  if (step->Code == ccSlot && !SlotInteger(frame, step->Value, value)) return false;
  for (++step; step != end; ++step) {
    std::int32_t right = step->Value;
    if (step->Right != coConstant && !RightOperand(frame, *step, right)) return false;
    bool boolean = false;
    if (!ApplyFastOperator(step->Code, value, right, boolean, value)) return false;
  }
  out = value;
  return true;
}

bool TOvra::ComputeCompiled(const TCompiledExpression* e, const TSlotFrame& frame, std::int32_t& out) const noexcept {
  // The entries are not initialised; each is written before it is read because the steps are in
  // postfix order. For a + (b - c) with 10, 7 and 2 the stack holds 10, then 10 7, then 10 5, and
  // ends as 15.
  std::array<std::int32_t, OVRA_COMPILED_STACK> stack;
  std::size_t top = 0;  // the number of values on the stack
  for (const TCompiledStep& step : e->Steps) {
    switch (step.Code) {
      case ccConstant: stack[top++] = step.Value; continue;
      case ccSlot:
        if (!SlotInteger(frame, step.Value, stack[top])) return false;
        ++top;
        continue;
      case ccElement: {
        const std::int32_t* element = IntegerElement(frame.Slots[static_cast<std::size_t>(step.Value)], stack[top - 1]);
        if (element == nullptr) return false;
        stack[top - 1] = *element;
        continue;
      }
      case ccNegate:
        // The negative of the smallest Integer does not fit in 32 bits, so this value is left to
        // the walk.
        if (stack[top - 1] == INT32_MIN) return false;
        stack[top - 1] = -stack[top - 1];
        continue;
      default: break;
    }
    std::int32_t right = step.Value;
    if (step.Right == coStack) {
      // The right operand was pushed last and is taken off first; the left one is then on top and
      // is replaced by the result.
      right = stack[--top];
    } else if (step.Right != coConstant && !RightOperand(frame, step, right)) {
      return false;
    }
    bool boolean = false;
    if (!ApplyFastOperator(step.Code, stack[top - 1], right, boolean, stack[top - 1])) return false;
  }
  out = stack[0];
  return true;
}

// An Integer assignment to a local; false when the walk must run it.
[[gnu::always_inline]] inline bool TOvra::CompiledAssign(const TCompiledStatement* c, TSlotFrame& frame,
                                                         Variant& result) {
  CurrentSlots(frame);
  TSymbol* target = frame.Slots[static_cast<std::size_t>(c->Target)];
  std::int32_t value = 0;
  if (target == nullptr) [[unlikely]]
    return CompiledResultAssign(c, frame, result);
  // A failed self step has changed nothing, so the general way below may compute the same
  // assignment from the start.
  if (c->SelfStep && SelfStep(c, target, frame, value)) {
    PutInteger(result, value);
    return true;
  }
  if (!Compute(c->Expression, frame, value) || !target->TryPutInteger(value)) return false;
  PutInteger(result, value);
  return true;
}

bool TOvra::CompiledResultAssign(const TCompiledStatement* c, TSlotFrame& frame, Variant& result) {
  // A target that is no local may be the script's Result (event scripts answer through it),
  // given its value here as the walk gives it once the name is known.
  std::int32_t value = 0;
  if (!ResultRemembered(c->Node->Child(0)) || !Compute(c->Expression, frame, value)) return false;
  Host->ScriptOwner()->SetIntegerResult(value);
  PutInteger(result, value);
  return true;
}

// ExecuteCompiled, with an Integer assignment made here (the statement loops are made of them).
[[gnu::always_inline]] inline void TOvra::ExecuteInline(const TCompiledStatement* c, TSlotFrame& frame,
                                                        Variant& result) {
  if (c == nullptr || c->Kind != ckAssign) {
    ExecuteCompiled(c, frame, result);
    return;
  }
  // Where fast paths are not allowed or the nesting is too deep, the walk runs the statement
  // without a miss being counted: the cause lies outside the statement, and it may run compiled
  // again later.
  if (depth_ < OVRA_MAX_EVALUATION_DEPTH && FastPathsAllowed(Engine)) [[likely]] {
    if (CompiledAssign(c, frame, result)) return;
    Missed(c);
  }
  Evaluate(c->Node, result);
}

void TOvra::ExecuteCompiled(const TCompiledStatement* c, TSlotFrame& frame, Variant& result) {
  // An absent statement, such as the empty body of a loop, yields Empty.
  if (c == nullptr) {
    result.Clear();
    return;
  }
  // Whatever leaves the switch by break must not have run any part of the statement, because
  // Evaluate below runs it again as a whole.
  if (c->Kind != ckWalk && depth_ < OVRA_MAX_EVALUATION_DEPTH && FastPathsAllowed(Engine)) [[likely]] {
    switch (c->Kind) {
      case ckEmpty: result.Clear(); return;
      case ckAssign:
        if (CompiledAssign(c, frame, result)) return;
        break;
      case ckIf: {
        if (OvraEvaluationStackLow()) break;
        CurrentSlots(frame);
        std::int32_t truth = 0;
        // The condition is computed before the result is cleared or a branch started, so the walk
        // can still take over here.
        if (!Compute(c->Expression, frame, truth)) break;
        TNesting nested(depth_);
        result.Clear();
        if (const TCompiledStatement* chosen = truth != 0 ? c->First : c->Second) ExecuteInline(chosen, frame, result);
        return;
      }
      case ckBlock:
        if (OvraEvaluationStackLow()) break;
        // A block that may run as a region keeps its value in `value`, and EndRegion writes it to
        // the result once, instead of after each statement.
        if (RegionAllowed(c)) {
          TRegionValue value;
          RunRegion(c, frame, value, result);
          EndRegion(value, result);
          return;
        }
        CompiledBlock(c, result);
        return;
      default:
        if (ExecuteCompiledOther(c, frame, result)) return;
        break;
    }
    Missed(c);
  }
  Evaluate(c->Node, result);
}

// False means that nothing was changed and the walk may run the statement. Once something has run,
// the answer must be true.
bool TOvra::ExecuteCompiledOther(const TCompiledStatement* c, TSlotFrame& frame, Variant& result) {
  switch (c->Kind) {
    case ckElement: {
      CurrentSlots(frame);
      // An array declared as an object takes the general way.
      const TSymbol* array = frame.Slots[static_cast<std::size_t>(c->Target)];
      if (array == nullptr || (array->VarType() & VT_TYPEMASK) == VT_DISPATCH) return false;
      std::int32_t at = 0;
      std::int32_t value = 0;
      // Index, element and value are all found before the store. The element pointer stays good
      // meanwhile, because Compute changes nothing.
      if (!Compute(c->Index, frame, at)) return false;
      std::int32_t* element = IntegerElement(array, at);
      if (element == nullptr || !Compute(c->Expression, frame, value)) return false;
      *element = value;
      PutInteger(result, value);
      return true;
    }
    case ckCase: return CompiledCase(c, frame, result);
    case ckCall: return CompiledCall(c, frame, result);
    case ckWhile:
    case ckRepeat:
    // True in any case: rounds already run must not be repeated by the caller's Evaluate, so the
    // loop copes with failing guards itself.
    case ckFor: EvaluateFramed(c->Node, result, c, &frame); return true;
    default: return false;
  }
}

namespace {

// The statement of the arm of a compiled CASE that `selector` chooses (nil: none).
const TCompiledStatement* CaseArm(const TCompiledStatement* c, std::int32_t selector) noexcept {
  std::int32_t arm = -1;
  if (!c->CaseTable.empty()) {
    // Taken in 64 bits, as a selector may lie far from the lowest label. With labels 3, 5 and 7,
    // selector 5 gives position 2 and the second arm, while 4 finds -1 and takes the ELSE part.
    const std::int64_t at = std::int64_t{selector} - c->CaseLow;
    if (at >= 0 && at < static_cast<std::int64_t>(c->CaseTable.size()))
      arm = c->CaseTable[static_cast<std::size_t>(at)];
  } else {
    const auto found = std::lower_bound(c->CaseLabels.begin(), c->CaseLabels.end(), selector,
                                        [](const auto& label, std::int32_t value) { return label.first < value; });
    if (found != c->CaseLabels.end() && found->first == selector) arm = found->second;
  }
  // An arm that was found but has no statement returns its null Body, so the ELSE part does not
  // run in its place.
  return arm >= 0 ? c->Arms[static_cast<std::size_t>(arm)].Body : c->Second;
}

}  // namespace

bool TOvra::CompiledCase(const TCompiledStatement* c, TSlotFrame& frame, Variant& result) {
  if (OvraEvaluationStackLow()) return false;
  CurrentSlots(frame);
  std::int32_t selector = 0;
  if (!Compute(c->Expression, frame, selector)) return false;
  TNesting nested(depth_);
  // The statement's own value stays Empty, as the walk leaves it.
  result.Clear();
  const TCompiledStatement* chosen = CaseArm(c, selector);
  if (chosen != nullptr) {
    Variant ignored;
    ExecuteInline(chosen, frame, ignored);
  }
  return true;
}

// RunRegion, with an Integer assignment made here (the statements loops are made of).
[[gnu::always_inline]] inline bool TOvra::RegionStep(const TCompiledStatement* c, TSlotFrame& frame,
                                                     TRegionValue& value, Variant& result) {
  // Runs one statement of a region. True means that it stayed within the form; after false the
  // caller must make its checks again and refresh its slots. The frame is used as it stands, so it
  // has to be current on entry.
  const TCompiledStatement* assign = c;
  if (c->Kind == ckIf) {
    // An IF choosing an assignment or nothing, here too; anything else (and a guard that
    // fails) goes the whole way, which computes the condition again.
    std::int32_t truth = 0;
    // Computing the condition a second time in RunRegion does no harm, as it only reads locals.
    if (Compute(c->Expression, frame, truth)) [[likely]] {
      assign = truth != 0 ? c->First : c->Second;
      if (assign == nullptr) {
        value.State = rsEmpty;
        return true;
      }
    }
  }
  if (assign->Kind == ckEmpty) {
    // A block's end marker among them.
    value.State = rsEmpty;
    return true;
  }
  if (assign->Kind == ckAssign) {
    TSymbol* target = frame.Slots[static_cast<std::size_t>(assign->Target)];
    std::int32_t v = 0;
    if (target != nullptr && ((assign->SelfStep && SelfStep(assign, target, frame, v)) ||
                              (Compute(assign->Expression, frame, v) && target->TryPutInteger(v)))) [[likely]] {
      value.State = rsInteger;
      value.Integer = v;
      return true;
    }
  }
  // Passes the whole statement and not the chosen branch, so that an IF gets its level of nesting
  // and its own handling of a failed condition.
  return RunRegion(c, frame, value, result);
}

// A pure block of a region: its own slots, and no scope unless the walk takes a statement over.
[[gnu::always_inline]] inline bool TOvra::RegionBlock(const TCompiledStatement* c, TRegionValue& value,
                                                      Variant& result) {
  TSlotFrame& own = c->Bound;
  // The block has its own names, so its frame is brought up to date here even when that of the
  // enclosing statement is current.
  CurrentSlots(own);
  TNesting nested(depth_);
  value.State = rsEmpty;
  // `clean` says whether the shared checks still hold for the next statement; `touched` remembers
  // for the caller that something ran outside the form, even if the checks held again afterwards.
  bool clean = true;
  bool touched = false;
  ++deferred_scopes_;
  try {
    for (const TCompiledStatement* s = c->First; s != nullptr; s = s->Next) {
      if (!clean) {
        // With the checks lost, the remaining statements go through ExecuteInline, which makes its
        // own. Their value lies in `result`, and rsResult records that.
        value.State = rsResult;
        ExecuteInline(s, own, result);
        continue;
      }
      if (RegionStep(s, own, value, result)) continue;
      // Something ran outside the form: the checks are made again.
      touched = true;
      clean = FastPathsAllowed(Engine);
      // What ran outside may have added or removed locals, so the cached pointers are looked up
      // again before the next step.
      if (clean) CurrentSlots(own);
    }
  } catch (const LeaveException&) {
    // Leaving ends this block and no more. It can only come from code run outside the form, so the
    // caller has to check again.
    touched = true;
  } catch (...) {
    // The count of deferred scopes was raised above and must be taken back on every way out,
    // exceptions included.
    EndDeferredScope();
    throw;
  }
  EndDeferredScope();
  return !touched;
}

bool TOvra::RegionAllowed(const TCompiledStatement* c) const noexcept {
  // These checks stand for the whole region, so its statements need not repeat them. Height covers
  // the levels the region adds: at depth_ 10 a block of height 2 needs 13 to be below the limit.
  return c != nullptr && c->Pure && FastPathsAllowed(Engine) && depth_ + c->Height + 1 < OVRA_MAX_EVALUATION_DEPTH &&
         !OvraEvaluationStackLow();
}

bool TOvra::RegionWalk(const TCompiledStatement* c, TRegionValue& value, Variant& result) {
  // Takes over a single statement whose guard failed. Evaluate goes by the node, so it makes no
  // difference that Missed may just have changed the kind. False sends the callers back to their
  // checks.
  Missed(c);
  value.State = rsResult;
  Evaluate(c->Node, result);
  return false;
}

// Runs a statement under checks already made by RegionAllowed, with a frame that is already
// current. A failed guard hands only the innermost statement to the walk; what ran before it in
// the region stands.
bool TOvra::RunRegion(const TCompiledStatement* c, TSlotFrame& frame, TRegionValue& value, Variant& result) {
  switch (c->Kind) {
    case ckEmpty: value.State = rsEmpty; return true;
    case ckAssign: {
      TSymbol* target = frame.Slots[static_cast<std::size_t>(c->Target)];
      std::int32_t v = 0;
      if (target != nullptr && Compute(c->Expression, frame, v) && target->TryPutInteger(v)) {
        value.State = rsInteger;
        value.Integer = v;
        return true;
      }
      return RegionWalk(c, value, result);
    }
    case ckIf: {
      std::int32_t truth = 0;
      if (!Compute(c->Expression, frame, truth)) {
        return RegionWalk(c, value, result);
      }
      TNesting nested(depth_);
      value.State = rsEmpty;
      const TCompiledStatement* chosen = truth != 0 ? c->First : c->Second;
      // The answer of the chosen statement is passed on, so a walk deep inside is noticed by each
      // enclosing block and by the loop.
      return chosen == nullptr || RunRegion(chosen, frame, value, result);
    }
    case ckBlock: return RegionBlock(c, value, result);
    case ckElement: {
      const TSymbol* array = frame.Slots[static_cast<std::size_t>(c->Target)];
      std::int32_t at = 0;
      std::int32_t v = 0;
      std::int32_t* element = nullptr;
      if (array != nullptr && (array->VarType() & VT_TYPEMASK) != VT_DISPATCH && Compute(c->Index, frame, at) &&
          (element = IntegerElement(array, at)) != nullptr && Compute(c->Expression, frame, v)) {
        *element = v;
        value.State = rsInteger;
        value.Integer = v;
        return true;
      }
      return RegionWalk(c, value, result);
    }
    case ckCase: {
      std::int32_t selector = 0;
      if (!Compute(c->Expression, frame, selector)) {
        return RegionWalk(c, value, result);
      }
      TNesting nested(depth_);
      // The statement's own value stays Empty, as the walk leaves it; so does the arm's.
      value.State = rsEmpty;
      const TCompiledStatement* chosen = CaseArm(c, selector);
      if (chosen == nullptr) return true;
      TRegionValue arm;
      Variant ignored;
      // The arm writes its value to a separate place, so the CASE keeps rsEmpty whatever the arm
      // computes.
      return RegionStep(chosen, frame, arm, ignored);
    }
    default:
      // Loops and walked statements come here. They write to `result` directly, and since they may
      // run outside the form, the answer is false.
      value.State = rsResult;
      ExecuteCompiled(c, frame, result);
      return false;
  }
}

void TOvra::EndRegion(const TRegionValue& value, Variant& result) noexcept {
  // In the state rsResult nothing is done, because the value is already in `result`.
  if (value.State == rsInteger) {
    PutInteger(result, value.Integer);
  } else if (value.State == rsEmpty) {
    result.Clear();
  }
}

bool TOvra::CompiledCall(const TCompiledStatement* c, TSlotFrame& frame, Variant& result) {
  if (c->Target < 0) {
    // A call alone is a frame of its own, as the walk gives it.
    EvaluateFramed(c->Node, result);
    return true;
  }
  CurrentSlots(frame);
  TSymbol* local = frame.Slots[static_cast<std::size_t>(c->Target)];
  // The last point at which false may be returned. Once the call has been made, the walk must not
  // take over, or the call would run twice.
  if (local == nullptr) return false;
  // As the walk assigns a call's value to a local: the call in its own frame one level in, the
  // variable kept meanwhile (the call may delete it), a put that fails reported at the
  // assignment.
  TNode* call = c->Node->Child(1);
  const TSymbolRef keep(local);
  Variant value[1];
  {
    TNesting nested(depth_);
    // CallAtSite has to refuse before it calls, because after false the same call is evaluated
    // here the ordinary way. The added level ends with these braces, so the put below runs at the
    // depth of the assignment.
    if (c->Site == nullptr || !CallAtSite(*c->Site, frame, value[0])) EvaluateFramed(call, value[0]);
  }
  // The plain put is tried first; if it refuses, a property put through the symbol stores the
  // value. The array of one element serves as the argument list of that call.
  if (!local->TryPutPlain(value[0])) {
    try {
      Variant ignored;
      local->Call(DISPATCH_PROPERTYPUT, value, ignored);
    } catch (const ControlException&) {
      // The script's own control flow and errors that are already evaluation errors pass through
      // unchanged. These handlers must stand before the general one, which would otherwise report
      // and wrap them if they derive from std::exception.
      throw;
    } catch (const EvaluateException&) {
      throw;
    } catch (const AbortException&) {
      throw;
    } catch (const std::exception& e) {
      ReportRuntimeError(c->Node, e);
      throw OvraWrapError(e);
    }
  }
  // Moved only after the put, which still reads the value.
  result = std::move(value[0]);
  return true;
}

bool TOvra::CompiledCondition(const TCompiledStatement* c, TSlotFrame& frame, bool& truth) {
  // False means the condition was not computed and `truth` is unchanged, not that the condition is
  // false; the caller then evaluates the node.
  if (c->Expression == nullptr || !FastPathsAllowed(Engine)) return false;
  CurrentSlots(frame);
  std::int32_t value = 0;
  if (!Compute(c->Expression, frame, value)) return false;
  truth = value != 0;
  return true;
}

void TOvra::CompiledBlock(const TCompiledStatement* c, Variant& result) {
  TNesting nested(depth_);
  result.Clear();
  if (c->Pure) {
    // Its scope is opened only when one of its statements is left to the walk.
    ++deferred_scopes_;
    try {
      // Statements of the block use its own Bound frame and not that of the caller. ExecuteInline
      // makes the checks each time, as this way is taken when no region was allowed.
      for (const TCompiledStatement* s = c->First; s != nullptr; s = s->Next) ExecuteInline(s, c->Bound, result);
    } catch (const LeaveException&) {
    } catch (...) {
      EndDeferredScope();
      throw;
    }
    EndDeferredScope();
    return;
  }
  // Enclosing pure blocks may have put off opening their scopes. They have to be opened before
  // this one, or the scopes would be nested in the wrong order.
  OpenDeferredScopes();
  EnterScope();
  try {
    // Declarations are made inside the new scope and before the first statement, which may use
    // them.
    BlockDeclarations(c->Node);
    for (const TCompiledStatement* s = c->First; s != nullptr; s = s->Next) ExecuteInline(s, c->Bound, result);
  } catch (const LeaveException&) {
  } catch (...) {
    LeaveScope();
    throw;
  }
  LeaveScope();
}

// Runs rounds of x := x op y without going through the statement functions. It is entered when a
// round is due. True means the loop is finished; on false `i` stands at a round whose body has not
// run, so the caller goes on from there without losing or repeating one.
bool TOvra::ForSelfSteps(const TForRange& range, const TCompiledStatement* body, TSlotFrame& frame, std::int64_t& i) {
  if (body->Kind != ckAssign || !body->SelfStep) return false;
  TSymbol* target = frame.Slots[static_cast<std::size_t>(body->Target)];
  // A body that assigns to the loop variable would change the count, which is assumed below to
  // follow `i` alone.
  if (target == nullptr || target == range.Variable) return false;
  Variant* cell = target->IntegerInPlace();
  Variant& counter = range.Variable->MutableValue();
  if (cell == nullptr || cell == &counter) return false;
  const TCompiledStep& step = body->Expression->Steps[1];
  // The loop's own variable holds the count at every round: the body writes only its target.
  const bool from_count = step.Right == coSlot && frame.Slots[static_cast<std::size_t>(step.Value)] == range.Variable;
  std::int32_t& stored = VariantAccess::Payload(*cell).lVal;
  for (;;) {
    // Read again each round, since the right operand may be the target itself, as in x := x + x,
    // or an element at the loop variable.
    std::int32_t right = step.Value;
    if (from_count) {
      right = static_cast<std::int32_t>(i);
    } else if (step.Right != coConstant && !RightOperand(frame, step, right)) {
      return false;
    }
    bool boolean = false;
    std::int32_t out = 0;
    if (!ApplyFastOperator(step.Code, stored, right, boolean, out)) return false;
    PutInteger(*cell, out);
    NextRound();
    // The count is kept in 64 bits, so a loop up to the largest Integer can step past its limit
    // and end. For x := x + i from x = 0 and i from 1 to 3, x becomes 1, 3 and 6, and the variable
    // is left at 4.
    i += range.Step;
    PutInteger(counter, static_cast<std::int32_t>(i));
    if (!((range.Up && i <= range.Limit) || (range.Down && i >= range.Limit))) return true;
  }
}

void TOvra::CompiledForLoop(const TForRange& range, const TCompiledStatement* body, TSlotFrame& frame) {
  Variant ignored;
  std::int64_t i = range.First;
  // A pure body runs with the checks made once for the loop, and again after anything ran
  // outside the form.
  bool region = RegionAllowed(body);
  if (region) CurrentSlots(frame);
  // A body x := x op y runs round after round on its own until a guard fails; that round and
  // the rest take the way below.
  bool self_steps = region;
  TRegionValue value;
  while ((range.Up && i <= range.Limit) || (range.Down && i >= range.Limit)) {
    if (self_steps) {
      if (ForSelfSteps(range, body, frame, i)) return;
      self_steps = false;
    }
    try {
      if (region) {
        if (!RegionStep(body, frame, value, ignored)) {
          region = RegionAllowed(body);
          if (region) CurrentSlots(frame);
        }
      } else {
        ExecuteInline(body, frame, ignored);
      }
    } catch (const ContinueException&) {
      // A continue comes from code run outside the form, so the checks are made again. The round
      // is then counted and the variable stepped as usual; a break is not caught here and ends the
      // loop in the caller.
      region = RegionAllowed(body);
      if (region) CurrentSlots(frame);
    }
    NextRound();
    i += range.Step;
    // The variable is written after each round, even when the loop then ends, so it finally holds
    // the first count beyond the limit.
    PutInteger(range.Variable->MutableValue(), static_cast<std::int32_t>(i));
  }
}

void TOvra::CompiledStatement(const TCompiledStatement* c, TSlotFrame& frame, Variant& result) {
  TNode* node = c->Node;
  bool truth = false;
  switch (c->Kind) {
    case ckWhile: {
      // The body is tested once and then runs without checks until something has run outside the
      // form. The condition shares these checks and the frame, which is why it can be computed
      // directly while `region` holds.
      bool region = RegionAllowed(c->First);
      if (region) CurrentSlots(frame);
      TRegionValue value;
      try {
        for (;;) {
          bool compiled = false;
          if (region && c->Expression != nullptr) {
            std::int32_t condition = 0;
            compiled = Compute(c->Expression, frame, condition);
            truth = condition != 0;
          } else {
            compiled = CompiledCondition(c, frame, truth);
          }
          if (!compiled) {
            // Truth evaluates the node and may run script code, so neither the permission nor the
            // slots can be relied on afterwards.
            truth = Truth(node->Child(0));
            region = RegionAllowed(c->First);
            if (region) CurrentSlots(frame);
          }
          if (!truth) break;
          try {
            if (region) {
              const bool clean = c->First->Kind == ckBlock ? RegionBlock(c->First, value, result)
                                                           : RegionStep(c->First, frame, value, result);
              if (!clean) {
                region = RegionAllowed(c->First);
                if (region) CurrentSlots(frame);
              }
            } else {
              // The body now writes its value to `result`; the state keeps EndRegion from
              // replacing it with an older one.
              value.State = rsResult;
              ExecuteInline(c->First, frame, result);
            }
          } catch (const ContinueException&) {
            region = RegionAllowed(c->First);
            if (region) CurrentSlots(frame);
          }
          NextRound();
        }
        EndRegion(value, result);
      } catch (const BreakException&) {
        // A loop ended by break has the value Empty, whatever its last round computed.
        result.Clear();
      }
      return;
    }
    case ckRepeat:
      try {
        for (;;) {
          try {
            // The body goes through ExecuteCompiled, which makes its checks each round. After a
            // continue or a leave the condition is still tested, so either can end the loop.
            ExecuteCompiled(c->First, frame, result);
          } catch (const ContinueException&) {
          } catch (const LeaveException&) {}
          NextRound();
          // REPEAT ends when the condition is true, the reverse of WHILE. Truth is called only
          // when the compiled condition could not be computed, so the condition is not evaluated
          // twice by the walk.
          if (CompiledCondition(c, frame, truth) ? truth : Truth(node->Child(0))) break;
        }
      } catch (const BreakException&) {
        result.Clear();
      }
      return;
    case ckFor: For(node, c->First, &frame); return;
    default: Statement(node, result); return;
  }
}

}  // namespace qv
