#pragma once
// The class library's lists of texts with published members, so that an object can publish a
// list-valued property (a class reference the configuration, scripts and automation reach by
// name) and the list itself answers Count and Text.

#include "platform/reflect/published.h"
#include "platform/rtl/string_list.h"

namespace qv {

class TReflectedStringList : public TStringList, public TReflected {
  QV_PUBLISHED(TReflectedStringList, TReflected)

public:
  TReflectedStringList() = default;
};

}  // namespace qv
