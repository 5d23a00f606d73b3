// libwmf, which draws placeable metafiles, is loaded when a metafile is first drawn, not at the
// program's start. The calls the picture editor makes are defined here to forward to the
// library's own definitions (its player half, libwmflite, comes with it); each answers a
// device error when the library cannot be loaded, so the picture is simply not drawn.

#include <libwmf/api.h>
#include <libwmf/gd.h>

#include "platform/rtl/lazy_library.h"

namespace qv {
namespace {

TLazyLibrary& WmfLibrary() {
  static TLazyLibrary library("libwmf-0.2.so.7", "metafile library");
  return library;
}

}  // namespace
}  // namespace qv

QV_FORWARD_LAZY(::qv::WmfLibrary(), wmf_error_t, wmf_api_create,
                (wmfAPI * *api, unsigned long flags, wmfAPI_Options* options), (api, flags, options), wmf_E_DeviceError)
QV_FORWARD_LAZY(::qv::WmfLibrary(), wmf_error_t, wmf_api_destroy, (wmfAPI * api), (api), wmf_E_DeviceError)
QV_FORWARD_LAZY(::qv::WmfLibrary(), wmf_error_t, wmf_scan, (wmfAPI * api, unsigned long flags, wmfD_Rect* bounds),
                (api, flags, bounds), wmf_E_DeviceError)
QV_FORWARD_LAZY(::qv::WmfLibrary(), wmf_error_t, wmf_play, (wmfAPI * api, unsigned long flags, wmfD_Rect* bounds),
                (api, flags, bounds), wmf_E_DeviceError)
QV_FORWARD_LAZY(::qv::WmfLibrary(), wmf_error_t, wmf_mem_open, (wmfAPI * api, unsigned char* data, long size),
                (api, data, size), wmf_E_DeviceError)
QV_FORWARD_LAZY(::qv::WmfLibrary(), wmf_error_t, wmf_mem_close, (wmfAPI * api), (api), wmf_E_DeviceError)
// The device's entry, which wmf_api_create is handed and calls back: reached only once the library
// is loaded.
QV_FORWARD_LAZY(::qv::WmfLibrary(), void, wmf_gd_function, (wmfAPI * api), (api), void())
