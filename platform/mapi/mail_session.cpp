// The default profile, its store of files and the SMTP spooler.
#include "platform/mapi/mail_session.h"

#include <curl/curl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <random>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/com/error_info.h"
#include "platform/mapi/mapi_text.h"
#include "platform/mapi/message_on_storage.h"
#include "platform/mapi/rows_table.h"
#include "platform/registry/registry.h"

namespace qv {
namespace {

constexpr char kSource[] = "MAPI";
// The bytes of these strings, without a terminator, are the entry identifiers that the tables and
// the store's property give out. SameEntry compares them when a caller hands one back, so both
// sides must use the same constant.
const std::string kStoreEntry = "qv-store:default";
const std::string kOutboxEntry = "qv-folder:outbox";
const std::string kSpoolerEntry = "qv-status:spooler";

// Guards the decoder below. ReadProfile holds it while the decoder runs, so a decoder must not
// call SetProfilePasswordDecoder: the mutex is not recursive.
std::mutex decoder_mutex;
// A function-local static is built on first use, so a decoder can be set even from another file's
// static initialiser.
std::function<std::string(const std::string&)>& Decoder() {
  static std::function<std::string(const std::string&)> decoder;
  return decoder;
}

struct TProfile {
  std::string url, sender, sender_name, user, password;
};

struct TCertificatePolicy {
  std::string ca_file;
  bool allow_bad_cert = false;
};

// False means there is no usable profile: the key or the "SMTP URL" value is missing, or the URL
// is empty. Exceptions are left to MAPILogonEx, which turns them into a logon error.
bool ReadProfile(TProfile& profile) {
  TRegistry registry;
  registry.SetRootKey(HKEY_CURRENT_USER);
  if (!registry.OpenKeyReadOnly(kMailProfileKey) || !registry.ValueExists("SMTP URL")) return false;
  profile.url = registry.ReadString("SMTP URL");
  profile.sender = registry.ReadString("Sender Address");
  profile.sender_name = registry.ReadString("Sender Name");
  profile.user = registry.ReadString("User Name");
  const std::string stored = registry.ReadString("Password");
  std::lock_guard lock(decoder_mutex);
  // With no decoder set the stored text is the password itself. An empty value is not handed to
  // the decoder, since it means that no password is stored.
  profile.password = Decoder() && !stored.empty() ? Decoder()(stored) : stored;
  return !profile.url.empty();
}

// Called by SendSmtp for each message, so a changed setting applies from the next send without a
// new logon, unlike the profile, which is read once at logon.
TCertificatePolicy ReadCertificatePolicy() {
  TCertificatePolicy policy;
  try {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (registry.OpenKeyReadOnly(kMailSettingsKey) && registry.ValueExists("CA File"))
      policy.ca_file = registry.ReadString("CA File");
    // The program's one switch for servers whose certificates fail verification.
    registry.CloseKey();
    if (registry.OpenKeyReadOnly("Software\\Quorvia, Inc.\\Quorvia 2000\\Options") &&
        registry.ValueExists("AllowBadCert"))
      policy.allow_bad_cert = registry.ReadInteger("AllowBadCert") != 0;
  } catch (const std::exception&) {
    // A damaged machine hive leaves the defaults: verify against the system's authorities.
  }
  return policy;
}

// A private folder of the user: made 0700 when missing, refused when it is a link or another's.
bool PrivateFolder(const std::string& path, std::string& error) {
  // EEXIST is no failure here: it says only that something has this name, and the checks below
  // decide whether it is acceptable.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "The folder " + path + " cannot be made: " + std::strerror(errno);
    return false;
  }
  struct stat info;
  // lstat looks at the name itself, so a link to a folder shows as a link and fails S_ISDIR, where
  // stat would have followed it.
  if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
    error = "The folder " + path + " is not a folder of this user.";
    return false;
  }
  // The mask 077 covers the group's and others' bits: a folder of mode 0755 has 055 of them set
  // and is narrowed, one of 0700 is left alone.
  if ((info.st_mode & 077) != 0) ::chmod(path.c_str(), 0700);
  return true;
}

// The store's Outbox folder, made when missing.
HRESULT OutboxFolder(std::string& outbox) {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // XDG_DATA_HOME counts only as an absolute path; a relative or empty one falls back to
  // .local/share under HOME. With neither variable the base stays empty and the logon fails below.
  std::string base = data_home && *data_home == '/' ? data_home : (home ? std::string(home) + "/.local/share" : "");
  if (base.empty()) return SetComError(MAPI_E_NOT_FOUND, kSource, "The user has no data folder for the mail store.");
  std::error_code ignored;
  // The error can be ignored because a base that is still missing makes the first mkdir in
  // PrivateFolder fail, and that failure is reported.
  std::filesystem::create_directories(base, ignored);
  std::string error;
  // Parents come before children, since mkdir makes one level at a time. Each level is checked,
  // not just the last, because whoever controls a parent folder can replace what is in it.
  for (const std::string& folder : {base + "/quorvia", base + "/quorvia/mail", base + "/quorvia/mail/Outbox"})
    if (!PrivateFolder(folder, error)) return SetComError(MAPI_E_NO_ACCESS, kSource, error);
  outbox = base + "/quorvia/mail/Outbox";
  return S_OK;
}

// Each byte gives two digits, leading zero included, so the length is fixed: RandomHex(12) is 24
// characters. File names, the Message-ID and the MIME boundary are made from it.
std::string RandomHex(int bytes) {
  std::random_device device;
  std::string text;
  char digits[4];
  for (int i = 0; i < bytes; ++i) {
    std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned>(device() & 0xFF));
    text += digits;
  }
  return text;
}

// Entry identifiers are counted bytes, not terminated strings, so the size is compared first and
// memcmp then stays within both buffers. A null entry matches nothing.
bool SameEntry(ULONG size, const std::uint8_t* entry, const std::string& wanted) {
  return entry && size == wanted.size() && std::memcmp(entry, wanted.data(), size) == 0;
}

// ---------------------------------------------------------------- MIME

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Three bytes become 24 bits and then four characters of six bits each: "Man" is 0x4D616E and
// gives "TWFu". The result has no line breaks; Base64Lines adds them for bodies. The casts to
// unsigned char keep bytes from 0x80 up from spreading sign bits into the other positions.
std::string Base64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kBase64[v >> 18];
    out += kBase64[(v >> 12) & 63];
    out += kBase64[(v >> 6) & 63];
    out += kBase64[v & 63];
  }
  // One or two bytes are left over, and padding fills the group to four characters: "M" gives
  // "TQ==" and "Ma" gives "TWE=".
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kBase64[v >> 18];
    out += kBase64[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kBase64[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// MIME allows 76 encoded characters to a line, which is 57 input bytes, so each full line holds
// whole groups. For example, 100 bytes encode to 136 characters, written as lines of 76 and 60.
// Empty input gives no line at all.
std::string Base64Lines(std::string_view bytes) {
  const std::string encoded = Base64(bytes);
  std::string out;
  for (std::size_t i = 0; i < encoded.size(); i += 76) out += encoded.substr(i, 76) + "\r\n";
  return out;
}

// Control characters, line breaks among them, count as not plain. A subject or name with a line
// break is therefore encoded and cannot begin a header line of its own.
bool PlainHeaderText(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
  return true;
}

// `text` as RFC 2047 encoded words (UTF-8, Base64), each word whole characters.
std::string EncodedWords(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    // 45 bytes make 60 Base64 characters, and with the 12 of the frame a word has 72, under the
    // limit of 75 in RFC 2047. The next line steps back while the cut would fall on a UTF-8
    // continuation byte: a three-byte character starting at offset 44 moves the end from 45 to 44
    // and goes whole into the next word.
    std::size_t end = std::min(text.size(), start + 45);
    while (end < text.size() && end > start && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    // The break and the blank fold the header. Readers drop white space between neighbouring
    // encoded words, so the split does not show in the decoded text.
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + Base64(text.substr(start, end - start)) + "?=";
    start = end;
  }
  return out;
}

std::string HeaderText(std::string_view text) { return PlainHeaderText(text) ? std::string(text) : EncodedWords(text); }

// A display name and address for From, To and Cc.
std::string Mailbox(const std::string& name, const std::string& address) {
  if (name.empty()) return "<" + address + ">";
  // An encoded word is not recognised inside a quoted string, so an encoded name stands without
  // quotes.
  if (!PlainHeaderText(name)) return EncodedWords(name) + " <" + address + ">";
  std::string quoted = "\"";
  for (const char c : name) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\" <" + address + ">";
}

// Accepts LF and CRLF line ends and writes CRLF. The variable line collects one output line, and
// flush ends it either with a hard break, which belongs to the text, or with a soft one, a
// trailing "=" that the reader removes again.
std::string QuotedPrintable(std::string_view text) {
  std::string out, line;
  auto flush = [&](bool hard) {
    out += line;
    out += hard ? "\r\n" : "=\r\n";
    line.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The CR of a CRLF pair is dropped because the LF after it writes the whole break. A CR on its
    // own goes on and is encoded as =0D.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (c == '\n') {
      // Mail transports may strip blanks at the end of a line, so one before a hard break is
      // encoded: "a " becomes "a=20". The "=" takes the blank's place and the two digits are
      // appended.
      if (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "=%02X", static_cast<unsigned char>(line.back()));
        line.back() = hex[0];
        line += hex + 1;
      }
      flush(true);
      continue;
    }
    std::string piece;
    // "=" starts an escape, so it is itself written as =3D. Bytes outside printable ASCII are
    // escaped one by one: the two UTF-8 bytes of "é" become =C3=A9.
    if ((c >= 33 && c <= 126 && c != '=') || c == ' ' || c == '\t') {
      piece = static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "=%02X", c);
      piece = hex;
    }
    // 75 leaves a column for the "=" of the soft break, which makes 76. The piece is measured
    // whole, so an escape such as =C3 moves to the next line instead of being cut.
    if (line.size() + piece.size() > 75) flush(false);
    line += piece;
  }
  // Text that does not end in a line break leaves its last line here. The "=" after a final blank
  // keeps the blank from being the last character, and the CRLF lets a MIME boundary that follows
  // start on a line of its own.
  if (!line.empty()) {
    if (line.back() == ' ' || line.back() == '\t') line += "=";
    out += line + "\r\n";
  }
  return out;
}

// RFC 2231 form of a file name parameter.
std::string FileNameParameter(const std::string& attribute, const std::string& name) {
  // A quote or backslash would need escaping inside the quoted form, so such names take the
  // percent form as well. The name "é.txt" gives filename*=UTF-8''%C3%A9.txt.
  bool plain = PlainHeaderText(name) && name.find_first_of("\"\\") == std::string::npos;
  if (plain) return attribute + "=\"" + name + "\"";
  std::string out = attribute + "*=UTF-8''";
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || std::strchr("!#$&+-.^_`|~", c)) {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// Mail dates use English names, so they come from these tables and not from strftime, which
// follows the locale. Using UTC makes the zone a constant: time 0 gives "Thu, 01 Jan 1970 00:00:00
// +0000".
std::string DateHeader(std::time_t now) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[utc.tm_wday], utc.tm_mday,
                kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

struct TOutgoingRecipient {
  std::string address, address_type, name;
  // A recipient row without a type column counts as a To recipient.
  LONG type = MAPI_TO;
};

struct TOutgoingAttachment {
  std::string name, data;
};

// Holds copies of everything sending needs, so ReadOutgoing can close the message file before the
// slow network part starts and before FlushQueues renames or deletes that file.
struct TOutgoing {
  std::string subject, body;
  bool delete_after_submit = false;
  std::vector<TOutgoingRecipient> recipients;
  std::vector<TOutgoingAttachment> attachments;
};

// Addresses are written unescaped between angle brackets, in the headers and in the SMTP envelope.
// Anything that could end the bracket, split a list or break a line is therefore refused; the form
// is not checked further, so an address without "@" passes.
bool SafeAddress(const std::string& address) {
  if (address.empty()) return false;
  for (const char c : address)
    if (static_cast<unsigned char>(c) <= 0x20 || c == '<' || c == '>' || c == ',' || c == 0x7F) return false;
  return true;
}

// Expects addresses that have passed SafeAddress, as SendSmtp makes sure before the call, because
// Mailbox copies them as they are. Names and the subject need no such check: they are quoted or
// encoded on the way.
std::string MimeMessage(const TOutgoing& mail, const TProfile& profile) {
  std::string to, cc;
  for (const TOutgoingRecipient& r : mail.recipients) {
    // A Bcc recipient also selects the To list here, so the skip on the next line must stay ahead
    // of the first append, or hidden recipients would appear in the headers.
    std::string& list = r.type == MAPI_CC ? cc : to;
    if (r.type == MAPI_BCC) continue;  // in the envelope only
    if (!list.empty()) list += ",\r\n ";
    list += Mailbox(r.name, r.address);
  }
  const std::size_t at = profile.sender.rfind('@');
  // The Message-ID takes the domain after the sender's last "@", or localhost when there is none.
  const std::string domain = at == std::string::npos ? "localhost" : profile.sender.substr(at + 1);
  std::string m;
  m += "From: " + Mailbox(profile.sender_name, profile.sender) + "\r\n";
  if (!to.empty()) m += "To: " + to + "\r\n";
  if (!cc.empty()) m += "Cc: " + cc + "\r\n";
  m += "Subject: " + HeaderText(mail.subject) + "\r\n";
  m += "Date: " + DateHeader(std::time(nullptr)) + "\r\n";
  m += "Message-ID: <" + RandomHex(16) + "@" + domain + ">\r\n";
  m += "MIME-Version: 1.0\r\n";
  // Carries its own headers and the blank line after them. Without attachments it therefore
  // completes the message's header block; with them the same text serves as the first part after a
  // boundary.
  const std::string text_part =
      "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" +
      QuotedPrintable(mail.body);
  if (mail.attachments.empty()) return m + text_part;
  // "=_" cannot occur in the encoded parts: quoted-printable follows "=" with hex digits or a line
  // end, and Base64 has no underscore. The boundary thus cannot be mistaken for content. It needs
  // its quotes in the header because of the "=".
  const std::string boundary = "=_qv_" + RandomHex(12);
  m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
  m += "--" + boundary + "\r\n" + text_part;
  for (const TOutgoingAttachment& a : mail.attachments) {
    m += "--" + boundary + "\r\n";
    m += "Content-Type: application/octet-stream; " + FileNameParameter("name", a.name) + "\r\n";
    m += "Content-Disposition: attachment; " + FileNameParameter("filename", a.name) + "\r\n";
    m += "Content-Transfer-Encoding: base64\r\n\r\n";
    m += Base64Lines(a.data);
  }
  return m + "--" + boundary + "--\r\n";
}

// ---------------------------------------------------------------- reading a submitted message

// The text of `tag`, through its stream when it is large; empty when there is none.
std::string TextOf(IMAPIProp* object, ULONG tag) {
  // The Unicode form is asked for first and the 8-bit form only when that cannot be had. A
  // property that is missing in both forms gives an empty text, not an error.
  for (const ULONG type : {PT_UNICODE, PT_STRING8}) {
    const ULONG typed = CHANGE_PROP_TYPE(tag, type);
    SPropValue* value = nullptr;
    const HRESULT hr = HrGetOneProp(object, typed, &value);
    if (SUCCEEDED(hr)) {
      // The text is copied before the buffer is freed, since the pointer leads into that buffer.
      std::string text = value->Value.lpszA ? value->Value.lpszA : "";
      MAPIFreeBuffer(value);
      return text;
    }
    // This is how MAPI reports a value too large to be returned directly; such a value has to be
    // read through a stream. A stream delivers raw bytes, so they are converted to UTF-8 according
    // to the type that was asked for.
    if (hr == MAPI_E_NOT_ENOUGH_MEMORY) {
      ComPtr<IUnknown> opened;
      if (FAILED(object->OpenProperty(typed, &IStream::kIID, 0, 0, opened.Put()))) continue;
      ComPtr<IStream> stream;
      if (FAILED(opened->QueryInterface(IStream::kIID, stream.PutVoid()))) continue;
      const std::vector<std::uint8_t> bytes = ReadAllBytes(stream.Get());
      return type == PT_UNICODE ? Utf16LeToUtf8(bytes) : EightBitToUtf8(bytes);
    }
  }
  return {};
}

HRESULT ReadOutgoing(const std::string& path, TOutgoing& mail) {
  ComPtr<IStorage> storage;
  HRESULT hr = StgOpenStorage(path, STGM_READ, storage.Put());
  if (FAILED(hr)) return hr;
  LPMSGSESS session = nullptr;
  if (FAILED(hr = OpenIMsgSession(nullptr, 0, &session))) return hr;
  // Closes the session on each return from here on. It is declared before the message and after
  // the storage, and locals are destroyed in reverse order, so the message is released first, then
  // the session closed, then the storage released.
  struct TClose {
    LPMSGSESS s;
    ~TClose() { CloseIMsgSession(s); }
  } close{session};
  ComPtr<IMessage> message;
  if (FAILED(hr = OpenIMsgOnIStg(session, MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer, nullptr, nullptr,
                                 storage.Get(), nullptr, 0, 0, message.Put())))
    return hr;
  mail.subject = TextOf(message.Get(), PR_SUBJECT);
  mail.body = TextOf(message.Get(), PR_BODY);
  // A message without this property keeps the default of false, so FlushQueues keeps its file
  // after sending.
  SPropValue* flag = nullptr;
  if (SUCCEEDED(HrGetOneProp(message.Get(), PR_DELETE_AFTER_SUBMIT, &flag))) {
    mail.delete_after_submit = flag->Value.b != 0;
    MAPIFreeBuffer(flag);
  }
  ComPtr<IMAPITable> table;
  SRowSet* rows = nullptr;
  if (FAILED(hr = message->GetRecipientTable(0, table.Put())) ||
      FAILED(hr = HrQueryAllRows(table.Get(), nullptr, nullptr, nullptr, 0, &rows)))
    return hr;
  for (ULONG r = 0; r < rows->cRows; ++r) {
    TOutgoingRecipient recipient;
    for (ULONG c = 0; c < rows->aRow[r].cValues; ++c) {
      const SPropValue& v = rows->aRow[r].lpProps[c];
      // Tags are compared with their type included. A column the row has no value for comes back
      // with the type PT_ERROR, matches none of these and leaves the default. The strings are
      // copied, as FreeProws releases the originals.
      if (v.ulPropTag == PR_EMAIL_ADDRESS) recipient.address = v.Value.lpszA;
      if (v.ulPropTag == PR_ADDRTYPE) recipient.address_type = v.Value.lpszA;
      if (v.ulPropTag == PR_DISPLAY_NAME) recipient.name = v.Value.lpszA;
      if (v.ulPropTag == PR_RECIPIENT_TYPE) recipient.type = v.Value.l;
    }
    mail.recipients.push_back(std::move(recipient));
  }
  FreeProws(rows);
  // Both variables are used again for the attachments, so the freed rows and the recipient table
  // are let go first.
  rows = nullptr;
  table.Reset();
  if (FAILED(hr = message->GetAttachmentTable(0, table.Put())) ||
      FAILED(hr = HrQueryAllRows(table.Get(), nullptr, nullptr, nullptr, 0, &rows)))
    return hr;
  for (ULONG r = 0; r < rows->cRows; ++r) {
    ComPtr<IAttach> attach;
    // The first column of the attachment table is taken as the attachment number that OpenAttach
    // expects.
    if (rows->aRow[r].cValues < 1 ||
        FAILED(message->OpenAttach(static_cast<ULONG>(rows->aRow[r].lpProps[0].Value.l), nullptr, 0, attach.Put())))
      continue;
    TOutgoingAttachment attachment;
    attachment.name = TextOf(attach.Get(), PR_ATTACH_LONG_FILENAME);
    if (attachment.name.empty()) attachment.name = TextOf(attach.Get(), PR_DISPLAY_NAME);
    ComPtr<IUnknown> opened;
    ComPtr<IStream> stream;
    if (SUCCEEDED(attach->OpenProperty(PR_ATTACH_DATA_BIN, &IStream::kIID, 0, 0, opened.Put())) &&
        SUCCEEDED(opened->QueryInterface(IStream::kIID, stream.PutVoid()))) {
      const std::vector<std::uint8_t> bytes = ReadAllBytes(stream.Get());
      attachment.data.assign(bytes.begin(), bytes.end());
    }
    mail.attachments.push_back(std::move(attachment));
  }
  FreeProws(rows);
  return S_OK;
}

// ---------------------------------------------------------------- SMTP

struct TUpload {
  // Borrowed: the text must stay alive and unchanged until curl_easy_perform has returned.
  const std::string* data;
  std::size_t at = 0;
};

// libcurl calls this until it returns 0, which marks the end of the message. A text of 100 bytes
// read into a buffer of 64 gives 64, then 36, then 0.
std::size_t ReadUpload(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* upload = static_cast<TUpload*>(user);
  const std::size_t n = std::min(size * count, upload->data->size() - upload->at);
  std::memcpy(buffer, upload->data->data() + upload->at, n);
  upload->at += n;
  return n;
}

// Sends `mail`; the server's reply as `error` when it is refused, and `permanent` when the
// message cannot go as it is (a 5xx reply, an address that is not sent).
HRESULT SendSmtp(const TOutgoing& mail, const TProfile& profile, std::string& error, bool& permanent) {
  // Set first so that the address checks below can simply return: trying again would not mend a
  // bad address. Only the result of the transfer changes it.
  permanent = true;
  for (const TOutgoingRecipient& r : mail.recipients) {
    // An empty type counts as SMTP, and case does not matter. One recipient of another type stops
    // the whole message before any connection is made, so no recipient gets a copy of a message
    // that is then reported as refused.
    if (!r.address_type.empty() &&
        !(r.address_type.size() == 4 && strncasecmp(r.address_type.c_str(), "SMTP", 4) == 0)) {
      error =
          "The recipient " + r.address + " has the address type " + r.address_type + "; only SMTP addresses are sent.";
      return MAPI_E_INVALID_PARAMETER;
    }
    if (!SafeAddress(r.address)) {
      error = "The recipient address \"" + r.address + "\" is not valid.";
      return MAPI_E_INVALID_PARAMETER;
    }
  }
  if (!SafeAddress(profile.sender)) {
    error = "The profile's sender address is not valid.";
    return MAPI_E_INVALID_PARAMETER;
  }
  const std::string text = MimeMessage(mail, profile);
  // curl_global_init has to run once before other libcurl use, and call_once holds to that even
  // when several sessions send at the same moment.
  static std::once_flag curl_started;
  std::call_once(curl_started, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* curl = curl_easy_init();
  if (!curl) return MAPI_E_NOT_ENOUGH_MEMORY;
  curl_slist* recipients = nullptr;
  // curl_slist_append copies the string, so the temporary may go. Bcc recipients are on this list
  // too, which is how they get a message whose headers do not name them.
  for (const TOutgoingRecipient& r : mail.recipients)
    recipients = curl_slist_append(recipients, ("<" + r.address + ">").c_str());
  const std::string from = "<" + profile.sender + ">";
  // libcurl copies its string options but keeps plain pointers to the upload, the error buffer and
  // the recipient list, so these must outlive the transfer.
  TUpload upload{&text};
  char buffer[CURL_ERROR_SIZE] = {};
  const TCertificatePolicy policy = ReadCertificatePolicy();
  curl_easy_setopt(curl, CURLOPT_URL, profile.url.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
  curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, buffer);
  // Keeps libcurl from using signals for its timeouts, which would disturb a host program with
  // several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  // Limits the whole transfer in seconds, the up to 30 for connecting included, so a server that
  // stalls cannot hold FlushQueues for longer than this on one message.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 300L);
  // The URL is profile text, and libcurl knows many schemes; one such as http or file makes the
  // transfer fail here.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  if (!profile.user.empty()) {
    // The password goes only over TLS: STARTTLS is required, or the smtps:// connection has it.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(curl, CURLOPT_USERNAME, profile.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, profile.password.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, policy.allow_bad_cert ? 0L : 1L);
  // The value 2 demands that the certificate names the host that was connected to. The check of
  // the issuer and this one follow the same switch.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, policy.allow_bad_cert ? 0L : 2L);
  // Without a configured file libcurl keeps its default authorities.
  if (!policy.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, policy.ca_file.c_str());
  const CURLcode code = curl_easy_perform(curl);
  long reply = 0;
  // The last reply code has to be read before the handle is cleaned up. It stays 0 when the server
  // never answered.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply);
  curl_slist_free_all(recipients);
  curl_easy_cleanup(curl);
  if (code == CURLE_OK) return S_OK;
  // A reply of 550 is final, while 451, or 0 for a connection that failed, leaves the message
  // queued for another try.
  permanent = reply >= 500;
  // The buffer holds libcurl's detailed text, but it can be empty after a failure; the general
  // text for the code then stands in.
  error = "The mail server refused the message: " + std::string(buffer[0] ? buffer : curl_easy_strerror(code));
  if (reply) error += " (reply " + std::to_string(reply) + ")";
  return MAPI_E_CALL_FAILED;
}

// ---------------------------------------------------------------- objects

// The sender a new message names: the profile's identity.
struct TSender {
  std::string address, name;
};

// Makes new messages as files in the Outbox folder. The extension is the state of a message:
// ".draft" while it is being written and ".msg" once submitted, which is the only kind TSpooler
// picks up.
class TOutbox : public TComObject<IMAPIFolder> {
public:
  TOutbox(std::string folder, TSender sender) : folder_(std::move(folder)), sender_(std::move(sender)) {}
  HRESULT CreateMessage(const GUID*, ULONG, IMessage** message) override {
    if (!message) return MAPI_E_INVALID_PARAMETER;
    *message = nullptr;
    const std::string id = RandomHex(12);
    const std::string draft = folder_ + "/" + id + ".draft";
    const std::string submitted = folder_ + "/" + id + ".msg";
    ComPtr<IStorage> storage;
    HRESULT hr = StgCreateDocfile(draft, STGM_READWRITE, storage.Put());
    if (FAILED(hr)) return hr;
    ComPtr<IMessage> created;
    hr = OpenStoreMessageOnStorage(
        storage.Get(),
        [draft, submitted]() -> HRESULT {
          if (std::rename(draft.c_str(), submitted.c_str()) != 0)
            return SetComError(MAPI_E_CALL_FAILED, kSource,
                               "The message cannot be submitted: " + std::string(std::strerror(errno)));
          return S_OK;
        },
        created.Put());
    if (FAILED(hr)) return hr;
    // A new message names the profile's identity as its sender, so its writer can read it
    // (the mail goes out From that identity whatever the message says).
    if (!sender_.address.empty()) {
      std::string address_type = "SMTP";
      SPropValue values[3] = {};
      values[0].ulPropTag = PR_SENDER_EMAIL_ADDRESS;
      values[0].Value.lpszA = sender_.address.data();
      values[1].ulPropTag = PR_SENDER_ADDRTYPE;
      values[1].Value.lpszA = address_type.data();
      values[2].ulPropTag = PR_SENDER_NAME;
      values[2].Value.lpszA = sender_.name.data();
      // Without a name the count stops before values[2], so the message gets no sender name
      // instead of an empty one.
      const ULONG count = sender_.name.empty() ? 2 : 3;
      if (FAILED(hr = created->SetProps(count, values, nullptr))) return hr;
    }
    *message = created.Detach();
    return S_OK;
  }

private:
  std::string folder_;
  TSender sender_;
};

// Answers only what a store is asked here: PR_IPM_OUTBOX_ENTRYID and OpenEntry of the Outbox.
class TFileStore : public TComObject<IMsgStore> {
public:
  TFileStore(std::string outbox, TSender sender) : outbox_(std::move(outbox)), sender_(std::move(sender)) {}
  HRESULT SaveChanges(ULONG) override { return S_OK; }
  // The answer has one slot for each requested tag, in the same order. An unknown tag gets a
  // PT_ERROR slot and turns the result into MAPI_W_ERRORS_RETURNED, which still counts as success,
  // so callers must look at the tag of each slot.
  HRESULT GetProps(const SPropTagArray* tags, ULONG, ULONG* count, SPropValue** values) override {
    if (!tags || !count || !values) return MAPI_E_INVALID_PARAMETER;
    void* buffer = nullptr;
    HRESULT hr =
        MAPIAllocateBuffer(static_cast<ULONG>(std::max<ULONG>(1, tags->cValues) * sizeof(SPropValue)), &buffer);
    if (FAILED(hr)) return hr;
    auto* out = static_cast<SPropValue*>(buffer);
    bool errors = false;
    for (ULONG i = 0; i < tags->cValues; ++i) {
      std::memset(&out[i], 0, sizeof(SPropValue));
      if (tags->aulPropTag[i] == PR_IPM_OUTBOX_ENTRYID) {
        void* data = nullptr;
        // Memory from MAPIAllocateMore is tied to the first buffer: one MAPIFreeBuffer releases
        // both, here on failure and later in the caller.
        if (FAILED(hr = MAPIAllocateMore(static_cast<ULONG>(kOutboxEntry.size()), buffer, &data))) {
          MAPIFreeBuffer(buffer);
          return hr;
        }
        std::memcpy(data, kOutboxEntry.data(), kOutboxEntry.size());
        out[i].ulPropTag = PR_IPM_OUTBOX_ENTRYID;
        out[i].Value.bin = SBinary{static_cast<ULONG>(kOutboxEntry.size()), static_cast<std::uint8_t*>(data)};
      } else {
        out[i].ulPropTag = PROP_TAG(PT_ERROR, PROP_ID(tags->aulPropTag[i]));
        out[i].Value.err = MAPI_E_NOT_FOUND;
        errors = true;
      }
    }
    *count = tags->cValues;
    *values = out;
    return errors ? MAPI_W_ERRORS_RETURNED : S_OK;
  }
  HRESULT GetPropList(ULONG, SPropTagArray** tags) override {
    HRESULT hr = AllocateTagArray(1, tags);
    if (SUCCEEDED(hr)) (*tags)->aulPropTag[0] = PR_IPM_OUTBOX_ENTRYID;
    return hr;
  }
  HRESULT OpenProperty(ULONG, const GUID*, ULONG, ULONG, IUnknown**) override { return MAPI_E_NO_SUPPORT; }
  HRESULT SetProps(ULONG, const SPropValue*, SPropProblemArray**) override { return MAPI_E_NO_ACCESS; }
  HRESULT DeleteProps(const SPropTagArray*, SPropProblemArray**) override { return MAPI_E_NO_ACCESS; }
  HRESULT GetNamesFromIDs(SPropTagArray**, const GUID*, ULONG, ULONG*, MAPINAMEID***) override {
    return MAPI_E_NO_SUPPORT;
  }
  HRESULT GetIDsFromNames(ULONG, MAPINAMEID**, ULONG, SPropTagArray**) override { return MAPI_E_NO_SUPPORT; }
  HRESULT OpenEntry(ULONG size, const std::uint8_t* entry, const GUID*, ULONG, ULONG* type,
                    IUnknown** object) override {
    if (!object) return MAPI_E_INVALID_PARAMETER;
    *object = nullptr;
    if (!SameEntry(size, entry, kOutboxEntry)) return MAPI_E_NOT_FOUND;
    if (type) *type = 3;  // MAPI_FOLDER
    *object = MakeComObject<TOutbox>(outbox_, sender_).Detach();
    return S_OK;
  }

private:
  std::string outbox_;
  TSender sender_;
};

// Sends the submitted files of the Outbox. It has its own copy of the profile from the logon, so a
// changed server or password takes effect only with a new session.
class TSpooler : public TComObject<IMAPIStatus> {
public:
  TSpooler(std::string outbox, TProfile profile) : outbox_(std::move(outbox)), profile_(std::move(profile)) {}
  HRESULT FlushQueues(ULONG, ULONG, const std::uint8_t*, ULONG flags) override {
    // Nothing is ever fetched here, so a flush that does not ask for an upload succeeds without
    // doing anything.
    if (!(flags & FLUSH_UPLOAD)) return S_OK;
    // The paths are gathered before any is handled, because the loop below renames and removes
    // files, and a directory that changes while it is walked may or may not show the changes.
    std::vector<std::string> submitted;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(outbox_, error))
      if (entry.path().extension() == ".msg") submitted.push_back(entry.path().string());
    // Gives a repeatable order. The names are random, so it is not the order of submission.
    std::sort(submitted.begin(), submitted.end());
    HRESULT result = S_OK;
    std::string failure;
    for (const std::string& path : submitted) {
      TOutgoing mail;
      HRESULT hr = ReadOutgoing(path, mail);
      std::string reason;
      // Starts as true for the case where ReadOutgoing fails and SendSmtp never runs: an
      // unreadable file is set aside instead of being tried at each flush.
      bool permanent = true;
      if (SUCCEEDED(hr)) hr = SendSmtp(mail, profile_, reason, permanent);
      if (FAILED(hr)) {
        // The first failure is kept for the caller, and the loop goes on, so one bad message does
        // not hold up those after it. An error from this method therefore does not mean that
        // nothing was sent.
        if (SUCCEEDED(result)) {
          result = hr;
          failure = reason.empty() ? "The message " + path + " cannot be read." : reason;
        }
        // A message that cannot go as it is stays beside the queue ("<id>.refused"); one that
        // met a passing failure stays queued for the next flush.
        if (permanent) std::rename(path.c_str(), (path.substr(0, path.size() - 4) + ".refused").c_str());
        continue;
      }
      if (mail.delete_after_submit) {
        std::remove(path.c_str());
      } else {
        // Sent messages that are kept leave the Outbox, so they go only once.
        const std::string sent = path.substr(0, path.size() - 4) + ".sent";
        std::rename(path.c_str(), sent.c_str());
      }
    }
    if (FAILED(result)) return SetComError(result, kSource, failure);
    return S_OK;
  }

private:
  std::string outbox_;
  TProfile profile_;
};

// The root from which callers reach the rest. To write mail they take the store's entry from the
// stores table, open the store, read its Outbox entry, open that folder and create a message. To
// send it they take the spooler's entry from the status table, open it and call FlushQueues.
class TMailSession : public TComObject<IMAPISession> {
public:
  TMailSession(TProfile profile, std::string outbox) : profile_(std::move(profile)), outbox_(std::move(outbox)) {}

  HRESULT GetMsgStoresTable(ULONG, IMAPITable** table) override {
    if (!table) return MAPI_E_INVALID_PARAMETER;
    *table = MakeRowsTable({{TTableCell{PR_ENTRYID, kStoreEntry, 0}, TTableCell{PR_DEFAULT_STORE, {}, 1},
                             TTableCell{PR_DISPLAY_NAME, "Mail", 0}}})
                 .Detach();
    return S_OK;
  }
  HRESULT OpenMsgStore(ULONG, ULONG size, const std::uint8_t* entry, const GUID*, ULONG, IMsgStore** store) override {
    if (!store) return MAPI_E_INVALID_PARAMETER;
    *store = nullptr;
    if (!SameEntry(size, entry, kStoreEntry)) return MAPI_E_NOT_FOUND;
    *store = MakeComObject<TFileStore>(outbox_, TSender{profile_.sender, profile_.sender_name}).Detach();
    return S_OK;
  }
  HRESULT GetStatusTable(ULONG, IMAPITable** table) override {
    if (!table) return MAPI_E_INVALID_PARAMETER;
    *table = MakeRowsTable({{TTableCell{PR_ENTRYID, kSpoolerEntry, 0}, TTableCell{PR_RESOURCE_TYPE, {}, MAPI_SPOOLER}}})
                 .Detach();
    return S_OK;
  }
  HRESULT OpenEntry(ULONG size, const std::uint8_t* entry, const GUID*, ULONG, ULONG* type,
                    IUnknown** object) override {
    if (!object) return MAPI_E_INVALID_PARAMETER;
    *object = nullptr;
    if (!SameEntry(size, entry, kSpoolerEntry)) return MAPI_E_NOT_FOUND;
    if (type) *type = 12;  // MAPI_STATUS
    *object = MakeComObject<TSpooler>(outbox_, profile_).Detach();
    return S_OK;
  }
  // Nothing needs closing: the store, folder and spooler objects hold their own copies of the
  // paths and identity, so they go on working until they are released.
  HRESULT Logoff(ULONG, ULONG, ULONG) override { return S_OK; }

private:
  TProfile profile_;
  std::string outbox_;
};

}  // namespace

// Applies to later logons only, since open sessions already hold their password. An empty function
// turns decoding off again.
void SetProfilePasswordDecoder(std::function<std::string(const std::string&)> decoder) {
  std::lock_guard lock(decoder_mutex);
  Decoder() = std::move(decoder);
}

HRESULT MAPILogonEx(ULONG, const char* profile_name, const char*, ULONG flags, IMAPISession** session) {
  if (!session) return MAPI_E_INVALID_PARAMETER;
  *session = nullptr;
  // An empty profile name counts as none. Even then the caller must pass MAPI_USE_DEFAULT, as
  // there is no dialog to choose a profile.
  if ((profile_name && *profile_name) || !(flags & MAPI_USE_DEFAULT))
    return SetComError(MAPI_E_LOGON_FAILED, kSource, "Only the default profile can be used.");
  TProfile profile;
  // Failures of the registry or of the password decoder arrive as exceptions and become an HRESULT
  // here, which is what callers of this function check.
  try {
    if (!ReadProfile(profile))
      return SetComError(MAPI_E_LOGON_FAILED, kSource,
                         std::string("The user has no mail profile (") + kMailProfileKey + ", \"SMTP URL\").");
  } catch (const std::exception& e) {
    return SetComError(MAPI_E_LOGON_FAILED, kSource, std::string("The mail profile cannot be read: ") + e.what());
  }
  std::string outbox;
  // The folder is prepared at logon, so a problem with it shows at once and not when the first
  // message is created.
  const HRESULT hr = OutboxFolder(outbox);
  if (FAILED(hr)) return hr;
  *session = MakeComObject<TMailSession>(std::move(profile), std::move(outbox)).Detach();
  return S_OK;
}

}  // namespace qv
