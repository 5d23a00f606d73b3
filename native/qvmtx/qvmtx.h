#pragma once
// The four entry points of "libqvmtx.so", which draws the falling-text effect. They work over a
// 32-bit RGBA pixel buffer (R, G, B, A bytes, width × 4 bytes per line) of the control's size:
// the buffer's content at InitializeMTX is the background picture, and every RenderMTX draws
// the next frame into a buffer of that size.
//
// The functions that take a renderer first ask it for its renderer interface; an object that is
// not a renderer gets the query's failure code back and nothing is done. The caller owns the
// reference InitializeMTX hands out and ends the renderer with its Release.

#include <cstdint>

#include "platform/com/unknown.h"

#define QV_MTX_EXPORT extern "C" __attribute__((visibility("default")))

// A renderer for the window `window` (an identity) over the buffer; answers its reference
// count (1) and stores it in *renderer. E_POINTER without a place for it or without pixels for
// a non-empty buffer, E_INVALIDARG for a negative size, E_OUTOFMEMORY when it cannot be made.
QV_MTX_EXPORT qv::HRESULT InitializeMTX(std::uint64_t window, std::uint32_t* pixels, int width, int height,
                                        qv::IUnknown** renderer);
// Removes every text line.
QV_MTX_EXPORT qv::HRESULT ClearMTXStrings(qv::IUnknown* renderer);
// Adds a zero-ended UTF-16 line; a null line adds nothing.
QV_MTX_EXPORT qv::HRESULT AddMTXString(qv::IUnknown* renderer, const char16_t* line);
// Draws the next frame into `pixels`; answers 1.
QV_MTX_EXPORT qv::HRESULT RenderMTX(qv::IUnknown* renderer, std::uint32_t* pixels);

namespace qv {
// The bound types of the entry points, for the program that loads the library.
using TInitializeMTX = decltype(&::InitializeMTX);
using TClearMTXStrings = decltype(&::ClearMTXStrings);
using TAddMTXString = decltype(&::AddMTXString);
using TRenderMTX = decltype(&::RenderMTX);
}  // namespace qv
