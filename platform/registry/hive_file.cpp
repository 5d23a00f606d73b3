#include "platform/registry/hive_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/rtl/file_system.h"
#include "platform/rtl/hex.h"

namespace qv {

// ---------------------------------------------------------------------------------------
// Values and keys

TRegValue TRegValue::String(std::string text, TRegValueKind kind) {
  TRegValue v;
  v.Kind = kind;
  v.Data = std::move(text);
  return v;
}

TRegValue TRegValue::Dword(std::uint32_t number) {
  TRegValue v;
  v.Kind = TRegValueKind::REG_DWORD;
  v.Number = number;
  return v;
}

TRegValue TRegValue::Qword(std::uint64_t number) {
  TRegValue v;
  v.Kind = TRegValueKind::REG_QWORD;
  v.Number = number;
  return v;
}

TRegValue TRegValue::Binary(std::string bytes) {
  TRegValue v;
  v.Kind = TRegValueKind::REG_BINARY;
  v.Data = std::move(bytes);
  return v;
}

TRegValue TRegValue::MultiString(std::vector<std::string> items) {
  TRegValue v;
  v.Kind = TRegValueKind::REG_MULTI_SZ;
  v.Items = std::move(items);
  return v;
}

std::string TRegValue::RawBytes() const {
  std::string out;
  auto little_endian = [&](int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((Number >> (8 * i)) & 0xFF));
  };
  switch (Kind) {
    case TRegValueKind::REG_SZ:
    case TRegValueKind::REG_EXPAND_SZ:
      out = Data;
      out.push_back('\0');
      break;
    case TRegValueKind::REG_DWORD: little_endian(4); break;
    case TRegValueKind::REG_QWORD: little_endian(8); break;
    case TRegValueKind::REG_MULTI_SZ:
      for (const auto& item : Items) {
        out += item;
        out.push_back('\0');
      }
      out.push_back('\0');
      break;
    case TRegValueKind::REG_BINARY:
    case TRegValueKind::REG_NONE: out = Data; break;
  }
  return out;
}

TRegKeyNode::~TRegKeyNode() {
  // The sub-trees are taken apart from a list instead of by each key's destructor in turn,
  // which would need stack in proportion to the tree's depth.
  std::vector<std::unique_ptr<TRegKeyNode>> doomed;
  for (auto& [name, child] : sub_keys_) doomed.push_back(std::move(child));
  sub_keys_.clear();
  while (!doomed.empty()) {
    std::unique_ptr<TRegKeyNode> node = std::move(doomed.back());
    doomed.pop_back();
    for (auto& [name, child] : node->sub_keys_) doomed.push_back(std::move(child));
    node->sub_keys_.clear();
  }
}

const TRegKeyNode* TRegKeyNode::FindKey(std::string_view name) const {
  auto it = sub_keys_.find(name);
  return it == sub_keys_.end() ? nullptr : it->second.get();
}

TRegKeyNode* TRegKeyNode::FindKey(std::string_view name) {
  auto it = sub_keys_.find(name);
  return it == sub_keys_.end() ? nullptr : it->second.get();
}

const TRegKeyNode* TRegKeyNode::FindPath(const std::vector<std::string>& path) const {
  const TRegKeyNode* node = this;
  for (const auto& name : path) {
    node = node->FindKey(name);
    if (!node) return nullptr;
  }
  return node;
}

TRegKeyNode* TRegKeyNode::FindPath(const std::vector<std::string>& path) {
  return const_cast<TRegKeyNode*>(std::as_const(*this).FindPath(path));
}

TRegKeyNode& TRegKeyNode::CreatePath(const std::vector<std::string>& path, bool* created) {
  TRegKeyNode* node = this;
  for (const auto& name : path) {
    TRegKeyNode* next = node->FindKey(name);
    if (!next) {
      auto fresh = std::make_unique<TRegKeyNode>(name);
      next = fresh.get();
      node->sub_keys_.emplace(name, std::move(fresh));
      if (created) *created = true;
    }
    node = next;
  }
  return *node;
}

bool TRegKeyNode::DeleteKey(std::string_view name) {
  auto it = sub_keys_.find(name);
  if (it == sub_keys_.end()) return false;
  sub_keys_.erase(it);
  return true;
}

const TRegValue* TRegKeyNode::FindValue(std::string_view name) const {
  auto it = value_index_.find(name);
  return it == value_index_.end() ? nullptr : &values_[it->second].second;
}

bool TRegKeyNode::SetValue(std::string_view name, TRegValue value) {
  auto it = value_index_.find(name);
  if (it != value_index_.end()) {
    TRegValue& old = values_[it->second].second;
    if (old == value) return false;
    old = std::move(value);
    return true;
  }
  value_index_.emplace(std::string(name), values_.size());
  values_.emplace_back(std::string(name), std::move(value));
  return true;
}

bool TRegKeyNode::DeleteValue(std::string_view name) {
  auto it = value_index_.find(name);
  if (it == value_index_.end()) return false;
  const std::size_t gone = it->second;
  values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(gone));
  value_index_.erase(it);
  for (auto& entry : value_index_)
    if (entry.second > gone) --entry.second;
  return true;
}

bool IsValidKeyName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\\' || u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Text form

namespace {

// Length of the well-formed UTF-8 sequence at s[i], or 0 when the byte there does not
// begin one (such bytes are escaped so that the file stays valid UTF-8).
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  std::size_t n;
  std::uint32_t cp;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  if (n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return 0;
  if (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return 0;
  return n;
}

void AppendQuoted(std::string& out, std::string_view s) {
  out.push_back('"');
  for (std::size_t i = 0; i < s.size();) {
    // Plain printable ASCII goes over in runs: it is nearly all of any hive.
    std::size_t run = i;
    while (run < s.size() && s[run] >= 0x20 && s[run] < 0x7F && s[run] != '"' && s[run] != '\\') ++run;
    if (run > i) {
      out.append(s.substr(i, run - i));
      i = run;
      continue;
    }
    const char c = s[i];
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        ++i;
        continue;
      case '\\':
        out += "\\\\";
        ++i;
        continue;
      case '\n':
        out += "\\n";
        ++i;
        continue;
      case '\r':
        out += "\\r";
        ++i;
        continue;
      case '\t':
        out += "\\t";
        ++i;
        continue;
      default: break;
    }
    const std::size_t n = (u < 0x20 || u == 0x7F) ? 0 : Utf8SequenceLength(s, i);
    if (n == 0) {
      out += "\\x";
      AppendHexByte(out, u, false);
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  out.push_back('"');
}

void AppendValue(std::string& out, const TRegValue& v) {
  switch (v.Kind) {
    case TRegValueKind::REG_SZ: AppendQuoted(out, v.Data); break;
    case TRegValueKind::REG_EXPAND_SZ:
      out += "expand:";
      AppendQuoted(out, v.Data);
      break;
    case TRegValueKind::REG_DWORD:
      out += "dword:";
      AppendHex(out, v.Number & 0xFFFFFFFFu, 8, false);
      break;
    case TRegValueKind::REG_QWORD:
      out += "qword:";
      AppendHex(out, v.Number, 16, false);
      break;
    case TRegValueKind::REG_MULTI_SZ:
      out += "multi:";
      for (std::size_t i = 0; i < v.Items.size(); ++i) {
        if (i) out.push_back(',');
        AppendQuoted(out, v.Items[i]);
      }
      break;
    case TRegValueKind::REG_BINARY:
    case TRegValueKind::REG_NONE:  // never stored; kept as bytes rather than lost
      out += "hex:";
      for (std::size_t i = 0; i < v.Data.size(); ++i) {
        if (i) out.push_back(',');
        AppendHexByte(out, static_cast<unsigned char>(v.Data[i]), false);
      }
      break;
  }
}

// The lines of one key: its [path] line and values, when it has values or is a leaf.
void AppendKeyLines(std::string& out, const TRegKeyNode& node, const std::string& path, bool is_root) {
  if ((!node.Values().empty()) || (!is_root && node.SubKeys().empty())) {
    out += '[';
    out += path;
    out += "]\n";
    for (const auto& [name, value] : node.Values()) {
      if (name.empty()) {
        out += '@';
      } else {
        AppendQuoted(out, name);
      }
      out += '=';
      AppendValue(out, value);
      out += '\n';
    }
    out += '\n';
  }
}

// Every key of the tree, each before its sub-keys, walked with a list of open keys so that
// the depth of the tree costs no stack; the path is one text cut back as the walk climbs.
void AppendTree(std::string& out, const TRegKeyNode& root) {
  struct TOpenKey {
    TRegKeyNode::TSubKeys::const_iterator next, end;
    std::size_t path_length;
  };
  std::string path;
  AppendKeyLines(out, root, path, true);
  std::vector<TOpenKey> open{{root.SubKeys().begin(), root.SubKeys().end(), 0}};
  while (!open.empty()) {
    TOpenKey& top = open.back();
    if (top.next == top.end) {
      open.pop_back();
      continue;
    }
    const auto& [name, child] = *top.next++;
    path.resize(top.path_length);
    if (open.size() > 1) path += '\\';
    path += name;
    AppendKeyLines(out, *child, path, false);
    open.push_back({child->SubKeys().begin(), child->SubKeys().end(), path.size()});
  }
}

// Reads one line of a hive file; every method raises EHiveDamaged naming file and line.
class TLineParser {
public:
  TLineParser(std::string_view line, const std::string& file_name, int line_number)
      : s_(line), file_name_(file_name), line_number_(line_number) {}

  [[noreturn]] void Fail(const std::string& problem) const {
    throw EHiveDamaged("Registry file \"" + file_name_ + "\" is damaged at line " + std::to_string(line_number_) +
                       ": " + problem);
  }

  bool AtEnd() const { return pos_ >= s_.size(); }
  char Peek() const { return AtEnd() ? '\0' : s_[pos_]; }
  void SkipBlanks() {
    while (!AtEnd() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
  }
  bool Accept(char c) {
    if (Peek() != c) return false;
    ++pos_;
    return true;
  }
  void Expect(char c, const char* what) {
    SkipBlanks();
    if (!Accept(c)) Fail(std::string("expected ") + what);
  }

  std::string Quoted() {
    if (!Accept('"')) Fail("expected a quoted text");
    std::string out;
    for (;;) {
      if (AtEnd()) Fail("quoted text is not closed");
      const char c = s_[pos_++];
      if (c == '"') return out;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (AtEnd()) Fail("quoted text is not closed");
      const char e = s_[pos_++];
      switch (e) {
        case '\\': out.push_back('\\'); break;
        case '"': out.push_back('"'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'x': {
          const int hi = pos_ < s_.size() ? HexDigitValue(s_[pos_]) : -1;
          const int lo = pos_ + 1 < s_.size() ? HexDigitValue(s_[pos_ + 1]) : -1;
          if (hi < 0 || lo < 0) Fail("\\x must be followed by two hexadecimal digits");
          out.push_back(static_cast<char>(hi * 16 + lo));
          pos_ += 2;
          break;
        }
        default: Fail(std::string("unknown escape \\") + e);
      }
    }
  }

  std::uint64_t HexNumber(int max_digits, const char* kind) {
    std::uint64_t n = 0;
    int digits = 0;
    while (!AtEnd() && HexDigitValue(s_[pos_]) >= 0) {
      n = (n << 4) | static_cast<std::uint64_t>(HexDigitValue(s_[pos_++]));
      ++digits;
    }
    if (digits == 0 || digits > max_digits)
      Fail(std::string(kind) + " needs 1 to " + std::to_string(max_digits) + " hexadecimal digits");
    return n;
  }

  // The word before ":" of a typed value ("dword", "hex", ...), empty for plain text.
  std::string TypeWord() {
    const std::size_t start = pos_;
    while (!AtEnd() && s_[pos_] != ':' && s_[pos_] != '"' && s_[pos_] != ' ') ++pos_;
    std::string word(s_.substr(start, pos_ - start));
    if (!Accept(':')) Fail("expected a quoted text or a type such as dword: after =");
    return LowerCase(word);
  }

  TRegValue Value() {
    SkipBlanks();
    TRegValue v;
    if (Peek() == '"') return TRegValue::String(Quoted());
    const std::string type = TypeWord();
    SkipBlanks();
    if (type == "expand") {
      v = TRegValue::String(Quoted(), TRegValueKind::REG_EXPAND_SZ);
    } else if (type == "dword") {
      v = TRegValue::Dword(static_cast<std::uint32_t>(HexNumber(8, "dword")));
    } else if (type == "qword") {
      v = TRegValue::Qword(HexNumber(16, "qword"));
    } else if (type == "hex") {
      v = TRegValue::Binary({});
      if (!AtEnd()) {
        do {
          SkipBlanks();
          v.Data.push_back(static_cast<char>(HexNumber(2, "each byte of hex")));
          SkipBlanks();
        } while (Accept(','));
      }
    } else if (type == "multi") {
      v = TRegValue::MultiString({});
      if (!AtEnd()) {
        do {
          SkipBlanks();
          v.Items.push_back(Quoted());
          SkipBlanks();
        } while (Accept(','));
      }
    } else {
      Fail("unknown value type \"" + type + ":\"");
    }
    return v;
  }

  void ExpectEnd() {
    SkipBlanks();
    if (!AtEnd()) Fail("unexpected text after the value");
  }

private:
  std::string_view s_;
  std::size_t pos_ = 0;
  const std::string& file_name_;
  int line_number_;
};

std::string_view TrimBlanks(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::unique_ptr<TRegKeyNode> ParseHiveText(std::string_view text, const std::string& file_name) {
  auto root = std::make_unique<TRegKeyNode>();
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // left by some editors
  TRegKeyNode* current = nullptr;
  std::string current_path;
  int line_number = 0;
  while (!text.empty()) {
    ++line_number;
    const std::size_t end = text.find('\n');
    const std::string_view raw = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const std::string_view line = TrimBlanks(raw);
    TLineParser p(line, file_name, line_number);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      if (line.back() != ']' || line.size() < 2) p.Fail("a key line must end with ]");
      const std::string_view inner = line.substr(1, line.size() - 2);
      std::vector<std::string> path;
      if (!inner.empty()) {
        std::size_t start = 0;
        for (;;) {
          const std::size_t sep = inner.find('\\', start);
          const std::string_view name = inner.substr(start, sep == std::string_view::npos ? sep : sep - start);
          if (!IsValidKeyName(name)) p.Fail("empty key name or control character in [" + std::string(inner) + "]");
          if (path.size() == kMaxKeyDepth)
            p.Fail("the key path holds more than " + std::to_string(kMaxKeyDepth) + " names");
          path.emplace_back(name);
          if (sep == std::string_view::npos) break;
          start = sep + 1;
        }
      }
      current = &root->CreatePath(path);
      current_path = inner;
      continue;
    }
    if (line.front() != '"' && line.front() != '@') p.Fail("expected [key], \"name\"=value, @=value or a ; comment");
    if (!current) p.Fail("a value comes before the first [key] line");
    std::string name;
    if (!p.Accept('@')) name = p.Quoted();
    p.Expect('=', "= after the value name");
    TRegValue value = p.Value();
    p.ExpectEnd();
    if (current->FindValue(name))
      p.Fail("value " + (name.empty() ? std::string("@") : "\"" + name + "\"") + " appears twice in [" + current_path +
             "]");
    current->SetValue(name, std::move(value));
  }
  return root;
}

std::string FormatHiveText(const TRegKeyNode& root, std::string_view title) {
  std::string out = "; Quorvia registry: ";
  out += title;
  out +=
      "\n; Keys are [path] lines; values \"name\"=value with @ for the default value. Kinds:"
      "\n; \"text\", expand:\"text\", dword:0000001e, qword:..., hex:01,ff, multi:\"a\",\"b\"."
      "\n; Inside quotes: \\\\ \\\" \\n \\r \\t \\xHH. Comments are not kept when the program writes.\n\n";
  AppendTree(out, root);
  return out;
}

// ---------------------------------------------------------------------------------------
// The file

namespace {

[[noreturn]] void RaiseFileError(const std::string& what, const std::string& path, int error) {
  throw ERegistryException(what + " registry file \"" + path + "\": " + std::strerror(error));
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Whether `name` is one of the temporary files Write makes for the hive file `base`:
// "." + base + "." and the six letters or digits mkostemp chose.
bool IsTemporaryOf(std::string_view name, std::string_view base) {
  constexpr std::size_t kRandom = 6;
  if (name.size() != base.size() + 2 + kRandom || name[0] != '.' || name.substr(1, base.size()) != base ||
      name[base.size() + 1] != '.')
    return false;
  for (char c : name.substr(base.size() + 2))
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

bool THiveFile::TIdentity::operator==(const TIdentity& o) const {
  if (Exists != o.Exists) return false;
  if (!Exists) return true;
  return Device == o.Device && Inode == o.Inode && Size == o.Size && Modified.tv_sec == o.Modified.tv_sec &&
         Modified.tv_nsec == o.Modified.tv_nsec && Changed.tv_sec == o.Changed.tv_sec &&
         Changed.tv_nsec == o.Changed.tv_nsec;
}

THiveFile::TLock::~TLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the descriptor releases the flock
}

THiveFile::THiveFile(std::string path, std::string title, mode_t file_mode, mode_t folder_mode)
    : path_(std::move(path)), title_(std::move(title)), file_mode_(file_mode), folder_mode_(folder_mode) {}

THiveFile::TIdentity THiveFile::IdentityOf(const struct stat& st) {
  TIdentity id;
  id.Exists = true;
  id.Device = st.st_dev;
  id.Inode = st.st_ino;
  id.Size = st.st_size;
  id.Modified = st.st_mtim;
  id.Changed = st.st_ctim;
  return id;
}

bool THiveFile::Load(std::string& text, TIdentity& identity) {
  text.clear();
  identity = TIdentity{};
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    RaiseFileError("Cannot read", path_, errno);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    RaiseFileError("Cannot read", path_, error);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw ERegistryException("Registry file \"" + path_ + "\" is not a regular file");
  }
  text.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      RaiseFileError("Cannot read", path_, error);
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  identity = IdentityOf(st);
  return true;
}

void THiveFile::Adopt(std::string text, const TIdentity& identity) {
  known_ = true;
  identity_ = identity;
  damage_.reset();
  tree_.reset();
  try {
    tree_ = ParseHiveText(text, path_);
  } catch (const EHiveDamaged& e) {
    damage_ = e.Message();
  }
  text_ = std::move(text);
  if (damage_) throw EHiveDamaged(*damage_);
}

void THiveFile::Forget() {
  known_ = false;
  tree_.reset();
  text_.clear();
  damage_.reset();
}

const TRegKeyNode& THiveFile::Read() {
  struct stat st {};
  TIdentity now;
  if (::stat(path_.c_str(), &st) == 0) {
    now = IdentityOf(st);
  } else if (errno != ENOENT) {
    RaiseFileError("Cannot read", path_, errno);
  }
  if (!known_ || !(now == identity_)) {
    std::string text;
    TIdentity identity;
    Load(text, identity);
    Adopt(std::move(text), identity);
  }
  if (damage_) throw EHiveDamaged(*damage_);
  return *tree_;
}

TRegKeyNode& THiveFile::ReadLocked() {
  // Under the lock nobody else writes, so the bytes on disk are the truth; comparing them
  // with what was last seen avoids parsing again without trusting coarse file times.
  std::string text;
  TIdentity identity;
  Load(text, identity);
  if (known_ && !damage_ && text == text_) {
    identity_ = identity;
  } else {
    Adopt(std::move(text), identity);
  }
  return *tree_;
}

void THiveFile::MakeFolder() {
  if (const int error = MakeFolders(FolderOf(path_), folder_mode_); error != 0)
    RaiseFileError("Cannot create the folder of", path_, error);
}

THiveFile::TLock THiveFile::Lock() {
  const std::string lock_path = path_ + ".lock";
  int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, file_mode_);
  if (fd < 0 && errno == ENOENT) {
    MakeFolder();
    fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, file_mode_);
  }
  if (fd < 0) RaiseFileError("Cannot lock", path_, errno);
  TLock lock(fd);
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) RaiseFileError("Cannot lock", path_, errno);
  }
  return lock;
}

void THiveFile::SweepTemporaries(const std::string& folder, const std::string& base) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;  // the write that follows reports a folder it cannot use
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir))
    if (IsTemporaryOf(entry->d_name, base)) stale.emplace_back(entry->d_name);
  ::closedir(dir);
  for (const std::string& name : stale) ::unlink((folder + "/" + name).c_str());
}

void THiveFile::Write(const TRegKeyNode& root) {
  std::string text = FormatHiveText(root, title_);
  const std::string folder = FolderOf(path_);
  const std::size_t slash = path_.rfind('/');
  const std::string base = path_.substr(slash == std::string::npos ? 0 : slash + 1);
  // Every writer holds the lock from before it makes its temporary file until it has renamed
  // it, so a temporary file found now was left by a writer that was killed in between.
  SweepTemporaries(folder, base);
  std::string temp = folder + "/." + base + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) RaiseFileError("Cannot write", path_, errno);
  // Keep the permissions a person gave the file; new files get the hive's own.
  struct stat old {};
  const mode_t mode = ::stat(path_.c_str(), &old) == 0 ? (old.st_mode & 07777) : file_mode_;
  int error = 0;
  if (!WriteAll(fd, text) || ::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), path_.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    RaiseFileError("Cannot write", path_, error);
  }
  // Make the rename itself durable; a failure here leaves a complete file either way.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  struct stat st {};
  if (::stat(path_.c_str(), &st) != 0) {
    Forget();
    return;
  }
  // The tree in memory is the one just written; only the bytes and identity change.
  identity_ = IdentityOf(st);
  text_ = std::move(text);
  known_ = true;
  damage_.reset();
}

}  // namespace qv
