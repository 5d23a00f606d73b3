#include "foundation/gui/control_hash.h"

#include <QCoreApplication>
#include <QWidget>
#include <string>

#include "foundation/gui/acc_component.h"

namespace qv {

std::int32_t TControlHash::Hash(const Variant& key) {
  const std::string text = std::to_string(key.Deref().ToInt64());
  std::uint32_t hash = 0;
  if (text.size() < 16) {
    for (const char c : text) hash = hash * 37 + static_cast<unsigned char>(c);
  } else {
    const std::size_t step = text.size() / 8;
    for (std::size_t i = 0; i < text.size(); i += step) hash = hash * 39 + static_cast<unsigned char>(text[i]);
  }
  return static_cast<std::int32_t>(hash & static_cast<std::uint32_t>(BucketCount() - 1));
}

namespace {

TControlHash*& TablePointer() {
  static TControlHash* table = nullptr;
  return table;
}

// Clears the table when the program ends, releasing every object it still holds.
void ClearControlHash() {
  if (TControlHash* table = TablePointer()) {
    TablePointer() = nullptr;
    table->Clear();
    delete table;
  }
}

}  // namespace

TControlHash& ControlHash() {
  TControlHash*& table = TablePointer();
  if (!table) {
    table = new TControlHash();
    if (QCoreApplication* app = QCoreApplication::instance())
      QObject::connect(app, &QObject::destroyed, [] { ClearControlHash(); });
  }
  return *table;
}

Variant ControlKey(const void* address) {
  return Variant(static_cast<long long>(reinterpret_cast<std::intptr_t>(address)));
}

ComPtr<IDispatch> LookupAccessible(const void* address) {
  if (!address) return {};
  TControlHash& table = ControlHash();
  const Variant key = ControlKey(address);
  if (!table.Exists(key)) return {};
  const Variant value = table.GetValue(key);
  if (value.vt() != VT_DISPATCH) return {};
  return ComPtr<IDispatch>(value.pdispVal());
}

TAccComponent* AccessibleComponent(IUnknown* object) {
  if (!object) return nullptr;
  ComPtr<IClassGetter> getter;
  if (FAILED(object->QueryInterface(IClassGetter::kIID, getter.PutVoid())) || !getter) return nullptr;
  return getter->GetObject();
}

ComPtr<IDispatch> AccessibleObjectFor(const void* window, std::int64_t object_id) {
  if (object_id < -49 || object_id > 0)
    return LookupAccessible(reinterpret_cast<const void*>(static_cast<std::intptr_t>(object_id)));
  return LookupAccessible(window);
}

namespace {

// The connected object of `widget` itself, null when it has none.
TAccComponent* ConnectedObjectOf(const QWidget* widget) {
  TAccComponent* object = AccessibleComponent(LookupAccessible(widget).Get());
  return object && object->Connected() ? object : nullptr;
}

}  // namespace

void RebuildAccessibleChildren(const QWidget* widget) {
  if (TAccComponent* object = ConnectedObjectOf(widget)) {
    const ComPtr<IDispatch> held(object->Dispatch());
    object->BuildChildren();
  }
}

void RebindAccessibleGrid(const QWidget* widget, int index, QWidget* grid) {
  if (TAccComponent* object = ConnectedObjectOf(widget)) {
    const ComPtr<IDispatch> held(object->Dispatch());
    object->RebindChildGrid(index, grid);
  }
}

}  // namespace qv
