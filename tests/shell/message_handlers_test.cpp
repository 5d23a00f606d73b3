/*
 * Checks how a window message finds its handler, both when it is dispatched directly and when it
 * is posted through Qt's event queue. TTarget notes in one list which handler answered, so the
 * tests can read the order from it. Posted messages show up there only after processEvents has
 * run. The trace service and the exception handler are shared by the whole process, so the last
 * test puts the earlier ones back.
 */
#include "shell/message_handlers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/trace_service.h"
#include "shell/window_message.h"
#include "tests/support/gui_application.h"

namespace qv {
namespace {

// A window's message side: handlers for $4401 and $4402, everything else to the default.
class TTarget : public QObject, public IMessageTarget {
public:
  // The lambdas use answered, a member constructed after messages. That works because they run
  // only when a message is dispatched, by which time the whole object exists.
  TTarget()
      : messages(this, this,
                 [this](TMessage& message) { answered.push_back("default " + std::to_string(message.msg)); }) {
    messages.SetHandler(kMsgPrivateBase + 1, [this](TMessage& message) {
      answered.push_back("own " + std::to_string(message.wparam));
      message.result = 7;
    });
    messages.SetHandler(kMsgPrivateBase + 2, [](TMessage&) { throw std::runtime_error("handler failed"); });
  }
  void Dispatch(TMessage& message) override { messages.Dispatch(message); }
  void Post(const TMessage& message) override { messages.Post(message); }
  // A posted message is delivered and ends here; other events go on to QObject, which needs them
  // for its own work.
  bool event(QEvent* event) override { return messages.DeliverPosted(event) || QObject::event(event); }

  TWindowMessages messages;
  std::vector<std::string> answered;
};

struct TTrailOnly : ITraceService {
  std::vector<std::string> trail;
  int NewTimer(std::string_view, TTraceArgs) override { return 0; }
  void StopTimer(int, std::string_view, TTraceArgs) override {}
  void AddException(const std::string& message) override { trail.push_back(message); }
  void ClearException() override {}
  bool ExceptionPending() const override { return false; }
};

TEST(WindowMessages, OwnHandlersAnswerFirstAndPostedMessagesArriveTheSameWay) {
  testing_support::GuiApplication();
  TTarget target;
  TMessage sent{kMsgPrivateBase + 1, 5};
  target.Dispatch(sent);
  EXPECT_EQ(sent.result, 7);
  TMessage other{kMsgPrivateBase + 9};
  target.Dispatch(other);
  target.Post(TMessage{kMsgPrivateBase + 1, 6});
  target.Post(TMessage{kMsgPrivateBase + 3});
  EXPECT_EQ(target.answered.size(), 2u);  // posted ones wait for the event loop
  QCoreApplication::processEvents();
  EXPECT_EQ(target.answered, (std::vector<std::string>{"own 5", "default " + std::to_string(kMsgPrivateBase + 9),
                                                       "own 6", "default " + std::to_string(kMsgPrivateBase + 3)}));
  // Setting an empty handler removes the old one, and the message falls through to the default
  // again.
  target.messages.SetHandler(kMsgPrivateBase + 1, {});
  TMessage removed{kMsgPrivateBase + 1};
  target.Dispatch(removed);
  EXPECT_EQ(target.answered.back(), "default " + std::to_string(kMsgPrivateBase + 1));
}

TEST(WindowMessages, TheSessionAndControlRoutinesReachAShellWindow) {
  testing_support::GuiApplication();
  TTarget target;
  // The 0 is not the number that arrives: the argument 1 picks the private message, so the first
  // handler answers with wparam 3. The coded message is dispatched directly and is therefore
  // listed before the posted one.
  TMessage posted{0, 3};
  PostSessionMessage(&target, 1, posted);
  DispatchCodedMessage(target, 2, 4);
  EXPECT_EQ(target.answered, std::vector<std::string>{"default " + std::to_string(kMsgCodedBase + 205)});
  QCoreApplication::processEvents();
  EXPECT_EQ(target.answered.back(), "own 3");
  // A raising handler of a guarded routine does not reach the caller.
  EXPECT_NO_THROW(DispatchControlMessage(target, 2));
}

TEST(WindowMessages, APostedHandlersExceptionGoesToTheApplicationOrElseToTheTrail) {
  testing_support::GuiApplication();
  TTarget target;
  TTrailOnly trace;
  ITraceService* before_trace = SetDebugging(&trace);
  // With no exception handler installed, the error text ends up in the trail.
  target.Post(TMessage{kMsgPrivateBase + 2});
  QCoreApplication::processEvents();
  EXPECT_EQ(trace.trail, std::vector<std::string>{"handler failed"});

  IMessageTarget* reported_sender = nullptr;
  std::string reported;
  TMessageExceptionHandler before =
      SetMessageExceptionHandler([&](IMessageTarget* sender, const std::exception_ptr& e) {
        reported_sender = sender;
        // An exception_ptr can't be read directly; rethrowing it here is how the text is reached.
        try {
          std::rethrow_exception(e);
        } catch (const std::exception& error) {
          reported = error.what();
        }
      });
  target.Post(TMessage{kMsgPrivateBase + 2});
  QCoreApplication::processEvents();
  EXPECT_EQ(reported, "handler failed");
  EXPECT_EQ(reported_sender, &target);
  // Still the one entry from the first part: an installed handler takes the place of the trail.
  EXPECT_EQ(trace.trail.size(), 1u);
  SetMessageExceptionHandler(before);
  SetDebugging(before_trace);
}

}  // namespace
}  // namespace qv
