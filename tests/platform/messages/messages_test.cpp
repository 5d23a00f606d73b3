/*
 * Checks which message numbers the dispatch and post routines build from their group, item,
 * control and session numbers, and where an exception from a handler ends up. A recording target
 * takes the place of a window, and the tests read the results back from its lists. The exception
 * handler outlives a single call, so the test that replaces it also restores it.
 */
#include "platform/messages/messages.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace qv {
namespace {

class TRecordingTarget : public IMessageTarget {
public:
  std::vector<TMessage> sent, posted;
  bool fail = false;
  void Dispatch(TMessage& message) override {
    // Recorded before the throw, so a failing dispatch still leaves its message in the list.
    sent.push_back(message);
    if (fail) throw std::runtime_error("handler failed");
  }
  void Post(const TMessage& message) override { posted.push_back(message); }
};

TEST(PrivateMessages, NumbersOfTheRoutines) {
  TRecordingTarget t;
  DispatchCodedMessage(t, 4, 7);  // group 4: items above 1 count as 1
  DispatchCodedMessage(t, 2, 5);
  DispatchControlMessage(t, 0x16);
  // 0x85 & 0x7F is 5, which gives 0x4405 below.
  DispatchControlMessageUnguarded(t, 0x85);  // only the low seven bits
  DispatchSessionByteMessage(&t, 5, 0xAB);
  ASSERT_EQ(t.sent.size(), 5u);
  EXPECT_EQ(t.sent[0].msg, 0x47E8u + 400 + 1);
  EXPECT_EQ(t.sent[1].msg, 0x47E8u + 200 + 5);
  EXPECT_EQ(t.sent[2].msg, 0x4416u);
  EXPECT_EQ(t.sent[3].msg, 0x4405u);
  EXPECT_EQ(t.sent[4].msg, kMsgConnectionStatus);
  EXPECT_EQ(t.sent[4].wparam, 0xAB);
  TMessage m{0, 3, 4};
  PostSessionMessage(&t, 9, m);
  ASSERT_EQ(t.posted.size(), 1u);
  EXPECT_EQ(t.posted[0].msg, 0x4409u);
  EXPECT_EQ(t.posted[0].lparam, 4);
  PostSessionMessage(nullptr, 9, m);  // no main window: nothing happens
  DispatchSessionMessage(nullptr, 9, m);
}

TEST(PrivateMessages, GuardedRoutinesHandTheFailureToTheApplication) {
  TRecordingTarget t;
  t.fail = true;
  std::vector<std::string> handled;
  IMessageTarget* sender = nullptr;
  auto before = SetMessageExceptionHandler([&](IMessageTarget* from, const std::exception_ptr& e) {
    sender = from;
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      handled.push_back(x.what());
    }
  });
  DispatchCodedMessage(t, 1, 1);
  TMessage m;
  DispatchSessionMessage(&t, 1, m);
  EXPECT_EQ(handled, (std::vector<std::string>{"handler failed", "handler failed"}));
  EXPECT_EQ(sender, &t);
  EXPECT_THROW(DispatchControlMessageUnguarded(t, 1), std::runtime_error);
  // The lambda refers to locals of this test, so the earlier handler must be back before they go
  // out of scope.
  SetMessageExceptionHandler(before);
}

}  // namespace
}  // namespace qv
