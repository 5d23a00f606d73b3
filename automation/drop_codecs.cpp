/*
 * Translates between the raw bytes of a drop and plain values. Reading a file list checks the
 * header, follows its offset to the first name and walks zero-ended names until an empty one;
 * building writes the same layout, in the wide form only. For a link, one reader object keeps a
 * position in the digits, so the order of the calls made on it is the layout of the format. Damage
 * is reported by exception, so a caller gets no partly filled result.
 */
#include "automation/drop_codecs.h"

#include <QString>
#include <cstring>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

[[noreturn]] void DamagedFileList() { throw Exception("The file list of the drop is damaged."); }

// The caller must have checked that four bytes exist at `at`. The cast to unsigned char keeps
// bytes of 0x80 and above from sign-extending; 14 00 00 00 gives 20.
std::uint32_t ReadUInt32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

void PutUInt32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<std::string> ReadDropFileList(std::string_view bytes) {
  if (bytes.size() < kDropFilesHeaderSize) DamagedFileList();
  const std::uint32_t offset = ReadUInt32(bytes, 0);
  const bool wide = ReadUInt32(bytes, 16) != 0;
  // An offset equal to the size passes here, but the loop then finds no room for a zero character
  // and raises.
  if (offset < kDropFilesHeaderSize || offset > bytes.size()) DamagedFileList();
  std::vector<std::string> names;
  std::size_t at = offset;
  const std::size_t unit = wide ? 2 : 1;
  for (;;) {
    std::size_t end = at;
    // A name runs to its zero character, which must be inside the bytes.
    while (true) {
      // Tested before either byte is read. Wide names are stepped in pairs from `at`, so 41 00 00
      // 00 is one letter and its end, not a zero at the second byte.
      if (end + unit > bytes.size()) DamagedFileList();
      const bool zero = wide ? bytes[end] == 0 && bytes[end + 1] == 0 : bytes[end] == 0;
      if (zero) break;
      end += unit;
    }
    // An empty name ends the list: bytes after it are ignored, and a list that starts with one
    // gives no names.
    if (end == at) break;
    if (wide) {
      std::u16string text((end - at) / 2, u'\0');
      for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[at + 2 * i]) |
                                        (static_cast<unsigned char>(bytes[at + 2 * i + 1]) << 8));
      // Taken as they are: a leading byte-order mark is a character of the name.
      names.push_back(
          QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size())).toStdString());
    } else {
      names.emplace_back(bytes.substr(at, end - at));
    }
    at = end + unit;
  }
  return names;
}

// For the single name "a" the result is 26 bytes: 20 of header, four for the letter and its zero,
// two for the empty name that ends the list.
std::vector<std::uint8_t> BuildDropFileList(const std::vector<std::string>& names) {
  std::vector<std::uint8_t> out;
  PutUInt32(out, static_cast<std::uint32_t>(kDropFilesHeaderSize));
  PutUInt32(out, 0);
  PutUInt32(out, 0);
  PutUInt32(out, 0);
  PutUInt32(out, 1);
  auto put_char = [&](char16_t c) {
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  };
  for (const std::string& name : names) {
    for (char16_t c : QString::fromStdString(name).toStdU16String()) put_char(c);
    put_char(0);
  }
  put_char(0);
  return out;
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The link's bytes, read two hexadecimal digits at a time.
class TLinkReader {
public:
  explicit TLinkReader(std::string_view digits) : digits_(digits) {}

  std::uint8_t Byte() {
    // at_ moves by two only after this check, so it cannot pass the size and the subtraction
    // cannot wrap. A single digit left over raises too.
    if (digits_.size() - at_ < 2) throw Exception("Ran out of characters while decoding a notes link.");
    const int high = HexDigit(digits_[at_]);
    const int low = HexDigit(digits_[at_ + 1]);
    if (high < 0 || low < 0) throw Exception("Got invalid characters while decoding a notes link.");
    at_ += 2;
    return static_cast<std::uint8_t>(high * 16 + low);
  }
  // Eight bytes as a 64-bit number (low byte first), shown as 16 upper-case digits.
  std::string Group() {
    std::uint64_t value = 0;
    // The digits 0100000000000000 give the value 1, which is shown as 0000000000000001.
    for (int i = 0; i < 8; ++i) value |= static_cast<std::uint64_t>(Byte()) << (8 * i);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    return text;
  }
  std::uint16_t Word() {
    // The low byte is read in its own statement because C++ does not fix the order of two Byte()
    // calls around the | operator.
    const std::uint16_t low = Byte();
    return static_cast<std::uint16_t>(low | (Byte() << 8));
  }

private:
  std::string_view digits_;
  std::size_t at_ = 0;
};

}  // namespace

TNotesLink DecodeNotesLink(std::string_view text) {
  constexpr std::string_view kPrefix = "Notes.Link!";
  if (text.size() < kPrefix.size() || !SameText(text.substr(0, kPrefix.size()), kPrefix))
    throw Exception("This is not a ligitimate notes link");
  // Five groups of 8 bytes and three words come before the name, 46 bytes or 92 digits. The first
  // and third word are read only to move the reader past them.
  TLinkReader reader(text.substr(kPrefix.size()));
  const std::string a = reader.Group();
  const std::string b = reader.Group();
  const std::string c = reader.Group();
  const std::string d = reader.Group();
  const std::string e = reader.Group();
  (void)reader.Word();
  const std::uint16_t name_length = reader.Word();
  (void)reader.Word();
  std::string name;
  name.reserve(name_length);
  for (std::uint16_t i = 0; i < name_length; ++i) name.push_back(static_cast<char>(reader.Byte()));
  TNotesLink link;
  link.ReplicaID = a;
  link.ViewID = c;
  // The second half of each 32-digit value is also given out by itself, c as ViewID and e as
  // NoteID.
  link.ViewUNID = b + c;
  link.NoteID = e;
  link.NoteUNID = d + e;
  link.DatabaseName = std::move(name);
  return link;
}

}  // namespace qv
