// A two-argument Invoke on an object of another process against a raw ping-pong of the same
// request and answer bytes over a Unix socket pair. The serving process is a fork of the
// benchmark that serves from its own loop.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_frames.h"
#include "platform/com/com_object.h"
#include "platform/com/remote_objects.h"
#include "platform/com/value_wire.h"
#include "platform/com/variant.h"

namespace qv {
namespace {

constexpr CLSID kAdderClass = MakeGuid("{9E3A1C57-2B4D-4F60-8A1E-7C5D3B9F0A24}");

class TAdder final : public TComObject<IDispatch> {
public:
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return DISP_E_BADINDEX; }
  HRESULT GetIDsOfNames(REFIID, const std::string*, UINT, LCID, DISPID* ids) override {
    ids[0] = 1;
    return S_OK;
  }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* params, Variant* result, EXCEPINFO*, UINT*) override {
    *result = Variant(params->rgvarg[0].lVal() + params->rgvarg[1].lVal());
    return S_OK;
  }
};

class TAdderFactory final : public TComObject<IClassFactory> {
public:
  HRESULT CreateInstance(IUnknown*, REFIID iid, void** object) override {
    return MakeComObject<TAdder>()->QueryInterface(iid, object);
  }
  HRESULT LockServer(bool) override { return S_OK; }
};

// A private runtime folder when the caller has none, removed when the benchmark ends.
char g_folder[] = "/tmp/qvbench.XXXXXX";
void RemoveRuntimeFolder() { std::filesystem::remove_all(g_folder); }
void EnsureRuntimeFolder() {
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir == '/') return;
  if (!::mkdtemp(g_folder)) return;
  ::setenv("XDG_RUNTIME_DIR", g_folder, 1);
  std::atexit(RemoveRuntimeFolder);
}

// The serving process: registers the adder's class object and serves until killed.
pid_t StartServer() {
  EnsureRuntimeFolder();
  const pid_t pid = ::fork();
  if (pid == 0) {
    DWORD cookie = 0;
    if (FAILED(CoRegisterClassObject(kAdderClass, MakeComObject<TAdderFactory>().Get(), CLSCTX_LOCAL_SERVER,
                                     REGCLS_MULTIPLEUSE, &cookie)))
      ::_exit(2);
    for (;;) remote_objects::ServeFor(1000);
  }
  for (int i = 0; i < 500; ++i) {
    const auto serving = remote_objects::ServingProcesses();
    if (std::find(serving.begin(), serving.end(), pid) != serving.end()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pid;
}

void StopServer(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

void BM_RemoteCall_Invoke(benchmark::State& state) {
  const pid_t server = StartServer();
  {
    ComPtr<IDispatch> adder;
    if (FAILED(CoCreateInstance(kAdderClass, nullptr, CLSCTX_LOCAL_SERVER, IDispatch::kIID, adder.PutVoid()))) {
      state.SkipWithError("the adder could not be made");
    } else {
      int n = 0;
      for (auto _ : state) {
        Variant args[2] = {Variant(n), Variant(2)};
        DISPPARAMS params{args, nullptr, 2, 0};
        Variant result;
        adder->Invoke(1, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
        n = result.lVal() & 0xFFFF;
      }
      benchmark::DoNotOptimize(n);
    }
  }
  StopServer(server);
}
BENCHMARK(BM_RemoteCall_Invoke)->UseRealTime();

// The frames of the Invoke above, byte for byte.
std::string RequestFrame() {
  std::string body;
  std::uint64_t elements = 0;
  value_wire::PutLE(body, 2, 8);  // object id
  value_wire::PutLE(body, 1, 4);  // dispid
  value_wire::PutLE(body, 0, 4);  // lcid
  value_wire::PutLE(body, DISPATCH_METHOD, 2);
  value_wire::PutLE(body, 2, 4);
  for (int v : {2, 1234}) {
    value_wire::PutLE(body, 0, 1);
    value_wire::Encode(body, Variant(v), elements);
  }
  value_wire::PutLE(body, 0, 4);
  return com_frames::Frame(com_frames::TKind::Invoke, 1, body);
}
std::string ReplyFrame() {
  std::string body;
  std::uint64_t elements = 0;
  value_wire::PutLE(body, 0, 4);
  value_wire::Encode(body, Variant(1236), elements);
  value_wire::PutLE(body, 0, 4);
  return com_frames::Frame(com_frames::TKind::Reply, 1, body);
}

bool ReadAll(int fd, char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::read(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void BM_RemoteCall_RawPingPong(benchmark::State& state) {
  const std::string request = RequestFrame();
  const std::string reply = ReplyFrame();
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return state.SkipWithError("no socket pair");
  const pid_t peer = ::fork();
  if (peer == 0) {
    ::close(fds[0]);
    std::string in(request.size(), '\0');
    while (ReadAll(fds[1], in.data(), in.size()))
      if (::write(fds[1], reply.data(), reply.size()) != static_cast<ssize_t>(reply.size())) break;
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string in(reply.size(), '\0');
  for (auto _ : state) {
    if (::write(fds[0], request.data(), request.size()) != static_cast<ssize_t>(request.size()) ||
        !ReadAll(fds[0], in.data(), in.size()))
      return state.SkipWithError("the peer went");
  }
  ::close(fds[0]);
  ::waitpid(peer, nullptr, 0);
}
BENCHMARK(BM_RemoteCall_RawPingPong)->UseRealTime();

}  // namespace
}  // namespace qv
