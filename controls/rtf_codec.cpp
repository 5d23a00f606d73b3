/*
 * Turns RTF bytes into the content of a QTextDocument or into plain text, and turns a document
 * back into RTF. A single parser walks the bytes with a stack of brace groups, gathers bytes into
 * characters and characters into runs of one look, and hands runs and paragraph ends to a sink
 * that fills either the document or a string. Its two buffers must be emptied in the order bytes,
 * then text, before the state they were read under changes. Values that do not start with the RTF
 * signature bypass the parser and are taken as UTF-8 text. The writer collects the fonts and
 * colours in a first pass, because their tables precede the text, and emits the control words in a
 * second. A least-recently-used cache keeps the plain text of values already converted.
 */
#include "controls/rtf_codec.h"

#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace qv {

namespace {

// --- Limits and units -----------------------------------------------------------------------------

constexpr int kMinHalfPoints = 2;
// Together with the minimum this allows 1 to 1638 points. Reader and writer clamp to the same
// range, so a size that was read is written back unchanged.
constexpr int kMaxHalfPoints = 3276;
// At 15 twips per pixel this is 2112 pixels. The limit applies to both signs, since indents may be
// negative.
constexpr int kMaxIndentTwips = 31680;  // 22 inches
// RTF measures in twips, 1440 to the inch, and the document's margins are taken as pixels at 96 to
// the inch: 1440 / 96 = 15.
constexpr double kTwipsPerPixel = 15.0;
constexpr int kDefaultHalfPoints = 24;  // RTF's default size: 12 points

// Code page 1252 from 0x80 to 0x9F (the rest is Latin-1). Unassigned bytes keep their value.
constexpr std::array<char16_t, 32> kCp1252High = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The code page of a font charset (0 when the charset names none).
int CodePageOfCharset(int charset) {
  // A result of 0 is not a code page. It makes CurrentCodePage fall back to the page of the whole
  // document, so a charset without an entry here still reads as text.
  switch (charset) {
    case 0: return 1252;
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return 0;
  }
}

// The code page that stands for the symbol encoding of the Symbol font.
constexpr int kSymbolCodePage = 42;

// The Symbol font's encoding from 0x20 to 0xFF; 0 marks a byte it does not assign.
constexpr std::array<char16_t, 224> kSymbolEncoding = {
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B, 0x002C, 0x2212,
    0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399,
    0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F, 0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9,
    0x039E, 0x03A8, 0x0396, 0x005B, 0x2234, 0x005D, 0x22A5, 0x005F, 0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5,
    0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF, 0x03C0, 0x03B8, 0x03C1, 0x03C3,
    0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D, 0x223C, 0,      0,      0,
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
    0,      0,      0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194,
    0x2190, 0x2191, 0x2192, 0x2193, 0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7, 0x2260,
    0x2261, 0x2248, 0x2026, 0x23D0, 0x23AF, 0x21B5, 0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229,
    0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209, 0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F,
    0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1, 0x21D2, 0x21D3, 0x25CA, 0x2329, 0x00AE, 0x00A9,
    0x2122, 0x2211, 0x239B, 0x239C, 0x239D, 0x23A1, 0x23A2, 0x23A3, 0x23A7, 0x23A8, 0x23A9, 0x23AA, 0,      0x232A,
    0x222B, 0x2320, 0x23AE, 0x2321, 0x239E, 0x239F, 0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC, 0x23AD, 0,
};

// The character of byte `byte` in the Symbol font; a byte the font does not assign keeps the
// private-use code the font's own table gives it.
char16_t SymbolChar(unsigned byte) {
  // The table starts at 0x20, so byte 0x41 reads entry 0x21. A byte below 0x20, or one whose entry
  // is 0, such as 0x80, becomes a private-use code: 0x80 gives U+F080.
  if (byte >= 0x20 && byte <= 0xFF && kSymbolEncoding[byte - 0x20] != 0) return kSymbolEncoding[byte - 0x20];
  return static_cast<char16_t>(0xF000 + (byte & 0xFF));
}

// Whether `ch` belongs to the scripts that RTF formats with the associated properties
// (right-to-left, the other complex scripts and East Asian text).
bool IsAssociatedScript(char16_t ch) {
  // The test looks at one UTF-16 unit, so a surrogate half falls outside these ranges and takes
  // the plain properties.
  return (ch >= 0x0590 && ch <= 0x08FF) || (ch >= 0x0900 && ch <= 0x0FFF) || (ch >= 0x1100 && ch <= 0x11FF) ||
         (ch >= 0x1780 && ch <= 0x17FF) || (ch >= 0x2E80 && ch <= 0xA4CF) || (ch >= 0xAC00 && ch <= 0xD7AF) ||
         (ch >= 0xF900 && ch <= 0xFAFF) || (ch >= 0xFB1D && ch <= 0xFDFF) || (ch >= 0xFE30 && ch <= 0xFE4F) ||
         (ch >= 0xFE70 && ch <= 0xFFEF);
}

// Hidden text and tracked deletions stand in the document as an object replacement character
// of this object type, which no handler draws; the text it stands for is a property.
constexpr int kHiddenTextObject = QTextFormat::UserObject + 0x2F0;
// These two properties carry the hidden text and its kind through the document, so that WriteRtf
// can put back a hidden or deleted group in place of the object character.
constexpr int kHiddenTextProperty = QTextFormat::UserProperty + 0x2F0;
constexpr int kHiddenDeletedProperty = QTextFormat::UserProperty + 0x2F1;

// --- Reader state ---------------------------------------------------------------------------------

struct TCharState {
  // Both -1 and a number missing from the font table end up as a usable font: -1 is looked up as
  // the font that \deff names, and a missing entry gives an empty name, which the document sink
  // replaces by the default family.
  int Font = -1;  // index into the font table; -1 the default font
  int HalfPoints = kDefaultHalfPoints;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool Strike = false;
  int Foreground = 0;  // colour table index; 0 automatic
  int Background = 0;
  bool Hidden = false;   // \v
  bool Deleted = false;  // \deleted
  // The associated properties of right-to-left and East Asian characters; -1 (0 for the size)
  // while the text set none, and those characters take the plain ones.
  int AssocHalfPoints = 0;
  // Three states are needed: -1 says the text set nothing and the plain value holds, while 0 says
  // that \ab0 switched bold off for these characters even if \b is on.
  int AssocBold = -1;
  int AssocItalic = -1;
  // The look that characters of the associated scripts (`associated`) or the others take.
  TCharState Effective(bool associated) const {
    // Works on a copy, so the group keeps both sets of properties. With \b0 and \ab in force, a
    // Latin letter comes out normal and a Hebrew one bold.
    TCharState look = *this;
    if (associated) {
      if (AssocHalfPoints > 0) look.HalfPoints = AssocHalfPoints;
      if (AssocBold >= 0) look.Bold = AssocBold != 0;
      if (AssocItalic >= 0) look.Italic = AssocItalic != 0;
    }
    // After the choice is made the associated values mean nothing more, so they go back to unset
    // and the result is a plain look.
    look.AssocHalfPoints = 0;
    look.AssocBold = look.AssocItalic = -1;
    return look;
  }
  // Compares the eight properties that become a character format. The reader uses it to reuse a
  // format and the writer to tell whether a control word was written, so a new property must be
  // added here as well as in both of those places.
  bool SameLook(const TCharState& other) const {
    return Font == other.Font && HalfPoints == other.HalfPoints && Bold == other.Bold && Italic == other.Italic &&
           Underline == other.Underline && Strike == other.Strike && Foreground == other.Foreground &&
           Background == other.Background;
  }
};

// The parser holds one of these for the whole text, not one per group. A closing brace therefore
// does not restore paragraph properties; \pard resets them.
struct TParaState {
  Qt::Alignment Alignment = Qt::AlignLeft;
  int Left = 0;   // twips
  int Right = 0;  // twips
  int First = 0;  // twips, relative to Left
  bool Bullet = false;
};

// Tells AppendChar and Word what the current group's content is for. Text reaches the sink in
// dText alone; the other values collect it for a table, a field or a list label, or drop it.
enum class TDestination { dText, dSkip, dFontTable, dColorTable, dBullet, dFieldInstruction, dListText };

struct TGroup {
  TCharState Char;
  TDestination Destination = TDestination::dText;
  int SkipAfterUnicode = 1;  // \ucN
  bool Star = false;         // a "\*" opened this group's destination
  // Destination words such as \fonttbl or \pn count as such just at the start of a group. The "\*"
  // symbol leaves this flag set, so the word after it is still the first.
  bool First = true;         // no control word or text read in this group yet
  bool SymbolField = false;  // a field whose instruction gave its character: its result is not read
};

// CodePage 0 means that the font does not decide the encoding, and the document's code page is
// used.
struct TFontEntry {
  QString Name;
  int CodePage = 0;
};

// What the parser hands on: text runs in a character state and paragraph ends.
class TRtfSink {
public:
  virtual ~TRtfSink() = default;
  virtual void Text(const QString& text, const TCharState& state) = 0;
  // Text that is not shown: hidden text, or a tracked deletion (`deleted`), in the look `state`.
  virtual void Hidden(const QString& text, const TCharState& state, bool deleted) = 0;
  // Comes between two paragraphs, after the earlier one was closed. The first paragraph gets no
  // such call, so a sink must begin with one paragraph open.
  virtual void NewParagraph() = 0;
  // Comes after the paragraph's text, because RTF settles the paragraph format that counts at
  // \par, not at the paragraph's start.
  virtual void CloseParagraph(const TParaState& para) = 0;
};

// Reads one value once. It keeps references to the bytes and the sink, so both must outlive it,
// and the bytes must start with an opening brace so that the base group stays on the stack.
class TRtfParser {
public:
  TRtfParser(const QByteArray& rtf, TRtfSink& sink) : data_(rtf), sink_(sink) {}

  // Pushes a base group that no brace in the text opened, then reads. Input that breaks off still
  // delivers what was gathered so far: pending bytes are decoded first, since that adds to the
  // text flushed next. The last paragraph is closed here unless a final \par already did it.
  void Run() {
    groups_.push_back(TGroup{});
    ParseAll();
    FlushBytes();
    FlushText();
    if (!pending_break_) sink_.CloseParagraph(para_);
  }

  // The font name of char state `font` (empty: the document's default).
  QString FontName(int font) const {
    // The table is searched by the number that \fN declared, not by position, so gaps and any
    // order of numbers are fine.
    auto it = font_table_.find(font < 0 ? default_font_ : font);
    if (it == font_table_.end()) return {};
    return it->second.Name;
  }
  const TRtfReadReport& Report() const { return report_; }
  std::optional<QColor> Colour(int index) const {
    // Index 0 and indexes past the table yield no colour, and neither does an entry without
    // components. The caller then leaves the colour unset.
    if (index <= 0 || index >= static_cast<int>(colours_.size())) return std::nullopt;
    return colours_[static_cast<std::size_t>(index)];
  }

private:
  TGroup& Top() { return groups_.back(); }

  // Reads up to the document's end, the end of the input or the first fault.
  void ParseAll() {
    const std::size_t size = static_cast<std::size_t>(data_.size());
    while (pos_ < size) {
      const char c = data_[static_cast<qsizetype>(pos_)];
      if (c == '{') {
        ++pos_;
        // The bytes belong to the font of the enclosing group and must be decoded before a new
        // group is pushed.
        FlushBytes();
        // Groups beyond the deepest followed one keep its state and destination.
        if (static_cast<int>(groups_.size()) > kRtfMaxDepth) {
          // Counts the braces that were not pushed, so that the matching closing braces are
          // absorbed below instead of popping groups that were.
          ++overflow_depth_;
          report_.Damaged = true;
          continue;
        }
        FlushText();
        TGroup group = Top();
        // The copy inherits everything but the two marks that concern a group's own beginning.
        group.Star = false;
        group.First = true;
        groups_.push_back(group);
        skip_count_ = 0;
      } else if (c == '}') {
        ++pos_;
        FlushBytes();
        if (overflow_depth_ > 0) {
          --overflow_depth_;
          continue;
        }
        FlushText();
        // Must run before the pop, as it compares the closing group's destination with its
        // parent's and reads its character state.
        EndGroup();
        groups_.pop_back();
        skip_count_ = 0;
        if (pending_symbol_) {
          // The field's character goes where its result would have gone.
          const char16_t symbol = *pending_symbol_;
          pending_symbol_.reset();
          // Marks the enclosing field group, so that a \fldrslt group inside it is skipped.
          // Otherwise the symbol would show twice, once from the instruction and once from the
          // stored result.
          Top().SymbolField = true;
          AppendChar(symbol);
        }
        // The document's closing brace: what follows it is not part of the value.
        if (groups_.size() <= 1) return;
      } else if (c == '\\') {
        // False means that the input ends inside a control word's data or an escape, and reading
        // stops there.
        if (!ControlWord()) return;
      } else if (c == '\r' || c == '\n') {
        // Line ends in the raw input are layout of the RTF source, not text. Paragraphs come from
        // \par or from a backslash before the line end.
        ++pos_;
      } else {
        ++pos_;
        Top().First = false;
        if (c == '\t') {
          FlushBytes();
          AppendChar(u'\t');
        } else if (static_cast<unsigned char>(c) < 0x20) {
          // Stray control bytes carry nothing.
        } else {
          TextByte(static_cast<unsigned char>(c), true);
        }
      }
    }
  }

  // The group being closed: a font table entry in its own group ends there.
  void EndGroup() {
    TGroup& group = Top();
    // The parent decides whether this is the end of the whole destination or of a group nested in
    // it. Nested groups inherit the destination, so a field instruction split over inner braces
    // goes on collecting until its outermost group closes.
    const TDestination outer = groups_.size() >= 2 ? groups_[groups_.size() - 2].Destination : TDestination::dText;
    if (group.Destination == TDestination::dFontTable && outer == TDestination::dFontTable) EndFontEntry();
    if (group.Destination == TDestination::dFieldInstruction && outer != TDestination::dFieldInstruction) {
      pending_symbol_ = SymbolOfInstruction(field_instruction_, group.Char);
      field_instruction_.clear();
    }
    if (group.Destination == TDestination::dListText && outer != TDestination::dListText) {
      if (IsNumberText(list_text_)) report_.NumberedLists = true;
      list_text_.clear();
    }
  }

  // The character a SYMBOL field inserts ("SYMBOL 180 \f "Symbol" \s 12"): its number in
  // decimal or 0x hex, in the named font (else the run's); with \u the number is the Unicode
  // code. Nothing for other fields or an instruction without a number.
  std::optional<char16_t> SymbolOfInstruction(const QString& instruction, const TCharState& state) const {
    // Splits at single blanks, which also breaks up a quoted font name. The loop below joins such
    // a name again.
    QStringList parts = instruction.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 2 || parts[0].compare(QLatin1String("SYMBOL"), Qt::CaseInsensitive) != 0) return std::nullopt;
    bool ok = false;
    const uint code = parts[1].toUInt(&ok, 0);
    // The result is one UTF-16 unit, so numbers above 0xFFFF cannot be taken, and 0 is no
    // character.
    if (!ok || code == 0 || code > 0xFFFF) return std::nullopt;
    QString font = FontName(state.Font);
    bool unicode = false;
    for (qsizetype i = 2; i < parts.size(); ++i) {
      const QString part = parts[i].toLower();
      if (part == QLatin1String("\\u")) unicode = true;
      if (part == QLatin1String("\\f") && i + 1 < parts.size()) {
        // The font name may be quoted and hold blanks.
        QString name = parts[++i];
        // For a font given as "Times New Roman" the parts are "Times, New and Roman". They are
        // joined with blanks until one ends in a quote, and then the quotes are removed. A missing
        // closing quote takes the rest of the instruction.
        if (name.startsWith(QLatin1Char('"'))) {
          while (!name.endsWith(QLatin1Char('"')) && i + 1 < parts.size()) name += QLatin1Char(' ') + parts[++i];
          name.remove(QLatin1Char('"'));
        }
        font = name;
      }
    }
    if (unicode) return static_cast<char16_t>(code);
    // A number may be the byte itself or its private-use form, so 0xB4 and 0xF0B4 give the same
    // character.
    if (font.trimmed().compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0)
      return SymbolChar(code >= 0xF000 ? code - 0xF000 : code);
    // Other fonts are read as code page 1252, which differs from Latin-1 just in this range: 0x93
    // gives U+201C, while 0xE9 stays U+00E9.
    if (code >= 0x80 && code < 0xA0) return kCp1252High[code - 0x80];
    return static_cast<char16_t>(code);
  }

  // Whether the text of a list paragraph's number is a number ("1.", "iv)", "B."), not a bullet.
  static bool IsNumberText(const QString& text) {
    // A digit anywhere is enough; a letter counts when a period or closing parenthesis follows it.
    // In "iv)" the i fails and the v succeeds, while a bullet with a tab matches nothing.
    for (qsizetype i = 0; i < text.size(); ++i) {
      if (text[i].isDigit()) return true;
      if (text[i].isLetter() && i + 1 < text.size() &&
          (text[i + 1] == QLatin1Char('.') || text[i + 1] == QLatin1Char(')')))
        return true;
    }
    return false;
  }

  // Reads the letters, an optional sign, the digits and one delimiting space, then hands over to
  // Word. "\fs24 A" gives the word fs with 24, and the text begins at A. False ends the reading.
  bool ControlWord() {
    const std::size_t size = static_cast<std::size_t>(data_.size());
    ++pos_;  // the backslash
    if (pos_ >= size) return false;
    const char c = data_[static_cast<qsizetype>(pos_)];
    if (!IsLetter(c)) return ControlSymbol(c);
    const std::size_t start = pos_;
    while (pos_ < size && IsLetter(data_[static_cast<qsizetype>(pos_)]) && pos_ - start < 32) ++pos_;
    // A view into the input, without a copy. It stays valid because the parser does not change the
    // bytes.
    const std::string_view word(data_.constData() + start, pos_ - start);
    bool has_param = false;
    bool negative = false;
    std::int64_t value = 0;
    if (pos_ < size && data_[static_cast<qsizetype>(pos_)] == '-') {
      negative = true;
      ++pos_;
    }
    int digits = 0;
    bool too_large = false;
    while (pos_ < size && data_[static_cast<qsizetype>(pos_)] >= '0' && data_[static_cast<qsizetype>(pos_)] <= '9') {
      // Digits go on being consumed after the number became too large, so they do not appear as
      // text, but they no longer enter the value, which keeps the 64-bit sum from overflowing.
      if (!too_large) value = value * 10 + (data_[static_cast<qsizetype>(pos_)] - '0');
      ++pos_;
      has_param = true;
      // The limit is one above the largest positive 32-bit number, because -2147483648 is still
      // allowed. The sign is applied next, and a positive 2147483648 is refused after that.
      if (++digits > 10 || value > 2147483648LL) too_large = true;
    }
    if (negative) value = -value;
    if (value > 2147483647LL) too_large = true;
    if (negative && !has_param) negative = false;
    // One space belongs to the control word. A second one is text.
    if (pos_ < size && data_[static_cast<qsizetype>(pos_)] == ' ') ++pos_;
    // A number beyond 32 bits damages only its own control word.
    if (too_large) {
      report_.Damaged = true;
      Top().First = false;
      return true;
    }
    return Word(word, has_param, static_cast<int>(value));
  }

  static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Handles a backslash followed by a character that is not a letter. Such symbols have no number
  // and no delimiting space, so a space after one is text.
  bool ControlSymbol(char c) {
    ++pos_;
    switch (c) {
      case '\\':
      case '{':
      case '}':
        Top().First = false;
        TextByte(static_cast<unsigned char>(c), false);
        return true;
      case '\'': {
        const std::size_t size = static_cast<std::size_t>(data_.size());
        if (pos_ + 2 > size) return false;
        const int high = HexDigit(data_[static_cast<qsizetype>(pos_)]);
        const int low = HexDigit(data_[static_cast<qsizetype>(pos_ + 1)]);
        if (high < 0 || low < 0) {
          // A damaged escape takes its two characters with it, unless they open or close a group
          // or start a control word.
          report_.Damaged = true;
          for (int taken = 0; taken < 2 && pos_ < size; ++taken) {
            const char next = data_[static_cast<qsizetype>(pos_)];
            if (next == '{' || next == '}' || next == '\\') break;
            ++pos_;
          }
          return true;
        }
        pos_ += 2;
        Top().First = false;
        // The byte joins the raw bytes around it, so a double-byte character may have one half
        // written as hex and the other as a plain byte.
        TextByte(static_cast<unsigned char>(high * 16 + low), false);
        return true;
      }
      case '*': Top().Star = true; return true;
      case '~': return Symbol(u'\u00A0');
      case '_': return Symbol(u'\u2011');
      case '\r':
      case '\n': return Word("par", false, 0);
      default:
        // "\-" (optional hyphen), "\:" and the rest carry no text.
        if (skip_count_ > 0) --skip_count_;
        return true;
    }
  }

  // Appends a character that is known as Unicode. The bytes before it are decoded first, or it
  // would overtake them.
  bool Symbol(char16_t ch) {
    FlushBytes();
    Top().First = false;
    if (skip_count_ > 0) {
      --skip_count_;
      return true;
    }
    AppendChar(ch);
    return true;
  }

  // A destination group that is not followed.
  void SkipGroup() {
    // Text gathered before the destination is still wanted and is handed on now. The new
    // destination lasts until the group closes and is inherited by the groups inside it.
    FlushBytes();
    FlushText();
    Top().Destination = TDestination::dSkip;
  }

  bool Word(std::string_view word, bool has_param, int value) {
    TGroup& group = Top();
    const bool first = group.First;
    group.First = false;
    if (group.Destination == TDestination::dSkip) {
      // Binary data must be stepped over even in a skipped group, since its bytes may contain
      // braces that would upset the group count.
      if (word == "bin") return SkipBinary(has_param, value);
      return true;
    }
    FlushBytes();
    // A "\uN" counts its replacement characters; other words in between count as one.
    if (skip_count_ > 0 && word != "u") {
      --skip_count_;
      // A \bin that serves as a replacement character goes on to SkipBinary, so its data is passed
      // over and not read as RTF.
      if (word != "bin") return true;
    }
    if (word == "u") {
      if (!has_param) return true;
      // RTF writes the code as a signed 16-bit number, so codes from 0x8000 up arrive negative:
      // -3913 + 65536 = 61623, which is 0xF0B7.
      int code = value < 0 ? value + 65536 : value;
      // The Symbol font's characters written at their private-use codes.
      if (code >= 0xF020 && code <= 0xF0FF && CurrentCodePage() == kSymbolCodePage) code = SymbolChar(code - 0xF000);
      if (code >= 0 && code <= 0xFFFF) AppendChar(static_cast<char16_t>(code));
      skip_count_ = group.SkipAfterUnicode;
      return true;
    }
    if (word == "bin") return SkipBinary(has_param, value);

    switch (group.Destination) {
      case TDestination::dFontTable: return FontTableWord(word, has_param, value);
      case TDestination::dColorTable: return ColourTableWord(word, value);
      case TDestination::dBullet:
        // Sets the bullet on the paragraph being read. A numbered paragraph becomes a bulleted one
        // too, and the lines below record that its numbering was lost.
        if (word == "pnlvlblt" || word == "pnlvlbody" || word == "pnlvlcont" || word == "pnlvl") para_.Bullet = true;
        if (word == "pnlvlbody" || word == "pnlvl" || word == "pndec" || word == "pnucrm" || word == "pnlcrm" ||
            word == "pnucltr" || word == "pnlcltr")
          report_.NumberedLists = true;
        // The text before or after a list mark is not paragraph text. The document's list draws
        // its own bullet.
        if (word == "pntxtb" || word == "pntxta") SkipGroup();
        return true;
      case TDestination::dFieldInstruction:
      case TDestination::dListText:
        // Their text is collected; their formatting and inner destinations are not followed.
        if (group.Star && first) SkipGroup();
        // The font is followed even here, because a SYMBOL field without \f is read in the font of
        // its run, and the code page depends on it.
        if (word == "f" && has_param) group.Char.Font = value;
        return true;
      default: break;
    }

    // Tested before the general rule for "\*" groups below, since this destination is commonly
    // written as "\*\fldinst" and would be skipped there.
    if (first && word == "fldinst") {
      FlushText();
      group.Destination = TDestination::dFieldInstruction;
      field_instruction_.clear();
      return true;
    }
    if (first && word == "fldrslt" && groups_.size() >= 2 && groups_[groups_.size() - 2].SymbolField) {
      SkipGroup();
      return true;
    }
    if (first && (word == "pntext" || word == "listtext")) {
      // The label is collected just to tell a number from a bullet. EndGroup looks at it and
      // throws it away.
      FlushText();
      group.Destination = TDestination::dListText;
      list_text_.clear();
      return true;
    }

    if (group.Star && first) {
      if (word == "pn") {
        FlushText();
        group.Destination = TDestination::dBullet;
        return true;
      }
      // "\*" marks a destination that a reader may ignore when it does not know it. Without this,
      // its content would show up as text.
      SkipGroup();
      return true;
    }
    return TextWord(word, has_param, value, first);
  }

  bool SkipBinary(bool has_param, int value) {
    // A "\bin" without a length has no data to pass over.
    if (!has_param || value < 0) {
      report_.Damaged = true;
      return true;
    }
    const std::size_t size = static_cast<std::size_t>(data_.size());
    // Compares with what is left instead of adding to the position. A length beyond the input ends
    // the reading.
    if (static_cast<std::size_t>(value) > size - pos_) return false;
    pos_ += static_cast<std::size_t>(value);
    return true;
  }

  bool FontTableWord(std::string_view word, bool has_param, int value) {
    // A new font number starts an entry. Name and charset of the one before are cleared, so
    // nothing leaks into this entry.
    if (word == "f" && has_param) {
      font_index_ = value;
      font_name_.clear();
      font_charset_ = -1;
    } else if (word == "fcharset" && has_param) {
      font_charset_ = value;
    } else if (word == "panose" || word == "falt" || word == "fname" || word == "fontemb" || word == "fontfile") {
      // Alternative names and embedded font data sit in groups inside the entry. Skipping them
      // keeps their text out of the name, and as the group no longer counts as a font table group,
      // its closing brace does not end the entry.
      SkipGroup();
    }
    return true;
  }

  bool ColourTableWord(std::string_view word, int value) {
    const int part = std::clamp(value, 0, 255);
    if (word == "red") {
      colour_.setRed(part);
      // Tells a black entry from an empty one: "\red0\green0\blue0;" stores black, while a lone
      // ";" stores no colour, meaning automatic.
      colour_set_ = true;
    } else if (word == "green") {
      colour_.setGreen(part);
      colour_set_ = true;
    } else if (word == "blue") {
      colour_.setBlue(part);
      colour_set_ = true;
    }
    return true;
  }

  // May be called twice for one entry, at its ";" and at the closing brace. The first call resets
  // the index to the smallest int, which makes the second return at once. Both layouts work, with
  // a group for each font or without.
  void EndFontEntry() {
    if (font_index_ == std::numeric_limits<int>::min()) return;
    TFontEntry entry;
    entry.Name = font_name_.trimmed();
    entry.CodePage = font_charset_ >= 0 ? CodePageOfCharset(font_charset_) : 0;
    // The Symbol font of the symbol charset has its own encoding. (A Symbol font the table gives
    // another charset, as the writer does, keeps the text as it stands.)
    if (font_charset_ == 2 && entry.Name.compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0)
      entry.CodePage = kSymbolCodePage;
    // A font number declared again replaces the earlier entry.
    font_table_[font_index_] = entry;
    font_index_ = std::numeric_limits<int>::min();
    font_name_.clear();
    font_charset_ = -1;
  }

  static int Clamp(int value, int low, int high) { return std::clamp(value, low, high); }

  // Applies a word that stands in ordinary text: destinations at a group's start, ignored
  // destinations, paragraph ends, then character and paragraph properties. A word without a branch
  // here has no effect, and the text after it is kept.
  bool TextWord(std::string_view word, bool has_param, int value, bool first) {
    TGroup& group = Top();
    TCharState& ch = group.Char;
    // A switch without a number turns on, so \b and \b1 mean bold and \b0 ends it.
    const bool on = !has_param || value != 0;
    auto set_char = [&](auto& field, auto new_value) {
      // A run stores its look when its first character arrives, so the buffer must be handed on
      // before a property changes. A word that repeats the current value returns here and does not
      // split the run.
      if (field == new_value) return;
      FlushText();
      field = new_value;
    };
    // Destinations.
    if (first) {
      if (word == "fonttbl") {
        FlushText();
        group.Destination = TDestination::dFontTable;
        font_index_ = std::numeric_limits<int>::min();
        return true;
      }
      if (word == "colortbl") {
        FlushText();
        group.Destination = TDestination::dColorTable;
        // A later colour table replaces the first instead of being appended, so indexes count from
        // its own start.
        colours_.clear();
        colour_ = QColor(0, 0, 0);
        colour_set_ = false;
        return true;
      }
      if (word == "pn") {
        FlushText();
        group.Destination = TDestination::dBullet;
        return true;
      }
    }
    static constexpr std::string_view kSkipped[] = {"stylesheet",
                                                    "info",
                                                    "pict",
                                                    "object",
                                                    "header",
                                                    "footer",
                                                    "headerl",
                                                    "headerr",
                                                    "headerf",
                                                    "footerl",
                                                    "footerr",
                                                    "footerf",
                                                    "footnote",
                                                    "annotation",
                                                    "fldinst",
                                                    "pntext",
                                                    "listtext",
                                                    "listtable",
                                                    "listoverridetable",
                                                    "rsidtbl",
                                                    "generator",
                                                    "themedata",
                                                    "colorschememapping",
                                                    "datastore",
                                                    "latentstyles",
                                                    "xmlnstbl",
                                                    "mmathPr",
                                                    "filetbl",
                                                    "revtbl",
                                                    "atnid",
                                                    "atnauthor",
                                                    "nonshppict",
                                                    "shppict",
                                                    "shp",
                                                    "background",
                                                    "xe",
                                                    "tc",
                                                    "bkmkstart",
                                                    "bkmkend",
                                                    "template",
                                                    "userprops",
                                                    "docvar",
                                                    "pgdsctbl",
                                                    "wgrffmtfilter",
                                                    "operator",
                                                    "author",
                                                    "title",
                                                    "comment",
                                                    "company"};
    // These words skip the rest of their group even when they are not its first word.
    for (std::string_view skipped : kSkipped) {
      if (word == skipped) {
        if (word == "footnote") report_.Footnotes = true;
        if (word == "pict" || word == "object" || word == "shp" || word == "shppict" || word == "nonshppict")
          report_.Pictures = true;
        SkipGroup();
        return true;
      }
    }
    // A table is reduced to text: each cell ends in a tab and each row in a paragraph, so a row
    // with a and b reads as "a", tab, "b", tab.
    if (word == "trowd" || word == "intbl" || word == "cell" || word == "row" || word == "nestcell")
      report_.Tables = true;
    if (word == "par" || word == "sect" || word == "page" || word == "row" || word == "nestrow") {
      Paragraph();
    } else if (word == "line") {
      AppendChar(u'\u2028');
    } else if (word == "tab" || word == "cell" || word == "nestcell") {
      AppendChar(u'\t');
    } else if (word == "pard") {
      // Back to left-aligned, without indents or bullet. Character properties are untouched;
      // \plain is the word for those.
      para_ = TParaState{};
    } else if (word == "plain") {
      FlushText();
      ch = TCharState{};
    } else if (word == "b") {
      set_char(ch.Bold, on);
    } else if (word == "i") {
      set_char(ch.Italic, on);
    } else if (word == "ab") {
      set_char(ch.AssocBold, on ? 1 : 0);
    } else if (word == "ai") {
      set_char(ch.AssocItalic, on ? 1 : 0);
    } else if (word == "afs") {
      set_char(ch.AssocHalfPoints, has_param ? Clamp(value, kMinHalfPoints, kMaxHalfPoints) : kDefaultHalfPoints);
    } else if (word == "v") {
      set_char(ch.Hidden, on);
    } else if (word == "deleted") {
      set_char(ch.Deleted, on);
    } else if (word == "ul" || word == "uld" || word == "uldb" || word == "ulw" || word == "uldash" || word == "ulth" ||
               word == "ulwave") {
      set_char(ch.Underline, on);
    } else if (word == "ulnone") {
      set_char(ch.Underline, false);
    } else if (word == "strike" || word == "striked") {
      set_char(ch.Strike, on);
    } else if (word == "f") {
      if (has_param) set_char(ch.Font, value);
    } else if (word == "fs") {
      set_char(ch.HalfPoints, has_param ? Clamp(value, kMinHalfPoints, kMaxHalfPoints) : kDefaultHalfPoints);
    } else if (word == "cf") {
      set_char(ch.Foreground, std::max(0, value));
    } else if (word == "highlight" || word == "chcbpat" || word == "cb") {
      set_char(ch.Background, std::max(0, value));
    } else if (word == "uc") {
      group.SkipAfterUnicode = Clamp(value, 0, 16);
    } else if (word == "ql") {
      para_.Alignment = Qt::AlignLeft;
    } else if (word == "qc") {
      para_.Alignment = Qt::AlignHCenter;
    } else if (word == "qr") {
      para_.Alignment = Qt::AlignRight;
    } else if (word == "qj") {
      para_.Alignment = Qt::AlignJustify;
    } else if (word == "li") {
      para_.Left = Clamp(value, -kMaxIndentTwips, kMaxIndentTwips);
    } else if (word == "ri") {
      para_.Right = Clamp(value, -kMaxIndentTwips, kMaxIndentTwips);
    } else if (word == "fi") {
      para_.First = Clamp(value, -kMaxIndentTwips, kMaxIndentTwips);
    } else if (word == "ls") {
      // A list style number above 0 is shown as a bullet, whatever kind of list it refers to. \ls0
      // leaves the paragraph as it is.
      if (value > 0) para_.Bullet = true;
    } else if (word == "ansicpg") {
      if (has_param) code_page_ = value;
    } else if (word == "deff") {
      if (has_param) default_font_ = value;
    } else if (word == "emdash") {
      AppendChar(u'\u2014');
    } else if (word == "endash") {
      AppendChar(u'\u2013');
    } else if (word == "bullet") {
      AppendChar(u'\u2022');
    } else if (word == "lquote") {
      AppendChar(u'\u2018');
    } else if (word == "rquote") {
      AppendChar(u'\u2019');
    } else if (word == "ldblquote") {
      AppendChar(u'\u201C');
    } else if (word == "rdblquote") {
      AppendChar(u'\u201D');
    } else if (word == "emspace") {
      AppendChar(u'\u2003');
    } else if (word == "enspace") {
      AppendChar(u'\u2002');
    }
    return true;
  }

  // Closes the paragraph at once but leaves opening the next one to whatever follows. "a\par
  // b\par" thus gives two paragraphs, not a third empty one, while "a\par\par b" gives three, as
  // the second \par first opens the empty one and then closes it.
  void Paragraph() {
    FlushText();
    if (Top().Destination != TDestination::dText) return;
    if (pending_break_) sink_.NewParagraph();
    sink_.CloseParagraph(para_);
    pending_break_ = true;
  }

  // One byte of text in the code page in force; a `raw` ";" ends a table entry.
  void TextByte(unsigned char byte, bool raw) {
    if (skip_count_ > 0) {
      --skip_count_;
      return;
    }
    const TDestination destination = Top().Destination;
    if (destination == TDestination::dColorTable) {
      if (raw && byte == ';') {
        // The entry is stored at its semicolon. A usual table starts with a lone ";", so index 0
        // becomes the automatic colour and the first real colour gets index 1, as \cf1 expects.
        colours_.push_back(colour_set_ ? std::optional<QColor>(colour_) : std::nullopt);
        colour_ = QColor(0, 0, 0);
        colour_set_ = false;
      }
      return;
    }
    // An escaped semicolon is not raw and stays in the name. AppendEscaped relies on this when it
    // writes a font name containing one.
    if (destination == TDestination::dFontTable && raw && byte == ';') {
      FlushBytes();
      EndFontEntry();
      return;
    }
    if (destination != TDestination::dText && destination != TDestination::dFontTable &&
        destination != TDestination::dFieldInstruction && destination != TDestination::dListText)
      return;
    // Kept as bytes because a character of a double-byte page or of UTF-8 needs all its bytes
    // together when it is decoded.
    bytes_.push_back(static_cast<char>(byte));
  }

  // The font's page wins over the document's. Inside the font table the charset of the entry being
  // read decides instead, so that a name is decoded by its own charset.
  int CurrentCodePage() const {
    const TGroup& group = groups_.back();
    if (group.Destination == TDestination::dText || group.Destination == TDestination::dFieldInstruction ||
        group.Destination == TDestination::dListText) {
      auto it = font_table_.find(group.Char.Font < 0 ? default_font_ : group.Char.Font);
      if (it != font_table_.end() && it->second.CodePage != 0) return it->second.CodePage;
    } else if (group.Destination == TDestination::dFontTable && font_charset_ >= 0) {
      if (const int page = CodePageOfCharset(font_charset_); page != 0) return page;
    }
    return code_page_;
  }

  // Decodes the bytes under the font now in force. It must therefore run before a group is opened
  // or closed, before a control word takes effect and before a character is appended directly.
  void FlushBytes() {
    if (bytes_.empty()) return;
    const int page = CurrentCodePage();
    QString text;
    if (page == kSymbolCodePage) {
      for (char b : bytes_) text.append(QChar(SymbolChar(static_cast<unsigned char>(b))));
    } else if (page == 1252 || page <= 0) {
      text.reserve(static_cast<qsizetype>(bytes_.size()));
      for (char b : bytes_) {
        const auto u = static_cast<unsigned char>(b);
        text.append(u >= 0x80 && u < 0xA0 ? QChar(kCp1252High[u - 0x80]) : QChar(u));
      }
    } else {
      QStringDecoder* decoder = Decoder(page);
      if (decoder) {
        text = decoder->decode(QByteArrayView(bytes_.data(), static_cast<qsizetype>(bytes_.size())));
        // A character cut off at the end of one run must not combine with the first byte of the
        // next.
        decoder->resetState();
      } else {
        for (char b : bytes_) {
          const auto u = static_cast<unsigned char>(b);
          text.append(u >= 0x80 && u < 0xA0 ? QChar(kCp1252High[u - 0x80]) : QChar(u));
        }
      }
    }
    // Cleared before the characters are appended, so the buffer is already empty if one of them
    // ends a paragraph.
    bytes_.clear();
    for (QChar c : text) AppendChar(c.unicode());
  }

  // Creates each page's decoder once. A null entry is stored for a page Qt has no converter for,
  // so that it is not tried again, and the caller falls back to code page 1252.
  QStringDecoder* Decoder(int page) {
    auto it = decoders_.find(page);
    if (it == decoders_.end()) {
      auto decoder = std::make_unique<QStringDecoder>(
          page == 65001 ? "UTF-8" : QByteArray("windows-" + QByteArray::number(page)).constData());
      if (!decoder->isValid()) decoder.reset();
      it = decoders_.emplace(page, std::move(decoder)).first;
    }
    return it->second.get();
  }

  // A decoded character into the current destination.
  void AppendChar(char16_t ch) {
    TGroup& group = Top();
    if (group.Destination == TDestination::dFontTable) {
      if (ch >= 0x20) font_name_.append(QChar(ch));
      return;
    }
    if (group.Destination == TDestination::dFieldInstruction) {
      field_instruction_.append(QChar(ch));
      return;
    }
    if (group.Destination == TDestination::dListText) {
      list_text_.append(QChar(ch));
      return;
    }
    if (group.Destination != TDestination::dText) return;
    // A line end that arrives as a decoded character, for example from \'0d, ends the paragraph,
    // since a run given to the sink must not contain one.
    if (ch == u'\r' || ch == u'\n' || ch == u'\u2029') {
      Paragraph();
      return;
    }
    // Characters the document keeps for its own structure, and control characters.
    if ((ch < 0x20 && ch != u'\t') || ch == 0xFDD0 || ch == 0xFDD1 || ch == 0xFFFC) return;
    // The first character after a \par opens the paragraph that Paragraph left pending. Text
    // filtered out above does not open one.
    if (pending_break_) {
      FlushText();
      sink_.NewParagraph();
      pending_break_ = false;
    }
    const TCharState& state = group.Char;
    if (state.Hidden || state.Deleted) {
      // Text that is both hidden and deleted counts as hidden.
      const bool deleted = !state.Hidden;
      // Shown text is handed on before hidden text starts, and a hidden run before a deleted one,
      // which keeps the order of the source and gives each object one kind.
      if (!text_.isEmpty() || (!hidden_.isEmpty() && deleted != hidden_deleted_)) FlushText();
      if (hidden_.isEmpty()) {
        hidden_state_ = state.Effective(false);
        hidden_deleted_ = deleted;
      }
      hidden_.append(QChar(ch));
      return;
    }
    const bool associated = IsAssociatedScript(ch);
    // A run has one look, so it is split where the script changes. In a line of mixed Latin and
    // Hebrew, the parts reach the sink separately, each with the size, bold and italic for its
    // script.
    if (!hidden_.isEmpty() || (!text_.isEmpty() && associated != text_associated_)) FlushText();
    if (text_.isEmpty()) {
      text_state_ = state.Effective(associated);
      text_associated_ = associated;
    }
    text_.append(QChar(ch));
  }

  // Hands on the text collected (at most one of the shown and the hidden buffer holds any).
  void FlushText() {
    if (!text_.isEmpty()) {
      sink_.Text(text_, text_state_);
      text_.clear();
    }
    if (!hidden_.isEmpty()) {
      sink_.Hidden(hidden_, hidden_state_, hidden_deleted_);
      hidden_.clear();
    }
  }

  const QByteArray& data_;
  TRtfSink& sink_;
  std::size_t pos_ = 0;
  std::vector<TGroup> groups_;
  TParaState para_;
  // True from a paragraph's end until a character or another paragraph end follows. At the end of
  // the text it means that no paragraph is open.
  bool pending_break_ = false;
  int skip_count_ = 0;
  int code_page_ = 1252;
  int default_font_ = 0;
  std::string bytes_;
  QString text_;
  TCharState text_state_;
  bool text_associated_ = false;
  QString hidden_;
  TCharState hidden_state_;
  bool hidden_deleted_ = false;
  int overflow_depth_ = 0;  // groups opened beyond the deepest followed one
  QString field_instruction_;
  std::optional<char16_t> pending_symbol_;
  QString list_text_;
  TRtfReadReport report_;
  std::map<int, TFontEntry> font_table_;
  // The smallest int stands for "no entry open". Other numbers, negative ones included, are valid
  // as font numbers.
  int font_index_ = std::numeric_limits<int>::min();
  int font_charset_ = -1;
  QString font_name_;
  std::vector<std::optional<QColor>> colours_;
  QColor colour_{0, 0, 0};
  bool colour_set_ = false;
  std::map<int, std::unique_ptr<QStringDecoder>> decoders_;
};

// --- Sinks ----------------------------------------------------------------------------------------

class TPlainTextSink : public TRtfSink {
public:
  QString Result;
  void Text(const QString& text, const TCharState&) override { Result += text; }
  // Hidden and deleted text leaves no trace in the plain text, not even a placeholder.
  void Hidden(const QString&, const TCharState&, bool) override {}
  void NewParagraph() override { Result += QLatin1Char('\n'); }
  void CloseParagraph(const TParaState&) override {}
};

class TDocumentSink : public TRtfSink {
public:
  // The whole reading is one edit step of `document`: it is laid out once, at the end.
  TDocumentSink(QTextDocument& document) : document_(document), cursor_(&document) { cursor_.beginEditBlock(); }
  // Ends the edit step opened in the constructor, so the document must still exist when the sink
  // is destroyed.
  ~TDocumentSink() { cursor_.endEditBlock(); }
  TDocumentSink(const TDocumentSink&) = delete;
  TDocumentSink& operator=(const TDocumentSink&) = delete;
  void SetParser(const TRtfParser* parser) { parser_ = parser; }

  void Text(const QString& text, const TCharState& state) override {
    // Reuses the last format while the look stays the same, which spares the font and colour
    // lookups for runs split for other reasons, such as a paragraph end.
    if (!have_format_ || !state.SameLook(last_state_)) {
      format_ = FormatOf(state);
      last_state_ = state;
      have_format_ = true;
    }
    cursor_.insertText(text, format_);
  }
  // Stands for the whole run with one object character that carries the text as a property. The
  // shown format remembered for the next run and the next paragraph is not touched.
  void Hidden(const QString& text, const TCharState& state, bool deleted) override {
    QTextCharFormat format = FormatOf(state);
    format.setObjectType(kHiddenTextObject);
    format.setProperty(kHiddenTextProperty, text);
    format.setProperty(kHiddenDeletedProperty, deleted);
    cursor_.insertText(QString(QChar::ObjectReplacementCharacter), format);
  }
  // Starts from an empty block format, so the new paragraph does not inherit margins or list
  // membership. CloseParagraph fills them in later.
  void NewParagraph() override { cursor_.insertBlock(QTextBlockFormat(), have_format_ ? format_ : QTextCharFormat()); }
  void CloseParagraph(const TParaState& para) override {
    QTextBlockFormat format;
    format.setAlignment(para.Alignment);
    // 720 twips give 48 pixels. A first-line indent may be negative: -360 gives -24, a hanging
    // first line.
    if (para.Left != 0) format.setLeftMargin(para.Left / kTwipsPerPixel);
    if (para.Right != 0) format.setRightMargin(para.Right / kTwipsPerPixel);
    if (para.First != 0) format.setTextIndent(para.First / kTwipsPerPixel);
    cursor_.setBlockFormat(format);
    if (!para.Bullet) {
      // A paragraph without a bullet ends the list, so the next bulleted one starts a list of its
      // own instead of joining across the gap.
      list_ = nullptr;
      return;
    }
    if (list_) {
      list_->add(cursor_.block());
    } else {
      QTextListFormat bullets;
      bullets.setStyle(QTextListFormat::ListDisc);
      bullets.setIndent(1);
      // The paragraph joins the list keeping its own margins.
      list_ = cursor_.createList(bullets);
    }
  }

private:
  QTextCharFormat FormatOf(const TCharState& state) const {
    QTextCharFormat format;
    // The parser's tables are read here, so SetParser must be called before the first text
    // arrives.
    QString family = parser_->FontName(state.Font);
    if (family.isEmpty()) family = document_.defaultFont().family();
    format.setFontFamilies(QStringList{family});
    format.setFontPointSize(state.HalfPoints / 2.0);
    format.setFontWeight(state.Bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(state.Italic);
    format.setFontUnderline(state.Underline);
    format.setFontStrikeOut(state.Strike);
    // An automatic colour leaves the property unset, so the text follows the default colour and
    // the writer finds no brush to store.
    if (auto colour = parser_->Colour(state.Foreground)) format.setForeground(*colour);
    if (auto colour = parser_->Colour(state.Background)) format.setBackground(*colour);
    return format;
  }

  QTextDocument& document_;
  QTextCursor cursor_;
  const TRtfParser* parser_ = nullptr;
  QTextCharFormat format_;
  TCharState last_state_;
  bool have_format_ = false;
  QTextList* list_ = nullptr;
};

// --- Writer helpers -------------------------------------------------------------------------------

QString FamilyOf(const QTextCharFormat& format, const QString& fallback) {
  // The family may be stored as a list or as a single name. The list is asked first, and an empty
  // name counts as none in either form.
  const QStringList families = format.fontFamilies().toStringList();
  if (!families.isEmpty() && !families.first().isEmpty()) return families.first();
  if (format.hasProperty(QTextFormat::FontFamily)) {
    const QString family = format.stringProperty(QTextFormat::FontFamily);
    if (!family.isEmpty()) return family;
  }
  return fallback;
}

int HalfPointsOf(const QTextCharFormat& format, double fallback_points) {
  // A format without a size of its own takes the document's. Sizes are rounded to half points:
  // 11.25 points give 22.5 and are written as 23.
  const double points = format.hasProperty(QTextFormat::FontPointSize) ? format.fontPointSize() : fallback_points;
  return std::clamp(static_cast<int>(std::lround(points * 2.0)), kMinHalfPoints, kMaxHalfPoints);
}

int TwipsOf(qreal pixels) {
  // The reverse of the division in CloseParagraph: 48 pixels give 720 twips. Rounding brings whole
  // twips back exactly.
  return std::clamp(static_cast<int>(std::lround(pixels * kTwipsPerPixel)), -kMaxIndentTwips, kMaxIndentTwips);
}

// `text` as RTF text; in a table (`in_table`) ";" is written as a hex byte.
void AppendEscaped(QByteArray& out, const QString& text, bool in_table) {
  for (QChar qc : text) {
    const char16_t c = qc.unicode();
    // These three characters are RTF syntax and need a backslash. The order of the branches
    // matters just for control characters: tab has its own word and must be caught before the hex
    // branch.
    if (c == u'\\' || c == u'{' || c == u'}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == u'\t') {
      // The trailing space delimits the word. Without it a following "le" would be read as part of
      // the word "table".
      out += "\\tab ";
    } else if (c == u'\u2028') {
      out += "\\line ";
    } else if (c == u'\u00A0') {
      out += "\\~";
    } else if ((in_table && c == u';') || c < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\'";
      out += kHex[(c >> 4) & 0xF];
      out += kHex[c & 0xF];
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += "\\u";
      out += QByteArray::number(static_cast<int>(static_cast<std::int16_t>(c)));
      out += '?';
    }
  }
}

}  // namespace

// Also guards the parser's precondition: the value begins with a brace, so the first closing brace
// pops that group and not the base group. A value with blanks before the brace is plain text.
bool IsRtfText(const QByteArray& value) { return value.startsWith("{\\rtf"); }

namespace {

// A plain value as text: control characters other than tabs and line ends, and the
// characters the document keeps for its own structure, are not taken.
QString PlainValueText(const QByteArray& value) {
  QString text = QString::fromUtf8(value);
  text.removeIf([](QChar c) {
    const char16_t u = c.unicode();
    return (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFDD0 || u == 0xFDD1 || u == 0xFFFC;
  });
  return text;
}

}  // namespace

// Names what a reading left out or changed, in a fixed order. An empty list means that none of the
// flags was set.
QStringList TRtfReadReport::Losses() const {
  QStringList losses;
  if (Footnotes) losses << QStringLiteral("footnotes");
  if (Pictures) losses << QStringLiteral("pictures");
  if (Tables) losses << QStringLiteral("table layout");
  if (NumberedLists) losses << QStringLiteral("list numbering");
  if (Damaged) losses << QStringLiteral("damaged parts");
  return losses;
}

// Replaces the whole content of the document. Sink and parser need each other, so the sink is
// built first and told of the parser before Run. The sink is also destroyed last, which ends the
// edit step after the reading is complete.
TRtfReadReport ReadRtf(const QByteArray& rtf, QTextDocument& document) {
  document.clear();
  if (!IsRtfText(rtf)) {
    document.setPlainText(PlainValueText(rtf));
    return {};
  }
  TDocumentSink sink(document);
  TRtfParser parser(rtf, sink);
  sink.SetParser(&parser);
  parser.Run();
  return parser.Report();
}

// Gives the text without building a document. Both paths end with the same conventions: paragraph
// and line breaks are "\n" and no-break spaces are ordinary blanks.
QString RtfPlainText(const QByteArray& value) {
  if (!IsRtfText(value)) {
    QString text = PlainValueText(value);
    // As the document gives it back.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Follows the replacement of pairs, so that "\r\n" becomes one line break and not two.
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QChar(0x2029), QLatin1Char('\n'));
    text.replace(QChar(0x2028), QLatin1Char('\n'));
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    return text;
  }
  TPlainTextSink sink;
  TRtfParser parser(value, sink);
  parser.Run();
  sink.Result.replace(QChar(0x2028), QLatin1Char('\n'));
  sink.Result.replace(QChar(0x00A0), QLatin1Char(' '));
  return sink.Result;
}

// Writes the document so that ReadRtf finds the same paragraphs, looks, bullets and hidden text.
// The reader's starting state is assumed throughout, and just the differences from it are written.
QByteArray WriteRtf(const QTextDocument& document) {
  const QFont default_font = document.defaultFont();
  const QString default_family = default_font.family();
  // A font set in pixels reports no point size, so 12 points are assumed for it.
  const double default_points = default_font.pointSizeF() > 0 ? default_font.pointSizeF() : 12.0;
  // The tables: font 0 is the document's default font; colour 0 is automatic.
  QStringList fonts{default_family};
  std::vector<QColor> colours;
  auto font_index = [&](const QString& family) {
    // Returns the family's place in the table and appends it when it is new. The first pass fills
    // the table this way and the second finds the same numbers.
    qsizetype index = fonts.indexOf(family);
    if (index < 0) {
      fonts.append(family);
      index = fonts.size() - 1;
    }
    return static_cast<int>(index);
  };
  auto colour_index = [&](const QBrush& brush) {
    // A missing brush is automatic colour. Real colours are numbered from 1, to match the lone ";"
    // that opens the written table, and colours that differ just in transparency share an entry.
    if (brush.style() == Qt::NoBrush) return 0;
    const QRgb rgb = brush.color().rgb();
    for (std::size_t i = 0; i < colours.size(); ++i)
      if (colours[i].rgb() == rgb) return static_cast<int>(i) + 1;
    colours.push_back(QColor::fromRgb(rgb));
    return static_cast<int>(colours.size());
  };
  // Must ask for the same families and brushes as the second pass. A font or colour first met
  // there would get a number past the end of the table already written.
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      font_index(FamilyOf(format, default_family));
      colour_index(format.foreground());
      colour_index(format.background());
    }
  }

  QByteArray out;
  out.reserve(document.characterCount() + 256);
  out += "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl";
  for (qsizetype i = 0; i < fonts.size(); ++i) {
    out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset0 ";
    AppendEscaped(out, fonts[i], true);
    out += ";}";
  }
  out += '}';
  if (!colours.empty()) {
    out += "{\\colortbl ;";
    for (const QColor& colour : colours)
      out += "\\red" + QByteArray::number(colour.red()) + "\\green" + QByteArray::number(colour.green()) + "\\blue" +
             QByteArray::number(colour.blue()) + ';';
    out += '}';
  }
  out += "\n\\uc1";

  // Starts with what the reader assumes, 12 points and no styles, and with font 0, which \deff0
  // names. A first run in 12 points writes no size, and one in 11 points writes \fs22. It carries
  // over from block to block, as \pard does not reset characters.
  TCharState state;
  state.Font = 0;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const QTextBlockFormat para = block.blockFormat();
    out += "\\pard";
    const Qt::Alignment align = para.alignment() & Qt::AlignHorizontal_Mask;
    if (align & Qt::AlignJustify)
      out += "\\qj";
    else if (align & Qt::AlignHCenter)
      out += "\\qc";
    else if (align & (Qt::AlignRight | Qt::AlignTrailing))
      out += "\\qr";
    if (const int left = TwipsOf(para.leftMargin()); left != 0) out += "\\li" + QByteArray::number(left);
    if (const int right = TwipsOf(para.rightMargin()); right != 0) out += "\\ri" + QByteArray::number(right);
    if (const int first = TwipsOf(para.textIndent()); first != 0) out += "\\fi" + QByteArray::number(first);
    bool words = true;  // a control word was written last and needs its delimiter
    if (block.textList()) {
      // The bullet as Unicode, with the code page 1252 bullet for readers that take no Unicode.
      out += "{\\pntext\\u8226\\'95\\tab}{\\*\\pn\\pnlvlblt\\pnindent0{\\pntxtb\\u8226\\'95}}";
      // The group's closing brace delimits what came before, and a space here would become part of
      // the text.
      words = false;
    }
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const QTextCharFormat format = fragment.charFormat();
      TCharState next;
      next.Font = font_index(FamilyOf(format, default_family));
      next.HalfPoints = HalfPointsOf(format, default_points);
      // RTF knows just bold or not. Weights above medium count as bold, so a semi-bold text is
      // read back as bold.
      next.Bold = format.fontWeight() > QFont::Medium;
      next.Italic = format.fontItalic();
      next.Underline = format.fontUnderline();
      next.Strike = format.fontStrikeOut();
      next.Foreground = colour_index(format.foreground());
      next.Background = colour_index(format.background());
      if (next.Font != state.Font) out += "\\f" + QByteArray::number(next.Font);
      if (next.HalfPoints != state.HalfPoints) out += "\\fs" + QByteArray::number(next.HalfPoints);
      // Styles are switched off one by one instead of with \plain, which would also reset font,
      // size and colours.
      if (next.Bold != state.Bold) out += next.Bold ? "\\b" : "\\b0";
      if (next.Italic != state.Italic) out += next.Italic ? "\\i" : "\\i0";
      if (next.Underline != state.Underline) out += next.Underline ? "\\ul" : "\\ulnone";
      if (next.Strike != state.Strike) out += next.Strike ? "\\strike" : "\\strike0";
      if (next.Foreground != state.Foreground) out += "\\cf" + QByteArray::number(next.Foreground);
      if (next.Background != state.Background) out += "\\highlight" + QByteArray::number(next.Background);
      // True exactly when one of the lines above wrote a word. In "ab\b cd" the space is the
      // delimiter; without it the reader would see the word "bcd".
      if (!next.SameLook(state)) words = true;
      // Taken over before the empty-text check below, because the control words are already in the
      // output even if this fragment adds no text.
      state = next;
      QString text = fragment.text();
      const bool hidden_object = format.objectType() == kHiddenTextObject;
      // Characters the document keeps for its own structure are not text; an object of hidden
      // text is written as the hidden text (or the tracked deletion) it stands for.
      text.remove(QChar(0xFDD0));
      text.remove(QChar(0xFDD1));
      if (!hidden_object) text.remove(QChar(0xFFFC));
      // A paragraph separator inside a fragment would split the block when read back, so it is
      // written as a line break.
      text.replace(QChar(0x2029), QChar(0x2028));
      if (text.isEmpty()) continue;
      const QString hidden = format.stringProperty(kHiddenTextProperty);
      const bool deleted = format.boolProperty(kHiddenDeletedProperty);
      qsizetype from = 0;
      while (from < text.size()) {
        // Neighbouring objects with equal formats share one fragment, so the loop writes the
        // hidden text once for each object character and keeps any text between them in place.
        const qsizetype object = hidden_object ? text.indexOf(QChar(0xFFFC), from) : -1;
        const qsizetype end = object < 0 ? text.size() : object;
        if (end > from) {
          if (words) out += ' ';
          words = false;
          AppendEscaped(out, text.mid(from, end - from), false);
        }
        if (object < 0) break;
        if (!hidden.isEmpty()) {
          // A group of its own, so that the hidden or deleted state ends at the brace and the look
          // tracked in state still holds afterwards.
          out += deleted ? "{\\deleted " : "{\\v ";
          AppendEscaped(out, hidden, false);
          out += '}';
          // The closing brace ends the control words before it.
          words = false;
        }
        from = object + 1;
      }
    }
    // Every block ends this way, the last one too. The reader opens a paragraph only when
    // something follows, so no empty one is added at each save and load.
    out += "\\par\n";
  }
  out += '}';
  return out;
}

// --- TRtfTextCache --------------------------------------------------------------------------------

QString TRtfTextCache::PlainText(const QByteArray& value) {
  // The hash finds candidates and the full comparison decides, so values with equal hashes do not
  // get each other's text.
  const std::size_t hash = qHash(value);
  auto [first, last] = index_.equal_range(hash);
  for (auto it = first; it != last; ++it) {
    if (it->second->Value == value) {
      // Moves the entry to the front as the most recently used. Splicing a list keeps its
      // iterators valid, so the index needs no change.
      entries_.splice(entries_.begin(), entries_, it->second);
      return it->second->Text;
    }
  }
  QString text = RtfPlainText(value);
  // With no capacity there is nothing to evict or store, and the code below would take the back of
  // an empty list.
  if (capacity_ == 0) return text;
  // Makes room before the insertion, so the cache does not grow beyond its capacity even for a
  // moment.
  if (entries_.size() >= capacity_) {
    const std::size_t old_hash = qHash(entries_.back().Value);
    auto [from, to] = index_.equal_range(old_hash);
    for (auto it = from; it != to; ++it) {
      // Several entries may share the hash, so the one to drop is found by its iterator. The index
      // entry must go before the list entry, since it refers to it.
      if (it->second == std::prev(entries_.end())) {
        index_.erase(it);
        break;
      }
    }
    entries_.pop_back();
  }
  entries_.push_front(TEntry{value, text});
  index_.emplace(hash, entries_.begin());
  return text;
}

void TRtfTextCache::Clear() {
  // List and index are emptied together, because the index holds iterators into the list.
  entries_.clear();
  index_.clear();
}

}  // namespace qv
