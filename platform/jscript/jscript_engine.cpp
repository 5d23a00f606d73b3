#include "platform/jscript/jscript_engine.h"

#include <duktape.h>
#include <setjmp.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/cat_register.h"
#include "platform/com/class_registration.h"
#include "platform/com/dispatch_ex.h"
#include "platform/com/error_info.h"
#include "platform/com/guid.h"
#include "platform/com/typelib/type_desc.h"
#include "platform/com/typelib/type_info.h"
#include "platform/com/variant.h"
#include "platform/jscript/duktape_hooks.h"
#include "platform/jscript/jscript_messages.h"
#include "platform/registry/registry.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/thread_stack.h"

namespace qv {

// Identifies the dispatch objects of an engine, so that a script value that went out to the
// host comes back as the same value.
struct IJScriptValue : IUnknown {
  static constexpr GUID kIID = MakeGuid("{0C3E6F51-9B2A-4D7E-8E13-6A4F2B9D7C05}");
  using Inherited = IUnknown;
  virtual TJScriptEngine::TImpl* Owner() = 0;
  // The reference id of the value in the owner's heap; 0 for the global and item dispatches.
  virtual int Ref() = 0;

protected:
  ~IJScriptValue() = default;
};

namespace {

constexpr char kRefsKey[] =
    "\xFF"
    "qvRefs";
constexpr char kHelpersKey[] =
    "\xFF"
    "qvHelpers";
constexpr char kDispatchKey[] =
    "\xFF"
    "qvDispatch";
constexpr char kDispIdKey[] =
    "\xFF"
    "qvDispId";
constexpr char kProxyKey[] =
    "\xFF"
    "qvProxy";
constexpr char kFlagsKey[] =
    "\xFF"
    "qvFlags";
constexpr char kSourceName[] = "qvjs:";
constexpr std::size_t kDefaultMemoryLimit = std::size_t{256} << 20;
// Machine stack kept free below the deepest native call the engine makes.
constexpr std::size_t kStackReserve = std::size_t{256} << 10;
// Runs nested through host calls (script -> host -> script ...) stop here, well before the
// interpreter's own limit of nested native calls, which it enforces by throwing past them.
constexpr int kMaxRunDepth = 150;
// How often a running script asks its site whether to go on.
constexpr std::chrono::milliseconds kPollInterval{100};
constexpr const char* kRuntimeSource = "JScript runtime error";
constexpr const char* kCompileSource = "JScript compilation error";

std::string ItemKey(std::string_view name) {
  std::string key(name);
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return key;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) { return ItemKey(a) == ItemKey(b); }

// The lowest stack address this thread's native calls may reach.
const char* StackFloor() {
  thread_local const char* floor = [] {
    TThreadStack stack;
    if (!ThisThreadStack(stack)) return static_cast<const char*>(nullptr);
    const auto* base = reinterpret_cast<const char*>(stack.Low);
    if (stack.High - stack.Low <= 2 * kStackReserve) return base;
    return base + kStackReserve;
  }();
  return floor;
}

bool StackLow() {
  // The frame's address, not a local's: under AddressSanitizer locals may live on a heap stack.
  const char* here = static_cast<const char*>(__builtin_frame_address(0));
  const char* floor = StackFloor();
  return floor != nullptr && here < floor;
}

// The names of the functions a text declares at its outermost level. Strings, comments and
// regular expressions are skipped; a name found here that is no declaration is filtered out
// when the text runs (typeof), so the scan may find too much but never too little.
std::vector<std::string> DeclaredFunctions(std::string_view code) {
  std::vector<std::string> names;
  int depth = 0;
  char previous = ';';  // the last significant character, for telling a regular expression from a division
  auto is_ident = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
  };
  std::size_t i = 0;
  const std::size_t n = code.size();
  std::string last_word;
  while (i < n) {
    const char c = code[i];
    if (c == '/' && i + 1 < n && code[i + 1] == '/') {
      while (i < n && code[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && code[i + 1] == '*') {
      const std::size_t end = code.find("*/", i + 2);
      i = end == std::string_view::npos ? n : end + 2;
      continue;
    }
    if (c == '"' || c == '\'' || c == '`') {
      ++i;
      while (i < n && code[i] != c) i += code[i] == '\\' ? 2 : 1;
      ++i;
      previous = 'a';
      continue;
    }
    if (c == '/' && std::string_view("(,=:[!&|?{};+-*%<>~^").find(previous) != std::string_view::npos) {
      ++i;
      bool in_class = false;
      while (i < n && code[i] != '\n' && (code[i] != '/' || in_class)) {
        if (code[i] == '\\')
          ++i;
        else if (code[i] == '[')
          in_class = true;
        else if (code[i] == ']')
          in_class = false;
        ++i;
      }
      ++i;
      previous = 'a';
      continue;
    }
    if (is_ident(c)) {
      const std::size_t start = i;
      while (i < n && is_ident(code[i])) ++i;
      const std::string_view word = code.substr(start, i - start);
      if (depth == 0 && last_word == "function" && !(word[0] >= '0' && word[0] <= '9')) names.emplace_back(word);
      last_word = std::string(word);
      previous = (word == "return" || word == "typeof") ? '(' : 'a';
      continue;
    }
    if (c == '{') ++depth;
    if (c == '}' && depth > 0) --depth;
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
      previous = c;
      last_word.clear();
    }
    ++i;
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// What an error of a script was: its code, text and place.
struct TScriptError {
  HRESULT Code = S_OK;
  std::string Description;
  const char* Source = kRuntimeSource;
  int SourceIndex = -1;  // the parsed text it happened in, when known
  long Line = 0;         // 1-based line in that text; 0 when not known
};

class TJScriptError : public TComObject<IActiveScriptError> {
public:
  TJScriptError(TScriptError error, DWORD cookie, ULONG line, std::string line_text)
      : error_(std::move(error)), cookie_(cookie), line_(line), line_text_(std::move(line_text)) {}

  HRESULT GetExceptionInfo(EXCEPINFO* info) override {
    if (info == nullptr) return E_POINTER;
    *info = EXCEPINFO();
    info->bstrSource = BSTR(error_.Source);
    info->bstrDescription = BSTR(error_.Description);
    info->scode = error_.Code;
    return S_OK;
  }
  HRESULT GetSourcePosition(DWORD* cookie, ULONG* line, std::int32_t* character) override {
    if (cookie != nullptr) *cookie = cookie_;
    if (line != nullptr) *line = line_;
    // The interpreter reports lines only.
    if (character != nullptr) *character = 0;
    return S_OK;
  }
  HRESULT GetSourceLineText(BSTR* line) override {
    if (line == nullptr) return E_POINTER;
    *line = BSTR(line_text_);
    return S_OK;
  }

private:
  TScriptError error_;
  DWORD cookie_;
  ULONG line_;
  std::string line_text_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The engine's state, shared with the dispatch objects it hands out (which may outlive Close).

class TJScriptEngine::TImpl {
public:
  struct TNamedItem {
    std::string Name;
    DWORD Flags = 0;
    ComPtr<IDispatch> Object;
  };
  struct TSource {
    DWORD Cookie = 0;
    ULONG StartingLine = 0;
    std::string Text;
  };
  struct TPending {
    int Function = 0;     // reference of the compiled text
    std::string ItemKey;  // empty for text without an item
    bool Expression = false;
  };
  // What a bare name resolved to: a visible item, or a member of a global-members item.
  struct TResolved {
    std::size_t Item = 0;
    bool IsMember = false;
    DISPID Member = DISPID_UNKNOWN;
  };

  duk_context* ctx = nullptr;
  bool broken = false;
  std::size_t used = 0;
  std::size_t limit = kDefaultMemoryLimit;
  sigjmp_buf* fatal_target = nullptr;
  std::string native_error;
  int run_depth = 0;
  // A stop asked for (InterruptScriptThread, from any thread) and the stop under way: once
  // the executor is told to stop it is told so at every check until the outermost run ends.
  std::atomic<bool> stop_requested{false};
  bool stopping = false;
  std::chrono::steady_clock::time_point next_poll{};
  int next_ref = 0;
  ComPtr<IActiveScriptSite> site;
  SCRIPTSTATE state = SCRIPTSTATE_UNINITIALIZED;
  std::vector<TNamedItem> items;
  struct TCodeItem {
    int Ref = 0;            // reference of the item's table of functions
    void* Table = nullptr;  // the table itself (kept alive by the reference)
  };
  std::map<std::string, TCodeItem> code_items;  // by upper-cased item name
  std::vector<TSource> sources;
  std::vector<TPending> pending;
  std::unordered_map<std::string, TResolved> resolved;
  std::unordered_map<void*, IDispatch*> host_objects;    // proxy -> host object (the proxy's target holds it)
  std::unordered_map<IUnknown*, void*> host_identities;  // identity of a host object -> its proxy
  std::unordered_map<void*, void*> member_refs;          // proxy of a member reference -> its target
  std::weak_ptr<TImpl> self;
  bool destroying = false;

  ~TImpl() { DestroyHeap(); }

  // ---- heap and protection -------------------------------------------------------------

  static void* Alloc(void* udata, duk_size_t size) {
    auto* impl = static_cast<TImpl*>(udata);
    if (size == 0) return nullptr;
    if (size > impl->limit || impl->used > impl->limit - size) return nullptr;
    auto* block = static_cast<std::max_align_t*>(std::malloc(size + sizeof(std::max_align_t)));
    if (block == nullptr) return nullptr;
    *reinterpret_cast<std::size_t*>(block) = size;
    impl->used += size;
    return block + 1;
  }
  static void Free(void* udata, void* ptr) {
    if (ptr == nullptr) return;
    auto* impl = static_cast<TImpl*>(udata);
    auto* block = static_cast<std::max_align_t*>(ptr) - 1;
    impl->used -= *reinterpret_cast<std::size_t*>(block);
    std::free(block);
  }
  static void* Realloc(void* udata, void* ptr, duk_size_t size) {
    if (ptr == nullptr) return Alloc(udata, size);
    if (size == 0) {
      Free(udata, ptr);
      return nullptr;
    }
    auto* impl = static_cast<TImpl*>(udata);
    auto* block = static_cast<std::max_align_t*>(ptr) - 1;
    const std::size_t old = *reinterpret_cast<std::size_t*>(block);
    if (size > old && (size - old > impl->limit || impl->used > impl->limit - (size - old))) return nullptr;
    auto* grown = static_cast<std::max_align_t*>(std::realloc(block, size + sizeof(std::max_align_t)));
    if (grown == nullptr) return nullptr;
    *reinterpret_cast<std::size_t*>(grown) = size;
    impl->used = impl->used - old + size;
    return grown + 1;
  }
  // A fatal failure of the interpreter: the heap cannot be used any more. Control goes back to
  // the engine call that entered the interpreter, which marks the engine failed.
  static void Fatal(void* udata, const char* /*message*/) {
    auto* impl = static_cast<TImpl*>(udata);
    if (impl != nullptr && impl->fatal_target != nullptr) siglongjmp(*impl->fatal_target, 1);
    // Every entry into the interpreter sets a target; reaching here is a programming error.
    std::abort();
  }
  static TImpl& Of(duk_context* ctx) {
    duk_memory_functions functions;
    duk_get_memory_functions(ctx, &functions);
    return *static_cast<TImpl*>(functions.udata);
  }

  bool Alive() const noexcept { return ctx != nullptr && !broken && !destroying; }

  // The executor's time-out check (duktape_hooks.h): whether the running script must stop.
  // The site's QueryContinue is asked at most every kPollInterval.
  static int ExecutionCheck(void* udata) {
    auto* impl = static_cast<TImpl*>(udata);
    if (impl->run_depth == 0) return 0;
    if (impl->stopping) return 1;
    if (impl->stop_requested.exchange(false)) {
      impl->stopping = true;
      return 1;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now < impl->next_poll || !impl->site) return 0;
    impl->next_poll = now + kPollInterval;
    ComPtr<IActiveScriptSiteInterruptPoll> poll;
    if (SUCCEEDED(
            impl->site->QueryInterface(IActiveScriptSiteInterruptPoll::kIID, reinterpret_cast<void**>(poll.Put()))) &&
        poll && poll->QueryContinue() == S_FALSE)
      impl->stopping = true;
    return impl->stopping ? 1 : 0;
  }

  // Runs `function` in a protected call, with fatal failures caught. False when the engine
  // failed on the way (it is then marked failed); else *rc is the protected call's answer and
  // the stack holds `nrets` values.
  bool Guarded(duk_safe_call_function function, void* udata, duk_idx_t nargs, duk_idx_t nrets, duk_int_t* rc) {
    if (!Alive()) return false;
    sigjmp_buf here;
    sigjmp_buf* volatile previous = fatal_target;
    fatal_target = &here;
    if (sigsetjmp(here, 0) != 0) {
      fatal_target = previous;
      broken = true;
      return false;
    }
    *rc = duk_safe_call(ctx, function, udata, nargs, nrets);
    fatal_target = previous;
    return true;
  }

  template <class F>
  struct TBody {
    TImpl* Impl;
    F* Body;
  };
  template <class F>
  static duk_ret_t Trampoline(duk_context* ctx, void* udata) {
    auto* call = static_cast<TBody<F>*>(udata);
    bool failed = false;
    try {
      (*call->Body)(ctx);
    } catch (const std::exception& e) {
      call->Impl->native_error = e.what();
      failed = true;
    } catch (...) {
      call->Impl->native_error = "unknown failure";
      failed = true;
    }
    // The error is thrown once this frame is gone, so no C++ frame is jumped over.
    return failed ? DUK_RET_ERROR : 0;
  }

  // Runs `body(ctx)` protected from the interpreter's errors. S_OK when it ran through; else
  // `error` tells what went wrong and its code is the answer.
  template <class F>
  HRESULT Protected(F&& body, TScriptError& error) {
    if (!Alive()) {
      error = EngineFailedError();
      return error.Code;
    }
    native_error.clear();
    TBody<std::remove_reference_t<F>> call{this, &body};
    duk_int_t rc = 0;
    if (!Guarded(&Trampoline<std::remove_reference_t<F>>, &call, 0, 1, &rc)) {
      error = EngineFailedError();
      return error.Code;
    }
    if (rc == DUK_EXEC_SUCCESS) {
      duk_pop(ctx);
      return S_OK;
    }
    error = DescribeTopError();
    return error.Code;
  }

  static TScriptError OutOfStackError() {
    TScriptError error;
    error.Code = JSCRIPT_E_OUTOFSTACK;
    error.Description = JScriptMessage(JSCRIPT_E_OUTOFSTACK);
    return error;
  }
  static TScriptError EngineFailedError() {
    TScriptError error;
    error.Code = JSCRIPT_E_ENGINEFAILED;
    error.Description = JScriptMessage(JSCRIPT_E_ENGINEFAILED);
    return error;
  }

  // The error value on top of the stack as a script error; pops it.
  TScriptError DescribeTopError() {
    struct TRead {
      std::string Name, Message, FileName;
      double Number = NAN, Line = 0;
      bool IsObject = false;
    } read;
    duk_int_t rc = 0;
    // The error value is the reading call's one argument (left on top).
    const bool read_ok = Guarded(
        [](duk_context* c, void* udata) -> duk_ret_t {
          auto* r = static_cast<TRead*>(udata);
          // A safe call sees its caller's whole frame: the argument is the top value.
          const duk_idx_t e = duk_get_top_index(c);
          r->IsObject = duk_is_object(c, e) != 0;
          if (r->IsObject) {
            duk_get_prop_literal(c, e, "name");
            if (duk_is_string(c, -1)) r->Name = duk_get_string(c, -1);
            duk_get_prop_literal(c, e, "message");
            if (duk_is_string(c, -1)) r->Message = duk_get_string(c, -1);
            duk_get_prop_literal(c, e, "number");
            if (duk_is_number(c, -1)) r->Number = duk_get_number(c, -1);
            duk_get_prop_literal(c, e, "lineNumber");
            if (duk_is_number(c, -1)) r->Line = duk_get_number(c, -1);
            duk_get_prop_literal(c, e, "fileName");
            if (duk_is_string(c, -1)) r->FileName = duk_get_string(c, -1);
          } else {
            r->Message = duk_safe_to_string(c, e);
          }
          return 0;
        },
        &read, 1, 1, &rc);
    if (!read_ok) return EngineFailedError();
    duk_pop(ctx);  // the reading call's result
    TScriptError error;
    if (rc != DUK_EXEC_SUCCESS) {
      error.Code = JSCRIPT_E_THROWN;
      error.Description = JScriptMessage(JSCRIPT_E_THROWN);
      return error;
    }
    // A C++ failure inside a protected call comes back as a bare error; its own text is kept.
    if (!native_error.empty()) read.Message = native_error;
    // The script may have set `lineNumber` and `number` to anything: only a line that can be
    // one counts, and only a number that is a failure code is kept as the code.
    error.Line = read.Line >= 1 && read.Line <= 2147483647.0 ? static_cast<long>(read.Line) : 0;
    const bool failure_number =
        read.Number >= -2147483648.0 && read.Number <= 4294967295.0 &&
        FAILED(static_cast<HRESULT>(static_cast<std::uint32_t>(static_cast<std::int64_t>(read.Number))));
    if (read.FileName.rfind(kSourceName, 0) == 0) error.SourceIndex = std::atoi(read.FileName.c_str() + 5);
    auto table = [&](HRESULT code, std::string_view argument = {}) {
      error.Code = code;
      error.Description = JScriptMessage(code, argument);
    };
    auto own = [&](HRESULT code) {
      error.Code = code;
      error.Description = read.Message.empty() ? JScriptMessage(code) : read.Message;
    };
    const std::string& m = read.Message;
    if (stopping) {
      // Asked to stop: whatever the script did on its way out, the run ends as a stop.
      error.Code = SCRIPT_E_STOPPED;
      error.Description = SCRIPT_STOPPED_TEXT;
      return error;
    }
    if (m == "alloc failed") {
      table(JSCRIPT_E_OUTOFMEMORY);
    } else if (failure_number) {
      error.Code = static_cast<HRESULT>(static_cast<std::uint32_t>(static_cast<std::int64_t>(read.Number)));
      error.Description = m.empty() ? JScriptMessage(error.Code) : m;
    } else if (!read.IsObject) {
      own(JSCRIPT_E_THROWN);
    } else if (read.Name == "SyntaxError") {
      table(JSCRIPT_E_SYNTAX);
      error.Source = kCompileSource;
    } else if (read.Name == "ReferenceError") {
      const std::size_t open = m.find('\'');
      const std::size_t close = m.rfind('\'');
      if (m.find("undefined") != std::string::npos && open != std::string::npos && close > open)
        table(JSCRIPT_E_UNDEFINED, std::string_view(m).substr(open + 1, close - open - 1));
      else
        own(JSCRIPT_E_UNDEFINED);
    } else if (read.Name == "TypeError") {
      if (m.find("not callable") != std::string::npos)
        table(JSCRIPT_E_FUNCTIONEXPECTED);
      else if (m.find("cannot read property") != std::string::npos ||
               m.find("invalid base value") != std::string::npos || m.find("not object coercible") != std::string::npos)
        table(JSCRIPT_E_OBJECTEXPECTED);
      else
        own(JSCRIPT_E_TYPEMISMATCH);
    } else if (read.Name == "RangeError") {
      if (m.find("alloc") != std::string::npos)
        table(JSCRIPT_E_OUTOFMEMORY);
      else if (m.find("stack") != std::string::npos || m.find("recursion") != std::string::npos)
        table(JSCRIPT_E_OUTOFSTACK);
      else
        own(JSCRIPT_E_INVALIDCALL);
    } else {
      own(JSCRIPT_E_THROWN);
    }
    return error;
  }
  bool CreateHeap() {
    if (ctx != nullptr) return !broken;
    static const bool installed = (qv_duk_set_exec_timeout_check(&ExecutionCheck), true);
    (void)installed;
    ctx = duk_create_heap(&Alloc, &Realloc, &Free, this, &Fatal);
    if (ctx == nullptr) return false;
    TScriptError error;
    return SUCCEEDED(Protected([this](duk_context* c) { SetUpHeap(c); }, error));
  }
  void DestroyHeap() noexcept {
    if (ctx == nullptr) return;
    if (!broken) {
      destroying = true;
      sigjmp_buf here;
      fatal_target = &here;
      if (sigsetjmp(here, 0) == 0) duk_destroy_heap(ctx);
      fatal_target = nullptr;
    }
    // A heap that failed is left as it is: freeing it could fail again.
    ctx = nullptr;
    destroying = false;
    host_objects.clear();
    host_identities.clear();
    member_refs.clear();
  }

  void SetUpHeap(duk_context* c);

  // ---- references: values of the heap that objects outside it hold ---------------------

  int AddRef(duk_context* c, duk_idx_t index) {
    index = duk_normalize_index(c, index);
    const int ref = ++next_ref;
    duk_push_heap_stash(c);
    duk_get_prop_literal(c, -1, kRefsKey);
    duk_dup(c, index);
    duk_put_prop_index(c, -2, static_cast<duk_uarridx_t>(ref));
    duk_pop_2(c);
    return ref;
  }
  void PushRef(duk_context* c, int ref) {
    duk_push_heap_stash(c);
    duk_get_prop_literal(c, -1, kRefsKey);
    duk_get_prop_index(c, -1, static_cast<duk_uarridx_t>(ref));
    duk_replace(c, -3);
    duk_pop(c);
  }
  void ReleaseRef(int ref) noexcept {
    if (!Alive() || ref == 0) return;
    TScriptError ignored;
    try {
      Protected(
          [ref](duk_context* c) {
            duk_push_heap_stash(c);
            duk_get_prop_literal(c, -1, kRefsKey);
            duk_del_prop_index(c, -1, static_cast<duk_uarridx_t>(ref));
            duk_pop_2(c);
          },
          ignored);
    } catch (...) {
      // Releasing a value can only fail when the engine failed; the heap then goes as a whole.
    }
  }
  void PushHelper(duk_context* c, const char* name) {
    duk_push_heap_stash(c);
    duk_get_prop_literal(c, -1, kHelpersKey);
    duk_get_prop_string(c, -1, name);
    duk_replace(c, -3);
    duk_pop(c);
  }

  // ---- values ------------------------------------------------------------------------

  void PushVariant(duk_context* c, const Variant& value);
  Variant ToVariant(duk_context* c, duk_idx_t index);
  void PushHostObject(duk_context* c, IDispatch* object);

  // ---- names ------------------------------------------------------------------------

  IDispatch* ItemObject(std::size_t index) {
    TNamedItem& item = items[index];
    if (item.Object || !site) return item.Object.Get();
    ComPtr<IUnknown> unknown;
    if (FAILED(site->GetItemInfo(BSTR(item.Name), SCRIPTINFO_IUNKNOWN, unknown.Put(), nullptr)) || !unknown)
      return nullptr;
    ComPtr<IDispatch> object;
    if (FAILED(unknown->QueryInterface(IDispatch::kIID, reinterpret_cast<void**>(object.Put())))) return nullptr;
    item.Object = object;
    return item.Object.Get();
  }
  const TResolved* Resolve(const std::string& name) {
    if (const auto it = resolved.find(name); it != resolved.end()) return &it->second;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if ((items[i].Flags & SCRIPTITEM_ISVISIBLE) == 0 || items[i].Name != name) continue;
      if (ItemObject(i) == nullptr) continue;
      return &resolved.emplace(name, TResolved{i, false, DISPID_UNKNOWN}).first->second;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
      if ((items[i].Flags & SCRIPTITEM_GLOBALMEMBERS) == 0) continue;
      IDispatch* object = ItemObject(i);
      if (object == nullptr) continue;
      DISPID id = DISPID_UNKNOWN;
      if (object->GetIDsOfNames(GUID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id) == S_OK)
        return &resolved.emplace(name, TResolved{i, true, id}).first->second;
    }
    return nullptr;
  }

  // ---- running ----------------------------------------------------------------------

  // Reports `error` to the site (outermost runs only) and answers the code a caller gets.
  HRESULT Report(const TScriptError& error, EXCEPINFO* excep_info, bool reported_code) {
    if (excep_info != nullptr) {
      *excep_info = EXCEPINFO();
      excep_info->bstrSource = BSTR(error.Source);
      excep_info->bstrDescription = BSTR(error.Description);
      excep_info->scode = error.Code;
    }
    if (run_depth == 0 && site) {
      DWORD cookie = 0;
      ULONG line = 0;
      std::string text;
      if (error.SourceIndex >= 0 && static_cast<std::size_t>(error.SourceIndex) < sources.size()) {
        const TSource& source = sources[static_cast<std::size_t>(error.SourceIndex)];
        cookie = source.Cookie;
        const long line_in_text = std::max<long>(error.Line, 1) - 1;
        line = source.StartingLine + static_cast<ULONG>(line_in_text);
        std::size_t at = 0;
        for (long n = 0; n < line_in_text && at != std::string::npos; ++n) {
          at = source.Text.find('\n', at);
          if (at != std::string::npos) ++at;
        }
        if (at != std::string::npos) text = source.Text.substr(at, source.Text.find('\n', at) - at);
        if (!text.empty() && text.back() == '\r') text.pop_back();
      }
      ComPtr<TJScriptError> report = MakeComObject<TJScriptError>(error, cookie, line, std::move(text));
      site->OnScriptError(report.Get());
      if (reported_code) return SCRIPT_E_REPORTED;
    }
    return excep_info != nullptr ? DISP_E_EXCEPTION : error.Code;
  }

  struct TRunBracket {
    TImpl& Impl;
    bool Outer;
    explicit TRunBracket(TImpl& impl) : Impl(impl), Outer(impl.run_depth == 0) {
      if (Outer) {
        Impl.stopping = false;
        Impl.stop_requested = false;
        Impl.next_poll = std::chrono::steady_clock::now() + kPollInterval;
      }
      if (Outer && Impl.site) Impl.site->OnEnterScript();
      ++Impl.run_depth;
    }
    ~TRunBracket() {
      --Impl.run_depth;
      if (Outer) {
        Impl.stopping = false;
        Impl.stop_requested = false;
      }
      if (Outer && Impl.site) Impl.site->OnLeaveScript();
      // A Close that came while the script ran frees the heap once no script runs on it.
      if (Outer && Impl.state == SCRIPTSTATE_CLOSED) Impl.DestroyHeap();
    }
    TRunBracket(const TRunBracket&) = delete;
    TRunBracket& operator=(const TRunBracket&) = delete;
  };

  // Runs one compiled text: its functions join its item's (or, without an item, the global
  // object); an expression's value goes to `result`.
  HRESULT RunPending(const TPending& run, Variant* result, TScriptError& error) {
    Variant value;
    HRESULT hr = S_OK;
    {
      TRunBracket bracket(*this);
      if (run_depth > kMaxRunDepth) {
        error = OutOfStackError();
        return error.Code;
      }
      hr = Protected(
          [&](duk_context* c) {
            if (StackLow()) duk_error(c, DUK_ERR_RANGE_ERROR, "native stack limit");
            PushRef(c, run.Function);
            PushHelper(c, "items");
            // The item's functions so far are names of its later texts.
            if (run.ItemKey.empty())
              duk_push_bare_object(c);
            else
              duk_push_heapptr(c, code_items.at(run.ItemKey).Table);
            duk_call(c, 2);
            if (run.Expression) {
              value = ToVariant(c, -1);
            } else if (duk_is_object(c, -1)) {
              // Copy the declared functions into the item's table (or the global object).
              if (run.ItemKey.empty()) {
                duk_push_global_object(c);
              } else {
                duk_push_heapptr(c, code_items.at(run.ItemKey).Table);
              }
              duk_enum(c, -2, DUK_ENUM_OWN_PROPERTIES_ONLY);
              while (duk_next(c, -1, 1)) {
                if (duk_is_function(c, -1)) {
                  duk_put_prop(c, -4);
                } else {
                  duk_pop_2(c);
                }
              }
              duk_pop_2(c);
            }
            duk_pop(c);
          },
          error);
    }
    if (SUCCEEDED(hr) && result != nullptr) *result = std::move(value);
    return hr;
  }
};

// ---------------------------------------------------------------------------------------------
// Native functions: traps of host objects and of the items scope, host methods, finalizers.
//
// The interpreter reports errors by jumping over the frames of native functions, which must
// hold no C++ object when it does. So each native function does its C++ work in a helper that
// returns before anything is thrown: the helper answers a result count or kThrow with the error
// value pushed.

namespace {

constexpr duk_ret_t kThrow = -1000;
using TNativeBody = duk_ret_t (*)(duk_context*, TJScriptEngine::TImpl&);

duk_ret_t RunNativeBody(duk_context* ctx, TNativeBody body) {
  TJScriptEngine::TImpl& impl = TJScriptEngine::TImpl::Of(ctx);
  try {
    if (StackLow()) {
      duk_push_error_object(ctx, DUK_ERR_RANGE_ERROR, "native stack limit");
      return kThrow;
    }
    return body(ctx, impl);
  } catch (const std::exception& e) {
    duk_push_error_object(ctx, DUK_ERR_ERROR, "%s", e.what());
    return kThrow;
  }
}

template <TNativeBody Body>
duk_ret_t Native(duk_context* ctx) {
  const duk_ret_t rc = RunNativeBody(ctx, Body);
  if (rc == kThrow) return duk_throw(ctx);
  return rc;
}

// Pushes an error for a failed call of a host member: its code as `number`, its text as message.
void PushHostError(duk_context* ctx, HRESULT hr, const EXCEPINFO& info, const std::string& name) {
  HRESULT code = hr;
  std::string text;
  if (hr == DISP_E_EXCEPTION) {
    code = info.scode != 0 ? info.scode : E_FAIL;
    text = info.bstrDescription.str();
  } else if (hr == DISP_E_MEMBERNOTFOUND || hr == DISP_E_UNKNOWNNAME) {
    code = JSCRIPT_E_NOMEMBER;
  } else if (hr == DISP_E_TYPEMISMATCH) {
    code = JSCRIPT_E_TYPEMISMATCH;
  } else if (hr == DISP_E_BADPARAMCOUNT || hr == DISP_E_PARAMNOTOPTIONAL) {
    code = JSCRIPT_E_INVALIDCALL;
  }
  if (text.empty()) text = JScriptMessage(code, name);
  if (text.empty()) text = "The call of '" + name + "' failed (" + std::to_string(static_cast<std::uint32_t>(hr)) + ")";
  duk_push_error_object(ctx, DUK_ERR_ERROR, "%s", text.c_str());
  duk_push_number(ctx, static_cast<double>(static_cast<std::uint32_t>(code)));
  duk_put_prop_literal(ctx, -2, "number");
  duk_dup(ctx, -1);
  duk_get_prop_literal(ctx, -1, "message");
  duk_put_prop_literal(ctx, -3, "description");
  duk_pop(ctx);
}

// Pushes a value a host call answered. One that scripts cannot hold becomes the error to throw,
// pushed for the caller: a throw from here would jump over the caller's Variant.
duk_ret_t PushHostValue(duk_context* ctx, TJScriptEngine::TImpl& impl, const Variant& raw) {
  const Variant& value = raw.Deref();
  HRESULT problem = S_OK;
  if (value.IsArray()) {
    problem = JSCRIPT_E_TYPEMISMATCH;
  } else if ((value.vt() == VT_UNKNOWN || value.vt() == VT_DISPATCH) && value.punkVal() != nullptr) {
    ComPtr<IDispatch> object;
    if (FAILED(value.punkVal()->QueryInterface(IDispatch::kIID, reinterpret_cast<void**>(object.Put()))) || !object)
      problem = JSCRIPT_E_NOTOBJECT;
  }
  if (problem != S_OK) {
    duk_push_error_object(ctx, DUK_ERR_TYPE_ERROR, "%s", JScriptMessage(problem).c_str());
    return kThrow;
  }
  impl.PushVariant(ctx, raw);
  return 1;
}

// Calls member `id` of a host object; arguments are the values from `first` to the stack top.
HRESULT CallHost(duk_context* ctx, TJScriptEngine::TImpl& impl, IDispatch* object, DISPID id, WORD flags,
                 duk_idx_t first, Variant& result, EXCEPINFO& info) {
  const duk_idx_t top = duk_get_top(ctx);
  std::vector<Variant> args;
  args.reserve(static_cast<std::size_t>(std::max<duk_idx_t>(top - first, 0)));
  for (duk_idx_t i = top - 1; i >= first; --i) args.push_back(impl.ToVariant(ctx, i));
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
  if ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0) {
    params.rgdispidNamedArgs = &put;
    params.cNamedArgs = 1;
  }
  ComPtr<IDispatchEx> ex;
  if (SUCCEEDED(object->QueryInterface(IDispatchEx::kIID, reinterpret_cast<void**>(ex.Put()))))
    return ex->InvokeEx(id, LOCALE_USER_DEFAULT, flags, &params, &result, &info, nullptr);
  return object->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result, &info, nullptr);
}

// Reads member `id` of a host object as a property without arguments.
HRESULT GetHostProperty(IDispatch* object, DISPID id, Variant& value, EXCEPINFO& info) {
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  ComPtr<IDispatchEx> ex;
  if (SUCCEEDED(object->QueryInterface(IDispatchEx::kIID, reinterpret_cast<void**>(ex.Put()))))
    return ex->InvokeEx(id, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &value, &info, nullptr);
  return object->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &value, &info, nullptr);
}

// Whether a failed property read says that the member is a method.
bool LooksLikeMethod(HRESULT hr) {
  return hr == DISP_E_MEMBERNOTFOUND || hr == DISP_E_BADPARAMCOUNT || hr == DISP_E_PARAMNOTOPTIONAL ||
         hr == DISP_E_TYPEMISMATCH;
}

IDispatch* HostOfTarget(duk_context* ctx, duk_idx_t target) {
  duk_get_prop_literal(ctx, target, kDispatchKey);
  auto* object = static_cast<IDispatch*>(duk_get_pointer(ctx, -1));
  duk_pop(ctx);
  return object;
}

// Whether member `id` is a method (called when it is named) rather than a property: from the
// object's type information, else from IDispatchEx; nothing when neither tells.
std::optional<bool> IsMethod(IDispatch* object, DISPID id) {
  UINT count = 0;
  ComPtr<ITypeInfo> type;
  if (SUCCEEDED(object->GetTypeInfoCount(&count)) && count > 0 &&
      SUCCEEDED(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, type.Put())) && type) {
    const TYPEATTR* attr = nullptr;
    if (SUCCEEDED(type->GetTypeAttr(&attr)) && attr != nullptr) {
      std::optional<bool> answer;
      for (UINT i = 0; i < attr->cFuncs && !answer; ++i) {
        const FUNCDESC* desc = nullptr;
        if (FAILED(type->GetFuncDesc(i, &desc)) || desc == nullptr) continue;
        if (desc->memid == id) answer = desc->invkind == INVOKE_FUNC;
        type->ReleaseFuncDesc(desc);
      }
      const bool has_vars = attr->cVars > 0;
      type->ReleaseTypeAttr(attr);
      if (answer) return answer;
      if (has_vars) return false;
    }
  }
  ComPtr<IDispatchEx> ex;
  if (SUCCEEDED(object->QueryInterface(IDispatchEx::kIID, reinterpret_cast<void**>(ex.Put())))) {
    DWORD properties = 0;
    if (SUCCEEDED(ex->GetMemberProperties(id, fdexPropCanGet | fdexPropCanCall, &properties))) {
      if ((properties & fdexPropCanGet) != 0) return false;
      if ((properties & fdexPropCanCall) != 0) return true;
    }
  }
  return std::nullopt;
}

// Pushes the function that holds a host member: the function called, or the target of the
// member reference called.
void PushMemberFunction(duk_context* ctx, TJScriptEngine::TImpl& impl) {
  duk_push_current_function(ctx);
  if (const auto it = impl.member_refs.find(duk_get_heapptr(ctx, -1)); it != impl.member_refs.end()) {
    duk_pop(ctx);
    duk_push_heapptr(ctx, it->second);
  }
}

duk_ret_t HostMethodBody(duk_context* ctx, TJScriptEngine::TImpl& impl) {
  PushMemberFunction(ctx, impl);
  duk_get_prop_literal(ctx, -1, kDispatchKey);
  auto* object = static_cast<IDispatch*>(duk_get_pointer(ctx, -1));
  duk_get_prop_literal(ctx, -2, kDispIdKey);
  const auto id = static_cast<DISPID>(duk_get_int(ctx, -1));
  duk_get_prop_literal(ctx, -3, kFlagsKey);
  const auto flags = static_cast<WORD>(duk_is_number(ctx, -1) ? duk_get_int(ctx, -1) : DISPATCH_METHOD);
  duk_pop_n(ctx, 4);
  if (object == nullptr) return 0;
  Variant result;
  EXCEPINFO info;
  const HRESULT hr = CallHost(ctx, impl, object, id, flags, 0, result, info);
  if (FAILED(hr)) {
    PushMemberFunction(ctx, impl);
    duk_get_prop_literal(ctx, -1, "name");
    const std::string name = duk_is_string(ctx, -1) ? duk_get_string(ctx, -1) : "";
    duk_pop_2(ctx);
    PushHostError(ctx, hr, info, name);
    return kThrow;
  }
  return PushHostValue(ctx, impl, result);
}

duk_ret_t ReleaseDispatchBody(duk_context* ctx, TJScriptEngine::TImpl& impl) {
  duk_get_prop_literal(ctx, 0, kDispatchKey);
  auto* object = static_cast<IDispatch*>(duk_get_pointer(ctx, -1));
  duk_pop(ctx);
  duk_get_prop_literal(ctx, 0, kProxyKey);
  void* proxy = duk_get_pointer(ctx, -1);
  duk_pop(ctx);
  if (object == nullptr) return 0;
  duk_push_pointer(ctx, nullptr);
  duk_put_prop_literal(ctx, 0, kDispatchKey);
  if (proxy != nullptr && impl.member_refs.erase(proxy) == 0) {
    impl.host_objects.erase(proxy);
    for (auto it = impl.host_identities.begin(); it != impl.host_identities.end(); ++it)
      if (it->second == proxy) {
        impl.host_identities.erase(it);
        break;
      }
  }
  object->Release();
  return 0;
}

// Pushes member `id` of `object` as a script sees `object.name`: a function for a method, the
// value for a property.
//
// When the object does not tell which it is, the member is pushed as a member reference: a call
// of it calls the member once (as a method or a property with arguments), and the property is
// read only when the value is used (converted, passed on, or asked for a member of its own).
duk_ret_t PushMember(duk_context* ctx, TJScriptEngine::TImpl& impl, IDispatch* object, DISPID id,
                     const std::string& name) {
  const std::optional<bool> method = IsMethod(object, id);
  if (method == false) {
    Variant value;
    EXCEPINFO info;
    const HRESULT hr = GetHostProperty(object, id, value, info);
    if (FAILED(hr)) {
      PushHostError(ctx, hr, info, name);
      return kThrow;
    }
    return PushHostValue(ctx, impl, value);
  }
  duk_push_c_function(ctx, &Native<HostMethodBody>, DUK_VARARGS);
  object->AddRef();
  duk_push_pointer(ctx, object);
  duk_put_prop_literal(ctx, -2, kDispatchKey);
  duk_push_int(ctx, id);
  duk_put_prop_literal(ctx, -2, kDispIdKey);
  duk_push_string(ctx, "name");
  duk_push_string(ctx, name.c_str());
  duk_def_prop(ctx, -3, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_FORCE);
  duk_push_c_function(ctx, &Native<ReleaseDispatchBody>, 1);
  duk_set_finalizer(ctx, -2);
  if (method.has_value()) return 1;
  duk_push_int(ctx, DISPATCH_METHOD | DISPATCH_PROPERTYGET);
  duk_put_prop_literal(ctx, -2, kFlagsKey);
  duk_dup(ctx, -1);
  impl.PushHelper(ctx, "memberHandler");
  duk_push_proxy(ctx, 0);
  void* proxy = duk_get_heapptr(ctx, -1);
  duk_push_pointer(ctx, proxy);
  duk_put_prop_literal(ctx, -3, kProxyKey);
  impl.member_refs[proxy] = duk_get_heapptr(ctx, -2);
  duk_remove(ctx, -2);
  return 1;
}

// The value of a member reference (argument 0: its target): the property read, or the target
// itself when the member is a method only.
duk_ret_t MemberValueBody(duk_context* ctx, TJScriptEngine::TImpl& impl) {
  IDispatch* object = HostOfTarget(ctx, 0);
  if (object == nullptr) return 0;
  duk_get_prop_literal(ctx, 0, kDispIdKey);
  const auto id = static_cast<DISPID>(duk_get_int(ctx, -1));
  duk_pop(ctx);
  Variant value;
  EXCEPINFO info;
  const HRESULT hr = GetHostProperty(object, id, value, info);
  if (SUCCEEDED(hr)) {
    return PushHostValue(ctx, impl, value);
  }
  if (LooksLikeMethod(hr)) {
    duk_dup(ctx, 0);
    return 1;
  }
  duk_get_prop_literal(ctx, 0, "name");
  const std::string name = duk_is_string(ctx, -1) ? duk_get_string(ctx, -1) : "";
  duk_pop(ctx);
  PushHostError(ctx, hr, info, name);
  return kThrow;
}

// Names a script may look up on any object without the host being asked.
bool IsProbeName(std::string_view name) {
  return name == "toString" || name == "valueOf" || name == "toJSON" || name == "constructor" || name == "then" ||
         name == "inspect" || name == "prototype";
}

// Proxy traps of host objects: get(target, key, receiver), set(target, key, value, receiver),
// has(target, key).
duk_ret_t HostGetBody(duk_context* ctx, TJScriptEngine::TImpl& impl) {
  IDispatch* object = HostOfTarget(ctx, 0);
  if (object == nullptr || duk_is_symbol(ctx, 1) || !duk_is_string(ctx, 1)) return 0;
  const std::string name = duk_get_string(ctx, 1);
  DISPID id = DISPID_UNKNOWN;
  if (object->GetIDsOfNames(GUID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id) != S_OK) {
    if (IsProbeName(name)) return 0;
    PushHostError(ctx, DISP_E_UNKNOWNNAME, EXCEPINFO(), name);
    return kThrow;
  }
  duk_set_top(ctx, 2);
  return PushMember(ctx, impl, object, id, name);
}

duk_ret_t HostSetBody(duk_context* ctx, TJScriptEngine::TImpl& impl) {
  IDispatch* object = HostOfTarget(ctx, 0);
  if (object == nullptr || !duk_is_string(ctx, 1)) return 0;
  const std::string name = duk_get_string(ctx, 1);
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = object->GetIDsOfNames(GUID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
  Variant ignored;
  EXCEPINFO info;
  if (hr == S_OK) {
    duk_set_top(ctx, 3);
    hr = CallHost(ctx, impl, object, id, DISPATCH_PROPERTYPUT, 2, ignored, info);
    if (hr == DISP_E_MEMBERNOTFOUND && duk_is_object(ctx, 2))
      hr = CallHost(ctx, impl, object, id, DISPATCH_PROPERTYPUTREF, 2, ignored, info);
  }
  if (FAILED(hr)) {
    PushHostError(ctx, hr, info, name);
    return kThrow;
  }
  duk_push_true(ctx);
  return 1;
}

duk_ret_t HostHasBody(duk_context* ctx, TJScriptEngine::TImpl& /*impl*/) {
  IDispatch* object = HostOfTarget(ctx, 0);
  bool found = false;
  if (object != nullptr && duk_is_string(ctx, 1) && !duk_is_symbol(ctx, 1)) {
    const std::string name = duk_get_string(ctx, 1);
    DISPID id = DISPID_UNKNOWN;
    found = object->GetIDsOfNames(GUID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id) == S_OK;
  }
  duk_push_boolean(ctx, found);
  return 1;
}

// Traps of the items scope, the object every text runs inside (`with`): a name the global
// object lacks is looked up among the named items.
bool GlobalHas(duk_context* ctx, const std::string& name) {
  duk_push_global_object(ctx);
  const bool found = duk_has_prop_string(ctx, -1, name.c_str()) != 0;
  duk_pop(ctx);
  return found;
}

// The parameters of the wrapper every text runs in: they are the wrapper's own, never an item's.
bool IsWrapperName(const std::string& name) { return name == "__qv_items__" || name == "__qv_item__"; }

duk_ret_t ItemsHasBody(duk_context* ctx, TJScriptEngine::TImpl& impl) {
  bool found = false;
  if (duk_is_string(ctx, 1) && !duk_is_symbol(ctx, 1)) {
    const std::string name = duk_get_string(ctx, 1);
    found = !IsWrapperName(name) && !GlobalHas(ctx, name) && impl.Resolve(name) != nullptr;
  }
  duk_push_boolean(ctx, found);
  return 1;
}

duk_ret_t ItemsGetBody(duk_context* ctx, TJScriptEngine::TImpl& impl) {
  if (!duk_is_string(ctx, 1) || duk_is_symbol(ctx, 1)) return 0;
  const std::string name = duk_get_string(ctx, 1);
  const TJScriptEngine::TImpl::TResolved* found = impl.Resolve(name);
  if (found == nullptr) return 0;
  const TJScriptEngine::TImpl::TResolved target = *found;
  IDispatch* object = impl.ItemObject(target.Item);
  if (object == nullptr) return 0;
  duk_set_top(ctx, 2);
  if (!target.IsMember) {
    impl.PushHostObject(ctx, object);
    return 1;
  }
  return PushMember(ctx, impl, object, target.Member, name);
}

duk_ret_t ItemsSetBody(duk_context* ctx, TJScriptEngine::TImpl& impl) {
  if (!duk_is_string(ctx, 1)) return 0;
  const std::string name = duk_get_string(ctx, 1);
  const TJScriptEngine::TImpl::TResolved* found = impl.Resolve(name);
  duk_set_top(ctx, 3);
  if (found != nullptr && found->IsMember) {
    const TJScriptEngine::TImpl::TResolved target = *found;
    IDispatch* object = impl.ItemObject(target.Item);
    Variant ignored;
    EXCEPINFO info;
    const HRESULT hr =
        object == nullptr ? E_FAIL : CallHost(ctx, impl, object, target.Member, DISPATCH_PROPERTYPUT, 2, ignored, info);
    if (FAILED(hr)) {
      PushHostError(ctx, hr, info, name);
      return kThrow;
    }
  } else {
    duk_push_global_object(ctx);
    duk_dup(ctx, 2);
    duk_put_prop_string(ctx, -2, name.c_str());
    duk_pop(ctx);
  }
  duk_push_true(ctx);
  return 1;
}

// A host object called as a function: its default member (DISPID_VALUE) as a method. The
// object is the proxy's target, or the proxy when the call reaches it.
duk_ret_t HostCallBody(duk_context* ctx, TJScriptEngine::TImpl& impl) {
  duk_push_current_function(ctx);
  IDispatch* object = HostOfTarget(ctx, -1);
  if (object == nullptr) {
    const auto it = impl.host_objects.find(duk_get_heapptr(ctx, -1));
    if (it != impl.host_objects.end()) object = it->second;
  }
  duk_pop(ctx);
  if (object == nullptr) return 0;
  Variant result;
  EXCEPINFO info;
  const HRESULT hr = CallHost(ctx, impl, object, DISPID_VALUE, DISPATCH_METHOD, 0, result, info);
  if (FAILED(hr)) {
    PushHostError(ctx, hr, info, "");
    return kThrow;
  }
  return PushHostValue(ctx, impl, result);
}

duk_ret_t CollectGarbageBody(duk_context* ctx, TJScriptEngine::TImpl& /*impl*/) {
  duk_gc(ctx, 0);
  return 0;
}

void PushTrapHandler(duk_context* ctx, duk_c_function get, duk_c_function set, duk_c_function has) {
  duk_push_bare_object(ctx);
  duk_push_c_function(ctx, get, 3);
  duk_put_prop_literal(ctx, -2, "get");
  duk_push_c_function(ctx, set, 4);
  duk_put_prop_literal(ctx, -2, "set");
  duk_push_c_function(ctx, has, 2);
  duk_put_prop_literal(ctx, -2, "has");
}

// Traps of member references: everything but a call is asked of the member's value. `value`
// answers the target itself for a method, whose own properties then answer.
constexpr const char* kMemberHandler =
    "(function(value){function of(t){var v=value(t);return v===t?t:Object(v);}return{"
    "get:function(t,k){if(typeof k==='symbol')return t[k];"
    "if(k==='valueOf'||k==='toString')return function(){var v=value(t);"
    "return v===t?t[k]():k==='toString'?String(v):v;};"
    "var v=value(t);return v===t?t[k]:v[k];},"
    "set:function(t,k,x){of(t)[k]=x;return true;},"
    "has:function(t,k){return k in of(t);}};})";

constexpr const char* kDateHelpers =
    "(function(){return{"
    "make:function(y,mo,d,h,mi,s,ms){var t=new Date(2000,0,1);t.setFullYear(y,mo,d);t.setHours(h,mi,s,ms);return t;},"
    "parts:function(t){return[t.getFullYear(),t.getMonth(),t.getDate(),t.getHours(),t.getMinutes(),"
    "t.getSeconds(),t.getMilliseconds()];},"
    "isDate:function(v){return v instanceof Date;}};})()";

}  // namespace

void TJScriptEngine::TImpl::SetUpHeap(duk_context* c) {
  duk_push_heap_stash(c);
  duk_push_bare_object(c);
  duk_put_prop_literal(c, -2, kRefsKey);
  duk_eval_string(c, kDateHelpers);
  // The items scope: a proxy over an empty object.
  duk_push_bare_object(c);
  PushTrapHandler(c, &Native<ItemsGetBody>, &Native<ItemsSetBody>, &Native<ItemsHasBody>);
  duk_push_proxy(c, 0);
  duk_put_prop_literal(c, -2, "items");
  PushTrapHandler(c, &Native<HostGetBody>, &Native<HostSetBody>, &Native<HostHasBody>);
  duk_put_prop_literal(c, -2, "hostHandler");
  duk_eval_string(c, kMemberHandler);
  duk_push_c_function(c, &Native<MemberValueBody>, 1);
  duk_call(c, 1);
  duk_put_prop_literal(c, -2, "memberHandler");
  duk_put_prop_literal(c, -2, kHelpersKey);
  duk_pop(c);
  // A built-in like the others: not among the global variables the global dispatch offers.
  duk_push_global_object(c);
  duk_push_literal(c, "CollectGarbage");
  duk_push_c_function(c, &Native<CollectGarbageBody>, 0);
  duk_def_prop(
      c, -3,
      DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WRITABLE | DUK_DEFPROP_SET_CONFIGURABLE | DUK_DEFPROP_CLEAR_ENUMERABLE);
  duk_pop(c);
}

void TJScriptEngine::TImpl::PushHostObject(duk_context* c, IDispatch* object) {
  ComPtr<IUnknown> identity;
  object->QueryInterface(IUnknown::kIID, reinterpret_cast<void**>(identity.Put()));
  if (identity) {
    if (const auto it = host_identities.find(identity.Get()); it != host_identities.end()) {
      duk_push_heapptr(c, it->second);
      return;
    }
  }
  // The target holds the reference. It is a function, so that a host object can be called
  // (its default member): a function another engine hands out comes in as such an object.
  duk_push_c_function(c, &Native<HostCallBody>, DUK_VARARGS);
  PushHelper(c, "hostHandler");
  duk_dup(c, -2);
  duk_swap(c, -2, -1);
  duk_push_proxy(c, 0);
  void* proxy = duk_get_heapptr(c, -1);
  object->AddRef();
  duk_push_pointer(c, object);
  duk_put_prop_literal(c, -3, kDispatchKey);
  duk_push_pointer(c, proxy);
  duk_put_prop_literal(c, -3, kProxyKey);
  duk_push_c_function(c, &Native<ReleaseDispatchBody>, 1);
  duk_set_finalizer(c, -3);
  host_objects[proxy] = object;
  if (identity) host_identities[identity.Get()] = proxy;
  duk_remove(c, -2);
}

// ---------------------------------------------------------------------------------------------
// TJScriptDispatch: the dispatch of the global object, of an item's functions or of a script
// value handed to the host.

namespace {

class TJScriptDispatch : public TComObject<IDispatchEx, IJScriptValue> {
public:
  enum TKind { kGlobal, kItem, kValue };

  TJScriptDispatch(ComPtr<TJScriptEngine> engine, std::shared_ptr<TJScriptEngine::TImpl> impl, TKind kind,
                   std::string item_key, int ref)
      : engine_(std::move(engine)), impl_(std::move(impl)), kind_(kind), item_key_(std::move(item_key)), ref_(ref) {}
  ~TJScriptDispatch() override {
    if (kind_ == kValue) impl_->ReleaseRef(ref_);
    for (const TNameString& string : name_strings_) impl_->ReleaseRef(string.Ref);
  }

  TJScriptEngine::TImpl* Owner() override { return impl_.get(); }
  int Ref() override { return kind_ == kValue ? ref_ : 0; }

  HRESULT GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT /*index*/, LCID /*lcid*/, ITypeInfo** info) override {
    if (info != nullptr) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(REFIID /*iid*/, const std::string* names, UINT count, LCID /*lcid*/, DISPID* ids) override {
    if (count == 0) return S_OK;
    if (names == nullptr || ids == nullptr) return E_POINTER;
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return Find(names[0], false, &ids[0]);
  }
  HRESULT Invoke(DISPID id, REFIID /*iid*/, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excep_info, UINT* /*arg_err*/) override {
    return InvokeEx(id, lcid, flags, params, result, excep_info, nullptr);
  }

  HRESULT GetDispID(const BSTR& name, DWORD flags, DISPID* id) override {
    if (id == nullptr) return E_POINTER;
    *id = DISPID_UNKNOWN;
    return Find(name.str(), (flags & fdexNameEnsure) != 0, id, (flags & fdexNameCaseSensitive) != 0);
  }
  HRESULT InvokeEx(DISPID id, LCID /*lcid*/, WORD flags, DISPPARAMS* params, Variant* result, EXCEPINFO* excep_info,
                   IServiceProvider* /*caller*/) override;
  HRESULT DeleteMemberByName(const BSTR& name, DWORD /*flags*/) override {
    DISPID id = DISPID_UNKNOWN;
    if (Find(name.str(), false, &id) != S_OK) return S_FALSE;
    return DeleteMemberByDispID(id);
  }
  HRESULT DeleteMemberByDispID(DISPID id) override {
    if (id <= 0 || static_cast<std::size_t>(id) > names_.size()) return DISP_E_MEMBERNOTFOUND;
    TScriptError error;
    const std::string name = names_[static_cast<std::size_t>(id - 1)];
    bool deleted = false;
    if (FAILED(impl_->Protected(
            [&](duk_context* c) {
              PushTarget(c);
              deleted = duk_del_prop_string(c, -1, name.c_str()) != 0;
              duk_pop(c);
            },
            error)))
      return error.Code;
    return deleted ? S_OK : S_FALSE;
  }
  HRESULT GetMemberProperties(DISPID id, DWORD fetch, DWORD* properties) override {
    if (properties == nullptr) return E_POINTER;
    *properties = 0;
    if (id != DISPID_VALUE && (id <= 0 || static_cast<std::size_t>(id) > names_.size())) return DISP_E_MEMBERNOTFOUND;
    bool callable = false;
    TScriptError error;
    if (FAILED(impl_->Protected(
            [&](duk_context* c) {
              PushMember(c, id);
              callable = duk_is_function(c, -1) != 0;
              duk_pop_2(c);
            },
            error)))
      return error.Code;
    const DWORD all = fdexPropCanGet | fdexPropCanPut | (callable ? fdexPropCanCall : fdexPropCannotCall);
    *properties = all & fetch;
    return S_OK;
  }
  HRESULT GetMemberName(DISPID id, BSTR* name) override {
    if (name == nullptr) return E_POINTER;
    if (id <= 0 || static_cast<std::size_t>(id) > names_.size()) return DISP_E_UNKNOWNNAME;
    *name = BSTR(names_[static_cast<std::size_t>(id - 1)]);
    return S_OK;
  }
  HRESULT GetNextDispID(DWORD /*flags*/, DISPID id, DISPID* next) override {
    if (next == nullptr) return E_POINTER;
    *next = DISPID_STARTENUM;
    std::vector<std::string> keys;
    TScriptError error;
    if (FAILED(impl_->Protected(
            [&](duk_context* c) {
              PushTarget(c);
              duk_enum(c, -1, DUK_ENUM_OWN_PROPERTIES_ONLY);
              while (duk_next(c, -1, 0)) {
                if (duk_is_string(c, -1)) keys.emplace_back(duk_get_string(c, -1));
                duk_pop(c);
              }
              duk_pop_2(c);
            },
            error)))
      return error.Code;
    // Members in the order the object lists them; the id after `id` is the next one's.
    bool after = id == DISPID_STARTENUM;
    for (const std::string& key : keys) {
      const DISPID key_id = IdOf(key);
      if (after) {
        *next = key_id;
        return S_OK;
      }
      if (key_id == id) after = true;
    }
    return S_FALSE;
  }
  HRESULT GetNameSpaceParent(IUnknown** parent) override {
    if (parent == nullptr) return E_POINTER;
    *parent = nullptr;
    return S_FALSE;
  }

private:
  DISPID IdOf(const std::string& name) {
    const auto it = std::find(names_.begin(), names_.end(), name);
    if (it != names_.end()) return static_cast<DISPID>(it - names_.begin() + 1);
    names_.push_back(name);
    return static_cast<DISPID>(names_.size());
  }
  // Pushes the name of member `id`, an interned string kept alive by a reference after the
  // first use (so that later calls do not hash the text again).
  void PushName(duk_context* c, DISPID id) {
    const std::size_t index = static_cast<std::size_t>(id - 1);
    if (name_strings_.size() < names_.size()) name_strings_.resize(names_.size());
    TNameString& string = name_strings_[index];
    if (string.Text != nullptr) {
      duk_push_heapptr(c, string.Text);
      return;
    }
    duk_push_lstring(c, names_[index].data(), names_[index].size());
    string.Ref = impl_->AddRef(c, -1);
    string.Text = duk_get_heapptr(c, -1);
  }
  void PushTarget(duk_context* c) {
    switch (kind_) {
      case kGlobal: duk_push_global_object(c); break;
      case kItem:
        if (table_ == nullptr)
          if (const auto it = impl_->code_items.find(item_key_); it != impl_->code_items.end())
            table_ = it->second.Table;
        if (table_ != nullptr)
          duk_push_heapptr(c, table_);
        else
          duk_push_bare_object(c);
        break;
      case kValue: impl_->PushRef(c, ref_); break;
    }
  }
  // Pushes the target and the member (the target itself for DISPID_VALUE).
  void PushMember(duk_context* c, DISPID id) {
    PushTarget(c);
    if (id == DISPID_VALUE)
      duk_dup(c, -1);
    else {
      PushName(c, id);
      duk_get_prop(c, -2);
    }
  }
  HRESULT Find(const std::string& name, bool ensure, DISPID* id, bool case_sensitive = false) {
    std::string found;
    TScriptError error;
    // The global dispatch offers what scripts defined (enumerable), not the built-ins.
    const bool own_only = kind_ != kValue;
    if (FAILED(impl_->Protected(
            [&](duk_context* c) {
              PushTarget(c);
              bool exact = !own_only && duk_has_prop_string(c, -1, name.c_str()) != 0;
              duk_enum(c, -1, DUK_ENUM_OWN_PROPERTIES_ONLY);
              while (duk_next(c, -1, 0)) {
                if (duk_is_string(c, -1)) {
                  const char* key = duk_get_string(c, -1);
                  if (name == key) exact = true;
                  if (found.empty() && !case_sensitive && SameNameIgnoringCase(name, key)) found = key;
                }
                duk_pop(c);
              }
              duk_pop(c);
              if (exact) {
                found = name;
              } else if (found.empty() && ensure) {
                duk_push_undefined(c);
                duk_put_prop_string(c, -2, name.c_str());
                found = name;
              }
              duk_pop(c);
            },
            error)))
      return error.Code;
    if (found.empty()) return DISP_E_UNKNOWNNAME;
    *id = IdOf(found);
    return S_OK;
  }

  ComPtr<TJScriptEngine> engine_;
  std::shared_ptr<TJScriptEngine::TImpl> impl_;
  TKind kind_;
  std::string item_key_;
  int ref_;
  struct TNameString {
    int Ref = 0;
    void* Text = nullptr;
  };
  std::vector<std::string> names_;
  std::vector<TNameString> name_strings_;
  void* table_ = nullptr;  // an item's table of functions, once it exists
};

HRESULT TJScriptDispatch::InvokeEx(DISPID id, LCID /*lcid*/, WORD flags, DISPPARAMS* params, Variant* result,
                                   EXCEPINFO* excep_info, IServiceProvider* /*caller*/) {
  if (excep_info != nullptr) *excep_info = EXCEPINFO();
  if (id != DISPID_VALUE && (id <= 0 || static_cast<std::size_t>(id) > names_.size())) return DISP_E_MEMBERNOTFOUND;
  if (params != nullptr && params->cArgs > 0 && params->rgvarg == nullptr) return E_POINTER;
  const UINT named = params != nullptr ? params->cNamedArgs : 0;
  const UINT positional = params != nullptr ? params->cArgs - std::min(named, params->cArgs) : 0;
  const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  if (put && (params == nullptr || params->cArgs == 0)) return DISP_E_BADPARAMCOUNT;
  if (put && id == DISPID_VALUE) return DISP_E_MEMBERNOTFOUND;
  Variant value;
  bool not_callable = false;
  TScriptError error;
  HRESULT hr = S_OK;
  {
    const ComPtr<TJScriptDispatch> hold(this);
    TJScriptEngine::TImpl::TRunBracket bracket(*impl_);
    if (impl_->run_depth > kMaxRunDepth) error = TJScriptEngine::TImpl::OutOfStackError();
    hr = error.Code != S_OK ? error.Code
                            : impl_->Protected(
                                  [&](duk_context* c) {
                                    if (StackLow()) duk_error(c, DUK_ERR_RANGE_ERROR, "native stack limit");
                                    if (put) {
                                      PushTarget(c);
                                      impl_->PushVariant(c, params->rgvarg[0]);
                                      duk_put_prop_string(c, -2, names_[static_cast<std::size_t>(id - 1)].c_str());
                                      duk_pop(c);
                                      return;
                                    }
                                    PushMember(c, id);
                                    if (!duk_is_function(c, -1) || (flags & DISPATCH_METHOD) == 0) {
                                      if ((flags & DISPATCH_PROPERTYGET) != 0 || positional == 0) {
                                        if ((flags & DISPATCH_PROPERTYGET) == 0 && !duk_is_function(c, -1) &&
                                            id == DISPID_VALUE && kind_ != kValue)
                                          not_callable = true;
                                        value = impl_->ToVariant(c, -1);
                                      } else {
                                        not_callable = true;
                                      }
                                      duk_pop_2(c);
                                      return;
                                    }
                                    // this: the object for a value's member; the global object otherwise.
                                    if (kind_ == kValue && id != DISPID_VALUE)
                                      duk_dup(c, -2);
                                    else
                                      duk_push_undefined(c);
                                    for (UINT i = positional; i > 0; --i)
                                      impl_->PushVariant(c, params->rgvarg[named + i - 1]);
                                    duk_call_method(c, static_cast<duk_idx_t>(positional));
                                    value = impl_->ToVariant(c, -1);
                                    duk_pop_2(c);
                                  },
                                  error);
  }
  if (FAILED(hr)) return impl_->Report(error, excep_info, false);
  if (not_callable) return DISP_E_MEMBERNOTFOUND;
  if (result != nullptr) *result = std::move(value);
  return S_OK;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Values

void TJScriptEngine::TImpl::PushVariant(duk_context* c, const Variant& raw) {
  const Variant& value = raw.Deref();
  switch (value.vt()) {
    case VT_EMPTY: duk_push_undefined(c); return;
    case VT_NULL: duk_push_null(c); return;
    case VT_BOOL: duk_push_boolean(c, value.boolVal() != 0); return;
    case VT_ERROR: duk_push_undefined(c); return;
    // Numbers directly; currency and decimals through their conversion below.
    case VT_I1: duk_push_int(c, value.cVal()); return;
    case VT_UI1: duk_push_uint(c, value.bVal()); return;
    case VT_I2: duk_push_int(c, value.iVal()); return;
    case VT_UI2: duk_push_uint(c, value.uiVal()); return;
    case VT_I4:
    case VT_INT: duk_push_int(c, value.lVal()); return;
    case VT_UI4:
    case VT_UINT: duk_push_uint(c, value.ulVal()); return;
    case VT_I8: duk_push_number(c, static_cast<double>(value.llVal())); return;
    case VT_UI8: duk_push_number(c, static_cast<double>(value.ullVal())); return;
    case VT_R4: duk_push_number(c, value.fltVal()); return;
    case VT_R8: duk_push_number(c, value.dblVal()); return;
    case VT_BSTR: {
      const std::string_view text = value.StrView();
      duk_push_lstring(c, text.data(), text.size());
      return;
    }
    case VT_DATE: {
      TDateParts date;
      TTimeParts time;
      DecodeDateTime(value.date(), date, time);
      PushHelper(c, "make");
      for (int part : {date.Year, date.Month - 1, date.Day, time.Hour, time.Minute, time.Second, time.MSec})
        duk_push_int(c, part);
      duk_call(c, 7);
      return;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: {
      IUnknown* unknown = value.punkVal();
      if (unknown == nullptr) {
        duk_push_null(c);
        return;
      }
      ComPtr<IJScriptValue> own;
      if (SUCCEEDED(unknown->QueryInterface(IJScriptValue::kIID, reinterpret_cast<void**>(own.Put()))) &&
          own->Owner() == this && own->Ref() != 0) {
        PushRef(c, own->Ref());
        return;
      }
      ComPtr<IDispatch> object;
      if (FAILED(unknown->QueryInterface(IDispatch::kIID, reinterpret_cast<void**>(object.Put()))) || !object) {
        duk_push_error_object(c, DUK_ERR_TYPE_ERROR, "%s", JScriptMessage(JSCRIPT_E_NOTOBJECT).c_str());
        duk_throw(c);
      }
      PushHostObject(c, object.Get());
      return;
    }
    default: break;
  }
  if (value.IsArray()) {
    duk_push_error_object(c, DUK_ERR_TYPE_ERROR, "%s", JScriptMessage(JSCRIPT_E_TYPEMISMATCH).c_str());
    duk_throw(c);
  }
  duk_push_number(c, value.ToDouble());
}

Variant TJScriptEngine::TImpl::ToVariant(duk_context* c, duk_idx_t index) {
  index = duk_normalize_index(c, index);
  switch (duk_get_type(c, index)) {
    case DUK_TYPE_UNDEFINED:
    case DUK_TYPE_NONE: return Variant();
    case DUK_TYPE_NULL: return Variant::Null();
    case DUK_TYPE_BOOLEAN: return Variant(duk_get_boolean(c, index) != 0);
    case DUK_TYPE_NUMBER: {
      const double number = duk_get_number(c, index);
      if (std::isfinite(number) && number == std::trunc(number) && number >= -2147483648.0 && number <= 2147483647.0 &&
          !(number == 0 && std::signbit(number)))
        return Variant(static_cast<int>(number));
      return Variant(number);
    }
    case DUK_TYPE_STRING: {
      duk_size_t length = 0;
      const char* text = duk_get_lstring(c, index, &length);
      return Variant(std::string_view(text, length));
    }
    case DUK_TYPE_OBJECT: {
      void* heap = duk_get_heapptr(c, index);
      if (const auto it = host_objects.find(heap); it != host_objects.end()) return Variant(it->second);
      if (const auto it = member_refs.find(heap); it != member_refs.end()) {
        // A member reference used as a value: the property's value, or the method as a function.
        duk_push_heapptr(c, it->second);
        IDispatch* object = HostOfTarget(c, -1);
        duk_get_prop_literal(c, -1, kDispIdKey);
        const auto id = static_cast<DISPID>(duk_get_int(c, -1));
        duk_pop_2(c);
        if (object != nullptr) {
          Variant value;
          EXCEPINFO info;
          const HRESULT hr = GetHostProperty(object, id, value, info);
          if (SUCCEEDED(hr)) return value;
          if (!LooksLikeMethod(hr))
            throw std::runtime_error(hr == DISP_E_EXCEPTION && !info.bstrDescription.str().empty()
                                         ? info.bstrDescription.str()
                                         : JScriptMessage(JSCRIPT_E_INVALIDCALL, ""));
        }
      }
      PushHelper(c, "isDate");
      duk_dup(c, index);
      duk_call(c, 1);
      const bool is_date = duk_get_boolean(c, -1) != 0;
      duk_pop(c);
      if (is_date) {
        PushHelper(c, "parts");
        duk_dup(c, index);
        duk_call(c, 1);
        int parts[7] = {};
        bool valid = true;
        for (duk_uarridx_t i = 0; i < 7; ++i) {
          duk_get_prop_index(c, -1, i);
          const double part = duk_get_number(c, -1);
          if (!std::isfinite(part)) valid = false;
          parts[i] = valid ? static_cast<int>(part) : 0;
          duk_pop(c);
        }
        duk_pop(c);
        TDateTime date = 0;
        TDateTime time = 0;
        if (!valid || !TryEncodeDate(parts[0], parts[1] + 1, parts[2], date) ||
            !TryEncodeTime(parts[3], parts[4], parts[5], parts[6], time))
          return Variant::Null();
        return Variant::FromDate(ComposeDateTime(date, time));
      }
      const int ref = AddRef(c, index);
      ComPtr<TJScriptDispatch> wrapper;
      try {
        // The engine object is not needed to keep a value alive: the shared state is.
        wrapper = MakeComObject<TJScriptDispatch>(ComPtr<TJScriptEngine>(), std::shared_ptr<TImpl>(self.lock()),
                                                  TJScriptDispatch::kValue, std::string(), ref);
      } catch (...) {
        ReleaseRef(ref);
        throw;
      }
      return Variant(static_cast<IDispatch*>(wrapper.Get()));
    }
    default: return Variant();  // buffers and pointers have no Variant form
  }
}

// ---------------------------------------------------------------------------------------------
// TJScriptEngine

TJScriptEngine::TJScriptEngine() : impl_(std::make_shared<TImpl>()) { impl_->self = impl_; }

TJScriptEngine::~TJScriptEngine() { Close(); }

void TJScriptEngine::SetMemoryLimit(std::size_t bytes) noexcept { impl_->limit = bytes; }

bool TJScriptEngine::Failed() const noexcept { return impl_->broken; }

HRESULT TJScriptEngine::InitNew() {
  if (impl_->state == SCRIPTSTATE_CLOSED) return E_UNEXPECTED;
  if (!impl_->CreateHeap()) return E_OUTOFMEMORY;
  impl_->state = SCRIPTSTATE_INITIALIZED;
  if (impl_->site) impl_->site->OnStateChange(SCRIPTSTATE_INITIALIZED);
  return S_OK;
}

HRESULT TJScriptEngine::AddScriptlet(const BSTR& /*default_name*/, const BSTR& /*code*/, const BSTR& /*item_name*/,
                                     const BSTR& /*sub_item_name*/, const BSTR& /*event_name*/,
                                     const BSTR& /*delimiter*/, DWORD /*source_context*/, ULONG /*starting_line*/,
                                     DWORD /*flags*/, BSTR* name, EXCEPINFO* /*excep_info*/) {
  if (name != nullptr) *name = BSTR();
  return E_NOTIMPL;
}

HRESULT TJScriptEngine::ParseScriptText(const BSTR& code, const BSTR& item_name, IUnknown* /*context*/,
                                        const BSTR& /*delimiter*/, DWORD source_context, ULONG starting_line,
                                        DWORD flags, Variant* result, EXCEPINFO* excep_info) {
  if (result != nullptr) *result = Variant();
  if (excep_info != nullptr) *excep_info = EXCEPINFO();
  TImpl& impl = *impl_;
  if (impl.state == SCRIPTSTATE_CLOSED || impl.state == SCRIPTSTATE_UNINITIALIZED) return E_UNEXPECTED;
  if (!impl.Alive()) return impl.Report(TImpl::EngineFailedError(), excep_info, false);
  try {
    const bool expression = (flags & SCRIPTTEXT_ISEXPRESSION) != 0;
    const std::string key = ItemKey(item_name.view());
    const std::string text = code.str();
    // Each text runs inside the items scope, as a function of its own whose declared functions
    // it hands back.
    std::string wrapped = "function(__qv_items__,__qv_item__){with(__qv_items__)with(__qv_item__){";
    if (expression) {
      wrapped += "return (" + text + "\n);}}";
    } else {
      wrapped += "return (function(){" + text + "\n;return{";
      for (const std::string& name : DeclaredFunctions(text))
        wrapped += "\"" + name + "\":typeof " + name + "==='function'?" + name + ":undefined,";
      wrapped += "};})();}}";
    }
    const int source = static_cast<int>(impl.sources.size());
    impl.sources.push_back({source_context, starting_line, text});
    const std::string file_name = kSourceName + std::to_string(source);
    int function = 0;
    TScriptError error;
    HRESULT hr = impl.Protected(
        [&](duk_context* c) {
          // The text must be a program by itself: one that closes the wrapper's braces early
          // would otherwise compile as something else.
          if (!expression) {
            duk_push_string(c, file_name.c_str());
            duk_compile_lstring_filename(c, 0, text.data(), text.size());
            duk_pop(c);
          }
          duk_push_string(c, file_name.c_str());
          duk_compile_lstring_filename(c, DUK_COMPILE_FUNCTION, wrapped.data(), wrapped.size());
          function = impl.AddRef(c, -1);
          duk_pop(c);
          if (!key.empty() && impl.code_items.count(key) == 0) {
            duk_push_bare_object(c);
            impl.code_items[key] = {impl.AddRef(c, -1), duk_get_heapptr(c, -1)};
            duk_pop(c);
          }
        },
        error);
    if (FAILED(hr)) {
      if (error.SourceIndex < 0) error.SourceIndex = source;
      return impl.Report(error, excep_info, true);
    }
    TImpl::TPending run{function, key, expression};
    if (impl.state != SCRIPTSTATE_STARTED && impl.state != SCRIPTSTATE_CONNECTED && !expression) {
      impl.pending.push_back(std::move(run));
      return S_OK;
    }
    hr = impl.RunPending(run, result, error);
    impl.ReleaseRef(function);
    // A text that left no functions behind needs no source for later errors. Any function a
    // text makes (declared, or an expression kept in a variable) can fail later, so only a
    // text without one gives its source up.
    if (SUCCEEDED(hr) && text.find("function") == std::string::npos &&
        static_cast<std::size_t>(source) + 1 == impl.sources.size())
      impl.sources.pop_back();
    if (FAILED(hr)) return impl.Report(error, excep_info, true);
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT TJScriptEngine::SetScriptSite(IActiveScriptSite* site) {
  if (site == nullptr) return E_POINTER;
  if (impl_->state == SCRIPTSTATE_CLOSED) return E_UNEXPECTED;
  impl_->site = ComPtr<IActiveScriptSite>(site);
  for (TImpl::TNamedItem& item : impl_->items) item.Object = nullptr;
  impl_->resolved.clear();
  return S_OK;
}

HRESULT TJScriptEngine::GetScriptSite(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!impl_->site) return S_FALSE;
  return impl_->site->QueryInterface(iid, object);
}

HRESULT TJScriptEngine::SetScriptState(SCRIPTSTATE state) {
  TImpl& impl = *impl_;
  if (impl.state == SCRIPTSTATE_CLOSED) return E_UNEXPECTED;
  if (state == impl.state) return S_OK;
  switch (state) {
    case SCRIPTSTATE_STARTED:
    case SCRIPTSTATE_CONNECTED: {
      if (impl.state == SCRIPTSTATE_UNINITIALIZED) return E_UNEXPECTED;
      impl.state = state;
      if (impl.site) impl.site->OnStateChange(state);
      // Texts parsed before the start run now, in the order they came.
      std::vector<TImpl::TPending> runs = std::move(impl.pending);
      impl.pending.clear();
      HRESULT answer = S_OK;
      for (const TImpl::TPending& run : runs) {
        TScriptError error;
        if (SUCCEEDED(answer)) {
          const HRESULT hr = impl.RunPending(run, nullptr, error);
          if (FAILED(hr)) answer = impl.Report(error, nullptr, true);
        }
        impl.ReleaseRef(run.Function);
      }
      return answer;
    }
    case SCRIPTSTATE_INITIALIZED:
    case SCRIPTSTATE_DISCONNECTED:
      impl.state = state;
      if (impl.site) impl.site->OnStateChange(state);
      return S_OK;
    case SCRIPTSTATE_CLOSED: return Close();
    default: return E_INVALIDARG;
  }
}

HRESULT TJScriptEngine::GetScriptState(SCRIPTSTATE* state) {
  if (state == nullptr) return E_POINTER;
  *state = impl_->state;
  return S_OK;
}

HRESULT TJScriptEngine::Close() {
  TImpl& impl = *impl_;
  if (impl.state == SCRIPTSTATE_CLOSED) return S_OK;
  if (impl.run_depth == 0)
    impl.DestroyHeap();
  else
    impl.destroying = true;  // no further work; the run in progress unwinds first
  impl.pending.clear();
  impl.code_items.clear();
  impl.resolved.clear();
  impl.sources.clear();
  std::vector<TImpl::TNamedItem> items = std::move(impl.items);
  impl.items.clear();
  impl.state = SCRIPTSTATE_CLOSED;
  ComPtr<IActiveScriptSite> site = std::move(impl.site);
  impl.site = nullptr;
  if (site) site->OnStateChange(SCRIPTSTATE_CLOSED);
  return S_OK;
}

HRESULT TJScriptEngine::AddNamedItem(const BSTR& name, DWORD flags) {
  if (impl_->state == SCRIPTSTATE_CLOSED) return E_UNEXPECTED;
  if (name.empty()) return E_INVALIDARG;
  for (const TImpl::TNamedItem& item : impl_->items)
    if (item.Name == name.view()) return S_OK;
  impl_->items.push_back({name.str(), flags, nullptr});
  impl_->resolved.clear();
  return S_OK;
}

HRESULT TJScriptEngine::AddTypeLib(REFGUID /*libid*/, DWORD /*major*/, DWORD /*minor*/, DWORD /*flags*/) {
  // Type libraries add no names of their own here: their objects come through named items.
  return impl_->state == SCRIPTSTATE_CLOSED ? E_UNEXPECTED : S_OK;
}

HRESULT TJScriptEngine::GetScriptDispatch(const BSTR& item_name, IDispatch** dispatch) {
  if (dispatch == nullptr) return E_POINTER;
  *dispatch = nullptr;
  TImpl& impl = *impl_;
  if (!impl.Alive() || impl.state == SCRIPTSTATE_CLOSED) return E_UNEXPECTED;
  TJScriptDispatch::TKind kind = TJScriptDispatch::kGlobal;
  std::string key;
  if (!item_name.empty()) {
    key = ItemKey(item_name.view());
    if (impl.code_items.count(key) == 0) {
      // An item without code of its own answers the host's object.
      for (std::size_t i = 0; i < impl.items.size(); ++i) {
        if (ItemKey(impl.items[i].Name) != key) continue;
        IDispatch* object = impl.ItemObject(i);
        if (object == nullptr) return E_FAIL;
        object->AddRef();
        *dispatch = object;
        return S_OK;
      }
      return E_INVALIDARG;
    }
    kind = TJScriptDispatch::kItem;
  }
  ComPtr<TJScriptDispatch> object =
      MakeComObject<TJScriptDispatch>(ComPtr<TJScriptEngine>(this), impl_, kind, std::move(key), 0);
  *dispatch = static_cast<IDispatchEx*>(object.Detach());
  return S_OK;
}

HRESULT TJScriptEngine::GetCurrentScriptThreadID(SCRIPTTHREADID* id) {
  if (id == nullptr) return E_POINTER;
  *id = static_cast<SCRIPTTHREADID>(::syscall(SYS_gettid));
  return S_OK;
}

HRESULT TJScriptEngine::GetScriptThreadID(DWORD win32_thread_id, SCRIPTTHREADID* id) {
  if (id == nullptr) return E_POINTER;
  *id = win32_thread_id;
  return S_OK;
}

HRESULT TJScriptEngine::GetScriptThreadState(SCRIPTTHREADID /*id*/, SCRIPTTHREADSTATE* state) {
  if (state == nullptr) return E_POINTER;
  *state = impl_->run_depth > 0 ? SCRIPTTHREADSTATE_RUNNING : SCRIPTTHREADSTATE_NOTINSCRIPT;
  return S_OK;
}

HRESULT TJScriptEngine::InterruptScriptThread(SCRIPTTHREADID /*id*/, const EXCEPINFO* /*excep_info*/, DWORD /*flags*/) {
  // Any thread may ask; the run under way stops at the executor's next check (a run that
  // starts later is not stopped by it).
  impl_->stop_requested = true;
  return S_OK;
}

HRESULT TJScriptEngine::Clone(IActiveScript** engine) {
  if (engine != nullptr) *engine = nullptr;
  return E_NOTIMPL;
}

ComPtr<TComObjectFactory> MakeJScriptFactory() {
  return TComObjectFactory::For<TJScriptEngine>(CLSID_JScript, JSCRIPT_PROG_ID, "JScript language", tmApartment);
}

namespace {

constexpr CATID kCatidActiveScript = MakeGuid("{F0B7A1A1-9847-11CF-8F20-00805F2CD064}");
constexpr CATID kCatidActiveScriptParse = MakeGuid("{F0B7A1A2-9847-11CF-8F20-00805F2CD064}");
constexpr CATID kEngineCategories[] = {kCatidActiveScript, kCatidActiveScriptParse};

ComPtr<ICatRegister> CategoriesManager() {
  ComPtr<ICatRegister> manager;
  if (FAILED(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, ICatRegister::kIID,
                              manager.PutVoid())))
    return nullptr;
  return manager;
}

std::string ClassKey() { return "CLSID\\" + GuidToString(CLSID_JScript); }

}  // namespace

HRESULT RegisterJScriptServer(const std::string& library_path) {
  TInprocServerEntry entry;
  entry.clsid = CLSID_JScript;
  entry.description = "JScript language";
  entry.library_path = library_path;
  entry.threading_model = tmApartment;
  entry.prog_id = JSCRIPT_PROG_ID;
  HRESULT hr = RegisterInprocServer(entry);
  if (FAILED(hr)) return hr;
  ComPtr<ICatRegister> manager = CategoriesManager();
  if (!manager) return SetComError(SELFREG_E_CLASS, JSCRIPT_PROG_ID, "The categories manager is not available");
  hr = manager->RegisterClassImplCategories(CLSID_JScript, 2, kEngineCategories);
  if (FAILED(hr)) return hr;
  for (const std::string& key : {ClassKey() + "\\OLEScript", std::string(JSCRIPT_PROG_ID) + "\\OLEScript"}) {
    TRegistry registry;
    registry.SetRootKey(HKEY_CLASSES_ROOT);
    if (!registry.OpenKey(key, true))
      return SetComError(SELFREG_E_CLASS, JSCRIPT_PROG_ID, "The key '" + key + "' cannot be created");
  }
  return S_OK;
}

HRESULT UnregisterJScriptServer() {
  if (ComPtr<ICatRegister> manager = CategoriesManager())
    manager->UnRegisterClassImplCategories(CLSID_JScript, 2, kEngineCategories);
  for (const std::string& key : {ClassKey() + "\\OLEScript", std::string(JSCRIPT_PROG_ID) + "\\OLEScript"}) {
    TRegistry registry;
    registry.SetRootKey(HKEY_CLASSES_ROOT);
    registry.DeleteKey(key);
  }
  return UnregisterInprocServer(CLSID_JScript);
}

}  // namespace qv
