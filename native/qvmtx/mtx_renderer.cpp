/*
 * Simulates falling columns of glyphs and draws them on a caller's RGBA surface. Each Render
 * starts at most one idle drop, retires drops that are far enough below the bottom edge, moves the
 * active ones and redraws the cells of drops that moved. Nothing clears the target between frames:
 * a trail is what earlier frames left there, until an erase cell some rows behind the drop removes
 * it. Movement, drawing and erasing all work from the same measured font heights, so they must
 * agree on how tall each row was.
 */
#include "native/qvmtx/mtx_renderer.h"

#include <dlfcn.h>

#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>

namespace qv {
namespace {

constexpr char16_t kDefaultGlyphs[] = u"1234567890ABCDEFGHIJKLMNOPQRSUTVWXYZabcd";
constexpr char16_t kDefaultString[] = u"Quorvia has you";
constexpr int kRandMax = 32767;

// The characters code page 437 shows for its 256 codes, as the OEM font drew them.
constexpr char16_t kCp437[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A,
    0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190,
    0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029,
    0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045,
    0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061,
    0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D,
    0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C,
    0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564,
    0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

MtxLogFont DefaultMainFont() {
  MtxLogFont font;
  font.face = u"Matrix Code Font";
  font.height = 9;
  font.weight = 400;
  font.charset = 1;
  return font;
}

MtxLogFont DefaultSpecialStringFont() {
  MtxLogFont font;
  font.face = u"Terminal";
  font.height = 10;
  font.weight = 400;
  font.charset = 1;
  return font;
}

// The sign of the height is dropped, so 9 and -9 both give 9 pixels, while 0 keeps the size the
// font already has. A weight of 0 or less likewise leaves the weight alone.
void ApplyLogFont(QFont& font, const MtxLogFont& log_font) {
  if (log_font.height != 0) font.setPixelSize(std::max(1, std::abs(log_font.height)));
  if (log_font.weight > 0) font.setWeight(static_cast<QFont::Weight>(std::clamp(log_font.weight, 1, 1000)));
  font.setItalic(log_font.italic != 0);
}

// The font file of the default face, registered once from this library's own folder: a
// relative name would load whatever file of that name the working folder holds.
void RegisterFontFile() {
  // The static initialiser runs its lambda once per process. It yields true even when the file is
  // missing, so a failed lookup is not retried; MtxFont then notices that the face did not resolve
  // and falls back.
  static const bool registered = [] {
    Dl_info info{};
    // dladdr names the binary that contains this very function, which gives the library's folder
    // whatever the host program or its working folder is.
    if (::dladdr(reinterpret_cast<const void*>(&RegisterFontFile), &info) && info.dli_fname) {
      const QString folder = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
      const QString file = folder + "/MCF.ttf";
      if (QFileInfo::exists(file)) QFontDatabase::addApplicationFont(file);
    }
    return true;
  }();
  (void)registered;
}

// Null pointers are skipped, so a caller may ask for just some of the channels.
void GetColor(const MtxColor& color, std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::uint8_t* a) {
  if (r) *r = color.red;
  if (g) *g = color.green;
  if (b) *b = color.blue;
  if (a) *a = color.alpha;
}

// Red sits in the low byte, the order DepthColor packs. For example 0x00C000 is green 192 with no
// red or blue.
QColor ColorOf(std::uint32_t ref) { return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF); }

// Right and bottom are exclusive edges here, while QRect takes a width and a height: left 10,
// right 20 covers the ten columns 10 to 19.
QRect RectOf(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  return QRect(left, top, right - left, bottom - top);
}

// Wraps the caller's pixels without copying them: painting on the result writes straight into the
// surface, and the image must not outlive it. No pixels or an empty size gives a null image, which
// the users of this function test for. A stride of 0 or less means tightly packed rows of 4 bytes
// a pixel.
QImage SurfaceImage(const MtxSurface& surface) {
  if (!surface.pixels || surface.width <= 0 || surface.height <= 0) return QImage();
  const int stride = surface.stride > 0 ? surface.stride : surface.width * 4;
  return QImage(reinterpret_cast<uchar*>(surface.pixels), surface.width, surface.height, stride,
                QImage::Format_RGBA8888);
}

std::u16string CopyText(const char16_t* text) { return text ? std::u16string(text) : std::u16string(); }

}  // namespace

// The 8-bit parameter keeps the index inside the 256 entries.
char16_t Cp437Character(std::uint8_t code) { return kCp437[code]; }

MtxFont::MtxFont(MtxLogFont log_font) : log_font_(std::move(log_font)) {
  const QString face = QString::fromStdU16String(log_font_.face);
  font_ = QFont(face);
  ApplyLogFont(font_, log_font_);
  // Without merging, characters the face lacks are not borrowed from other families.
  font_.setStyleStrategy(QFont::NoFontMerging);
  // Qt silently substitutes another family when the requested one is absent, so the family it
  // really resolved is compared with the request. A mismatch selects the system's fixed font and
  // sets fallback_, which DrawCharacter reads to translate plain glyph codes.
  if (face.isEmpty() || QFontInfo(font_).family().compare(face, Qt::CaseInsensitive) != 0) {
    fallback_ = true;
    font_ = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The size, weight and slant went to the font object just replaced, so they are applied again.
    ApplyLogFont(font_, log_font_);
  }
}

// --- Drops ------------------------------------------------------------------------------------

HRESULT MtxDrop::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IUnknown::kIID || iid == IMtxDrop::kIID) {
    *object = static_cast<IMtxDrop*>(this);
    // The caller receives its own reference and has to Release it.
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG MtxDrop::Release() {
  // The test keeps the count from wrapping below zero. Reaching zero deletes the object, so it
  // must not be touched after that.
  if (refs_ > 0) --refs_;
  if (refs_ == 0) {
    delete this;
    return 0;
  }
  return refs_;
}

// Copies the state through the interface and leaves this drop's reference count alone. A null
// source or the drop itself changes nothing.
IMtxDrop* MtxDrop::CopyFrom(IMtxDrop* source) {
  if (!source || source == this) return this;
  x_ = source->GetX();
  y_ = source->GetY();
  delay_ = source->GetDelay();
  depth_ = source->GetDepth();
  active_ = source->IsActive();
  special_ = source->IsSpecialString();
  string_index_ = source->GetStringIndex();
  char_pos_ = source->GetCharPos();
  dirty_ = source->IsDirty();
  return this;
}

// --- The renderer: life and settings -----------------------------------------------------------

MtxRenderer::MtxRenderer(std::uint64_t window, const MtxSurface& picture, TRandom random)
    : window_(window), random_(std::move(random)) {
  // Without a source from the caller, the C library's generator is seeded from the clock. A source
  // that is passed in has to give 0 to 32767 too, because the scaling in the frame code divides by
  // kRandMax.
  if (!random_) {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // This C library's rand reaches 2^31 − 1: its high bits make the 0..32767 the drops expect.
    random_ = [] { return (std::rand() >> 16) & kRandMax; };
  }
  strings_.emplace_back(kDefaultString);
  // This has to come before the default main font is built, or its face could not resolve and the
  // renderer would start in fallback.
  RegisterFontFile();
  font_ = std::make_unique<MtxFont>(DefaultMainFont());
  if (!font_->Fallback()) {
    // The last array element is the terminating zero and is left out, since glyph 0 means an empty
    // cell.
    glyphs_.assign(std::begin(kDefaultGlyphs), std::end(kDefaultGlyphs) - 1);
  } else {
    // In fallback the glyphs are code page 437 codes, not Unicode characters; DrawCharacter maps
    // them through Cp437Character when it draws.
    for (char16_t code = 1; code <= 254; ++code) glyphs_.push_back(code);
  }
  ss_font_ = std::make_unique<MtxFont>(DefaultSpecialStringFont());
  MeasureFont();
  MeasureSpecialStringFont();
  head_color_.Set(0, 255, 0, 255);
  trail_color_.Set(0, 128, 0, 255);
  background_color_.Set(0, 0, 0, 0);
  ss_head_color_.Set(240, 240, 10, 255);
  ss_trail_color_.Set(215, 170, 30, 255);
  ss_background_color_.Set(0, 0, 0, 0);
  SetDropCount(1000);
  depth_levels_ = 3;
  fixed_erase_ = true;
  fixed_erase_distance_ = 40;
  random_erase_ = true;
  random_erase_min_ = 10;
  random_erase_range_ = 30;
  raster_mode_ = 1;
  const QImage source = SurfaceImage(picture);
  // A surface that has a size but no pixels still gets images of that size, left black; negative
  // sizes count as zero.
  MakeImages(source.isNull() ? QSize(std::max(0, picture.width), std::max(0, picture.height)) : source.size());
  CopyIntoBackground(source);
}

MtxRenderer::~MtxRenderer() {
  back_.reset();
  temp_.reset();
  bg_.reset();
  font_.reset();
  ss_font_.reset();
  // Pool drops are the renderer's own MtxDrop objects (CreateDrop), freed without Release.
  for (IMtxDrop* drop : drops_) delete static_cast<MtxDrop*>(drop);
}

HRESULT MtxRenderer::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IUnknown::kIID || iid == IMtxRenderer::kIID) {
    *object = static_cast<IMtxRenderer*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG MtxRenderer::Release() {
  // Same counting as for a drop: no wrap below zero, and the renderer deletes itself when the last
  // reference goes.
  if (refs_ > 0) --refs_;
  if (refs_ == 0) {
    delete this;
    return 0;
  }
  return refs_;
}

// Makes the three layers of composited drawing, all of one size so that one rectangle addresses
// the same cell in each: bg_ holds the clean picture, temp_ the glyph being prepared, back_ the
// finished cell. New QImage memory is uninitialised, hence the black fill. client_size_ also sets
// how many columns the drops use and how far they fall.
void MtxRenderer::MakeImages(QSize size) {
  bg_ = std::make_unique<QImage>(size, QImage::Format_RGB32);
  temp_ = std::make_unique<QImage>(size, QImage::Format_RGB32);
  back_ = std::make_unique<QImage>(size, QImage::Format_RGB32);
  for (QImage* image : {bg_.get(), temp_.get(), back_.get()}) image->fill(Qt::black);
  client_size_ = size;
}

void MtxRenderer::CopyIntoBackground(const QImage& picture) {
  // Without a picture or a background image the background stays as it is, which is black after
  // MakeImages.
  if (picture.isNull() || !bg_ || bg_->isNull()) return;
  QPainter painter(bg_.get());
  // The picture replaces the pixels under it instead of blending with them. It lands unscaled at
  // the top left; what lies outside the image is clipped, and what it does not cover keeps its
  // colour.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(0, 0, picture);
}

void MtxRenderer::MeasureFont() {
  // With no font the last measured height and width stay in force, so the drops keep moving at the
  // old row height.
  if (!font_) return;
  const QFontMetrics metrics(font_->Font());
  font_height_ = static_cast<std::uint32_t>(std::max(0, metrics.height()));
  font_width_ = static_cast<std::uint32_t>(std::max(0, metrics.maxWidth()));
}

void MtxRenderer::MeasureSpecialStringFont() {
  if (!ss_font_) return;
  const QFontMetrics metrics(ss_font_->Font());
  ss_font_height_ = static_cast<std::uint32_t>(std::max(0, metrics.height()));
  ss_font_width_ = static_cast<std::uint32_t>(std::max(0, metrics.maxWidth()));
}

IMtxRenderer* MtxRenderer::CopyFrom(IMtxRenderer* source) {
  if (!source || source == this) return this;
  back_.reset();
  temp_.reset();
  bg_.reset();
  font_.reset();
  ss_font_.reset();
  SetWindow(source->GetWindow());
  ss_probability_ = source->GetSpecialStringProbability();
  SetGlyphs(source->GetGlyphs(), source->GetGlyphCount());
  const std::uint32_t strings = source->GetStringCount();
  // Each string is copied into this renderer's own storage, at the same index, because the drops
  // copied further down refer to strings by index.
  strings_.assign(strings, std::u16string());
  for (std::uint32_t i = 0; i < strings; ++i) strings_[i] = CopyText(source->GetString(i));
  depth_levels_ = source->GetDepthLevels();
  fixed_erase_ = source->GetFixedErase();
  fixed_erase_distance_ = source->GetFixedEraseDistance();
  random_erase_ = source->GetRandomErase();
  random_erase_min_ = source->GetRandomEraseMin();
  random_erase_range_ = source->GetRandomEraseRange();
  // The pool is brought to the source's size before its drops are copied one to one. active_count_
  // is taken after that, since SetDropCount lowers it for each active drop it removes, and it has
  // to match the copied active flags.
  SetDropCount(source->GetDropCount());
  IMtxDrop** theirs = source->GetDrops();
  for (std::uint32_t i = 0; i < drop_count_; ++i) drops_[i]->CopyFrom(theirs[i]);
  active_count_ = source->GetActiveDropCount();
  std::uint8_t r, g, b, a;
  source->GetHeadColor(&r, &g, &b, &a);
  SetHeadColor(r, g, b, a);
  source->GetTrailColor(&r, &g, &b, &a);
  SetTrailColor(r, g, b, a);
  source->GetBackgroundColor(&r, &g, &b, &a);
  SetBackgroundColor(r, g, b, a);
  SetFont(source->GetFont());
  const std::int32_t direct = source->GetDirectDraw();
  SetDirectDraw(&direct);
  SetRasterMode(source->GetRasterMode());
  source->GetSpecialStringHeadColor(&r, &g, &b, &a);
  SetSpecialStringHeadColor(r, g, b, a);
  source->GetSpecialStringTrailColor(&r, &g, &b, &a);
  SetSpecialStringTrailColor(r, g, b, a);
  source->GetSpecialStringBackgroundColor(&r, &g, &b, &a);
  SetSpecialStringBackgroundColor(r, g, b, a);
  SetSpecialStringFont(source->GetSpecialStringFont());
  const QImage* picture = source->GetBackgroundBitmap();
  // Fresh layers of the source's size are made and the picture is painted into them, so the two
  // renderers share no image. This also sets client_size_.
  MakeImages(picture ? picture->size() : QSize());
  if (picture) CopyIntoBackground(*picture);
  return this;
}

// The order matters: a drop started in this frame at y 0 can move down one row before it is drawn,
// which puts its trail cell at the top edge. A null target moves the drops without drawing, and
// their dirty marks stay set until a frame with a target. The result is 1 in every case.
std::int32_t MtxRenderer::Render(const MtxSurface* target) {
  SpawnDrops();
  AdvanceDrops();
  if (target) DrawDrops(*target);
  return 1;
}

// Takes a new window and picture but keeps the drops, strings, glyphs and colours. A null picture
// gives a size of zero and with it null layers, so DrawDrops then draws in direct mode only.
void MtxRenderer::Reset(std::uint64_t window, const MtxSurface* picture) {
  back_.reset();
  temp_.reset();
  bg_.reset();
  window_ = window;
  MeasureFont();
  MeasureSpecialStringFont();
  const QImage source = picture ? SurfaceImage(*picture) : QImage();
  QSize size = source.size();
  if (source.isNull() && picture) size = QSize(std::max(0, picture->width), std::max(0, picture->height));
  MakeImages(size);
  CopyIntoBackground(source);
}

void MtxRenderer::SetHeadColor(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  head_color_.Set(r, g, b, a);
}
void MtxRenderer::GetHeadColor(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::uint8_t* a) {
  GetColor(head_color_, r, g, b, a);
}
void MtxRenderer::SetTrailColor(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  trail_color_.Set(r, g, b, a);
}
void MtxRenderer::GetTrailColor(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::uint8_t* a) {
  GetColor(trail_color_, r, g, b, a);
}
// The background brush and pen are the colour itself here: setting it is all it takes.
void MtxRenderer::SetBackgroundColor(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  background_color_.Set(r, g, b, a);
}
void MtxRenderer::GetBackgroundColor(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::uint8_t* a) {
  GetColor(background_color_, r, g, b, a);
}
void MtxRenderer::SetSpecialStringHeadColor(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  ss_head_color_.Set(r, g, b, a);
}
void MtxRenderer::GetSpecialStringHeadColor(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::uint8_t* a) {
  GetColor(ss_head_color_, r, g, b, a);
}
void MtxRenderer::SetSpecialStringTrailColor(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  ss_trail_color_.Set(r, g, b, a);
}
void MtxRenderer::GetSpecialStringTrailColor(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::uint8_t* a) {
  GetColor(ss_trail_color_, r, g, b, a);
}
void MtxRenderer::SetSpecialStringBackgroundColor(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  ss_background_color_.Set(r, g, b, a);
}
void MtxRenderer::GetSpecialStringBackgroundColor(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::uint8_t* a) {
  GetColor(ss_background_color_, r, g, b, a);
}

// A null pointer leaves the mode as it was; any value other than 0 selects direct drawing.
void MtxRenderer::SetDirectDraw(const std::int32_t* direct) {
  if (direct) direct_draw_ = *direct;
}

void MtxRenderer::SetFont(const MtxFont* font) {
  font_.reset();
  // Null removes the main font. Plain cells then carry no font and are drawn with whatever font
  // the painter has.
  if (!font) return;
  font_ = std::make_unique<MtxFont>(font->LogFont());
  MeasureFont();
}

void MtxRenderer::SetFontIndirect(const MtxLogFont* log_font) {
  font_.reset();
  if (!log_font) return;
  font_ = std::make_unique<MtxFont>(*log_font);
  MeasureFont();
}

void MtxRenderer::SetSpecialStringFont(const MtxFont* font) {
  ss_font_.reset();
  if (!font) return;
  ss_font_ = std::make_unique<MtxFont>(font->LogFont());
  MeasureSpecialStringFont();
}

void MtxRenderer::SetSpecialStringFontIndirect(const MtxLogFont* log_font) {
  ss_font_.reset();
  if (!log_font) return;
  ss_font_ = std::make_unique<MtxFont>(*log_font);
  MeasureSpecialStringFont();
}

void MtxRenderer::PaintBackground(const MtxSurface* picture) {
  if (picture) CopyIntoBackground(SurfaceImage(*picture));
}

// Ownership passes both ways: the renderer will delete the image it is given, and the caller now
// owns the one returned. The old image is released from bg_ first, because resetting directly
// would delete it.
QImage* MtxRenderer::SwapBackgroundBitmap(QImage* image) {
  QImage* previous = bg_.release();
  bg_.reset(image);
  return previous;
}

// Keeps drop_count_ equal to the length of drops_, which the loops over the pool rely on.
// Shrinking cuts from the end and takes the active drops among those out of active_count_;
// otherwise SpawnDrops would count drops that are gone and stop starting new ones too early.
// Growing appends fresh drops.
void MtxRenderer::SetDropCount(std::uint32_t count) {
  if (count < drop_count_) {
    for (std::uint32_t i = count; i < drop_count_; ++i) {
      if (drops_[i]->IsActive()) {
        drops_[i]->SetActive(false);
        --active_count_;
      }
      drops_[i]->Release();
      drops_[i] = nullptr;
    }
    drops_.resize(count);
  } else if (count > drop_count_) {
    drops_.reserve(count);
    for (std::uint32_t i = drop_count_; i < count; ++i) drops_.push_back(CreateDrop());
  }
  drop_count_ = count;
}

void MtxRenderer::SetSpecialStringProbability(float probability) {
  ss_probability_ = probability < 0.0f ? 0.0f : probability > 1.0f ? 1.0f : probability;
}

void MtxRenderer::AddString(const char16_t* text) {
  if (text) strings_.emplace_back(text);
}

// Removes the first equal string only, so duplicates need one call each. Later strings move down
// one index, and a drop that holds an index then refers to whatever string now stands there.
void MtxRenderer::RemoveString(const char16_t* text) {
  if (!text) return;
  const std::u16string_view wanted(text);
  for (auto it = strings_.begin(); it != strings_.end(); ++it) {
    if (*it == wanted) {
      strings_.erase(it);
      return;
    }
  }
}

void MtxRenderer::ClearStrings() {
  strings_.clear();
  strings_.shrink_to_fit();
}

void MtxRenderer::SetStrings(const char16_t* const* texts, std::uint32_t count) {
  strings_.clear();
  if (!texts) return;
  // A null entry becomes an empty string, so the other strings keep their indexes.
  for (std::uint32_t i = 0; i < count; ++i) strings_.push_back(CopyText(texts[i]));
}

const char16_t* MtxRenderer::GetString(std::uint32_t index) {
  // The pointer is the renderer's own storage and is valid only until the string list changes.
  return index < strings_.size() ? strings_[index].c_str() : nullptr;
}

// Returns the previous value; a null value only reads. DepthColor uses the entries in pairs of
// factor and offset: 0 and 1 for red, 2 and 3 for green, 4 and 5 for blue.
double MtxRenderer::SetTransform(int index, const double* value) {
  const double previous = transform_[index];
  if (value) transform_[index] = *value;
  return previous;
}

void MtxRenderer::SetWindow(std::uint64_t window) {
  window_ = window;
  MeasureFont();
}

void MtxRenderer::RemoveGlyph(std::uint32_t glyph) {
  const auto it = std::find(glyphs_.begin(), glyphs_.end(), static_cast<char16_t>(glyph));
  if (it != glyphs_.end()) glyphs_.erase(it);
}

void MtxRenderer::ClearGlyphs() {
  glyphs_.clear();
  glyphs_.shrink_to_fit();
}

void MtxRenderer::SetGlyphs(const char16_t* glyphs, std::uint32_t count) {
  // A null pointer empties the set whatever the count says.
  if (!glyphs) count = 0;
  glyphs_.assign(glyphs, glyphs + count);
}

IMtxDrop* MtxRenderer::CreateDropCopy(IMtxDrop* source) {
  // With a null source CopyFrom changes nothing, so the caller gets a drop in its initial state.
  auto* drop = new MtxDrop;
  drop->CopyFrom(source);
  return drop;
}

IMtxDrop* MtxRenderer::CreateDrop() { return new MtxDrop; }

// --- The frame --------------------------------------------------------------------------------

char16_t MtxRenderer::RandomGlyph() {
  // An empty glyph set has nothing to pick: the cell shows nothing.
  if (glyphs_.empty()) return 0;
  const std::uint32_t count = static_cast<std::uint32_t>(glyphs_.size());
  // Scales a draw of 0 to 32767 onto 0 to count - 1. With 254 glyphs a draw of 16384 gives 16384 *
  // 253 / 32767 = 126. The bound on the next line keeps a larger draw from a caller's source
  // inside the set.
  const std::uint32_t index = static_cast<std::uint32_t>(random_()) * (count - 1) / kRandMax;
  return glyphs_[std::min(index, count - 1)];
}

std::u16string_view MtxRenderer::StringOf(IMtxDrop* drop) const {
  const std::uint32_t index = drop->GetStringIndex();
  // The list may have shrunk since the drop took its index, so an index past the end gives an
  // empty text.
  return index < strings_.size() ? std::u16string_view(strings_[index]) : std::u16string_view();
}

void MtxRenderer::SpawnDrops() {
  const std::uint32_t width = static_cast<std::uint32_t>(std::max(0, client_size_.width()));
  const std::uint32_t height = static_cast<std::uint32_t>(std::max(0, client_size_.height()));
  const std::uint32_t cell_width = CellWidth();
  const std::uint32_t cell_height = CellHeight();
  // Rounded up, so a partly visible column at the right edge counts: a width of 100 with cells of
  // 9 gives 12 columns. A cell width of 0 gives no columns instead of a division by zero.
  const std::uint32_t columns =
      cell_width ? static_cast<std::uint32_t>(std::ceil(static_cast<double>(width) / cell_width)) : 0;
  // A drop must fall past the bottom until its erase cells have left the picture too, or the lower
  // end of its trail would stay on the target. The limit is therefore the height plus the longest
  // erase distance in use; with the defaults that is max(40, 10 + 30) = 40 cell heights.
  std::uint32_t limit = height;
  const std::uint32_t random_rows = random_erase_min_ + random_erase_range_;
  if (fixed_erase_ && random_erase_)
    limit += std::max(fixed_erase_distance_, random_rows) * cell_height;
  else if (fixed_erase_)
    limit += fixed_erase_distance_ * cell_height;
  else if (random_erase_)
    limit += random_rows * cell_height;

  // Starts one drop per frame, the first idle one, so the columns fill in gradually instead of all
  // falling in step. The count spares the scan when every drop is busy.
  if (active_count_ < drop_count_) {
    for (IMtxDrop* drop : drops_) {
      if (drop->IsActive()) continue;
      ++active_count_;
      drop->SetActive(true);
      const int r = random_();
      // For draws of 0 to 32767 the quotient stays below 1, so a probability of 1 picks a string
      // every time and 0 never does.
      drop->SetSpecialString(static_cast<double>(r) / 32768.0 < ss_probability_);
      const std::uint32_t strings = static_cast<std::uint32_t>(strings_.size());
      drop->SetStringIndex(strings ? static_cast<std::uint32_t>(random_()) % strings : 0);
      // -1 means that the string has not begun; AdvanceDrops decides at which row it does.
      drop->SetCharPos(-1);
      drop->SetY(0);
      drop->SetX(static_cast<std::int32_t>(static_cast<std::uint32_t>(random_()) * columns / kRandMax * cell_width));
      // N + 1 in 64 bits: the largest level count would otherwise divide by zero.
      const std::uint64_t levels = static_cast<std::uint64_t>(depth_levels_) + 1;
      const auto depth = static_cast<std::int32_t>(static_cast<std::uint64_t>(random_()) % levels);
      drop->SetDepth(depth);
      // The depth doubles as the wait between moves, so drops further back fall more slowly as
      // well as being darker.
      drop->SetDelay(depth);
      break;
    }
  }
  for (IMtxDrop* drop : drops_) {
    if (drop->IsActive() && drop->GetY() > static_cast<std::int32_t>(limit)) {
      drop->SetActive(false);
      --active_count_;
      drop->SetY(0);
    }
  }
}

void MtxRenderer::AdvanceDrops() {
  const std::uint32_t height = static_cast<std::uint32_t>(std::max(0, client_size_.height()));
  // Zero while the font height is unknown; this is tested below before it serves as a divisor.
  const std::uint32_t rows = font_height_ ? height / font_height_ : 0;
  for (IMtxDrop* drop : drops_) {
    if (!drop->IsActive()) continue;
    // A drop of depth d moves once in d + 1 frames: depth 0 every frame, depth 3 every fourth.
    // Waiting drops are not marked dirty and so are not redrawn.
    if (drop->GetDelay() != 0) {
      drop->SetDelay(drop->GetDelay() - 1);
      continue;
    }
    drop->SetY(drop->GetY() + static_cast<std::int32_t>(font_height_));
    drop->SetDirty(true);
    drop->SetDelay(drop->GetDepth());
    if (!drop->IsSpecialString()) continue;
    const std::int32_t position = drop->GetCharPos();
    if (position == -1) {
      // Each move has a chance of 1 in rows to begin the string, so it begins at a varying height.
      // With a height of 900 and a font height of 9 that is 1 in 100. The test for 0 comes first
      // and avoids the division.
      if (rows == 0 || random_() % static_cast<std::int32_t>(rows) == 0) drop->SetCharPos(0);
      continue;
    }
    if (drop->GetStringIndex() < strings_.size() && static_cast<std::uint32_t>(position) < StringOf(drop).size()) {
      // While string characters remain, the step is a special-string row instead of a main-font
      // row. The unsigned difference may wrap, but the cast brings it back: main height 12 and
      // string height 10 give -2, a step of 10 in all. CellRectAbove rebuilds these same steps, so
      // the two must change together.
      drop->SetY(drop->GetY() + static_cast<std::int32_t>(ss_font_height_ - font_height_));
    }
    // The position keeps counting past the end of the string; the excess tells CellRectAbove how
    // many plain rows have followed it.
    drop->SetCharPos(position + 1);
  }
}

// Darkens a colour by depth, then applies each channel's factor and offset. With 3 depth levels,
// 255 at depth 1 becomes 255 - 255 / 4 = 192 and at depth 3 it becomes 64. The + 1 keeps the
// deepest drops from going fully black and is done in 64 bits so it cannot wrap to 0.
std::uint32_t MtxRenderer::DepthColor(const MtxColor& color, std::int32_t depth) const {
  const std::uint64_t levels = static_cast<std::uint64_t>(depth_levels_) + 1;
  const std::uint64_t d = static_cast<std::uint32_t>(depth);
  auto channel = [&](std::uint8_t c, int pair) -> std::uint32_t {
    const std::uint32_t v = static_cast<std::uint32_t>(c - (c * d) / levels);
    const double w = static_cast<double>(v) * transform_[pair * 2] + transform_[pair * 2 + 1];
    // Truncated toward zero; what falls outside 0..255, below included, shows at full strength.
    const double truncated = std::trunc(w);
    // Written as a negated range test so that a NaN from the transform also ends up at 255.
    if (!(truncated >= 0.0 && truncated <= 255.0)) return 255;
    return static_cast<std::uint32_t>(truncated);
  };
  return channel(color.red, 0) + channel(color.green, 1) * 256u + channel(color.blue, 2) * 65536u;
}

// Builds the two cells a move repaints: the head at the drop's y and the trail cell directly above
// it, where the previous head stood. In a string at position p the head shows character p and the
// trail p - 1, so "abc" at position 1 shows b over the recoloured a. At p equal to the length the
// head is a plain glyph again while the trail still shows the last character; beyond that both are
// plain.
std::pair<MtxCell, MtxCell> MtxRenderer::MakeCells(IMtxDrop* drop) {
  MtxCell head, trail;
  const std::int32_t position = drop->GetCharPos();
  // A string not yet begun, or an index whose string is gone, is treated as plain. This is tested
  // first because p is meaningless for -1.
  const bool plain = position == -1 || drop->GetStringIndex() >= strings_.size();
  const std::u16string_view text = plain ? std::u16string_view() : StringOf(drop);
  const std::uint32_t length = static_cast<std::uint32_t>(text.size());
  const std::uint32_t p = static_cast<std::uint32_t>(position);
  auto special = [](MtxCell& cell, char16_t c) {
    cell.character = c;
    cell.special_string = true;
  };
  if (plain || p > length) {
    head.character = RandomGlyph();
    trail.character = RandomGlyph();
  } else if (p < length) {
    special(head, text[p]);
    if (p > 0)
      special(trail, text[p - 1]);
    else
      trail.character = RandomGlyph();
  } else {
    head.character = RandomGlyph();
    if (length > 0)
      special(trail, text[length - 1]);
    else
      trail.character = RandomGlyph();
  }
  const std::int32_t x = drop->GetX();
  const std::int32_t y = drop->GetY();
  const std::int32_t cell_width = static_cast<std::int32_t>(CellWidth());
  const std::int32_t depth = drop->GetDepth();
  for (MtxCell* cell : {&head, &trail}) {
    const bool ss = cell->special_string;
    cell->font = ss ? ss_font_.get() : font_.get();
    const bool is_head = cell == &head;
    cell->color =
        DepthColor(is_head ? (ss ? ss_head_color_ : head_color_) : (ss ? ss_trail_color_ : trail_color_), depth);
    // Each cell takes the height of its own font, so a string cell and a plain cell can meet in
    // one drop. The trail goes up by its own height because that is the step the drop made over
    // it.
    const std::int32_t h = static_cast<std::int32_t>(ss ? ss_font_height_ : font_height_);
    cell->left = x;
    cell->right = x + cell_width;
    cell->top = is_head ? y : y - h;
    // One pixel more than the row height, so neighbouring cells overlap by a line.
    cell->bottom = cell->top + h + 1;
    cell->text_x = x + cell_width / 2;
    cell->text_y = cell->top;
  }
  return {head, trail};
}

// Finds the row that lies `rows` moves above the drop, although rows of two heights may lie
// between. Upwards from the drop come the plain rows since the string ended, then the string's
// rows, then the plain rows before it.
MtxRect MtxRenderer::CellRectAbove(IMtxDrop* drop, std::uint32_t rows) {
  const std::int64_t hm = font_height_;
  const std::int64_t hs = ss_font_height_;
  const std::int64_t y = drop->GetY();
  const std::int64_t n = rows;
  const std::int32_t position = drop->GetCharPos();
  std::int64_t top = 0, height = hm;
  if (position == -1 || drop->GetStringIndex() >= strings_.size()) {
    top = y - n * hm;
  } else {
    const std::int64_t p = static_cast<std::uint32_t>(position);
    const std::int64_t t = static_cast<std::int64_t>(StringOf(drop).size());
    // The string is still running or has just ended, so the nearest p rows are string rows. With
    // heights 9 and 10, y 200 and p 3, 2 rows up is 200 - 20 = 180, and 5 rows up is 200 - 2 * 9 -
    // 3 * 10 = 152.
    if (p <= t) {
      if (n <= p) {
        top = y - n * hs;
        height = hs;
      } else {
        top = y - (n - p) * hm - p * hs;
      }
    } else {
      // e counts the plain rows since the end of the string. With heights 9 and 10, y 200, p 20
      // and t 15, e is 5: 4 rows up is 200 - 36 = 164, and 8 rows up is 200 - 45 - 30 = 125, a
      // string row.
      const std::int64_t e = p - t;
      if (n <= e) {
        top = y - n * hm;
      } else if (n - e <= t) {
        top = y - e * hm - (n - e) * hs;
        height = hs;
      } else {
        top = y - (n - t) * hm - t * hs;
      }
    }
  }
  MtxRect rect;
  rect.left = drop->GetX();
  rect.right = static_cast<std::int32_t>(drop->GetX() + static_cast<std::int64_t>(CellWidth()) + 1);
  rect.top = static_cast<std::int32_t>(top);
  rect.bottom = static_cast<std::int32_t>(top + height + 1);
  return rect;
}

namespace {

// One character at the cell's text point, centred on x with its ascent below y. Plain glyphs
// of a fallback main font are code page 437 codes.
void DrawCharacter(QPainter& painter, const MtxCell& cell, const QColor& color) {
  if (cell.character == 0) return;
  char16_t shown = cell.character;
  if (!cell.special_string && cell.font && cell.font->Fallback() && shown < 256)
    shown = Cp437Character(static_cast<std::uint8_t>(shown));
  // Code 0 stays 0 in the table, and nothing is drawn for it.
  if (shown == 0) return;
  if (cell.font) painter.setFont(cell.font->Font());
  const QString text(QChar(static_cast<ushort>(shown)));
  // Read after setFont, because these are the metrics of the painter's current font, and both the
  // centring and the baseline depend on them.
  const QFontMetrics metrics = painter.fontMetrics();
  painter.setPen(color);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.drawText(QPointF(cell.text_x - metrics.horizontalAdvance(text) / 2.0, cell.text_y + metrics.ascent()), text);
}

// Source and destination use the same rectangle, as all layers and the target share one coordinate
// system.
void Copy(QPainter& to, const QImage& from, const QRect& rect) {
  to.setCompositionMode(QPainter::CompositionMode_Source);
  to.drawImage(rect.topLeft(), from, rect);
}

// Like Copy, but merges the pixels already there with the new ones by the given bitwise operation.
void Combine(QPainter& to, const QImage& from, const QRect& rect, QPainter::CompositionMode mode) {
  to.setCompositionMode(mode);
  to.drawImage(rect.topLeft(), from, rect);
}

void Fill(QPainter& on, const QRect& rect, const QColor& color) {
  on.setCompositionMode(QPainter::CompositionMode_Source);
  on.fillRect(rect, color);
}

}  // namespace

// Repaints the moved drops on the target, either directly or by composing each cell off screen and
// copying it over whole, so that no half-drawn cell reaches the target.
void MtxRenderer::DrawDrops(const MtxSurface& target) {
  QImage out = SurfaceImage(target);
  if (out.isNull()) return;
  const QColor background(background_color_.red, background_color_.green, background_color_.blue);
  // The alpha only chooses between an opaque and a transparent background; the colour itself is
  // used without it.
  const bool opaque = background_color_.alpha >= 128;
  const bool direct = direct_draw_ != 0;
  // Composing needs all three layers with a real size. If one is missing and direct mode is off,
  // nothing is drawn and the drops keep their dirty marks.
  const bool composited = !direct && bg_ && temp_ && back_ && !bg_->isNull() && !temp_->isNull() && !back_->isNull();
  if (!direct && !composited) return;

  QPainter on_target(&out);
  std::optional<QPainter> on_temp, on_back;
  const Qt::BGMode mode = opaque ? Qt::OpaqueMode : Qt::TransparentMode;
  if (font_) on_target.setFont(font_->Font());
  on_target.setBackground(background);
  on_target.setBackgroundMode(direct ? mode : Qt::TransparentMode);
  QPainter::CompositionMode combine = QPainter::RasterOp_SourceXorDestination;
  if (composited) {
    on_temp.emplace(temp_.get());
    on_back.emplace(back_.get());
    for (QPainter* painter : {&*on_temp, &*on_back}) {
      if (font_) painter->setFont(font_->Font());
      painter->setBackground(background);
      painter->setBackgroundMode(Qt::TransparentMode);
    }
    on_temp->setBackgroundMode(mode);
    if (raster_mode_ == 1)
      combine = QPainter::RasterOp_SourceAndDestination;
    else if (raster_mode_ == 2)
      combine = QPainter::RasterOp_SourceOrDestination;
  }

  auto draw_cell = [&](const MtxCell& cell) {
    if (cell.character == 0) return;
    const QRect rect = RectOf(cell.left, cell.top, cell.right, cell.bottom);
    const QColor color = ColorOf(cell.color);
    if (direct) {
      if (opaque) Fill(on_target, rect, background);
      DrawCharacter(on_target, cell, color);
      return;
    }
    // Starts from the clean picture each time, so colours from earlier frames do not build up in
    // the bitwise steps.
    Copy(*on_back, *bg_, rect);
    if (opaque) {
      Fill(*on_temp, rect, background);
      DrawCharacter(*on_temp, cell, color);
      Combine(*on_back, *temp_, rect, combine);
    } else if (raster_mode_ == 1) {
      Fill(*on_temp, rect, background);
      DrawCharacter(*on_temp, cell, color);
      Combine(*on_back, *temp_, rect, QPainter::RasterOp_SourceAndDestination);
    } else if (raster_mode_ == 2) {
      Fill(*on_temp, rect, background);
      DrawCharacter(*on_temp, cell, color);
      Combine(*on_back, *temp_, rect, QPainter::RasterOp_SourceOrDestination);
      // The white glyph serves as a mask: over a black background colour, the AND keeps the merged
      // pixels under the glyph and turns the rest of the cell black.
      DrawCharacter(*on_temp, cell, Qt::white);
      Combine(*on_back, *temp_, rect, QPainter::RasterOp_SourceAndDestination);
    } else {
      // Both layers hold the same picture here, so the XOR cancels to black wherever the glyph did
      // not paint. Under the glyph the result is its colour XOR the picture, which over a black
      // picture is the glyph colour itself.
      Copy(*on_temp, *bg_, rect);
      DrawCharacter(*on_temp, cell, color);
      Combine(*on_back, *temp_, rect, QPainter::RasterOp_SourceXorDestination);
    }
    Copy(on_target, *back_, rect);
  };
  auto erase = [&](const MtxRect& area) {
    const QRect rect = RectOf(area.left, area.top, area.right, area.bottom);
    // Only composited drawing with an opaque background brings the picture back; the other modes
    // blank the cell with the background colour.
    if (composited && opaque)
      Copy(on_target, *bg_, rect);
    else
      Fill(on_target, rect, background);
  };

  for (IMtxDrop* drop : drops_) {
    // Only drops that moved are drawn. Repainting a waiting drop would pick new random glyphs for
    // it in every frame.
    if (!drop->IsActive() || !drop->IsDirty()) continue;
    const auto [head, trail] = MakeCells(drop);
    draw_cell(head);
    draw_cell(trail);
    // Clears one row at a random distance, which tears gaps into the trail. With the defaults a
    // draw of 16384 gives 10 + 16384 * 30 / 32767 = 25 rows above the drop.
    if (random_erase_) {
      const std::uint32_t rows =
          random_erase_min_ + static_cast<std::uint32_t>(random_()) * random_erase_range_ / kRandMax;
      erase(CellRectAbove(drop, rows));
    }
    // The drop advances one row per move, so an eraser at a fixed distance passes over every row
    // in turn and removes what the random one missed.
    if (fixed_erase_) erase(CellRectAbove(drop, fixed_erase_distance_));
    drop->SetDirty(false);
  }
}

}  // namespace qv
