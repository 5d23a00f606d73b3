#include "platform/dbengine/field_type.h"

namespace qv {

namespace {

constexpr std::string_view kNames[kFieldTypeCount] = {
    "ftUnknown",    "ftString",     "ftSmallint", "ftInteger",     "ftWord",      "ftBoolean",
    "ftFloat",      "ftCurrency",   "ftBCD",      "ftDate",        "ftTime",      "ftDateTime",
    "ftBytes",      "ftVarBytes",   "ftAutoInc",  "ftBlob",        "ftMemo",      "ftGraphic",
    "ftFmtMemo",    "ftParadoxOle", "ftDBaseOle", "ftTypedBinary", "ftCursor",    "ftFixedChar",
    "ftWideString", "ftLargeint",   "ftADT",      "ftArray",       "ftReference", "ftDataSet",
    "ftOraBlob",    "ftOraClob",    "ftVariant",  "ftInterface",   "ftIDispatch", "ftGuid",
};

}  // namespace

std::string_view FieldTypeName(int type) {
  return type >= 0 && type < kFieldTypeCount ? kNames[type] : std::string_view();
}

bool IsBlobType(TFieldType type) {
  switch (type) {
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob: return true;
    default: return false;
  }
}

bool IsTextBlobType(TFieldType type) { return type == ftMemo || type == ftFmtMemo || type == ftOraClob; }

bool IsTextType(TFieldType type) {
  return type == ftString || type == ftFixedChar || type == ftWideString || type == ftGuid || IsTextBlobType(type);
}

bool IsBinaryType(TFieldType type) {
  return type == ftBytes || type == ftVarBytes || (IsBlobType(type) && !IsTextBlobType(type));
}

}  // namespace qv
