// The plain texts that rich-text cells paint, in one run:
// - BM_RichTextDisplay: the plain text of 1,000 distinct RTF values of about 10 KB each, as
//   the rich-text field's FormatDisplayValue gets it (codec and bounded cache), cold (a new
//   cache) and again cached, against QTextDocument::setHtml of the same contents as HTML followed
//   by toPlainText. The counters are the fastest pass of each in milliseconds and the ratios
//   cold / anchor (to stay within 1.5) and cached / anchor; read_rtf_document_ms is the reader
//   building whole documents (ReadRtf, then toPlainText), for comparison.
// - BM_RichTextFormatChanges: one paragraph of 5,000 runs that each change the look, read by
//   ReadRtf into a shown editor's document, against QTextDocument::setHtml of the same runs into
//   a shown editor of its own. Reading must stay linear in the input: ratio_format_changes (the
//   reader over the anchor) stays within 2.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <chrono>
#include <vector>

#include "controls/rtf_codec.h"
#include "tests/support/offscreen_application.h"

namespace qv {
namespace {

struct TValue {
  QByteArray Rtf;
  QString Html;
};

// Value `n`: paragraphs of words with bold and italic runs, a coloured word, a euro sign and
// a line break, as RTF and as the same contents in HTML.
TValue MakeValue(int n) {
  TValue value;
  value.Rtf =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}"
      "{\\colortbl ;\\red255\\green0\\blue0;}\\uc1\\pard\\f0\\fs20 ";
  value.Html = QStringLiteral("<html><body style=\"font-family:Arial; font-size:10pt\">");
  int paragraph = 0;
  while (value.Rtf.size() < 10 * 1024) {
    const QByteArray number = QByteArray::number(n) + "-" + QByteArray::number(paragraph);
    value.Rtf += "Matter " + number +
                 " was discussed with the {\\b client} and the {\\i opposing counsel}"
                 "\\line fees of \\'80 " +
                 number + " were {\\cf1 agreed} for the next hearing.\\par\r\n";
    value.Html += QStringLiteral("<p>Matter ") + QString::fromLatin1(number) +
                  QStringLiteral(
                      " was discussed with the <b>client</b> and the <i>opposing counsel</i><br>"
                      "fees of \u20ac ") +
                  QString::fromLatin1(number) +
                  QStringLiteral(" were <span style=\"color:#ff0000\">agreed</span> for the next hearing.</p>");
    ++paragraph;
  }
  value.Rtf += "}";
  value.Html += QStringLiteral("</body></html>");
  return value;
}

template <class F>
double Seconds(F&& step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_RichTextDisplay(benchmark::State& state) {
  testing_support::OffscreenApplication<QApplication>();
  std::vector<TValue> values;
  for (int n = 0; n < 1000; ++n) values.push_back(MakeValue(n));
  double best_cold = 1e9, best_cached = 1e9, best_anchor = 1e9, best_document = 1e9;
  qsizetype characters = 0;
  for (auto _ : state) {
    TRtfTextCache cache(1024);
    best_cold = std::min(best_cold, Seconds([&] {
                           for (const TValue& value : values) benchmark::DoNotOptimize(cache.PlainText(value.Rtf));
                         }));
    best_cached = std::min(best_cached, Seconds([&] {
                             characters = 0;
                             for (const TValue& value : values) characters += cache.PlainText(value.Rtf).size();
                           }));
    best_anchor = std::min(best_anchor, Seconds([&] {
                             for (const TValue& value : values) {
                               QTextDocument document;
                               document.setHtml(value.Html);
                               benchmark::DoNotOptimize(document.toPlainText());
                             }
                           }));
    best_document = std::min(best_document, Seconds([&] {
                               for (const TValue& value : values) {
                                 QTextDocument document;
                                 ReadRtf(value.Rtf, document);
                                 benchmark::DoNotOptimize(document.toPlainText());
                               }
                             }));
  }
  state.counters["read_rtf_document_ms"] = best_document * 1000;
  state.counters["cold_ms"] = best_cold * 1000;
  state.counters["cached_ms"] = best_cached * 1000;
  state.counters["set_html_ms"] = best_anchor * 1000;
  state.counters["cold_ratio"] = best_cold / best_anchor;
  state.counters["cached_ratio"] = best_cached / best_anchor;
  state.counters["characters"] = static_cast<double>(characters);
}
BENCHMARK(BM_RichTextDisplay)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_RichTextFormatChanges(benchmark::State& state) {
  testing_support::OffscreenApplication<QApplication>();
  const int runs = static_cast<int>(state.range(0));
  QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl ;\\red200\\green0\\blue0;}\\pard ";
  QString html = QStringLiteral("<html><body><p>");
  for (int i = 0; i < runs; ++i) {
    const QByteArray word = "w" + QByteArray::number(i) + " ";
    if (i % 2 == 0) {
      rtf += "\\b\\cf1 " + word;
      html += QStringLiteral("<b><span style=\"color:#c80000\">") + QString::fromLatin1(word) +
              QStringLiteral("</span></b>");
    } else {
      rtf += "\\b0\\cf0 " + word;
      html += QString::fromLatin1(word);
    }
  }
  rtf += "\\par}";
  html += QStringLiteral("</p></body></html>");
  QTextEdit reader_editor;
  QTextEdit anchor_editor;
  reader_editor.resize(600, 400);
  anchor_editor.resize(600, 400);
  reader_editor.show();
  anchor_editor.show();
  double best_reader = 1e9, best_anchor = 1e9;
  for (auto _ : state) {
    best_reader = std::min(best_reader, Seconds([&] {
                             ReadRtf(rtf, *reader_editor.document());
                             QCoreApplication::processEvents();
                           }));
    best_anchor = std::min(best_anchor, Seconds([&] {
                             anchor_editor.document()->setHtml(html);
                             QCoreApplication::processEvents();
                           }));
  }
  state.counters["read_rtf_ms"] = best_reader * 1000;
  state.counters["set_html_ms"] = best_anchor * 1000;
  state.counters["ratio_format_changes"] = best_reader / best_anchor;
}
BENCHMARK(BM_RichTextFormatChanges)->Arg(5000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
