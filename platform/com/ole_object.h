#pragma once
// The parts of the OLE embedding interfaces a hosted control answers: IOleObject's Close and
// DoVerb, and IOleInPlaceActiveObject's activation notices. The host (a container in another
// process) calls them when it shuts the control down, shows it and activates its frame or
// document window. Window handles are the platform's window ids (0: none).

#include <cstdint>

#include "platform/com/dispatch.h"

namespace qv {

// How IOleObject::Close treats unsaved data.
constexpr DWORD OLECLOSE_SAVEIFDIRTY = 0;
constexpr DWORD OLECLOSE_NOSAVE = 1;
constexpr DWORD OLECLOSE_PROMPTSAVE = 2;

// The standard verbs of DoVerb.
constexpr std::int32_t OLEIVERB_PRIMARY = 0;
constexpr std::int32_t OLEIVERB_SHOW = -1;
constexpr std::int32_t OLEIVERB_OPEN = -2;
constexpr std::int32_t OLEIVERB_HIDE = -3;
constexpr std::int32_t OLEIVERB_UIACTIVATE = -4;
constexpr std::int32_t OLEIVERB_INPLACEACTIVATE = -5;

struct IOleObject : IUnknown {
  static constexpr GUID kIID = MakeGuid("{00000112-0000-0000-C000-000000000046}");
  using Inherited = IUnknown;
  // Ends the object's running state; `option` is one of the OLECLOSE_ values. A failure (E_ABORT:
  // the user or the object refused) leaves the object running.
  virtual HRESULT Close(DWORD option) = 0;
  // Carries out `verb` (an OLEIVERB_ value or an object-specific one) for the container window
  // `parent` (0: none).
  virtual HRESULT DoVerb(std::int32_t verb, std::int64_t parent) = 0;

protected:
  ~IOleObject() = default;
};

struct IOleInPlaceActiveObject : IUnknown {
  static constexpr GUID kIID = MakeGuid("{00000117-0000-0000-C000-000000000046}");
  using Inherited = IUnknown;
  // The container's frame window became active (true) or inactive (false).
  virtual HRESULT OnFrameWindowActivate(bool activate) = 0;
  // The container's document window became active (true) or inactive (false).
  virtual HRESULT OnDocWindowActivate(bool activate) = 0;
  // The container's modeless dialogs are enabled (true) or disabled (false).
  virtual HRESULT EnableModeless(bool enable) = 0;

protected:
  ~IOleInPlaceActiveObject() = default;
};

// How a container hands a control its site (the object the control asks for the container's
// services, such as its bind host).
struct IObjectWithSite : IUnknown {
  static constexpr GUID kIID = MakeGuid("{FC4801A3-2BA9-11CF-A229-00AA003D7352}");
  using Inherited = IUnknown;
  // Keeps `site` (null: lets the site go).
  virtual HRESULT SetSite(IUnknown* site) = 0;
  // The site's interface `iid`; E_FAIL when there is no site.
  virtual HRESULT GetSite(REFIID iid, void** site) = 0;

protected:
  ~IObjectWithSite() = default;
};

}  // namespace qv
