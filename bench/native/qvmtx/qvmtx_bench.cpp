// One frame of the falling-text renderer with its defaults (composited, AND raster mode) on a
// 1920 × 1080 buffer with 1,000 active drops; the anchor draws 2,000 single glyphs of the same
// font with QPainter::drawText on a Format_RGB32 image of that size. A frame comes every 100 ms.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <memory>
#include <random>

#include "native/qvmtx/mtx_renderer.h"
#include "tests/support/offscreen_application.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

QImage Picture() {
  QImage picture(kWidth, kHeight, QImage::Format_RGBA8888);
  picture.fill(QColor(230, 230, 240));
  QPainter painter(&picture);
  painter.setPen(QColor(0, 0, 128));
  painter.setFont(QFont("DejaVu Sans", 120, QFont::Bold));
  painter.drawText(picture.rect(), Qt::AlignCenter, "Quorvia");
  return picture;
}

qv::MtxSurface SurfaceOf(QImage& image) {
  return qv::MtxSurface{reinterpret_cast<std::uint32_t*>(image.bits()), image.width(), image.height(),
                        static_cast<int>(image.bytesPerLine())};
}

void BM_RendererFrame(benchmark::State& state) {
  qv::testing_support::OffscreenApplication<QGuiApplication>();
  QImage picture = Picture();
  QImage target = picture.copy();
  std::mt19937 engine(11);
  auto* renderer = new qv::MtxRenderer(1, SurfaceOf(picture), [&engine] { return int(engine() % 32768); });
  renderer->AddRef();
  // Every drop started (one per spawn) and spread over the picture's height.
  for (int i = 0; i < 1000; ++i) renderer->SpawnDrops();
  qv::IMtxDrop** drops = renderer->GetDrops();
  for (std::uint32_t i = 0; i < renderer->GetDropCount(); ++i) drops[i]->SetY(int(engine() % kHeight));
  const qv::MtxSurface surface = SurfaceOf(target);
  for (auto _ : state) {
    renderer->Render(&surface);
    state.PauseTiming();
    // Keep every drop inside the window, so that all 1,000 stay active.
    for (std::uint32_t i = 0; i < renderer->GetDropCount(); ++i)
      if (drops[i]->GetY() > kHeight) drops[i]->SetY(drops[i]->GetY() - kHeight);
    state.ResumeTiming();
  }
  state.counters["active"] = renderer->GetActiveDropCount();
  renderer->Release();
}
BENCHMARK(BM_RendererFrame)->Unit(benchmark::kMillisecond);

void BM_AnchorDrawText2000Glyphs(benchmark::State& state) {
  qv::testing_support::OffscreenApplication<QGuiApplication>();
  QImage picture = Picture();
  qv::MtxRenderer* renderer = new qv::MtxRenderer(1, SurfaceOf(picture));
  renderer->AddRef();
  const QFont font = renderer->GetFont()->Font();
  renderer->Release();
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  image.fill(Qt::black);
  std::mt19937 engine(5);
  for (auto _ : state) {
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(QColor(0, 255, 0));
    for (int i = 0; i < 2000; ++i) {
      const QChar glyph(ushort(u'0' + engine() % 40));
      painter.drawText(QPointF(engine() % kWidth, engine() % kHeight), QString(glyph));
    }
  }
}
BENCHMARK(BM_AnchorDrawText2000Glyphs)->Unit(benchmark::kMillisecond);

}  // namespace
