#pragma once
// The engine's field types, numbered as the class library numbers them. Configurations store
// these numbers as text ("1" for a string column), so the numbers are part of the stored data
// and never change.

#include <cstdint>
#include <string_view>

namespace qv {

enum TFieldType : std::uint8_t {
  ftUnknown = 0,
  ftString = 1,
  ftSmallint = 2,
  ftInteger = 3,
  ftWord = 4,
  ftBoolean = 5,
  ftFloat = 6,
  ftCurrency = 7,
  ftBCD = 8,
  ftDate = 9,
  ftTime = 10,
  ftDateTime = 11,
  ftBytes = 12,
  ftVarBytes = 13,
  ftAutoInc = 14,
  ftBlob = 15,
  ftMemo = 16,
  ftGraphic = 17,
  ftFmtMemo = 18,
  ftParadoxOle = 19,
  ftDBaseOle = 20,
  ftTypedBinary = 21,
  ftCursor = 22,
  ftFixedChar = 23,
  ftWideString = 24,
  ftLargeint = 25,
  ftADT = 26,
  ftArray = 27,
  ftReference = 28,
  ftDataSet = 29,
  ftOraBlob = 30,
  ftOraClob = 31,
  ftVariant = 32,
  ftInterface = 33,
  ftIDispatch = 34,
  ftGuid = 35,
};

inline constexpr int kFieldTypeCount = 36;

// The type's name as the class library spells it ("ftString"); "" for a number outside the enumeration.
std::string_view FieldTypeName(int type);

// Large values kept as a whole and read or written as streams: binary blobs and memos.
bool IsBlobType(TFieldType type);
// Blob types whose content is text (memo, formatted memo, Oracle clob).
bool IsTextBlobType(TFieldType type);
// Types whose value is a text: the string kinds and the text blobs.
bool IsTextType(TFieldType type);
// Types whose value is raw bytes: the byte kinds and the binary blobs.
bool IsBinaryType(TFieldType type);

}  // namespace qv
