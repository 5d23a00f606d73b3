/*
 * Checks the AES and DES script members against outside references: the openssl tool for AES and
 * key derivation, and the TBase64 class for DES. Each call looks up a row by name and runs it
 * through one host double, whose sandbox flag decides whether the installation's own keys may be
 * used. Keys travel as Base64 text for AES and as plain pass phrases for DES. Some tests first
 * write pass phrases to the machine settings, which must happen before the calls that leave the
 * key out. The last test checks three member tables together for clashes.
 */
#include "script/ovra/cipher_builtins.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/aes_text_cipher.h"
#include "foundation/base64.h"
#include "foundation/cipher_settings.h"
#include "platform/com/error_info.h"
#include "platform/com/safearray.h"
#include "platform/crypto/crypto.h"
#include "platform/rtl/text.h"
#include "script/ovra/encoding_builtins.h"
#include "script/ovra/file_builtins.h"
#include "tests/foundation/cipher_test_support.h"
#include "tests/platform/com/variant_test_util.h"
#include "tests/script/ovra/builtin_call.h"

namespace qv {
namespace {

using testing_support::ByteArray;
using testing_support::BytesOf;
using testing_support::FailureText;
using testing_support::RunOpenssl;
using testing_support::TextOf;
using testing_support::ToHex;

// The cipher members called as a script calls them, each test with a machine hive of its own.
class CipherBuiltins : public testing_support::TMachineSettingsTest {
protected:
  // Every call of a test goes through the same host, so a sandbox flag set halfway applies to all
  // calls after it.
  Variant Call(std::string_view name, std::vector<Variant> args) {
    return testing_support::CallBuiltin(ovra::CipherBuiltins(), host_, name, std::move(args));
  }
  // The key as a script receives it: Base64 text, not the raw 32 bytes.
  std::string KeyOf(const std::string& seed) { return TextOf(Call("DeriveAESKey", {Variant(seed)})); }

  testing_support::TBuiltinHostDouble host_;
};

// A text and the same bytes as an array encipher alike, and both as the openssl tool does.
TEST_F(CipherBuiltins, EncryptAESIsAES256ECBOfTheBytes) {
  const std::string key = KeyOf("key seed");
  // The tool wants the raw key in hexadecimal, so the Base64 text is decoded first.
  const std::string raw_key = Base64TextToBytes(key);
  // The lengths exercise the padding to 16-byte blocks: 1 byte grows to 16, exactly 16 bytes grow
  // to 32 because a full block of padding is added, and 100 bytes grow to 112. The third text has
  // characters of several bytes, so counting characters instead of bytes would show.
  for (const std::string& plain : {std::string("p"), std::string("sixteen bytes!!!"),
                                   std::string("caf\xC3\xA9 \xE2\x82\xAC"), std::string(100, 'L')}) {
    const std::string openssl = RunOpenssl("enc -aes-256-ecb -K " + ToHex(raw_key), plain);
    const Variant from_text = Call("EncryptAES", {Variant(plain), Variant(key)});
    EXPECT_EQ(Base64TextToBytes(TextOf(from_text)), openssl) << plain;
    // The lower-case name also checks that members are found in any letter case.
    const Variant from_bytes = Call("encryptaes", {ByteArray(plain), Variant(key)});
    EXPECT_EQ(TextOf(from_bytes), TextOf(from_text)) << "a byte array in gives the same Base64 text out";
  }
  EXPECT_EQ(TextOf(Call("EncryptAES", {Variant(""), Variant(key)})), "");
}

TEST_F(CipherBuiltins, DecryptAESGivesBackTextsAndBytes) {
  const std::string key = KeyOf("round trip");
  // The literal is split before the "e" because a hexadecimal escape takes every hex digit that
  // follows, and "\x9Fe" would be read as one value too large for a char.
  const std::string text =
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE6\x97\xA5\xE6\x9C\xAC";
  const Variant cipher = Call("EncryptAES", {Variant(text), Variant(key)});
  EXPECT_EQ(TextOf(Call("DecryptAES", {cipher, Variant(false), Variant(key)})), text);
  EXPECT_EQ(BytesOf(Call("DecryptAES", {cipher, Variant(true), Variant(key)})), text);

  // Binary bytes with NUL and bytes that are no UTF-8: as an array they come back exactly, and
  // asked for as a text they come back as the array rather than as broken characters.
  const std::string binary("\x00\xFF\xFE\x80\x01 ok", 8);
  // The input is an array, but the result is still Base64 text, which the two calls below
  // decipher.
  const Variant binary_cipher = Call("EncryptAES", {ByteArray(binary), Variant(key)});
  EXPECT_EQ(BytesOf(Call("DecryptAES", {binary_cipher, Variant(true), Variant(key)})), binary);
  EXPECT_EQ(BytesOf(Call("DecryptAES", {binary_cipher, Variant(false), Variant(key)})), binary);

  // A variable passed by reference is read through, an object stands for its default value.
  Variant variable(text);
  // Comparing whole cipher texts works because the same text and key always give the same result
  // in ECB mode.
  EXPECT_EQ(TextOf(Call("EncryptAES", {Variant::ByRef(&variable), Variant(key)})), TextOf(cipher));
  testing::DefaultValueObject object{Variant(text)};
  EXPECT_EQ(TextOf(Call("EncryptAES", {Variant(static_cast<IDispatch*>(&object)), Variant(key)})), TextOf(cipher));
}

TEST_F(CipherBuiltins, DeriveAESKeyIsTheSha256OfTheSeed) {
  const std::string key = KeyOf("a seed");
  // With -binary the tool prints the raw digest, so it is compared with the decoded key and not
  // with its Base64 text.
  EXPECT_EQ(Base64TextToBytes(key), RunOpenssl("dgst -sha256 -binary", "a seed"));
  EXPECT_EQ(Base64TextToBytes(key).size(), 32u);
  EXPECT_EQ(KeyOf("a seed"), key);
  EXPECT_NE(KeyOf("another seed"), key);
}

// An empty or omitted key is the key of the installation's AES pass phrase, and only that.
TEST_F(CipherBuiltins, EmptyAESKeyMeansTheInstallationsPassPhrase) {
  // The fixture gives each test its own machine settings, so this value does not reach the other
  // tests.
  SetMachineValue(csAESPassPhrase, "this installation's AES pass phrase");
  const Variant text("variable value");
  const std::string with_empty = TextOf(Call("EncryptAES", {text, Variant("")}));
  EXPECT_EQ(TextOf(Call("EncryptAES", {text})), with_empty);
  EXPECT_EQ(TextOf(Call("EncryptAES", {text, Variant::Missing()})), with_empty);
  // The stored pass phrase is not the key itself. It goes through the same derivation as a
  // script's seed, so deriving a key from it by hand gives the same cipher text.
  EXPECT_EQ(TextOf(Call("EncryptAES", {text, Variant(KeyOf("this installation's AES pass phrase"))})), with_empty);
  EXPECT_NE(TextOf(Call("EncryptAES", {text, Variant(KeyOf("another pass phrase"))})), with_empty);
  EXPECT_EQ(TextOf(Call("DecryptAES", {Variant(with_empty), Variant(false)})), "variable value");
}

TEST_F(CipherBuiltins, BadValuesAndKeysAreRefused) {
  const std::string key = KeyOf("k");
  // An array, but of texts and not of bytes: being an array is not enough to be accepted.
  std::unique_ptr<SafeArray> texts = SafeArray::CreateVector(VT_BSTR, 0, 2);
  texts->Put({0}, Variant("a"));
  texts->Put({1}, Variant("b"));
  const Variant array_of_texts = Variant::FromArray(std::move(texts));
  const Variant nil_object(static_cast<IDispatch*>(nullptr));
  const struct {
    const char* what;
    Variant value;
  } refused[] = {
      {"an array of texts", array_of_texts},     {"a number", Variant(42)}, {"a date", Variant::FromDate(45000.5)},
      {"an object without a value", nil_object}, {"Empty", Variant()},
  };
  // Every value is refused with the same message, and a good key is passed so that nothing but the
  // value can be the cause.
  for (const auto& row : refused)
    EXPECT_EQ(FailureText([&] {
                Call("EncryptAES", {row.value, Variant(key)});
              }),
              "Only byte arrays or strings can be encrypted")
        << row.what;
  EXPECT_EQ(FailureText([&] {
              Call("EncryptDES", {Variant(42), Variant("pass")});
            }),
            "Only byte arrays or strings can be encrypted");
  EXPECT_EQ(FailureText([&] {
              Call("EncryptDES", {array_of_texts, Variant("pass")});
            }),
            "Only byte arrays or strings can be encrypted");

  const Variant text("secret");
  EXPECT_EQ(FailureText([&] {
              // The limit is 32 bytes, so 33 is the smallest key that is too big.
              Call("EncryptAES", {text, Variant(BytesToBase64Text(std::string(33, 'k')))});
            }),
            "Key is too big");
  // A 16-byte key passes the size check and fails later, with another exception type than a key
  // that is too long.
  EXPECT_THROW(Call("EncryptAES", {text, Variant(BytesToBase64Text(std::string(16, 'k')))}), ERSAError);
  EXPECT_EQ(FailureText([&] { Call("EncryptAES", {text, Variant("not base64!")}); }), "Invalid data");

  // ECB carries no check of its own: another key shows only in the padding.
  const Variant cipher = Call("EncryptAES", {text, Variant(key)});
  // A wrong key could by chance leave valid padding. Key, text and cipher are the same in every
  // run, so this result does not vary.
  EXPECT_THROW(Call("DecryptAES", {cipher, Variant(false), Variant(KeyOf("wrong"))}), ERSAError);
  // Four characters make a complete Base64 group, so only the "!" can be the reason for the
  // refusal.
  EXPECT_EQ(FailureText([&] { Call("DecryptAES", {Variant("QU!D"), Variant(false), Variant(key)}); }), "Invalid data");
}

TEST_F(CipherBuiltins, DESKeepsTheKindOfItsInput) {
  const Variant text_cipher = Call("EncryptDES", {Variant("plain text"), Variant("pass")});
  // The member must give exactly what the class gives for the same text and pass phrase.
  EXPECT_EQ(TextOf(text_cipher), TBase64(Variant("plain text")).Encrypt("pass")->AsText());
  EXPECT_EQ(TextOf(Call("DecryptDES", {text_cipher, Variant("pass")})), "plain text");

  const std::string binary("\x01\x00\xFF\xC3", 4);
  const Variant array_cipher = Call("EncryptDES", {ByteArray(binary), Variant("pass")});
  // The same bytes are enciphered once as an array and once as a text. The characters agree, only
  // the type of the result differs.
  EXPECT_EQ(BytesOf(array_cipher), TextOf(Call("EncryptDES", {Variant(binary), Variant("pass")})))
      << "an array gives the Base64 characters as bytes";
  EXPECT_EQ(BytesOf(Call("DecryptDES", {array_cipher, Variant("pass")})), binary);

  // Deciphered to a text, the bytes end at the first NUL; bytes that are no UTF-8 come back
  // whole, as the array.
  const Variant with_nul = Call("EncryptDES", {Variant(std::string("ab\0cd", 5)), Variant("pass")});
  // The text enciphered was the five bytes "ab", NUL, "cd", and the deciphered text stops before
  // the NUL.
  EXPECT_EQ(TextOf(Call("DecryptDES", {with_nul, Variant("pass")})), "ab");
  const Variant not_utf8 = Call("EncryptDES", {Variant(std::string("\xFF\xFE", 2)), Variant("pass")});
  EXPECT_EQ(BytesOf(Call("DecryptDES", {not_utf8, Variant("pass")})), "\xFF\xFE");
}

TEST_F(CipherBuiltins, EmptyDESKeyMeansTheInstallationsStreamPassPhrase) {
  SetMachineValue(csStreamCipherPassPhrase, "stream pass 2026");
  const Variant text("stored text");
  const std::string with_empty = TextOf(Call("EncryptDES", {text, Variant("")}));
  EXPECT_EQ(TextOf(Call("EncryptDES", {text})), with_empty);
  // Unlike AES, the stored pass phrase is used as it is: a script passing the same words gets the
  // same cipher text, with no derivation in between.
  EXPECT_EQ(TextOf(Call("EncryptDES", {text, Variant("stream pass 2026")})), with_empty);
  EXPECT_NE(TextOf(Call("EncryptDES", {text, Variant("another pass")})), with_empty);
  EXPECT_EQ(TextOf(Call("DecryptDES", {Variant(with_empty)})), "stored text");
}

// A sandboxed script may not use the installation's keys; keys of its own work as always.
TEST_F(CipherBuiltins, SandboxedScriptsCannotUseTheInstallationsKeys) {
  const std::string key = KeyOf("script's own");
  // Both cipher texts are made with the installation's keys while the host is not yet sandboxed,
  // since the same calls are refused afterwards. The decipher rows below need them.
  const Variant aes_cipher = Call("EncryptAES", {Variant("x"), Variant("")});
  const Variant des_cipher = Call("EncryptDES", {Variant("x"), Variant("")});
  host_.sandboxed = true;
  const struct {
    const char* member;
    std::vector<Variant> args;
  } empty_keys[] = {
      {"EncryptAES", {Variant("x")}},
      {"EncryptAES", {Variant("x"), Variant("")}},
      {"DecryptAES", {aes_cipher, Variant(false)}},
      {"DecryptAES", {aes_cipher, Variant(true), Variant::Missing()}},
      {"EncryptDES", {Variant("x"), Variant("")}},
      {"DecryptDES", {des_cipher}},
  };
  for (const auto& row : empty_keys) {
    // Written out instead of EXPECT_THROW because the error code matters too: the refusal must be
    // an access error. An exception of another type is not caught here and fails the test.
    try {
      Call(row.member, row.args);
      ADD_FAILURE() << row.member << " used the installation's key in a sandboxed run";
    } catch (const EOleSysError& e) {
      EXPECT_EQ(e.ErrorCode(), E_ACCESSDENIED) << row.member;
    }
  }
  // The host is still sandboxed here, so these round trips show that only the missing key was
  // refused and not the members themselves.
  const Variant own = Call("EncryptAES", {Variant("x"), Variant(key)});
  EXPECT_EQ(TextOf(Call("DecryptAES", {own, Variant(false), Variant(key)})), "x");
  EXPECT_EQ(TextOf(Call("DecryptDES", {Call("EncryptDES", {Variant("x"), Variant("p")}), Variant("p")})), "x");
  // Deriving a key needs no installation secret, so it gives the same result inside the sandbox as
  // before.
  EXPECT_EQ(KeyOf("script's own"), key);
}

// The host object finds a member by its name or its dispatch id: no two rows may share either.
TEST(BuiltinRows, NamesAndDispatchIdsAreUnique) {
  std::vector<ovra::TOvraBuiltin> rows;
  // The tables are joined first, because a clash between two groups matters as much as one within
  // a group.
  for (auto table : {ovra::CipherBuiltins(), ovra::EncodingBuiltins(), ovra::FileBuiltins()})
    rows.insert(rows.end(), table.begin(), table.end());
  // The total over the three tables, to be raised or lowered whenever a member is added or
  // removed.
  EXPECT_EQ(rows.size(), 17u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_LE(rows[i].required, static_cast<int>(rows[i].params.size())) << rows[i].name;
    // Starting after i compares each pair once and never a row with itself.
    for (std::size_t j = i + 1; j < rows.size(); ++j) {
      EXPECT_FALSE(SameText(rows[i].name, rows[j].name)) << rows[i].name;
      EXPECT_NE(rows[i].dispid, rows[j].dispid) << rows[i].name << " and " << rows[j].name;
    }
  }
}

}  // namespace
}  // namespace qv
