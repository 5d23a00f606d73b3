/*
 * Compiles the text of a report formula into a tree of nodes and evaluates that tree against one
 * row at a time. The TReportFormula constructor runs TParser, which pulls tokens from TLexer and
 * asks the scope to turn field names into row indexes and formula names into pointers, so an
 * unknown name fails before any row is read. Evaluate walks the tree with TEvaluator; a reference
 * to another formula evaluates that one on the same row, under a depth counter that stops circles.
 * Errors in the text or in the kinds of values raise ECrpeError with the formula and position.
 */
#include "platform/reportengine/report_formula.h"

#include <cmath>
#include <cstdio>

#include "platform/reportengine/crpe.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

enum TTokenKind { tkEnd, tkField, tkFormulaRef, tkText, tkNumber, tkName, tkSymbol };

struct TToken {
  TTokenKind kind = tkEnd;
  std::string text;  // field or formula name, text value, name, symbol
  double number = 0;
  std::size_t pos = 0;  // 0-based byte offset
};

// Plain ASCII ranges, independent of the locale. An accented letter is therefore accepted inside
// quotes or braces but not in a bare name.
bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// A node of a compiled formula; its position is where it begins in the text.
class TFormulaNode {
public:
  // opNot uses left alone; the other operators use both children, and the first three kinds are
  // leaves.
  enum Op { opConst, opField, opFormula, opNot, opAnd, opOr, opConcat, opCompare };
  Op op = opConst;
  std::size_t pos = 0;
  TReportValue value;               // opConst
  int field = -1;                   // opField
  // Not owned: the formula referred to has to stay alive and at its address as long as this tree
  // is evaluated.
  const TReportFormula* formula{};  // opFormula
  std::string compare;              // opCompare: "=", "<>", ...
  std::unique_ptr<TFormulaNode> left, right;
};

namespace {

// Positions are kept from 0 and shown from 1, so an error at the first byte reads "position 1".
// They count bytes, not characters.
[[noreturn]] void Fail(const std::string& text, std::size_t pos, const std::string& reason) {
  throw ECrpeError("Error in formula '" + text + "' at position " + std::to_string(pos + 1) + ": " + reason);
}

// Splits the text into tokens on demand. It keeps a reference to the text, which must outlive it.
class TLexer {
public:
  explicit TLexer(const std::string& text) : text_(text) {}

  TToken Next() {
    while (i_ < text_.size() && static_cast<unsigned char>(text_[i_]) <= ' ') ++i_;
    TToken token;
    token.pos = i_;
    // The token is still tkEnd by default, and further calls at the end give the same again.
    if (i_ >= text_.size()) return token;
    const char c = text_[i_];
    if (c == '{') {
      // The name runs to the first closing brace, so it cannot hold one itself. Blanks are trimmed
      // around it and after the @: "{ @ By }" refers to the formula "By".
      const std::size_t close = text_.find('}', i_);
      if (close == std::string::npos) Fail(text_, i_, "'}' expected");
      std::string name = Trim(std::string_view(text_).substr(i_ + 1, close - i_ - 1));
      i_ = close + 1;
      if (!name.empty() && name[0] == '@') {
        token.kind = tkFormulaRef;
        token.text = Trim(std::string_view(name).substr(1));
      } else {
        token.kind = tkField;
        token.text = std::move(name);
      }
      // Covers both "{}" and "{@}", which leave no name after trimming.
      if (token.text.empty()) Fail(text_, token.pos, "name expected inside braces");
      return token;
    }
    if (c == '"' || c == '\'') {
      std::string value;
      ++i_;
      for (;;) {
        if (i_ >= text_.size()) Fail(text_, token.pos, "text not closed");
        // A doubled quote stands for one quote inside the text: 'It''s' gives It's. The other kind
        // of quote is an ordinary character here, so "It's" needs no doubling.
        if (text_[i_] == c) {
          if (i_ + 1 < text_.size() && text_[i_ + 1] == c) {
            value += c;
            i_ += 2;
            continue;
          }
          ++i_;
          break;
        }
        value += text_[i_++];
      }
      token.kind = tkText;
      token.text = std::move(value);
      return token;
    }
    // A number may begin with a point if a digit follows, as in .5. Signs and exponents are not
    // part of a number: in "1e5" the number ends before the e.
    if (IsDigit(c) || (c == '.' && i_ + 1 < text_.size() && IsDigit(text_[i_ + 1]))) {
      const std::size_t start = i_;
      while (i_ < text_.size() && IsDigit(text_[i_])) ++i_;
      if (i_ < text_.size() && text_[i_] == '.') {
        ++i_;
        while (i_ < text_.size() && IsDigit(text_[i_])) ++i_;
      }
      token.kind = tkNumber;
      try {
        token.number = StrToFloat(std::string_view(text_).substr(start, i_ - start));
      } catch (const Exception&) {
        Fail(text_, start, "not a number");
      }
      // A very long run of digits can exceed the range of a double, and an infinite value must not
      // enter the tree.
      if (!std::isfinite(token.number)) Fail(text_, start, "not a number");
      return token;
    }
    if (IsNameStart(c)) {
      const std::size_t start = i_;
      while (i_ < text_.size() && (IsNameStart(text_[i_]) || IsDigit(text_[i_]))) ++i_;
      token.kind = tkName;
      token.text = text_.substr(start, i_ - start);
      return token;
    }
    // Longer symbols come before their own beginnings. With "<" ahead of "<=", the text "a <= b"
    // would give "<" and then a stray "=".
    static const char* const kSymbols[] = {":=", "<>", "<=", ">=", "=", "<", ">", "&", "(", ")", ","};
    for (const char* symbol : kSymbols) {
      const std::string_view s(symbol);
      if (std::string_view(text_).substr(i_, s.size()) == s) {
        i_ += s.size();
        token.kind = tkSymbol;
        token.text = std::string(s);
        return token;
      }
    }
    Fail(text_, i_, std::string("unexpected character '") + c + "'");
  }

private:
  const std::string& text_;
  std::size_t i_ = 0;
};

// A recursive-descent parser with one token of lookahead, one method per level of precedence. From
// loosest to tightest these are OR, AND, NOT, comparison, & and single values. Each method starts
// on the first token of its part and leaves token_ on the first one after it.
class TParser {
public:
  // Loads the first token at once, since all the methods expect token_ to be set. lexer_ is
  // declared before token_ and is ready by then.
  TParser(const std::string& text, const IFormulaScope& scope) : text_(text), scope_(scope), lexer_(text) { Advance(); }

  std::unique_ptr<TFormulaNode> Formula(std::string& variable) {
    // Accepts an optional "StringVar name :=" in front of the expression. The variable's name goes
    // to the caller; without this prefix it is left as it was.
    if (token_.kind == tkName && SameText(token_.text, "StringVar")) {
      Advance();
      if (token_.kind != tkName) Fail(text_, token_.pos, "variable name expected");
      variable = token_.text;
      Advance();
      Expect(":=");
    }
    auto root = Expression();
    // Text after a complete expression is refused, so "1 2" fails at the 2 and does not quietly
    // evaluate to 1.
    if (token_.kind != tkEnd) Fail(text_, token_.pos, "end of formula expected");
    return root;
  }

private:
  void Advance() { token_ = lexer_.Next(); }
  bool IsSymbol(std::string_view s) const { return token_.kind == tkSymbol && token_.text == s; }
  bool IsKeyword(std::string_view s) const { return token_.kind == tkName && SameText(token_.text, s); }
  void Expect(std::string_view s) {
    if (!IsSymbol(s)) Fail(text_, token_.pos, "'" + std::string(s) + "' expected");
    Advance();
  }

  // Every node of the tree is made here, so that no formula grows past what evaluating and
  // freeing it (both recursive) can take.
  std::unique_ptr<TFormulaNode> NewNode(std::size_t pos) {
    if (++nodes_ > kMaxNodes) Fail(text_, pos, "the formula is too long");
    auto node = std::make_unique<TFormulaNode>();
    node->pos = pos;
    return node;
  }

  std::unique_ptr<TFormulaNode> Binary(TFormulaNode::Op op, std::size_t pos, std::unique_ptr<TFormulaNode> l,
                                       std::unique_ptr<TFormulaNode> r) {
    auto node = NewNode(pos);
    node->op = op;
    node->pos = pos;
    node->left = std::move(l);
    node->right = std::move(r);
    return node;
  }

  // The loop makes chains lean left: "a OR b OR c" becomes (a OR b) OR c.
  std::unique_ptr<TFormulaNode> Expression() {
    auto left = And();
    while (IsKeyword("OR")) {
      const std::size_t pos = token_.pos;
      Advance();
      left = Binary(TFormulaNode::opOr, pos, std::move(left), And());
    }
    return left;
  }
  std::unique_ptr<TFormulaNode> And() {
    auto left = Not();
    while (IsKeyword("AND")) {
      const std::size_t pos = token_.pos;
      Advance();
      left = Binary(TFormulaNode::opAnd, pos, std::move(left), Not());
    }
    return left;
  }
  // NOT stands above comparison in the tree, so "NOT {a} = 1" means NOT ({a} = 1). It calls itself
  // so that NOT NOT works, and counts each one as a nesting level.
  std::unique_ptr<TFormulaNode> Not() {
    if (IsKeyword("NOT")) {
      const std::size_t pos = token_.pos;
      Advance();
      Nest(pos);
      auto inner = Not();
      --depth_;
      return Binary(TFormulaNode::opNot, pos, std::move(inner), nullptr);
    }
    return Compare();
  }
  // Takes at most one comparison. In "1 < 2 < 3" the second "<" is left over, and Formula then
  // reports that the end was expected. Parentheses are needed to compare the result of a
  // comparison.
  std::unique_ptr<TFormulaNode> Compare() {
    auto left = Concat();
    static const char* const kCompares[] = {"=", "<>", "<", "<=", ">", ">="};
    for (const char* symbol : kCompares) {
      if (IsSymbol(symbol)) {
        const std::size_t pos = token_.pos;
        Advance();
        auto node = Binary(TFormulaNode::opCompare, pos, std::move(left), Concat());
        node->compare = symbol;
        return node;
      }
    }
    return left;
  }
  std::unique_ptr<TFormulaNode> Concat() {
    auto left = Primary();
    while (IsSymbol("&")) {
      const std::size_t pos = token_.pos;
      Advance();
      left = Binary(TFormulaNode::opConcat, pos, std::move(left), Primary());
    }
    return left;
  }
  double NumberArgument() {
    if (token_.kind != tkNumber) Fail(text_, token_.pos, "number expected");
    const double value = token_.number;
    Advance();
    return value;
  }
  // Counts the levels that make the parser call itself, parentheses and NOT together. Callers
  // lower depth_ after the inner part; after an error that does not matter, as the parser is
  // abandoned.
  void Nest(std::size_t pos) {
    if (++depth_ > kMaxDepth) Fail(text_, pos, "the formula is nested too deeply");
  }

  std::unique_ptr<TFormulaNode> Primary() {
    // A new node is an opConst, so the literal cases below set its value alone. For "(" this node
    // is dropped and the inner one returned, yet it has counted towards the limit.
    auto node = NewNode(token_.pos);
    switch (token_.kind) {
      case tkField:
        node->op = TFormulaNode::opField;
        // Resolved once here, so each row is read by index. Rows given to Evaluate must keep the
        // field order of the scope.
        node->field = scope_.FieldIndex(token_.text);
        if (node->field < 0) Fail(text_, token_.pos, "unknown field '" + token_.text + "'");
        Advance();
        return node;
      case tkFormulaRef:
        node->op = TFormulaNode::opFormula;
        node->formula = scope_.Formula(token_.text);
        if (!node->formula) Fail(text_, token_.pos, "unknown formula '" + token_.text + "'");
        Advance();
        return node;
      case tkText:
        node->value = TReportValue::Text(token_.text);
        Advance();
        return node;
      case tkNumber:
        node->value = TReportValue::Number(token_.number);
        Advance();
        return node;
      case tkName:
        if (IsKeyword("TRUE") || IsKeyword("FALSE")) {
          node->value = TReportValue::Boolean(IsKeyword("TRUE"));
          Advance();
          return node;
        }
        // DATE takes three literal numbers, not expressions, so the date is computed now and
        // stored as a constant.
        if (IsKeyword("DATE")) {
          Advance();
          Expect("(");
          const std::size_t year_pos = token_.pos;
          const double y = NumberArgument();
          Expect(",");
          const double m = NumberArgument();
          Expect(",");
          const double d = NumberArgument();
          Expect(")");
          TDateTime date = 0;
          // The lexer yields doubles, so 2024.5 has to be refused before the casts would cut it
          // down to 2024. Date(2024, 2, 30) fails in TryEncodeDate.
          if (y != std::floor(y) || m != std::floor(m) || d != std::floor(d) ||
              !TryEncodeDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d), date))
            Fail(text_, year_pos, "no such date");
          node->value = TReportValue::Date(date);
          return node;
        }
        Fail(text_, token_.pos, "unknown name '" + token_.text + "'");
      case tkSymbol:
        if (IsSymbol("(")) {
          // Must come before Expression, so that the limit stops a long run of "(" before the
          // recursion goes deeper.
          Nest(token_.pos);
          Advance();
          auto inner = Expression();
          Expect(")");
          --depth_;
          return inner;
        }
        Fail(text_, token_.pos, "unexpected '" + token_.text + "'");
      case tkEnd: break;
    }
    Fail(text_, token_.pos, "value expected");
  }

  // Bounds what the depth limit does not see: a chain is parsed in a loop, yet its tree gets one
  // level deeper with each operator. 'a' & 'b' & 'c' takes five nodes, three values and two
  // operators.
  static constexpr int kMaxNodes = 4000;
  // The hundredth level still passes and the next one fails.
  static constexpr int kMaxDepth = 100;

  const std::string& text_;
  const IFormulaScope& scope_;
  TLexer lexer_;
  TToken token_;
  int nodes_ = 0;
  int depth_ = 0;
};

// A text of the form yyyy-mm-dd (a time after it is ignored) as a date.
bool TextAsDate(const std::string& text, double& date) {
  int y = 0, m = 0, d = 0;
  // The length test comes first, so that the fixed positions below exist.
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return false;
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!IsDigit(text[i])) return false;
  // All eight positions are known to be digits, so stoi cannot throw here. "2024-03-05 10:00"
  // gives 5 March 2024, while "2024-3-5" is too short.
  y = std::stoi(text.substr(0, 4));
  m = std::stoi(text.substr(5, 2));
  d = std::stoi(text.substr(8, 2));
  TDateTime value = 0;
  if (!TryEncodeDate(y, m, d, value)) return false;
  date = value;
  return true;
}

int Order(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Walks one formula's tree for one row. It holds the formula for its text in errors, so a failure
// in a nested formula quotes that formula's own text and position.
class TEvaluator {
public:
  TEvaluator(const TReportFormula& formula, const std::vector<TReportValue>& row, int depth)
      : formula_(formula), row_(row), depth_(depth) {}

  TReportValue Eval(const TFormulaNode& node) const {
    switch (node.op) {
      case TFormulaNode::opConst: return node.value;
      case TFormulaNode::opField:
        // A row shorter than the field list gives null for the fields it lacks.
        return static_cast<std::size_t>(node.field) < row_.size() ? row_[node.field] : TReportValue::Null();
      case TFormulaNode::opFormula:
        // Two formulas that refer to each other compile without complaint and would recurse until
        // the stack ran out. The outermost formula has depth 0, and one at depth 33 may refer to
        // no further formula, circle or not.
        if (depth_ > 32) Fail(formula_.Text(), node.pos, "formulas refer to each other in a circle");
        return EvaluateNested(*node.formula);
      // A null counts as False in Truth, so NOT of a null is True.
      case TFormulaNode::opNot: return TReportValue::Boolean(!Truth(node, Eval(*node.left)));
      case TFormulaNode::opAnd:
        // The right side is evaluated only when the left is True, so a value of the wrong kind
        // there goes unnoticed as long as the left is False. OR skips its right side in the same
        // way when the left is True.
        return TReportValue::Boolean(Truth(node, Eval(*node.left)) && Truth(node, Eval(*node.right)));
      case TFormulaNode::opOr:
        return TReportValue::Boolean(Truth(node, Eval(*node.left)) || Truth(node, Eval(*node.right)));
      case TFormulaNode::opConcat: return TReportValue::Text(Eval(*node.left).ToText() + Eval(*node.right).ToText());
      case TFormulaNode::opCompare:
        return TReportValue::Boolean(CompareValues(node, Eval(*node.left), Eval(*node.right)));
    }
    return {};
  }

private:
  TReportValue EvaluateNested(const TReportFormula& other) const;

  // The node is the operator, not the operand, so the error points at the NOT, AND or OR that
  // needs the Boolean.
  bool Truth(const TFormulaNode& node, const TReportValue& value) const {
    if (value.kind == TReportValue::rvNull) return false;
    if (value.kind != TReportValue::rvBoolean) Fail(formula_.Text(), node.pos, "a Boolean value is needed here");
    return value.boolean;
  }

  bool CompareValues(const TFormulaNode& node, TReportValue a, TReportValue b) const {
    // Every comparison with a null is False, "<>" included. A row with a null status therefore
    // fails both {status} = 'Open' and {status} <> 'Open', but passes NOT ({status} = 'Open').
    if (a.IsNull() || b.IsNull()) return false;
    double date = 0;
    // A text is read as a date only when the other side is one, so two texts are still compared as
    // texts. A text that is no date stays a text and fails the test of kinds below.
    if (a.kind == TReportValue::rvDate && b.kind == TReportValue::rvText && TextAsDate(b.text, date))
      b = TReportValue::Date(date);
    if (b.kind == TReportValue::rvDate && a.kind == TReportValue::rvText && TextAsDate(a.text, date))
      a = TReportValue::Date(date);
    if (a.kind != b.kind) Fail(formula_.Text(), node.pos, "the values compared are not of one kind");
    int order = 0;
    switch (a.kind) {
      case TReportValue::rvNumber:
      // A date is held in number too, so both kinds share one comparison.
      case TReportValue::rvDate: order = Order(a.number, b.number); break;
      case TReportValue::rvText:
        order = CompareStr(a.text, b.text);
        order = order < 0 ? -1 : (order > 0 ? 1 : 0);
        break;
      case TReportValue::rvBoolean: order = static_cast<int>(a.boolean) - static_cast<int>(b.boolean); break;
      case TReportValue::rvNull: return false;
    }
    const std::string& op = node.compare;
    if (op == "=") return order == 0;
    if (op == "<>") return order != 0;
    if (op == "<") return order < 0;
    if (op == "<=") return order <= 0;
    if (op == ">") return order > 0;
    // The parser stores just six symbols, so what is left here is ">=".
    return order >= 0;
  }

  const TReportFormula& formula_;
  const std::vector<TReportValue>& row_;
  int depth_;
};

// Each nested formula gets a TEvaluator of its own, so the depth has to live outside them. It is
// kept per thread, so that evaluations running in parallel do not add to each other's count.
thread_local int formula_depth = 0;

TReportValue TEvaluator::EvaluateNested(const TReportFormula& other) const {
  ++formula_depth;
  // Lowers the counter on an exception as well. Otherwise a failed formula would leave this
  // thread's count raised, and later ones would reach the limit too early.
  struct Leave {
    ~Leave() { --formula_depth; }
  } leave;
  return other.Evaluate(row_);
}

}  // namespace

std::string TReportValue::ToText() const {
  switch (kind) {
    case rvNull: return {};
    case rvText: return text;
    case rvBoolean: return boolean ? "True" : "False";
    case rvNumber: {
      // Whole numbers print without point or exponent, and a negative zero prints as "0". The
      // bound keeps the cast within the range of long long; 1e15 itself takes the other path and
      // gives "1e+15".
      if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 1e15)
        return std::to_string(static_cast<long long>(number));
      char buffer[64];
      // Fifteen digits hide the rounding of binary fractions: 0.1 + 0.2 prints as "0.3".
      std::snprintf(buffer, sizeof buffer, "%.15g", number);
      return buffer;
    }
    case rvDate: {
      const TDateParts parts = DecodeDate(number);
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", parts.Year, parts.Month, parts.Day);
      return buffer;
    }
  }
  return {};
}

// The parser must get the member text_, since the parameter has been moved from. Parser and lexer
// end with the constructor; the tree remains.
TReportFormula::TReportFormula(std::string text, const IFormulaScope& scope) : text_(std::move(text)) {
  TParser parser(text_, scope);
  root_ = parser.Formula(variable_);
}

// Defined here, where TFormulaNode is complete, because unique_ptr needs the full type to delete
// the tree.
TReportFormula::~TReportFormula() = default;
TReportFormula::TReportFormula(TReportFormula&&) noexcept = default;
TReportFormula& TReportFormula::operator=(TReportFormula&&) noexcept = default;

TReportValue TReportFormula::Evaluate(const std::vector<TReportValue>& row) const {
  // Passes on the thread's current depth: 0 for a call from outside, more when EvaluateNested made
  // the call.
  return TEvaluator(*this, row, formula_depth).Eval(*root_);
}

bool TReportFormula::Selects(const std::vector<TReportValue>& row) const {
  const TReportValue value = Evaluate(row);
  // A null result leaves the row out, in line with null counting as False inside a formula. Other
  // kinds are refused instead of being read as true or false.
  if (value.IsNull()) return false;
  if (value.kind != TReportValue::rvBoolean) Fail(text_, root_->pos, "a selection formula must give True or False");
  return value.boolean;
}

int FindReportField(const std::vector<std::string>& fields, std::string_view name) {
  // A match of the whole name wins over any match of last parts, and the first of several equal
  // names is taken.
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (SameText(fields[i], name)) return static_cast<int>(i);
  // "table.field" against a plain field list, and "field" against one that names tables.
  auto last_part = [](std::string_view s) {
    // Cuts at the last point, so "db.matter.status" gives "status"; a name without a point stays
    // whole.
    const std::size_t dot = s.rfind('.');
    return dot == std::string_view::npos ? s : s.substr(dot + 1);
  };
  const std::string_view bare = last_part(name);
  int found = -1;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (SameText(last_part(fields[i]), bare)) {
      // With "matter.status" and "client.status" in the list, "status" fits both and gives -1, so
      // neither is picked by chance; "matter.status" has already been found by its whole name
      // above.
      if (found >= 0) return -1;  // ambiguous
      found = static_cast<int>(i);
    }
  }
  return found;
}

}  // namespace qv
