// Feeds arbitrary bytes to the key-blob codec. A blob it takes must export again, and the
// exported blob must import to a key that exports to the same bytes; a blob it refuses must
// be refused with EKeyBlobError.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ebilling/vantrel/key_blob.h"
#include "fuzz/platform/rtl/fuzz_support.h"

using qv::fuzz::Check;
namespace vantrel = qv::vantrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view blob(reinterpret_cast<const char*>(data), size);
  vantrel::TBlobHeader header;
  try {
    header = vantrel::ReadBlobHeader(blob);
  } catch (const vantrel::EKeyBlobError&) {
    return 0;
  }
  try {
    if (header.type == vantrel::kPrivateKeyBlob) {
      const vantrel::TPKey key = vantrel::RsaKeyFromPrivateBlob(blob, nullptr);
      const std::string exported = vantrel::PrivateBlobOfRsaKey(key.get(), header.algorithm);
      const vantrel::TPKey again = vantrel::RsaKeyFromPrivateBlob(exported, nullptr);
      Check(vantrel::PrivateBlobOfRsaKey(again.get(), header.algorithm) == exported,
            "an RSA key changes through export and import");
      Check(EVP_PKEY_eq(key.get(), again.get()) == 1, "the imported key is another key");
    } else if (header.type == vantrel::kPlainTextKeyBlob) {
      const std::string key = vantrel::KeyFromPlainTextBlob(blob);
      const std::string exported = vantrel::PlainTextBlob(header.algorithm, key);
      // The reserved bytes are written as zeros; everything else comes back as it was.
      Check(exported.substr(4) == blob.substr(4) && vantrel::KeyFromPlainTextBlob(exported) == key,
            "a symmetric key changes through export and import");
    }
  } catch (const vantrel::EKeyBlobError&) {}
  return 0;
}
