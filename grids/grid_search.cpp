// The grid's own text search and replace, driven by the notebook's Find and Replace dialogs: in
// tabular display over the cells' display texts, record by record; in detail display inside the
// text of the current column's editor.

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <algorithm>

#include "foundation/modal_message.h"
#include "grids/grid_manager.h"

namespace qv {

namespace {

// The text, pattern and options searched last, for a search without a text of its own.
struct TRememberedSearch {
  // SearchControlText fills all three fields at once when it is given a text and reads them back
  // when it is not; SearchGrid leaves them alone.
  std::string text, pattern;
  int options = 0;
};
// The static inside the function is built on the first call and shared by all grids, so a repeated
// search works on the text as it was then, even if its control has changed since.
TRememberedSearch& Remembered() {
  static TRememberedSearch remembered;
  return remembered;
}

// The whole-word delimiters of a control's text; the text's ends count as delimiters too.
bool IsWordDelimiter(char c) {
  // Only these characters delimit: "pre" does not stand as a whole word in "pre-set", because the
  // hyphen is not listed.
  constexpr std::string_view kDelimiters = " \"'(),.:;<>[]{}";
  return kDelimiters.find(c) != std::string_view::npos;
}

// Only ASCII letters are folded. The bytes of multi-byte UTF-8 characters stay as they are, so the
// folded copy has the same length and an offset found in it also holds in the original.
std::string FoldUpper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string FoldLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The first occurrence of `pattern` in `text` at or after `from` (case folded unless
// `match_case`), standing between delimiters when `whole_word`; npos when none.
std::size_t FindOccurrence(const std::string& text, const std::string& pattern, std::size_t from, std::size_t end,
                           bool match_case, bool whole_word) {
  // An empty needle would be found at `from` itself, and the loop in ReplaceOccurrences would then
  // never advance.
  if (pattern.empty()) return std::string::npos;
  const std::string hay = match_case ? text : FoldUpper(text);
  const std::string needle = match_case ? pattern : FoldUpper(pattern);
  // A rejected occurrence moves the search on by one byte, not by the needle's length, since the
  // next candidate may overlap it. `end` is exclusive: a match has to finish at or before it.
  for (std::size_t at = hay.find(needle, from); at != std::string::npos && at + needle.size() <= end;
       at = hay.find(needle, at + 1)) {
    const std::size_t after = at + needle.size();
    // The neighbours are looked up in the whole text, so a letter just beyond `end` still spoils a
    // whole word.
    if (!whole_word ||
        ((at == 0 || IsWordDelimiter(text[at - 1])) && (after >= text.size() || IsWordDelimiter(text[after]))))
      return at;
  }
  return std::string::npos;
}

// `text` with the occurrences of `pattern` between `begin` and `end` replaced: every one, or
// the first.
std::string ReplaceOccurrences(const std::string& text, std::size_t begin, std::size_t end, const std::string& pattern,
                               const std::string& replacement, bool all, bool match_case, bool whole_word) {
  // `begin` must not exceed the text's size, or substr throws; the caller clamps it.
  std::string out = text.substr(0, begin);
  std::size_t at = begin;
  while (true) {
    // The search runs over the original text and never over `out`, so replacing "a" with "aa"
    // ends. For "a.b.a" with "a" replaced by "xy", the hits are at 0 and 4 and the result is
    // "xy.b.xy".
    const std::size_t found = FindOccurrence(text, pattern, at, end, match_case, whole_word);
    if (found == std::string::npos) break;
    out += text.substr(at, found - at) + replacement;
    at = found + pattern.size();
    if (!all) break;
  }
  return out + text.substr(at);
}

// UTF-8 byte offsets of the controls' UTF-16 positions, and back.
int Utf8Offset(const QString& text, int position) {
  // A negative position means "none" and passes through. With "é" in front, UTF-16 position 1
  // becomes byte offset 2.
  return position < 0 ? position : static_cast<int>(text.left(position).toUtf8().size());
}
int Utf16Position(const std::string& text, int offset) {
  if (offset < 0) return offset;
  // The offset is cut to the text's size first, so fromUtf8 does not read past the end.
  return static_cast<int>(QString::fromUtf8(text.data(), std::min<int>(offset, static_cast<int>(text.size()))).size());
}

// A control's text and selection as the search reads them.
struct TControlText {
  // False for a control of another kind; FindInControl then passes a null text, and the search
  // falls back to the remembered one.
  bool has_text = false;
  std::string text;
  // UTF-8 byte offsets into `text`; -1 means that the control gave no position, as for a combo
  // box.
  int start = -1, length = -1;
};

TControlText ReadControl(QWidget* control) {
  TControlText read;
  QString text;
  int start = -1, length = -1;
  if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    text = edit->text();
    // selectionStart() answers -1 when nothing is selected, so the cursor position with length 0
    // stands in for it.
    start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    length = edit->hasSelectedText() ? static_cast<int>(edit->selectedText().size()) : 0;
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
    text = memo->toPlainText();
    start = memo->textCursor().selectionStart();
    length = memo->textCursor().selectionEnd() - start;
  } else if (auto* rich = qobject_cast<QTextEdit*>(control)) {
    text = rich->toPlainText();
    start = rich->textCursor().selectionStart();
    length = rich->textCursor().selectionEnd() - start;
  } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
    // A combo box leaves start at -1, which makes SearchControlText look through its whole text.
    read.has_text = true;
    read.text = combo->currentText().toStdString();
    return read;
  } else {
    return read;
  }
  read.has_text = true;
  read.text = text.toStdString();
  read.start = Utf8Offset(text, start);
  // The length is the difference of two byte offsets, since characters differ in size: in "naïve"
  // the selected "ï" is one UTF-16 unit but two bytes, from offset 2 to 4.
  read.length = start < 0 ? length : Utf8Offset(text, start + length) - read.start;
  return read;
}

// Combo boxes are left out on purpose: SelectInControl and SetControlText have no branch for them,
// and replacing skips them.
bool IsEditControl(QWidget* control) {
  return qobject_cast<QLineEdit*>(control) || qobject_cast<QPlainTextEdit*>(control) ||
         qobject_cast<QTextEdit*>(control);
}

// `text` has to be the string the byte offsets were computed from, as the UTF-16 positions are
// counted in it.
void SelectInControl(QWidget* control, const std::string& text, int start, int length) {
  const int from = Utf16Position(text, start);
  const int to = Utf16Position(text, start + length);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    edit->setSelection(from, to - from);
    return;
  }
  // The two multi-line editors share no base class that has textCursor(), hence the generic
  // lambda. textCursor() returns a copy, so the selection shows only after setTextCursor.
  auto select = [&](auto* editor) {
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
  };
  if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) select(memo);
  if (auto* rich = qobject_cast<QTextEdit*>(control)) select(rich);
}

// Setting the whole text drops the selection and the undo history, so a caller that needs the
// selection reads it beforehand.
void SetControlText(QWidget* control, const std::string& text) {
  const QString value = QString::fromStdString(text);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->setText(value);
  if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) memo->setPlainText(value);
  if (auto* rich = qobject_cast<QTextEdit*>(control)) rich->setPlainText(value);
}

// The control inside an editor that holds its text: its focus proxy, or the first edit or
// combo box among its children, else the editor's window itself.
QWidget* InnerControl(IGridEditor* editor) {
  // A null editor, or one without a window, gives null, which callers must expect. The result need
  // not be an edit either: a proxy or the window itself may come back, and ReadControl then
  // reports no text.
  QWidget* widget = editor ? editor->EditorWidget() : nullptr;
  if (!widget) return nullptr;
  if (IsEditControl(widget) || qobject_cast<QComboBox*>(widget)) return widget;
  if (QWidget* proxy = widget->focusProxy()) return proxy;
  for (QWidget* child : widget->findChildren<QWidget*>())
    if (IsEditControl(child) || qobject_cast<QComboBox*>(child)) return child;
  return widget;
}

void ShowTextNotFound(const std::string& pattern) {
  ModalMessageDlg("Text not found: " + pattern, mtInformation, MsgDlgButton(mbOK));
}

}  // namespace

// `start` and `length` go in as the place to search from and, on true, come out as the match, both
// in bytes of the searched text.
bool SearchControlText(const char* text, const std::string& pattern, int& start, int& length, int options) {
  TRememberedSearch& remembered = Remembered();
  std::string searched_pattern = pattern;
  if (text && *text) {
    remembered = {text, pattern, options};
  } else {
    // Without a text, the pattern and options passed in are ignored too; all three come from the
    // last search.
    searched_pattern = remembered.pattern;
    options = remembered.options;
  }
  const std::string& t = remembered.text;
  const int s0 = start, l0 = length;
  const int n = static_cast<int>(t.size());
  const bool down = (options & soDown) != 0;
  // Wrap at the ends.
  if (down && start == n) start = 0;
  if (!down && start == 0) start = n;
  int slice_start = 0;
  std::string slice = t;
  if (start >= 0) {
    if (down) {
      // Going down, the search begins behind the selection, so the match selected last is not
      // found again: in "abcabc" with 0 to 3 selected it starts at 3.
      slice_start = std::clamp(start + std::max(length, 0), 0, n);
      slice = t.substr(static_cast<std::size_t>(slice_start));
    } else {
      slice = t.substr(0, static_cast<std::size_t>(std::clamp(start, 0, n)));
    }
  }
  std::string needle = searched_pattern;
  // With both strings reversed, the first hit of find() is the occurrence nearest before the
  // position. The bytes of both are turned alike, so multi-byte characters still match.
  if (!down) {
    std::reverse(slice.begin(), slice.end());
    std::reverse(needle.begin(), needle.end());
  }
  const bool match_case = (options & soMatchCase) != 0;
  const std::size_t at = needle.empty()
                             ? std::string::npos
                             : (match_case ? slice : FoldUpper(slice)).find(match_case ? needle : FoldUpper(needle));
  if (at == std::string::npos) return false;
  const int p = static_cast<int>(at) + 1;
  const int m = static_cast<int>(needle.size());
  const int base = start >= 0 ? start : n;
  // Upwards, the hit is counted back from `base`. In "abcab" from 5, the reversed "bacba" holds
  // "cba" at index 2, so p is 3, m is 3 and start becomes 5 + 1 - 3 - 3 = 0.
  start = down ? slice_start + p - 1 : base + 1 - p - m;
  length = m;
  if (options & soWholeWord) {
    const bool before_ok = start == 0 || IsWordDelimiter(t[static_cast<std::size_t>(start - 1)]);
    const bool after_ok = start + m >= n || IsWordDelimiter(t[static_cast<std::size_t>(start + m)]);
    if (!before_ok || !after_ok) {
      // The wrapping above may have changed `start` already, so both values return to what the
      // caller passed.
      start = s0;
      length = l0;
      return false;
    }
  }
  return true;
}

// Walks cell by cell from the neighbour of the current cell to the grid's end, or to its beginning
// when going up, without wrapping. A hit moves the grid to that cell, so the next call continues
// from there.
bool TGridManager::SearchGrid(const std::string& pattern, int options) {
  const int columns = std::min(DisplayColumnListCount(), ColCount() - IndicatorOffset);
  const int records = GetRecordCount();
  const bool down = (options & soDown) != 0;
  const bool match_case = (options & soMatchCase) != 0;
  const std::string needle = match_case ? pattern : FoldLower(pattern);
  auto matches = [&](int grid_col, int record) {
    std::string text = GetCellDisplayValue(grid_col, record + TitleOffset);
    if (!match_case) text = FoldLower(text);
    // Equal length plus containment means equality: a whole word here is the entire cell text, not
    // a delimited part of it as in a control.
    if ((options & soWholeWord) && text.size() != needle.size()) return false;
    return text.find(needle) != std::string::npos;
  };
  const int current = Row() - TitleOffset;
  int record = current;
  // From the last of three columns this gives 4 going down; the inner loop then does not run and
  // the search goes on in column 1 of the next record.
  int col = Col() + (down ? 1 : -1);
  while (down ? record < records : record >= 0) {
    // On the trailing row `record` equals `records`. Going up, this test skips that row and the
    // search enters the last record.
    if (record >= 0 && record < records)
      for (; down ? col <= columns : col >= 1; col += down ? 1 : -1) {
        if (!matches(col, record)) continue;
        // The record comes first, because SelectColumn focuses its column in the row that is
        // current by then.
        SetCurrentRecord(record);
        SelectColumn(col);
        return true;
      }
    record += down ? 1 : -1;
    col = down ? 1 : columns;
  }
  return false;
}

// Passing the grid itself as `control` chooses the cell search; any other widget is searched as
// text, from its own selection. With `replace_mode` a miss is left for the caller to report.
bool TGridManager::FindInControl(QWidget* control, const std::string& pattern, bool replace_mode, int options) {
  TControlText read = control == this ? TControlText{} : ReadControl(control);
  if (!(options & soFindNext)) {
    // A replace event: the selected text is found again.
    if (!(options & soDown) && read.start >= 0) read.start += std::max(read.length, 0);
    read.length = 0;
  }
  int start = read.start, length = read.length;
  const bool found =
      control == this ? SearchGrid(pattern, options)
                      : SearchControlText(read.has_text ? read.text.c_str() : nullptr, pattern, start, length, options);
  if (!found && !replace_mode) {
    ShowTextNotFound(pattern);
  } else if (control != this && IsEditControl(control)) {
    SelectInControl(control, read.text, start, length);
  }
  return found;
}

void TGridManager::FindDialogFind(const std::string& pattern, int options) {
  if (display_mode_ == dmTabular) {
    FindInControl(this, pattern, false, options);
    return;
  }
  QWidget* inner = InnerControl(EditorOfColumn(current_column_));
  // The focus goes to the control only on a match. A current column without an editor window ends
  // here with no message.
  if (inner && FindInControl(inner, pattern, false, options)) inner->setFocus(Qt::OtherFocusReason);
}

void TGridManager::ReplaceDialogReplace(const std::string& pattern, const std::string& replacement, int options) {
  const int r0 = Row();
  const bool tabular = display_mode_ == dmTabular;
  // Its destructor switches pasting off however the method is left, by exception too. In detail
  // display pasting was not switched on and is left alone.
  struct TPastingScope {
    TGridManager& grid;
    bool on;
    ~TPastingScope() {
      if (on) grid.SetPasting(false);
    }
  } pasting{*this, tabular};
  if (tabular) {
    SetPasting(true);
    ShowCellEditor();
  }
  const bool once = !(options & soReplaceAll);
  const bool down = (options & soDown) != 0;
  const bool match_case = (options & soMatchCase) != 0;
  const bool whole_word = (options & soWholeWord) != 0;
  int count = 0;
  // Still the starting cell until the first replacement is made; the end of the method relies on
  // that.
  int last_col = Col(), last_row = Row();
  bool found = false;
  while (true) {
    QWidget* inner = tabular ? nullptr : InnerControl(EditorOfColumn(current_column_));
    found = FindInControl(tabular ? this : inner, pattern, true, options);
    IGridEditor* editor = EditorOfColumn(current_column_);
    const bool skipped = (editor && editor->ReadOnly()) || qobject_cast<QComboBox*>(InnerControl(editor));
    // Back at the cell of the last replacement: the search went round.
    if (found && count > 0 && Col() == last_col && Row() == last_row) found = false;
    if (found && skipped) {
      // The detail display searches one control, which would find the same match again.
      if (tabular) continue;
      found = false;
    }
    if (!found) break;
    ++count;
    last_col = Col();
    last_row = Row();
    std::string text;
    int start = 0, length = 0;
    // A cell is treated whole in both directions: downwards the range runs from 0 to the end,
    // upwards `start` is the size and becomes the range's end.
    if (tabular) {
      text = GetCellDisplayValue(Col(), Row());
      start = down ? 0 : static_cast<int>(text.size());
    } else {
      // FindInControl has selected the match, so the selection marks the range. With 4 to 7
      // selected in 10 bytes it is 4 to 10 downwards and 0 to 7 upwards.
      const TControlText read = ReadControl(inner);
      text = read.text;
      start = std::max(read.start, 0);
      length = std::max(read.length, 0);
    }
    const std::size_t begin = down ? static_cast<std::size_t>(std::min<int>(start, static_cast<int>(text.size()))) : 0;
    const std::size_t end =
        down ? text.size() : static_cast<std::size_t>(std::min<int>(start + length, static_cast<int>(text.size())));
    const std::string changed =
        ReplaceOccurrences(text, begin, end, pattern, replacement, !once, match_case, whole_word);
    if (tabular) {
      PasteCell(Col() - IndicatorOffset, Row() - TitleOffset, changed);
    } else {
      SetControlText(inner, changed);
    }
    if (once) break;
  }
  // Skipped read-only matches may have moved the grid, so with nothing replaced it returns to the
  // starting cell before the message. A replace of all that changed something ends silently where
  // it stopped.
  if (!found && (once || count == 0)) {
    SetCol(last_col);
    SetRow(last_row);
    if (Row() != r0) CurrentRecordChanged();
    ShowTextNotFound(pattern);
  }
}

}  // namespace qv
