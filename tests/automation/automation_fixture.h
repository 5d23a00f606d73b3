#pragma once
// Small reflected program objects for the automation tests, and a tick source the tests move.

#include <cstdint>
#include <string>

#include "automation/auto_object.h"
#include "platform/reflect/published.h"
#include "script/engine/symbol.h"

namespace qv::test {

// A program object of no particular kind; counts its destructions.
class TFoo : public TReflected {
  QV_PUBLISHED(TFoo, TReflected)

public:
  TFoo() = default;
  ~TFoo() override;
  static int destroyed;
};

// A program object that publishes its custom properties as "__CustomProps".
class TCustomPropsHolder : public TReflected {
  QV_PUBLISHED(TCustomPropsHolder, TReflected)

public:
  TCustomPropsHolder() = default;
  ~TCustomPropsHolder() override;
  TSymbolTable* CustomProps() const { return &table_; }

private:
  mutable TSymbolTable table_{"TCustomPropsHolder"};
};

// Installs a tick source the test sets (`now`), and the automation layer's start.
class TAutomationTest {
public:
  TAutomationTest();
  ~TAutomationTest();
  static std::uint32_t now;
};

// The IDispatch of a wrapper.
inline IDispatch* DispatchOf(TQvAutoObject* wrapper) { return static_cast<qv98::IAutoObject*>(wrapper); }

}  // namespace qv::test
