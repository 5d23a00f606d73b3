// The RTF codec: fragments and the document facts they give, values in the shapes rich-edit
// writers produce, documents built in code written and read back, and broken input.

#include "controls/rtf_codec.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <cmath>
#include <string>

#include "tests/support/gui_application.h"

namespace qv {
namespace {

// Checks reading and writing of RTF by turning a QTextDocument into one line of text and comparing
// that line with a literal. Read parses bytes into a fresh document and hands it to Facts, which
// walks paragraphs and fragments and calls Look for the format of a run, so one string holds text,
// look and paragraph layout. Round-trip tests go from document to bytes and back, comparing the
// facts first and then the bytes of a second write. Other tests look at the read report, at
// RtfPlainText beside the document's own text, and at the text cache. The tests share no
// documents; the fixture only makes sure the GUI application is there first.
class RtfCodecTest : public ::testing::Test {
protected:
  // Runs before each test, because Qt needs a GUI application object before fonts and the
  // documents that use them can work.
  void SetUp() override { testing_support::GuiApplication(); }
};

// An unset brush gives a null string, so "no colour" stays distinct from black, which gives
// "#000000". Alpha is left out of the name.
QString Hex(const QBrush& brush) {
  return brush.style() == Qt::NoBrush ? QString() : brush.color().name(QColor::HexRgb);
}

// A run's look in effective values: the family only when it is not the document's default.
QString Look(const QTextDocument& document, const QTextCharFormat& format) {
  QStringList parts;
  // value(0) gives an empty string when the format names no family, so such a run counts as having
  // the default font.
  const QString family = format.fontFamilies().toStringList().value(0);
  if (!family.isEmpty() && family != document.defaultFont().family()) parts << family;
  // A run without a size of its own takes the document's default. A size that was set and one that
  // was inherited thus look the same, as when a document is compared with its reread copy.
  const double points =
      format.hasProperty(QTextFormat::FontPointSize) ? format.fontPointSize() : document.defaultFont().pointSizeF();
  parts << QString::number(points);
  // The test is a threshold, so DemiBold and heavier weights also show as "b", not Bold alone.
  if (format.fontWeight() > QFont::Medium) parts << "b";
  if (format.fontItalic()) parts << "i";
  if (format.fontUnderline()) parts << "u";
  if (format.fontStrikeOut()) parts << "s";
  if (const QString fg = Hex(format.foreground()); !fg.isEmpty()) parts << "fg" + fg;
  if (const QString bg = Hex(format.background()); !bg.isEmpty()) parts << "bg" + bg;
  return parts.join(' ');
}

// At 96 pixels an inch and 1440 twips an inch, a pixel is 15 twips: a margin of 48 gives 720.
// Rounding matters for values such as 100 twips, held as 6.67 pixels, which truncation could turn
// into 99.
int Twips(qreal pixels) { return static_cast<int>(std::lround(pixels * 15)); }

// The document as text: per paragraph "[alignment left right first bullet]" and its runs as
// "{text|look}", adjacent runs of one look joined; tabs as "\t", line breaks as "\n".
std::string Facts(const QTextDocument& document) {
  QString out;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const QTextBlockFormat para = block.blockFormat();
    // The mask drops vertical alignment bits. A paragraph with none of the three flags tested
    // below counts as left aligned.
    const Qt::Alignment align = para.alignment() & Qt::AlignHorizontal_Mask;
    const char* name = (align & Qt::AlignJustify)   ? "J"
                       : (align & Qt::AlignHCenter) ? "C"
                       : (align & Qt::AlignRight)   ? "R"
                                                    : "L";
    // Only membership in a list is shown, as " *"; the list's style is not part of the facts, so a
    // change of bullet style would not fail a comparison.
    out += QStringLiteral("[%1 %2 %3 %4%5]")
               .arg(QLatin1String(name))
               .arg(Twips(para.leftMargin()))
               .arg(Twips(para.rightMargin()))
               .arg(Twips(para.textIndent()))
               .arg(block.textList() ? QStringLiteral(" *") : QString());
    QString text;
    QString look;
    // Emits the collected run and clears the text but not the look, which the loop sets itself.
    // With no text it adds nothing, so the first fragment and an empty paragraph leave no "{|}"
    // behind.
    auto flush = [&] {
      if (!text.isEmpty()) out += "{" + text + "|" + look + "}";
      text.clear();
    };
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QString next = Look(document, it.fragment().charFormat());
      // The flush must come before look is replaced, or the collected text would be labelled with
      // the next run's look. Fragments of equal look simply add up, so the way Qt splits its
      // fragments does not affect the result.
      if (next != look) flush();
      look = next;
      QString part = it.fragment().text();
      // U+2028 is how Qt holds a line break inside a paragraph. Spelling it and the tab out keeps
      // both readable in the expected strings.
      part.replace(QChar(0x2028), QStringLiteral("\\n")).replace(QLatin1Char('\t'), QStringLiteral("\\t"));
      text += part;
    }
    // The last run of a paragraph has no change of look after it, so it is written here, before
    // the next paragraph's bracket.
    flush();
  }
  return out.toStdString();
}

// The read report is dropped here; tests that need it call ReadRtf themselves.
std::string Read(const QByteArray& rtf) {
  QTextDocument document;
  ReadRtf(rtf, document);
  return Facts(document);
}

TEST_F(RtfCodecTest, FragmentsGiveTheirDocumentFacts) {
  struct Case {
    const char* rtf;
    const char* facts;
  };
  const Case cases[] = {
      {R"({\rtf1 a\b b\b0\i c\i0\ul d\ulnone e\strike f\strike0\ul0 g})",
       "[L 0 0 0]{a|12}{b|12 b}{c|12 i}{d|12 u}{e|12}{f|12 s}{g|12}"},
      {R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Arial;}{\f1\froman\fcharset0 Times New Roman;}}\f1\fs30 x\f0\fs21 y\plain z})",
       "[L 0 0 0]{x|Times New Roman 15}{y|Arial 10.5}{z|Arial 12}"},
      {R"({\rtf1{\colortbl ;\red255\green0\blue0;\red0\green0\blue255;}\cf1 r\cf0\highlight2 h\highlight0 n})",
       "[L 0 0 0]{r|12 fg#ff0000}{h|12 bg#0000ff}{n|12}"},
      {R"({\rtf1\pard\qc c\par\pard\qr r\par\pard\qj j\par\pard\ql l\par})",
       "[C 0 0 0]{c|12}[R 0 0 0]{r|12}[J 0 0 0]{j|12}[L 0 0 0]{l|12}"},
      {R"({\rtf1\pard\li720\ri360\fi-360 indented\par\pard plain\par})",
       "[L 720 360 -360]{indented|12}[L 0 0 0]{plain|12}"},
      {R"({\rtf1 {\pntext\f1\'B7\tab}{\*\pn\pnlvlblt\pnf1\pnindent0{\pntxtb\'B7}}\fi-360\li720 one\par{\pntext\f1\'B7\tab}two\par\pard three\par})",
       "[L 720 0 -360 *]{one|12}[L 720 0 -360 *]{two|12}[L 0 0 0]{three|12}"},
      {R"({\rtf1\ansi\ansicpg1252 \u8364?\'80\'93x\'94})", "[L 0 0 0]{\u20ac\u20ac\u201cx\u201d|12}"},
      {R"({\rtf1\uc2\u8364\'80\'80x\uc0\u8364 y\u-10179\u-8704?})", "[L 0 0 0]{\u20acx\u20acy\U0001F600?|12}"},
      {R"({\rtf1 \{braces\} and \\back\\slash})", "[L 0 0 0]{{braces} and \\back\\slash|12}"},
      {R"({\rtf1 a\line b\tab c\~d\emdash e})", "[L 0 0 0]{a\\nb\\tc\u00a0d\u2014e|12}"},
      {R"({\rtf1 see {\field{\*\fldinst HYPERLINK "http://x"}{\fldrslt the link}} now})",
       "[L 0 0 0]{see the link now|12}"},
      {R"({\rtf1 a{\pict\pngblip 89504e470d0a}b{\object\objemb{\*\objdata 0102}{\result c}}d})", "[L 0 0 0]{abd|12}"},
      {R"({\rtf1 a\unknownword12 b{\*\unknowndest junk}{\*\bkmkstart x}c})", "[L 0 0 0]{abc|12}"},
      {R"({\rtf1 a\bin3 {}}b})", "[L 0 0 0]{ab|12}"},
      {R"({\rtf1\ansi\ansicpg1251 \'e0\'e1})", "[L 0 0 0]{\u0430\u0431|12}"},
      {R"({\rtf1{\fonttbl{\f0\fcharset0 Arial;}{\f1\fcharset204 Arial Cyr;}}\f1 \'e0\f0\'e0})",
       "[L 0 0 0]{\u0430|Arial Cyr 12}{\u00e0|Arial 12}"},
      {R"({\rtf1 a\par})", "[L 0 0 0]{a|12}"},
      {R"({\rtf1 a\par\par})", "[L 0 0 0]{a|12}[L 0 0 0]"},
      {R"({\rtf1 a\par\pard\qc})", "[L 0 0 0]{a|12}"},
      {"{\\rtf1 a\r\nb\\\r\nc}", "[L 0 0 0]{ab|12}[L 0 0 0]{c|12}"},
  };
  for (const Case& c : cases) {
    // Puts the input in the failure message, since the cases of the table share one EXPECT line.
    SCOPED_TRACE(c.rtf);
    EXPECT_EQ(Read(QByteArray(c.rtf)), c.facts);
  }
}

TEST_F(RtfCodecTest, ValuesThatAreNotRtfArePlainText) {
  // The signature has to stand at the first byte and be complete: a leading space or a cut-off
  // "{\rt" makes the value plain text.
  EXPECT_TRUE(IsRtfText("{\\rtf1 x}"));
  EXPECT_FALSE(IsRtfText(" {\\rtf1 x}"));
  EXPECT_FALSE(IsRtfText("{\\rt"));
  QTextDocument document;
  // Without the signature, braces and "\b" stay as characters, the bytes are read as UTF-8 and a
  // newline starts a paragraph.
  ReadRtf(QByteArray("Plain {text} \\b\nsecond \xe2\x82\xac"), document);
  EXPECT_EQ(document.toPlainText(), QString::fromUtf8("Plain {text} \\b\nsecond \xe2\x82\xac"));
  EXPECT_EQ(document.blockCount(), 2);
  EXPECT_EQ(RtfPlainText("line\r\nnext"), "line\nnext");
}

// The shapes a rich edit control writes: header words, a generator, paragraph spacing words,
// language words, bullets with their text and symbol font, a colour table.
TEST_F(RtfCodecTest, ReadsWhatRichEditWritersProduce) {
  // "Second" has bullet text but no \pn group or indent words of its own: it keeps the list and
  // indents of "First" until \pard ends them. After \b0 the first space ends the control word and
  // the second is text, hence the run " notes".
  const QByteArray richedit =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 Calibri;}"
      "{\\f1\\fnil\\fcharset2 Symbol;}}\r\n"
      "{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
      "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
      "\\pard\\sa200\\sl276\\slmult1\\b\\f0\\fs22\\lang9 Matter\\b0  notes\\par\r\n"
      "{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}\\fi-360\\li720\\sa200\\sl276"
      "\\slmult1\\cf1 First\\cf0\\par\r\n"
      "{\\pntext\\f1\\'B7\\tab}Second\\par\r\n"
      "\\pard\\qc\\sa200\\sl276\\slmult1 Fee: \\'80 100\\par\r\n"
      "}\r\n";
  EXPECT_EQ(Read(richedit),
            "[L 0 0 0]{Matter|Calibri 11 b}{ notes|Calibri 11}"
            "[L 720 0 -360 *]{First|Calibri 11 fg#ff0000}[L 720 0 -360 *]{Second|Calibri 11}"
            "[C 0 0 0]{Fee: \u20ac 100|Calibri 11}");
  // The bullets appear only as list membership in the document, so the plain text has no bullet
  // characters, and the final \par adds no trailing newline.
  EXPECT_EQ(RtfPlainText(richedit), QString::fromUtf8("Matter notes\nFirst\nSecond\nFee: \xe2\x82\xac 100"));

  // A word processor's shape: style sheet, list tables, list text and revision marks.
  const QByteArray word =
      "{\\rtf1\\adeflang1025\\ansi\\ansicpg1252\\uc1\\adeff0\\deff0{\\fonttbl{\\f0\\froman\\fcharset0\\fprq2"
      "{\\*\\panose 02020603050405020304}Times New Roman{\\*\\falt Times};}}{\\stylesheet{\\ql Normal;}}"
      "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc23{\\leveltext\\'01\\u-3913 ?;}}}}"
      "{\\*\\rsidtbl \\rsid1}{\\info{\\title Note}{\\author someone}}"
      "\\pard\\plain \\ltrpar\\ql \\li720\\ri0\\ls1\\ilvl0\\insrsid1 {\\listtext\\pard\\plain \\'b7\\tab}"
      "\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 \\i\\insrsid1 Item\\par \\pard\\ql \\ltrpar Done\\par }";
  EXPECT_EQ(Read(word), "[L 720 0 0 *]{Item|Times New Roman 12 i}[L 0 0 0]{Done|Times New Roman 12 i}");
}

// A document with every kept property, built in code.
void BuildRichDocument(QTextDocument& document) {
  // The first text goes into the paragraph a new QTextDocument already has, so that paragraph
  // keeps the default block format.
  QTextCursor cursor(&document);
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  bold.setFontFamilies({QStringLiteral("Courier New")});
  bold.setFontPointSize(14);
  cursor.insertText(QStringLiteral("Bold "), bold);
  QTextCharFormat coloured;
  coloured.setFontItalic(true);
  coloured.setFontUnderline(true);
  coloured.setForeground(QColor(200, 10, 20));
  coloured.setBackground(QColor(255, 255, 0));
  // Gathers the characters a writer has to escape or encode: a euro sign, braces, a backslash, a
  // tab, a character outside the BMP held as two UTF-16 units, and a line break within the
  // paragraph.
  cursor.insertText(QString::fromUtf8("col\xe2\x82\xac {x} \\y\t;\xf0\x9f\x98\x80") + QChar(0x2028) + "next", coloured);
  QTextCharFormat struck;
  struck.setFontStrikeOut(true);
  // Half a point is the finest step \fs can hold; 7.5 points is \fs15.
  struck.setFontPointSize(7.5);
  cursor.insertText(QStringLiteral(" struck"), struck);
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  // These pixel values are whole twips: 48 is 720, 24 is 360 and -12 is -180, so the trip through
  // RTF loses nothing to rounding.
  centred.setLeftMargin(48);
  centred.setRightMargin(24);
  centred.setTextIndent(-12);
  // The empty character format stops the strike-out and small size of the last run from carrying
  // over into this paragraph.
  cursor.insertBlock(centred, QTextCharFormat());
  cursor.insertText(QStringLiteral("centred"));
  QTextBlockFormat plain;
  cursor.insertBlock(plain);
  QTextListFormat bullets;
  bullets.setStyle(QTextListFormat::ListDisc);
  // createList puts the cursor's current paragraph into the new list, so the block has to be
  // inserted first.
  cursor.createList(bullets);
  cursor.insertText(QStringLiteral("bullet one"));
  // Called without a format, insertBlock copies the current block format, list membership
  // included, which makes this the second bullet.
  cursor.insertBlock();
  cursor.insertText(QStringLiteral("bullet two"));
  QTextBlockFormat right;
  right.setAlignment(Qt::AlignRight);
  // A fresh block format belongs to no list, so this ends the bullets. The first of the two blocks
  // stays empty, to show that an empty paragraph survives the trip.
  cursor.insertBlock(right);
  cursor.insertBlock(right);
  cursor.insertText(QStringLiteral("after an empty paragraph"));
}

TEST_F(RtfCodecTest, DocumentsBuiltInCodeRoundTrip) {
  QTextDocument original;
  BuildRichDocument(original);
  const QByteArray rtf = WriteRtf(original);
  QTextDocument read;
  ReadRtf(rtf, read);
  EXPECT_EQ(Facts(read), Facts(original)) << rtf.toStdString();
  EXPECT_EQ(read.toPlainText(), original.toPlainText());
  EXPECT_EQ(RtfPlainText(rtf), original.toPlainText());
  // Writing the reread document must give the same bytes, so saving again without an edit does not
  // change a stored value.
  EXPECT_EQ(WriteRtf(read), rtf);

  QTextDocument empty;
  QTextDocument empty_read;
  ReadRtf(WriteRtf(empty), empty_read);
  // A QTextDocument has one block even when empty, so one block with no text is the expected form
  // of an empty document.
  EXPECT_EQ(empty_read.blockCount(), 1);
  EXPECT_TRUE(empty_read.toPlainText().isEmpty());
}

TEST_F(RtfCodecTest, StoredValuesReadWriteAndReadAgainToTheSameDocument) {
  // The stored spelling need not survive, so the first written form is compared with the second
  // and not with the value. The cases include a colour table, an indent of 100 twips that is no
  // whole number of pixels, a list and a literal semicolon.
  const QByteArray values[] = {
      R"({\rtf1\ansi\deff0{\fonttbl{\f0 Arial;}{\f1 Symbol;}}{\colortbl;\red1\green2\blue3;}\f0\fs20 a\b b\cf1 c\par\pard\qr\li100 d\par})",
      R"({\rtf1 {\pntext x}{\*\pn\pnlvlblt}\li360 one\par two\par\pard three})",
      R"({\rtf1 \u8364?\'80 ; {\b bold} plain\line next\tab tab})",
  };
  for (const QByteArray& value : values) {
    SCOPED_TRACE(value.toStdString());
    QTextDocument first;
    ReadRtf(value, first);
    const QByteArray written = WriteRtf(first);
    QTextDocument second;
    ReadRtf(written, second);
    EXPECT_EQ(Facts(second), Facts(first));
    EXPECT_EQ(WriteRtf(second), written);
  }
}

// A damaged token costs only itself: the rest of the text is read, and the report says so.
TEST_F(RtfCodecTest, DamagedSpotsArePassedOverAndTheRestIsRead) {
  // Three depths of nesting: 1000 open groups are reported as damage, as are 300 inside a skipped
  // destination, while 200 are not. In all three the closing braces must still be counted, or the
  // text after them would be lost or read in the wrong group.
  const QByteArray deep = "{\\rtf1 ab" + QByteArray(1000, '{') + "cd" + QByteArray(1000, '}') + "ef}";
  QByteArray skipped_deep = "{\\rtf1 ab{\\*\\unknown";
  for (int i = 0; i < 300; ++i) skipped_deep += "{x";
  skipped_deep += QByteArray(300, '}') + "}cd}";
  QByteArray within = "{\\rtf1 ab";
  for (int i = 0; i < 200; ++i) within += "{\\b ";
  within += "cd" + QByteArray(200, '}') + "ef}";
  struct Case {
    QByteArray rtf;
    const char* text;
    bool damaged;
  };
  const Case cases[] = {
      {"{\\rtf1 abc", "abc", false},
      {"{\\rtf1 ab}}cd", "ab", false},
      {"{\\rtf1 ab{\\b cd", "abcd", false},
      {"{\\rtf1 ab\\", "ab", false},
      {"{\\rtf1 ab\\'", "ab", false},
      {"{\\rtf1 ab\\'4", "ab", false},
      {"{\\rtf1 a\\'zzb}", "ab", true},
      {"{\\rtf1 ab\\'zz cd}", "ab cd", true},
      {"{\\rtf1 ab\\'4}cd", "ab", true},
      {"{\\rtf1 ab\\'g\\b cd}", "abcd", true},
      {"{\\rtf1 ab\\bin cd}", "abcd", true},
      {"{\\rtf1 ab\\bin-1 cd}", "abcd", true},
      {"{\\rtf1 ab\\bin2 xxcd}", "abcd", false},
      {"{\\rtf1 ab\\bin99 xx}", "ab", false},
      {"{\\rtf1 ab\\fs99999999999 cd}", "abcd", true},
      {"{\\rtf1 ab\\li-2147483649 cd}", "abcd", true},
      {"{\\rtf1 ab\\fs2147483647 cd\\li-2147483648 ef}", "abcdef", false},
      {"{\\rtf1 ab\\u99999?c\\u-99999?d}", "abcd", false},
      {"{\\rtf1 ab}cd", "ab", false},
      {"{\\rtf1 {\\fonttbl{\\f0 Arial", "", false},
      {"{\\rtf1 {\\colortbl\\red999;}\\cf1 x\\cf77 y}", "xy", false},
      {deep, "abcdef", true},
      {skipped_deep, "abcd", true},
      {within, "abcdef", false},
  };
  for (const Case& c : cases) {
    // Cut to 60 bytes because the nested inputs run to hundreds or thousands of braces.
    SCOPED_TRACE(c.rtf.left(60).toStdString());
    QTextDocument document;
    const TRtfReadReport report = ReadRtf(c.rtf, document);
    EXPECT_EQ(document.toPlainText().toStdString(), c.text);
    // The plain-text function must agree with the document on broken input too.
    EXPECT_EQ(RtfPlainText(c.rtf).toStdString(), c.text);
    EXPECT_EQ(report.Damaged, c.damaged);
  }
  // Sizes and indents beyond the ranges a document can lay out are brought into them.
  EXPECT_EQ(Read("{\\rtf1\\fs2147483647\\li-2147483648 x}"), "[L -31680 0 0]{x|1638}");
}

// Hidden text and tracked deletions are not shown, and an edit of the document keeps them.
TEST_F(RtfCodecTest, HiddenTextAndDeletionsStayHiddenAndAreWrittenBack) {
  const QByteArray rtf =
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 See {\\uldb Fees}{\\v fees_topic} and {\\deleted old }"
      "{\\b new} terms.\\par}";
  EXPECT_EQ(RtfPlainText(rtf), "See Fees and new terms.");
  QTextDocument document;
  ReadRtf(rtf, document);
  QString shown = document.toPlainText();
  // The document holds object replacement characters besides the visible text; RtfPlainText gives
  // the text without them. They have to go before the two can be compared.
  shown.remove(QChar::ObjectReplacementCharacter);
  EXPECT_EQ(shown, "See Fees and new terms.");
  // A person's edit elsewhere in the text: both hidden parts are written back as they came.
  QTextCursor end(&document);
  // The insertion is at the very end, so it touches neither hidden part.
  end.movePosition(QTextCursor::End);
  end.insertText(" Signed.");
  const QByteArray written = WriteRtf(document);
  // Looks for the whole group byte for byte, since text that came back without its \v or \deleted
  // would become visible.
  EXPECT_TRUE(written.contains("{\\v fees_topic}")) << written.toStdString();
  EXPECT_TRUE(written.contains("{\\deleted old }")) << written.toStdString();
  EXPECT_EQ(RtfPlainText(written), "See Fees and new terms. Signed.");
  QTextDocument again;
  ReadRtf(written, again);
  EXPECT_EQ(WriteRtf(again), written);
}

// What other writers put in runs: the associated properties of right-to-left and East Asian
// characters, shading, the characters of the Symbol font and of SYMBOL fields, nested cells.
TEST_F(RtfCodecTest, RunsOfOtherScriptsFontsAndFieldsKeepTheirLookAndCharacters) {
  // An opening shared by the cases: font 0 is Arial, font 1 is Symbol and colour 1 is yellow. Its
  // outer group stays open until the loop adds the closing brace.
  const QByteArray tables =
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1\\fnil\\fcharset2 Symbol;}}"
      "{\\colortbl;\\red255\\green255\\blue0;}";
  struct Case {
    QByteArray body;
    const char* facts;
  };
  // Symbol characters come out as their Unicode equivalents: byte B7 is the bullet, and 61623 is
  // F0B7, the same byte in the private use area. SYMBOL 180 is B4, the multiplication sign, and
  // appears once whether the field's result is empty or already holds it. \afs32 gives 16 points
  // to the Hebrew and Chinese characters only, so the space between them falls back to \fs20.
  const Case cases[] = {
      // As LibreOffice writes runs: the plain properties for Latin text, the associated ones for
      // Hebrew and Chinese characters.
      {"\\rtlch\\ab\\ai\\afs32\\ltrch\\b0\\i0\\fs20 ab \\u1513?\\u1500? \\u20013?",
       "[L 0 0 0]{ab |Arial 10}{\\u05e9\\u05dc|Arial 16 b i}{ |Arial 10}{\\u4e2d|Arial 16 b i}"},
      // Without associated properties every character takes the plain ones.
      {"\\b\\fs20 ab \\u1513?", "[L 0 0 0]{ab \\u05e9|Arial 10 b}"},
      {"\\chcbpat1 shaded\\chcbpat0  {\\cb1 back}",
       "[L 0 0 0]{shaded|Arial 12 bg#ffff00}{ |Arial 12}{back|Arial 12 bg#ffff00}"},
      {"{\\f1 ab\\'b7\\'c8}", "[L 0 0 0]{\\u03b1\\u03b2\\u2022\\u222a|Symbol 12}"},
      {"{\\f1\\u61623?}", "[L 0 0 0]{\\u2022|Symbol 12}"},
      {"5 {\\field{\\*\\fldinst SYMBOL 180 \\\\f \"Symbol\" \\\\s 12}{\\fldrslt }} 4",
       "[L 0 0 0]{5 \\u00d7 4|Arial 12}"},
      {"5 {\\field{\\*\\fldinst SYMBOL 180 \\\\f \"Symbol\"}{\\fldrslt\\f1 \\'b4}} 4",
       "[L 0 0 0]{5 \\u00d7 4|Arial 12}"},
      {"{\\field{\\*\\fldinst SYMBOL 8226 \\\\u}{\\fldrslt ?}}", "[L 0 0 0]{\\u2022|Arial 12}"},
      {"{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}", "[L 0 0 0]{link|Arial 12}"},
      {"a\\nestcell b\\nestcell{\\*\\nesttableprops\\nestrow}", "[L 0 0 0]{a\\tb\\t|Arial 12}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.toStdString());
    QString facts = QString::fromStdString(Read(tables + c.body + "\\par}"));
    QString escaped;
    for (QChar ch : facts)
      escaped += ch.unicode() < 0x80 ? QString(ch) : QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QLatin1Char('0'));
    EXPECT_EQ(escaped.toStdString(), c.facts);
  }
}

// Bullets are written so that readers without Unicode show a bullet too.
TEST_F(RtfCodecTest, BulletsAreWrittenAsTheBulletCharacter) {
  QTextDocument document;
  ReadRtf("{\\rtf1{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}one\\par}", document);
  const QByteArray written = WriteRtf(document);
  EXPECT_TRUE(written.contains("\\u8226\\'95")) << written.toStdString();
  // Byte B7 is a bullet only in the Symbol font, so a reader that substitutes another font would
  // show a different character.
  EXPECT_FALSE(written.contains("\\'B7")) << written.toStdString();
  QTextDocument again;
  ReadRtf(written, again);
  EXPECT_EQ(Facts(again), Facts(document));
}

// The report names what the document could not take, so an edit never drops it unasked.
TEST_F(RtfCodecTest, TheReportNamesWhatTheDocumentCannotHold) {
  struct Case {
    QByteArray rtf;
    const char* losses;
  };
  // An empty string means nothing is lost: bullets can be held, numbering cannot, and one numbered
  // paragraph among bullets is enough to report it. A picture given in both \shppict and
  // \nonshppict is named once. The last case shows that damage joins the same list as the other
  // losses.
  const Case cases[] = {
      {"{\\rtf1 plain {\\b text} with {\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}bullets\\par}", ""},
      {"{\\rtf1 a{\\footnote\\pard note}b}", "footnotes"},
      {"{\\rtf1 a{\\pict\\pngblip 89504e47}b}", "pictures"},
      {"{\\rtf1 a{\\*\\shppict{\\pict 00}}{\\nonshppict{\\pict 00}}b}", "pictures"},
      {"{\\rtf1\\trowd\\cellx1000 a\\cell b\\cell\\row}", "table layout"},
      {"{\\rtf1{\\*\\pn\\pnlvlbody\\pndec{\\pntxta .}}one\\par}", "list numbering"},
      {"{\\rtf1{\\listtext 1.\\tab}one\\par{\\listtext\\'b7\\tab}two\\par}", "list numbering"},
      {"{\\rtf1{\\listtext\\f1\\'b7\\tab}one\\par}", ""},
      {"{\\rtf1 a{\\footnote x}{\\pict 00}\\'zz b}", "footnotes|pictures|damaged parts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtf.toStdString());
    QTextDocument document;
    EXPECT_EQ(ReadRtf(c.rtf, document).Losses().join('|').toStdString(), c.losses);
  }
}

TEST_F(RtfCodecTest, TheCacheKeepsRecentValuesWithinItsBound) {
  // With room for two values, "three" is the third distinct one and forces one out. The test
  // checks the size and that "two" still gives the right text afterwards, but not which entry was
  // dropped.
  TRtfTextCache cache(2);
  EXPECT_EQ(cache.PlainText("{\\rtf1 one}"), "one");
  EXPECT_EQ(cache.PlainText("{\\rtf1 two}"), "two");
  EXPECT_EQ(cache.PlainText("{\\rtf1 one}"), "one");
  EXPECT_EQ(cache.PlainText("{\\rtf1 three}"), "three");
  EXPECT_EQ(cache.Size(), 2u);
  EXPECT_EQ(cache.PlainText("{\\rtf1 two}"), "two");
  // A value that is not RTF goes through the same call and comes back as it is, with the size
  // still at the bound.
  EXPECT_EQ(cache.PlainText("plain"), "plain");
  EXPECT_EQ(cache.Size(), 2u);
}

}  // namespace
}  // namespace qv
