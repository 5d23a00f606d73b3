#pragma once
// Brings the current user's registry to the layout this version expects. Older versions kept
// settings in other places and under other names; each layout version has one step, which
// runs when the version recorded in "...\Options\RegistryVersion" is below its own number.
// The version reached is recorded at the end.

#include <string>

namespace qv {

// The connection-kind names that layout version 2 changed (exact text). Any other name maps
// to itself.
std::string ToNewKindName(const std::string& name);
std::string ToOldKindName(const std::string& name);

// The recorded layout version; when it cannot be read, 0, which is then written (creating the
// "Options" key). Raises what the registry raises (a damaged hive).
int ReadRegistryVersion();

// The upgrade at start-up: reads the recorded version, runs the steps it needs and records
// version 2. Never raises: a registry that cannot be upgraded (a damaged hive, which is never
// written, or one that cannot be written) leaves the start to go on with what there is, and a
// trace comment says why.
void UpgradeRegistryLayout();

// The steps of the chain. Constructing an object runs every step up to its version that the
// recorded version needs; Commit records the object's version.
class TRegistryVersion0 {
public:
  explicit TRegistryVersion0(int recorded_version);
  virtual ~TRegistryVersion0() = default;
  TRegistryVersion0(const TRegistryVersion0&) = delete;
  TRegistryVersion0& operator=(const TRegistryVersion0&) = delete;

  int Version() const { return version_; }
  // Writes "RegistryVersion" := Version() into the user's "Options" key (created when missing).
  virtual void Commit();

protected:
  TRegistryVersion0(int recorded_version, int version);

private:
  // Removes the old product key and the "AutoStart" value that moved to "Options".
  static void Upgrade();
  int version_;
};

class TRegistryVersion1 : public TRegistryVersion0 {
public:
  explicit TRegistryVersion1(int recorded_version);

protected:
  TRegistryVersion1(int recorded_version, int version);

private:
  // Removes the misplaced "Options\Software" key and carries "DatabaseLoginAuthentication"
  // over to "Authentication".
  static void Upgrade();
};

class TRegistryVersion2 : public TRegistryVersion1 {
public:
  explicit TRegistryVersion2(int recorded_version);

private:
  // Renames the connection kinds below "Database Types" and re-enciphers the stored passwords.
  static void Upgrade();
};

// Re-enciphers every stored "Password" below "...\Database Types" into the form the login
// reads; a password that does not decipher to printable text becomes the enciphered empty
// text. The passwords are never traced.
void ReencipherStoredPasswords();

}  // namespace qv
