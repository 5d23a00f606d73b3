#include "tests/script/engine/ovra_test_support.h"

#include "foundation/parsing/yacc_lib.h"
#include "script/engine/ovra_parser.h"
#include "script/engine/ovra_tokens.h"

namespace qv::test {
namespace {

std::string ValueText(const TNode& node) {
  if (node.Value.IsString()) {
    return node.Kind == nkConstant ? "'" + node.Value.ToString() + "'" : node.Value.ToString();
  }
  if (node.Value.IsNull()) return "Null";
  if (node.Value.vt() == VT_BOOL) return node.Value.ToBool() ? "True" : "False";
  if (node.Value.vt() == VT_DATE) return "date:" + Variant(node.Value.ToDouble()).ToString();
  return node.Value.ToString();
}

std::string TokenText(std::int32_t token) {
  switch (token) {
    case tkAssign: return ":=";
    case tkEqual: return "=";
    case tkNotEqual: return "<>";
    case tkLess: return "<";
    case tkGreater: return ">";
    case tkLessEqual: return "<=";
    case tkGreaterEqual: return ">=";
    case tkBitAnd: return "&";
    case tkBitOr: return "|";
    case tkLike: return "like";
    case tkSoundsLike: return "~";
    default: break;
  }
  if (token > 0 && token < 256) return std::string(1, static_cast<char>(token));
  std::string text = std::to_string(token);
  TokenDisplayName(token, text);
  return text;
}

}  // namespace

std::string ChainText(const TNode* node) {
  if (node == nullptr) return "-";
  if (node->Next == nullptr) return TreeText(node);
  std::string text = "[";
  for (const TNode* n = node; n != nullptr; n = n->Next) {
    if (n != node) text += " ";
    text += TreeText(n);
  }
  return text + "]";
}

std::string TokenStream(std::string_view source) {
  TYaccLib lib;
  lib.SetInput(source);
  lib.LexClear();
  TOvraParser parser(lib);
  std::string text;
  try {
    for (int token = parser.yylex(); token != 0; token = parser.yylex()) {
      if (!text.empty()) text += " ";
      text += std::to_string(token);
      const TNode* node = parser.yylval;
      if (node != nullptr && (node->Kind == nkName || node->Kind == nkConstant)) text += ":" + ValueText(*node);
      if (node != nullptr && node->Kind == nkSpecial) text += ":" + std::to_string(node->Token);
    }
  } catch (const Exception& e) {
    text += " !" + e.Message();
  }
  return text;
}

std::string TreeText(const TNode* node) {
  if (node == nullptr) return "-";
  switch (node->Kind) {
    case nkToken: return TokenText(node->Token);
    case nkName: return node->Value.ToString();
    case nkSpecial: return "$" + std::to_string(node->Token);
    case nkConstant: return ValueText(*node);
    case nkEndMarker: return "end";
    case nkException: return "exception";
    default: break;
  }
  std::string text = "(";
  if (node->Kind == nkOperation || node->Kind == nkStatement) {
    text += TokenText(node->Token);
  } else {
    text += "k" + std::to_string(node->Kind);
  }
  for (const TNode* child : node->Children) text += " " + ChainText(child);
  return text + ")";
}

}  // namespace qv::test
