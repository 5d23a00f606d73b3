#pragma once
// The script nodes of an authoring engine: the tree of items and handlers that a script editor
// keeps for a document. Every node is counted and holds its parent and its children counted;
// Delete breaks those links. The engine interprets none of the texts a node carries.
//
// TScriptNode answers IScriptNode, TScriptEntry adds the texts of IScriptEntry and
// TScriptScriptlet the event names of IScriptScriptlet. Every node made here, children
// included, is a TScriptScriptlet.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/activescript/active_script.h"
#include "platform/com/com_object.h"
#include "platform/com/typelib/type_info.h"

namespace qv {

// The private link by which a node that is deleted leaves its parent's children.
struct IScriptNodeParent : IUnknown {
  static constexpr GUID kIID = MakeGuid("{3430787C-EF9B-11D3-897D-00C04F68D1E8}");
  using Inherited = IUnknown;

  // Takes the child of the same identity as `child` out of the children; S_FALSE when it is not
  // among them.
  virtual HRESULT RemoveChild(IUnknown* child) = 0;

protected:
  ~IScriptNodeParent() = default;
};

class TScriptScriptlet;

// What the node of the tree is: parent, language, cookie and children. `Interface` is the most
// derived node interface the object answers.
template <class Interface>
class TScriptNodeOf : public TComObject<Interface, IScriptNodeParent> {
public:
  TScriptNodeOf(ComPtr<IScriptNode> parent, std::string language, DWORD cookie);
  ~TScriptNodeOf() override;

  // IScriptNode.
  HRESULT Alive() override { return S_OK; }
  HRESULT Delete() override;
  HRESULT GetParent(IScriptNode** parent) override;
  HRESULT GetIndexInParent(ULONG* index) override;
  HRESULT GetCookie(DWORD* cookie) override;
  HRESULT GetNumberOfChildren(ULONG* count) override;
  HRESULT GetChild(ULONG index, IScriptNode** child) override;
  HRESULT GetLanguage(BSTR* language) override;
  HRESULT CreateChildEntry(ULONG index, DWORD cookie, const BSTR& delimiter, IScriptEntry** entry) override;
  HRESULT CreateChildHandler(const BSTR& default_name, const BSTR* item_names, ULONG item_count, const BSTR& event_name,
                             const BSTR& delimiter, ITypeInfo* signature, ULONG signature_index, ULONG index,
                             DWORD cookie, IScriptEntry** entry) override;

  // IScriptNodeParent.
  HRESULT RemoveChild(IUnknown* child) override;

protected:
  // This node as the parent of a new child.
  IScriptNode* AsNode() noexcept { return static_cast<IScriptNode*>(this); }
  // A new child scriptlet at the end of the children.
  ComPtr<TScriptScriptlet> AppendChild(DWORD cookie);

  ComPtr<IScriptNode> parent_;
  std::string language_;
  DWORD cookie_;
  std::vector<ComPtr<IScriptEntry>> children_;
};

using TScriptNode = TScriptNodeOf<IScriptNode>;

// A node with the texts of an entry: text, body, name, item name, signature and range.
template <class Interface>
class TScriptEntryOf : public TScriptNodeOf<Interface> {
public:
  using TScriptNodeOf<Interface>::TScriptNodeOf;

  HRESULT GetText(BSTR* text) override;
  HRESULT SetText(const BSTR& text) override;
  HRESULT GetBody(BSTR* body) override;
  HRESULT SetBody(const BSTR& body) override;
  HRESULT GetName(BSTR* name) override;
  HRESULT SetName(const BSTR& name) override;
  HRESULT GetItemName(BSTR* name) override;
  HRESULT SetItemName(const BSTR& name) override;
  HRESULT GetSignature(ITypeInfo** signature, ULONG* index) override;
  HRESULT SetSignature(ITypeInfo* signature, ULONG index) override;
  HRESULT GetRange(ULONG* start, ULONG* length) override;

protected:
  std::string text_;
  std::string body_;
  std::string name_;
  std::string item_name_;
  ComPtr<ITypeInfo> signature_type_;
  ULONG signature_index_ = 0;
  ULONG range_start_ = 0;
  ULONG range_length_ = 0;
};

using TScriptEntry = TScriptEntryOf<IScriptEntry>;

class TScriptScriptlet : public TScriptEntryOf<IScriptScriptlet> {
public:
  // A node under `parent` (nil for a root) with `language` and `cookie`, every text empty.
  TScriptScriptlet(ComPtr<IScriptNode> parent, std::string language, DWORD cookie);
  // The authoring engine's root: no parent, the name "Ovra Script", language "Ovra", cookie 0.
  static ComPtr<TScriptScriptlet> MakeRoot();

  HRESULT GetSubItemName(BSTR* name) override;
  HRESULT SetSubItemName(const BSTR& name) override;
  HRESULT GetEventName(BSTR* name) override;
  HRESULT SetEventName(const BSTR& name) override;
  HRESULT GetSimpleEventName(BSTR* name) override;
  HRESULT SetSimpleEventName(const BSTR& name) override;

  // What CreateChildHandler gives a new handler.
  void SetHandler(std::string event_name, ComPtr<ITypeInfo> signature, ULONG signature_index);

private:
  std::string simple_event_name_;
  std::string sub_item_name_;
  std::string event_name_;
};

// Deletes every node below `node`, deepest first, and then `node` itself: a tree whose nodes hold
// each other is let go of as a whole (Delete alone frees only one level).
void DeleteScriptNodeTree(IScriptNode* node) noexcept;

extern template class TScriptNodeOf<IScriptNode>;
extern template class TScriptNodeOf<IScriptEntry>;
extern template class TScriptNodeOf<IScriptScriptlet>;
extern template class TScriptEntryOf<IScriptEntry>;
extern template class TScriptEntryOf<IScriptScriptlet>;

}  // namespace qv
