#pragma once
// Messages on compound storages, in the public .msg layout:
//
//   __properties_version1.0          header (32 bytes for a message, 8 for an attachment), then
//                                    16 bytes per property: tag, flags, value (fixed-size types)
//                                    or size (the others)
//   __substg1.0_<tag>                 the value of a text, binary or class-id property (8 hex
//                                    digits, upper case); PT_UNICODE as UTF-16LE; a storage for
//                                    PT_OBJECT
//   __recip_version1.0_#<n>           a recipient (kept as it is)
//   __attach_version1.0_#<n>          an attachment, with its own properties
//   __nameid_version1.0               the named properties: GUID, entry and string streams; ids
//                                    from 0x8000 in entry order
//
// Every count, size and offset read from the storage is checked; a damaged layout fails with
// MAPI_E_CORRUPT_DATA and error info.

#include <functional>

#include "platform/mapi/mapi.h"

namespace qv {

struct TMsgSession;
using LPMSGSESS = TMsgSession*;

using MSGCALLRELEASE = void (*)(ULONG context, IMessage* message);

// A session that messages on storage belong to.
HRESULT OpenIMsgSession(IMalloc* allocator, ULONG flags, LPMSGSESS* session);
// Ends the session; messages still open stay usable.
void CloseIMsgSession(LPMSGSESS session);

// The message kept in `storage`; a storage without a properties stream is a new, empty message.
// Changes reach the storage (and its compound file) with SaveChanges.
HRESULT OpenIMsgOnIStg(LPMSGSESS session, LPALLOCATEBUFFER allocate, LPALLOCATEMORE allocate_more, LPFREEBUFFER free,
                       IMalloc* allocator, void* support, IStorage* storage, MSGCALLRELEASE release, ULONG context,
                       ULONG flags, IMessage** message);

// A message of a store kept in `storage`: SubmitMessage saves it and then calls `submit`.
HRESULT OpenStoreMessageOnStorage(IStorage* storage, std::function<HRESULT()> submit, IMessage** message);

}  // namespace qv
