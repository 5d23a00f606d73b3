/*
 * Implements the general-purpose functions that scripts call for values, texts and arrays. The
 * table kRows ties script names to functions, and several names may share one function, which then
 * behaves the same except for the number of arguments the row demands. Most functions first reduce
 * an argument with Resolved, Plain, TextArg or IntArg, compute on plain C++ values and wrap the
 * result in a Variant. SetEmpty, Inc and Dec differ: they need the script's variable itself and so
 * work on the unreduced argument. Apart from the random generator and its lock, no state is kept
 * between calls.
 */
#include "script/ovra/value_builtins.h"

#include <mutex>
#include <random>
#include <vector>

#include "foundation/standard_helpers.h"
#include "foundation/string_utils.h"
#include "foundation/system_utils.h"
#include "platform/com/error_info.h"
#include "platform/com/safearray.h"
#include "platform/com/variant_convert.h"
#include "platform/rtl/date_format.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "script/engine/late_binding.h"
#include "script/engine/symbol_interfaces.h"
#include "script/ovra/builtin_values.h"

namespace qv::ovra {
namespace {

// True for the two "no value" kinds only; an empty text or the number 0 counts as a value.
bool IsEmptyOrNull(const Variant& v) { return v.IsEmpty() || v.IsNull(); }

// --- Value tests

Variant IsNullFn(TOvraCall& call) {
  const Variant value = Resolved(call.Arg(0), true);
  // One function serves IsNull and Nvl. With one argument it answers True or False; with two it
  // returns the value or its replacement, so (Null, 5) gives 5 and (3, 5) gives 3. The Nvl row
  // demands two arguments and therefore never gets the Boolean form.
  if (!call.Has(1)) return Variant(IsEmptyOrNull(value));
  return IsEmptyOrNull(value) ? Plain(call.Arg(1)) : value;
}

Variant IsErrorFn(TOvraCall& call) { return Variant(Resolved(call.Arg(0)).vt() == VT_ERROR); }

Variant IsEmptyFn(TOvraCall& call) {
  // Plain is used here and not Resolved, because the loop has to see a symbol object before it is
  // reduced to its value.
  Variant value = Plain(call.Arg(0));
  int steps = 0;
  while (value.IsObject()) {
    // An object variable that points to nothing counts as empty.
    if (value.punkVal() == nullptr) return Variant(true);
    // A script symbol answers for itself and ends the search. It counts as empty if it is either
    // Empty or Null, matching the test on plain values at the end.
    if (ComPtr<ISymbol> symbol = QueryValue<ISymbol>(value)) {
      VARIANT_BOOL answer = VARIANT_FALSE;
      OleCheck(symbol->IsSymEmpty(&answer));
      if (answer != VARIANT_FALSE) return Variant(true);
      OleCheck(symbol->IsSymNull(&answer));
      return Variant(answer != VARIANT_FALSE);
    }
    CountDefaultPropertyStep(steps);
    // An object that is no symbol is replaced by its default property and looked at again. One
    // that has no such property is a real object, hence not empty.
    if (!TryResolveDefaultProperty(value, true)) return Variant(false);
  }
  return Variant(IsEmptyOrNull(value));
}

// --- Script variables: the symbol the script passed, or the by-reference cell bound to it.

ComPtr<ISymbol> SymbolArg(const Variant& argument) {
  // Returns null for a by-reference cell, which tells the caller to store through the reference
  // instead. Anything else is refused, since a plain value offers no place to write the result to.
  ComPtr<ISymbol> symbol = QueryValue<ISymbol>(argument);
  if (!symbol && !argument.IsByRef()) throw Exception("Interface not supported");
  return symbol;
}

Variant SetEmptyFn(TOvraCall& call) {
  const Variant& argument = call.Arg(0);
  if (ComPtr<ISymbol> symbol = SymbolArg(argument))
    OleCheck(symbol->SetSymEmpty());
  else
    CheckVariantResult(VariantStoreByRef(argument, Variant(), FormatSettings()));
  return {};
}

// The shared body of Inc and Dec. It changes the script's variable and also returns the new value.
Variant Step(TOvraCall& call, bool up) {
  const Variant& argument = call.Arg(0);
  if (ComPtr<ISymbol> symbol = SymbolArg(argument)) {
    std::int32_t result = 0;
    // The offset goes to the symbol untouched, even when it was left out, so the default of 1
    // below applies to by-reference cells only.
    OleCheck(up ? symbol->Inc(call.Arg(1), &result) : symbol->Dec(call.Arg(1), &result));
    return Variant(result);
  }
  const std::int64_t amount = call.Has(1) ? IntArg(call.Arg(1)) : 1;
  // The sum is formed in 64 bits so that overflow can be seen: 2147483647 plus 1 becomes
  // 2147483648 and raises the overflow error. As the store comes after the test, the variable then
  // keeps its old value.
  const std::int64_t value = static_cast<std::int64_t>(argument.Deref().ToInt()) + (up ? amount : -amount);
  if (value < INT32_MIN || value > INT32_MAX) throw EVariantError(DISP_E_OVERFLOW);
  const Variant result(static_cast<std::int32_t>(value));
  CheckVariantResult(VariantStoreByRef(argument, result, FormatSettings()));
  return result;
}
Variant IncFn(TOvraCall& call) { return Step(call, true); }
Variant DecFn(TOvraCall& call) { return Step(call, false); }

// --- Conversions

Variant Converted(TOvraCall& call, VARTYPE vt) {
  Variant value = Resolved(call.Arg(0));
  // Empty and Null come back unchanged and are not turned into 0, so a script can still tell "no
  // value" after a conversion.
  if (IsEmptyOrNull(value)) return value;
  return ChangeType(value, vt);
}
Variant FloatFn(TOvraCall& call) { return Converted(call, VT_R8); }
Variant CurrencyFn(TOvraCall& call) { return Converted(call, VT_CY); }
Variant IntegerFn(TOvraCall& call) { return Converted(call, VT_I4); }

Variant BooleanFn(TOvraCall& call) {
  Variant value = Resolved(call.Arg(0));
  if (IsEmptyOrNull(value) || value.vt() == VT_ERROR) return value;
  // A text is True when it has any character at all, so "0" and "False" are True as well. Only the
  // empty text is False.
  if (value.IsString()) return Variant(!value.StrView().empty());
  return Variant(value.ToInt() != 0);
}

Variant StringFn(TOvraCall& call) {
  Variant value = Resolved(call.Arg(0));
  if (IsEmptyOrNull(value)) return value;
  if (value.vt() == VT_DATE) {
    const TFormatSettings& settings = FormatSettings();
    const TDateTime date = value.date();
    std::string text = FormatDateTime(settings.ShortDateFormat, date, settings);
    // The time is added only if there is one: a date at midnight gives just the short date, any
    // other the short date, a blank and the long time.
    if (TimeOf(date) != 0) text += " " + FormatDateTime(settings.LongTimeFormat, date, settings);
    return Variant(text);
  }
  return Variant(value.ToString());
}

Variant FloatToStrFn(TOvraCall& call) {
  const double value = Resolved(call.Arg(0)).ToDouble();
  if (!call.Has(1)) return Variant(FloatToStrF(value, ffGeneral, 15, 0));
  const std::int32_t kind = IntArg(call.Arg(1));
  const std::int32_t precision = call.Has(2) ? IntArg(call.Arg(2)) : 15;
  const std::int32_t digits = call.Has(3) ? IntArg(call.Arg(3)) : 0;
  // A code outside the range from ffExponent to ffCurrency falls back to the general format, so no
  // invalid enumeration value is ever formed from script input.
  const TFloatFormat format = kind >= ffExponent && kind <= ffCurrency ? static_cast<TFloatFormat>(kind) : ffGeneral;
  return Variant(FloatToStrF(value, format, precision, digits));
}

Variant RgbFn(TOvraCall& call) {
  // Only the low byte of each part is used, so 256 acts as 0. Red ends up in the lowest byte:
  // (255, 128, 0) gives 255 + 256 * 128 = 33023. The largest result, 16777215, fits the 32-bit
  // integer.
  const std::int32_t r = IntArg(call.Arg(0)) & 0xFF;
  const std::int32_t g = IntArg(call.Arg(1)) & 0xFF;
  const std::int32_t b = IntArg(call.Arg(2)) & 0xFF;
  return Variant(r + 256 * g + 65536 * b);
}

Variant RandomFn(TOvraCall& call) {
  static std::mutex lock;
  static std::mt19937_64 generator{std::random_device{}()};
  // The generator changes with each draw and is shared by all callers, so the lock has to be held
  // until the number is drawn.
  const std::lock_guard guard(lock);
  if (!call.Has(0)) return Variant(std::uniform_real_distribution<double>(0.0, 1.0)(generator));
  const std::int32_t range = IntArg(call.Arg(0));
  // Zero or a negative range has no numbers to choose from, and the distribution below requires
  // its upper bound not to be under its lower one.
  if (range <= 0) return Variant(0.0);
  // A range of 6 gives a whole number from 0 to 5, returned as a double like the other two
  // results.
  return Variant(static_cast<double>(std::uniform_int_distribution<std::int32_t>(0, range - 1)(generator)));
}

// --- Texts

Variant LenFn(TOvraCall& call) { return Variant(static_cast<std::int32_t>(CharLength(TextArg(call.Arg(0))))); }

// Codes wrap at 256, so 321 gives the same character as 65.
Variant ChrFn(TOvraCall& call) { return Variant(Cp1252Char(static_cast<std::uint8_t>(IntArg(call.Arg(0)) & 0xFF))); }

Variant PosFn(TOvraCall& call) {
  return Variant(static_cast<std::int32_t>(PosOfText(TextArg(call.Arg(0)), TextArg(call.Arg(1)))));
}

Variant LeftFn(TOvraCall& call) { return Variant(CopyChars(TextArg(call.Arg(0)), 1, IntArg(call.Arg(1)))); }

Variant RightFn(TOvraCall& call) {
  const std::string text = TextArg(call.Arg(0));
  const std::int64_t count = IntArg(call.Arg(1));
  const std::int64_t length = CharLength(text);
  // Taking at least the whole length returns the text as it is; otherwise the start would drop
  // below 1. For "abcdef" and 2 the start is 6 - 2 + 1 = 5, which gives "ef".
  if (count >= length) return Variant(text);
  return Variant(CopyChars(text, length - count + 1, count));
}

Variant SubStrFn(TOvraCall& call) {
  const std::string text = TextArg(call.Arg(0));
  const std::int64_t length = CharLength(text);
  std::int64_t from = IntArg(call.Arg(1));
  // A length left out becomes the full length of the text, enough to reach the end from any start.
  const std::int64_t count = call.Has(2) ? IntArg(call.Arg(2)) : length;
  // A negative start counts from the end: in "abcdef", -1 becomes 6, the last character.
  if (from < 0) from += length + 1;
  // A negative length takes characters that end at the start position. For "abcdef", 4 and -2 the
  // copy begins at 4 - 2 + 1 = 3 and takes two characters, "cd".
  if (count < 0) return Variant(CopyChars(text, from + count + 1, -count));
  return Variant(CopyChars(text, from, count));
}

Variant DeleteFn(TOvraCall& call) {
  const std::string text = TextArg(call.Arg(0));
  const std::int64_t length = CharLength(text);
  std::int64_t where = IntArg(call.Arg(1));
  const std::int64_t count = call.Has(2) ? IntArg(call.Arg(2)) : length;
  // Follows the same rules for negative numbers as SubStrFn: for "abcdef", 4 and -2 the characters
  // 3 and 4 go, which leaves "abef".
  if (where < 0) where += length + 1;
  if (count < 0) return Variant(DeleteChars(text, where + count + 1, -count));
  return Variant(DeleteChars(text, where, count));
}

Variant InsertFn(TOvraCall& call) {
  const std::string what = TextArg(call.Arg(0));
  const std::string source = TextArg(call.Arg(1));
  std::int64_t where = call.Has(2) ? IntArg(call.Arg(2)) : 1;
  // Counted from the end of the source text, not of the inserted one: with a source of five
  // characters, -1 becomes position 5.
  if (where < 0) where += CharLength(source) + 1;
  return Variant(InsertChars(what, source, where));
}

Variant CompareFn(TOvraCall& call) {
  // The row for Compare accepts a single argument, and the answer is then 0, the same as for equal
  // texts. CompareText always takes two.
  if (!call.Has(1)) return Variant(0);
  return Variant(CompareText(TextArg(call.Arg(0)), TextArg(call.Arg(1))));
}
Variant CompareTextFn(TOvraCall& call) { return Variant(CompareText(TextArg(call.Arg(0)), TextArg(call.Arg(1)))); }

Variant UpperFn(TOvraCall& call) { return Variant(UpperCase(TextArg(call.Arg(0)))); }
Variant LowerFn(TOvraCall& call) { return Variant(LowerCase(TextArg(call.Arg(0)))); }
Variant ProperFn(TOvraCall& call) { return Variant(CapitalizeWords(LowerCase(TextArg(call.Arg(0))))); }
Variant QuoteFn(TOvraCall& call) { return Variant(EscapeQuotes(TextArg(call.Arg(0)))); }

Variant SoundexFn(TOvraCall& call) {
  const Variant value = Resolved(call.Arg(0));
  // Null is treated as an empty text here, so it does not reach the string conversion.
  return Variant(Soundex(value.IsNull() ? std::string() : value.ToString()));
}

// Format's arguments: from the second on, up to the first one left out.
std::vector<TFormatArg> FormatArgs(const TOvraCall& call) {
  std::vector<TFormatArg> args;
  // The first gap ends the list: with the second value left out, a third one is ignored too.
  for (std::size_t i = 1; i < call.Count() && call.Has(i); ++i) {
    const Variant value = Resolved(call.Arg(i));
    switch (value.vt()) {
      // Empty and Null are passed as marker texts, so they fit a text placeholder in the format
      // and not a numeric one.
      case VT_EMPTY: args.push_back(TFormatArg::Text("<EMPTY>")); break;
      case VT_NULL: args.push_back(TFormatArg::Text("<NULL>")); break;
      case VT_I2: args.push_back(TFormatArg::Integer(value.iVal())); break;
      case VT_I4: args.push_back(TFormatArg::Integer(value.lVal())); break;
      case VT_I8: args.push_back(TFormatArg::Int64(value.llVal())); break;
      case VT_R8: args.push_back(TFormatArg::Float(value.dblVal())); break;
      // A date goes in as its serial number; a script that wants a readable date has to convert it
      // to text first.
      case VT_DATE: args.push_back(TFormatArg::Float(value.date())); break;
      case VT_BSTR:
      // Texts are cut to their first 255 characters.
      case VT_STRING: args.push_back(TFormatArg::Text(CopyChars(value.StrView(), 1, 255))); break;
      case VT_BOOL: args.push_back(TFormatArg::Boolean(value.boolVal() != VARIANT_FALSE)); break;
      // Kinds not listed above are refused, among them currency values, so a result of the
      // Currency function must be converted before it is formatted.
      default: throw Exception("Invalid parameter type passed to Format.");
    }
  }
  return args;
}

Variant FormatFn(TOvraCall& call) {
  const std::string format = TextArg(call.Arg(0));
  return Variant(Format(format, FormatArgs(call)));
}

// --- Arrays

Variant CreateArrayFn(TOvraCall& call) {
  std::vector<SAFEARRAYBOUND> bounds;
  // Arguments come in pairs of lower and upper bound, and the first pair left out settles the
  // number of dimensions. (0, 4, 1, 3) gives two: five elements from 0 and three from 1.
  const std::size_t dims = !call.Has(2) ? 1 : !call.Has(4) ? 2 : 3;
  for (std::size_t d = 0; d < dims; ++d) {
    const std::int64_t low = IntArg(call.Arg(2 * d));
    const std::int64_t high = IntArg(call.Arg(2 * d + 1));
    // An upper bound one below the lower is allowed and makes a dimension with no elements.
    // Anything lower would wrap around in the unsigned element count.
    if (high < low - 1) throw Exception("Error creating variant or safe array");
    bounds.push_back({static_cast<ULONG>(high - low + 1), static_cast<LONG>(low)});
  }
  std::unique_ptr<SafeArray> array;
  CheckVariantResult(SafeArray::Create(VT_VARIANT, bounds, array));
  return Variant::FromArray(std::move(array));
}

Variant RedimArrayFn(TOvraCall& call) {
  Variant value = Resolved(call.Arg(0));
  if (!value.IsArray()) throw EVariantError(DISP_E_TYPEMISMATCH);
  const std::int64_t high = IntArg(call.Arg(1));
  Variant copy = value;
  SafeArray* array = copy.parray();
  // Only the last dimension can be resized, and it keeps its lower bound: if it runs from 1 to 4,
  // a new maximum of 6 makes it run from 1 to 6.
  const LONG low = array->LBound(array->Dims());
  if (high < static_cast<std::int64_t>(low) - 1) throw Exception("Error creating variant or safe array");
  CheckVariantResult(array->Redim({static_cast<ULONG>(high - low + 1), low}));
  // The resized array is the function's result, so a script has to assign it to use it.
  return copy;
}

Variant LoFn(TOvraCall& call) {
  const Variant value = Resolved(call.Arg(0));
  if (!value.IsArray()) throw Exception("non array parameter passed to lo function");
  const SafeArray* array = value.parray();
  if (!call.Has(1)) {
    if (array->Dims() > 1) throw Exception("lo function needs to specify the dimension for multidimensional arrays.");
    return Variant(array->LBound(1));
  }
  const std::int32_t dim = IntArg(call.Arg(1));
  // Dimensions count from 1. The test must come before the cast, which would turn a negative
  // number into a huge one.
  if (dim < 1) throw EVariantError(DISP_E_BADINDEX);
  return Variant(array->LBound(static_cast<unsigned>(dim)));
}

// --- The table

constexpr const char* kValue[] = {"value"};
constexpr const char* kValueDef[] = {"value", "DefValue"};
constexpr const char* kAValue[] = {"aValue"};
constexpr const char* kAbValue[] = {"aValue", "BValue"};
constexpr const char* kVariable[] = {"Variable"};
constexpr const char* kSymbolOffset[] = {"aSymbol", "offset"};
constexpr const char* kFloatToStr[] = {"value", "Format", "Precision", "Digits"};
constexpr const char* kFormat[] = {"value", "a", "b", "c", "d", "e", "f", "g", "h"};
constexpr const char* kRgb[] = {"r", "g", "b"};
constexpr const char* kRange[] = {"range"};
constexpr const char* kPos[] = {"What", "value"};
constexpr const char* kValueIndex[] = {"value", "index"};
constexpr const char* kSubStr[] = {"value", "From", "Length"};
constexpr const char* kDelete[] = {"value", "Where", "Len"};
constexpr const char* kInsert[] = {"What", "Source", "Where"};
constexpr const char* kLo[] = {"anArray", "dimension"};
constexpr const char* kCreateArray[] = {"x1", "x2", "y1", "y2", "z1", "z2"};
constexpr const char* kRedim[] = {"anArray", "newMax"};

constexpr TOvraMemberKind kM = TOvraMemberKind::kMethod;

// The number after the parameter names is the least count of arguments; functions test the rest
// with call.Has. Aliases have rows and ids of their own. New rows belong at the place their id
// gives them, as the header promises that order.
constexpr TOvraBuiltin kRows[] = {
    {"IsNull", 0xC8, kM, kValueDef, 1, &IsNullFn},
    {"Nvl", 0xC9, kM, kValueDef, 2, &IsNullFn},
    {"FloatToStr", 0xCA, kM, kFloatToStr, 1, &FloatToStrFn},
    {"Format", 0xCB, kM, kFormat, 1, &FormatFn},
    {"Float", 0xCC, kM, kValue, 1, &FloatFn},
    {"Double", 0xCD, kM, kValue, 1, &FloatFn},
    {"Number", 0xCE, kM, kValue, 1, &FloatFn},
    {"Integer", 0xCF, kM, kValue, 1, &IntegerFn},
    {"Boolean", 0xD0, kM, kValue, 1, &BooleanFn},
    {"String", 0xD1, kM, kValue, 1, &StringFn},
    {"Len", 0xD2, kM, kValue, 1, &LenFn},
    {"Length", 0xD3, kM, kValue, 1, &LenFn},
    {"Chr", 0xD4, kM, kValue, 1, &ChrFn},
    {"Pos", 0xD5, kM, kPos, 2, &PosFn},
    {"Left", 0xD6, kM, kValueIndex, 2, &LeftFn},
    {"Right", 0xD7, kM, kValueIndex, 2, &RightFn},
    {"SubStr", 0xD8, kM, kSubStr, 2, &SubStrFn},
    {"Delete", 0xD9, kM, kDelete, 2, &DeleteFn},
    {"Insert", 0xDA, kM, kInsert, 2, &InsertFn},
    {"Compare", 0xDB, kM, kAbValue, 1, &CompareFn},
    {"CompareText", 0xDC, kM, kAbValue, 2, &CompareTextFn},
    {"Str", 0xDE, kM, kValue, 1, &StringFn},
    {"Upper", 0xDF, kM, kAValue, 1, &UpperFn},
    {"UpperCase", 0xE0, kM, kAValue, 1, &UpperFn},
    {"Lower", 0xE1, kM, kAValue, 1, &LowerFn},
    {"LowerCase", 0xE2, kM, kAValue, 1, &LowerFn},
    {"Proper", 0xE3, kM, kAValue, 1, &ProperFn},
    {"ProperCase", 0xE4, kM, kAValue, 1, &ProperFn},
    {"Quote", 0xE5, kM, kAValue, 1, &QuoteFn},
    {"Inc", 0xE6, kM, kSymbolOffset, 1, &IncFn},
    {"Dec", 0xE7, kM, kSymbolOffset, 1, &DecFn},
    {"RGB", 0xE8, kM, kRgb, 3, &RgbFn},
    {"Random", 0xE9, kM, kRange, 0, &RandomFn},
    {"Soundex", 0xF0, kM, kAValue, 1, &SoundexFn},
    {"lo", 0xFC, kM, kLo, 1, &LoFn},
    {"SetEmpty", 0x10C, kM, kVariable, 1, &SetEmptyFn},
    {"IsEmpty", 0x121, kM, kAValue, 1, &IsEmptyFn},
    {"IsError", 0x130, kM, kAValue, 1, &IsErrorFn},
    {"CreateArray", 0x138, kM, kCreateArray, 2, &CreateArrayFn},
    {"RedimArray", 0x139, kM, kRedim, 2, &RedimArrayFn},
    {"Currency", 0x170, kM, kValue, 1, &CurrencyFn},
};

}  // namespace

std::span<const TOvraBuiltin> ValueBuiltins() { return kRows; }

std::int64_t PosOfAny(std::string_view chars, std::string_view text) {
  // Two counters run side by side: pos counts bytes and position counts characters. In "aé," the
  // comma is at byte 3, but as é takes two bytes it is character 3 and the result is 3.
  std::int64_t position = 1;
  for (std::size_t pos = 0; pos < text.size(); ++position) {
    const std::size_t length = Utf8CharLength(text, pos);
    const std::string_view character = text.substr(pos, length);
    // The set is also walked in whole characters, so a single byte of a longer character cannot
    // match by chance. Both loops rely on Utf8CharLength returning at least 1.
    for (std::size_t c = 0; c < chars.size(); c += Utf8CharLength(chars, c))
      if (chars.substr(c, Utf8CharLength(chars, c)) == character) return position;
    pos += length;
  }
  return 0;
}

}  // namespace qv::ovra
