#pragma once
// The member of the host object "Ovra" that merges a word-processor main document with a data
// file:
//
//   MergeDoc(SourceDoc, dataSource, DestinationPath[, Options])  True after the merge
//
// Options: missing or "D" shows the merged document (option bits 0x01), "P" prints it through
// the print dialog (0x18); any other text fails naming it. The merge itself is the word
// processor's, which the reports subsystem installs; until it does, MergeDoc fails with "No
// word-processor merge is available.".

#include <functional>
#include <span>
#include <string>

#include "platform/com/variant.h"
#include "script/ovra/ovra_builtins.h"

namespace qv::ovra {

std::span<const TOvraBuiltin> OfficeBuiltins();

// The option bits of MergeDoc's Options argument (a missing argument: 0x01); raises for an
// unknown text.
int MergeDocOptionBits(const Variant& options);

// Merges main document, data source and destination with the option bits; true when merged,
// failures raise.
using TMailMergeHandler =
    std::function<bool(const std::string& main, const std::string& source, const std::string& destination, int bits)>;
// Installs the handler (empty: none) and answers the one before.
TMailMergeHandler SetMailMergeHandler(TMailMergeHandler handler);

}  // namespace qv::ovra
