#pragma once
// The falling-text renderer: columns of characters ("drops") fall over a background picture,
// each drop's head drawn in a bright colour and the cell above it redrawn in a darker trail
// colour; a fixed and a random number of rows behind the head the trail is erased again. A drop
// may spell one of a list of texts (the SpecialStrings) in a font and colours of their own.
//
// Drawing goes to pixel surfaces: the caller's 32-bit RGBA buffer is the target, and the
// renderer keeps three images of the background picture's size (the background, a scratch
// "temp space" and the "back" image in which cells are combined). A window is an identity only;
// its client size is the size of the picture the renderer was made or reset with.
//
// The renderer and its drops are counted objects of the object layer; nothing registers them,
// they come only from InitializeMTX and from the renderer itself. All calls for one renderer
// come from one thread.

#include <QFont>
#include <QImage>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/com/unknown.h"

namespace qv {

// A pixel surface in 32-bit RGBA byte order (R, G, B, A), `stride` bytes per line.
struct MtxSurface {
  std::uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

// The description of a font the renderer reads: face, pixel height (its absolute value), width,
// weight (100..900, 0 for normal), italic and character set.
struct MtxLogFont {
  std::u16string face;
  std::int32_t height = 0;
  std::int32_t width = 0;
  std::int32_t weight = 0;
  std::uint8_t italic = 0;
  std::uint8_t charset = 0;
};

// A font of the renderer. When the face does not resolve to a font of that family, the font is
// the system's fixed font at the same height and Fallback() is true; plain glyphs of a fallback
// main font are codes 1..254 drawn as the characters of code page 437.
class MtxFont {
public:
  explicit MtxFont(MtxLogFont log_font);
  const MtxLogFont& LogFont() const { return log_font_; }
  const QFont& Font() const { return font_; }
  bool Fallback() const { return fallback_; }

private:
  MtxLogFont log_font_;
  QFont font_;
  bool fallback_ = false;
};

// The character code page 437 shows for `code` (0..255); 0 has none.
char16_t Cp437Character(std::uint8_t code);

// A colour: the four bytes and the colour reference red + green × 256 + blue × 65536.
struct MtxColor {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 0;
  std::uint32_t ref = 0;

  void Set(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    red = r;
    green = g;
    blue = b;
    alpha = a;
    ref = r + g * 256u + b * 65536u;
  }
};

// One character cell to draw; character 0 draws nothing (a random pick from an empty glyph set).
struct MtxCell {
  char16_t character = 0;
  const MtxFont* font = nullptr;
  std::uint32_t color = 0;
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  std::int32_t text_x = 0, text_y = 0;
  bool special_string = false;
};

struct MtxRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const MtxRect&, const MtxRect&) = default;
};

struct IMtxDrop : IUnknown {
  static constexpr GUID kIID = MakeGuid("{4A7828EC-6D9A-43A0-8B27-A7964A8B7FC4}");

  // Reads the nine state fields of `source` through its getters; returns this drop.
  virtual IMtxDrop* CopyFrom(IMtxDrop* source) = 0;
  virtual IMtxDrop* Assign(IMtxDrop* source) = 0;
  virtual void SetX(std::int32_t x) = 0;
  virtual std::int32_t GetX() = 0;
  virtual void SetY(std::int32_t y) = 0;
  virtual std::int32_t GetY() = 0;
  virtual void SetDelay(std::int32_t delay) = 0;
  virtual std::int32_t GetDelay() = 0;
  virtual void SetDepth(std::int32_t depth) = 0;
  virtual std::int32_t GetDepth() = 0;
  virtual void SetActive(bool active) = 0;
  virtual bool IsActive() = 0;
  virtual void SetSpecialString(bool special) = 0;
  virtual bool IsSpecialString() = 0;
  virtual void SetStringIndex(std::uint32_t index) = 0;
  virtual std::uint32_t GetStringIndex() = 0;
  virtual void SetCharPos(std::int32_t position) = 0;
  virtual std::int32_t GetCharPos() = 0;
  virtual void SetDirty(bool dirty) = 0;
  virtual bool IsDirty() = 0;

protected:
  ~IMtxDrop() = default;
};

// The renderer's interface, in slot order. Colours pass as four bytes; the background image
// and the background "device context" are the same image.
struct IMtxRenderer : IUnknown {
  static constexpr GUID kIID = MakeGuid("{D2D4AB42-E634-4D4C-B59B-F7A34DC9522F}");

  // Takes over every setting, the texts, the glyphs, the drops and the background of `source`
  // (not its colour transform); returns this renderer.
  virtual IMtxRenderer* CopyFrom(IMtxRenderer* source) = 0;
  // One frame: start a drop, move the drops, draw the moved ones onto `target`; returns 1.
  virtual std::int32_t Render(const MtxSurface* target) = 0;
  // New images at the size of `picture`, filled from it; settings, texts and drops stay.
  virtual void Reset(std::uint64_t window, const MtxSurface* picture) = 0;
  virtual void SetHeadColor(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) = 0;
  virtual void GetHeadColor(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::uint8_t* a) = 0;
  virtual void SetTrailColor(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) = 0;
  virtual void GetTrailColor(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::uint8_t* a) = 0;
  virtual void SetBackgroundColor(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) = 0;
  virtual void GetBackgroundColor(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::uint8_t* a) = 0;
  virtual void SetDirectDraw(const std::int32_t* direct) = 0;
  virtual std::int32_t GetDirectDraw() = 0;
  virtual void SetRasterMode(std::int32_t mode) = 0;
  virtual std::int32_t GetRasterMode() = 0;
  // An own copy of `font`; null leaves the renderer without a main font (measurements stay).
  virtual void SetFont(const MtxFont* font) = 0;
  virtual void SetFontIndirect(const MtxLogFont* log_font) = 0;
  virtual const MtxFont* GetFont() = 0;
  // Copies `picture` at its own size to the top left corner of the background image.
  virtual void PaintBackground(const MtxSurface* picture) = 0;
  // Puts `image` in place of the background image; the renderer owns `image` from now on and
  // the caller the previous image returned.
  virtual QImage* SwapBackgroundBitmap(QImage* image) = 0;
  virtual QImage* GetBackgroundBitmap() = 0;
  virtual QImage* GetBackgroundDC() = 0;
  virtual void SetDropCount(std::uint32_t count) = 0;
  virtual std::uint32_t GetDropCount() = 0;
  virtual void SetDepthLevels(std::uint32_t levels) = 0;
  virtual std::uint32_t GetDepthLevels() = 0;
  virtual void SetFixedErase(bool on) = 0;
  virtual bool GetFixedErase() = 0;
  virtual void SetFixedEraseDistance(std::uint32_t rows) = 0;
  virtual std::uint32_t GetFixedEraseDistance() = 0;
  virtual void SetRandomErase(bool on) = 0;
  virtual bool GetRandomErase() = 0;
  virtual void SetRandomEraseMin(std::uint32_t rows) = 0;
  virtual std::uint32_t GetRandomEraseMin() = 0;
  virtual void SetRandomEraseRange(std::uint32_t rows) = 0;
  virtual std::uint32_t GetRandomEraseRange() = 0;
  // Stored within 0..1.
  virtual void SetSpecialStringProbability(float probability) = 0;
  virtual float GetSpecialStringProbability() = 0;
  virtual void SetSpecialStringHeadColor(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) = 0;
  virtual void GetSpecialStringHeadColor(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::uint8_t* a) = 0;
  virtual void SetSpecialStringTrailColor(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) = 0;
  virtual void GetSpecialStringTrailColor(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::uint8_t* a) = 0;
  virtual void SetSpecialStringBackgroundColor(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) = 0;
  virtual void GetSpecialStringBackgroundColor(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::uint8_t* a) = 0;
  virtual void SetSpecialStringFont(const MtxFont* font) = 0;
  virtual void SetSpecialStringFontIndirect(const MtxLogFont* log_font) = 0;
  virtual const MtxFont* GetSpecialStringFont() = 0;
  // Texts are zero-ended UTF-16; a null text adds or removes nothing.
  virtual void AddString(const char16_t* text) = 0;
  // Removes the first text equal to `text`.
  virtual void RemoveString(const char16_t* text) = 0;
  virtual void ClearStrings() = 0;
  virtual void SetStrings(const char16_t* const* texts, std::uint32_t count) = 0;
  // Null when `index` is not below the count.
  virtual const char16_t* GetString(std::uint32_t index) = 0;
  virtual std::uint32_t GetStringCount() = 0;
  // Each setter returns the previous value.
  virtual double SetRedScale(const double* value) = 0;
  virtual double GetRedScale() = 0;
  virtual double SetRedOffset(const double* value) = 0;
  virtual double GetRedOffset() = 0;
  virtual double SetGreenScale(const double* value) = 0;
  virtual double GetGreenScale() = 0;
  virtual double SetGreenOffset(const double* value) = 0;
  virtual double GetGreenOffset() = 0;
  virtual double SetBlueScale(const double* value) = 0;
  virtual double GetBlueScale() = 0;
  virtual double SetBlueOffset(const double* value) = 0;
  virtual double GetBlueOffset() = 0;
  virtual double SetAlphaScale(const double* value) = 0;
  virtual double GetAlphaScale() = 0;
  virtual double SetAlphaOffset(const double* value) = 0;
  virtual double GetAlphaOffset() = 0;
  // Measures the main font again.
  virtual void SetWindow(std::uint64_t window) = 0;
  virtual std::uint64_t GetWindow() = 0;
  virtual void AddGlyph(std::uint32_t glyph) = 0;
  // Removes the first equal glyph.
  virtual void RemoveGlyph(std::uint32_t glyph) = 0;
  virtual void ClearGlyphs() = 0;
  virtual void SetGlyphs(const char16_t* glyphs, std::uint32_t count) = 0;
  virtual char16_t* GetGlyphs() = 0;
  virtual char16_t* GetGlyphBuffer() = 0;
  virtual std::uint32_t GetGlyphCount() = 0;
  virtual std::uint32_t GetActiveDropCount() = 0;
  // The pool: GetDropCount() entries.
  virtual IMtxDrop** GetDrops() = 0;
  virtual IMtxDrop** GetDropBuffer() = 0;
  // New drops with a reference count of 0.
  virtual IMtxDrop* CreateDropCopy(IMtxDrop* source) = 0;
  virtual IMtxDrop* CreateDrop() = 0;

protected:
  ~IMtxRenderer() = default;
};

class MtxDrop final : public IMtxDrop {
public:
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;

  IMtxDrop* CopyFrom(IMtxDrop* source) override;
  IMtxDrop* Assign(IMtxDrop* source) override { return CopyFrom(source); }
  void SetX(std::int32_t x) override { x_ = x; }
  std::int32_t GetX() override { return x_; }
  void SetY(std::int32_t y) override { y_ = y; }
  std::int32_t GetY() override { return y_; }
  void SetDelay(std::int32_t delay) override { delay_ = delay; }
  std::int32_t GetDelay() override { return delay_; }
  void SetDepth(std::int32_t depth) override { depth_ = depth; }
  std::int32_t GetDepth() override { return depth_; }
  void SetActive(bool active) override { active_ = active; }
  bool IsActive() override { return active_; }
  void SetSpecialString(bool special) override { special_ = special; }
  bool IsSpecialString() override { return special_; }
  void SetStringIndex(std::uint32_t index) override { string_index_ = index; }
  std::uint32_t GetStringIndex() override { return string_index_; }
  void SetCharPos(std::int32_t position) override { char_pos_ = position; }
  std::int32_t GetCharPos() override { return char_pos_; }
  void SetDirty(bool dirty) override { dirty_ = dirty; }
  bool IsDirty() override { return dirty_; }

  ~MtxDrop() = default;

private:
  std::int32_t x_ = 0, y_ = 0, delay_ = 0, depth_ = 0;
  bool active_ = false, special_ = false;
  std::uint32_t string_index_ = 0;
  std::int32_t char_pos_ = -1;
  bool dirty_ = true;
  ULONG refs_ = 0;
};

class MtxRenderer final : public IMtxRenderer {
public:
  // Values 0..32767, as the C library's rand gives them.
  using TRandom = std::function<int()>;

  // A renderer for `window` over `picture` with the defaults, reference count 0. Without
  // `random` the C library's generator is used, seeded with the time.
  MtxRenderer(std::uint64_t window, const MtxSurface& picture, TRandom random = nullptr);
  ~MtxRenderer();

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;

  IMtxRenderer* CopyFrom(IMtxRenderer* source) override;
  std::int32_t Render(const MtxSurface* target) override;
  void Reset(std::uint64_t window, const MtxSurface* picture) override;
  void SetHeadColor(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) override;
  void GetHeadColor(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::uint8_t* a) override;
  void SetTrailColor(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) override;
  void GetTrailColor(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::uint8_t* a) override;
  void SetBackgroundColor(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) override;
  void GetBackgroundColor(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::uint8_t* a) override;
  void SetDirectDraw(const std::int32_t* direct) override;
  std::int32_t GetDirectDraw() override { return direct_draw_; }
  void SetRasterMode(std::int32_t mode) override { raster_mode_ = mode; }
  std::int32_t GetRasterMode() override { return raster_mode_; }
  void SetFont(const MtxFont* font) override;
  void SetFontIndirect(const MtxLogFont* log_font) override;
  const MtxFont* GetFont() override { return font_.get(); }
  void PaintBackground(const MtxSurface* picture) override;
  QImage* SwapBackgroundBitmap(QImage* image) override;
  QImage* GetBackgroundBitmap() override { return bg_.get(); }
  QImage* GetBackgroundDC() override { return bg_.get(); }
  void SetDropCount(std::uint32_t count) override;
  std::uint32_t GetDropCount() override { return drop_count_; }
  void SetDepthLevels(std::uint32_t levels) override { depth_levels_ = levels; }
  std::uint32_t GetDepthLevels() override { return depth_levels_; }
  void SetFixedErase(bool on) override { fixed_erase_ = on; }
  bool GetFixedErase() override { return fixed_erase_; }
  void SetFixedEraseDistance(std::uint32_t rows) override { fixed_erase_distance_ = rows; }
  std::uint32_t GetFixedEraseDistance() override { return fixed_erase_distance_; }
  void SetRandomErase(bool on) override { random_erase_ = on; }
  bool GetRandomErase() override { return random_erase_; }
  void SetRandomEraseMin(std::uint32_t rows) override { random_erase_min_ = rows; }
  std::uint32_t GetRandomEraseMin() override { return random_erase_min_; }
  void SetRandomEraseRange(std::uint32_t rows) override { random_erase_range_ = rows; }
  std::uint32_t GetRandomEraseRange() override { return random_erase_range_; }
  void SetSpecialStringProbability(float probability) override;
  float GetSpecialStringProbability() override { return ss_probability_; }
  void SetSpecialStringHeadColor(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) override;
  void GetSpecialStringHeadColor(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::uint8_t* a) override;
  void SetSpecialStringTrailColor(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) override;
  void GetSpecialStringTrailColor(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::uint8_t* a) override;
  void SetSpecialStringBackgroundColor(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) override;
  void GetSpecialStringBackgroundColor(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::uint8_t* a) override;
  void SetSpecialStringFont(const MtxFont* font) override;
  void SetSpecialStringFontIndirect(const MtxLogFont* log_font) override;
  const MtxFont* GetSpecialStringFont() override { return ss_font_.get(); }
  void AddString(const char16_t* text) override;
  void RemoveString(const char16_t* text) override;
  void ClearStrings() override;
  void SetStrings(const char16_t* const* texts, std::uint32_t count) override;
  const char16_t* GetString(std::uint32_t index) override;
  std::uint32_t GetStringCount() override { return static_cast<std::uint32_t>(strings_.size()); }
  double SetRedScale(const double* value) override { return SetTransform(0, value); }
  double GetRedScale() override { return transform_[0]; }
  double SetRedOffset(const double* value) override { return SetTransform(1, value); }
  double GetRedOffset() override { return transform_[1]; }
  double SetGreenScale(const double* value) override { return SetTransform(2, value); }
  double GetGreenScale() override { return transform_[2]; }
  double SetGreenOffset(const double* value) override { return SetTransform(3, value); }
  double GetGreenOffset() override { return transform_[3]; }
  double SetBlueScale(const double* value) override { return SetTransform(4, value); }
  double GetBlueScale() override { return transform_[4]; }
  double SetBlueOffset(const double* value) override { return SetTransform(5, value); }
  double GetBlueOffset() override { return transform_[5]; }
  double SetAlphaScale(const double* value) override { return SetTransform(6, value); }
  double GetAlphaScale() override { return transform_[6]; }
  double SetAlphaOffset(const double* value) override { return SetTransform(7, value); }
  double GetAlphaOffset() override { return transform_[7]; }
  void SetWindow(std::uint64_t window) override;
  std::uint64_t GetWindow() override { return window_; }
  void AddGlyph(std::uint32_t glyph) override { glyphs_.push_back(static_cast<char16_t>(glyph)); }
  void RemoveGlyph(std::uint32_t glyph) override;
  void ClearGlyphs() override;
  void SetGlyphs(const char16_t* glyphs, std::uint32_t count) override;
  char16_t* GetGlyphs() override { return glyphs_.data(); }
  char16_t* GetGlyphBuffer() override { return glyphs_.data(); }
  std::uint32_t GetGlyphCount() override { return static_cast<std::uint32_t>(glyphs_.size()); }
  std::uint32_t GetActiveDropCount() override { return active_count_; }
  IMtxDrop** GetDrops() override { return drops_.data(); }
  IMtxDrop** GetDropBuffer() override { return drops_.data(); }
  IMtxDrop* CreateDropCopy(IMtxDrop* source) override;
  IMtxDrop* CreateDrop() override;

  // The three steps of a frame.
  void SpawnDrops();
  void AdvanceDrops();
  void DrawDrops(const MtxSurface& target);
  // The head and the trail cell of `drop` as the next frame draws them.
  std::pair<MtxCell, MtxCell> MakeCells(IMtxDrop* drop);
  // The cell `rows` rows above the head of `drop`, one pixel wider than a cell.
  MtxRect CellRectAbove(IMtxDrop* drop, std::uint32_t rows);
  // A colour reference darkened for `depth` and put through the colour transform.
  std::uint32_t DepthColor(const MtxColor& color, std::int32_t depth) const;

  std::uint32_t FontHeight() const { return font_height_; }
  std::uint32_t FontWidth() const { return font_width_; }
  std::uint32_t SpecialStringFontHeight() const { return ss_font_height_; }
  std::uint32_t SpecialStringFontWidth() const { return ss_font_width_; }
  // The client size of the window: the size of the picture of creation or the last reset.
  QSize ClientSize() const { return client_size_; }
  ULONG RefCount() const { return refs_; }

private:
  double SetTransform(int index, const double* value);
  void MeasureFont();
  void MeasureSpecialStringFont();
  void MakeImages(QSize size);
  void CopyIntoBackground(const QImage& picture);
  std::uint32_t CellWidth() const { return std::max(font_width_, ss_font_width_); }
  std::uint32_t CellHeight() const { return std::max(font_height_, ss_font_height_); }
  char16_t RandomGlyph();
  std::u16string_view StringOf(IMtxDrop* drop) const;

  std::vector<char16_t> glyphs_;
  std::uint32_t drop_count_ = 0;
  std::uint32_t depth_levels_ = 0;
  bool fixed_erase_ = false;
  std::uint32_t fixed_erase_distance_ = 0;
  bool random_erase_ = false;
  std::uint32_t random_erase_min_ = 0;
  std::uint32_t random_erase_range_ = 0;
  std::vector<IMtxDrop*> drops_;
  std::uint32_t active_count_ = 0;
  MtxColor head_color_, trail_color_, background_color_;
  std::unique_ptr<MtxFont> font_;
  std::uint32_t font_height_ = 0, font_width_ = 0;
  std::unique_ptr<QImage> bg_, temp_, back_;
  std::uint64_t window_ = 0;
  QSize client_size_;
  std::int32_t direct_draw_ = 0;
  std::int32_t raster_mode_ = 0;
  float ss_probability_ = 0.1f;
  MtxColor ss_head_color_, ss_trail_color_, ss_background_color_;
  std::unique_ptr<MtxFont> ss_font_;
  std::vector<std::u16string> strings_;
  std::uint32_t ss_font_height_ = 0, ss_font_width_ = 0;
  double transform_[8] = {1.0, 0.0, 1.0, 0.0, 1.0, 0.0, 1.0, 0.0};
  ULONG refs_ = 0;
  TRandom random_;
};

}  // namespace qv
