#pragma once
// Argument records: how the data server hands out the value of a cell, as a kind code and a
// payload (a value, or a pointer to the value that the record does not own). The kinds are the
// class library's, plus three of the data server's own (number, date-time, 8-byte binary).
// This unit turns records into Variants and texts and compares two of them; it also sets a
// published property by name from a Variant.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "platform/reflect/published.h"
#include "platform/rtl/object.h"

namespace qv {

// Kind codes of an argument record.
enum : std::uint8_t {
  vtInteger = 0,       // VInteger
  vtBoolean = 1,       // VBoolean
  vtChar = 2,          // VChar
  vtExtended = 3,      // VExtended
  vtString = 4,        // VString: a short string
  vtPointer = 5,       // VPointer; the data server's null cell has no pointer
  vtPChar = 6,         // VPChar: a NUL-terminated text
  vtObject = 7,        // VObject: for cells always a TMemoryStream (a blob)
  vtClass = 8,         // VClass
  vtWideChar = 9,      // VWideChar
  vtPWideChar = 10,    // VPWideChar: a NUL-terminated UTF-16 text
  vtAnsiString = 11,   // VAnsiString: a long string; no pointer for an empty text
  vtCurrency = 12,     // VCurrency: an amount held as a double
  vtVariant = 13,      // VVariant
  vtInterface = 14,    // VInterface
  vtWideString = 15,   // VWideString
  vtInt64 = 16,        // VInt64
  vtQvNumber = 100,    // VDouble: a number; whole values are meant as integers
  vtQvDateTime = 101,  // VDouble: a date-time serial
  vtQvBytes8 = 102,    // VBytes: 8 raw bytes (a binary row-version stamp, say)
};

struct TVarRec {
  std::uint8_t VType = vtPointer;
  union {
    std::int32_t VInteger;
    bool VBoolean;
    char VChar;
    const long double* VExtended;
    const std::string* VString;
    const void* VPointer;
    const char* VPChar;
    TObject* VObject;
    const void* VClass;
    char16_t VWideChar;
    const char16_t* VPWideChar;
    const std::string* VAnsiString;
    const double* VCurrency;
    const Variant* VVariant;
    IUnknown* VInterface;
    const std::u16string* VWideString;
    const std::int64_t* VInt64;
    const double* VDouble;
    const std::uint8_t* VBytes;
  };

  // The null cell: kind vtPointer without a pointer.
  TVarRec() : VPointer(nullptr) {}

  // Records of each kind; pointers are not owned and must outlive the record.
  static TVarRec Integer(std::int32_t value) {
    TVarRec r(vtInteger);
    r.VInteger = value;
    return r;
  }
  static TVarRec Boolean(bool value) {
    TVarRec r(vtBoolean);
    r.VBoolean = value;
    return r;
  }
  static TVarRec Char(char value) {
    TVarRec r(vtChar);
    r.VChar = value;
    return r;
  }
  static TVarRec Extended(const long double* value) {
    TVarRec r(vtExtended);
    r.VExtended = value;
    return r;
  }
  static TVarRec ShortString(const std::string* text) {
    TVarRec r(vtString);
    r.VString = text;
    return r;
  }
  static TVarRec Pointer(const void* pointer) {
    TVarRec r(vtPointer);
    r.VPointer = pointer;
    return r;
  }
  static TVarRec PChar(const char* text) {
    TVarRec r(vtPChar);
    r.VPChar = text;
    return r;
  }
  static TVarRec Object(TObject* object) {
    TVarRec r(vtObject);
    r.VObject = object;
    return r;
  }
  static TVarRec Class(const void* class_ref) {
    TVarRec r(vtClass);
    r.VClass = class_ref;
    return r;
  }
  static TVarRec WideChar(char16_t value) {
    TVarRec r(vtWideChar);
    r.VWideChar = value;
    return r;
  }
  static TVarRec PWideChar(const char16_t* text) {
    TVarRec r(vtPWideChar);
    r.VPWideChar = text;
    return r;
  }
  static TVarRec AnsiString(const std::string* text) {
    TVarRec r(vtAnsiString);
    r.VAnsiString = text;
    return r;
  }
  static TVarRec CurrencyAmount(const double* amount) {
    TVarRec r(vtCurrency);
    r.VCurrency = amount;
    return r;
  }
  static TVarRec OfVariant(const Variant* value) {
    TVarRec r(vtVariant);
    r.VVariant = value;
    return r;
  }
  static TVarRec Interface(IUnknown* object) {
    TVarRec r(vtInterface);
    r.VInterface = object;
    return r;
  }
  static TVarRec WideString(const std::u16string* text) {
    TVarRec r(vtWideString);
    r.VWideString = text;
    return r;
  }
  static TVarRec Int64(const std::int64_t* value) {
    TVarRec r(vtInt64);
    r.VInt64 = value;
    return r;
  }
  static TVarRec Number(const double* value) {
    TVarRec r(vtQvNumber);
    r.VDouble = value;
    return r;
  }
  static TVarRec DateTime(const double* value) {
    TVarRec r(vtQvDateTime);
    r.VDouble = value;
    return r;
  }
  static TVarRec Bytes8(const std::uint8_t* bytes) {
    TVarRec r(vtQvBytes8);
    r.VBytes = bytes;
    return r;
  }

private:
  explicit TVarRec(std::uint8_t kind) : VType(kind), VPointer(nullptr) {}
};

// The record's value as a Variant: integers (a vtQvNumber without fraction within 32 bits
// too) as VT_I4, pointers and class references as integers, texts as the program's narrow
// strings, vtQvDateTime as VT_DATE, vtQvBytes8 as the double its bytes hold, a memory stream as
// a byte array 0..size-1, wide characters as VT_UI2. Null for a missing pointer, for an empty
// long string and for the kinds it does not know (14, 15, 16, ...). Never raises for a kind.
Variant VarRecToVariant(const TVarRec& record);
// The same with every text as an automation string (VT_BSTR), also inside a copied Variant.
Variant VarRecToOleVariant(const TVarRec& record);

// The record's value as text: numbers with "." as decimal point (a date-time as its serial),
// "True"/"False", pointers, objects and classes as "$" and eight or more upper-case
// hexadecimal digits, an amount in the user's currency format, 8 bytes as "0x" and sixteen
// lower-case hexadecimal digits in memory order, a Variant by its text conversion (Empty and
// Null as ""). A missing pointer gives "". "(??? <kind> ???)" for a kind it does not know.
std::string VarRecToStr(const TVarRec& record);

// Negative, zero or positive as `a` sorts before, with or after `b`. Variants are first taken
// as the record kind of their content. A null (missing) payload sorts first for the kinds 3 to
// 8, 11, 12, 100 and 101; short and long strings compare with each other, and numbers with
// integers. Raises Exception "Invalid types to compare." for other mixed kinds, and
// "VarRecCompare: Don't know about type <kind> in VarRecCompare!" for a kind it cannot order.
int VarRecCompare(const TVarRec& a, const TVarRec& b);

// Sets the published property `name` of `object` from `value` converted to the property's
// kind: integers, characters (the first one of the text), two-valued enumerations (Booleans)
// from whether the value is true, other enumerations from the integer, floats and texts; a
// list of texts (TReflectedStringList) takes a text as its lines; another object property
// takes only 0 (no object). Properties of other kinds (sets, Variants,
// procedures) are left as they are. Raises Exception "Property '<name>' of object type
// '<class>' does not exist." for an unknown name and EPropertyError for a number given to an
// object property; conversion errors of the value pass on.
void SetPropertyFromVariant(TReflected& object, std::string_view name, const Variant& value);

}  // namespace qv
