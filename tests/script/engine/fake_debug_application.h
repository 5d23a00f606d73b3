/*
 * Lets a test play the debugging side of a script engine by hand. Calls from the program are
 * recorded in public fields, and the replies to breaks and errors come from fields the test fills
 * in beforehand. Asynchronous operations queue up in `Pending` and run when the test calls
 * `RunPending`; attaching and detaching a debugger goes through the `...Now` methods, which notify
 * the listeners. The registration publishes a class factory that hands out one manager, and that
 * manager hands out the one application it was built with, so test and program work on the same
 * objects.
 */
#pragma once
// A fake of the debugging machinery outside the program: the debug application (registrations,
// breaks, errors, output, its tree of nodes and its debugger events), a debugger that attaches
// to it, and a process debug manager that an in-process registration makes findable.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/activescript/active_debug.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_object.h"
#include "platform/com/connection_point.h"

namespace qv::test {

// A node of the application's tree: its document provider, parent and children.
class TFakeApplicationNode : public TComObject<IDebugApplicationNode> {
public:
  ComPtr<IDebugDocumentProvider> Provider;
  // Not counted: the parent holds its children through `Children`, and a counted pointer back
  // would form a cycle that is never freed. The parent must stay alive while this is set.
  TFakeApplicationNode* Parent = nullptr;
  std::vector<ComPtr<TFakeApplicationNode>> Children;
  bool IsClosed = false;

  // The provider's application-node name ("" without one).
  std::string Name() const {
    BStr name;
    if (Provider) Provider->GetName(DOCUMENTNAMETYPE_APPNODE, &name);
    return name.str();
  }
  // The child named `name`, or null.
  TFakeApplicationNode* Child(const std::string& name) const {
    // Looks at direct children only, in order of attachment, so the first of two equal names wins.
    // The pointer is borrowed and lasts only while something still holds the child.
    for (const auto& child : Children)
      if (child->Name() == name) return child.Get();
    return nullptr;
  }

  HRESULT GetName(DOCUMENTNAMETYPE type, BSTR* name) override {
    return Provider ? Provider->GetName(type, name) : E_FAIL;
  }
  HRESULT GetDocumentClassId(CLSID* clsid) override { return Provider ? Provider->GetDocumentClassId(clsid) : E_FAIL; }
  HRESULT GetDocument(IDebugDocument** document) override {
    return Provider ? Provider->GetDocument(document) : E_FAIL;
  }
  HRESULT EnumChildren(IEnumDebugApplicationNodes**) override { return E_NOTIMPL; }
  // Without a parent the caller gets null together with E_FAIL. Otherwise `Detach` hands over the
  // reference taken by the temporary, and the caller has to release it.
  HRESULT GetParent(IDebugApplicationNode** parent) override {
    *parent = ComPtr<IDebugApplicationNode>(Parent).Detach();
    return Parent ? S_OK : E_FAIL;
  }
  HRESULT SetDocumentProvider(IDebugDocumentProvider* provider) override {
    Provider = ComPtr<IDebugDocumentProvider>(provider);
    return S_OK;
  }
  // Drops the provider but leaves the node in its parent's `Children`. `Name` then gives "", so
  // `Child` no longer finds the node under its former name.
  HRESULT Close() override {
    IsClosed = true;
    Provider = nullptr;
    return S_OK;
  }
  HRESULT Attach(IDebugApplicationNode* parent) override {
    // A node sits in one `Children` list at a time: attached to A and then to B, it is left in B's
    // list only.
    if (Parent) Detach();
    // Unchecked cast: `parent` must be non-null and a node of this fake, as the ones from
    // `GetRootNode` and `CreateApplicationNode` are.
    Parent = static_cast<TFakeApplicationNode*>(parent);
    Parent->Children.push_back(ComPtr<TFakeApplicationNode>(this));
    return S_OK;
  }
  HRESULT Detach() override {
    // Detaching a node that has no parent succeeds and changes nothing.
    if (!Parent) return S_OK;
    TFakeApplicationNode* parent = Parent;
    Parent = nullptr;
    // The parent's entry may be the last reference. Without this one, the erase below would
    // destroy the node while its own method is still running.
    ComPtr<TFakeApplicationNode> keep(this);
    std::erase_if(parent->Children, [&](const ComPtr<TFakeApplicationNode>& c) { return c.Get() == this; });
    return S_OK;
  }
};

// The thread the fake application reports; it is only handed around.
class TFakeThread : public TComObject<IDebugApplicationThread> {
public:
  HRESULT GetSystemThreadId(DWORD* id) override {
    *id = 1;
    return S_OK;
  }
  HRESULT GetApplication(IRemoteDebugApplication**) override { return E_NOTIMPL; }
  HRESULT EnumStackFrames(IEnumDebugStackFrames**) override { return E_NOTIMPL; }
  HRESULT GetDescription(BSTR*, BSTR*) override { return E_NOTIMPL; }
  HRESULT SetNextStatement(IDebugStackFrame*, IDebugCodeContext*) override { return E_NOTIMPL; }
  HRESULT GetState(DWORD*) override { return E_NOTIMPL; }
  HRESULT Suspend(DWORD*) override { return E_NOTIMPL; }
  HRESULT Resume(DWORD*) override { return E_NOTIMPL; }
  HRESULT GetSuspendCount(DWORD*) override { return E_NOTIMPL; }
  HRESULT SynchronousCallIntoThread32(IDebugThreadCall*, DWORD, DWORD, DWORD) override { return E_NOTIMPL; }
  // Fixed answers, whichever thread really asks: the caller is on this thread and not on the
  // debugger's. S_FALSE is a success code, so callers have to compare with S_OK instead of using
  // SUCCEEDED.
  HRESULT QueryIsCurrentThread() override { return S_OK; }
  HRESULT QueryIsDebuggerThread() override { return S_FALSE; }
  HRESULT SetDescription(const BSTR&) override { return E_NOTIMPL; }
  HRESULT SetStateString(const BSTR&) override { return E_NOTIMPL; }
};

// An operation the application runs on the script's thread when asked (RunPending).
class TFakeAsyncOperation : public TComObject<IDebugAsyncOperation> {
public:
  explicit TFakeAsyncOperation(IDebugSyncOperation* operation) : operation_(operation) {}
  HRESULT GetSyncDebugOperation(IDebugSyncOperation** operation) override { return operation_.CopyTo(operation); }
  // Nothing is executed here; the callback is kept until `Run`. A second start before that
  // replaces the first callback.
  HRESULT Start(IDebugAsyncOperationCallBack* callback) override {
    callback_ = ComPtr<IDebugAsyncOperationCallBack>(callback);
    return S_OK;
  }
  HRESULT Abort() override { return E_NOTIMPL; }
  // Judged by the callback alone: S_FALSE from a start with a callback until `Run` takes it, S_OK
  // at any other time, including before the start.
  HRESULT QueryIsComplete() override { return callback_ ? S_FALSE : S_OK; }
  // `*result` carries the code returned by the operation's Execute, while the method itself
  // succeeds even if that code is a failure. The object Execute produced is not kept, so `*value`
  // is null.
  HRESULT GetResult(HRESULT* result, IUnknown** value) override {
    *result = result_;
    *value = nullptr;
    return S_OK;
  }
  void Run() {
    // Receives the object from Execute only to release it at the end of the method.
    ComPtr<IUnknown> ignored;
    result_ = operation_->Execute(ignored.Put());
    // The member is emptied before the callback is called, so inside `onComplete` the operation
    // already reads as complete and `GetResult` gives the final code. A new `Start` made from
    // there is not wiped out afterwards, and the local keeps the callback alive during the call.
    const ComPtr<IDebugAsyncOperationCallBack> callback = std::move(callback_);
    callback_ = nullptr;
    if (callback) callback->onComplete();
  }

private:
  ComPtr<IDebugSyncOperation> operation_;
  ComPtr<IDebugAsyncOperationCallBack> callback_;
  HRESULT result_ = S_OK;
};

// Records registrations, breaks and errors; answers breaks with the actions it is given.
class TFakeDebugApplication : public TEventSource<IDebugApplication> {
public:
  TFakeDebugApplication() : events_(&AddConnectionPoint(IRemoteDebugApplicationEvents::kIID)) {}

  // What the program asked of it.
  std::string Name;
  std::vector<std::string> Output;
  // Counts, not flags, so a repeated call shows up as 2.
  int DebugSessions = 0;
  int CauseBreaks = 0;
  int Closed = 0;
  ComPtr<IApplicationDebugger> Debugger;
  ComPtr<TFakeApplicationNode> Root = MakeComObject<TFakeApplicationNode>();
  std::vector<ComPtr<TFakeApplicationNode>> Nodes;  // every node it made
  TConnectionPoint& Events() { return *events_; }

  // A debugger attaches: the listeners hear of it.
  void ConnectDebuggerNow(IApplicationDebugger* debugger) {
    // Stored before the listeners are called, so one that asks `GetDebugger` from within its
    // handler already gets the new debugger.
    Debugger = ComPtr<IApplicationDebugger>(debugger);
    events_->ForEachSink<IRemoteDebugApplicationEvents>(
        [&](IRemoteDebugApplicationEvents& sink) { sink.OnConnectDebugger(debugger); });
  }
  void DisconnectDebuggerNow() {
    // The reverse order of connecting: listeners can still reach the old debugger through
    // `GetDebugger` while they handle the event, and only then is it released.
    events_->ForEachSink<IRemoteDebugApplicationEvents>(
        [&](IRemoteDebugApplicationEvents& sink) { sink.OnDisconnectDebugger(); });
    Debugger = nullptr;
  }
  std::vector<BREAKREASON> Breaks;
  std::vector<BREAKRESUMEACTION> Actions;  // answers of the breaks in turn; continue when used up
  std::function<void()> OnBreak;           // what the user does while stopped
  std::vector<ComPtr<IActiveScriptErrorDebug>> Errors;
  std::function<void(IActiveScriptErrorDebug*)> OnError;
  BREAKRESUMEACTION ErrorAction = BREAKRESUMEACTION_CONTINUE;
  bool CallOnScriptError = false;
  std::vector<ComPtr<TFakeAsyncOperation>> Pending;
  ComPtr<TFakeThread> Thread = MakeComObject<TFakeThread>();
  int StepOuts = 0;
  APPBREAKFLAGS Flags = 0;

  void RunPending() {
    std::vector<ComPtr<TFakeAsyncOperation>> pending;
    // Running an operation may create another one. The swap keeps that from disturbing the loop:
    // the new one lands in the emptied `Pending` and waits for the next call.
    pending.swap(Pending);
    for (auto& operation : pending) operation->Run();
  }

  HRESULT HandleBreakPoint(BREAKREASON reason, BREAKRESUMEACTION* resume) override {
    Breaks.push_back(reason);
    Flags = 0;  // a request to stop is served once
    // Runs after `Flags` is cleared and before the answer is picked, so the handler can request
    // another stop or add to `Actions` for this very break.
    if (OnBreak) OnBreak();
    *resume = BREAKRESUMEACTION_CONTINUE;
    // Answers are used up from the front: with two actions queued, the first two breaks get them
    // in order and a third gets continue.
    if (!Actions.empty()) {
      *resume = Actions.front();
      Actions.erase(Actions.begin());
    }
    return S_OK;
  }
  HRESULT HandleRuntimeError(IActiveScriptErrorDebug* error, IActiveScriptSite*, BREAKRESUMEACTION* resume,
                             ERRORRESUMEACTION*, bool* call_on_script_error) override {
    // Recorded before `OnError` runs, so the handler finds the error in `Errors`. The two answers
    // are read after it, so the handler can still change them.
    Errors.push_back(ComPtr<IActiveScriptErrorDebug>(error));
    if (OnError) OnError(error);
    *resume = ErrorAction;
    *call_on_script_error = CallOnScriptError;
    return S_OK;
  }
  HRESULT CreateAsyncDebugOperation(IDebugSyncOperation* operation, IDebugAsyncOperation** async) override {
    // Queued at creation, not at `Start`: `RunPending` executes the operation even if it was never
    // started, and then has no callback to tell. The queue and the caller each hold a reference.
    Pending.push_back(MakeComObject<TFakeAsyncOperation>(operation));
    *async = ComPtr<TFakeAsyncOperation>(Pending.back()).Detach();
    return S_OK;
  }
  HRESULT GetCurrentThread(IDebugApplicationThread** thread) override {
    *thread = ComPtr<IDebugApplicationThread>(Thread).Detach();
    return S_OK;
  }
  // Reading does not clear the flags; that happens in `HandleBreakPoint`. The same flags are
  // therefore reported until a break is served.
  HRESULT GetBreakFlags(APPBREAKFLAGS* flags, IRemoteDebugApplicationThread** thread) override {
    *flags = Flags;
    *thread = nullptr;
    return S_OK;
  }
  HRESULT StepOutComplete() override {
    ++StepOuts;
    return S_OK;
  }
  // The sniffer is not kept and the cookie is a fixed number; the removing methods accept whatever
  // cookie they are given.
  HRESULT AddStackFrameSniffer(IDebugStackFrameSniffer*, DWORD* cookie) override {
    *cookie = 1;
    return S_OK;
  }
  HRESULT RemoveStackFrameSniffer(DWORD) override { return S_OK; }
  HRESULT AddGlobalExpressionContextProvider(IProvideExpressionContexts*, DWORD* cookie) override {
    *cookie = 2;
    return S_OK;
  }
  HRESULT RemoveGlobalExpressionContextProvider(DWORD) override { return S_OK; }
  HRESULT ResumeFromBreakPoint(IRemoteDebugApplicationThread*, BREAKRESUMEACTION, ERRORRESUMEACTION) override {
    return E_NOTIMPL;
  }
  // Counts the request and leaves `Flags` alone. A test that wants the script to see a pending
  // stop sets `Flags` itself.
  HRESULT CauseBreak() override {
    ++CauseBreaks;
    return S_OK;
  }
  // Tests attach and detach through `ConnectDebuggerNow` and `DisconnectDebuggerNow` instead.
  HRESULT ConnectDebugger(IApplicationDebugger*) override { return E_NOTIMPL; }
  HRESULT DisconnectDebugger() override { return E_NOTIMPL; }
  // Null and E_FAIL while no debugger is attached; otherwise the caller owns the returned
  // reference.
  HRESULT GetDebugger(IApplicationDebugger** debugger) override {
    *debugger = ComPtr<IApplicationDebugger>(Debugger).Detach();
    return Debugger ? S_OK : E_FAIL;
  }
  HRESULT CreateInstanceAtApplication(REFCLSID, IUnknown*, DWORD, REFIID, IUnknown**) override { return E_NOTIMPL; }
  HRESULT QueryAlive() override { return S_OK; }
  HRESULT EnumThreads(IEnumRemoteDebugApplicationThreads**) override { return E_NOTIMPL; }
  HRESULT GetName(BSTR*) override { return E_NOTIMPL; }
  HRESULT GetRootNode(IDebugApplicationNode** node) override {
    *node = ComPtr<IDebugApplicationNode>(Root).Detach();
    return S_OK;
  }
  HRESULT EnumGlobalExpressionContexts(IEnumDebugExpressionContexts**) override { return E_NOTIMPL; }
  HRESULT SetName(const BSTR& name) override {
    Name = name.str();
    return S_OK;
  }
  HRESULT DebugOutput(const BSTR& text) override {
    Output.push_back(text.str());
    return S_OK;
  }
  HRESULT StartDebugSession() override {
    ++DebugSessions;
    return S_OK;
  }
  HRESULT Close() override {
    ++Closed;
    return S_OK;
  }
  HRESULT QueryCurrentThreadIsDebuggerThread() override { return S_FALSE; }
  HRESULT SynchronousCallInDebuggerThread(IDebugThreadCall*, DWORD, DWORD, DWORD) override { return E_NOTIMPL; }
  HRESULT CreateApplicationNode(IDebugApplicationNode** node) override {
    // `Nodes` holds its own reference, so a test can still inspect a node the program has closed,
    // detached or released. The node has no parent until it is attached, and `Root` is not in this
    // list.
    Nodes.push_back(MakeComObject<TFakeApplicationNode>());
    *node = ComPtr<IDebugApplicationNode>(Nodes.back()).Detach();
    return S_OK;
  }
  HRESULT FireDebuggerEvent(REFGUID, IUnknown*) override { return E_NOTIMPL; }
  bool FCanJitDebug() override { return false; }
  bool FIsAutoJitDebugEnabled() override { return false; }

private:
  TConnectionPoint* events_;
};

// The service interface the program offers an attached debugger.
inline constexpr GUID kFakeRefArgsTargetIid = MakeGuid("{084003EF-324A-11D4-8993-00C04F68D1E8}");

// A debugger attached to the application: its user interface brings documents to the top, it
// hears debugger events and offers the program's service interface a connection point.
class TFakeDebugger : public TEventSource<IApplicationDebugger, IApplicationDebuggerUI> {
public:
  TFakeDebugger() : services_(&AddConnectionPoint(kFakeRefArgsTargetIid)) {}
  std::vector<ComPtr<IDebugDocumentContext>> ContextsOnTop;
  std::vector<ComPtr<IDebugDocumentText>> DocumentsOnTop;
  std::vector<std::pair<GUID, bool>> Events;  // event id, whether it came with an object
  TConnectionPoint& Services() { return *services_; }

  HRESULT QueryAlive() override { return S_OK; }
  HRESULT CreateInstanceAtDebugger(REFCLSID, IUnknown*, DWORD, REFIID, IUnknown**) override { return E_NOTIMPL; }
  HRESULT onDebugOutput(const BSTR&) override { return S_OK; }
  HRESULT onHandleBreakPoint(IRemoteDebugApplicationThread*, BREAKREASON, IActiveScriptErrorDebug*) override {
    return S_OK;
  }
  HRESULT onClose() override { return S_OK; }
  HRESULT onDebuggerEvent(REFIID event, IUnknown* data) override {
    // Notes only whether an object came along and takes no reference to it, so recording does not
    // prolong its life.
    Events.emplace_back(event, data != nullptr);
    return S_OK;
  }
  HRESULT BringDocumentToTop(IDebugDocumentText* document) override {
    // Appended on each call, so a document raised twice is listed twice; the entry holds a
    // reference.
    DocumentsOnTop.emplace_back(document);
    return S_OK;
  }
  HRESULT BringDocumentContextToTop(IDebugDocumentContext* context) override {
    ContextsOnTop.emplace_back(context);
    return S_OK;
  }

private:
  TConnectionPoint* services_;
};

// The process debug manager: it makes `Application` and records what was added and removed.
class TFakeProcessDebugManager : public TComObject<IProcessDebugManager> {
public:
  explicit TFakeProcessDebugManager(ComPtr<TFakeDebugApplication> application) : application_(std::move(application)) {}
  std::vector<DWORD> Added, Removed;

  // Each call returns the same application with a fresh reference for the caller, which is how the
  // test sees what the program did to it.
  HRESULT CreateApplication(IDebugApplication** application) override {
    *application = ComPtr<IDebugApplication>(application_).Detach();
    return S_OK;
  }
  HRESULT GetDefaultApplication(IDebugApplication**) override { return E_NOTIMPL; }
  // The cookie is the same for each call and the application passed in is not looked at. A matched
  // add and remove leaves 41 in both `Added` and `Removed`.
  HRESULT AddApplication(IDebugApplication*, DWORD* cookie) override {
    *cookie = 41;
    Added.push_back(*cookie);
    return S_OK;
  }
  HRESULT RemoveApplication(DWORD cookie) override {
    Removed.push_back(cookie);
    return S_OK;
  }
  HRESULT CreateDebugDocumentHelper(IUnknown*, IDebugDocumentHelper**) override { return E_NOTIMPL; }

private:
  ComPtr<TFakeDebugApplication> application_;
};

// Registers a process debug manager over `application` in this process for as long as it
// lives; counts how often the class was created.
class TFakeDebugManagerRegistration {
public:
  static constexpr CLSID kClsid = MakeGuid("{1E30A1C0-0965-11D4-8984-00C04F68D1E8}");

  explicit TFakeDebugManagerRegistration(ComPtr<TFakeDebugApplication> application)
      : manager_(MakeComObject<TFakeProcessDebugManager>(std::move(application))),
        factory_(MakeComObject<TFactory>(this)) {
    // Done last, because from here on the class can be created and `CreateInstance` relies on
    // `manager_` and `Created`. REGCLS_MULTIPLEUSE lets one registration serve repeated creations
    // until it is revoked.
    CoRegisterClassObject(kClsid, factory_.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_);
  }
  // The body runs before the members are destroyed, so the class is withdrawn while the factory
  // and manager still exist.
  ~TFakeDebugManagerRegistration() { CoRevokeClassObject(cookie_); }
  // A copy would revoke the same cookie a second time, and its factory would still count into the
  // original.
  TFakeDebugManagerRegistration(const TFakeDebugManagerRegistration&) = delete;
  TFakeDebugManagerRegistration& operator=(const TFakeDebugManagerRegistration&) = delete;

  TFakeProcessDebugManager& Manager() { return *manager_; }
  int Created = 0;

private:
  class TFactory : public TComObject<IClassFactory> {
  public:
    explicit TFactory(TFakeDebugManagerRegistration* owner) : owner_(owner) {}
    // Creates nothing: each request is a query on the one manager, and the outer object is
    // ignored. The count goes up first, so a request for an interface the manager lacks is counted
    // too.
    HRESULT CreateInstance(IUnknown*, REFIID iid, void** object) override {
      ++owner_->Created;
      return owner_->manager_->QueryInterface(iid, object);
    }
    HRESULT LockServer(bool) override { return S_OK; }

  private:
    // Not owning, as the registration holds the factory. A factory reference kept longer than the
    // registration must not be used to create objects.
    TFakeDebugManagerRegistration* owner_;
  };

  ComPtr<TFakeProcessDebugManager> manager_;
  ComPtr<TFactory> factory_;
  DWORD cookie_ = 0;
};

}  // namespace qv::test
