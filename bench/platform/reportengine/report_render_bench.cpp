// A report of 10,000 rows and six columns, grouped with totals, rendered to PDF, against the
// bare cost of its texts: QPainter::drawText of the same cell texts at fixed places into a
// QPdfWriter, 60 rows a page.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <array>
#include <cstdlib>
#include <string>

#include "platform/reportengine/report_renderer.h"
#include "tests/support/offscreen_application.h"

namespace {

using qv::TReportValue;

constexpr int kRows = 10000;

const qv::TReportRows& Rows() {
  static const qv::TReportRows rows = [] {
    qv::TReportRows r;
    r.Fields = {"k", "name", "status", "client", "opened", "fees"};
    const char* statuses[] = {"Closed", "Open", "Pending", "Settled"};
    for (int i = 0; i < kRows; ++i)
      r.Rows.push_back({TReportValue::Number(i), TReportValue::Text("Matter number " + std::to_string(i)),
                        TReportValue::Text(statuses[i * 4 / kRows]),
                        TReportValue::Text("Client " + std::to_string(i % 97)), TReportValue::Date(44000 + i % 700),
                        TReportValue::Number(i * 1.25)});
    return r;
  }();
  return rows;
}

const qv::TReportDefinition& Definition() {
  static const qv::TReportDefinition definition = qv::ParseReportDefinition(R"({
    "title": "Matters", "data": {"select": "m"},
    "columns": [{"field": "k", "width": 15}, {"field": "name", "width": 45}, {"field": "status", "width": 25},
                {"field": "client", "width": 30}, {"field": "opened", "width": 25},
                {"field": "fees", "width": 30, "format": "#,##0.00", "align": "right"}],
    "groups": [{"field": "status", "totals": ["fees"]}], "totals": ["fees"]})",
                                                                            "bench.qvr");
  return definition;
}

std::string OutputPath(const char* name) { return QDir::tempPath().toStdString() + "/" + name; }

void BM_ReportToPdf(benchmark::State& state) {
  qv::testing_support::OffscreenApplication<QGuiApplication>();
  qv::TReportRun run;
  run.Definition = &Definition();
  run.Rows = Rows();
  run.ReportTitle = "Matters";
  run.PrintDate = "2026-12-30";
  const std::string path = OutputPath("bench-report.pdf");
  for (auto _ : state) benchmark::DoNotOptimize(qv::RenderReport(run, path));
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ReportToPdf)->Unit(benchmark::kMillisecond);

// The anchor: the same cell texts, formatted beforehand, drawn at fixed places.
void BM_DrawTextAnchor(benchmark::State& state) {
  qv::testing_support::OffscreenApplication<QGuiApplication>();
  std::vector<std::array<QString, 6>> texts;
  for (const auto& row : Rows().Rows) {
    std::array<QString, 6> cells;
    for (std::size_t c = 0; c < 6; ++c) cells[c] = QString::fromStdString(row[c].ToText());
    texts.push_back(cells);
  }
  const QString path = QString::fromStdString(OutputPath("bench-anchor.pdf"));
  const double lefts[] = {0, 42, 170, 241, 326, 397};
  for (auto _ : state) {
    QPdfWriter writer(path);
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont font("DejaVu Sans");
    font.setPointSizeF(8.5);
    painter.setFont(font);
    int line = 0;
    for (const auto& cells : texts) {
      if (line == 60) {
        writer.newPage();
        line = 0;
      }
      for (std::size_t c = 0; c < 6; ++c) painter.drawText(QPointF(lefts[c], 40 + line * 12.0), cells[c]);
      ++line;
    }
    painter.end();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_DrawTextAnchor)->Unit(benchmark::kMillisecond);

}  // namespace
