/*
 * Brackets a stretch of work in the process's trace service: the constructor starts a timer, and
 * the destructor stops it with the closing text and arguments held at that moment. Without a
 * service nothing is traced.
 */
#include "script/ovra/member_trace.h"

#include <utility>

namespace qv::ovra {

TMemberTrace::TMemberTrace(std::string name) : service_(Debugging()), format_(std::move(name)) {
  if (service_) timer_id_ = service_->NewTimer(format_, {});
}

TMemberTrace::~TMemberTrace() {
  if (service_) service_->StopTimer(timer_id_, format_, args_);
}

void TMemberTrace::Comment(const std::string& text) const {
  if (service_) service_->AddComment(text);
}

void TMemberTrace::CloseWith(std::string format, std::initializer_list<TTraceArg> args) {
  format_ = std::move(format);
  args_.assign(args.begin(), args.end());
}

void TMemberTrace::Fail(const std::exception& failure) const {
  if (service_) service_->AddException(failure.what());
}

}  // namespace qv::ovra
