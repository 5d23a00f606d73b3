/*
 * Builds the nodes of a parse and gathers them by source line. Make stamps a node with the lexer's
 * current position and puts it in the builder's owning list; adopting children can then move its
 * line up and its span left. Links between nodes are plain pointers, good only while the builder,
 * or whoever took the nodes from it, keeps them. The line walk tests the spans set here and
 * follows siblings as well as children.
 */
#include "script/engine/node.h"

#include <algorithm>

#include "foundation/parsing/lex_lib.h"
#include "platform/rtl/exceptions.h"
#include "script/engine/ovra_tokens.h"

namespace qv {
namespace {

bool GrowsLeft(std::uint8_t kind) { return (kind >= 9 && kind <= 16) || (kind >= 27 && kind <= 31); }

bool HasNoSpan(std::uint8_t kind) {
  return kind == 7 || kind == 8 || (kind >= 18 && kind <= 20) || (kind >= 22 && kind <= 26) || kind == 32;
}

// The kinds whose children are walked for line lists.
bool WalksChildren(std::uint8_t kind) {
  return (kind >= 9 && kind <= 16) || (kind >= 18 && kind <= 20) || (kind >= 27 && kind <= 31) || kind == 33;
}

}  // namespace

bool IsCodePosition(const TNode& node) {
  if (node.Kind != nkStatement) return true;
  switch (node.Token) {
    case tkCase:
    case tkFor:
    case tkIf:
    case tkRepeat:
    case tkWhile:
    case tkWith:
    case tkTry:
    case tkDialog: return false;
    default: return true;
  }
}

TNode* TNodeBuilder::Make(std::uint8_t kind) {
  if (kind == 0 || kind > 33) throw Exception("Invalid Node Kind!");
  auto node = std::make_unique<TNode>();
  node->Kind = kind;
  std::int32_t column = 0;
  std::int32_t line = 0;
  lex_.LexLineColumn(column, line);
  node->Line = static_cast<std::uint32_t>(line + 1);
  const auto length = static_cast<std::int32_t>(lex_.MatchText.size());
  // The span is the last token: with the lexer at 20 after a token of 5 characters, the node
  // starts at 15.
  node->Start = static_cast<std::uint32_t>(std::max(0, lex_.LexPosition() - length));
  node->Length = length;
  node->Chain = head_;
  head_ = node.get();
  nodes_.push_back(std::move(node));
  return head_;
}

void TNodeBuilder::Adopt(TNode* node, TNode* child) {
  // A nil child still takes its slot, so the children after it keep their positions.
  node->Children.push_back(child);
  node->Count = static_cast<std::uint8_t>(node->Children.size());
  if (child == nullptr) return;
  node->Line = std::min(node->Line, child->Line);
  if (GrowsLeft(node->Kind) && child->Start != NODE_NO_SPAN && child->Start < node->Start) {
    // The end stays where it was: a node at 10 of length 1 that adopts a child at 4 gets length 7
    // and start 4, still ending at 11. The length must be changed first, as it needs the old
    // start.
    node->Length += static_cast<std::int32_t>(node->Start - child->Start);
    node->Start = child->Start;
  }
}

TNode* TNodeBuilder::NewNode(std::uint8_t kind, std::initializer_list<TNode*> children) {
  if (NoNodes) return nullptr;
  TNode* node = Make(kind);
  // These kinds take no children; any that are passed are ignored.
  if (kind == nkEmpty || kind == nkEndMarker || kind == nkException) return node;
  for (TNode* child : children) Adopt(node, child);
  // Done after the children are adopted, so the node keeps the smallest line among them though it
  // loses its span.
  if (HasNoSpan(kind)) {
    node->Start = NODE_NO_SPAN;
    node->Length = 0;
  }
  return node;
}

TNode* TNodeBuilder::NewTokenNode(std::uint8_t kind, std::int32_t token, std::initializer_list<TNode*> children) {
  if (NoNodes) return nullptr;
  TNode* node = NewNode(kind, children);
  node->Token = token;
  return node;
}

TNode* TNodeBuilder::NewName(const std::string& text) {
  if (NoNodes) return nullptr;
  TNode* node = Make(nkName);
  node->Value = Variant(text);
  return node;
}

TNode* TNodeBuilder::NewConstant(std::int32_t code, const Variant& value) {
  if (NoNodes) return nullptr;
  TNode* node = Make(nkConstant);
  node->Token = code;
  node->Value = code == CONST_DATE ? Variant::FromDate(value.ToDouble()) : value;
  return node;
}

void TNodeBuilder::FreeNodes() {
  head_ = nullptr;
  nodes_.clear();
}

std::vector<std::unique_ptr<TNode>> TNodeBuilder::TakeNodes() {
  // Without this the next node made would chain to nodes that now belong to the caller.
  head_ = nullptr;
  return std::move(nodes_);
}

TNode* NodeSequence(TNode* first, std::initializer_list<TNode*> nodes) {
  for (TNode* node : nodes) {
    if (node == nullptr) continue;
    if (first == nullptr) {
      first = node;
    } else {
      AppendNode(first, node);
    }
  }
  return first;
}

void AppendNode(TNode* list, TNode* node) {
  if (list == nullptr) return;
  while (list->Next != nullptr) list = list->Next;
  list->Next = node;
}

bool CollectNodesByLine(TNode* node, std::int32_t start, std::int32_t length,
                        std::map<std::int32_t, TNodeList>& lists) {
  // Trees may be far deeper than the machine stack allows a recursion (a long chain of
  // operators is one level per operator): the walk keeps its own stack of chains still to
  // visit, in the order a recursive walk would take them (a node, the chains of its children
  // one after the other, then the node's next sibling).
  std::vector<TNode*> pending;
  if (node != nullptr) pending.push_back(node);
  while (!pending.empty()) {
    node = pending.back();
    pending.pop_back();
    // The whole span must fit: for start 10 and length 5, a node at 12 of length 3 is taken and
    // one of length 4 is not. A node left out here still has its children visited.
    if (IsCodePosition(*node) && node->Start != NODE_NO_SPAN && static_cast<std::int64_t>(node->Start) >= start &&
        static_cast<std::int64_t>(node->Start) + node->Length <= static_cast<std::int64_t>(start) + length) {
      const auto line = static_cast<std::int32_t>(node->Line);
      auto [it, added] = lists.try_emplace(line);
      if (added) {
        it->second.Line = line;
        it->second.Start = start;
        it->second.Length = length;
      }
      it->second.Nodes.push_back(node);
    }
    // The sibling goes on the stack before the children, and the children in reverse, so that the
    // first child is popped first and the sibling after all of them.
    if (node->Next != nullptr) pending.push_back(node->Next);
    if (WalksChildren(node->Kind)) {
      for (auto child = node->Children.rbegin(); child != node->Children.rend(); ++child) {
        if (*child != nullptr) pending.push_back(*child);
      }
    }
  }
  return !lists.empty();
}

}  // namespace qv
