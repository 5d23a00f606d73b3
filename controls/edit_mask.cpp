/*
 * Parses an edit mask once into a list of positions and answers every later question from that
 * list. SplitMaskFields cuts the mask text, and the TEditMask constructor turns its first field
 * into data and literal positions and the other two into the saving flag and the blank. Format
 * lays a bare value out over the positions, DataCharacters and SavedText go back from the edit
 * text, and QtInputMask writes the same positions in Qt's mask language. Positions and edit texts
 * share one index, a code point per position.
 */
#include "controls/edit_mask.h"

#include <QChar>
#include <QString>

#include "platform/rtl/format_settings.h"

namespace qv {

namespace {

// A character missing here is parsed as a literal. A new code also needs its case in QtCode and
// Accepts, whose defaults treat it as any optional character.
bool IsDataCode(char32_t ch) {
  switch (ch) {
    case U'0':
    case U'9':
    case U'#':
    case U'L':
    case U'l':
    case U'A':
    case U'a':
    case U'C':
    case U'c': return true;
    default: return false;
  }
}

bool IsDigit(char32_t ch) { return ch >= U'0' && ch <= U'9'; }

// The Qt input-mask character of a mask character.
char QtCode(char code) {
  // Qt gives the two digit codes the opposite meaning: its 9 requires a digit and its 0 does not,
  // so they are swapped. For letters, upper case is the required form in both languages.
  switch (code) {
    case '0': return '9';
    case '9': return '0';
    case '#': return '#';
    case 'L': return 'A';
    case 'l': return 'a';
    case 'A': return 'N';
    case 'a': return 'n';
    case 'C': return 'X';
    default: return 'x';
  }
}

}  // namespace

std::u32string ToCodePoints(std::string_view text) {
  // The length is passed along, so a NUL inside the text does not end it.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdU32String();
}

std::string FromCodePoints(const std::u32string& text) { return QString::fromStdU32String(text).toStdString(); }

// The returned fields are views into `mask`, whose text must outlive them.
TMaskFields SplitMaskFields(std::string_view mask) {
  TMaskFields fields;
  std::size_t end = mask.size();
  for (std::size_t i = 0; i < mask.size(); ++i) {
    if (mask[i] == '\\') {
      // Skips the escaped character, so "\;" does not end the field. A backslash at the very end
      // just ends the loop.
      ++i;
      continue;
    }
    if (mask[i] == ';') {
      end = i;
      break;
    }
  }
  fields.chars = mask.substr(0, end);
  if (end == mask.size()) return fields;
  const std::string_view rest = mask.substr(end + 1);
  const std::size_t second = rest.find(';');
  fields.save = rest.substr(0, second);
  fields.fields = 2;
  if (second == std::string_view::npos) return fields;
  // The rest is not split again, so the blank can itself be a semicolon: "00;0;;" gives "00", "0"
  // and ";".
  fields.blank = rest.substr(second + 1);
  fields.fields = 3;
  return fields;
}

TEditMask::TEditMask(std::string_view mask) {
  const TMaskFields fields = SplitMaskFields(mask);
  // A second field of "0" saves no literals; anything else (or none) saves them.
  saves_literals_ = !(fields.fields >= 2 && !fields.save.empty() && fields.save.front() == '0');
  if (fields.fields >= 3 && !fields.blank.empty()) {
    const std::u32string blank = ToCodePoints(fields.blank);
    blank_ = blank.front();
    if (blank_ < 0x20) valid_ = false;
  }
  const TFormatSettings& settings = FormatSettings();
  const std::u32string chars = ToCodePoints(fields.chars);
  int char_case = 0;
  auto add_literal = [this](char32_t ch) {
    // A bad literal still gets its position, so the indexes stay right while Valid turns false.
    if (ch < 0x20 || ch > 0xFFFF) valid_ = false;
    TMaskPosition position;
    position.literal = ch;
    positions_.push_back(position);
  };
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t ch = chars[i];
    switch (ch) {
      case U'\\':
        if (i + 1 >= chars.size()) {
          valid_ = false;
          break;
        }
        add_literal(chars[++i]);
        break;
      case U'!':
        // Later on, "!" is dropped without effect; it never becomes a literal.
        if (positions_.empty()) right_aligned_ = true;
        break;
      case U'>': char_case = 1; break;
      case U'<':
        if (i + 1 < chars.size() && chars[i + 1] == U'>') {
          char_case = 0;
          // Consumes the ">" of "<>", which would otherwise turn upper case on: in ">L<>L" the
          // first letter is upper case and the second stays as typed.
          ++i;
        } else {
          char_case = 2;
        }
        break;
      // The separator is fixed at parsing; a later change of the settings does not reach this
      // mask. The cast keeps a char above 0x7F from being sign-extended into a huge code point.
      case U'/': add_literal(static_cast<unsigned char>(settings.DateSeparator)); break;
      case U':': add_literal(static_cast<unsigned char>(settings.TimeSeparator)); break;
      default:
        if (IsDataCode(ch)) {
          TMaskPosition position;
          position.data = true;
          position.code = static_cast<char>(ch);
          position.required = ch == U'0' || ch == U'L' || ch == U'A' || ch == U'C';
          position.char_case = char_case;
          positions_.push_back(position);
        } else {
          add_literal(ch);
        }
        break;
    }
  }
}

bool TEditMask::Accepts(std::size_t index, char32_t ch) const {
  if (index >= positions_.size() || !positions_[index].data) return false;
  switch (positions_[index].code) {
    case '0':
    case '9': return IsDigit(ch);
    case '#': return IsDigit(ch) || ch == U'+' || ch == U'-';
    case 'L':
    case 'l': return QChar::isLetter(ch);
    case 'A':
    case 'a': return QChar::isLetterOrNumber(ch);
    default: return ch >= 0x20 && ch != 0x7F;
  }
}

char32_t TEditMask::CaseOf(std::size_t index, char32_t ch) const {
  if (index >= positions_.size()) return ch;
  if (positions_[index].char_case == 1) return QChar::toUpper(ch);
  if (positions_[index].char_case == 2) return QChar::toLower(ch);
  return ch;
}

// The value must come without literals, since each of its characters takes a data position. With
// "/" as separator and "_" as blank, "123" in "00/00" gives "12/3_", and "12345" gives "12/345".
std::u32string TEditMask::Format(const std::u32string& value, char32_t blank) const {
  std::u32string result;
  result.reserve(positions_.size() + value.size());
  if (!right_aligned_) {
    std::size_t next = 0;
    for (const TMaskPosition& position : positions_) {
      if (!position.data)
        result += position.literal;
      else
        result += next < value.size() ? value[next++] : blank;
    }
    result.append(value, next, std::u32string::npos);
    return result;
  }
  // Builds the text backwards from the last position and reverses it at the end. "123" in "!00/00"
  // gives "_1/23", and "12345" gives "123/45", the surplus ending up in front.
  std::size_t left = value.size();
  for (auto it = positions_.rbegin(); it != positions_.rend(); ++it) {
    if (!it->data)
      result += it->literal;
    else
      result += left > 0 ? value[--left] : blank;
  }
  for (std::size_t i = left; i > 0; --i) result += value[i - 1];
  return std::u32string(result.rbegin(), result.rend());
}

// The result has one character for each data position, however short the edit text is: with "_" as
// blank, "1_/3" in "00/00" gives "1 3 ".
std::u32string TEditMask::DataCharacters(const std::u32string& edit_text) const {
  std::u32string result;
  for (std::size_t i = 0; i < positions_.size(); ++i) {
    if (!positions_[i].data) continue;
    const char32_t ch = i < edit_text.size() ? edit_text[i] : blank_;
    result += ch == blank_ ? U' ' : ch;
  }
  return result;
}

std::u32string TEditMask::SavedText(const std::u32string& edit_text) const {
  if (!saves_literals_) return DataCharacters(edit_text);
  std::u32string text = edit_text;
  for (char32_t& ch : text)
    if (ch == blank_) ch = U' ';
  return text;
}

int TEditMask::FirstEmptyRequired(const std::u32string& edit_text) const {
  for (std::size_t i = 0; i < positions_.size(); ++i) {
    if (!positions_[i].data || !positions_[i].required) continue;
    // A space counts as empty beside the blank, as saved texts hold spaces in empty positions.
    if (i >= edit_text.size() || edit_text[i] == blank_ || edit_text[i] == U' ') return static_cast<int>(i);
  }
  return -1;
}

std::string TEditMask::QtInputMask() const {
  if (positions_.empty()) return {};
  QString mask;
  int char_case = 0;
  for (const TMaskPosition& position : positions_) {
    if (!position.data) {
      // Each literal is escaped, so that one which is also a Qt mask character is not read as
      // such.
      mask += QLatin1Char('\\');
      mask += QString::fromStdU32String(std::u32string(1, position.literal));
      continue;
    }
    if (position.char_case != char_case) {
      char_case = position.char_case;
      // In Qt's language "!" ends case conversion and has nothing to do with alignment. A
      // directive is written only on a change: ">LL<>0" becomes ">AA!9;_".
      mask += char_case == 1 ? QLatin1Char('>') : char_case == 2 ? QLatin1Char('<') : QLatin1Char('!');
    }
    mask += QLatin1Char(QtCode(position.code));
  }
  mask += QLatin1Char(';');
  mask += QString::fromStdU32String(std::u32string(1, blank_));
  return mask.toStdString();
}

// `blank` is used in place of the one named in the mask, whose third field has no effect on this
// result.
std::string MaskDoFormatText(std::string_view mask, std::string_view value, char32_t blank) {
  return FromCodePoints(TEditMask(mask).Format(ToCodePoints(value), blank));
}

bool MaskGetMaskSave(std::string_view mask) { return TEditMask(mask).SavesLiterals(); }

}  // namespace qv
