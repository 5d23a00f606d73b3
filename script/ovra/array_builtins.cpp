/*
 * Implements the script members hi, SplitString and JoinArray and the table that describes them.
 * ArrayBuiltins hands out that table, whose rows tie a name and its parameters to a handler. A
 * handler reads its arguments from the TOvraCall, raises an exception for an array it cannot use,
 * and returns a Variant. Input arrays are walked by their own bounds, while the arrays made here
 * start at 0.
 */
#include "script/ovra/array_builtins.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/safearray.h"
#include "platform/rtl/exceptions.h"
#include "script/host/ovra_array.h"
#include "script/ovra/builtin_values.h"
#include "script/ovra/value_builtins.h"

namespace qv::ovra {
namespace {

Variant HiFn(TOvraCall& call) {
  const Variant value = Resolved(call.Arg(0));
  if (!value.IsArray()) throw Exception("non array parameter passed to hi function");
  const SafeArray* array = value.parray();
  // A dimension passed with a one-dimensional array is ignored: for bounds 0 to 4 the answer is 4
  // either way.
  if (array->Dims() == 1) return Variant(array->UBound(1));
  if (!call.Has(1)) throw Exception("hi function needs to specify the dimension for multidimensional arrays.");
  const std::int32_t dim = IntArg(call.Arg(1));
  LONG bound = 0;
  // The test for less than 1 comes first, because the cast would turn -1 into a huge unsigned
  // number. A dimension beyond the last is refused by GetUBound.
  if (dim < 1 || array->GetUBound(static_cast<unsigned>(dim), bound) < 0) throw EVariantError(DISP_E_BADINDEX);
  return Variant(bound);
}

Variant JoinArrayFn(TOvraCall& call) {
  const Variant value = Resolved(call.Arg(0));
  if (!value.IsArray()) throw Exception("The first parameter to JoinArray must be an array.");
  const SafeArray* array = value.parray();
  if (array->Dims() != 1) throw Exception("Only single dimensional arrays may be an argument to JoinArray.");
  const std::string separator = TextArg(call.Arg(1));
  std::string text;
  const LONG low = array->LBound(1);
  const LONG high = array->UBound(1);
  // The lower bound need not be 0, so the separator test compares with `low`. Bounds 1 to 3
  // holding a, b, c with "-" give "a-b-c". An empty array has high below low and gives an empty
  // text.
  for (LONG i = low; i <= high; ++i) {
    if (i > low) text += separator;
    text += TextArg(array->Get({i}));
  }
  return Variant(text);
}

Variant SplitStringFn(TOvraCall& call) {
  std::string text = TextArg(call.Arg(0));
  if (text.empty()) return Variant::Null();
  // Drops one closing NUL. A text of just that NUL was not empty above, so it does not give Null.
  if (text.back() == '\0') text.pop_back();
  const std::string delimiters = TextArg(call.Arg(1));
  const bool full = call.Has(2);
  std::vector<std::string> pieces;
  std::string_view rest = text;
  // Each pass cuts one piece off the front, and what is left after the last delimiter is a piece
  // too. "a,b;" split at any of ",;" gives "a", "b" and an empty piece.
  for (;;) {
    std::size_t at = std::string_view::npos;
    std::size_t skip = 0;
    if (full) {
      // An empty delimiter would be found at 0 with nothing to skip, and the loop would not end;
      // instead the whole text becomes one piece.
      if (!delimiters.empty()) at = rest.find(delimiters);
      skip = delimiters.size();
    } else {
      const std::int64_t position = PosOfAny(delimiters, rest);
      if (position > 0) {
        // PosOfAny counts characters; find the byte offset of that character.
        at = 0;
        // For "é;x" and ";" the position is 2: one step moves `at` over both bytes of "é", to byte
        // offset 2.
        for (std::int64_t c = 1; c < position; ++c) {
          ++at;
          while (at < rest.size() && (static_cast<unsigned char>(rest[at]) & 0xC0) == 0x80) ++at;
        }
        // The delimiter may itself take several bytes in UTF-8, so its continuation bytes are
        // skipped with it.
        skip = 1;
        while (at + skip < rest.size() && (static_cast<unsigned char>(rest[at + skip]) & 0xC0) == 0x80) ++skip;
      }
    }
    if (at == std::string_view::npos) {
      pieces.emplace_back(rest);
      break;
    }
    pieces.emplace_back(rest.substr(0, at));
    rest.remove_prefix(at + skip);
  }
  std::unique_ptr<SafeArray> array = SafeArray::CreateVector(VT_VARIANT, 0, static_cast<ULONG>(pieces.size()));
  for (std::size_t i = 0; i < pieces.size(); ++i) array->Put({static_cast<LONG>(i)}, Variant(pieces[i]));
  return VariantArrayToDispatch(Variant::FromArray(std::move(array)));
}

constexpr const char* kHiParams[] = {"anArray", "dimension"};
constexpr const char* kSplitStringParams[] = {"aString", "aDelimiters", "aFullDelimiter"};
constexpr const char* kJoinArrayParams[] = {"anArray", "aSeparator"};

// The number before each handler matches how many arguments that handler reads without first
// asking Has.
constexpr TOvraBuiltin kArrayBuiltins[] = {
    {"hi", 0xFD, TOvraMemberKind::kMethod, kHiParams, 1, HiFn},
    {"SplitString", 0x145, TOvraMemberKind::kMethod, kSplitStringParams, 2, SplitStringFn},
    {"JoinArray", 0x14D, TOvraMemberKind::kMethod, kJoinArrayParams, 2, JoinArrayFn},
};

}  // namespace

std::span<const TOvraBuiltin> ArrayBuiltins() { return kArrayBuiltins; }

}  // namespace qv::ovra
