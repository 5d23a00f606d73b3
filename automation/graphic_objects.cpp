#include "automation/graphic_objects.h"

#include <atomic>

namespace qv {

namespace {
// The handles pictures are given: one per image assigned, never 0.
std::atomic<std::uint32_t> last_picture_handle{0};
}  // namespace

void TQvPictureHolder::AssignBitmap(std::int32_t width_pixels, std::int32_t height_pixels) {
  if (width_pixels <= 0 || height_pixels <= 0) {
    Clear();
    return;
  }
  std::uint32_t handle = ++last_picture_handle;
  if (handle == 0) handle = ++last_picture_handle;
  desc_->handle = handle;
  desc_->type = PICTYPE_BITMAP;
  desc_->width = PixelsToHimetric(width_pixels);
  desc_->height = PixelsToHimetric(height_pixels);
}

}  // namespace qv
