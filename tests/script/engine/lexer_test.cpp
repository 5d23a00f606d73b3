// The Ovra scanner: tokens of every lexical form and the colour classes it marks.
#include <gtest/gtest.h>

#include "tests/script/engine/ovra_test_support.h"

namespace qv {
namespace {

TEST(OvraLexerTest, Smoke) { EXPECT_EQ(test::TokenStream("x := 1"), "331:x 327 337:1"); }

}  // namespace
}  // namespace qv
