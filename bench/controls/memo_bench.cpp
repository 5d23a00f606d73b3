// The search-phrase helpers of the memo editors over large texts, in one run:
// - BM_HighlightRatio: HighlightPhrases of 20 phrases over a 1 MB memo against a bare
//   QTextDocument::find loop over the same phrases (finding every hit, colouring nothing); the
//   counters are the fastest run of each and the ratio highlight / find, which should stay
//   within 2.
// - BM_SelectPreviousFromEnd: SelectPreviousPhrase from the end of a text with 10,000 hits.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <chrono>
#include <string>

#include "controls/rich_edit_with_btn.h"
#include "tests/support/offscreen_application.h"

namespace qv {
namespace {

// About 1 MB of lines of words; each of the 20 phrases occurs now and then.
QString Memo(const TSearchPhrases& phrases) {
  QString text;
  text.reserve(1 << 20);
  int line = 0;
  while (text.size() < (1 << 20)) {
    text += QStringLiteral("The matter was discussed with the client and the opposing counsel; ");
    if (line % 7 == 0) text += QString::fromStdString(phrases[static_cast<std::size_t>(line) % phrases.size()].Text);
    text += QStringLiteral(" further notes follow.\n");
    ++line;
  }
  return text;
}

TSearchPhrases TwentyPhrases() {
  TSearchPhrases phrases;
  for (int i = 0; i < 20; ++i) phrases.push_back({"phrase" + std::to_string(i) + "%", Qt::cyan});
  return phrases;
}

template <class F>
double Seconds(F&& step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_HighlightRatio(benchmark::State& state) {
  testing_support::OffscreenApplication<QApplication>();
  const TSearchPhrases phrases = TwentyPhrases();
  QTextEdit edit;
  edit.setPlainText(Memo(phrases));
  double best_highlight = 1e9, best_find = 1e9;
  long hits = 0;
  for (auto _ : state) {
    ClearHighlight(&edit, Qt::white);
    best_highlight = std::min(best_highlight, Seconds([&] { HighlightPhrases(&edit, phrases, Qt::cyan, false, {}); }));
    best_find = std::min(best_find, Seconds([&] {
                           hits = 0;
                           for (const TSearchPhrase& phrase : phrases) {
                             const QString text = QString::fromStdString(StripWildcards(phrase.Text));
                             QTextCursor hit = edit.document()->find(text, 0);
                             while (!hit.isNull()) {
                               ++hits;
                               hit = edit.document()->find(text, hit.selectionEnd());
                             }
                           }
                         }));
  }
  state.counters["highlight_ms"] = best_highlight * 1000;
  state.counters["find_ms"] = best_find * 1000;
  state.counters["ratio"] = best_highlight / best_find;
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_HighlightRatio)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_SelectPreviousFromEnd(benchmark::State& state) {
  testing_support::OffscreenApplication<QApplication>();
  QString text;
  for (int i = 0; i < 10000; ++i) text += QStringLiteral("a hit here, ");
  QTextEdit edit;
  edit.setPlainText(text);
  const TSearchPhrases phrases{{"hit", Qt::cyan}};
  for (auto _ : state) {
    QTextCursor end(edit.document());
    end.movePosition(QTextCursor::End);
    edit.setTextCursor(end);
    benchmark::DoNotOptimize(SelectPreviousPhrase(&edit, phrases));
  }
  state.counters["selection_start"] = edit.textCursor().selectionStart();
}
BENCHMARK(BM_SelectPreviousFromEnd)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
