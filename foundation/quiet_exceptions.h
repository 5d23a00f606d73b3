#pragma once
// The exception kinds that end an operation the user stopped or that the configuration cannot
// serve, and that the application-wide handler drops without a word: a find the user cancelled,
// the cancellation of the active operation, a plain cancel and a missing grid column. (The query
// languages' EParseException is dropped the same way.)

#include "platform/rtl/exceptions.h"

namespace qv {

QV_DECLARE_EXCEPTION(EFindCancelled, Exception);
QV_DECLARE_EXCEPTION(ECancelActive, Exception);
QV_DECLARE_EXCEPTION(ECancel, Exception);
QV_DECLARE_EXCEPTION(EMissingColException, Exception);

}  // namespace qv
