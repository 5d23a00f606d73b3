#pragma once
// Rich error information beside an HRESULT: each thread holds at most one IErrorInfo, set by
// the object that failed and taken by the caller that sees the failure. The slot lives in the
// process-wide object runtime (com_runtime.h), so servers loaded from shared libraries and
// their callers see the same slot.

#include <string>
#include <string_view>

#include "platform/com/dispatch.h"
#include "platform/rtl/exceptions.h"

namespace qv {

struct IErrorInfo : IUnknown {
  static constexpr GUID kIID = MakeGuid("{1CF2B120-547D-101B-8E65-08002B2BD119}");
  using Inherited = IUnknown;

  // The interface that defined the error (GUID_NULL when none).
  virtual HRESULT GetGUID(GUID* guid) = 0;
  // The class or program name of what raised the error.
  virtual HRESULT GetSource(std::string* source) = 0;
  virtual HRESULT GetDescription(std::string* description) = 0;
  virtual HRESULT GetHelpFile(std::string* help_file) = 0;
  virtual HRESULT GetHelpContext(DWORD* help_context) = 0;

protected:
  ~IErrorInfo() = default;
};

struct ICreateErrorInfo : IUnknown {
  static constexpr GUID kIID = MakeGuid("{22F03340-547D-101B-8E65-08002B2BD119}");
  using Inherited = IUnknown;

  virtual HRESULT SetGUID(REFGUID guid) = 0;
  virtual HRESULT SetSource(const std::string& source) = 0;
  virtual HRESULT SetDescription(const std::string& description) = 0;
  virtual HRESULT SetHelpFile(const std::string& help_file) = 0;
  virtual HRESULT SetHelpContext(DWORD help_context) = 0;

protected:
  ~ICreateErrorInfo() = default;
};

// Answered by objects that set error info: S_OK when failures of interface `iid` leave
// this thread's error info describing them, S_FALSE otherwise.
struct ISupportErrorInfo : IUnknown {
  static constexpr GUID kIID = MakeGuid("{DF0B3D60-548F-101B-8E65-08002B2BD119}");
  using Inherited = IUnknown;

  virtual HRESULT InterfaceSupportsErrorInfo(REFIID iid) = 0;

protected:
  ~ISupportErrorInfo() = default;
};

// Replaces this thread's error info (null clears it); `reserved` must be 0 (E_INVALIDARG).
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info);
// Hands this thread's error info to the caller and clears the slot: S_OK with a reference in
// *info, or S_FALSE with *info null when there is none.
HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info);
// A new, empty error info object; QueryInterface gives its IErrorInfo.
HRESULT CreateErrorInfo(ICreateErrorInfo** info);

// Sets this thread's error info (source, description, interface) and answers `hr`: the one
// way the object layer reports a failure it returns as an HRESULT.
HRESULT SetComError(HRESULT hr, std::string_view source, std::string_view description, REFIID iid = GUID_NULL);

// The standard English text of a well-known code ("Class not registered"), or
// "Error 0x80004005" style text for others.
std::string HResultText(HRESULT hr);

// A failed HRESULT as an exception: code plus message.
class EOleSysError : public Exception {
public:
  EOleSysError(std::string message, HRESULT error_code) : Exception(std::move(message)), error_code_(error_code) {}
  HRESULT ErrorCode() const noexcept { return error_code_; }

private:
  HRESULT error_code_;
};

// A failure that an object described with error info or EXCEPINFO.
class EOleException : public EOleSysError {
public:
  EOleException(std::string message, HRESULT error_code, std::string source, std::string help_file = {},
                DWORD help_context = 0)
      : EOleSysError(std::move(message), error_code),
        source_(std::move(source)),
        help_file_(std::move(help_file)),
        help_context_(help_context) {}
  const std::string& Source() const noexcept { return source_; }
  const std::string& HelpFile() const noexcept { return help_file_; }
  DWORD HelpContext() const noexcept { return help_context_; }

private:
  std::string source_;
  std::string help_file_;
  DWORD help_context_;
};

// Raises for a failed `hr`: EOleException with this thread's error info when there is one
// (taking it), else EOleSysError with HResultText. Does nothing for success codes.
void OleCheck(HRESULT hr);

// The boundary between exceptions and HRESULTs: call only inside a catch block. Sets this
// thread's error info from the exception in flight (message as description) and answers its
// code: the error code of EOleSysError, E_OUTOFMEMORY for EOutOfMemory and std::bad_alloc,
// E_ABORT for EAbort, E_UNEXPECTED for what is not an exception of ours, E_FAIL otherwise.
HRESULT HandleSafeCallException(std::string_view source, REFIID iid = GUID_NULL);

// Fills an EXCEPINFO (when not null) from the exception in flight, as HandleSafeCallException
// does for error info, and answers DISP_E_EXCEPTION. Call only inside a catch block.
HRESULT ExceptionToExcepInfo(std::string_view source, EXCEPINFO* excep_info);

}  // namespace qv
