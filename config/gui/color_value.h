#pragma once
// Colour numbers as the configuration and the controls keep them: $00BBGGRR, red in the low
// byte. This is the one place where such a number becomes a QColor.

#include <QColor>
#include <cstdint>

namespace qv {

// Colour numbers the controls use by name.
inline constexpr std::int32_t clBlack = 0x000000;
inline constexpr std::int32_t clWhite = 0xFFFFFF;
inline constexpr std::int32_t clSilver = 0xC0C0C0;
inline constexpr std::int32_t clGray = 0x808080;

// The colour of a number $00BBGGRR; the high byte is ignored.
QColor ColorFromBGR(std::int32_t bgr);

}  // namespace qv
