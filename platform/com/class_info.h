#pragma once
// The class-information interfaces: how an object tells a caller its class's type information
// (the coclass), its default source interface (the events it fires) and, for an object that
// merges several classes, the information of each. ClassInfoDefaultSource and ClassInfoOfIndex
// answer them from a coclass's type information, so an object's members are one line each.

#include "platform/com/typelib/type_info.h"

namespace qv {

constexpr DWORD GUIDKIND_DEFAULT_SOURCE_DISP_IID = 1;

constexpr DWORD MULTICLASSINFO_GETTYPEINFO = 0x1;
constexpr DWORD MULTICLASSINFO_GETNUMRESERVEDDISPIDS = 0x2;
constexpr DWORD MULTICLASSINFO_GETIIDPRIMARY = 0x4;
constexpr DWORD MULTICLASSINFO_GETIIDSOURCE = 0x8;
constexpr DWORD TIFLAGS_EXTENDDISPATCHONLY = 0x1;

struct IProvideClassInfo : IUnknown {
  static constexpr GUID kIID = MakeGuid("{B196B283-BAB4-101A-B69C-00AA00341D07}");
  using Inherited = IUnknown;

  // The type information of the object's class (a coclass).
  virtual HRESULT GetClassInfo(ITypeInfo** info) = 0;

protected:
  ~IProvideClassInfo() = default;
};

struct IProvideClassInfo2 : IProvideClassInfo {
  static constexpr GUID kIID = MakeGuid("{A6BC3AC0-DBAA-11CE-9DE3-00AA004BB851}");
  using Inherited = IProvideClassInfo;

  // GUIDKIND_DEFAULT_SOURCE_DISP_IID: the default source dispinterface; E_INVALIDARG for other kinds.
  virtual HRESULT GetGUID(DWORD kind, GUID* guid) = 0;

protected:
  ~IProvideClassInfo2() = default;
};

struct IProvideMultipleClassInfo : IProvideClassInfo2 {
  static constexpr GUID kIID = MakeGuid("{A7ABA9C1-8983-11CF-8F20-00805F2CD064}");
  using Inherited = IProvideClassInfo2;

  virtual HRESULT GetMultiTypeInfoCount(ULONG* count) = 0;
  // What `flags` (MULTICLASSINFO_) asks of class `index`; outputs not asked for may be null.
  virtual HRESULT GetInfoOfIndex(ULONG index, DWORD flags, ITypeInfo** coclass, DWORD* type_flags,
                                 ULONG* reserved_dispids, IID* primary, IID* source) = 0;

protected:
  ~IProvideMultipleClassInfo() = default;
};

// The implemented interface of `coclass` flagged default plus `wanted` (IMPLTYPEFLAG_FSOURCE
// for the events, 0 for the primary interface), skipping restricted ones.
// TYPE_E_ELEMENTNOTFOUND when the class has none; E_INVALIDARG for a type that is no coclass.
HRESULT ClassInfoDefaultInterface(ITypeInfo* coclass, int wanted, IID* iid);
// The body of IProvideClassInfo2::GetGUID.
HRESULT ClassInfoDefaultSource(ITypeInfo* coclass, DWORD kind, GUID* guid);
// The body of IProvideMultipleClassInfo::GetInfoOfIndex over the object's classes.
HRESULT ClassInfoOfIndex(ITypeInfo* const* classes, ULONG count, ULONG index, DWORD flags, ITypeInfo** coclass,
                         DWORD* type_flags, ULONG* reserved_dispids, IID* primary, IID* source);

}  // namespace qv
