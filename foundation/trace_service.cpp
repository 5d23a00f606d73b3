#include "foundation/trace_service.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/com/variant.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/installed_hook.h"

namespace qv {
namespace {

std::atomic<ITraceService*> g_debugging{nullptr};

}  // namespace

namespace {

TInstalledHook<TTraceVariantText>& VariantText() {
  static TInstalledHook<TTraceVariantText> text;
  return text;
}

}  // namespace

TTraceVariantText SetTraceVariantText(TTraceVariantText text) { return VariantText().Set(std::move(text)); }

TTraceArg::TTraceArg(const Variant& value) {
  // A trace never fails because of the value it shows.
  try {
    if (const TTraceVariantText text = VariantText().Get()) {
      text_ = text(value);
      return;
    }
    text_ = value.Deref().ToString();
  } catch (...) {
    text_ = "?";
  }
}

TTraceArg::TTraceArg(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  text_ = buffer;
  const char separator = FormatSettings().DecimalSeparator;
  for (char& c : text_)
    if (c == '.') c = separator;
}

std::string ClassNameOf(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   std::free);
  std::string name = status == 0 && demangled ? demangled.get() : type.name();
  // Class names are printed without their namespace, as the class library names its classes.
  const std::size_t template_start = name.find('<');
  const std::size_t scope = name.rfind("::", template_start);
  if (scope != std::string::npos) name.erase(0, scope + 2);
  return name;
}

ITraceService* Debugging() { return g_debugging.load(std::memory_order_acquire); }

ITraceService* SetDebugging(ITraceService* service) { return g_debugging.exchange(service, std::memory_order_acq_rel); }

void TraceException(const std::string& message) {
  if (ITraceService* service = Debugging()) service->AddException(message);
}

void TraceClearException() {
  if (ITraceService* service = Debugging()) service->ClearException();
}

TTraceSection::TTraceSection(std::string_view format, std::initializer_list<TTraceArg> args)
    : service_(Debugging()), format_(format), args_(args) {
  if (service_) timer_id_ = service_->NewTimer(format_, args_);
}

TTraceSection::~TTraceSection() {
  // The section ends on the service it began on; a service replaced in between is not asked
  // to close a section it never opened.
  if (service_ && service_ == Debugging()) service_->StopTimer(timer_id_, format_, args_);
}

}  // namespace qv
