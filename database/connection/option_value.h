#pragma once
// The program's named options. An administrator sets an option for every user of the machine
// under HKEY_LOCAL_MACHINE "...\Options\Override" (the machine hive, which user code opens
// read-only); such a value wins and is copied into the user's own options so that it
// persists. Otherwise the user's "...\Options" value wins over the machine's "...\Options".
//
// Options that turn a safety check off, such as "AllowBadCert" (accept server certificates
// that fail verification, for the link downloads and the HTTPS middle tier alike), are an
// administrator's opt-out: they are read from the machine hive only, since any program or
// script running as the user can write the user's hive.

#include <string>

#include "platform/com/variant.h"

namespace qv {

// "\Software\Quorvia, Inc.\Quorvia 2000" and its "Options" keys.
extern const char* const kQuorviaRegistryKey;
extern const char* const kOptionsRegistryKey;
extern const char* const kOptionsOverrideRegistryKey;

// The option `name`: an integer for a DWORD value, text otherwise; `default_value` when no
// hive has it. Never raises for a missing key; a damaged hive raises its registry error.
Variant ReadOptionValue(const std::string& name, const Variant& default_value);

// The option `name` as the machine hive holds it ("...\Options\Override", else "...\Options");
// the user's hive is neither read nor written. `default_value` when the machine has none.
Variant ReadMachineOptionValue(const std::string& name, const Variant& default_value);

}  // namespace qv
