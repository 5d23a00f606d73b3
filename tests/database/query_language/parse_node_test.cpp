/*
 * Exercises parse nodes from creation to release, and the text form of constants. NewNode links a
 * new node at the head of its TYaccNodeChain, so the chain lists nodes newest first, while
 * Children describes the tree separately. Freeing follows the chain and not the tree, which is why
 * unreachable and shared nodes need no special care. The kind decides whether an argument ends up
 * in Op, Value, Text or Children. A bad kind throws, whereas an unusable constant is reported to
 * the error sink and still yields a node.
 */
#include "database/query_language/parse_node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/parsing/lex_lib.h"
#include "foundation/program_errors.h"
#include "platform/rtl/format_settings.h"

namespace qv {
namespace {

// Collects what reaches the program's error display.
class CollectingSink : public IProgramErrorSink {
public:
  // The earlier sink is kept so that the destructor can put it back. Sinks must therefore be
  // destroyed in reverse order of creation, which local variables guarantee.
  CollectingSink() { previous_ = SetProgramErrorSink(this); }
  ~CollectingSink() override { SetProgramErrorSink(previous_); }
  bool AcceptsReport(TQvConfiguration*) override { return true; }
  void Display(const std::string& message) override { Messages.push_back(message); }
  std::vector<std::string> Messages;

private:
  // Not owned. The destructor hands this pointer back, so the earlier sink has to outlive this
  // one.
  IProgramErrorSink* previous_ = nullptr;
};

TEST(ParseNodeTest, OperatorNodeWithAMissingOperand) {
  TLexLib lex;
  lex.SetInput("a\nb\nc");
  lex.LexClear();
  TYaccNodeChain chain(&lex);
  lex.LexGetChar();
  lex.LexGetChar();  // line 2 now
  TYaccNode* operand = NewNode(chain, 6, {100, 1.5});
  lex.LexGetChar();
  lex.LexGetChar();  // line 3 by the time the operator is made
  // The null operand keeps its slot and is counted: 276 goes to Op, and the two arguments after it
  // give a Count of 2. Code that walks the children must expect null.
  TYaccNode* op = NewNode(chain, 10, {276, operand, nullptr});
  EXPECT_EQ(operand->Line, 2u);
  EXPECT_EQ(op->Kind, 10);
  EXPECT_EQ(op->Op, 276);
  EXPECT_EQ(op->Count, 2);
  EXPECT_EQ(op->Children[0], operand);
  EXPECT_EQ(op->Children[1], nullptr);
  EXPECT_EQ(op->Line, 2u) << "an operator reports its first operand's line";
  EXPECT_EQ(op->Next, operand);
  EXPECT_EQ(chain.Head(), op);
}

TEST(ParseNodeTest, TheNotNullMarkerIsNoChild) {
  TYaccNodeChain chain;
  // The marker is a real, shared node that fills a child slot, so a null test doesn't filter it
  // out. Code has to compare with MarkerNode() to tell it from an operand.
  TYaccNode* op = NewNode(chain, 10, {284, MarkerNode()});
  EXPECT_EQ(op->Children[0], MarkerNode());
  EXPECT_EQ(op->Line, 1u);
  chain.Clear();  // the marker is not on the chain: nothing frees it
  EXPECT_EQ(MarkerNode()->Next, nullptr);
}

// The first argument is the tag and picks the variant type. The same 38000.5 becomes a date under
// tag 101 and a plain double under tag 100.
TEST(ParseNodeTest, ConstantsStoreTheirValueByTag) {
  TYaccNodeChain chain;
  TYaccNode* date = NewNode(chain, 6, {101, 38000.5});
  EXPECT_EQ(date->Value.vt(), VT_DATE);
  EXPECT_DOUBLE_EQ(date->Value.ToDouble(), 38000.5);
  TYaccNode* number = NewNode(chain, 6, {100, 38000.5});
  EXPECT_EQ(number->Value.vt(), VT_R8);
  // 0x100000005 is 2^32 + 5, so cutting it to 32 bits leaves 5 and raises no overflow error.
  TYaccNode* wide = NewNode(chain, 6, {0, std::int64_t{0x100000005}});
  EXPECT_EQ(wide->Value.vt(), VT_I4);
  EXPECT_EQ(wide->Value.ToInt(), 5) << "only the low 32 bits are kept";
  EXPECT_EQ(NewNode(chain, 6, {6, "Smith"})->Value.ToString(), "Smith");
  EXPECT_EQ(NewNode(chain, 6, {6, std::string("Jones")})->Value.ToString(), "Jones");
  EXPECT_EQ(NewNode(chain, 6, {1, true})->Value.vt(), VT_BOOL);
  // Currency is an integer scaled by 10,000, so 50000 stands for 5.0000.
  EXPECT_EQ(NewNode(chain, 6, {12, Currency::FromScaled(50000)})->Value.vt(), VT_CY);
  EXPECT_TRUE(NewNode(chain, 6, {13, Variant::Null()})->Value.IsNull());
}

TEST(ParseNodeTest, UnsupportedConstantTagIsReportedAndTheNodeStillMade) {
  CollectingSink sink;
  TYaccNodeChain chain;
  // The number at the end of the report follows the kind of the argument, not the tag: the tag is
  // 0 in both calls, yet the messages end in 14 and 5.
  TYaccNode* node = NewNode(chain, 6, {0, TNodeArg::OfKind(TNodeArgKind::Interface)});
  EXPECT_TRUE(node->Value.IsEmpty());
  TYaccNode* pointer = NewNode(chain, 6, {0, nullptr});
  EXPECT_TRUE(pointer->Value.IsEmpty());
  EXPECT_EQ(sink.Messages,
            (std::vector<std::string>{"NewNode: Unknown node type: 14", "NewNode: Unknown node type: 5"}));
}

TEST(ParseNodeTest, KindsStoreTheirArguments) {
  TYaccNodeChain chain;
  TYaccNode* column = NewNode(chain, 4, {7});
  EXPECT_EQ(column->Value.ToInt(), 7);
  EXPECT_EQ(column->Count, 0);
  TYaccNode* variable = NewNode(chain, 5, {287});
  EXPECT_EQ(variable->Op, 287);
  EXPECT_TRUE(variable->Value.IsEmpty());
  EXPECT_EQ(NewNode(chain, 17, {5})->Value.ToInt(), 5);
  EXPECT_EQ(NewNode(chain, 3, {"name"})->Value.ToString(), "name");
  TYaccNode* link = NewNode(chain, 11, {299, column});
  EXPECT_EQ(link->Op, 299);
  EXPECT_EQ(link->Count, 1);
  // A list has no operator, so its three arguments are children, the null one included. Loops have
  // to stop at Count, because Children.size() is 4 here.
  TYaccNode* list = NewNode(chain, 9, {column, variable, nullptr});
  EXPECT_EQ(list->Count, 3);
  EXPECT_EQ(list->Children.size(), 4u) << "one spare slot";
  EXPECT_EQ(list->Children[1], variable);
  // The first text goes to Value and the second to Text. Count is 2 although neither argument is a
  // node.
  TYaccNode* text = NewNode(chain, 32, {"Matters", "copy"});
  EXPECT_EQ(text->Value.ToString(), "Matters");
  EXPECT_EQ(text->Text, "copy");
  EXPECT_EQ(text->Count, 2);
  EXPECT_GT(text->Size, 0);
}

TEST(ParseNodeTest, InvalidKindsAllocateNothing) {
  TYaccNodeChain chain;
  // Kind 32 is accepted in the test above and 33 is refused, which fixes the upper bound. The
  // check comes before linking, so a refused kind leaves the chain empty.
  for (int kind : {0, 33, 255}) {
    try {
      NewNode(chain, static_cast<std::uint8_t>(kind), {1});
      FAIL() << kind;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Invalid Node Kind!");
    }
  }
  EXPECT_EQ(chain.Head(), nullptr);
}

TEST(ParseNodeTest, FreeingTheChainReleasesOrphansAndSharedNodesOnce) {
  // Run under the address sanitizer or valgrind this shows no leak and no double free; here
  // the chain is checked to hold every node, reachable from the root or not.
  TYaccNodeChain chain;
  TYaccNode* orphan = NewNode(chain, 6, {0, 1});
  TYaccNode* shared = NewNode(chain, 6, {0, 2});
  TYaccNode* left = NewNode(chain, 10, {293, shared, nullptr});
  // A free that followed Children would reach shared twice, through left and through root, and
  // orphan not at all. Following Next meets the four nodes once each.
  TYaccNode* root = NewNode(chain, 10, {294, left, shared});
  std::vector<TYaccNode*> listed;
  for (TYaccNode* n = chain.Head(); n != nullptr; n = n->Next) listed.push_back(n);
  EXPECT_EQ(listed, (std::vector<TYaccNode*>{root, left, shared, orphan}));
  // Release empties the chain and passes the nodes to the caller, who must free them. The chain's
  // own cleanup then has nothing left to free a second time.
  TYaccNode* head = chain.Release();
  EXPECT_EQ(chain.Head(), nullptr);
  FreeNodes(head);
  FreeNodes(nullptr);
}

TEST(ParseNodeTest, ConstantTexts) {
  TFormatSettings settings = FormatSettings();
  settings.DecimalSeparator = ',';
  settings.ThousandSeparator = '.';
  // The comma locale stays in force to the end of the test, yet the expected texts keep the dot,
  // as in 1.5 and $5.00: constant texts don't follow the user's locale.
  TFormatSettingsOverride comma(settings);
  struct Case {
    std::int32_t Code;
    Variant Value;
    const char* Text;
  };
  // Code 12 rounds to two decimals and writes no thousands separator, so 1234.565 gives $1234.57.
  // Codes 5 and 8 write eight hexadecimal digits of the 32-bit value, so -1 becomes $FFFFFFFF.
  // Null gives an empty text.
  const Case cases[] = {
      {12, Variant(5), "$5.00"},      {12, Variant(1234.565), "$1234.57"},
      {1, Variant(true), "True"},     {1, Variant(false), "False"},
      {5, Variant(255), "$000000FF"}, {8, Variant(-1), "$FFFFFFFF"},
      {100, Variant(1.5), "1.5"},     {101, Variant::FromDate(38000.25), "38000.25"},
      {0, Variant(42), "42"},         {6, Variant("abc"), "abc"},
      {13, Variant::Null(), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConstValueToString(c.Code, c.Value), c.Text) << c.Code;
  }
  TYaccNodeChain chain;
  EXPECT_EQ(ConstNodeToString(NewNode(chain, 6, {12, 5})), "$5.00");
  // A node of another kind, or no node, yields a fixed text and no exception.
  EXPECT_EQ(ConstNodeToString(NewNode(chain, 10, {267})), "NOT A CONST");
  EXPECT_EQ(ConstNodeToString(nullptr), "NOT A CONST");
}

}  // namespace
}  // namespace qv
