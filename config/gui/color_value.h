#pragma once
// Colour numbers as the configuration and the controls keep them: $00BBGGRR, red in the low
// byte; a number with the high byte $FF names a system colour (its low byte the index), and
// clNone means "not set". This is the one place where such a number becomes a QColor.

#include <QColor>
#include <QPalette>
#include <cstdint>

#include "database/data_server/draw_cell_info.h"

namespace qv {

// Colour numbers the controls use by name.
inline constexpr std::int32_t clBlack = 0x000000;
inline constexpr std::int32_t clWhite = 0xFFFFFF;
inline constexpr std::int32_t clSilver = 0xC0C0C0;
inline constexpr std::int32_t clGray = 0x808080;
inline constexpr std::int32_t clBlue = 0xFF0000;
inline constexpr std::int32_t clLime = 0x00FF00;
// System colours: the high byte $FF, the index in the low byte. (clNone, "not set", comes
// with the cell drawing information.)
inline constexpr std::int32_t clSystemColor = static_cast<std::int32_t>(0xFF000000u);
inline constexpr std::int32_t clActiveCaption = clSystemColor | 2;
inline constexpr std::int32_t clWindow = clSystemColor | 5;
inline constexpr std::int32_t clWindowText = clSystemColor | 8;
inline constexpr std::int32_t clCaptionText = clSystemColor | 9;
inline constexpr std::int32_t clHighlight = clSystemColor | 13;
inline constexpr std::int32_t clHighlightText = clSystemColor | 14;
inline constexpr std::int32_t clBtnFace = clSystemColor | 15;
inline constexpr std::int32_t clBtnShadow = clSystemColor | 16;
inline constexpr std::int32_t clGrayText = clSystemColor | 17;
inline constexpr std::int32_t clBtnText = clSystemColor | 18;
inline constexpr std::int32_t clBtnHighlight = clSystemColor | 20;
inline constexpr std::int32_t clInfoText = clSystemColor | 23;
inline constexpr std::int32_t clInfoBk = clSystemColor | 24;

// The colour of a number $00BBGGRR; the high byte is ignored.
QColor ColorFromBGR(std::int32_t bgr);

// Whether a colour number is set (not clNone).
inline bool ColorIsSet(std::int32_t value) { return value != clNone; }

// The colour of any colour number: system colours come from `palette` (the application's
// palette when null) by their role, plain numbers from ColorFromBGR. clNone and an unknown
// system colour answer an invalid QColor.
QColor ColorValue(std::int32_t value, const QPalette* palette = nullptr);

}  // namespace qv
