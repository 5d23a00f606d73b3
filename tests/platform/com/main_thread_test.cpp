#include "platform/com/main_thread.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "platform/com/com_object.h"
#include "platform/com/main_thread_port.h"
#include "platform/com/variant.h"

namespace qv {
namespace {

// Each test gets an application object of its own, so that one test's ended loop does not
// reach the next.
class MainThreadCalls : public ::testing::Test {
protected:
  void SetUp() override { app_ = std::make_unique<QCoreApplication>(argc_, argv_); }
  void TearDown() override { app_.reset(); }

  std::unique_ptr<QCoreApplication> app_;

private:
  int argc_ = 1;
  char name_[8] = "test";
  char* argv_[2] = {name_, nullptr};
};

// A main-thread object: answers the thread a call ran on, hands out a child object, and tells
// when it is destroyed.
class TThreadProbe final : public TComObject<IDispatch> {
public:
  explicit TThreadProbe(std::atomic<bool>* destroyed_on_main = nullptr) : destroyed_on_main_(destroyed_on_main) {}
  ~TThreadProbe() override {
    if (destroyed_on_main_) *destroyed_on_main_ = IsMainThread();
  }
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const std::string*, UINT, LCID, DISPID* ids) override {
    if (!IsMainThread()) return E_UNEXPECTED;
    ids[0] = 1;
    return S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, Variant* result, EXCEPINFO*, UINT*) override {
    switch (id) {
      case 1:  // on the main thread?
        *result = Variant(IsMainThread());
        return S_OK;
      case 2:  // a child object in the result and in a by-reference argument
        *result = Variant(static_cast<IDispatch*>(MakeComObject<TThreadProbe>().Get()));
        if (params->cArgs == 1) *params->rgvarg[0].pvarVal() = *result;
        return S_OK;
      case 3:  // an object without IDispatch
        *result = Variant(static_cast<IUnknown*>(MakeComObject<TComObject<IErrorInfoHolder>>().Get()));
        return S_OK;
      default: return SetComError(DISP_E_MEMBERNOTFOUND, "probe", "no such member");
    }
  }

private:
  struct IErrorInfoHolder : IUnknown {
    static constexpr GUID kIID = MakeGuid("{5D1C2E0A-3B4F-4C11-9E77-0A1B2C3D4E5F}");
    using Inherited = IUnknown;

  protected:
    ~IErrorInfoHolder() = default;
  };
  std::atomic<bool>* destroyed_on_main_;
};

Variant CallMember(IDispatch* object, DISPID id, Variant* by_ref_target = nullptr, HRESULT* hr_out = nullptr) {
  Variant arg = by_ref_target ? Variant::ByRef(by_ref_target) : Variant();
  DISPPARAMS params{by_ref_target ? &arg : nullptr, nullptr, by_ref_target ? 1u : 0u, 0};
  Variant result;
  const HRESULT hr = object->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
  if (hr_out) *hr_out = hr;
  return result;
}

TEST_F(MainThreadCalls, AWorkerGetsResultsAndExceptionsBackWhileTheMainThreadServesCalls) {
  EXPECT_TRUE(IsMainThread());
  EXPECT_EQ(RunOnMainThread([] { return 7; }), 7);  // at once on the main thread

  bool ran_on_main = false;
  std::string exception_text;
  bool worker_was_main = true;
  RunServingCalls([&] {
    worker_was_main = IsMainThread();
    ran_on_main = RunOnMainThread([] { return IsMainThread(); });
    RunOnMainThread([] {});  // void calls too
    try {
      RunOnMainThread([]() -> int { throw std::runtime_error("refused on the main thread"); });
    } catch (const std::runtime_error& e) {
      exception_text = e.what();
    }
  });
  EXPECT_FALSE(worker_was_main);
  EXPECT_TRUE(ran_on_main);
  EXPECT_EQ(exception_text, "refused on the main thread");

  // The worker's own exception comes back to the waiting main thread.
  EXPECT_THROW(RunServingCalls([] { throw std::logic_error("worker failed"); }), std::logic_error);
}

TEST_F(MainThreadCalls, ManyCallsFromSeveralThreadsAllRun) {
  std::atomic<int> on_main{0};
  RunServingCalls([&] {
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
      workers.emplace_back([&] {
        for (int i = 0; i < 200; ++i) on_main += RunOnMainThread([] { return IsMainThread() ? 1 : 0; });
      });
    for (auto& t : workers) t.join();
  });
  EXPECT_EQ(on_main.load(), 800);
}

TEST_F(MainThreadCalls, TheHresultFormCarriesTheErrorInfoToTheCaller) {
  HRESULT hr = S_OK;
  std::string description;
  RunServingCalls([&] {
    hr = CallOnMainThread([] { return SetComError(E_ACCESSDENIED, "ledger", "the ledger is closed"); });
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.Put()) == S_OK) {
      info->GetDescription(&description);
    }
  });
  EXPECT_EQ(hr, E_ACCESSDENIED);
  EXPECT_EQ(description, "the ledger is closed");
}

TEST_F(MainThreadCalls, AProxyRunsEveryCallOnTheMainThreadAndProxiesTheObjectsItAnswers) {
  std::atomic<bool> destroyed_on_main{false};
  ComPtr<IDispatch> proxy = MakeMainThreadDispatch(MakeComObject<TThreadProbe>(&destroyed_on_main).Get());
  RunServingCalls([&] {
    DISPID id = 0;
    const std::string name = "Where";
    EXPECT_EQ(proxy->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), S_OK);
    EXPECT_TRUE(CallMember(proxy.Get(), 1).boolVal());

    Variant out;
    Variant child = CallMember(proxy.Get(), 2, &out);
    ASSERT_EQ(child.vt(), VT_DISPATCH);
    ASSERT_EQ(out.vt(), VT_DISPATCH);
    EXPECT_TRUE(CallMember(child.pdispVal(), 1).boolVal()) << "a child's calls go to the main thread too";
    EXPECT_TRUE(CallMember(out.pdispVal(), 1).boolVal());

    HRESULT hr = S_OK;
    CallMember(proxy.Get(), 3, nullptr, &hr);
    EXPECT_EQ(hr, E_NOINTERFACE);
    CallMember(proxy.Get(), 99, nullptr, &hr);
    EXPECT_EQ(hr, DISP_E_MEMBERNOTFOUND);

    // Other interfaces cannot be proxied.
    ComPtr<IUnknown> other;
    EXPECT_EQ(proxy->QueryInterface(ISupportErrorInfo::kIID, other.PutVoid()), E_NOINTERFACE);
    proxy = nullptr;  // the last release, from the worker
  });
  EXPECT_TRUE(destroyed_on_main) << "the target is released on the main thread";
}

TEST_F(MainThreadCalls, CallsFailAtOnceAfterTheMainLoopHasEnded) {
  std::atomic<bool> ran{false};
  HRESULT queued_hr = S_OK;
  // A worker's call that is queued (or comes) while the loop ends is dropped, not left waiting.
  std::thread worker([&] { queued_hr = CallOnMainThread([&] { return ran = true, S_OK; }); });
  QMetaObject::invokeMethod(app_.get(), &QCoreApplication::quit, Qt::QueuedConnection);
  // The loop quits at its first event; the worker's call either came before (and ran) or after.
  QCoreApplication::exec();
  worker.join();
  if (!ran) {
    EXPECT_EQ(queued_hr, RPC_E_DISCONNECTED);
  }

  HRESULT call_hr = S_OK;
  HRESULT run_hr = S_OK;
  std::thread late([&] {
    call_hr = CallOnMainThread([] { return S_OK; });
    try {
      RunOnMainThread([] { return 1; });
    } catch (const EOleSysError& e) {
      run_hr = e.ErrorCode();
    }
  });
  late.join();
  EXPECT_EQ(call_hr, RPC_E_DISCONNECTED);
  EXPECT_EQ(run_hr, RPC_E_DISCONNECTED);

  // The main thread still runs its own calls directly.
  EXPECT_EQ(RunOnMainThread([] { return 3; }), 3);
}

TEST(MainThreadWithoutApplication, CallsFromAnyThreadFailWithoutAnApplicationObject) {
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  EXPECT_FALSE(IsMainThread());
  HRESULT hr = S_OK;
  std::thread([&] { hr = CallOnMainThread([] { return S_OK; }); }).join();
  EXPECT_EQ(hr, CO_E_NOTINITIALIZED);
  try {
    RunOnMainThread([] { return 1; });
    ADD_FAILURE() << "ran without a main thread";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), CO_E_NOTINITIALIZED);
  }
}

// A connection a program opens under a short-lived application object (or before it has one)
// is still served once its real application object runs its loop.
TEST(MainThreadSockets, AWatchLastsUntilUnwatchedAcrossApplicationObjects) {
  enum class TBefore { kEarlierApplication, kNoApplication, kUnwatchedWithoutApplication };
  struct TCase {
    const char* name;
    TBefore before;
    bool served;
  };
  const TCase cases[] = {
      {"watched under an earlier application object", TBefore::kEarlierApplication, true},
      {"watched before any application object", TBefore::kNoApplication, true},
      {"unwatched while no application object exists", TBefore::kUnwatchedWithoutApplication, false},
  };
  int argc = 1;
  char name[8] = "test";
  char* argv[2] = {name, nullptr};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    int ready = 0;
    const auto watch = [&] {
      main_thread_port::WatchSocket(fds[0], [&] {
        char byte;
        if (::read(fds[0], &byte, 1) == 1) ++ready;
      });
    };
    if (c.before == TBefore::kEarlierApplication) {
      auto earlier = std::make_unique<QCoreApplication>(argc, argv);
      watch();
    } else {
      watch();
      if (c.before == TBefore::kUnwatchedWithoutApplication) main_thread_port::UnwatchSocket(fds[0]);
    }

    auto app = std::make_unique<QCoreApplication>(argc, argv);
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(c.served ? 5000 : 300);
    while (ready == 0 && std::chrono::steady_clock::now() < deadline)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(ready, c.served ? 1 : 0);
    main_thread_port::UnwatchSocket(fds[0]);
    app.reset();
    ::close(fds[0]);
    ::close(fds[1]);
  }
}

}  // namespace
}  // namespace qv
