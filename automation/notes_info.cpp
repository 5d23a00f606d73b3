/*
 * Exposes the decoded parts of a Notes link as read-only text properties. The owner object keeps
 * the parts in link_, and its nested TFace, made with it, answers INotesInfo by reading them
 * through a reference to the owner. ObjQueryInterface joins the two for clients.
 */
#include "automation/notes_info.h"

#include "automation/object_model_classes.h"

namespace qv {

class TQvNotesInfo::TFace final : public TAutoObjectView<qv98::INotesInfo> {
public:
  explicit TFace(TQvNotesInfo& owner) : TAutoObjectView(owner), o_(owner) {}

  HRESULT get_NoteUNID(BStr* value) override { return Text(o_.link_.NoteUNID, value); }
  HRESULT get_ReplicaID(BStr* value) override { return Text(o_.link_.ReplicaID, value); }
  HRESULT get_ViewUNID(BStr* value) override { return Text(o_.link_.ViewUNID, value); }
  HRESULT get_DatabaseName(BStr* value) override { return Text(o_.link_.DatabaseName, value); }
  HRESULT get_NoteID(BStr* value) override { return Text(o_.link_.NoteID, value); }
  HRESULT get_ViewID(BStr* value) override { return Text(o_.link_.ViewID, value); }

private:
  static HRESULT Text(const std::string& text, BStr* value) {
    if (!value) return E_POINTER;
    *value = BStr(text);
    return S_OK;
  }
  TQvNotesInfo& o_;
};

TQvNotesInfo::TQvNotesInfo(TAutoObjectFactory* factory)
    : TQvAutoObject(factory), face_(std::make_unique<TFace>(*this)) {}

// Defined here because the unique_ptr can delete a TFace only where that class is complete.
TQvNotesInfo::~TQvNotesInfo() = default;

ComPtr<TQvNotesInfo> TQvNotesInfo::Create(std::string_view link) {
  TNotesLink parts = DecodeNotesLink(link);
  // Must precede the lookup of the factory, which is not found until the classes are registered.
  RegisterObjectModelClasses();
  ComPtr<TQvNotesInfo> info = TQvAutoObject::Make<TQvNotesInfo>(ObjectModelFactory("NotesInfo"), nullptr);
  // Setting the link after construction is enough, as the face reads link_ anew on each call.
  info->link_ = std::move(parts);
  return info;
}

HRESULT TQvNotesInfo::ObjQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == qv98::INotesInfo::kIID || iid == qv98::DINotesInfo::kIID) {
    *object = static_cast<qv98::INotesInfo*>(face_.get());
    // The face lives inside the owner, so the reference is counted on the owner.
    AddRef();
    return S_OK;
  }
  return TQvAutoObject::ObjQueryInterface(iid, object);
}

ComPtr<IUnknown> MakeNotesInfoObject(TAutoObjectFactory& factory) {
  ComPtr<TQvNotesInfo> object = TQvAutoObject::Make<TQvNotesInfo>(&factory, nullptr);
  return ComPtr<IUnknown>(static_cast<qv98::IAutoObject*>(object.Get()));
}

}  // namespace qv
