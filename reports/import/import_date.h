#pragma once
// Dates as import files write them: 2004-01-05, 05.01.2004, Monday, January 5, 2004,
// el 5 de enero 2004, or the digits written together (20040105). One process-wide setting,
// the default date order the import wizard offers, decides the readings that are ambiguous.

#include <string_view>

#include "platform/rtl/date_time.h"

namespace qv {

// The default date order of the import. Month first means YMD or MDY, day first YDM or DMY.
enum class TImportDateOrder { YMD, YDM, MDY, DMY };

// The current order (YMD until set) and its setter; the setting is shared by every thread.
TImportDateOrder ImportDateOrder();
void SetImportDateOrder(TImportDateOrder order);

// What ParseImportDate answers for a text that is no date.
inline constexpr TDateTime kInvalidImportDate = -2147483647.0;

// The whole-day date of `text`, or kInvalidImportDate when the text does not parse. A text that
// parses to a date that cannot be (31 April, month 0, 29 February 2003) raises the EConvertError
// of EncodeDate; digits written together whose fixed places hold no number raise the
// conversion error of StrToInt; the scanner's capacity errors are those of the lexer run time.
TDateTime ParseImportDate(std::string_view text);

}  // namespace qv
