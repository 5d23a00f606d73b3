#pragma once
// Values of fields and parameters as Variants: which kind each field type gives, bytes in a
// byte array, and the text form in which dates are stored where a database keeps them as text.

#include <string>
#include <string_view>

#include "platform/com/variant.h"
#include "platform/dbengine/field_type.h"

namespace qv {

// A byte array Variant (VT_ARRAY | VT_UI1) holding a copy of `bytes`; an empty array for none.
Variant BytesToVariant(std::string_view bytes);
// The bytes of a byte array Variant, the UTF-8 bytes of a text; false for another kind.
bool VariantBytes(const Variant& value, std::string_view& bytes);

// The Variant kind a field of `type` gives for a non-null value (VT_BSTR for texts,
// VT_ARRAY | VT_UI1 for bytes, VT_I4, VT_R8, VT_CY, VT_DATE, VT_BOOL, VT_I2, VT_I8).
VARTYPE FieldValueKind(TFieldType type);

// The field type a parameter takes when it is given a value of this kind without a type.
TFieldType FieldTypeOfVariant(const Variant& value);

// `value` converted to the kind of `type` under the fixed rules of the engine (texts read with
// the process's format settings); raises EDBEngineError DBIERR_INVALIDPARAM naming `what`
// when it cannot be converted. Null and Empty stay Null.
Variant ConvertToFieldType(const Variant& value, TFieldType type, const std::string& what);

// "YYYY-MM-DD HH:MM:SS" (".mmm" added when there are milliseconds); ftDate writes only the
// date and ftTime only the time.
std::string DateTimeToIsoText(TDateTime value, TFieldType type);
// Reads "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.fff]]" (a "T" between them too) or "HH:MM[:SS[.fff]]".
bool TryIsoTextToDateTime(std::string_view text, TDateTime& value);

}  // namespace qv
