/*
 * Wraps an MtxRenderer in plain C calls, so that a host holding only an IUnknown pointer can drive
 * it. InitializeMTX creates the renderer and hands out one reference; the other three calls get a
 * second, short-lived reference through RendererOf, do one operation and release it. A failed
 * query returns before that reference exists, so nothing is released on that path.
 */
#include "native/qvmtx/qvmtx.h"

#include <new>

#include "native/qvmtx/mtx_renderer.h"

namespace qv {
namespace {

// The renderer behind `object`, with a reference the caller releases; the query's failure code
// when it is none.
HRESULT RendererOf(IUnknown* object, IMtxRenderer** renderer) {
  *renderer = nullptr;
  if (!object) return E_POINTER;
  return object->QueryInterface(IMtxRenderer::kIID, reinterpret_cast<void**>(renderer));
}

MtxSurface SurfaceOf(std::uint32_t* pixels, QImage* like) {
  MtxSurface surface;
  surface.pixels = pixels;
  if (like) {
    surface.width = like->width();
    surface.height = like->height();
    // Four bytes per pixel without padding: a width of 320 gives 1280.
    surface.stride = like->width() * 4;
  }
  return surface;
}

}  // namespace
}  // namespace qv

using namespace qv;

QV_MTX_EXPORT HRESULT InitializeMTX(std::uint64_t window, std::uint32_t* pixels, int width, int height,
                                    IUnknown** renderer) {
  if (!renderer) return E_POINTER;
  *renderer = nullptr;
  if (width < 0 || height < 0) return E_INVALIDARG;
  // Null pixels pass when either side is 0, as in 0 x 200, since such a picture has no pixels.
  if (!pixels && width > 0 && height > 0) return E_POINTER;
  MtxSurface picture{pixels, width, height, width * 4};
  MtxRenderer* made = nullptr;
  try {
    made = new MtxRenderer(window, picture);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // The count goes back as the result: 1 is a success code but not S_OK, so callers must test with
  // SUCCEEDED or FAILED.
  const ULONG count = made->AddRef();
  *renderer = static_cast<IMtxRenderer*>(made);
  return static_cast<HRESULT>(count);
}

QV_MTX_EXPORT HRESULT ClearMTXStrings(IUnknown* object) {
  IMtxRenderer* renderer = nullptr;
  if (const HRESULT hr = RendererOf(object, &renderer); FAILED(hr)) return hr;
  renderer->ClearStrings();
  renderer->Release();
  return S_OK;
}

QV_MTX_EXPORT HRESULT AddMTXString(IUnknown* object, const char16_t* line) {
  IMtxRenderer* renderer = nullptr;
  if (const HRESULT hr = RendererOf(object, &renderer); FAILED(hr)) return hr;
  renderer->AddString(line);
  renderer->Release();
  return S_OK;
}

QV_MTX_EXPORT HRESULT RenderMTX(IUnknown* object, std::uint32_t* pixels) {
  IMtxRenderer* renderer = nullptr;
  if (const HRESULT hr = RendererOf(object, &renderer); FAILED(hr)) return hr;
  // The target is a buffer of the picture's size.
  const MtxSurface target = SurfaceOf(pixels, renderer->GetBackgroundBitmap());
  const std::int32_t result = renderer->Render(pixels ? &target : nullptr);
  renderer->Release();
  return result;
}
