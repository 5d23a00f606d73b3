/*
 * Gives clients a string list to read, change and walk through COM. The adapter works straight on
 * the list through a plain pointer, so each member first allows for that pointer being null, and
 * errors thrown by the list leave as HRESULTs through MemberFailure. The enumerator never touches
 * the list itself: it asks the adapter for the count and the lines anew at each call, so it
 * follows changes made while it walks. StringsToDispatch is the way in and hands out one shared
 * adapter per list.
 */
#include "automation/ovra_strings.h"

#include <vector>

#include "automation/member_values.h"
#include "platform/com/safearray.h"
#include "platform/com/variant_convert.h"
#include "script/engine/late_binding.h"
#include "script/host/ovra_array.h"

namespace qv {

namespace {

// Call it only from inside a catch block: it is passed no exception, so the one in flight is all
// that tells what failed.
HRESULT MemberFailure() { return HandleSafeCallException("Strings", qv98::IOvraStrings::kIID); }

// Picks the branch in get_value and put_value. An index that is neither integer, text nor missing,
// such as a VT_R8 of 2.0, fits no branch: reading gives Empty, writing changes nothing, and both
// return S_OK.
bool IsIntegerIndex(const Variant& index) {
  const VARTYPE vt = index.vt();
  return vt == VT_I2 || vt == VT_I4 || vt == VT_I8 || vt == VT_UI1 || vt == VT_I1 || vt == VT_UI2 || vt == VT_UI4 ||
         vt == VT_INT || vt == VT_UINT || vt == VT_UI8;
}

int IndexOf(const Variant& index) { return ChangeType(index, VT_I4).lVal(); }

}  // namespace

HRESULT TOvraStringsAdapter::get_value(const Variant& index_arg, Variant* value) {
  try {
    *value = Variant();
    const Variant index = Resolved(index_arg);
    if (!strings_) return S_OK;
    if (IsIntegerIndex(index)) {
      *value = Variant(BStr(strings_->Strings(IndexOf(index))));
    } else if (index.vt() == VT_BSTR) {
      *value = Variant(BStr(strings_->Values(index.ToString())));
    } else if (index.IsMissing()) {
      const int count = strings_->Count();
      // An empty list reads as Empty, not as an array without elements.
      if (count == 0) return S_OK;
      std::unique_ptr<SafeArray> array = SafeArray::CreateVector(VT_VARIANT, 0, static_cast<ULONG>(count));
      for (int i = 0; i < count; ++i) array->Put({i}, Variant(BStr(strings_->Strings(i))));
      *value = VariantArrayToDispatch(Variant::FromArray(std::move(array)));
    }
    return S_OK;
  } catch (...) {
    return MemberFailure();
  }
}

HRESULT TOvraStringsAdapter::put_value(const Variant& index_arg, const Variant& value_arg) {
  try {
    const Variant index = Resolved(index_arg);
    const Variant value = Resolved(value_arg);
    if (!strings_) return S_OK;
    if (IsIntegerIndex(index)) {
      strings_->SetStrings(IndexOf(index), value.ToString());
    } else if (index.vt() == VT_BSTR) {
      strings_->SetValues(index.ToString(), value.ToString());
    } else if (index.IsMissing()) {
      // Without an index the whole list is replaced: Empty or Null clears it, an array supplies
      // the new lines, and anything else, a single text included, is refused.
      if (value.IsEmpty() || value.IsNull()) {
        strings_->Clear();
      } else if (value.IsArray()) {
        const SafeArray& array = *value.parray();
        if (array.Dims() != 1) throw Exception("Only a single dimensional array may be assigned to a string list.");
        // Every element is turned into text first, so that a failure leaves the list as it was.
        std::vector<std::string> lines;
        for (LONG i = array.LBound(1); i <= array.UBound(1); ++i) lines.push_back(array.Get({i}).ToString());
        TStringsUpdate update(*strings_);
        strings_->Clear();
        for (const std::string& line : lines) strings_->Add(line);
      } else {
        throw Exception("Assignment to a string list must be an array or null.");
      }
    }
    return S_OK;
  } catch (...) {
    return MemberFailure();
  }
}

HRESULT TOvraStringsAdapter::get_Count(std::int32_t* count) {
  *count = strings_ ? strings_->Count() : 0;
  return S_OK;
}

HRESULT TOvraStringsAdapter::get_Item(std::int32_t index, Variant* value) {
  try {
    *value = strings_ ? Variant(BStr(strings_->Strings(index))) : Variant::Null();
    return S_OK;
  } catch (...) {
    return MemberFailure();
  }
}

HRESULT TOvraStringsAdapter::put_Item(std::int32_t index, const Variant& value) {
  try {
    if (strings_) strings_->SetStrings(index, value.ToString());
    return S_OK;
  } catch (...) {
    return MemberFailure();
  }
}

HRESULT TOvraStringsAdapter::Remove(std::int32_t index) {
  try {
    if (strings_) strings_->Delete(index);
    return S_OK;
  } catch (...) {
    return MemberFailure();
  }
}

HRESULT TOvraStringsAdapter::Clear() {
  try {
    if (strings_) strings_->Clear();
    return S_OK;
  } catch (...) {
    return MemberFailure();
  }
}

HRESULT TOvraStringsAdapter::Add(const Variant& item, std::int32_t* index) {
  try {
    *index = strings_ ? strings_->Add(item.ToString()) : -1;
    return S_OK;
  } catch (...) {
    return MemberFailure();
  }
}

HRESULT TOvraStringsAdapter::get__NewEnum(IUnknown** enumerator) {
  try {
    // The enumerator holds a counted reference to this adapter, so it stays usable after the
    // client lets the adapter go.
    ComPtr<TOvraStringsEnumerator> made =
        MakeComObject<TOvraStringsEnumerator>(ComPtr<qv98::IOvraStrings>(static_cast<qv98::IOvraStrings*>(this)));
    *enumerator = static_cast<IUnknown*>(made.Detach());
    return S_OK;
  } catch (...) {
    return MemberFailure();
  }
}

ULONG TOvraStringsEnumerator::LineCount() const {
  std::int32_t count = 0;
  if (FAILED(strings_->get_Count(&count)) || count < 0) return 0;
  return static_cast<ULONG>(count);
}

// With 5 lines and position 3, asking for 4 hands out 2, moves the position to 5 and returns
// S_FALSE.
HRESULT TOvraStringsEnumerator::Next(ULONG count, BStr* items, ULONG* fetched) {
  if (count > 0 && !items) return E_POINTER;
  const ULONG lines = LineCount();
  ULONG handed = 0;
  while (handed < count && position_ < lines) {
    Variant line;
    const HRESULT hr = strings_->get_Item(static_cast<std::int32_t>(position_), &line);
    if (FAILED(hr)) return hr;
    items[handed++] = BStr(line.ToString());
    ++position_;
  }
  if (fetched) *fetched = handed;
  return handed == count ? S_OK : S_FALSE;
}

HRESULT TOvraStringsEnumerator::Skip(ULONG count) {
  const ULONG lines = LineCount();
  // The first test keeps the subtraction from wrapping when the list has shrunk below the
  // position; subtracting instead of adding keeps a huge count from overflowing. With 5 lines and
  // position 3, skipping 2 succeeds, while skipping 3 stops at 5 with S_FALSE.
  if (position_ <= lines && lines - position_ >= count) {
    position_ += count;
    return S_OK;
  }
  position_ = lines;
  return S_FALSE;
}

HRESULT TOvraStringsEnumerator::Reset() {
  position_ = 0;
  return S_OK;
}

HRESULT TOvraStringsEnumerator::Clone(IEnumString** enumerator) {
  // The copy starts at the current position, shares the adapter and moves on its own from there.
  if (!enumerator) return E_POINTER;
  *enumerator = MakeComObject<TOvraStringsEnumerator>(strings_, position_).Detach();
  return S_OK;
}

ComPtr<IDispatch> StringsToDispatch(TReflectedStringList* list) {
  if (!list) return {};
  if (!list->StringsAdapter()) {
    ComPtr<TOvraStringsAdapter> adapter = MakeComObject<TOvraStringsAdapter>();
    list->SetStringsAdapter(static_cast<IStringsAdapter*>(adapter.Get()));
  }
  ComPtr<qv98::IOvraStrings> strings;
  if (FAILED(list->StringsAdapter()->QueryInterface(qv98::IOvraStrings::kIID, strings.PutVoid()))) return {};
  return ComPtr<IDispatch>(static_cast<IDispatch*>(strings.Get()));
}

}  // namespace qv
