#include "database/query_language/filter.h"

#include <mutex>
#include <vector>

#include "database/query_language/filter_parser.h"
#include "foundation/parsing/yacc_lib.h"
#include "platform/com/variant_ops.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

// The case rule of UpperCase: only a to z change.
inline char FoldUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

class TRowEvaluator {
public:
  TRowEvaluator(const IFilterDataSet& data, std::int32_t row) : data_(data), row_(row) {}

  Variant Evaluate(const TYaccNode* node) const {
    if (node == nullptr) return Variant::Null();
    switch (node->Kind) {
      case 4: return data_.CellValue(row_, node->Value.ToInt());
      case 5: return VariableValue(node->Op);
      case 6: return node->Value;
      case 10: return Operator(*node);
      case 17: {
        const IQuerySystemInfo* system = System();
        return Variant(system != nullptr && system->MemberOf(node->Value.ToInt()));
      }
      default: return Variant();
    }
  }

  // The truth of a value: Null, Empty and values that are no boolean count as false.
  static bool Truth(const Variant& value) {
    if (value.IsNull() || value.IsEmpty()) return false;
    try {
      return value.ToBool();
    } catch (const Exception&) {
      // A text that reads as no boolean is not true.
      return false;
    }
  }

private:
  const IQuerySystemInfo* System() const {
    const IQuerySession* session = data_.Session();
    return session != nullptr ? session->SystemComponent() : nullptr;
  }

  Variant VariableValue(std::int32_t code) const {
    const IQuerySystemInfo* system = System();
    switch (code) {
      case FILTER_USER_ID: return system != nullptr ? Variant(system->UserKey()) : Variant();
      case FILTER_GROUP_ID: return system != nullptr ? Variant(system->GroupKey()) : Variant();
      case FILTER_LOGIN: return Variant(data_.LoginName());
      case FILTER_DBALIAS: return Variant(data_.DatabaseName());
      case FILTER_SERVER: return Variant(data_.Server());
      case FILTER_DBNAME: return Variant(data_.Database());
      default: return Variant();
    }
  }

  static const TYaccNode* Child(const TYaccNode& node, std::size_t i) {
    return i < node.Count && i < node.Children.size() ? node.Children[i] : nullptr;
  }

  // Comparison in the manner of Variant operators: Null equals only Null, and is neither
  // smaller nor greater than anything.
  static bool Compare(std::int32_t op, const Variant& a, const Variant& b) {
    if (a.IsNull() || b.IsNull()) {
      const bool both = a.IsNull() && b.IsNull();
      if (op == FILTER_EQUAL) return both;
      if (op == FILTER_NOT_EQUAL) return !both;
      return false;
    }
    const HRESULT order = VarCmp(a, b);
    switch (op) {
      case FILTER_EQUAL: return order == VARCMP_EQ;
      case FILTER_NOT_EQUAL: return order != VARCMP_EQ;
      case FILTER_LESS: return order == VARCMP_LT;
      case FILTER_GREATER: return order == VARCMP_GT;
      case FILTER_LESS_EQUAL: return order == VARCMP_LT || order == VARCMP_EQ;
      case FILTER_GREATER_EQUAL: return order == VARCMP_GT || order == VARCMP_EQ;
      default: return false;
    }
  }

  // A run of ORs (or of ANDs) is a left-deep chain as long as the filter: it is walked in a
  // loop, so that a long filter does not exhaust the stack.
  Variant Chain(const TYaccNode& node) const {
    std::vector<const TYaccNode*> rights;
    const TYaccNode* left = &node;
    while (left != nullptr && left->Kind == 10 && left->Op == node.Op) {
      rights.push_back(Child(*left, 1));
      left = Child(*left, 0);
    }
    const bool is_or = node.Op == FILTER_OR;
    bool value = Truth(Evaluate(left));
    for (auto right = rights.rbegin(); right != rights.rend() && value != is_or; ++right) {
      value = Truth(Evaluate(*right));
    }
    return Variant(value);
  }

  // A like operand read as text in place: a text cell or a text constant.
  bool OperandText(const TYaccNode* node, std::string_view& text) const {
    if (node == nullptr) return false;
    if (node->Kind == 4) return data_.CellText(row_, node->Value.ToInt(), text);
    if (node->Kind == 6 && node->Value.IsString()) {
      text = node->Value.StrView();
      return true;
    }
    return false;
  }

  Variant Operator(const TYaccNode& node) const {
    if (node.Op == FILTER_OR || node.Op == FILTER_AND) return Chain(node);
    if (node.Op == FILTER_LIKE) {
      // Most like tests compare a text column with a pattern: neither needs a Variant.
      std::string_view text, pattern;
      if (OperandText(Child(node, 0), text) && OperandText(Child(node, 1), pattern))
        return Variant(FilterLike(text, pattern));
    }
    const Variant first = Evaluate(Child(node, 0));
    if (node.Op == FILTER_IS) return Variant(first.IsNull());
    const Variant second = Evaluate(Child(node, 1));
    switch (node.Op) {
      case FILTER_NOT: return Variant(!Truth(first));
      case FILTER_LIKE:
        if (first.IsNull() || second.IsNull()) return Variant(false);
        return Variant(FilterLike(first.ToString(), second.ToString()));
      default: {
        try {
          return Variant(Compare(node.Op, first, second));
        } catch (const Exception&) {
          // Values that do not compare (a text beside a date that reads as none) fail the test.
          return Variant(false);
        }
      }
    }
  }

  const IFilterDataSet& data_;
  std::int32_t row_;
};

}  // namespace

bool FilterLike(std::string_view text, std::string_view pattern) {
  if (pattern.empty()) return text.empty();
  const bool anywhere = pattern.front() == '%';
  const bool prefix = pattern.size() > (anywhere ? 1u : 0u) && pattern.back() == '%';
  std::string_view core = pattern.substr(anywhere ? 1 : 0);
  if (prefix) core.remove_suffix(1);
  if (core.size() > text.size()) return false;
  // Whether `part` of the text's length of `core` equals it under the case rule of UpperCase.
  auto same = [&core](std::string_view part) {
    for (std::size_t i = 0; i < core.size(); ++i)
      if (FoldUpper(part[i]) != FoldUpper(core[i])) return false;
    return true;
  };
  if (!anywhere) return prefix ? same(text.substr(0, core.size())) : text.size() == core.size() && same(text);
  if (prefix) {
    for (std::size_t at = 0; at + core.size() <= text.size(); ++at)
      if (same(text.substr(at, core.size()))) return true;
    return false;
  }
  return same(text.substr(text.size() - core.size()));
}

TFilterObject::~TFilterObject() { FreeNodes(NodeChain); }

void TFilterObject::SetFilterInput(const std::string& text) {
  if (DataSet == nullptr) throw EParseException("Must set DataSet before setting FilterInput!");
  std::lock_guard<std::mutex> lock(YaccLock());
  const IQuerySession* session = DataSet->Session();
  const IQuerySystemInfo* system = session != nullptr ? session->SystemComponent() : nullptr;
  const std::string_view input = std::string_view(text).substr(0, text.find('\0'));
  TYaccLib lib;
  lib.SetInput(input);
  lib.LexClear();
  TFilterParser parser(lib);
  parser.CenturyCutoff = CenturyCutoffOf(system);
  const IFilterDataSet* data = DataSet;
  parser.ResolveColumn = [data](const std::string& name, std::int32_t& index, std::int32_t& type) {
    index = -1;
    type = -1;
    return data->GetColumnIndex(name, index, type);
  };
  int result = 1;
  try {
    result = parser.yyparse();
  } catch (const EParseException&) {
    throw;
  } catch (const EYaccException& e) {
    if (e.Message() == "yyparse stack overflow") throw EParseException(e.Message());
    result = 1;
  } catch (const Exception& e) {
    // The lexer's own limits (a name or string beyond its match stack) end the parse too.
    throw EParseException(e.Message());
  }
  lib.LexStrDisposeAll();
  // On every failure the parser's chain frees the nodes made so far.
  if (result != 0) throw EParseException("Bad filter: '" + text + "' error at '" + lib.MatchText + "'");
  FreeNodes(NodeChain);
  ParseResult = 0;
  Root = parser.Root;
  RootToken = parser.RootToken;
  // Only the empty form of the grammar leaves neither a tree nor a token.
  NoClause = Root == nullptr && RootToken == 0;
  NodeChain = parser.Nodes.Release();
}

bool TFilterObject::RowVisible(std::int32_t row) const {
  if (NoClause) return true;
  if (Root == nullptr || DataSet == nullptr) return false;
  return TRowEvaluator::Truth(TRowEvaluator(*DataSet, row).Evaluate(Root));
}

bool FilterRowVisible(const TFilterObject* filter, std::int32_t row) {
  return filter == nullptr || filter->RowVisible(row);
}

}  // namespace qv
