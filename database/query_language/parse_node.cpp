/*
 * Builds, frees and prints the nodes of a parse. NewNode reads tagged arguments into the fields
 * that the node's kind uses, then links the node into two structures: Children forms the tree,
 * Next the chain. Only the chain owns nodes, so Release moves the duty to call FreeNodes to its
 * caller. The text functions later read a constant back, with the Op stored at construction
 * choosing the format.
 */
#include "database/query_language/parse_node.h"

#include <charconv>
#include <cstdio>
#include <memory>

#include "foundation/parsing/lex_lib.h"
#include "foundation/program_errors.h"
#include "platform/com/variant_convert.h"
#include "platform/rtl/format_settings.h"

namespace qv {

namespace {

std::int32_t AsInteger(const TNodeArg& arg) {
  switch (arg.Kind) {
    case TNodeArgKind::Integer:
    case TNodeArgKind::Boolean:
    case TNodeArgKind::Char:
    case TNodeArgKind::Int64:
      // Keeps the low 32 bits: 0x100000001 becomes 1, and -1 stays -1.
      return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(arg.Int)));
    case TNodeArgKind::Variant: return arg.Var.ToInt();
    default: return 0;
  }
}

std::string AsText(const TNodeArg& arg) {
  switch (arg.Kind) {
    case TNodeArgKind::ShortString:
    case TNodeArgKind::PChar:
    case TNodeArgKind::AnsiString: return arg.Text;
    case TNodeArgKind::Variant: return arg.Var.ToString();
    default: return {};
  }
}

// The Value of a constant of value-type `code` made from `arg`; Unassigned, with a report,
// for a tag that gives no value.
Variant ConstantValue(std::int32_t code, const TNodeArg& arg) {
  switch (arg.Kind) {
    case TNodeArgKind::Integer: return Variant(static_cast<std::int32_t>(arg.Int));
    case TNodeArgKind::Boolean: return Variant(arg.Int != 0);
    // The one tag whose result depends on `code`: the same 1.5 is a date under 101 and a plain
    // number under any other code.
    case TNodeArgKind::Extended: return code == NODE_CONST_DATE ? Variant::FromDate(arg.Float) : Variant(arg.Float);
    case TNodeArgKind::ShortString:
    case TNodeArgKind::PChar:
    case TNodeArgKind::AnsiString: return Variant(arg.Text);
    case TNodeArgKind::Currency: return Variant(arg.Cy);
    case TNodeArgKind::Variant: return arg.Var;
    case TNodeArgKind::Int64:
      return Variant(static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(arg.Int))));
    default:
      ShowProgramError("NewNode: Unknown node type: " + std::to_string(static_cast<int>(arg.Kind)), true);
      return Variant();
  }
}

bool IsChild(const TNodeArg& arg) {
  // The marker's Line is 0, so counting it as a child would pull its parent's Line down to 0.
  return arg.Kind == TNodeArgKind::Pointer && arg.Node != nullptr && arg.Node != MarkerNode();
}

}  // namespace

TYaccNode* MarkerNode() {
  static TYaccNode marker;
  return &marker;
}

void TYaccNodeChain::Clear() {
  FreeNodes(head_);
  head_ = nullptr;
}

TYaccNode* TYaccNodeChain::Release() {
  // Emptying head_ keeps the chain's destructor from freeing nodes that the caller now owns.
  TYaccNode* head = head_;
  head_ = nullptr;
  return head;
}

TYaccNode* NewNode(TYaccNodeChain& chain, std::uint8_t kind, std::initializer_list<TNodeArg> args) {
  if (kind == 0 || kind > 32) throw Exception("Invalid Node Kind!");
  // Held by a smart pointer until it is linked, so a conversion that throws below leaks nothing
  // and leaves the chain as it was.
  auto node = std::make_unique<TYaccNode>();
  const std::size_t slots = args.size() + 1;
  node->Children.assign(slots, nullptr);
  node->Size = static_cast<std::uint16_t>(sizeof(TYaccNode) + slots * sizeof(TYaccNode*));
  node->Kind = kind;
  node->Line = static_cast<std::uint32_t>((chain.Lexer != nullptr ? chain.Lexer->LineCount() : 0) + 1);
  const TNodeArg* arg = args.begin();
  const std::size_t n = args.size();
  std::size_t first_child = 0;  // the argument from which children are taken
  switch (kind) {
    case 1: break;
    case 2:
    case 5:
      if (n > 0) node->Op = AsInteger(arg[0]);
      break;
    case 3:
      if (n > 0) node->Value = Variant(AsText(arg[0]));
      break;
    case 4:
    case 17:
      if (n > 0) node->Value = Variant(AsInteger(arg[0]));
      break;
    case 6:
      if (n > 0) node->Op = AsInteger(arg[0]);
      // Needs the Op set just before, as it picks the type of the value.
      if (n > 1) node->Value = ConstantValue(node->Op, arg[1]);
      break;
    case 10:
    case 11:
      if (n > 0) node->Op = AsInteger(arg[0]);
      first_child = 1;
      for (std::size_t i = 1; i < n; ++i) {
        if (arg[i].Kind == TNodeArgKind::Pointer) node->Children[i - 1] = arg[i].Node;
      }
      node->Count = static_cast<std::uint8_t>(n > 0 ? n - 1 : 0);
      break;
    case 32:
      if (n > 0) node->Value = Variant(AsText(arg[0]));
      if (n > 1) node->Text = AsText(arg[1]);
      for (std::size_t i = 2; i < n; ++i) {
        // Slot 0 stays nil here: with two texts and nodes a and b, the slots are nil, a, b, nil,
        // nil and Count is 4, the texts included.
        if (arg[i].Kind == TNodeArgKind::Pointer) node->Children[i - 1] = arg[i].Node;
      }
      node->Count = static_cast<std::uint8_t>(n);
      break;
    default:  // 7 to 9, 12 to 16, 18 to 31
      for (std::size_t i = 0; i < n; ++i) {
        if (arg[i].Kind == TNodeArgKind::Pointer) node->Children[i] = arg[i].Node;
      }
      node->Count = static_cast<std::uint8_t>(n);
      break;
  }
  const bool holds_children = kind >= 7 && kind != 17;
  if (holds_children) {
    for (std::size_t i = first_child; i < n; ++i) {
      if (IsChild(arg[i]) && arg[i].Node->Line < node->Line) node->Line = arg[i].Node->Line;
    }
  }
  node->Next = chain.head_;
  chain.head_ = node.release();
  return chain.head_;
}

void FreeNodes(TYaccNode* head) {
  while (head != nullptr) {
    std::unique_ptr<TYaccNode> node(head);
    // Next is read before `node` goes out of scope and deletes the record.
    head = node->Next;
  }
}

std::string ConstValueToString(std::int32_t code, const Variant& value) {
  if (value.IsEmpty() || value.IsNull()) return {};
  switch (code) {
    case NODE_CONST_BOOLEAN: return value.ToBool() ? "True" : "False";
    case 5:
    case 7:
    case 8: {
      char text[16];
      // The unsigned cast prints negatives as two's complement: 255 gives $000000FF, -1 gives
      // $FFFFFFFF.
      std::snprintf(text, sizeof text, "$%08X", static_cast<unsigned>(value.ToInt()));
      return text;
    }
    case NODE_CONST_CURRENCY: {
      // Written with "." whatever the process's C locale, as the text goes into SQL.
      char text[64];
      const auto result = std::to_chars(text, text + sizeof text, value.ToDouble(), std::chars_format::fixed, 2);
      // to_chars writes no terminator, so result.ptr marks the end. A minus sign follows the
      // dollar: -3.5 gives $-3.50.
      return "$" + std::string(text, result.ptr);
    }
    case NODE_CONST_NUMBER:
    case NODE_CONST_DATE: {
      // Changes a copy, so the shared settings keep their separator. Dates take this path too and
      // come out as their day number, such as 1.5.
      TFormatSettings dot = FormatSettings();
      dot.DecimalSeparator = '.';
      BStr text;
      if (FAILED(VarBstrFromR8(value.ToDouble(), dot, text))) return {};
      return text.str();
    }
    default: return value.ToString();
  }
}

std::string ConstNodeToString(const TYaccNode* node) {
  if (node == nullptr || node->Kind != 6) return "NOT A CONST";
  return ConstValueToString(node->Op, node->Value);
}

}  // namespace qv
