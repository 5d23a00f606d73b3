#pragma once
// The edit-mask language of the masked edits. A mask has up to three fields separated by ";":
// the mask characters; whether the literals are saved with the value ("0" not saved, anything
// else or no field saved); and the character that shows an empty position (default "_").
//
// Mask characters: "0" digit required, "9" digit optional, "#" digit or sign optional, "L"
// letter required, "l" letter optional, "A" letter or digit required, "a" letter or digit
// optional, "C" any character required, "c" any character optional. Directives: "!" at the
// start places a value from the right end, ">" and "<" turn what follows to upper and lower
// case, "<>" ends that, "\" makes the next character a literal, "/" and ":" stand for the
// locale's date and time separators. Every other character is a literal.
//
// TEditMask is a parsed mask: one position per character of the edit text. The typing itself
// is left to Qt's input masks (QtInputMask); this unit keeps what those lack: placement from
// the right, the literal-saving field and the texts with and without literals.
//
// Texts are UTF-8; positions count characters (code points).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// One position of the edit text.
struct TMaskPosition {
  // A data position takes a character of the value; any other shows `literal`.
  bool data = false;
  // The mask character of a data position ('0', '9', '#', 'L', 'l', 'A', 'a', 'C', 'c').
  char code = 0;
  bool required = false;
  // 0 as typed, 1 upper case, 2 lower case.
  int char_case = 0;
  char32_t literal = 0;
};

class TEditMask {
public:
  // The blank shown for an empty position when the mask names none.
  static constexpr char32_t kDefaultBlank = U'_';

  // Parses `mask` with the current date and time separators. Never fails; Valid tells whether
  // the masked edit can take the mask.
  explicit TEditMask(std::string_view mask);

  const std::vector<TMaskPosition>& Positions() const { return positions_; }
  std::size_t Size() const { return positions_.size(); }
  // No positions: the edit takes text without a mask.
  bool Empty() const { return positions_.empty(); }
  bool RightAligned() const { return right_aligned_; }
  bool SavesLiterals() const { return saves_literals_; }
  char32_t Blank() const { return blank_; }
  // False for a mask with control characters, a "\" with nothing after it or a literal
  // outside the basic plane (the edit counts such a character twice).
  bool Valid() const { return valid_; }

  // Whether `ch` may stand in data position `index` (false for a literal or outside).
  bool Accepts(std::size_t index, char32_t ch) const;
  // `ch` in the character case of position `index`.
  char32_t CaseOf(std::size_t index, char32_t ch) const;

  // The value's characters in the data positions in order (from the right end for a
  // right-aligned mask), the literals between them and `blank` in data positions without a
  // character. Characters beyond the data positions stay at the end (at the start when
  // placed from the right).
  std::u32string Format(const std::u32string& value, char32_t blank) const;
  // The characters of the data positions of an edit text (one character per position), each
  // empty position (its blank) as a space; positions the text does not reach count as empty.
  std::u32string DataCharacters(const std::u32string& edit_text) const;
  // The text of an edit text as the mask saves it: the whole edit text (empty positions as
  // spaces) when it saves its literals, else the data characters.
  std::u32string SavedText(const std::u32string& edit_text) const;
  // The index of the first required data position that the edit text leaves empty; -1 when
  // every required position holds a character.
  int FirstEmptyRequired(const std::u32string& edit_text) const;
  // The Qt input mask that types like this mask ("" for a mask without positions).
  std::string QtInputMask() const;

private:
  std::vector<TMaskPosition> positions_;
  bool right_aligned_ = false;
  bool saves_literals_ = true;
  char32_t blank_ = kDefaultBlank;
  bool valid_ = true;
};

// The mask's fields: the text before the first ";" not escaped by "\", and after it the
// texts up to the next ";" and the rest. `fields` is 1 to 3.
struct TMaskFields {
  std::string_view chars;
  std::string_view save;
  std::string_view blank;
  int fields = 1;
};
TMaskFields SplitMaskFields(std::string_view mask);

// The value laid out by the mask (see TEditMask::Format) with `blank` (any character,
// NUL included) in data positions without a character.
std::string MaskDoFormatText(std::string_view mask, std::string_view value, char32_t blank);
// Whether the mask saves its literals with the value.
bool MaskGetMaskSave(std::string_view mask);

// UTF-8 and code points (invalid UTF-8 becomes replacement characters).
std::u32string ToCodePoints(std::string_view text);
std::string FromCodePoints(const std::u32string& text);

}  // namespace qv
