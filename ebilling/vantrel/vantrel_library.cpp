// The server library libvantrel.so: the in-process server of the e-billing exchange client and
// the LEDES text reader. Loading it adds the class factories to the library's server; its
// exports hand them out and register them with the library's type library, and TestDLL
// converts a LEDES file to CSV.

#include "ebilling/vantrel/ledes_text_parser.h"
#include "ebilling/vantrel/vantrel_api.h"
#include "platform/com/com_server.h"
#include "script/engine/temp_files.h"

namespace {

// The factories exist from the library's start-up to its unload.
[[maybe_unused]] const bool kStarted = (qv::vantrel::VantrelApiFactory(), qv::vantrel::LedesTextParserFactory(), true);

}  // namespace

QV_COM_SERVER_EXPORTS()

// Writes the LEDES file `path` as "ledes.csv" in the user's private temporary folder; a
// failure reaches a C++ caller as the reader's exception.
QV_COM_EXPORT void TestDLL(const char* path) {
  qv::vantrel::WriteLedesCsv(path ? path : "", qv::UserTempFolder() + "/ledes.csv");
}
