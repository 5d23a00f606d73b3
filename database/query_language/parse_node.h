#pragma once
// TYaccNode: the expression trees of the query-by-form criterion language and the filter
// language. Both grammars build every node through NewNode on the allocation chain of their
// parse and free the whole chain at once: freeing walks the chain, never the tree, so nodes
// that error recovery or a rule discarded are released too, and no node twice.
//
// Node kinds and what NewNode stores from its arguments (args):
//   1        nothing              2, 5    Op = args[0]
//   3        Value = args[0] as text      4, 17   Value = args[0] as integer
//   6        constant: Op = args[0] (value-type code), Value = args[1] by its tag
//   10, 11   Op = args[0], Children = args[1..], Count = number of args - 1
//   7 to 9, 12 to 16, 18 to 31   Children = args, Count = number of args
//   32       Value = args[0] as text, the node's own copy of args[1]'s text in Text
// Kind 0 and kinds above 32 raise Exception "Invalid Node Kind!". A constant argument of an
// unsupported tag is reported ("NewNode: Unknown node type: " + tag) and leaves the Value
// Unassigned. A node's Line is the lexer's line + 1, lowered to the smallest Line of its
// node children.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/com/currency.h"
#include "platform/com/variant.h"
#include "platform/rtl/exceptions.h"

namespace qv {

class TLexLib;

// A criterion or filter text that does not parse.
QV_DECLARE_EXCEPTION(EParseException, Exception);

struct TYaccNode {
  std::uint8_t Kind = 0;
  std::uint8_t Count = 0;
  std::uint16_t Size = 0;            // the record's size as allocated: fixed part and child slots
  std::int32_t Op = 0;               // operator, value-type or variable code
  Variant Value;                     // constants, columns and integer nodes; Unassigned otherwise
  TYaccNode* Next = nullptr;         // the node made just before this one (the allocation chain)
  std::uint32_t Line = 0;            // source line from 1
  std::vector<TYaccNode*> Children;  // one slot per argument and one to spare; nil = missing operand
  std::string Text;                  // kind 32: the node's private copy of its text
};

// Value-type codes of constant nodes.
constexpr std::int32_t NODE_CONST_INTEGER = 0;
constexpr std::int32_t NODE_CONST_BOOLEAN = 1;
constexpr std::int32_t NODE_CONST_TEXT = 6;
constexpr std::int32_t NODE_CONST_CURRENCY = 12;
constexpr std::int32_t NODE_CONST_NULL = 13;
constexpr std::int32_t NODE_CONST_NUMBER = 100;
constexpr std::int32_t NODE_CONST_DATE = 101;

// The tags of NewNode's arguments, numbered as the platform's argument records number them.
enum class TNodeArgKind : std::uint8_t {
  Integer = 0,
  Boolean = 1,
  Char = 2,
  Extended = 3,
  ShortString = 4,
  Pointer = 5,
  PChar = 6,
  Object = 7,
  Class = 8,
  WideChar = 9,
  PWideChar = 10,
  AnsiString = 11,
  Currency = 12,
  Variant = 13,
  Interface = 14,
  WideString = 15,
  Int64 = 16,
};

// One tagged construction argument.
struct TNodeArg {
  TNodeArg(int value) : Kind(TNodeArgKind::Integer), Int(value) {}
  TNodeArg(bool value) : Kind(TNodeArgKind::Boolean), Int(value ? 1 : 0) {}
  TNodeArg(char value) : Kind(TNodeArgKind::Char), Int(static_cast<unsigned char>(value)) {}
  TNodeArg(double value) : Kind(TNodeArgKind::Extended), Float(value) {}
  TNodeArg(const char* text) : Kind(TNodeArgKind::PChar), Text(text != nullptr ? text : "") {}
  TNodeArg(std::string text) : Kind(TNodeArgKind::AnsiString), Text(std::move(text)) {}
  TNodeArg(Currency value) : Kind(TNodeArgKind::Currency), Cy(value) {}
  TNodeArg(std::int64_t value) : Kind(TNodeArgKind::Int64), Int(value) {}
  TNodeArg(const Variant& value) : Kind(TNodeArgKind::Variant), Var(value) {}
  TNodeArg(TYaccNode* node) : Kind(TNodeArgKind::Pointer), Node(node) {}
  TNodeArg(std::nullptr_t) : Kind(TNodeArgKind::Pointer) {}
  // An argument of any other tag (which NewNode refuses for constants).
  static TNodeArg OfKind(TNodeArgKind kind) {
    TNodeArg arg(0);
    arg.Kind = kind;
    return arg;
  }

  TNodeArgKind Kind;
  std::int64_t Int = 0;
  double Float = 0;
  std::string Text;
  Currency Cy;
  Variant Var;
  TYaccNode* Node = nullptr;
};

// The allocation chain of one parse; it owns every node made on it and frees them all when
// it is cleared or destroyed, unless the chain was handed on with Release.
class TYaccNodeChain {
public:
  // `lexer` gives the line of new nodes; without one every node is on line 1.
  explicit TYaccNodeChain(const TLexLib* lexer = nullptr) : Lexer(lexer) {}
  ~TYaccNodeChain() { Clear(); }
  TYaccNodeChain(const TYaccNodeChain&) = delete;
  TYaccNodeChain& operator=(const TYaccNodeChain&) = delete;

  // The node made last: the entry point of the list of every node of the parse.
  TYaccNode* Head() const { return head_; }
  // Frees every node; the chain is empty again.
  void Clear();
  // Hands the list to the caller, who frees it with FreeNodes; the chain is empty again.
  TYaccNode* Release();

  const TLexLib* Lexer;

private:
  friend TYaccNode* NewNode(TYaccNodeChain& chain, std::uint8_t kind, std::initializer_list<TNodeArg> args);
  TYaccNode* head_ = nullptr;
};

// A new node of `kind` at the head of `chain`, filled from `args` as the file comment says.
TYaccNode* NewNode(TYaccNodeChain& chain, std::uint8_t kind, std::initializer_list<TNodeArg> args = {});

// A non-nil child slot value that is no node: the query-by-form not-null test puts it in
// its operator's first slot. It is never on a chain and never freed.
TYaccNode* MarkerNode();

// Frees the list of nodes from `head` along Next; nil does nothing.
void FreeNodes(TYaccNode* head);

// The text of a constant of value-type `code`: "True"/"False" for 1, "$" and 8 upper-case
// hex digits for 5, 7 and 8, "$" and two decimals for 12, the number with "." as decimal
// separator for 100 and 101, else the value's ordinary text ("" for Null and Unassigned).
std::string ConstValueToString(std::int32_t code, const Variant& value);

// ConstValueToString of a constant node; "NOT A CONST" for any other node or nil.
std::string ConstNodeToString(const TYaccNode* node);

}  // namespace qv
