// libqvidbutil.so: the in-process server of the database test utility, carrying its type
// library. Test scripts create "qvidbutil.Database".

#include "platform/com/com_server.h"
#include "servers/qvidbutil/gui/database_windows.h"

namespace qv::qvidbutil {
namespace {

const bool windows_installed = [] {
  InstallDatabaseWindows();
  return true;
}();

TComFactoryRegistration database(TComObjectFactory::For<TDatabase>(::qvidbutil_tlb::CLSID_Database,
                                                                   "qvidbutil.Database", "Database Object", tmApartment,
                                                                   "qvidbutil.Database"));

}  // namespace
}  // namespace qv::qvidbutil

QV_COM_SERVER_EXPORTS()
