#pragma once
// CEMail: a mail composed by a script and sent through the user's default mail profile without
// any window. Creating the object logs on and prepares a new message in the Outbox; Send
// submits it, has the spooler send it at once and prepares the next message.

#include <map>
#include <string>

#include "platform/mapi/mail_session.h"
#include "servers/postlink/prop_support.h"

namespace qv {

class CEMail : public CPropSupportImpl<qvpostlink::IEMail> {
public:
  // Logs on and makes the first message; raises EOleException with the failure's text and code.
  CEMail();
  ~CEMail() override;

  HRESULT Open(IUnknown* storage) override;
  HRESULT Close() override;
  HRESULT get_AttachCount(std::int32_t* value) override;
  HRESULT get_Attachment(std::int32_t index, qvpostlink::IQvAttachment** value) override;

  HRESULT AddRecipient(const BStr& address, const Variant& address_type, const Variant& recipient_type,
                       const Variant& display_name) override;
  HRESULT Send() override;
  HRESULT get_Body(BStr* value) override;
  HRESULT put_Body(const BStr& value) override;
  HRESULT get_Subject(BStr* value) override;
  HRESULT put_Subject(const BStr& value) override;
  HRESULT AddRecipientList(const BStr& recipients) override;
  HRESULT AddAttachment(const BStr& file_path) override;

protected:
  const CLSID& ClassID() const override { return qvpostlink::CLSID_CEMail; }

private:
  struct TRecipient {
    std::string address, address_type, display_name;
    LONG type = MAPI_TO;
  };

  // Releases the current message and makes a new one in the Outbox.
  void NewMessage();
  HRESULT Fail(HRESULT code, const std::string& text) const;
  HRESULT GetText(ULONG tag, BStr* value);

  ComPtr<IMAPISession> session_;
  ComPtr<IMAPIFolder> outbox_;
  ComPtr<IMessage> message_;
  std::map<std::string, TRecipient> recipients_;  // ordered by the address's bytes
};

}  // namespace qv
