// libqvlegalex.so: the in-process server of the court-rule timeline classes, carrying their
// type library. Scripts create "qvlegalex.LegalExImport" and "qvlegalex.LegalExArray".

#include "platform/com/com_server.h"
#include "servers/qvlegalex/legalex_array.h"
#include "servers/qvlegalex/legalex_import.h"

namespace qv::qvlegalex {
namespace {

// A namespace-scope object, so its constructor runs when the library is loaded. An array built by
// the default constructor has no rows until ReadFromFile fills it.
TComFactoryRegistration legalex_array(TComObjectFactory::For<TLegalExArray>(::qvlegalex_tlb::CLSID_LegalExArray,
                                                                            "qvlegalex.LegalExArray",
                                                                            "Legalex timeline array", tmApartment,
                                                                            "qvlegalex.LegalExArray"));
// All import objects share the one entry table in legalex_eng.cpp, which has no lock. The
// threading model given here must therefore not be loosened to one that lets requests run at the
// same time.
TComFactoryRegistration legalex_import(TComObjectFactory::For<TLegalExImport>(::qvlegalex_tlb::CLSID_LegalExImport,
                                                                              "qvlegalex.LegalExImport",
                                                                              "Legalex timeline import", tmApartment,
                                                                              "qvlegalex.LegalExImport"));

}  // namespace
}  // namespace qv::qvlegalex

QV_COM_SERVER_EXPORTS()
