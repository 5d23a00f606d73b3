#pragma once
// Writes message fixtures through the message layer: a message in a compound file held in
// memory, with properties of any type and attachments.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/mapi/message_on_storage.h"

namespace qv::testing_support {

// One property to write: a tag and the value's bytes or number.
struct TFixtureProp {
  ULONG tag;
  std::string text;  // PT_STRING8 (as the bytes given), PT_UNICODE (UTF-8), PT_BINARY
  std::int64_t number = 0;
};

inline TFixtureProp TextProp(ULONG tag, std::string text) { return {tag, std::move(text), 0}; }
inline TFixtureProp NumberProp(ULONG tag, std::int64_t number) { return {tag, {}, number}; }

// Sets `props` on `object` one by one (texts above 32 KiB through the property's stream).
inline void SetFixtureProps(IMAPIProp* object, const std::vector<TFixtureProp>& props) {
  for (const TFixtureProp& p : props) {
    SPropValue value{};
    value.ulPropTag = p.tag;
    std::string text = p.text;
    switch (PROP_TYPE(p.tag)) {
      case PT_STRING8: value.Value.lpszA = text.data(); break;
      case PT_UNICODE: value.Value.lpszW = text.data(); break;
      case PT_BINARY:
        value.Value.bin.cb = static_cast<ULONG>(text.size());
        value.Value.bin.lpb = reinterpret_cast<std::uint8_t*>(text.data());
        break;
      case PT_BOOLEAN: value.Value.b = static_cast<std::uint16_t>(p.number); break;
      case PT_I8:
      case PT_CURRENCY: value.Value.li = p.number; break;
      default: value.Value.l = static_cast<LONG>(p.number); break;
    }
    HRESULT hr = object->SetProps(1, &value, nullptr);
    if (hr == MAPI_E_NOT_ENOUGH_MEMORY) {
      // Texts above 32 KiB go through the stream.
      ComPtr<IUnknown> opened;
      ASSERT_EQ(object->OpenProperty(p.tag, &IStream::kIID, 0, MAPI_CREATE | MAPI_MODIFY, opened.Put()), S_OK);
      ComPtr<IStream> stream;
      ASSERT_EQ(opened->QueryInterface(IStream::kIID, stream.PutVoid()), S_OK);
      std::vector<std::uint8_t> bytes(p.text.begin(), p.text.end());
      if (PROP_TYPE(p.tag) == PT_UNICODE) {
        bytes.clear();
        for (unsigned char c : p.text) bytes.insert(bytes.end(), {c, 0});  // ASCII fixtures only
      }
      ASSERT_EQ(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr), S_OK);
      hr = S_OK;
    }
    ASSERT_EQ(hr, S_OK) << std::hex << p.tag;
  }
}

struct TFixtureAttachment {
  std::vector<TFixtureProp> props;
};

// The compound-file bytes of a message with `props` and `attachments`.
inline std::vector<std::uint8_t> WriteMessage(const std::vector<TFixtureProp>& props,
                                              const std::vector<TFixtureAttachment>& attachments = {}) {
  ComPtr<IStream> stream;
  EXPECT_EQ(CreateMemoryStream({}, stream.Put()), S_OK);
  ComPtr<IStorage> storage;
  EXPECT_EQ(StgCreateStorageOnStream(stream.Get(), STGM_READWRITE, storage.Put()), S_OK);
  LPMSGSESS session = nullptr;
  EXPECT_EQ(OpenIMsgSession(nullptr, 0, &session), S_OK);
  {
    ComPtr<IMessage> message;
    EXPECT_EQ(OpenIMsgOnIStg(session, MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer, nullptr, nullptr,
                             storage.Get(), nullptr, 0, 0, message.Put()),
              S_OK);
    SetFixtureProps(message.Get(), props);
    for (const TFixtureAttachment& a : attachments) {
      ComPtr<IAttach> attach;
      ULONG number = 0;
      EXPECT_EQ(message->CreateAttach(nullptr, 0, &number, attach.Put()), S_OK);
      SetFixtureProps(attach.Get(), a.props);
      EXPECT_EQ(attach->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
    }
    EXPECT_EQ(message->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
  }
  CloseIMsgSession(session);
  EXPECT_EQ(stream->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
  return ReadAllBytes(stream.Get());
}

// A storage over a copy of `bytes`.
inline ComPtr<IStorage> StorageOver(const std::vector<std::uint8_t>& bytes) {
  ComPtr<IStream> stream;
  EXPECT_EQ(CreateMemoryStream(bytes, stream.Put()), S_OK);
  ComPtr<IStorage> storage;
  EXPECT_EQ(StgOpenStorageOnStream(stream.Get(), STGM_READWRITE, storage.Put()), S_OK);
  return storage;
}

}  // namespace qv::testing_support
