#pragma once
// The RTF codec of the rich-text fields: a reader of RTF into a QTextDocument and a writer of a
// QTextDocument as RTF.
//
// What is kept both ways: the text with tabs and line breaks; per run the font name and size,
// bold, italic, underline, strike-out, the text colour and the highlight (background) colour;
// per paragraph the alignment (left, centre, right, justified), the left, right and first-line
// indents and bullets. The reader also takes `\ansicpg`, `\deff`, the font charsets, `\'hh`
// in the code page in force (1252 unless the text says otherwise), `\uN` with `\ucN` and the
// escaped characters; unknown control words and `{\*...}` destinations are skipped, pictures
// and objects are passed over, and a field gives its result text.
//
// Indents live in the document as block margins in pixels at 96 per inch (15 twips a pixel):
// RTF `\li` is the left margin, `\ri` the right margin and `\fi` the text indent of the first
// line. Bullets are lists of the disc style; any list is written as bullets.
//
// Bad input never raises: unbalanced braces, a `\` or `\'` or `\bin` at the end, a number
// that does not fit 32 bits or nesting deeper than kRtfMaxDepth groups end the reading with
// the text read so far.

#include <QByteArray>
#include <QString>
#include <QTextDocument>
#include <cstddef>
#include <list>
#include <unordered_map>

namespace qv {

// The deepest group nesting the reader follows.
constexpr int kRtfMaxDepth = 256;

// Whether `value` is RTF (it begins with "{\rtf").
bool IsRtfText(const QByteArray& value);

// Replaces the content of `document` by what `rtf` holds. A value that is not RTF is taken as
// plain UTF-8 text. Input that breaks off or is malformed leaves the text read up to there.
void ReadRtf(const QByteArray& rtf, QTextDocument& document);

// The document as RTF. Reading the result gives the same document; writing that again gives
// the same bytes.
QByteArray WriteRtf(const QTextDocument& document);

// The plain text of a stored value, as ReadRtf followed by QTextDocument::toPlainText gives
// it, without building a document.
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
