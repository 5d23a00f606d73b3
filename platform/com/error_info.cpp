#include "platform/com/error_info.h"

#include <cstdio>
#include <exception>
#include <new>

#include "platform/com/com_ptr.h"

namespace qv {

HRESULT SetComError(HRESULT hr, std::string_view source, std::string_view description, REFIID iid) {
  ComPtr<ICreateErrorInfo> create;
  if (SUCCEEDED(CreateErrorInfo(create.Put()))) {
    create->SetGUID(iid);
    create->SetSource(std::string(source));
    create->SetDescription(std::string(description));
    if (auto info = create.As<IErrorInfo>()) SetErrorInfo(0, info.Get());
  }
  return hr;
}

std::string HResultText(HRESULT hr) {
  struct Entry {
    HRESULT code;
    const char* text;
  };
  static constexpr Entry kTexts[] = {
      {S_OK, "The operation completed successfully"},
      {S_FALSE, "The operation completed with a negative answer"},
      {E_NOTIMPL, "Not implemented"},
      {E_NOINTERFACE, "No such interface supported"},
      {E_POINTER, "Invalid pointer"},
      {E_ABORT, "Operation aborted"},
      {E_FAIL, "Unspecified error"},
      {E_UNEXPECTED, "Catastrophic failure"},
      {E_ACCESSDENIED, "Access is denied"},
      {E_HANDLE, "Invalid handle"},
      {E_OUTOFMEMORY, "Out of memory"},
      {E_INVALIDARG, "The parameter is incorrect"},
      {DISP_E_UNKNOWNINTERFACE, "Unknown interface"},
      {DISP_E_MEMBERNOTFOUND, "Member not found"},
      {DISP_E_PARAMNOTFOUND, "Parameter not found"},
      {DISP_E_TYPEMISMATCH, "Type mismatch"},
      {DISP_E_UNKNOWNNAME, "Unknown name"},
      {DISP_E_NONAMEDARGS, "No named arguments"},
      {DISP_E_BADVARTYPE, "Bad variable type"},
      {DISP_E_EXCEPTION, "Exception occurred"},
      {DISP_E_OVERFLOW, "Out of present range"},
      {DISP_E_BADINDEX, "Invalid index"},
      {DISP_E_UNKNOWNLCID, "Unknown language"},
      {DISP_E_ARRAYISLOCKED, "Memory is locked"},
      {DISP_E_BADPARAMCOUNT, "Invalid number of parameters"},
      {DISP_E_PARAMNOTOPTIONAL, "Parameter not optional"},
      {DISP_E_BADCALLEE, "Invalid callee"},
      {DISP_E_NOTACOLLECTION, "Does not support a collection"},
      {DISP_E_DIVBYZERO, "Division by zero"},
      {TYPE_E_ELEMENTNOTFOUND, "Element not found"},
      {TYPE_E_LIBNOTREGISTERED, "Library not registered"},
      {TYPE_E_CANTLOADLIBRARY, "Error loading type library/DLL"},
      {CLASS_E_NOAGGREGATION, "Class does not support aggregation (or class object is remote)"},
      {CLASS_E_CLASSNOTAVAILABLE, "ClassFactory cannot supply requested class"},
      {CLASS_E_NOTLICENSED, "Class is not licensed for use"},
      {REGDB_E_READREGDB, "Could not read key from registry"},
      {REGDB_E_WRITEREGDB, "Could not write key to registry"},
      {REGDB_E_KEYMISSING, "Could not find the key in the registry"},
      {REGDB_E_INVALIDVALUE, "Invalid value for registry"},
      {REGDB_E_CLASSNOTREG, "Class not registered"},
      {REGDB_E_IIDNOTREG, "Interface not registered"},
      {CO_E_CLASSSTRING, "Invalid class string"},
      {CO_E_DLLNOTFOUND, "DLL for class not found"},
      {CO_E_ERRORINDLL, "Error in the DLL"},
      {CO_E_APPNOTFOUND, "Application not found"},
      {CO_E_SERVER_EXEC_FAILURE, "Server execution failed"},
      {CO_E_NOTINITIALIZED, "The object layer has no main thread in this program"},
      {RPC_E_DISCONNECTED, "The object invoked has disconnected from its clients"},
      {MK_E_UNAVAILABLE, "Operation unavailable"},
      {MK_E_SYNTAX, "Invalid syntax"},
      {MK_E_NOOBJECT, "No object for moniker"},
      {MK_E_INVALIDEXTENSION, "Bad extension for file"},
      {SELFREG_E_CLASS, "Failed to register the class"},
      {SELFREG_E_TYPELIB, "Failed to register the type library"},
      {STG_E_FILENOTFOUND, "The system cannot find the file specified"},
      {STG_E_ACCESSDENIED, "Access denied"},
      {STG_E_INVALIDPOINTER, "Invalid pointer error"},
      {STG_E_READFAULT, "A disk error occurred during a read operation"},
      {STG_E_WRITEFAULT, "A disk error occurred during a write operation"},
      {STG_E_INVALIDFUNCTION, "Unable to perform requested operation"},
      {STG_E_MEDIUMFULL, "There is insufficient disk space to complete operation"},
  };
  for (const Entry& e : kTexts)
    if (e.code == hr) return e.text;
  char buf[32];
  std::snprintf(buf, sizeof buf, "Error 0x%08X", static_cast<unsigned>(hr));
  return buf;
}

void OleCheck(HRESULT hr) {
  if (SUCCEEDED(hr)) return;
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.Put()) == S_OK && info) {
    std::string description, source, help_file;
    DWORD help_context = 0;
    info->GetDescription(&description);
    info->GetSource(&source);
    info->GetHelpFile(&help_file);
    info->GetHelpContext(&help_context);
    if (description.empty()) description = HResultText(hr);
    throw EOleException(description, hr, source, help_file, help_context);
  }
  throw EOleSysError(HResultText(hr), hr);
}

namespace {

// The code and text of the exception in flight.
void ClassifyCurrentException(HRESULT& code, std::string& text, std::string& source) {
  try {
    throw;
  } catch (const EOleException& e) {
    code = e.ErrorCode();
    text = e.Message();
    if (!e.Source().empty()) source = e.Source();
  } catch (const EOleSysError& e) {
    code = e.ErrorCode();
    text = e.Message();
  } catch (const EOutOfMemory& e) {
    code = E_OUTOFMEMORY;
    text = e.Message();
  } catch (const EAbort& e) {
    code = E_ABORT;
    text = e.Message();
  } catch (const Exception& e) {
    code = E_FAIL;
    text = e.Message();
  } catch (const std::bad_alloc&) {
    code = E_OUTOFMEMORY;
    text = "Out of memory";
  } catch (const std::exception& e) {
    code = E_UNEXPECTED;
    text = e.what();
  } catch (...) {
    code = E_UNEXPECTED;
    text = HResultText(E_UNEXPECTED);
  }
  if (SUCCEEDED(code)) code = E_FAIL;  // an exception never reads as success
}

}  // namespace

HRESULT HandleSafeCallException(std::string_view source, REFIID iid) {
  HRESULT code = E_FAIL;
  std::string text, src(source);
  ClassifyCurrentException(code, text, src);
  return SetComError(code, src, text, iid);
}

HRESULT ExceptionToExcepInfo(std::string_view source, EXCEPINFO* excep_info) {
  HRESULT code = E_FAIL;
  std::string text, src(source);
  ClassifyCurrentException(code, text, src);
  if (excep_info) {
    *excep_info = EXCEPINFO{};
    excep_info->bstrSource = BSTR(src);
    excep_info->bstrDescription = BSTR(text);
    excep_info->scode = code;
  }
  SetComError(code, src, text);
  return DISP_E_EXCEPTION;
}

}  // namespace qv
