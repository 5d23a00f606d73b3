/*
 * Keeps a tree of nodes in which parent and child hold counted references to each other, and
 * stores the texts, names and signatures a host puts on them. New nodes come from MakeRoot or,
 * through AppendChild, from the two CreateChild methods, and go to the end of the children.
 * Because of the mutual references, dropping the outside pointers does not free a tree: Delete has
 * to cut the links, and DeleteScriptNodeTree does so for a whole subtree from the bottom up.
 */
#include "script/engine/script_nodes.h"

#include <utility>

namespace qv {
namespace {

// The shared getter for the text fields: it refuses a null out pointer and hands out a new BSTR
// made from the stored string.
HRESULT GiveText(const std::string& text, BSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = BSTR(text);
  return S_OK;
}

}  // namespace

// ---- TScriptNodeOf ---------------------------------------------------------------------------

template <class Interface>
TScriptNodeOf<Interface>::TScriptNodeOf(ComPtr<IScriptNode> parent, std::string language, DWORD cookie)
    : parent_(std::move(parent)), language_(std::move(language)), cookie_(cookie) {}

template <class Interface>
TScriptNodeOf<Interface>::~TScriptNodeOf() = default;

template <class Interface>
HRESULT TScriptNodeOf<Interface>::Delete() {
  // The children are let go of first; a child that a host still holds keeps this node as its
  // parent.
  std::vector<ComPtr<IScriptEntry>> children;
  // The list is emptied before the references are released, so code that runs during a release and
  // asks this node for its children already finds none.
  children.swap(children_);
  children.clear();
  // The local reference keeps the parent alive through RemoveChild, and with parent_ already null
  // a second Delete has nothing left to unlink.
  ComPtr<IScriptNode> parent = std::move(parent_);
  parent_ = nullptr;
  if (parent) {
    ComPtr<IScriptNodeParent> link;
    // RemoveChild gives up the parent's reference to this node, which may be the last one apart
    // from the caller's. A caller therefore needs a reference of its own, and no member is touched
    // after this call.
    if (SUCCEEDED(parent->QueryInterface(IScriptNodeParent::kIID, link.PutVoid())) && link)
      link->RemoveChild(static_cast<IScriptNode*>(this));
  }
  return S_OK;
}

template <class Interface>
HRESULT TScriptNodeOf<Interface>::RemoveChild(IUnknown* child) {
  for (auto it = children_.begin(); it != children_.end(); ++it) {
    // The pointers may be different interfaces of one object, so they are compared by COM identity
    // and not by address.
    if (!SameObject(it->Get(), child)) continue;
    // Erasing may free the child: keep it until the list is consistent again.
    const ComPtr<IScriptEntry> keep = *it;
    children_.erase(it);
    return S_OK;
  }
  // S_FALSE is still a success code: a child that has already been let go of is no error.
  return S_FALSE;
}

template <class Interface>
HRESULT TScriptNodeOf<Interface>::GetParent(IScriptNode** parent) {
  if (parent == nullptr) return E_POINTER;
  *parent = nullptr;
  if (parent_) parent_.CopyTo(parent);
  return S_OK;
}

// The position is not stored but searched for among the parent's children, so it stays right when
// an earlier sibling goes: after the removal of child 0, the former child 2 answers 1. A node
// without a parent answers 0.
template <class Interface>
HRESULT TScriptNodeOf<Interface>::GetIndexInParent(ULONG* index) {
  if (index == nullptr) return E_POINTER;
  *index = 0;
  if (!parent_) return S_OK;
  ULONG count = 0;
  if (FAILED(parent_->GetNumberOfChildren(&count))) return E_FAIL;
  for (ULONG i = 0; i < count; ++i) {
    ComPtr<IScriptNode> sibling;
    if (FAILED(parent_->GetChild(i, sibling.Put()))) continue;
    if (SameObject(sibling.Get(), static_cast<IScriptNode*>(this))) {
      *index = i;
      return S_OK;
    }
  }
  // Reached when the parent no longer lists this node, for example because the parent was deleted
  // while a host still held the child.
  return E_FAIL;
}

template <class Interface>
HRESULT TScriptNodeOf<Interface>::GetCookie(DWORD* cookie) {
  if (cookie == nullptr) return E_POINTER;
  *cookie = cookie_;
  return S_OK;
}

template <class Interface>
HRESULT TScriptNodeOf<Interface>::GetNumberOfChildren(ULONG* count) {
  if (count == nullptr) return E_POINTER;
  *count = static_cast<ULONG>(children_.size());
  return S_OK;
}

template <class Interface>
HRESULT TScriptNodeOf<Interface>::GetChild(ULONG index, IScriptNode** child) {
  if (child == nullptr) return E_POINTER;
  *child = nullptr;
  if (index >= children_.size()) return E_FAIL;
  *child = static_cast<IScriptNode*>(children_[index].Get());
  (*child)->AddRef();
  return S_OK;
}

template <class Interface>
HRESULT TScriptNodeOf<Interface>::GetLanguage(BSTR* language) {
  return GiveText(language_, language);
}

// The child takes over this node's language and a counted reference to it, and this node counts
// the child in turn. That cycle lasts until one of the two is deleted.
template <class Interface>
ComPtr<TScriptScriptlet> TScriptNodeOf<Interface>::AppendChild(DWORD cookie) {
  ComPtr<TScriptScriptlet> child = MakeComObject<TScriptScriptlet>(ComPtr<IScriptNode>(AsNode()), language_, cookie);
  children_.push_back(ComPtr<IScriptEntry>(static_cast<IScriptEntry*>(child.Get())));
  return child;
}

// The requested index and the delimiter are not used: the entry goes last, whatever position was
// asked for. Detach passes the returned reference on to the caller, who has to release it.
template <class Interface>
HRESULT TScriptNodeOf<Interface>::CreateChildEntry(ULONG /*index*/, DWORD cookie, const BSTR& /*delimiter*/,
                                                   IScriptEntry** entry) {
  if (entry == nullptr) return E_POINTER;
  *entry = static_cast<IScriptEntry*>(AppendChild(cookie).Detach());
  return S_OK;
}

// Of the handler's description only the event name, the signature with its index, and the cookie
// are kept. The other arguments have no effect on the new node.
template <class Interface>
HRESULT TScriptNodeOf<Interface>::CreateChildHandler(const BSTR& /*default_name*/, const BSTR* /*item_names*/,
                                                     ULONG /*item_count*/, const BSTR& event_name,
                                                     const BSTR& /*delimiter*/, ITypeInfo* signature,
                                                     ULONG signature_index, ULONG /*index*/, DWORD cookie,
                                                     IScriptEntry** entry) {
  if (entry == nullptr) return E_POINTER;
  ComPtr<TScriptScriptlet> child = AppendChild(cookie);
  child->SetHandler(event_name.str(), ComPtr<ITypeInfo>(signature), signature_index);
  *entry = static_cast<IScriptEntry*>(child.Detach());
  return S_OK;
}

// ---- TScriptEntryOf --------------------------------------------------------------------------

template <class Interface>
HRESULT TScriptEntryOf<Interface>::GetText(BSTR* text) {
  return GiveText(text_, text);
}

template <class Interface>
HRESULT TScriptEntryOf<Interface>::SetText(const BSTR& text) {
  text_ = text.str();
  return S_OK;
}

template <class Interface>
HRESULT TScriptEntryOf<Interface>::GetBody(BSTR* body) {
  return GiveText(body_, body);
}

template <class Interface>
HRESULT TScriptEntryOf<Interface>::SetBody(const BSTR& body) {
  body_ = body.str();
  return S_OK;
}

template <class Interface>
HRESULT TScriptEntryOf<Interface>::GetName(BSTR* name) {
  return GiveText(name_, name);
}

template <class Interface>
HRESULT TScriptEntryOf<Interface>::SetName(const BSTR& name) {
  name_ = name.str();
  return S_OK;
}

template <class Interface>
HRESULT TScriptEntryOf<Interface>::GetItemName(BSTR* name) {
  return GiveText(item_name_, name);
}

template <class Interface>
HRESULT TScriptEntryOf<Interface>::SetItemName(const BSTR& name) {
  item_name_ = name.str();
  return S_OK;
}

// Either out pointer may be null when the caller wants only the other half. A missing type is
// reported as a null signature, still with S_OK.
template <class Interface>
HRESULT TScriptEntryOf<Interface>::GetSignature(ITypeInfo** signature, ULONG* index) {
  if (signature != nullptr) {
    *signature = nullptr;
    if (signature_type_) signature_type_.CopyTo(signature);
  }
  if (index != nullptr) *index = signature_index_;
  return S_OK;
}

template <class Interface>
HRESULT TScriptEntryOf<Interface>::SetSignature(ITypeInfo* signature, ULONG index) {
  signature_type_ = ComPtr<ITypeInfo>(signature);
  signature_index_ = index;
  return S_OK;
}

template <class Interface>
HRESULT TScriptEntryOf<Interface>::GetRange(ULONG* start, ULONG* length) {
  if (start != nullptr) *start = range_start_;
  if (length != nullptr) *length = range_length_;
  return S_OK;
}

// ---- TScriptScriptlet ------------------------------------------------------------------------

TScriptScriptlet::TScriptScriptlet(ComPtr<IScriptNode> parent, std::string language, DWORD cookie)
    : TScriptEntryOf<IScriptScriptlet>(std::move(parent), std::move(language), cookie) {}

ComPtr<TScriptScriptlet> TScriptScriptlet::MakeRoot() {
  ComPtr<TScriptScriptlet> root = MakeComObject<TScriptScriptlet>(nullptr, "Ovra", 0);
  root->name_ = "Ovra Script";
  return root;
}

// Replaces the event name and the signature together; SetEventName and SetSignature can later
// change one without the other.
void TScriptScriptlet::SetHandler(std::string event_name, ComPtr<ITypeInfo> signature, ULONG signature_index) {
  event_name_ = std::move(event_name);
  signature_type_ = std::move(signature);
  signature_index_ = signature_index;
}

HRESULT TScriptScriptlet::GetSubItemName(BSTR* name) { return GiveText(sub_item_name_, name); }

HRESULT TScriptScriptlet::SetSubItemName(const BSTR& name) {
  sub_item_name_ = name.str();
  return S_OK;
}

HRESULT TScriptScriptlet::GetEventName(BSTR* name) { return GiveText(event_name_, name); }

HRESULT TScriptScriptlet::SetEventName(const BSTR& name) {
  event_name_ = name.str();
  return S_OK;
}

HRESULT TScriptScriptlet::GetSimpleEventName(BSTR* name) { return GiveText(simple_event_name_, name); }

HRESULT TScriptScriptlet::SetSimpleEventName(const BSTR& name) {
  simple_event_name_ = name.str();
  return S_OK;
}

void DeleteScriptNodeTree(IScriptNode* node) noexcept {
  if (node == nullptr) return;
  ULONG count = 0;
  if (SUCCEEDED(node->GetNumberOfChildren(&count))) {
    // The children are collected first, because deleting one takes it out of the node's list and
    // shifts the rest. With three children, deleting index 0 inside the loop would move the second
    // to index 0, and the step to index 1 would pass over it.
    std::vector<ComPtr<IScriptNode>> children;
    for (ULONG i = 0; i < count; ++i) {
      ComPtr<IScriptNode> child;
      if (SUCCEEDED(node->GetChild(i, child.Put())) && child) children.push_back(std::move(child));
    }
    // The children go before the node: its own Delete empties the list, after which the levels
    // below could no longer be reached from here.
    for (const ComPtr<IScriptNode>& child : children) DeleteScriptNodeTree(child.Get());
  }
  node->Delete();
}

// The template bodies are in this file alone, so each interface needs its instantiation here,
// matching an extern template line in the header.
template class TScriptNodeOf<IScriptNode>;
template class TScriptNodeOf<IScriptEntry>;
template class TScriptNodeOf<IScriptScriptlet>;
template class TScriptEntryOf<IScriptEntry>;
template class TScriptEntryOf<IScriptScriptlet>;

}  // namespace qv
