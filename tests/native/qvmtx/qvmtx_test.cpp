// The falling-text renderer on an offscreen buffer with a seeded generator: the drop
// simulation, the cells and erase rectangles it draws, the pixels of each drawing path and the
// library's four entry points.

#include "native/qvmtx/qvmtx.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QImage>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "native/qvmtx/mtx_renderer.h"
#include "platform/com/com_ptr.h"
#include "tests/support/gui_application.h"

namespace qv {
namespace {

// A seeded stand-in for rand: values 0..32767.
MtxRenderer::TRandom Seeded(unsigned seed) {
  // The engine is held by a shared pointer, so copies of the returned function continue one
  // sequence instead of each restarting it from the seed.
  auto engine = std::make_shared<std::mt19937>(seed);
  return [engine] { return static_cast<int>((*engine)() % 32768); };
}

// A buffer the renderer draws into, in the library's RGBA byte order.
struct TBuffer {
  TBuffer(int w, int h, QColor fill = Qt::black) : image(w, h, QImage::Format_RGBA8888) { image.fill(fill); }
  MtxSurface Surface() {
    // The surface only borrows the image's pixels, so the buffer has to outlive its use. The
    // non-const bits() first detaches a shared QImage, so drawing cannot reach another image that
    // shares the data.
    return MtxSurface{reinterpret_cast<std::uint32_t*>(image.bits()), image.width(), image.height(),
                      static_cast<int>(image.bytesPerLine())};
  }
  QColor At(int x, int y) const { return image.pixelColor(x, y); }
  QImage image;
};

// A renderer owned by a counted reference, as InitializeMTX's caller holds it.
struct TRenderer {
  explicit TRenderer(TBuffer& picture, unsigned seed = 7)
      : object(new MtxRenderer(42, picture.Surface(), Seeded(seed))), ref(object) {}
  MtxRenderer* operator->() const { return object; }
  MtxRenderer* object;
  ComPtr<MtxRenderer> ref;
};

MtxLogFont Font(int height) {
  MtxLogFont font;
  font.face = u"DejaVu Sans Mono";
  font.height = height;
  font.weight = 400;
  return font;
}

// Red is in the lowest byte, then green, then blue.
std::vector<std::uint32_t> Channels(std::uint32_t ref) { return {ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF}; }

class QvmtxRenderer : public ::testing::Test {
protected:
  // Qt needs a GUI application object before fonts can be used, and the renderer makes its fonts
  // when it is constructed.
  void SetUp() override { testing_support::GuiApplication(); }

  // A main font of 8 and a text font of 14 pixels; their row heights.
  static std::pair<std::int32_t, std::int32_t> UseTwoHeights(MtxRenderer* renderer) {
    const MtxLogFont main = Font(8);
    const MtxLogFont special = Font(14);
    renderer->SetFontIndirect(&main);
    renderer->SetSpecialStringFontIndirect(&special);
    // The measured row heights are returned because they need not equal the requested 8 and 14
    // pixels.
    return {static_cast<std::int32_t>(renderer->FontHeight()),
            static_cast<std::int32_t>(renderer->SpecialStringFontHeight())};
  }

  // One drop, placed by hand, active and dirty; no erase unless a test turns it on.
  static IMtxDrop* OnlyDrop(MtxRenderer* renderer, std::int32_t x, std::int32_t y) {
    // Reducing the list to one drop comes first, so that GetDrops()[0] is the only drop that later
    // calls can move or draw.
    renderer->SetDropCount(1);
    renderer->SetFixedErase(false);
    renderer->SetRandomErase(false);
    IMtxDrop* drop = renderer->GetDrops()[0];
    drop->SetActive(true);
    drop->SetX(x);
    drop->SetY(y);
    // DrawDrops skips clean drops, so a drop placed by hand has to be marked.
    drop->SetDirty(true);
    return drop;
  }
};

TEST_F(QvmtxRenderer, ANewRendererHasTheDefaults) {
  TBuffer picture(64, 48);
  TRenderer renderer(picture);
  EXPECT_EQ(renderer->GetDropCount(), 1000u);
  EXPECT_EQ(renderer->GetActiveDropCount(), 0u);
  for (std::uint32_t i = 0; i < renderer->GetDropCount(); ++i) {
    IMtxDrop* drop = renderer->GetDrops()[i];
    EXPECT_FALSE(drop->IsActive());
    // Position -1 means that the drop's text has not begun; 0 is the text's first character.
    EXPECT_EQ(drop->GetCharPos(), -1);
    EXPECT_TRUE(drop->IsDirty());
  }
  ASSERT_EQ(renderer->GetStringCount(), 1u);
  EXPECT_EQ(std::u16string(renderer->GetString(0)), u"Quorvia has you");
  // An index past the end answers null, so a caller can test the result instead of the count.
  EXPECT_EQ(renderer->GetString(1), nullptr);
  // The default face is not installed here: the system's fixed font with the codes 1..254.
  ASSERT_TRUE(renderer->GetFont()->Fallback());
  ASSERT_EQ(renderer->GetGlyphCount(), 254u);
  EXPECT_EQ(renderer->GetGlyphs()[0], 1);
  // Index i holds code i + 1, so code 0, which stands for an empty cell, is not among the glyphs.
  EXPECT_EQ(renderer->GetGlyphs()[253], 254);
  EXPECT_EQ(renderer->GetFont()->Font().pixelSize(), 9);
  EXPECT_EQ(renderer->GetSpecialStringFont()->Font().pixelSize(), 10);
  EXPECT_GT(renderer->FontHeight(), 0u);
  EXPECT_EQ(renderer->ClientSize(), QSize(64, 48));
  EXPECT_EQ(renderer->GetBackgroundBitmap()->size(), QSize(64, 48));
  EXPECT_EQ(renderer->GetDepthLevels(), 3u);
  EXPECT_EQ(renderer->GetRasterMode(), 1);
  EXPECT_EQ(renderer->GetDirectDraw(), 0);
  EXPECT_FLOAT_EQ(renderer->GetSpecialStringProbability(), 0.1f);
}

TEST_F(QvmtxRenderer, EachFrameStartsAtMostOneDropAndNoneWhileAllAreActive) {
  // At 20,000 pixels high, no drop reaches the bottom within these few frames, so the active count
  // can only grow.
  TBuffer picture(200, 20000);
  TRenderer renderer(picture);
  TBuffer target(200, 20000);
  const MtxSurface surface = target.Surface();
  for (std::uint32_t frame = 1; frame <= 5; ++frame) {
    EXPECT_EQ(renderer->Render(&surface), 1);
    EXPECT_EQ(renderer->GetActiveDropCount(), frame);
  }
  // Cutting the list to the five falling drops leaves no idle one for the next frame to start.
  renderer->SetDropCount(5);
  IMtxDrop* const* drops = renderer->GetDrops();
  // The column is chosen when a drop starts, so an unchanged X speaks against a restart.
  const std::vector<std::int32_t> before = {drops[0]->GetX(), drops[1]->GetX(), drops[4]->GetX()};
  renderer->Render(&surface);
  EXPECT_EQ(renderer->GetActiveDropCount(), 5u);
  EXPECT_EQ((std::vector<std::int32_t>{drops[0]->GetX(), drops[1]->GetX(), drops[4]->GetX()}), before)
      << "no drop was started again";
}

TEST_F(QvmtxRenderer, ADropPastTheWindowAndItsTrailIsStopped) {
  TBuffer picture(40, 30);
  TRenderer renderer(picture);
  renderer->SetDropCount(1);
  renderer->SetRandomErase(false);
  // The distance counts rows. It keeps the drop alive below the window until the erase that trails
  // it has passed the bottom as well.
  renderer->SetFixedEraseDistance(2);
  renderer->SpawnDrops();
  IMtxDrop* drop = renderer->GetDrops()[0];
  ASSERT_TRUE(drop->IsActive());
  ASSERT_EQ(drop->GetCharPos(), -1);
  // The window height plus two rows of the taller font. If that row were 12 pixels, the limit
  // would be 30 + 24 = 54, and the drop would stop at 55.
  const std::int32_t limit =
      30 + 2 * static_cast<std::int32_t>(std::max(renderer->FontHeight(), renderer->SpecialStringFontHeight()));
  drop->SetY(limit);
  renderer->SpawnDrops();
  EXPECT_TRUE(drop->IsActive()) << "at the limit it still falls";
  drop->SetY(limit + 1);
  renderer->SpawnDrops();
  // The call that stops the drop does not start it again, so the single drop is idle until a later
  // call.
  EXPECT_FALSE(drop->IsActive());
  EXPECT_EQ(drop->GetY(), 0);
  EXPECT_EQ(renderer->GetActiveDropCount(), 0u);
}

TEST_F(QvmtxRenderer, ADropOfDepthDMovesEveryDPlusOneFrames) {
  struct Case {
    std::int32_t depth;
    std::vector<bool> moves;  // per advancing frame
  };
  const Case cases[] = {
      {0, {true, true, true, true}},
      {1, {false, true, false, true}},
      {3, {false, false, false, true, false, false, false, true}},
  };
  for (const Case& c : cases) {
    TBuffer picture(40, 400);
    TRenderer renderer(picture);
    IMtxDrop* drop = OnlyDrop(renderer.object, 0, 0);
    drop->SetDepth(c.depth);
    // The delay counts down the frames still to wait. Starting it at the depth gives the full wait
    // before the first move: with depth 3, frames 0 to 2 pass and frame 3 moves.
    drop->SetDelay(c.depth);
    // OnlyDrop marks the drop dirty. Clearing that lets the loop see whether an advance sets the
    // mark again.
    drop->SetDirty(false);
    const auto step = static_cast<std::int32_t>(renderer->FontHeight());
    std::int32_t y = 0;
    for (std::size_t frame = 0; frame < c.moves.size(); ++frame) {
      renderer->AdvanceDrops();
      // A move is one whole row of the main font, as this drop carries no text.
      if (c.moves[frame]) y += step;
      EXPECT_EQ(drop->GetY(), y) << "depth " << c.depth << " frame " << frame;
      EXPECT_EQ(drop->IsDirty(), c.moves[frame]) << "depth " << c.depth << " frame " << frame;
      // Nothing is drawn here, so the mark that DrawDrops would clear has to be cleared by hand.
      drop->SetDirty(false);
    }
  }
}

TEST_F(QvmtxRenderer, OnlyDirtyDropsAreDrawn) {
  TBuffer picture(40, 40, Qt::white);
  TRenderer renderer(picture);
  IMtxDrop* drop = OnlyDrop(renderer.object, 0, 10);
  TBuffer target(40, 40, Qt::blue);
  // copy() makes a deep copy, so later drawing into the target does not change the reference
  // image.
  const QImage untouched = target.image.copy();
  drop->SetDirty(false);
  renderer->DrawDrops(target.Surface());
  EXPECT_EQ(target.image, untouched);
  drop->SetDirty(true);
  renderer->DrawDrops(target.Surface());
  EXPECT_NE(target.image, untouched);
  // Drawing takes the mark away, so a waiting drop is not drawn again until it moves.
  EXPECT_FALSE(drop->IsDirty());
}

TEST_F(QvmtxRenderer, AWindowLowerThanOneRowStartsATextAtOnce) {
  // Four pixels hold no complete row, so a start row computed from the window height has zero rows
  // to choose from.
  TBuffer picture(40, 4);
  TRenderer renderer(picture);
  IMtxDrop* drop = OnlyDrop(renderer.object, 0, 0);
  drop->SetSpecialString(true);
  // The text is chosen but has not begun. The next advance has to begin it at position 0 even
  // without a full row.
  drop->SetCharPos(-1);
  renderer->AdvanceDrops();
  EXPECT_EQ(drop->GetCharPos(), 0);
}

TEST_F(QvmtxRenderer, ATextIsSpelledHeadFirstThenLeftAsTrail) {
  TBuffer picture(40, 400);
  TRenderer renderer(picture);
  const auto [hm, hs] = UseTwoHeights(renderer.object);
  // With equal heights, the checks below could not tell a text row from a plain one.
  ASSERT_NE(hm, hs);
  const char16_t* texts[] = {u"XY", u"ABC"};
  renderer->SetStrings(texts, 2);
  // With a single glyph in the set, the random choice for plain cells always gives '#'.
  const char16_t glyph = u'#';
  renderer->SetGlyphs(&glyph, 1);
  IMtxDrop* drop = OnlyDrop(renderer.object, 0, 100);
  drop->SetSpecialString(true);
  // Index 1 selects ABC. The first text, XY, would show up in the cells if the index were ignored.
  drop->SetStringIndex(1);
  drop->SetCharPos(0);
  struct Step {
    char16_t head;
    bool head_special;
    char16_t trail;
    bool trail_special;
  };
  // The head shows the character at the position and the trail the one before it. At position 3
  // the text has ended, so the head is plain while the trail still shows C; at 4 both are plain.
  const Step steps[] = {
      {u'A', true, u'#', false}, {u'B', true, u'A', true},   {u'C', true, u'B', true},
      {u'#', false, u'C', true}, {u'#', false, u'#', false},
  };
  std::int32_t y = 100;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const auto [head, trail] = renderer->MakeCells(drop);
    EXPECT_EQ(head.character, steps[i].head) << "position " << i;
    EXPECT_EQ(head.special_string, steps[i].head_special) << "position " << i;
    EXPECT_EQ(trail.character, steps[i].trail) << "position " << i;
    EXPECT_EQ(trail.special_string, steps[i].trail_special) << "position " << i;
    // A cell is one pixel taller than its row, because bottom is exclusive and lies at top +
    // height + 1.
    EXPECT_EQ(head.bottom - head.top, (steps[i].head_special ? hs : hm) + 1);
    EXPECT_EQ(head.font, steps[i].head_special ? renderer->GetSpecialStringFont() : renderer->GetFont());
    // The extra pixel makes the trail cell overlap the first line of the head cell.
    EXPECT_EQ(trail.bottom, y + 1) << "the trail cell ends where the head begins";
    renderer->AdvanceDrops();
    // The step is the height of the row just left: text height from positions 0 to 2, main height
    // after that. In all, the drop falls three text rows and two plain ones.
    y += i < 3 ? hs : hm;
    EXPECT_EQ(drop->GetY(), y) << "step after position " << i;
  }
}

TEST_F(QvmtxRenderer, AnEmptyTextOrAStaleIndexGivesPlainCells) {
  TBuffer picture(40, 400);
  TRenderer renderer(picture);
  const char16_t* texts[] = {u""};
  renderer->SetStrings(texts, 1);
  IMtxDrop* drop = OnlyDrop(renderer.object, 0, 100);
  drop->SetSpecialString(true);
  // In a text of length zero, position 0 is already past the end.
  drop->SetCharPos(0);
  const auto [head, trail] = renderer->MakeCells(drop);
  EXPECT_FALSE(head.special_string);
  EXPECT_FALSE(trail.special_string);
  // The cell falls back to a glyph from the normal set; it is not left empty.
  EXPECT_NE(head.character, 0);

  // The list shrank after the drop began: it counts up as a plain drop.
  drop->SetStringIndex(3);
  drop->SetCharPos(1);
  const auto [stale_head, stale_trail] = renderer->MakeCells(drop);
  EXPECT_FALSE(stale_head.special_string);
  EXPECT_FALSE(stale_trail.special_string);
  renderer->AdvanceDrops();
  EXPECT_EQ(drop->GetCharPos(), 2);
  // Without a text the step is a plain row, even though the drop is still marked as carrying one.
  EXPECT_EQ(drop->GetY(), 100 + static_cast<std::int32_t>(renderer->FontHeight()));
}

TEST_F(QvmtxRenderer, AnEmptyGlyphSetDrawsNothing) {
  TBuffer picture(40, 40, Qt::white);
  TRenderer renderer(picture);
  renderer->ClearGlyphs();
  OnlyDrop(renderer.object, 0, 10);
  TBuffer target(40, 40, Qt::blue);
  const QImage untouched = target.image.copy();
  const auto [head, trail] = renderer->MakeCells(renderer->GetDrops()[0]);
  // Character 0 marks a cell with nothing to draw. The random choice has to handle a set of size
  // zero before it picks an index.
  EXPECT_EQ(head.character, 0);
  EXPECT_EQ(trail.character, 0);
  renderer->DrawDrops(target.Surface());
  EXPECT_EQ(target.image, untouched);
}

TEST_F(QvmtxRenderer, TheCellAboveCountsTextRowsAtTheTextHeight) {
  TBuffer picture(40, 400);
  TRenderer renderer(picture);
  const auto [hm, hs] = UseTwoHeights(renderer.object);
  // Plain and text cells share one width, that of the wider font, so a cell of one kind covers a
  // cell of the other.
  const std::int32_t c = static_cast<std::int32_t>(std::max(renderer->FontWidth(), renderer->SpecialStringFontWidth()));
  const char16_t* texts[] = {u"ABC"};  // T = 3
  renderer->SetStrings(texts, 1);
  IMtxDrop* drop = OnlyDrop(renderer.object, 5, 300);
  drop->SetSpecialString(true);
  struct Case {
    std::int32_t position;
    std::uint32_t rows;
    std::int32_t main_rows;     // rows of the main height between the cell and the head
    std::int32_t special_rows;  // rows of the text height
    bool tall;                  // the cell itself is a text row
  };
  // Each row upwards belongs to the position one lower and has that position's height. From
  // position 5, going up six rows passes 4 and 3 (plain), 2, 1 and 0 (text) and -1 (plain): three
  // main and three text rows, ending on a plain cell.
  const Case cases[] = {
      {-1, 0, 0, 0, false}, {-1, 4, 4, 0, false},  // not begun: main rows only
      {0, 0, 0, 0, true},   {0, 2, 2, 0, false},   // P = 0
      {2, 1, 0, 1, true},   {2, 2, 0, 2, true},   {2, 3, 1, 2, false},
      {3, 3, 0, 3, true},   {3, 5, 2, 3, false},  // P = T
      {5, 1, 1, 0, false},  {5, 2, 2, 0, false},  // P > T: E = 2 plain rows first,
      {5, 3, 2, 1, true},   {5, 5, 2, 3, true},   // then the text,
      {5, 6, 3, 3, false},                        // then plain rows again
  };
  for (const Case& k : cases) {
    drop->SetCharPos(k.position);
    const MtxRect rect = renderer->CellRectAbove(drop, k.rows);
    // Y grows downwards, so the rows between are subtracted from the head's 300.
    const std::int32_t top = 300 - k.main_rows * hm - k.special_rows * hs;
    EXPECT_EQ(rect, (MtxRect{5, top, 5 + c + 1, top + (k.tall ? hs : hm) + 1}))
        << "P " << k.position << " n " << k.rows;
  }
  // The position still lies within the old text's length, but without a text all the rows count at
  // the main height.
  drop->SetStringIndex(1);  // no such text: plain rows
  drop->SetCharPos(2);
  EXPECT_EQ(renderer->CellRectAbove(drop, 2).top, 300 - 2 * hm);
}

TEST_F(QvmtxRenderer, ColoursDarkenWithDepthAndTheTransformClampsToFullStrength) {
  TBuffer picture(8, 8);
  TRenderer renderer(picture);
  MtxColor color;
  color.Set(200, 255, 0, 255);
  EXPECT_EQ(Channels(renderer->DepthColor(color, 0)), (std::vector<std::uint32_t>{200, 255, 0}));
  // N = 3: c − c × d / 4.
  EXPECT_EQ(Channels(renderer->DepthColor(color, 1)), (std::vector<std::uint32_t>{150, 192, 0}));
  EXPECT_EQ(Channels(renderer->DepthColor(color, 3)), (std::vector<std::uint32_t>{50, 64, 0}));

  struct Case {
    double scale, offset;
    std::uint8_t channel;
    std::uint32_t expected;
  };
  // The transform is channel × scale + offset, cut to a whole number. A result outside 0 to 255
  // becomes 255 on both sides, so a negative one turns bright, not dark. Truncation comes first,
  // which is why -0.5 counts as 0.
  const Case cases[] = {
      {2.0, 0.0, 200, 255},     // above 255
      {1.0, -201.0, 200, 255},  // −1
      {1.0, -300.0, 200, 255},  // far below
      {1.0, -0.5, 0, 0},        // −0.5 truncates to 0
      {0.5, 0.7, 101, 51},      // 51.2 truncates to 51
  };
  for (const Case& c : cases) {
    renderer->SetRedScale(&c.scale);
    const double previous = renderer->SetRedOffset(&c.offset);
    (void)previous;
    MtxColor red;
    red.Set(c.channel, 0, 0, 0);
    EXPECT_EQ(Channels(renderer->DepthColor(red, 0))[0], c.expected) << c.scale << " " << c.offset;
  }
  const double one = 1.0;
  // The last case left a scale of 0.5. Its offset of 0.7 remains set, but 200.7 still truncates to
  // the 200 expected below.
  EXPECT_DOUBLE_EQ(renderer->SetRedScale(&one), 0.5) << "the setter answers the previous value";

  // The largest level count: N + 1 does not wrap to zero.
  renderer->SetDepthLevels(4294967295u);
  EXPECT_EQ(Channels(renderer->DepthColor(color, 3)), (std::vector<std::uint32_t>{200, 255, 0}));
  renderer->SetDropCount(1);
  renderer->GetDrops()[0]->SetActive(false);
  // Starting a drop has to cope with the same level count.
  renderer->SpawnDrops();
  EXPECT_TRUE(renderer->GetDrops()[0]->IsActive());
}

TEST_F(QvmtxRenderer, TheTextProbabilityIsKeptWithinZeroAndOne) {
  TBuffer picture(8, 8);
  TRenderer renderer(picture);
  struct Case {
    float given, stored;
  };
  for (const Case& c : {Case{1.5f, 1.0f}, Case{-0.2f, 0.0f}, Case{0.25f, 0.25f}}) {
    renderer->SetSpecialStringProbability(c.given);
    EXPECT_FLOAT_EQ(renderer->GetSpecialStringProbability(), c.stored);
  }
  // Zero has to mean never, so a random value that is itself 0 must not select a text.
  renderer->SetSpecialStringProbability(0.0f);
  TBuffer target(200, 20000);
  const MtxSurface surface = target.Surface();
  // At most one drop starts per frame, so this gives up to 200 chances for a text to be chosen.
  for (int frame = 0; frame < 200; ++frame) renderer->Render(&surface);
  for (std::uint32_t i = 0; i < renderer->GetDropCount(); ++i) EXPECT_FALSE(renderer->GetDrops()[i]->IsSpecialString());
}

// The pixels one head cell leaves on the target, for each drawing path: a full block glyph, a
// picture of one colour under it and the head colour green.
TEST_F(QvmtxRenderer, EachDrawingPathCombinesTheCellWithThePicture) {
  const QColor picture_color(200, 100, 50);
  const QColor target_color(10, 20, 30);
  struct Case {
    const char* name;
    std::int32_t direct;
    std::int32_t raster_mode;
    QColor background;  // alpha 255: opaque cells
    QColor glyph;       // inside the glyph
    QColor beside;      // in the cell's last row, below the glyph
  };
  // Alpha 0 selects transparent cells; black also shows what such a cell leaves beside the glyph.
  const QColor black(0, 0, 0, 0);
  // Each channel is combined bit by bit with the green head colour 0, 255, 0. AND keeps just the
  // picture's green of 100, OR raises it to 255 and XOR gives 255 - 100 = 155. Opaque cells
  // combine the background the same way beside the glyph: 200, 100, 50 AND 255, 0, 255 gives 200,
  // 0, 50.
  const Case cases[] = {
      {"direct, transparent", 1, 1, black, QColor(0, 255, 0), target_color},
      {"direct, opaque", 1, 1, QColor(0, 0, 255, 255), QColor(0, 255, 0), QColor(0, 0, 255)},
      {"AND", 0, 1, black, QColor(0, 100, 0), QColor(0, 0, 0)},
      {"OR then AND", 0, 2, black, QColor(200, 255, 50), QColor(0, 0, 0)},
      {"XOR", 0, 3, black, QColor(200, 155, 50), QColor(0, 0, 0)},
      {"opaque AND", 0, 1, QColor(255, 0, 255, 255), QColor(0, 100, 0), QColor(200, 0, 50)},
      {"opaque OR", 0, 2, QColor(0, 0, 255, 255), QColor(200, 255, 50), QColor(200, 100, 255)},
  };
  for (const Case& c : cases) {
    TBuffer picture(60, 60, picture_color);
    TRenderer renderer(picture);
    const MtxLogFont font = Font(20);
    renderer->SetFontIndirect(&font);
    // Giving both kinds of row the same font leaves one cell size for the head and the trail above
    // it.
    renderer->SetSpecialStringFontIndirect(&font);
    const char16_t block = 0x2588;
    // The set has one glyph, so the head is sure to be the full block and its centre is a covered
    // pixel.
    renderer->SetGlyphs(&block, 1);
    renderer->SetDirectDraw(&c.direct);
    renderer->SetRasterMode(c.raster_mode);
    renderer->SetBackgroundColor(c.background.red(), c.background.green(), c.background.blue(), c.background.alpha());
    IMtxDrop* drop = OnlyDrop(renderer.object, 10, 30);
    // MakeCells gives the head's rectangle without moving the drop, so it matches what DrawDrops
    // paints next.
    const auto [head, trail] = renderer->MakeCells(drop);
    TBuffer target(60, 60, target_color);
    renderer->DrawDrops(target.Surface());
    const int centre_y = (head.top + head.bottom) / 2;
    EXPECT_EQ(target.At(head.text_x, centre_y), c.glyph) << c.name;
    // The extra pixel line of the cell lies below the glyph, so it shows the cell's ground alone.
    EXPECT_EQ(target.At(head.text_x, head.bottom - 1), c.beside) << c.name;
    EXPECT_EQ(target.At(head.text_x, head.bottom), target_color) << c.name << ": below the cell";
    // The target stays opaque even when the background colour has alpha 0.
    EXPECT_EQ(target.At(head.text_x, centre_y).alpha(), 255) << c.name;
  }
}

TEST_F(QvmtxRenderer, AnErasedCellTakesTheBackground) {
  struct Case {
    const char* name;
    QColor background;
    QColor erased;
  };
  const QColor picture_color(200, 100, 50);
  const Case cases[] = {
      {"transparent: the background colour", QColor(0, 0, 0, 0), QColor(0, 0, 0)},
      {"opaque: the picture", QColor(0, 0, 255, 255), picture_color},
  };
  for (const Case& c : cases) {
    TBuffer picture(60, 200, picture_color);
    TRenderer renderer(picture);
    renderer->SetBackgroundColor(c.background.red(), c.background.green(), c.background.blue(), c.background.alpha());
    IMtxDrop* drop = OnlyDrop(renderer.object, 10, 150);
    // This has to come after OnlyDrop, which switches both kinds of erase off.
    renderer->SetFixedErase(true);
    renderer->SetFixedEraseDistance(3);
    // The rectangle is worked out before drawing, from the drop's present place: three rows above
    // the head.
    const MtxRect erased = renderer->CellRectAbove(drop, 3);
    TBuffer target(60, 200, Qt::white);
    renderer->DrawDrops(target.Surface());
    EXPECT_EQ(target.At(erased.left, erased.top), c.erased) << c.name;
    // Right and bottom are exclusive, so this is the last pixel inside the rectangle.
    EXPECT_EQ(target.At(erased.right - 1, erased.bottom - 1), c.erased) << c.name;
    // The head and its trail take rows 0 and 1 and the erase takes row 3. Row 2 is touched by
    // neither and keeps the target's white.
    EXPECT_EQ(target.At(erased.left, erased.bottom), QColor(Qt::white)) << c.name << ": the row below stays";
  }
}

TEST_F(QvmtxRenderer, RemovingTakesTheFirstMatchOnly) {
  TBuffer picture(8, 8);
  TRenderer renderer(picture);
  const char16_t* texts[] = {u"a", u"b", u"a"};
  renderer->SetStrings(texts, 3);
  renderer->RemoveString(u"a");
  ASSERT_EQ(renderer->GetStringCount(), 2u);
  EXPECT_EQ(std::u16string(renderer->GetString(0)), u"b");
  EXPECT_EQ(std::u16string(renderer->GetString(1)), u"a");
  renderer->RemoveString(u"c");
  // A text has to match in full; "ab" removes neither "a" nor "b".
  renderer->RemoveString(u"ab");
  renderer->RemoveString(nullptr);
  // A null text is ignored by both calls, so the count stays at two.
  renderer->AddString(nullptr);
  EXPECT_EQ(renderer->GetStringCount(), 2u);

  renderer->SetGlyphs(u"xyx", 3);
  renderer->RemoveGlyph(u'x');
  // The first x goes and the second stays, so the order of the remaining glyphs is kept.
  EXPECT_EQ(std::u16string(renderer->GetGlyphs(), renderer->GetGlyphCount()), u"yx");
  renderer->RemoveGlyph(u'z');
  EXPECT_EQ(renderer->GetGlyphCount(), 2u);
}

TEST_F(QvmtxRenderer, ASmallerDropCountLowersTheActiveCount) {
  TBuffer picture(100, 20000);
  TRenderer renderer(picture);
  renderer->SetDropCount(6);
  TBuffer target(100, 20000);
  const MtxSurface surface = target.Surface();
  for (int frame = 0; frame < 4; ++frame) renderer->Render(&surface);
  ASSERT_EQ(renderer->GetActiveDropCount(), 4u);
  IMtxDrop* first = renderer->GetDrops()[0];
  // Setting the present count again keeps the drops themselves, not just their number.
  renderer->SetDropCount(6);
  EXPECT_EQ(renderer->GetDrops()[0], first);
  EXPECT_EQ(renderer->GetActiveDropCount(), 4u);
  // The drops are cut from the end of the list. Two falling ones go with them, and the active
  // count has to follow from 4 to 2, or it would count drops that no longer exist.
  renderer->SetDropCount(2);
  EXPECT_EQ(renderer->GetDropCount(), 2u);
  EXPECT_EQ(renderer->GetActiveDropCount(), 2u);
  EXPECT_EQ(renderer->GetDrops()[0], first);
  renderer->SetDropCount(3);
  // The third drop is a new idle one; the falling drop that once had this place does not come
  // back.
  EXPECT_FALSE(renderer->GetDrops()[2]->IsActive());
  EXPECT_EQ(renderer->GetDrops()[2]->GetCharPos(), -1);
}

TEST_F(QvmtxRenderer, ResetMakesNewImagesOfTheNewSize) {
  TBuffer picture(30, 20, Qt::red);
  TRenderer renderer(picture);
  renderer->SetDropCount(3);
  renderer->AddString(u"kept");
  // Kept for comparing the address alone; the image behind it need not exist after Reset.
  QImage* old_background = renderer->GetBackgroundBitmap();
  TBuffer next(50, 40, Qt::green);
  const MtxSurface surface = next.Surface();
  renderer->Reset(99, &surface);
  EXPECT_NE(renderer->GetBackgroundBitmap(), old_background);
  EXPECT_EQ(renderer->GetBackgroundBitmap()->size(), QSize(50, 40));
  // The last pixel in the far corner shows that the copy covers the new size and not just the old
  // 30 by 20.
  EXPECT_EQ(renderer->GetBackgroundBitmap()->pixelColor(49, 39), QColor(Qt::green));
  EXPECT_EQ(renderer->ClientSize(), QSize(50, 40));
  EXPECT_EQ(renderer->GetWindow(), 99u);
  EXPECT_EQ(renderer->GetDropCount(), 3u);
  // The default text and the added one: Reset replaces the window and the images but keeps the
  // drops and texts.
  EXPECT_EQ(renderer->GetStringCount(), 2u);
}

TEST_F(QvmtxRenderer, CopyFromTakesEverySettingButTheColourTransform) {
  TBuffer picture(30, 20, Qt::red);
  TRenderer source(picture);
  source->SetGlyphs(u"pq", 2);
  const char16_t* texts[] = {u"one", u"two"};
  source->SetStrings(texts, 2);
  source->SetDropCount(3);
  source->GetDrops()[1]->SetActive(true);
  source->GetDrops()[1]->SetY(17);
  source->SetHeadColor(1, 2, 3, 4);
  source->SetRasterMode(2);
  source->SetFixedEraseDistance(7);
  // The scale differs from the default 1.0, so the check below can tell whether it was copied.
  const double scale = 3.0;
  source->SetGreenScale(&scale);

  TBuffer other(10, 10);
  TRenderer copy(other);
  EXPECT_EQ(copy->CopyFrom(source.object), copy.object);
  EXPECT_EQ(std::u16string(copy->GetGlyphs(), copy->GetGlyphCount()), u"pq");
  ASSERT_EQ(copy->GetStringCount(), 2u);
  EXPECT_EQ(std::u16string(copy->GetString(1)), u"two");
  ASSERT_EQ(copy->GetDropCount(), 3u);
  EXPECT_TRUE(copy->GetDrops()[1]->IsActive());
  EXPECT_EQ(copy->GetDrops()[1]->GetY(), 17);
  // The drops are copied with their state, not shared, so each renderer can move its own.
  EXPECT_NE(copy->GetDrops()[1], source->GetDrops()[1]);
  std::uint8_t r, g, b, a;
  copy->GetHeadColor(&r, &g, &b, &a);
  EXPECT_EQ((std::vector<int>{r, g, b, a}), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(copy->GetRasterMode(), 2);
  EXPECT_EQ(copy->GetFixedEraseDistance(), 7u);
  EXPECT_DOUBLE_EQ(copy->GetGreenScale(), 1.0);
  EXPECT_EQ(copy->GetBackgroundBitmap()->size(), QSize(30, 20));
  // The copy began with a picture of 10 by 10 pixels and now holds the source's red one.
  EXPECT_EQ(copy->GetBackgroundBitmap()->pixelColor(0, 0), QColor(Qt::red));
  EXPECT_NE(copy->GetFont(), source->GetFont());
}

TEST_F(QvmtxRenderer, ReferencesAreCountedAndTheLastReleaseEndsTheRenderer) {
  TBuffer picture(40, 40);
  auto* renderer = new MtxRenderer(1, picture.Surface(), Seeded(3));
  // A new object starts at zero references, so this first AddRef is what gives the test ownership.
  EXPECT_EQ(renderer->AddRef(), 1u);
  IUnknown* unknown = nullptr;
  ASSERT_EQ(renderer->QueryInterface(IUnknown::kIID, reinterpret_cast<void**>(&unknown)), S_OK);
  // The query has to answer the IUnknown reached through IMtxRenderer, since COM compares objects
  // by that pointer.
  EXPECT_EQ(unknown, static_cast<IUnknown*>(static_cast<IMtxRenderer*>(renderer)));
  // A value other than null shows that the failed query itself clears the result.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(renderer->QueryInterface(IMtxDrop::kIID, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  // The successful query added a reference, so one is left after this release and the renderer
  // lives on.
  EXPECT_EQ(unknown->Release(), 1u);
  TBuffer target(40, 40);
  const MtxSurface surface = target.Surface();
  for (int frame = 0; frame < 30; ++frame) renderer->Render(&surface);
  IMtxDrop* loose = renderer->CreateDrop();
  // CreateDrop hands out a drop without a reference, and the renderer does not list it. The caller
  // has to take one and release it to end the drop.
  EXPECT_EQ(loose->AddRef(), 1u);
  EXPECT_EQ(loose->Release(), 0u);     // ended by its release
  EXPECT_EQ(renderer->Release(), 0u);  // drops, images and fonts go with it (the sanitizer build checks)
}

// --- The library's entry points ---------------------------------------------------------------

class QvmtxLibrary : public ::testing::Test {
protected:
  void SetUp() override {
    // The library draws with Qt inside this process, so the application object has to exist before
    // its entry points are called.
    testing_support::GuiApplication();
    handle_ = ::dlopen(QV_QVMTX_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << ::dlerror();
    initialize_ = reinterpret_cast<TInitializeMTX>(::dlsym(handle_, "InitializeMTX"));
    clear_ = reinterpret_cast<TClearMTXStrings>(::dlsym(handle_, "ClearMTXStrings"));
    add_ = reinterpret_cast<TAddMTXString>(::dlsym(handle_, "AddMTXString"));
    render_ = reinterpret_cast<TRenderMTX>(::dlsym(handle_, "RenderMTX"));
    // The tests call these pointers without further checks, so a single missing entry point ends
    // the test here.
    ASSERT_TRUE(initialize_ && clear_ && add_ && render_);
  }
  void TearDown() override {
    if (handle_) ::dlclose(handle_);
  }

  void* handle_ = nullptr;
  TInitializeMTX initialize_ = nullptr;
  TClearMTXStrings clear_ = nullptr;
  TAddMTXString add_ = nullptr;
  TRenderMTX render_ = nullptr;
};

TEST_F(QvmtxLibrary, TheEntryPointsDriveOneRendererOverTheCallersBuffer) {
  TBuffer buffer(120, 90, QColor(255, 255, 255));
  IUnknown* object = nullptr;
  // Success is the value 1 and not S_OK, so a caller must not compare it with zero. The object
  // arrives with one reference that belongs to the caller.
  ASSERT_EQ(initialize_(7, buffer.Surface().pixels, 120, 90, &object), 1);
  ASSERT_NE(object, nullptr);
  IMtxRenderer* renderer = nullptr;
  ASSERT_EQ(object->QueryInterface(IMtxRenderer::kIID, reinterpret_cast<void**>(&renderer)), S_OK);
  // The query's reference is given back at once. The renderer pointer stays usable for as long as
  // object holds its own.
  EXPECT_EQ(renderer->Release(), 1u) << "the caller's reference is the only one";
  EXPECT_EQ(renderer->GetBackgroundBitmap()->size(), QSize(120, 90));

  EXPECT_EQ(clear_(object), S_OK);
  EXPECT_EQ(renderer->GetStringCount(), 0u);
  EXPECT_EQ(add_(object, u"Quorvia has you"), S_OK);
  // A null text is accepted without an error and adds nothing, so the count below is still one.
  EXPECT_EQ(add_(object, nullptr), S_OK);
  ASSERT_EQ(renderer->GetStringCount(), 1u);
  EXPECT_EQ(std::u16string(renderer->GetString(0)), u"Quorvia has you");

  const QImage before = buffer.image.copy();
  // Rendering gets just the pixels; width and height are those given to InitializeMTX, so the
  // buffer has to have the same layout.
  for (int frame = 0; frame < 20; ++frame) EXPECT_EQ(render_(object, buffer.Surface().pixels), 1);
  EXPECT_NE(buffer.image, before);
  EXPECT_EQ(renderer->GetActiveDropCount(), 20u);
  // The last reference ends the renderer, so neither object nor renderer may be used after this.
  EXPECT_EQ(object->Release(), 0u);
}

TEST_F(QvmtxLibrary, AnObjectThatIsNoRendererGetsTheQueryFailureAndNothingIsDrawn) {
  MtxDrop* drop = new MtxDrop;
  // Holds the drop through the calls, in which a reference may be taken and released again.
  ComPtr<MtxDrop> held(drop);
  TBuffer buffer(20, 20, Qt::white);
  const QImage before = buffer.image.copy();
  EXPECT_EQ(render_(drop, buffer.Surface().pixels), E_NOINTERFACE);
  EXPECT_EQ(add_(drop, u"x"), E_NOINTERFACE);
  EXPECT_EQ(clear_(drop), E_NOINTERFACE);
  // Null is told apart from an object of the wrong kind, which gets E_NOINTERFACE.
  EXPECT_EQ(render_(nullptr, buffer.Surface().pixels), E_POINTER);
  EXPECT_EQ(buffer.image, before);
  // A non-null start value shows that the failing call sets the result to null, so a caller does
  // not go on with a stray pointer.
  IUnknown* object = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(initialize_(1, nullptr, 20, 20, &object), E_POINTER);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(initialize_(1, buffer.Surface().pixels, -1, 20, &object), E_INVALIDARG);
  // With no place for the result, the call has to fail before it writes through the pointer.
  EXPECT_EQ(initialize_(1, buffer.Surface().pixels, 20, 20, nullptr), E_POINTER);
}

}  // namespace
}  // namespace qv
