// The About box's falling-text effect driven as a person starts it: a double click on the logo
// with Ctrl and Shift held, frames drawn by the box's timer, Escape to close.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QTest>

#include "shell/app/about_box.h"
#include "tests/support/gui_application.h"

namespace qv::app {
namespace {

// Pixels of `image` in exactly `color`.
int Count(const QImage& image, QColor color) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  int count = 0;
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < rgb.width(); ++x)
      if (rgb.pixelColor(x, y) == color) ++count;
  return count;
}

TEST(AboutBoxEffect, DropsFallOverTheLogoUntilEscapeClosesTheBox) {
  testing_support::GuiApplication();
  TAboutBox box(nullptr);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  const QImage logo = box.LogoImage->grab().toImage();
  ASSERT_EQ(Count(logo, QColor(0, 255, 0)), 0);

  QTest::mouseDClick(box.LogoImage, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(box.EffectStarts(), 1);
  QPointer<TQvMTX> effect = box.Effect();
  ASSERT_NE(effect, nullptr) << "the library beside the program is found";
  EXPECT_TRUE(effect->Running());
  EXPECT_TRUE(effect->isVisible());
  EXPECT_EQ(effect->size(), box.LogoImage->size());

  // Frames come from the box's timer; the heads of drops of the top depth show the pure head
  // colour where a glyph covers the white logo.
  int heads = 0;
  for (int wait = 0; wait < 40 && heads == 0; ++wait) {
    QTest::qWait(100);
    heads = Count(effect->grab().toImage(), QColor(0, 255, 0));
  }
  EXPECT_GT(heads, 0);
  EXPECT_NE(effect->grab().toImage(), logo);

  QTest::keyClick(&box, Qt::Key_Escape);
  EXPECT_FALSE(box.isVisible());
  EXPECT_EQ(box.Effect(), nullptr);
  EXPECT_TRUE(effect.isNull()) << "the control, its renderer and the library are gone";
}

}  // namespace
}  // namespace qv::app
