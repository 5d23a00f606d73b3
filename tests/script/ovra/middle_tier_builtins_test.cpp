// The middle-tier, menu and reload members: against the reference middle tier, and on the demo
// session with a recording main window.

#include "script/ovra/middle_tier_builtins.h"

#include <gtest/gtest.h>

#include "builtin_test_support.h"
#include "config/component_template_list.h"
#include "config/components_config.h"
#include "config/qv_configuration.h"
#include "database/connection/qv_database.h"
#include "database/middle_tier/middle_tier_stub.h"
#include "platform/com/safearray.h"
#include "platform/messages/messages.h"
#include "tests/config/config_test_support.h"
#include "tests/database/middle_tier/middle_tier_fixture.h"

namespace qv::ovra::test {
namespace {

using testing_support::DemoConfigurationTest;
using testing_support::TTestWindow;

// Gives a result and a failure in one text form. The "! " prefix marks a failure, so a test can
// expect either with a single comparison.
std::string Outcome(std::string_view name, std::vector<Variant> args, IOvraBuiltinHost& host) {
  try {
    return Describe(CallRow(MiddleTierBuiltins(), name, std::move(args), host));
  } catch (const std::exception& e) {
    return std::string("! ") + e.what();
  }
}

class MiddleTierMembers : public ::testing::Test, public testing_support::TMiddleTierConnectionFixture {
protected:
  void SetUp() override {
    // The session uses this one database both for its configuration and as the active one, so the
    // members under test reach the reference server whichever of the two they ask for.
    database_ = &NewDatabase(testing_support::TTransport::Socket);
    session_.SetConfigDatabase(database_);
    session_.SetActiveDatabase(database_);
    host_.session = &session_;
  }
  // Takes the database out of the session before the fixture's members and bases are destroyed, so
  // the session is not left pointing at it.
  void TearDown() override {
    session_.SetConfigDatabase(nullptr);
    session_.SetActiveDatabase(nullptr);
  }

  TQvConfiguration session_;
  TQvDatabase* database_ = nullptr;
  THostDouble host_;
};

TEST_F(MiddleTierMembers, LoadRunsOnTheServerWithTheSecondFormWhenItHasIt) {
  // The login probes the server's members; only the call itself counts.
  database_->Open();
  Server().ClearCallLog();
  const Variant result = CallRow(MiddleTierBuiltins(), "MiddleTierLoad", {Variant("Totals"), Variant("first")}, host_);
  const std::vector<std::string> log = Server().CallLog();
  // The whole log is compared, so this also shows that the first form was not tried and that
  // nothing else was sent.
  EXPECT_EQ(log, std::vector<std::string>{"MiddleTierLoad2"});
  EXPECT_TRUE(result.IsArray()) << Describe(result);
  EXPECT_EQ(Outcome("MiddleTier", {}, host_), "Dispatch");
}

TEST_F(MiddleTierMembers, AnOlderServerGetsTheFirstForm) {
  // The member has to be gone before Open, because the login is when the server's members are
  // probed. Removed later, it would already have been found.
  Server().RemoveMember("MiddleTierLoad2");
  database_->Open();
  Server().ClearCallLog();
  CallRow(MiddleTierBuiltins(), "MiddleTierLoad", {Variant("Totals")}, host_);
  const std::vector<std::string> log = Server().CallLog();
  EXPECT_EQ(log, std::vector<std::string>{"MiddleTierLoad"});
}

TEST(MiddleTierMembersDirect, ADirectConnectionHasNoMiddleTierAndCallsNothing) {
  // This session is never given a database that goes through a middle tier. The members that need
  // one fail with the same text, while those that only ask about the connection answer False.
  TQvConfiguration session;
  THostDouble host;
  host.session = &session;
  const std::string none = std::string("! ") + kNoMiddleTier;
  EXPECT_EQ(Outcome("MiddleTierLoad", {Variant("Totals"), Variant(1)}, host), none);
  EXPECT_EQ(Outcome("MiddleTier", {}, host), none);
  EXPECT_EQ(Outcome("MiddleTierConnection", {}, host), "False");
  EXPECT_EQ(Outcome("MiddleTierExecution", {}, host), "False");
  EXPECT_EQ(Outcome("WebConnection", {}, host), "False");
}

// A main window whose coded commands are the message numbers they dispatch.
class TCommandWindow : public TTestWindow, public IMessageTarget {
public:
  // Turns group and item into a message number, which comes back to this same window through
  // Dispatch or Post. Both record it, so the test does not depend on which of them is used.
  void DispatchCodedCommand(int group, int item) override { DispatchCodedMessage(*this, group, item); }
  void Dispatch(TMessage& message) override { sent.push_back(message.msg); }
  void Post(const TMessage& message) override { sent.push_back(message.msg); }
  std::vector<std::uint32_t> sent;
};

TEST(MenuMembers, InvokeMenuSendsTheMenuItemsCommand) {
  TQvConfiguration session;
  TCommandWindow window;
  session.SetMainWindow(&window);
  THostDouble host;
  host.session = &session;
  CallRow(MiddleTierBuiltins(), "InvokeMenu", {Variant(305)}, host);
  CallRow(MiddleTierBuiltins(), "InvokeMenu", {Variant(3), Variant(5)}, host);
  CallRow(MiddleTierBuiltins(), "InvokeMenu", {Variant(4), Variant(3)}, host);
  // The one-argument and the two-argument form do not meet: 305 gives 0x47E7 + 305, but 3 and 5
  // give 0x47E8 + 305, one higher. Nor is the offset simply a hundred times the group plus the
  // item, since 4 and 3 would then give 403, not 401.
  EXPECT_EQ(window.sent, (std::vector<std::uint32_t>{0x47E7 + 305, 0x47E8 + 305, 0x47E8 + 401}));
  CallRow(MiddleTierBuiltins(), "ReloadMenus", {}, host);
  // Rebuilding the menus is a direct request to the window, kept in the base class's list, and not
  // a coded command, so it adds nothing to sent.
  EXPECT_EQ(window.messages, std::vector<std::string>{"rebuild menus"});
  // The window is a local variable declared after the session, so it would be destroyed first; the
  // session must let go of it before that.
  session.SetMainWindow(nullptr);

  // Without a main window neither does anything.
  CallRow(MiddleTierBuiltins(), "InvokeMenu", {Variant(305)}, host);
  CallRow(MiddleTierBuiltins(), "ReloadMenus", {}, host);
  // Still the three commands from before: the call without a main window reached nothing and
  // raised no error.
  EXPECT_EQ(window.sent.size(), 3u);
}

class ReloadMembersTest : public DemoConfigurationTest {
protected:
  void SetUp() override {
    DemoConfigurationTest::SetUp();
    // A skip or a fatal failure in the base SetUp only returns from that function. Without this
    // check the lines below would use a session that may not have been set up.
    if (IsSkipped() || HasFatalFailure()) return;
    host_.session = &Session();
    Session().ComponentsConfig().LoadComponentTemplates(Session(), false);
  }
  THostDouble host_;
};
using ReloadMembers = testing_support::OnEveryBackend<ReloadMembersTest>;
INSTANTIATE_TEST_SUITE_P(Demo, ReloadMembers, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(ReloadMembers, ReloadComponentsReadsTheKeysGivenAgain) {
  TQvComponentTemplateList& templates = *Session().Templates();
  TQvComponentTemplate& first = templates.TemplateByIndex(0);
  TQvComponentTemplate& second = templates.TemplateByIndex(1);
  // The key and the second name are taken before anything changes, so the checks below compare
  // with what was first loaded.
  const std::int32_t key = first.ComponentKey();
  const std::string second_name = second.ComponentName();
  // Both rows change in the database, but only the first key is passed to ReloadComponents. The
  // second template must keep its old name, which shows that the reload is limited to the keys
  // given.
  Exec("update Component set component_name = 'Renamed' where component_key = " + std::to_string(key));
  Exec("update Component set component_name = 'Not read' where component_key = " +
       std::to_string(second.ComponentKey()));

  // A vector of one element whose lower bound is 1, hence the index 1 in the Put below. The key
  // goes in as text, so the member has to accept numbers written as strings.
  Variant keys = Variant::FromArray(SafeArray::CreateVector(VT_VARIANT, 1, 1));
  keys.parray()->Put({1}, Variant(std::to_string(key)));
  EXPECT_EQ(Outcome("ReloadComponents", {keys}, host_), "Empty");
  EXPECT_EQ(templates.GetTemplate(key).ComponentName(), "Renamed");
  EXPECT_EQ(templates.GetTemplate(second.ComponentKey()).ComponentName(), second_name);

  const std::string wrong = std::string("! ") + kNotAnArrayOfKeys;
  // Two dimensions of two elements each, from 0. It is an array, but not a list of keys, and it is
  // refused with the same text as a bare number.
  std::unique_ptr<SafeArray> square = SafeArray::Create(VT_VARIANT, {{2, 0}, {2, 0}});
  EXPECT_EQ(Outcome("ReloadComponents", {Variant::FromArray(std::move(square))}, host_), wrong);
  EXPECT_EQ(Outcome("ReloadComponents", {Variant(key)}, host_), wrong);

  EXPECT_EQ(Outcome("FlushFieldDefsCache", {}, host_), "Empty");
}

}  // namespace
}  // namespace qv::ovra::test
