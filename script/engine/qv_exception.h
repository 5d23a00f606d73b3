#pragma once
// TQvException: what a script's EXCEPTION shows of the error its except part handles: the
// message (the default member), the class name of the original error and its level.

#include <string>

#include "platform/com/com_object.h"
#include "script/engine/symbol_interfaces.h"

namespace qv {

class TQvException : public TComObject<IQvException> {
public:
  TQvException(std::string message, std::string class_name, std::int32_t level)
      : message_(std::move(message)), class_name_(std::move(class_name)), level_(level) {}

  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  // "Message" 0, "ClassName_" 1, "Level" 2, all read-only.
  HRESULT GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excep_info, UINT* arg_err) override;
  HRESULT Get_Message(std::string* result) override;
  HRESULT Get_ClassName_(std::string* result) override;
  HRESULT Get_Level(std::int32_t* result) override;

private:
  std::string message_;
  std::string class_name_;
  std::int32_t level_;
};

}  // namespace qv
