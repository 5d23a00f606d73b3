/*
 * Keeps a user's RSA pairs in one private file per container and turns key blobs into key objects
 * that decipher data. Opening a container reads its file, makes whichever pair is missing and
 * saves only when something was made. A new or imported RSA key replaces the exchange pair and is
 * saved at once, while the caller gets a separate duplicate; symmetric keys are never written to
 * the container. Key generation, random bytes and ciphers share one OpenSSL library context built
 * on first use. Failures leave as exceptions.
 */
#include "ebilling/vantrel/rsa_key_store.h"

#include <fcntl.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace qv::vantrel {

namespace {

// Compared as exactly 8 bytes, with no terminating zero. Changing it makes existing containers
// count as damaged.
constexpr char kContainerMagic[8] = {'Q', 'V', 'K', 'E', 'Y', 'S', '0', '1'};
constexpr const char* kRegeneratedContainer = "Larkspire";
// 1 MiB, or 1048576 bytes. A larger file is refused before a buffer is sized for it.
constexpr std::size_t kMaxContainerBytes = 1u << 20;

// Never returns, so callers need no code after it. Error number 2 gives "System Error.  Code: 2."
// and a second line with the text and the system's message, and the exception carries 2; without a
// number the text stands alone with code 0.
[[noreturn]] void StoreError(const std::string& text, int error_number = 0) {
  if (error_number != 0)
    throw ERSAError(
        "System Error.  Code: " + std::to_string(error_number) + ".\r\n" + text + ": " + std::strerror(error_number),
        static_cast<unsigned long>(error_number));
  throw ERSAError(text, 0);
}

// Many OpenSSL calls report failure as 0 or as a negative number, so the test is for exactly 1; a
// plain truth test would take -2 for success.
void Check(int result) {
  if (result != 1) RaiseCryptoLibraryError();
}

// The store's library context, with the default provider and the legacy one (RC2, RC4).
OSSL_LIB_CTX* StoreLibrary() {
  // Built once, even with several threads calling, and kept until the process ends. A failed
  // creation is remembered too, so later calls raise again.
  static OSSL_LIB_CTX* library = [] {
    OSSL_LIB_CTX* made = OSSL_LIB_CTX_new();
    if (made) {
      // Once a provider is loaded by hand, OpenSSL no longer adds the default one to this context
      // by itself, so both are named. Without this line RSA and AES would be gone.
      OSSL_PROVIDER_load(made, "default");
      OSSL_PROVIDER_load(made, "legacy");
      ERR_clear_error();  // a missing legacy provider shows when RC2 or RC4 is used
    }
    return made;
  }();
  if (!library) RaiseCryptoLibraryError();
  return library;
}

// The name becomes the last part of a path, so a slash must not pass. "LKKeyPair" is accepted,
// "a/b" fails on the slash, and "." and ".." fail on their first character. The ranges are spelled
// out so that the locale has no say.
bool ValidContainerName(const std::string& name) {
  if (name.empty() || name.size() > 64 || name[0] == '.' || name[0] == '-') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
}

// Makes `path` a folder of the user's own with no rights for others; refuses a link or a
// foreign folder.
void EnsurePrivateFolder(const std::string& path, bool tighten) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) StoreError("Cannot make the folder " + path, errno);
  struct stat info {};
  // lstat describes a link itself, where stat would describe the link's target and the test below
  // could not see the link.
  if (::lstat(path.c_str(), &info) != 0) StoreError("Cannot read the folder " + path, errno);
  if (S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode))
    StoreError("The key folder " + path + " is a link or not a folder; it is not used.");
  if (tighten) {
    if (info.st_uid != ::geteuid()) StoreError("The key folder " + path + " belongs to another user; it is not used.");
    // 077 covers the rights of group and others: 0755 leaves 055, so the folder is changed to
    // 0700, while 0700 leaves 0 and is not touched.
    if ((info.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
      StoreError("Cannot restrict the key folder " + path, errno);
  }
}

std::string ContainerPath(const std::string& name) { return TCrypto::ContainerFolder() + "/" + name; }

// Writes four bytes, least significant first, as Open reads them: 1172 (0x494) becomes 94 04 00
// 00.
void PutLength(std::string& out, std::size_t length) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
}

// The destructor also runs when an exception leaves the scope, so key bytes are wiped on the
// failing paths as well.
struct TWipedString {
  std::string bytes;
  ~TWipedString() { WipeSecret(bytes); }
};

}  // namespace

// ---------------------------------------------------------------- TCryptoKeys

TCryptoKeys::TCryptoKeys(TCryptoKeyKind kind, TPKey rsa, std::string secret)
    : kind_(kind), rsa_(std::move(rsa)), secret_(std::move(secret)) {}

TCryptoKeys::~TCryptoKeys() { WipeSecret(secret_); }

// Decrypt takes this as its chunk size and treats 0 as "cannot decipher". A 2048-bit RSA key gives
// 256.
int TCryptoKeys::BlockLength() const {
  switch (kind_) {
    case ckRSAKeyExchange: return EVP_PKEY_get_size(rsa_.get());
    case ckRC2:
    case ckTripleDES: return 8;
    case ckAES256: return 16;
    default: return 0;
  }
}

std::string TCryptoKeys::ExportPrivateKey() const {
  if (kind_ == ckRSAKeyExchange) return PrivateBlobOfRsaKey(rsa_.get(), kCalgRsaKeyx);
  return PlainTextBlob(AlgorithmOfKind(kind_), secret_);
}

std::string TCryptoKeys::ExportPublicKeyInfo() const {
  if (kind_ != ckRSAKeyExchange) throw ERSAError("A symmetric key has no public half to export.", 0);
  unsigned char* der = nullptr;
  // Given a null pointer, i2d_PUBKEY allocates the buffer itself, which is why it is copied out
  // and released with OPENSSL_free.
  const int length = i2d_PUBKEY(rsa_.get(), &der);
  if (length <= 0) RaiseCryptoLibraryError();
  std::string out(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
  OPENSSL_free(der);
  return out;
}

// ---------------------------------------------------------------- TCrypto

std::string TCrypto::ContainerFolder() {
  std::string base;
  // An empty or relative value is passed over, so the result is an absolute path. With only
  // HOME=/home/u set, the folder is /home/u/.local/share/quorvia/keys.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') {
    base = data;
  } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    base = std::string(home) + "/.local/share";
  } else {
    StoreError("Neither XDG_DATA_HOME nor HOME names the user's data folder.");
  }
  return base + "/quorvia/keys";
}

// Does not check the name; Create does that before it calls this.
TCrypto::TCrypto(std::string name) : name_(std::move(name)) {}

TCrypto::~TCrypto() = default;

OSSL_LIB_CTX* TCrypto::Library() const { return StoreLibrary(); }

std::unique_ptr<TCrypto> TCrypto::Create(const std::string& name) {
  if (!ValidContainerName(name)) StoreError("\"" + name + "\" is not a key container name.");
  // The constructor is private, so std::make_unique cannot reach it.
  std::unique_ptr<TCrypto> store(new TCrypto(name));
  store->Open(false);
  return store;
}

// The size can be set only after keygen_init and before the generation. The null `made` tells
// OpenSSL to allocate the key, which the returned TPKey then owns.
TPKey TCrypto::NewRsaKey() const {
  std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX*)> context(EVP_PKEY_CTX_new_from_name(Library(), "RSA", nullptr),
                                                                 EVP_PKEY_CTX_free);
  if (!context) RaiseCryptoLibraryError();
  Check(EVP_PKEY_keygen_init(context.get()));
  Check(EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), kNewRsaBits));
  EVP_PKEY* made = nullptr;
  Check(EVP_PKEY_generate(context.get(), &made));
  return TPKey(made);
}

// With `create_new` the file is not read, so both pairs are generated and Save replaces whatever
// is there. A container that does not exist takes the same course.
void TCrypto::Open(bool create_new) {
  // The loop makes each parent in turn: for /home/u/.local it tries /home, then /home/u. The
  // search starts at 1 to skip the root slash. Results are ignored because most parents exist
  // already; a parent that is truly missing makes EnsurePrivateFolder fail.
  const std::string folder = ContainerFolder();
  // The folders above may be shared; only the key folder itself is made private.
  for (std::size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
    ::mkdir(folder.substr(0, slash).c_str(), 0700);
  EnsurePrivateFolder(folder, true);
  // Regenerate opens a second container on the same object, so pairs of the earlier one must not
  // survive as if they belonged to the new one.
  signature_.reset();
  exchange_.reset();
  const std::string path = ContainerPath(name_);
  if (!create_new) {
    // O_NOFOLLOW turns a link into ELOOP. O_NONBLOCK keeps the call from waiting on a named pipe,
    // which the regular-file test then refuses.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && errno != ENOENT) {
      if (errno == ELOOP) StoreError("The key container \"" + name_ + "\" is a link; it is not used.");
      StoreError("Cannot open the key container \"" + name_ + "\"", errno);
    }
    if (fd >= 0) {
      struct stat info {};
      TWipedString content;
      // The tests go through the descriptor, so the file examined is the very file read. Mode 0600
      // passes; 0640 leaves 040 and is refused. The outcome is kept in a flag so that the
      // descriptor is closed before the error is raised.
      bool refused = ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
                     (info.st_mode & 077) != 0 || info.st_size > static_cast<off_t>(kMaxContainerBytes);
      if (!refused) {
        content.bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t got = 0;
        // One read may deliver less than asked, and a signal may interrupt it. An early end or an
        // error stops the loop, and the shortened content then fails the length checks below.
        while (got < content.bytes.size()) {
          const ssize_t n = ::read(fd, content.bytes.data() + got, content.bytes.size() - got);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) break;
          got += static_cast<std::size_t>(n);
        }
        content.bytes.resize(got);
      }
      ::close(fd);
      if (refused)
        StoreError("The key container \"" + name_ +
                   "\" is not a regular file of the user's own, readable by the user alone; it is not used.");
      // The layout: the magic, then the signature and the exchange pair as PRIVATEKEYBLOBs,
      // each after its length (4 bytes, least significant first); an empty pair is missing.
      std::string_view rest = content.bytes;
      // On a file shorter than the magic, substr yields fewer bytes and the comparison fails, so
      // remove_prefix never runs past the end.
      if (rest.substr(0, sizeof kContainerMagic) != std::string_view(kContainerMagic, sizeof kContainerMagic))
        StoreError("The key container \"" + name_ + "\" is damaged.");
      rest.remove_prefix(sizeof kContainerMagic);
      // The order must match the one in Save, since nothing in the file says which pair is which.
      for (TPKey* pair : {&signature_, &exchange_}) {
        if (rest.size() < 4) StoreError("The key container \"" + name_ + "\" is damaged.");
        const auto* b = reinterpret_cast<const unsigned char*>(rest.data());
        // The top byte is widened before the shift because 0x80 or more would not fit an int.
        // Bytes 94 04 00 00 give 0x94 + 4 * 256 = 1172.
        const std::size_t length = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::size_t>(b[3]) << 24);
        rest.remove_prefix(4);
        // Must come before the remove_prefix below, which is undefined for more bytes than remain.
        if (length > rest.size()) StoreError("The key container \"" + name_ + "\" is damaged.");
        if (length > 0) {
          try {
            *pair = RsaKeyFromPrivateBlob(rest.substr(0, length), Library());
          } catch (const EKeyBlobError&) {
            // Turned into the store's own error, which names the container instead of a blob the
            // caller never passed.
            StoreError("The key container \"" + name_ + "\" is damaged.");
          }
        }
        rest.remove_prefix(length);
      }
    }
  }
  bool changed = false;
  for (TPKey* pair : {&signature_, &exchange_}) {
    if (!*pair) {
      *pair = NewRsaKey();
      changed = true;
    }
  }
  // Opening a complete container therefore leaves its file unwritten.
  if (changed) Save();
}

// Writes the whole container to a temporary file and renames it over the old one, so a reader
// finds either the old content or the new, never a part.
void TCrypto::Save() const {
  const std::string path = ContainerPath(name_);
  TWipedString content;
  content.bytes.assign(kContainerMagic, sizeof kContainerMagic);
  for (const TPKey* pair : {&signature_, &exchange_}) {
    TWipedString blob;
    // The pair's address tells which algorithm identifier it gets. A missing pair leaves the blob
    // empty and is stored as four zero bytes.
    if (*pair) blob.bytes = PrivateBlobOfRsaKey(pair->get(), pair == &signature_ ? kCalgRsaSign : kCalgRsaKeyx);
    PutLength(content.bytes, blob.bytes.size());
    content.bytes += blob.bytes;
  }
  std::string temporary = path + ".XXXXXX";
  // mkostemp overwrites the X's in place, so `temporary` then holds the real name. The file lies
  // beside the container because rename cannot cross file systems.
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) StoreError("Cannot write the key container \"" + name_ + "\"", errno);
  // Sets the mode whatever the umask is; Open refuses a file with rights for group or others.
  bool written = ::fchmod(fd, 0600) == 0;
  std::size_t done = 0;
  while (written && done < content.bytes.size()) {
    const ssize_t n = ::write(fd, content.bytes.data() + done, content.bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      written = false;
    else
      done += static_cast<std::size_t>(n);
  }
  const int error = errno;
  // The data is flushed before the rename, so that after a crash the container's name does not
  // lead to content that never reached the disk.
  written = written && ::fsync(fd) == 0;
  ::close(fd);
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    const int failure = written ? errno : error;
    ::unlink(temporary.c_str());
    StoreError("Cannot write the key container \"" + name_ + "\"", failure);
  }
}

std::unique_ptr<TCryptoKeys> TCrypto::CreateKey(int kind) {
  // Indexed by the kind's number: kind 4 gets 32 bytes and kind 5 gets 24. The zeros belong to
  // RSA, which is handled apart, and to the refused kind 3.
  static constexpr int kSecretBytes[] = {0, 16, 16, 0, 32, 24};
  // Checked on the plain int, before the cast and before it indexes the table.
  if (kind < 0 || kind == ckExponentOne || kind > ckTripleDES) throw Exception("Invalid key kind");
  const auto key_kind = static_cast<TCryptoKeyKind>(kind);
  if (key_kind == ckRSAKeyExchange) {
    TPKey made = NewRsaKey();
    // The caller's key stays usable after the container's exchange pair is replaced. The copy is
    // made first, so a failed copy leaves the present pair in place.
    TPKey copy(EVP_PKEY_dup(made.get()));
    if (!copy) RaiseCryptoLibraryError();
    exchange_ = std::move(made);
    Save();
    return std::unique_ptr<TCryptoKeys>(new TCryptoKeys(key_kind, std::move(copy), {}));
  }
  std::string secret(static_cast<std::size_t>(kSecretBytes[kind]), '\0');
  Check(RAND_priv_bytes_ex(Library(), reinterpret_cast<unsigned char*>(secret.data()), secret.size(), 0));
  return std::unique_ptr<TCryptoKeys>(new TCryptoKeys(key_kind, nullptr, std::move(secret)));
}

std::unique_ptr<TCryptoKeys> TCrypto::ImportKey(std::string_view blob) {
  const TBlobHeader header = ReadBlobHeader(blob);
  TCryptoKeyKind kind;
  if (!KindOfAlgorithm(header.algorithm, kind)) throw Exception("We don't support this kind of key");
  if (kind == ckRSAKeyExchange) {
    TPKey key = RsaKeyFromPrivateBlob(blob, Library());
    TPKey copy(EVP_PKEY_dup(key.get()));
    if (!copy) RaiseCryptoLibraryError();
    exchange_ = std::move(key);
    Save();
    return std::unique_ptr<TCryptoKeys>(new TCryptoKeys(kind, std::move(copy), {}));
  }
  std::string secret = KeyFromPlainTextBlob(blob);
  // Bounds in bytes, indexed by kind like the table in CreateKey, so both must follow the enum's
  // numbers. For kind 4 a key of 31 bytes raises and one of 32 passes.
  static constexpr std::size_t kMin[] = {0, 5, 5, 0, 32, 24};
  static constexpr std::size_t kMax[] = {0, 16, 32, 0, 32, 24};
  if (secret.size() < kMin[kind] || secret.size() > kMax[kind]) {
    // A std::string does not clear its bytes, so this path wipes them itself; otherwise the
    // TCryptoKeys object takes them over and wipes them.
    WipeSecret(secret);
    throw EKeyBlobError("The key blob is damaged: its key length does not suit its algorithm.");
  }
  return std::unique_ptr<TCryptoKeys>(new TCryptoKeys(kind, nullptr, std::move(secret)));
}

// The name changes first, so the path, the new file and later saves all use it. Keys handed out
// earlier are separate copies and keep working.
void TCrypto::Regenerate() {
  name_ = kRegeneratedContainer;
  const std::string path = ContainerPath(name_);
  ::unlink(path.c_str());  // a failure to delete is no error: the container is rebuilt anyway
  Open(true);
}

// Works with the key passed in, not with the container's pairs. RSA blocks are deciphered one by
// one, while a block cipher takes the data as one message.
std::string TCrypto::Decrypt(const TCryptoKeys& key, std::string_view cipher, bool reverse) {
  const std::size_t block = static_cast<std::size_t>(key.BlockLength());
  if (block == 0)
    throw ERSAError("TCrypto.Decrypt: a key without a block length (a stream cipher) cannot decipher blocks.", 0);
  std::string plain;
  if (key.Kind() == ckRSAKeyExchange) {
    std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX*)> context(
        EVP_PKEY_CTX_new_from_pkey(Library(), key.rsa_.get(), nullptr), EVP_PKEY_CTX_free);
    if (!context) RaiseCryptoLibraryError();
    Check(EVP_PKEY_decrypt_init(context.get()));
    Check(EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING));
    // PKCS #1 v1.5 takes at least 11 bytes of each block, so the plain text is shorter than the
    // cipher: 512 bytes under a 2048-bit key give at most 2 * 245 = 490. The string never has to
    // grow.
    plain.reserve(cipher.size());
    std::string chunk(block, '\0');
    std::string out(block, '\0');
    for (std::size_t at = 0; at < cipher.size(); at += block) {
      const std::size_t length = std::min(block, cipher.size() - at);
      // With 256-byte blocks, 300 bytes leave 44 for the second round and raise. Empty input skips
      // the loop and gives an empty result.
      if (length != block) throw ERSAError("TCrypto.Decrypt: the data does not end on a whole RSA block.", 0);
      // The key store reads a block least significant byte first, as the original provider
      // did, and OpenSSL most significant first: a reversed block goes in as it came.
      if (reverse)
        std::copy_n(cipher.begin() + at, length, chunk.begin());
      else
        std::reverse_copy(cipher.begin() + at, cipher.begin() + at + length, chunk.begin());
      // Carries the buffer size in and the plain length out, so it is set again for each block; a
      // short result would otherwise shrink the room reported for the next.
      std::size_t out_length = out.size();
      Check(EVP_PKEY_decrypt(context.get(), reinterpret_cast<unsigned char*>(out.data()), &out_length,
                             reinterpret_cast<const unsigned char*>(chunk.data()), length));
      plain.append(out.data(), out_length);
    }
    WipeSecret(out);
    return plain;
  }
  // Block ciphers: the chunks chain as one message, padding (PKCS #5) in the last.
  const char* name = key.Kind() == ckRC2 ? "RC2-ECB" : key.Kind() == ckAES256 ? "AES-256-ECB" : "DES-EDE3-CBC";
  // Fetched from the store's context, because RC2 comes from the legacy provider loaded there.
  // Without that provider the result is null.
  std::unique_ptr<EVP_CIPHER, void (*)(EVP_CIPHER*)> algorithm(EVP_CIPHER_fetch(Library(), name, nullptr),
                                                               EVP_CIPHER_free);
  if (!algorithm) RaiseCryptoLibraryError();
  std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!context) RaiseCryptoLibraryError();
  const unsigned char iv[8] = {0};
  // The cipher is set first and the key afterwards, because RC2 keys vary in length. OpenSSL
  // assumes 16 bytes for RC2, so a 5-byte key would be read past its end if its length were not
  // set in between.
  Check(EVP_DecryptInit_ex2(context.get(), algorithm.get(), nullptr, nullptr, nullptr));
  if (key.Kind() == ckRC2) Check(EVP_CIPHER_CTX_set_key_length(context.get(), static_cast<int>(key.secret_.size())));
  Check(EVP_DecryptInit_ex2(context.get(), nullptr, reinterpret_cast<const unsigned char*>(key.secret_.data()),
                            key.Kind() == ckTripleDES ? iv : nullptr, nullptr));
  // A copy, since the reversal works in place. With 8-byte blocks, bytes 0 to 7 are reversed among
  // themselves, then 8 to 15; the order of the blocks stays.
  std::string data(cipher);
  if (reverse)
    for (std::size_t at = 0; at < data.size(); at += block)
      std::reverse(data.begin() + at, data.begin() + std::min(data.size(), at + block));
  // Leaves one block more than the input, the room OpenSSL may need; the true size is set at the
  // end.
  plain.resize(data.size() + block);
  int length = 0, final_length = 0;
  Check(EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &length,
                          reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())));
  // The last block is held back until here, where its padding is checked and removed. For 16 bytes
  // in 8-byte blocks with 3 bytes of padding, the update gives 8, this call 5, and the result has
  // 13.
  Check(EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(plain.data()) + length, &final_length));
  plain.resize(static_cast<std::size_t>(length + final_length));
  return plain;
}

}  // namespace qv::vantrel
