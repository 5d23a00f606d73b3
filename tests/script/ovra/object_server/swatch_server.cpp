// An in-process server whose class carries a type library with an enumeration.

#include "platform/com/com_server.h"
#include "platform/com/typelib/dual_dispatch.h"
#include "tests/script/ovra/object_server/swatch.h"

namespace qvswatch {
namespace {

class TSwatch : public qv::TDualDispatch<ISwatch> {
public:
  qv::HRESULT get_Shade(std::int32_t* value) override {
    *value = shTeal;
    return qv::S_OK;
  }
};

qv::TComFactoryRegistration swatch(qv::TComObjectFactory::For<TSwatch>(CLSID_Swatch, "QvTest.Swatch.1", "Test swatch"));

}  // namespace
}  // namespace qvswatch

QV_COM_SERVER_EXPORTS()
