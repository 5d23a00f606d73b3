/*
 * Runs actions through IgnoreFailure, which returns true when the action finishes and false when
 * it throws, whatever the type thrown.
 */
#include "platform/rtl/exceptions.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace qv {
namespace {

TEST(IgnoreFailure, RunsTheActionAndDropsWhateverItRaises) {
  std::vector<std::string> steps;
  EXPECT_TRUE(IgnoreFailure("nothing fails", [&] { steps.push_back("ran"); }));
  EXPECT_FALSE(IgnoreFailure("a class-library failure", [&] {
    steps.push_back("before");
    throw EConvertError("bad");
    steps.push_back("after");  // never reached
  }));
  EXPECT_FALSE(IgnoreFailure("a standard failure", [] { throw std::runtime_error("x"); }));
  EXPECT_FALSE(IgnoreFailure("not even an exception class", [] { throw 42; }));
  // "before" remains in the list: what an action did before it threw is not undone.
  EXPECT_EQ(steps, (std::vector<std::string>{"ran", "before"}));
}

}  // namespace
}  // namespace qv
