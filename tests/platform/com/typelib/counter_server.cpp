// A server library that carries its type library: its registration registers the library with
// the module as its file.

#include <cstdio>
#include <cstdlib>

#include "platform/com/com_server.h"
#include "platform/com/typelib/dual_dispatch.h"
#include "tests/platform/com/typelib/counter.h"

namespace qvcounter {
namespace {

class TCounter : public qv::TDualDispatch<ICounter> {
public:
  qv::HRESULT Next(std::int32_t* value) override {
    *value = ++count_;
    return qv::S_OK;
  }

private:
  std::int32_t count_ = 0;
};

qv::TComFactoryRegistration counter(qv::TComObjectFactory::For<TCounter>(CLSID_Counter, "QvTest.Counter.1",
                                                                         "Test counter"));

// Loading the library runs this: it leaves a mark where the tests ask for one, so that they
// can tell whether a reader ran the module's code.
[[gnu::constructor]] void MarkLoaded() {
  if (const char* mark = std::getenv("QV_COUNTER_SERVER_MARK")) {
    if (std::FILE* file = std::fopen(mark, "w")) std::fclose(file);
  }
}

}  // namespace
}  // namespace qvcounter

QV_COM_SERVER_EXPORTS()
