/*
 * Checks the arguments of a document merge and passes them to the handler installed through
 * `SetMailMergeHandler`, whose answer goes back to the script.
 */
#include "script/ovra/office_builtins.h"

#include "platform/rtl/exceptions.h"
#include "platform/rtl/installed_hook.h"
#include "script/ovra/builtin_values.h"

namespace qv::ovra {

namespace {

TInstalledHook<TMailMergeHandler>& InstalledHandler() {
  // Built on first use, so a handler can be installed even while other static objects are being
  // set up.
  static TInstalledHook<TMailMergeHandler> handler;
  return handler;
}

Variant MergeDocFn(TOvraCall& call) {
  // Read first, so an unknown option raises before the handler is looked up.
  const int bits = MergeDocOptionBits(call.Arg(3));
  const std::string main = TextArg(call.Arg(0));
  const std::string source = TextArg(call.Arg(1));
  const std::string destination = TextArg(call.Arg(2));
  // A copy, so this merge keeps its handler even if another is installed meanwhile.
  const TMailMergeHandler handler = InstalledHandler().Get();
  if (!handler) throw Exception("No word-processor merge is available.");
  return Variant(handler(main, source, destination, bits));
}

constexpr const char* kMergeDoc[] = {"SourceDoc", "dataSource", "DestinationPath", "Options"};

constexpr TOvraBuiltin kRows[] = {
    {"MergeDoc", 0xFE, TOvraMemberKind::kMethod, kMergeDoc, 3, &MergeDocFn},
};

}  // namespace

std::span<const TOvraBuiltin> OfficeBuiltins() { return kRows; }

int MergeDocOptionBits(const Variant& options) {
  const Variant given = Plain(options);
  // An Empty value counts as omitted.
  if (given.vt() == VT_ERROR || given.vt() == VT_EMPTY) return 0x01;
  const std::string text = TextArg(given);
  if (text == "D") return 0x01;
  if (text == "P") return 0x18;
  throw Exception("Ovra.MergeDoc: unknown option '" + text + "' (\"D\" shows, \"P\" prints).");
}

TMailMergeHandler SetMailMergeHandler(TMailMergeHandler handler) { return InstalledHandler().Set(std::move(handler)); }

}  // namespace qv::ovra
