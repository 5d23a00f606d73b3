#include "platform/com/dual_forwarder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/com/error_info.h"
#include "platform/com/main_thread.h"
#include "tests/platform/com/dual_probe_object.h"

namespace qv {
namespace {

using qvtest::IDualProbe;
using qvtest::IDualProbeMore;
using testing_support::TDualProbe;

// The source and description of this thread's error info (taken off the thread).
std::string ErrorText() {
  ComPtr<IErrorInfo> info;
  std::string source, description;
  if (GetErrorInfo(0, info.Put()) == S_OK) {
    info->GetSource(&source);
    info->GetDescription(&description);
  }
  return source + ": " + description;
}

// An IDispatch that records the last call and answers what the test set.
class TRecorder final : public TComObject<IDispatch> {
public:
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const std::string*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, Variant* result, EXCEPINFO* excep,
                 UINT*) override {
    last_id = id;
    last_flags = flags;
    args.assign(params->rgvarg, params->rgvarg + params->cArgs);
    named.assign(params->rgdispidNamedArgs, params->rgdispidNamedArgs + params->cNamedArgs);
    if (result) *result = answer;
    if (answer_hr == DISP_E_EXCEPTION && excep) *excep = exception;
    return answer_hr;
  }

  DISPID last_id = 0;
  WORD last_flags = 0;
  std::vector<Variant> args;  // last first, as received
  std::vector<DISPID> named;
  Variant answer;
  HRESULT answer_hr = S_OK;
  EXCEPINFO exception;
};

ComPtr<IDualProbe> ForwarderOver(IDispatch* target) {
  ComPtr<IDualProbe> probe;
  EXPECT_EQ(CreateDualForwarder(IDualProbe::kIID, target, probe.PutVoid()), S_OK);
  return probe;
}

TEST(DualForwarder, MembersBecomeInvokeCallsWithTheirIdsKindsAndArgumentsLastFirst) {
  ComPtr<TRecorder> recorder = MakeComObject<TRecorder>();
  ComPtr<IDualProbe> probe = ForwarderOver(recorder.Get());
  ASSERT_TRUE(probe);

  recorder->answer = Variant("7.25");  // converted to the member's type
  double sum = 0;
  EXPECT_EQ(probe->Add(3, 4.25, &sum), S_OK);
  EXPECT_EQ(recorder->last_id, 1);
  EXPECT_EQ(recorder->last_flags, DISPATCH_METHOD);
  ASSERT_EQ(recorder->args.size(), 2u);
  EXPECT_EQ(recorder->args[0].vt(), VT_R8);
  EXPECT_EQ(recorder->args[0].dblVal(), 4.25);
  EXPECT_EQ(recorder->args[1].lVal(), 3);
  EXPECT_TRUE(recorder->named.empty());
  EXPECT_EQ(sum, 7.25);

  recorder->answer = Variant();
  EXPECT_EQ(probe->put_Mode(qvtest::pmLoud), S_OK);
  EXPECT_EQ(recorder->last_flags, DISPATCH_PROPERTYPUT);
  ASSERT_EQ(recorder->named.size(), 1u);
  EXPECT_EQ(recorder->named[0], DISPID_PROPERTYPUT);
  EXPECT_EQ(recorder->args[0].lVal(), qvtest::pmLoud);

  recorder->answer = Variant(2);
  qvtest::TProbeMode mode = qvtest::pmPlain;
  EXPECT_EQ(probe->get_Mode(&mode), S_OK);
  EXPECT_EQ(recorder->last_flags, DISPATCH_PROPERTYGET);
  EXPECT_EQ(mode, qvtest::pmLoud);

  // A success other than S_OK comes back as it is.
  recorder->answer_hr = S_FALSE;
  EXPECT_EQ(probe->Empty(), S_FALSE);
  EXPECT_TRUE(recorder->args.empty());
}

TEST(DualForwarder, FailuresBecomeTheMembersResult) {
  ComPtr<TRecorder> recorder = MakeComObject<TRecorder>();
  ComPtr<IDualProbe> probe = ForwarderOver(recorder.Get());
  ASSERT_TRUE(probe);
  double sum = 0;
  std::int32_t pid = 0;

  // An answer that is not of the member's type.
  recorder->answer = Variant("not a number");
  EXPECT_EQ(probe->Add(1, 2, &sum), DISP_E_TYPEMISMATCH);
  ComPtr<IDualProbe> self;
  EXPECT_EQ(probe->Self(self.Put()), DISP_E_TYPEMISMATCH);
  EXPECT_FALSE(self);
  // A failure of Invoke itself.
  recorder->answer_hr = DISP_E_MEMBERNOTFOUND;
  EXPECT_EQ(probe->Process(&pid), DISP_E_MEMBERNOTFOUND);
  // An exception: its code, description and source; without a code it is a plain failure and
  // without a source the member is named.
  recorder->answer_hr = DISP_E_EXCEPTION;
  recorder->exception.scode = E_ACCESSDENIED;
  recorder->exception.bstrSource = "Ledger";
  recorder->exception.bstrDescription = "The ledger is closed";
  EXPECT_EQ(probe->Process(&pid), E_ACCESSDENIED);
  EXPECT_EQ(ErrorText(), "Ledger: The ledger is closed");
  recorder->exception = EXCEPINFO{};
  recorder->exception.wCode = 1001;
  EXPECT_EQ(probe->Process(&pid), E_FAIL);
  EXPECT_EQ(ErrorText(), "IDualProbe.Process: ");
  // Out parameters must be given.
  EXPECT_EQ(probe->Process(nullptr), E_POINTER);
}

TEST(DualForwarder, AnswersItsInterfaceItselfAndAsksTheTargetForTheRest) {
  ComPtr<TRecorder> recorder = MakeComObject<TRecorder>();
  ComPtr<IDualProbe> probe = ForwarderOver(recorder.Get());
  ASSERT_TRUE(probe);
  ComPtr<IUnknown> unknown;
  ASSERT_EQ(probe->QueryInterface(IUnknown::kIID, unknown.PutVoid()), S_OK);
  EXPECT_EQ(unknown.Get(), static_cast<IUnknown*>(recorder.Get()));
  ComPtr<IDualProbe> again;
  ASSERT_EQ(probe->QueryInterface(IDualProbe::kIID, again.PutVoid()), S_OK);
  EXPECT_EQ(again.Get(), probe.Get());
  ComPtr<IDualProbeMore> more;
  EXPECT_EQ(probe->QueryInterface(IDualProbeMore::kIID, more.PutVoid()), E_NOINTERFACE);

  // A derived dual interface answers its base too.
  ComPtr<IDualProbeMore> derived;
  ASSERT_EQ(CreateDualForwarder(IDualProbeMore::kIID, recorder.Get(), derived.PutVoid()), S_OK);
  ComPtr<IDualProbe> base;
  ASSERT_EQ(derived->QueryInterface(IDualProbe::kIID, base.PutVoid()), S_OK);
  recorder->answer = Variant(84);
  std::int32_t twice = 0;
  EXPECT_EQ(derived->Twice(42, &twice), S_OK);
  EXPECT_EQ(recorder->last_id, 20);
  EXPECT_EQ(twice, 84);

  EXPECT_TRUE(HasDualForwarder(IDualProbe::kIID));
  EXPECT_FALSE(HasDualForwarder(IDispatch::kIID));
  void* none = nullptr;
  EXPECT_EQ(CreateDualForwarder(IDispatch::kIID, recorder.Get(), &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
}

class DualForwarderOnMainThread : public ::testing::Test {
protected:
  void SetUp() override { app_ = std::make_unique<QCoreApplication>(argc_, argv_); }
  void TearDown() override { app_.reset(); }

  std::unique_ptr<QCoreApplication> app_;

private:
  int argc_ = 1;
  char name_[8] = "test";
  char* argv_[2] = {name_, nullptr};
};

TEST_F(DualForwarderOnMainThread, VtableCallsOfAWorkerRunOnTheMainThread) {
  ComPtr<TDualProbe> object = MakeComObject<TDualProbe>();
  ComPtr<IDispatch> proxy = MakeMainThreadDispatch(object.Get());
  struct TSeen {
    HRESULT asked = E_FAIL;
    VARIANT_BOOL on_main = VARIANT_FALSE;
    double sum = 0;
    std::string text;
    std::int32_t number = 0;
    Variant previous;
    HRESULT failed = S_OK;
    std::string failure;
    qvtest::TProbeMode mode = qvtest::pmPlain;
    VARIANT_BOOL child_on_main = VARIANT_FALSE;
    bool same_identity = false;
    HRESULT more = S_OK;
  } seen;
  RunServingCalls([&] {
    ComPtr<IDualProbe> probe;
    seen.asked = proxy->QueryInterface(IDualProbe::kIID, probe.PutVoid());
    if (FAILED(seen.asked)) return;
    probe->OnMainThread(&seen.on_main);
    probe->Add(2, 0.5, &seen.sum);
    BStr text("abc");
    seen.number = 42;
    probe->Swap(&text, &seen.number, &seen.previous);
    seen.text = std::string(text.view());
    seen.failed = probe->Fail("The ledger is closed");
    seen.failure = ErrorText();
    probe->put_Mode(qvtest::pmLoud);
    probe->get_Mode(&seen.mode);
    ComPtr<IDualProbe> child;
    if (probe->Self(child.Put()) == S_OK && child) child->OnMainThread(&seen.child_on_main);
    ComPtr<IUnknown> a, b;
    probe->QueryInterface(IUnknown::kIID, a.PutVoid());
    proxy->QueryInterface(IUnknown::kIID, b.PutVoid());
    seen.same_identity = a && a.Get() == b.Get();
    ComPtr<IDualProbeMore> more;
    seen.more = proxy->QueryInterface(IDualProbeMore::kIID, more.PutVoid());
  });
  ASSERT_EQ(seen.asked, S_OK);
  EXPECT_EQ(seen.on_main, VARIANT_TRUE);
  EXPECT_EQ(seen.sum, 2.5);
  EXPECT_EQ(seen.text, "42");
  EXPECT_EQ(seen.number, 3);
  EXPECT_EQ(seen.previous.vt(), VT_BSTR);
  EXPECT_EQ(seen.previous.bstrVal().view(), "abc");
  EXPECT_EQ(seen.failed, DISP_E_OVERFLOW);
  EXPECT_EQ(seen.failure, "DualProbe: The ledger is closed");
  EXPECT_EQ(seen.mode, qvtest::pmLoud);
  EXPECT_EQ(object->Mode(), qvtest::pmLoud);
  EXPECT_EQ(seen.child_on_main, VARIANT_TRUE);
  EXPECT_TRUE(seen.same_identity);
  // Registered, but not an interface of the object.
  EXPECT_EQ(seen.more, E_NOINTERFACE);
}

TEST_F(DualForwarderOnMainThread, CallsAfterTheMainLoopEndedFailInsteadOfHanging) {
  ComPtr<IDispatch> proxy = MakeMainThreadDispatch(MakeComObject<TDualProbe>().Get());
  ComPtr<IDualProbe> probe;
  RunServingCalls([&] { ASSERT_EQ(proxy->QueryInterface(IDualProbe::kIID, probe.PutVoid()), S_OK); });
  ASSERT_TRUE(probe);
  QMetaObject::invokeMethod(app_.get(), &QCoreApplication::quit, Qt::QueuedConnection);
  QCoreApplication::exec();
  HRESULT hr = S_OK;
  std::thread worker([&] {
    VARIANT_BOOL yes = VARIANT_FALSE;
    hr = probe->OnMainThread(&yes);
  });
  worker.join();
  EXPECT_EQ(hr, RPC_E_DISCONNECTED);
}

}  // namespace
}  // namespace qv
