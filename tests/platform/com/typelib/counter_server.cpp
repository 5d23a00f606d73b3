// A server library that carries its type library: its registration registers the library with
// the module as its file.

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

}  // namespace
}  // namespace qvcounter

QV_COM_SERVER_EXPORTS()
