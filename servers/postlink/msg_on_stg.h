#pragma once
// CMsgOnStg: a mail message kept in a compound storage (as mail programs hand it over when a
// message is dragged out of them), read through IPropSupport, with its attachments as
// CAttachment objects. The drop object creates it by its ProgID and hands it the dropped
// storage through IDropInitInstance.Open.
//
// CAttachment: one attachment of such a message. By-value data is saved to a file, handed out
// as a stream or bound as an automation object; attachments by reference are never opened (the
// path is the sender's choice), and Object binds only the classes the machine lists under
// "Object Classes" (see kPostlinkKey).

#include "automation/qv98.h"
#include "platform/mapi/message_on_storage.h"
#include "servers/postlink/prop_support.h"

namespace qv {

// The machine-hive key of the library's settings; its value "Object Classes" lists the
// ProgIDs or braced CLSIDs that CAttachment.Object may bind, separated by ";" (none by default).
inline constexpr char kPostlinkKey[] = "Software\\Quorvia, Inc.\\Postlink";

class CAttachment : public CPropSupportImpl<qvpostlink::IQvAttachment> {
public:
  CAttachment();

  // Gives the object its attachment.
  HRESULT AttachTo(IAttach* attach);

  HRESULT SaveFile(BStr* path) override;
  HRESULT get_Content(BStr* value) override;
  HRESULT put_Content(const BStr& value) override;
  HRESULT get_Object(IDispatch** value) override;
  HRESULT get_Stream(VARIANT_BOOL allow_write, IUnknown** value) override;

protected:
  const CLSID& ClassID() const override { return qvpostlink::CLSID_CAttachment; }

private:
  HRESULT Method(LONG& method);
  HRESULT OpenStream(bool allow_write, ComPtr<IStream>& stream);
  HRESULT SaveToFile(std::string& path);
};

// IDropInitInstance is the program's own declaration (its type library describes the same
// interface), so the drop object calls it as the type it knows.
class CMsgOnStg : public CPropSupportImpl<qvpostlink::IMsgOnStg, qv98::IDropInitInstance> {
public:
  CMsgOnStg();
  ~CMsgOnStg() override;

  HRESULT Open(IUnknown* storage) override;
  HRESULT Close() override;
  HRESULT get_AttachCount(std::int32_t* value) override;
  HRESULT get_Attachment(std::int32_t index, qvpostlink::IQvAttachment** value) override;

protected:
  const CLSID& ClassID() const override { return qvpostlink::CLSID_CMsgOnStg; }

private:
  void CloseMessage();

  ComPtr<IMalloc> allocator_;
  LPMSGSESS session_ = nullptr;
  ComPtr<IMessage> message_;
  ComPtr<IMAPITable> table_;
  SRowSet* rows_ = nullptr;
  std::int32_t attach_count_ = 0;
};

// Registers the library's classes with `library_path` as their server, its type library and
// its application id; the body of DllRegisterServer.
HRESULT RegisterPostlinkServer(const std::string& library_path);
HRESULT UnregisterPostlinkServer();

}  // namespace qv
