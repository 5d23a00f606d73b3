#pragma once
// The RTF codec of the rich-text fields: a reader of RTF into a QTextDocument and a writer of a
// QTextDocument as RTF.
//
// What is kept both ways: the text with tabs and line breaks; per run the font name and size,
// bold, italic, underline, strike-out, the text colour and the background colour; per paragraph
// the alignment (left, centre, right, justified), the left, right and first-line indents and
// bullets; hidden text and tracked deletions, which the document holds as invisible objects
// (not shown, written back as they came). The reader also takes `\ansicpg`, `\deff`, the font
// charsets, `\'hh` in the code page in force (1252 unless the text says otherwise, the symbol
// encoding in the Symbol font), `\uN` with `\ucN`, the escaped characters, the associated bold,
// italic and size of right-to-left and East Asian characters (`\ab`, `\ai`, `\afs`), `\chcbpat`
// and `\cb` as the background, and the character of a SYMBOL field. Unknown control words and
// `{\*...}` destinations are skipped, pictures, objects and footnotes are passed over, and a
// field gives its result text.
//
// Indents live in the document as block margins in pixels at 96 per inch (15 twips a pixel):
// RTF `\li` is the left margin, `\ri` the right margin and `\fi` the text indent of the first
// line. Bullets are lists of the disc style; any list is written as bullets.
//
// Bad input never raises and never cuts the text short: a damaged token (a `\'` without two hex
// digits, a `\bin` without a length, a number that does not fit 32 bits) is passed over, groups
// nested deeper than kRtfMaxDepth take the character format of the deepest followed group, and
// the reading goes on; only the input's end (or the document's closing brace) ends it.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTextDocument>
#include <cstddef>
#include <list>
#include <unordered_map>

namespace qv {

// The deepest group nesting the reader follows.
constexpr int kRtfMaxDepth = 256;

// Whether `value` is RTF (it begins with "{\rtf").
bool IsRtfText(const QByteArray& value);

// What a reading met that the document does not hold: writing the document back loses it.
struct TRtfReadReport {
  bool Damaged = false;        // damaged tokens were passed over
  bool Footnotes = false;      // footnotes and endnotes
  bool Pictures = false;       // pictures, drawings and embedded objects
  bool Tables = false;         // table structure (the cells are read as tab-separated text)
  bool NumberedLists = false;  // list numbering (numbered paragraphs are read as bullets)
  // What an edit of the document drops, in words for the person ("footnotes", "pictures",
  // "table layout", "list numbering", "damaged parts"), in that order; empty when nothing.
  QStringList Losses() const;
};

// Replaces the content of `document` by what `rtf` holds, in one edit step (one layout of the
// document, however many runs the text has). A value that is not RTF is taken as plain UTF-8
// text. The report says what the document could not take.
TRtfReadReport ReadRtf(const QByteArray& rtf, QTextDocument& document);

// The document as RTF. Reading the result gives the same document; writing that again gives
// the same bytes.
QByteArray WriteRtf(const QTextDocument& document);

// The plain text of a stored value, as ReadRtf followed by QTextDocument::toPlainText gives
// it (without the objects that stand for hidden text), without building a document.
QString RtfPlainText(const QByteArray& value);

// A bounded cache of the plain texts of recently seen values (the least recently used value
// is dropped first).
class TRtfTextCache {
public:
  explicit TRtfTextCache(std::size_t capacity = 512) : capacity_(capacity) {}
  // The plain text of `value` (computed on a miss).
  QString PlainText(const QByteArray& value);
  std::size_t Size() const { return entries_.size(); }
  void Clear();

private:
  struct TEntry {
    QByteArray Value;
    QString Text;
  };
  std::size_t capacity_;
  std::list<TEntry> entries_;
  std::unordered_multimap<std::size_t, std::list<TEntry>::iterator> index_;
};

}  // namespace qv
