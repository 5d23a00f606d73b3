#pragma once
// The sections and the key processing of the sectioned date and time edit, without a window,
// so that the rules can be exercised alone. TCalendarSections keeps the edit's text and
// selection; the edit (calendar_edit.h) shows them and hands it its keys, clicks, focus
// changes and clipboard texts.
//
// The text of a value (what a field stores and exchanges) is the date serial number written
// with "." (45280, 45280.5); a code that is exactly "T" exchanges only the time fraction; an
// empty text means no date. Positions are 1-based UTF-16 positions of the shown text.

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/qv_date_time.h"
#include "platform/rtl/string_list.h"

namespace qv {

class TQvConfiguration;

// The names of a names section; Index is the entry last chosen by typing (-1 when created).
class TLookup : public TStringList {
public:
  int Index = -1;
  // The next entry after Index whose first character (upper-cased) is `key` (upper-cased),
  // wrapping to the first entries up to Index; Index itself is never chosen. The entry found
  // becomes Index and is answered, else -1 and nothing changes.
  int FindNext(char key);
};

// The separator character of a century section, which has none of its own.
inline constexpr char16_t kCenturySeparator = 0xFF;

// One section of the edit format.
struct TDatePartDesc {
  // Raises "Invalid format" for empty letters. The first letter, upper-cased, sets the kind.
  TDatePartDesc(const std::string& letters, QChar separator);

  std::string Letters;
  QString Separator;
  TDatePartKind Kind = dpLiteral;
  bool HasLookup = false;
  std::unique_ptr<TLookup> Lookup;
  int Step = 0;
  int Start = 0;
  int Finish = 0;
  int SepEnd = 0;

  bool IsCentury() const { return Separator.size() == 1 && Separator[0] == QChar(kCenturySeparator); }
};

// Key codes of the navigation keys (character codes are below 256).
enum TCalendarKey : int {
  ckEnd = 0x100 + 35,
  ckHome = 0x100 + 36,
  ckLeft = 0x100 + 37,
  ckUp = 0x100 + 38,
  ckRight = 0x100 + 39,
  ckDown = 0x100 + 40,
};

class TCalendarSections {
public:
  explicit TCalendarSections(TQvConfiguration* configuration);
  ~TCalendarSections();
  TCalendarSections(const TCalendarSections&) = delete;
  TCalendarSections& operator=(const TCalendarSections&) = delete;

  TQvConfiguration* Configuration() const { return configuration_; }
  TQvDateTime& Time() { return time_; }
  const TQvDateTime& Time() const { return time_; }
  const std::vector<std::unique_ptr<TDatePartDesc>>& Sections() const { return sections_; }

  bool CanUndo = false;
  // 0 display (not focused), 1 edit (focused), 2 century.
  int FormatSelector = 0;
  int CurrentSection = 0;
  int DefaultSection = 0;
  int DigitCount = 0;
  int StartSection = 0;
  char FirstDigit = 0;
  // The digits typed so far into a year that takes four of them.
  int TypedYear = 0;
  TDateTime DefaultTime = 0;
  bool ResetTimeOnDateChange = false;
  bool SpaceUsesDefaultTime = true;
  // Whether the field is in a grid in query mode (the century format is then shown).
  std::function<bool()> InQueryGrid;
  // Called after every change of the text or the selection.
  std::function<void()> OnShow;

  // Sectioned in data mode; a plain text while query criteria are typed.
  bool Sectioned() const { return sectioned_; }
  void SetSectioned(bool on);

  // The shown text and its selection (0-based start, length).
  const QString& Text() const { return text_; }
  int SelStart() const { return sel_start_; }
  int SelLength() const { return sel_length_; }
  // The text as the user typed it (unsectioned edits).
  void SetPlainText(const QString& text);

  // Checks the code's letters (4 C D E L Q S T W |, blanks dropped; any other raises "The
  // letter … is not valid in the format for a calendar."), puts the system component's
  // DateFormatOverride in place of 4, C and D, translates it, renders the text again and
  // builds the sections. Nothing for the current code.
  void SetFormat(const std::string& code);
  const std::string& GetCurrentFormat() const;
  const std::string& GetCurrentCode() const;
  // The current code holds T, S or L.
  bool CodeHasTime() const;

  std::string GetValueText() const;
  // Loads a value text: empty clears; digits (and . , - ( )) are a serial number, anything
  // else a date in the fixed settings (raises EConvertError when it is none).
  void SetValueText(const std::string& text);
  void ClearValue();
  // The display text of a value text by `format` (empty: the current format).
  std::string FormatValueText(const std::string& text, const std::string& format = {}) const;
  // Loads x (sectioned: its value text; unsectioned: its display text); `select_all` then
  // selects the whole text.
  void SetDateValue(TDateTime x, bool select_all);
  // The keys' Clear: empty, the default section selected, CanUndo, no date.
  void Clear();

  void SelectSection(int index);
  void SelectDefaultSection() { SelectSection(DefaultSection); }
  void SelectNextSection();
  void SelectPrevSection();
  // Selects the section holding 1-based position `caret`, else the current one again.
  void Click(int caret);

  // One key: a TCalendarKey or a character code. Raises "Invalid date input" for a digit that
  // fits no section; the value is then as before the key.
  void ProcessKey(int key);
  // Focus gained (edit format) or lost (display format).
  void FocusChanged(bool focused);

  // The clipboard text of the value (the year with four digits); empty without a value.
  std::string CopyText() const;
  // The value of a pasted text in the user's settings; false when the text is no date.
  bool Paste(const std::string& text);
  void Undo();

  bool IsNull() const { return time_.IsNull; }
  bool IsOutOfRange() const { return time_.IsOutOfRange(); }

  // The widest rendering of `format` (the widest month name for name sections, the days 1 to
  // 7) plus 15 pixels, measured by `width`.
  int MaxDisplayWidth(const std::function<int(const QString&)>& width, const std::string& format) const;

  // Renders the value by the current format and lays the sections out.
  void Render();

private:
  void BuildSections();
  void Layout();
  void SelectText(int start, int length);
  void Show();
  void FillWithToday(bool use_default_time);
  bool NeedsToday() const { return time_.IsNull || time_.IsOutOfRange(); }
  // The index Advance moves to (the current one at the last section).
  int AdvanceTarget() const;
  // Whether the current section is a year that takes up to four digits: no century was typed
  // before it. A year that another section follows ends at its fourth digit, or earlier at a
  // blank or a separator key.
  bool TakesFourDigitYear() const;
  void Advance();
  void Spin(int direction);
  void LetterKey(char key);
  void DigitKey(char key, int checked_kind, int depth);
  void DefaultTimeRule(int kind);
  bool TwelveHour() const;
  int Count() const { return static_cast<int>(sections_.size()); }

  TQvConfiguration* configuration_;
  TQvDateTime time_;
  std::vector<std::unique_ptr<TDatePartDesc>> sections_;
  bool sectioned_ = true;
  QString text_;
  int sel_start_ = 0;
  int sel_length_ = 0;
};

}  // namespace qv
