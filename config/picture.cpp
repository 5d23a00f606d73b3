/*
 * Wraps a graphic's bytes in an automation object that offers scripts no members: type
 * information, name lookup and invocation answer with a zero count or a not-found result. Native
 * code reaches the bytes through PictureOf.
 */
#include "config/picture.h"

namespace qv {

HRESULT TQvPictureObject::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT TQvPictureObject::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return DISP_E_BADINDEX;
}

HRESULT TQvPictureObject::GetIDsOfNames(REFIID, const std::string*, UINT count, LCID, DISPID* ids) {
  // The ids are filled even though the call fails, so the caller's array holds no leftover values.
  if (ids)
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

HRESULT TQvPictureObject::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, Variant*, EXCEPINFO*, UINT*) {
  return DISP_E_MEMBERNOTFOUND;
}

ComPtr<IDispatch> NewPictureDispatch(std::string graphic) {
  return ComPtr<IDispatch>(MakeComObject<TQvPictureObject>(std::move(graphic)));
}

ComPtr<IQvPicture> PictureOf(IDispatch* dispatch) {
  ComPtr<IQvPicture> picture;
  if (dispatch) ComPtr<IDispatch>(dispatch).As(picture);
  return picture;
}

}  // namespace qv
