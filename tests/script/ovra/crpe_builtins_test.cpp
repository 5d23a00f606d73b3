// The host object's report-component members over the hooks the report forms install: nil and
// a clear failure without them, the sandbox refusing CreateCRPE before any component is made.

#include "script/ovra/crpe_builtins.h"

#include <gtest/gtest.h>

#include "builtin_call.h"
#include "builtin_test_support.h"
#include "config/qv_configuration.h"
#include "platform/com/com_object.h"

namespace qv {
namespace {

using testing_support::CallBuiltin;
using testing_support::FailureText;
using testing_support::TBuiltinHostDouble;

// Runs the report members of the built-in table against a host double, first with no hooks and
// then with hooks that record their use. The hooks are set for the whole program, not per host, so
// what a test installs is seen by later calls until it is replaced. The tests steer the outcome
// through the host's session and its sandboxed flag.
class CrpeBuiltinsTest : public ::testing::Test {
protected:
  // The hooks capture locals of the test body by reference, so they are taken out before another
  // test could call them.
  void TearDown() override { ovra::SetCrpeHooks({}); }
  Variant Call(const char* name, std::vector<Variant> args = {}) {
    return CallBuiltin(ovra::CrpeBuiltins(), host_, name, std::move(args));
  }
  TBuiltinHostDouble host_;
  TQvConfiguration session_;
};

TEST_F(CrpeBuiltinsTest, WithoutTheReportFormsThereIsNoComponentAndNoneCanBeMade) {
  host_.session = &session_;
  for (const char* name : {"CRPE", "CrystalRPE"}) {
    const Variant value = Call(name);
    // The member answers a nil object, not Empty, so the type is checked apart from the pointer.
    EXPECT_EQ(value.vt(), VT_DISPATCH) << name;
    EXPECT_EQ(value.pdispVal(), nullptr) << name;
  }
  EXPECT_EQ(FailureText([&] { Call("CreateCRPE"); }), "Report components are not available.");
}

TEST_F(CrpeBuiltinsTest, CreateCRPEAsksTheReportFormsForTheSessionsComponentUnlessTheScriptIsSandboxed) {
  const ComPtr<IDispatch> current = MakeComObject<ovra::test::TPlainObject>();
  const ComPtr<IDispatch> made = MakeComObject<ovra::test::TPlainObject>();
  int creates = 0;
  TQvConfiguration* created_for = nullptr;
  // The first hook answers only for the fixture's own host; were another host passed on, CRPE
  // would come back nil and the comparisons below would fail.
  ovra::SetCrpeHooks({[&](ovra::IOvraBuiltinHost& host) { return &host == &host_ ? current : ComPtr<IDispatch>(); },
                      [&](TQvConfiguration& session) {
                        ++creates;
                        created_for = &session;
                        return made;
                      }});
  host_.session = &session_;
  EXPECT_EQ(Call("CRPE").pdispVal(), current.Get());
  EXPECT_EQ(Call("CrystalRPE").pdispVal(), current.Get());
  EXPECT_EQ(ovra::CurrentCrpe(host_).Get(), current.Get()) << "the globals' CRPEDispatch hands out the same";

  host_.sandboxed = true;
  EXPECT_EQ(FailureText([&] { Call("CreateCRPE", {Variant("ignored")}); }), "Access is denied");
  EXPECT_EQ(creates, 0) << "a sandboxed script gets no component, so no connect text is built";
  EXPECT_EQ(Call("CRPE").pdispVal(), current.Get()) << "the form's own component stays reachable";

  host_.sandboxed = false;
  EXPECT_EQ(Call("CreateCRPE", {Variant("ignored")}).pdispVal(), made.Get());
  EXPECT_EQ(Call("CreateCRPE").pdispVal(), made.Get()) << "the database name may be left out";
  // The sandboxed call added nothing, so the two allowed calls alone make 0 + 1 + 1 = 2.
  EXPECT_EQ(creates, 2);
  EXPECT_EQ(created_for, &session_);
}

}  // namespace
}  // namespace qv
