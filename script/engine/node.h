#pragma once
// TNode: the parse tree of Ovra. The parser builds every node through a TNodeBuilder, which
// keeps all nodes of one parse on its allocation chain (newest first, through Chain) and owns
// them: freeing the builder's nodes frees every node of the parse, whatever the tree still
// reaches. The evaluator walks the tree, the debugger marks nodes and maps them to lines.
//
// Kinds and their children:
//   1 empty placeholder            2 bare token (Token)          3 name (Value = text)
//   4, 17 integer (Value)          5 special value (Token)       6 constant (Token = type code)
//   7 property declaration         8 property section            9 array constructor
//   10 operation (Token)           11 keyword statement (Token)  12 call
//   13 index                       14 reference                  15 dereference
//   16 member                      18 case arm                   19 range
//   20 block                       21 end marker                 22 constant declaration
//   23 global declaration          24 type declaration           25 array type
//   26 variable declaration        27-29 reserved                30 debug statement
//   31 raise statement             32 data-set type              33 current exception
//
// A debug statement (30) holds DEBUG in Token, an empty first slot and the expression.
//
// Spans: a node starts at the last token scanned when it is made; operations, statements,
// calls and the other kinds 9-16 and 27-31 grow to the left over their children, the
// declaration kinds (7, 8, 18-20, 22-26, 32) have no span (Start = NODE_NO_SPAN).

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/variant.h"

namespace qv {

class TLexLib;
class TOvraCompiledTree;
class TSymbol;

constexpr std::uint32_t NODE_NO_SPAN = 0xFFFFFFFFu;

// Node kinds the parser builds.
enum TNodeKind : std::uint8_t {
  nkEmpty = 1,
  nkToken = 2,
  nkName = 3,
  nkInteger = 4,
  nkSpecial = 5,
  nkConstant = 6,
  nkPropDecl = 7,
  nkPropSection = 8,
  nkArray = 9,
  nkOperation = 10,
  nkStatement = 11,
  nkCall = 12,
  nkIndex = 13,
  nkReference = 14,
  nkDereference = 15,
  nkMember = 16,
  nkInteger2 = 17,
  nkCaseArm = 18,
  nkRange = 19,
  nkBlock = 20,
  nkEndMarker = 21,
  nkConstDecl = 22,
  nkGlobalDecl = 23,
  nkTypeDecl = 24,
  nkArrayType = 25,
  nkVarDecl = 26,
  nkDebug = 30,
  nkRaise = 31,
  nkDataSetType = 32,
  nkException = 33,
};

// Type codes of constant nodes.
constexpr std::int32_t CONST_INTEGER = 0;
constexpr std::int32_t CONST_BOOLEAN = 1;
constexpr std::int32_t CONST_STRING = 6;
constexpr std::int32_t CONST_ENUM = 13;
constexpr std::int32_t CONST_REAL = 100;
constexpr std::int32_t CONST_DATE = 101;

// A call site's memo of its member's id (TMemberIds): the type the id was found for and the
// state of the ids memo that held that type then (a number unique in the process).
struct TMemberIdHint {
  const void* Type = nullptr;
  std::uint64_t State = 0;
  std::int32_t Id = 0;
};

// The evaluator's memo of what a name that is no local variable stood for in one run
// (ovra_names.cpp): valid in that run only, while the named items and the engine's global
// variables are as they were then. It holds no counted reference.
struct TNameMemo {
  std::uint64_t Run = 0;
  std::uint64_t Globals = 0;  // the generation of the engine's global variables (0: none)
  const void* Items = nullptr;
  std::size_t ItemCount = 0;
  const void* Object = nullptr;  // the named item's object, or the script's dispatch
  std::int32_t Id = 0;           // the named item's index, or the script's member id
  std::uint8_t Kind = 0;
  bool AfterWith = false;   // found where the WITH objects are searched first (there were none)
  std::int8_t AsIs = -1;    // whether the object gets variables as they are (-1: not asked yet)
  std::int8_t Symbol = -1;  // whether the object is a variable (-1: not asked yet)
  std::int8_t Typed = -1;   // whether its member ids may be remembered by type (-1: not asked yet)
  // The name of the member called on it (empty: not made yet): it is the tree's and stays
  // when the memo is made again.
  std::string Member;
  // The id of Member, for objects whose ids are remembered by their type.
  TMemberIdHint MemberId;
};

struct TNode {
  std::uint8_t Kind = 0;
  std::uint8_t Count = 0;
  std::int32_t Token = 0;
  Variant Value;
  TNode* Next = nullptr;
  TNode* Chain = nullptr;
  std::uint32_t Line = 0;
  std::uint32_t Start = 0;
  std::int32_t Length = 0;
  bool Breakpoint = false;
  std::vector<TNode*> Children;
  // The evaluator's memo of the local variable a name node stands for, valid while the
  // symbol table is in the state of that generation and the scope level is the same. It
  // goes with the tree, so a freed tree leaves nothing behind. Evaluation writes the memos:
  // one tree is run by one thread at a time.
  mutable std::uint64_t ResolvedGeneration = 0;
  mutable TSymbol* ResolvedSymbol = nullptr;
  mutable std::int32_t ResolvedLevel = 0;
  mutable std::unique_ptr<TNameMemo> NameMemo;
  // The evaluator's classification of an operation for its Integer path (0: not yet made).
  mutable std::uint8_t FastOperator = 0;
  // The compiled form of the tree this node is the root of, made at its first run
  // (ovra_compiled.h); it holds no state of a run and goes with the tree.
  mutable std::shared_ptr<const TOvraCompiledTree> Compiled;

  // The child in slot `i`, nil for an empty or missing slot.
  TNode* Child(std::size_t i) const { return i < Children.size() ? Children[i] : nullptr; }
};

// The nodes of one source line that lie in a requested character range.
class TNodeList {
public:
  std::int32_t Line = 0;
  std::int32_t Start = 0;
  std::int32_t Length = 0;
  std::vector<TNode*> Nodes;
};

// Makes and owns the nodes of one parse. Positions come from the lexer the parse runs on.
class TNodeBuilder {
public:
  explicit TNodeBuilder(TLexLib& lex) : lex_(lex) {}
  TNodeBuilder(const TNodeBuilder&) = delete;
  TNodeBuilder& operator=(const TNodeBuilder&) = delete;

  // While set, every New... returns nil: the colouring-only scans build no tree.
  bool NoNodes = false;

  // A node of `kind` with the given children (nil slots allowed); raises Exception "Invalid
  // Node Kind!" for 0 and kinds above 33. Token is left 0.
  TNode* NewNode(std::uint8_t kind, std::initializer_list<TNode*> children = {});
  // An operation (10) or keyword statement (11) node with its token and children.
  TNode* NewTokenNode(std::uint8_t kind, std::int32_t token, std::initializer_list<TNode*> children = {});
  // A name node holding `text`.
  TNode* NewName(const std::string& text);
  // A constant node of type code `code`; CONST_DATE turns a number into a date value.
  TNode* NewConstant(std::int32_t code, const Variant& value);

  // The newest node of the allocation chain (every node of the parse follows by Chain).
  TNode* ChainHead() const { return head_; }
  // Frees every node made so far.
  void FreeNodes();
  // Hands every node made so far to the caller (the tree's owner) and forgets them.
  std::vector<std::unique_ptr<TNode>> TakeNodes();

private:
  TNode* Make(std::uint8_t kind);
  void Adopt(TNode* node, TNode* child);

  TLexLib& lex_;
  TNode* head_ = nullptr;
  std::vector<std::unique_ptr<TNode>> nodes_;
};

// Appends each non-nil node (with its own sibling chain) to the end of the chain `first`
// and returns the head; a nil `first` makes the first non-nil node the head.
TNode* NodeSequence(TNode* first, std::initializer_list<TNode*> nodes);
// Sets the Next of the last node of `list` to `node`; nothing for a nil list.
void AppendNode(TNode* list, TNode* node);
// Nil, for absent children.
inline TNode* NilNode() { return nullptr; }

// Whether the debugger can stop at `node`: compound statements (CASE, FOR, IF, REPEAT,
// WHILE, WITH, TRY, DIALOG) are not code positions of their own, their parts are.
bool IsCodePosition(const TNode& node);

// Adds every code position of the chain `node` (recursing into the children of the
// statement-like kinds) whose span lies within [start, start + length] to the list of its
// line in `lists`. True when `lists` is not empty afterwards.
bool CollectNodesByLine(TNode* node, std::int32_t start, std::int32_t length, std::map<std::int32_t, TNodeList>& lists);

}  // namespace qv
