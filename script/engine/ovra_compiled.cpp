#include "script/engine/ovra_compiled.h"

#include <atomic>
#include <climits>
#include <string_view>

#include "script/engine/ovra_engine_core.h"
#include "script/engine/ovra_eval.h"
#include "script/engine/ovra_integer_ops.h"
#include "script/engine/ovra_tokens.h"

namespace qv {

namespace {

std::atomic<bool> compiled_form_enabled{true};

// The deepest Integer expression the form computes, as the walk's Integer path.
constexpr std::int32_t MAX_EXPRESSION_DEPTH = 32;
// The deepest nesting of statements the form compiles.
constexpr std::int32_t MAX_STATEMENT_DEPTH = 64;

// Counts one level of nesting for as long as it lives.
struct TNesting {
  std::int32_t& depth;
  explicit TNesting(std::int32_t& d) : depth(++d) {}
  TNesting(const TNesting&) = delete;
  TNesting& operator=(const TNesting&) = delete;
  ~TNesting() { --depth; }
};

}  // namespace

void SetOvraCompiledForm(bool enabled) noexcept { compiled_form_enabled.store(enabled, std::memory_order_relaxed); }

bool OvraCompiledFormEnabled() noexcept { return compiled_form_enabled.load(std::memory_order_relaxed); }

// ---- Compiling ------------------------------------------------------------------------------

TOvraCompiledTree::TOvraCompiledTree(TNode* root) {
  if (root == nullptr) return;
  std::vector<const TNode*> names;
  const TCompiledStatement* statement = Statement(root, names, 0);
  if (statement->Kind == ckBlock || statement->Kind == ckWalk) {
    root_ = statement;
    return;
  }
  TCompiledStatement& scope = statements_.emplace_back();
  scope.Kind = ckScope;
  scope.Node = root;
  scope.First = statement;
  scope.Names = std::move(names);
  scope.Bound.Names = &scope.Names;
  root_ = &scope;
}

std::int32_t TOvraCompiledTree::Slot(const TNode* name, std::vector<const TNode*>& names) {
  const std::string_view text = name->Value.StrView();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i]->Value.StrView() == text) return static_cast<std::int32_t>(i);
  }
  if (names.size() == OVRA_COMPILED_SLOTS) return -1;
  names.push_back(name);
  return static_cast<std::int32_t>(names.size() - 1);
}

const TCompiledExpression* TOvraCompiledTree::Expression(const TNode* node, std::vector<const TNode*>& names,
                                                         std::int32_t depth) {
  if (node == nullptr || depth > MAX_EXPRESSION_DEPTH) return nullptr;
  TCompiledExpression made;
  switch (node->Kind) {
    case nkConstant:
      if (node->Value.vt() != VT_I4) return nullptr;
      made.IsConstant = true;
      made.Value = node->Value.lVal();
      break;
    case nkName:
      if (node->Value.vt() != VT_BSTR) return nullptr;
      made.Value = Slot(node, names);
      if (made.Value < 0) return nullptr;
      break;
    case nkOperation: {
      const std::uint8_t op = ClassifyFastOperator(node);
      if (op == foNone) return nullptr;
      made.Operator = op;
      made.Left = Expression(node->Children[0], names, depth + 1);
      if (made.Left == nullptr) return nullptr;
      if (op != foNegate) {
        made.Right = Expression(node->Children[1], names, depth + 1);
        if (made.Right == nullptr) return nullptr;
      }
      break;
    }
    default: return nullptr;
  }
  return &expressions_.emplace_back(made);
}

const TCompiledStatement* TOvraCompiledTree::Sequence(TNode* first, std::vector<const TNode*>& names,
                                                      std::int32_t depth) {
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

const TCompiledStatement* TOvraCompiledTree::Statement(TNode* node, std::vector<const TNode*>& names,
                                                       std::int32_t depth) {
  if (node == nullptr) return nullptr;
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
      made.First = Sequence(node->Child(1), made.Names, depth + 1);
      made.Bound.Names = &made.Names;
      break;
    case nkOperation: {
      const TNode* left = node->Child(0);
      if (node->Token != tkAssign || left == nullptr || left->Kind != nkName || left->Value.vt() != VT_BSTR) break;
      // The value first, as the walk computes it; the target's slot may be its last.
      std::vector<const TNode*> trial = names;
      const TCompiledExpression* value = Expression(node->Child(1), trial, 0);
      const std::int32_t target = value != nullptr ? Slot(left, trial) : -1;
      if (target < 0) break;
      names = std::move(trial);
      made.Kind = ckAssign;
      made.Target = target;
      made.Expression = value;
      break;
    }
    case nkStatement:
      switch (node->Token) {
        case tkIf: {
          std::vector<const TNode*> trial = names;
          const TCompiledExpression* condition = Expression(node->Child(0), trial, 0);
          if (condition == nullptr || condition->Operator <= foNegate) break;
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
          const TCompiledExpression* condition = Expression(node->Child(0), trial, 0);
          if (condition != nullptr && condition->Operator > foNegate) {
            names = std::move(trial);
            made.Expression = condition;
          }
          made.Kind = node->Token == tkWhile ? ckWhile : ckRepeat;
          made.First = branch(1);
          break;
        }
        case tkFor:
          made.Kind = ckFor;
          made.First = branch(4);
          break;
        default: break;
      }
      break;
    default: break;
  }
  return &made;
}

// ---- Running --------------------------------------------------------------------------------

void TOvra::RunCompiled(const TOvraCompiledTree& tree, TNode* node, Variant& result) {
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

void TOvra::BindSlots(TSlotFrame& frame) {
  const std::vector<const TNode*>& names = *frame.Names;
  for (std::size_t i = 0; i < names.size(); ++i) frame.Slots[i] = LookupLocal(names[i]);
  frame.Generation = Locals.Generation();
  frame.Level = ScopeLevel;
}

namespace {

// The Integer of a leaf; false for a slot that holds no Integer.
[[gnu::always_inline]] inline bool LeafInteger(const TCompiledExpression* e, const TCompiledSlots& frame,
                                               std::int32_t& out) noexcept {
  if (e->IsConstant) {
    out = e->Value;
    return true;
  }
  const TSymbol* symbol = frame.Slots[static_cast<std::size_t>(e->Value)];
  if (symbol == nullptr) return false;
  const Variant& value = symbol->Value();
  if (value.vt() != VT_I4) return false;
  out = value.lVal();
  return true;
}

}  // namespace

// An operand that is a leaf is read here, anything else recurses.
inline bool TOvra::CompiledOperand(const TCompiledExpression* e, const TSlotFrame& frame,
                                   std::int32_t& out) const noexcept {
  if (e->Operator == foUnknown) return LeafInteger(e, frame, out);
  TFastScalar value;
  if (!ComputeCompiled(e, frame, value) || value.Boolean) return false;
  out = value.Integer;
  return true;
}

bool TOvra::ComputeCompiled(const TCompiledExpression* e, const TSlotFrame& frame, TFastScalar& out) const noexcept {
  if (e->Operator == foUnknown) {
    out.Boolean = false;
    return LeafInteger(e, frame, out.Integer);
  }
  std::int32_t a = 0;
  if (!CompiledOperand(e->Left, frame, a)) return false;
  if (e->Operator == foNegate) {
    if (a == INT32_MIN) return false;
    out = TFastScalar{false, -a};
    return true;
  }
  std::int32_t b = 0;
  if (!CompiledOperand(e->Right, frame, b)) return false;
  return ApplyFastOperator(e->Operator, a, b, out.Boolean, out.Integer);
}

bool TOvra::CompiledCondition(const TCompiledStatement* c, TSlotFrame& frame, bool& truth) {
  if (c->Expression == nullptr || !FastPathsAllowed(Engine)) return false;
  if (frame.Generation != Locals.Generation() || frame.Level != ScopeLevel) BindSlots(frame);
  TFastScalar value;
  if (!ComputeCompiled(c->Expression, frame, value) || !value.Boolean) return false;
  truth = value.Integer != 0;
  return true;
}

void TOvra::ExecuteCompiled(const TCompiledStatement* c, TSlotFrame& frame, Variant& result) {
  if (c == nullptr) {
    result.Clear();
    return;
  }
  if (c->Kind != ckWalk && depth_ < OVRA_MAX_EVALUATION_DEPTH && FastPathsAllowed(Engine)) {
    switch (c->Kind) {
      case ckEmpty: result.Clear(); return;
      case ckAssign: {
        if (frame.Generation != Locals.Generation() || frame.Level != ScopeLevel) BindSlots(frame);
        TSymbol* target = frame.Slots[static_cast<std::size_t>(c->Target)];
        TFastScalar value;
        if (target != nullptr && ComputeCompiled(c->Expression, frame, value) && !value.Boolean &&
            target->TryPutInteger(value.Integer)) {
          SetIntegerValue(result, value.Integer);
          return;
        }
        break;
      }
      case ckBlock:
        if (OvraEvaluationStackLow()) break;
        CompiledBlock(c, result);
        return;
      case ckIf: {
        if (OvraEvaluationStackLow()) break;
        bool truth = false;
        if (!CompiledCondition(c, frame, truth)) break;
        TNesting nested(depth_);
        result.Clear();
        if (const TCompiledStatement* chosen = truth ? c->First : c->Second) ExecuteCompiled(chosen, frame, result);
        return;
      }
      case ckWhile:
      case ckRepeat:
      case ckFor: EvaluateFramed(c->Node, result, c, &frame); return;
      default: break;
    }
  }
  Evaluate(c->Node, result);
}

void TOvra::CompiledBlock(const TCompiledStatement* c, Variant& result) {
  TNesting nested(depth_);
  result.Clear();
  EnterScope();
  try {
    BlockDeclarations(c->Node);
    for (const TCompiledStatement* s = c->First; s != nullptr; s = s->Next) ExecuteCompiled(s, c->Bound, result);
  } catch (const LeaveException&) {
  } catch (...) {
    LeaveScope();
    throw;
  }
  LeaveScope();
}

void TOvra::CompiledStatement(const TCompiledStatement* c, TSlotFrame& frame, Variant& result) {
  TNode* node = c->Node;
  bool truth = false;
  switch (c->Kind) {
    case ckWhile:
      try {
        while (CompiledCondition(c, frame, truth) ? truth : Truth(node->Child(0))) {
          try {
            ExecuteCompiled(c->First, frame, result);
          } catch (const ContinueException&) {}
          ResetStepLine();
        }
      } catch (const BreakException&) {
        result.Clear();
      }
      return;
    case ckRepeat:
      try {
        for (;;) {
          try {
            ExecuteCompiled(c->First, frame, result);
          } catch (const ContinueException&) {
          } catch (const LeaveException&) {}
          ResetStepLine();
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
