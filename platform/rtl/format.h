#pragma once
// Text built from a format and an argument list, by the class library's Format directives, and
// floating-point numbers as text by its five float formats. The format text may come from a
// user or a script: it is read by the parser here and never handed to the C library.
//
// A directive is "%" [index ":"] ["-"] [width] ["." precision] type, where index, width and
// precision are decimal numbers or "*" (taken from the next argument, which must be an
// integer), and "%%" stands for one percent sign. The types:
//   d  a decimal integer; precision is the least number of digits (zeros in front)
//   u  the same for the integer taken as unsigned (of its own width: 32 or 64 bits)
//   x  hexadecimal in upper case, the integer taken as unsigned; precision as for d
//   e  a float as "-d.ddd...E+ddd": precision significant digits (15 by default)
//   f  a float with precision decimals (2 by default)
//   g  a float in the shortest of the fixed and scientific forms, precision significant
//      digits (15 by default), trailing zeros dropped
//   n  as f, with thousand separators
//   m  an amount of money by the currency settings, precision decimals (CurrencyDecimals)
//   p  a pointer as eight or more upper-case hexadecimal digits
//   s  a text; precision is the most characters taken
// Width is the least number of characters, padded with blanks in front, or after with "-".
// Widths and precisions count characters, not bytes, and never cut a UTF-8 character.
// An index chooses the argument (from 0) of this directive; the directives after it go on
// with the arguments that follow it.
//
// Failures raise EConvertError naming the format: "Format '<format>' invalid or incompatible
// with argument" for a malformed directive or an argument whose kind the type does not take
// (a text for d, an integer for f, a Boolean for any type) and for a width or precision above
// 1,000,000, "No argument for format '<format>'" when the arguments run out.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/rtl/format_settings.h"

namespace qv {

// One argument of Format.
struct TFormatArg {
  enum class TKind : std::uint8_t { Integer, Int64, Float, Text, Boolean, Pointer };

  TKind Kind = TKind::Integer;
  std::int64_t IntValue = 0;  // Integer (32-bit values), Int64, Boolean (0 or 1)
  double FloatValue = 0;
  std::string TextValue;
  const void* PointerValue = nullptr;

  static TFormatArg Integer(std::int32_t value) { return TFormatArg{TKind::Integer, value, 0, {}, nullptr}; }
  static TFormatArg Int64(std::int64_t value) { return TFormatArg{TKind::Int64, value, 0, {}, nullptr}; }
  static TFormatArg Float(double value) { return TFormatArg{TKind::Float, 0, value, {}, nullptr}; }
  static TFormatArg Text(std::string value) { return TFormatArg{TKind::Text, 0, 0, std::move(value), nullptr}; }
  static TFormatArg Boolean(bool value) { return TFormatArg{TKind::Boolean, value ? 1 : 0, 0, {}, nullptr}; }
  static TFormatArg Pointer(const void* value) { return TFormatArg{TKind::Pointer, 0, 0, {}, value}; }
};

// `format` with its directives replaced by the arguments, under `settings` (the separators of
// f, n, g, e and m, the currency format of m).
std::string Format(std::string_view format, std::span<const TFormatArg> args, const TFormatSettings& settings);
// The same under the process's FormatSettings().
std::string Format(std::string_view format, std::span<const TFormatArg> args);

// The float formats of FloatToStrF.
enum TFloatFormat : std::uint8_t { ffGeneral = 0, ffExponent = 1, ffFixed = 2, ffNumber = 3, ffCurrency = 4 };

// `value` as text. `precision` is the number of significant digits (1 to 18); `digits` is,
// for ffGeneral and ffExponent, the least number of exponent digits (0 to 4), else the number
// of decimals (0 to 18). Values outside these ranges are brought into them.
//   ffGeneral   the shorter of fixed and scientific: fixed while the value has no more integer
//               digits than `precision` and is at least 0.0001 in size; trailing zeros and a
//               bare decimal point dropped; the exponent written "E" [-] digits ("1E20")
//   ffExponent  "-d.ddd...E+dddd" with `precision` digits in all, the sign always written
//   ffFixed     "-ddd.ddd" with `digits` decimals; scientific (as ffGeneral) when the value
//               has more integer digits than `precision`
//   ffNumber    as ffFixed, with ThousandSeparator between groups of three integer digits
//   ffCurrency  the amount by CurrencyString, CurrencyFormat and NegCurrFormat with `digits`
//               decimals (CurrencyText)
// Rounding is half away from zero on the shortest decimal form that reads back as the same
// double, so 2.675 with two decimals is "2.68". "NaN", "INF" and "-INF" for values that are
// no number.
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& settings);
// The same under the process's FormatSettings().
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits);

// `value` through a pattern of the class library's float formatting:
//   0       a digit; a zero where the number has none
//   #       a digit where the number has one
//   .       the decimal point (DecimalSeparator), written only when decimals follow; any
//           further "." is dropped
//   ,       anywhere in a section: ThousandSeparator between groups of three integer digits
//   E+ E- e+ e-   scientific form; the zeros right after give the least number of exponent
//           digits (up to 4); "+" writes the exponent's sign always, "-" only when negative
//   "..." '...'   literal text
//   ;       separates up to three sections: positive values, negative values, zero
// Any other character is written as it stands. The integer digits the placeholders do not
// hold are written at the first one. A negative value under the first section gets "-" in
// front; a value that rounds to zero takes the zero section. Empty sections fall back to the
// first; an empty pattern gives the general form (15 digits). Numbers round as FloatToStrF's
// (half away from zero on the shortest form, at most 15 significant digits), and one with more
// than 18 integer digits outside the scientific form is written in the general form. A quoted
// text without its closing quote raises EConvertError "The format '<pattern>' has an
// unterminated quote"; no other pattern fails.
std::string FormatFloat(double value, std::string_view pattern, const TFormatSettings& settings);
// The same under the process's FormatSettings().
std::string FormatFloat(double value, std::string_view pattern);

}  // namespace qv
