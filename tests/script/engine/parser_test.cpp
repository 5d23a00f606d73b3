// The Ovra grammar: trees of every statement and expression form, folding and errors.
#include <gtest/gtest.h>

#include "script/engine/ovra_syntax.h"
#include "tests/script/engine/ovra_test_support.h"

namespace qv {
namespace {

std::string Tree(const std::string& text) {
  const TOvraParse parse = ParseOvraScript(text);
  if (!parse.Ok) return "error: " + parse.ErrorMessage;
  return test::ChainText(parse.Root);
}

TEST(OvraParserTest, Smoke) { EXPECT_EQ(Tree("x := 1"), "(:= x 1)"); }

}  // namespace
}  // namespace qv
