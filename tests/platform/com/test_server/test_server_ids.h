#pragma once
// The identities of the in-process test server's class, shared by the server and its tests.

#include "platform/com/guid.h"

namespace qv::test_server {

constexpr CLSID kCalculatorClsid = MakeGuid("{6B1D4A10-5C2E-4F7A-9C11-0D5A7E3B2C01}");
inline constexpr const char* kCalculatorProgID = "QvTest.Calculator.1";
inline constexpr const char* kCalculatorIndependentProgID = "QvTest.Calculator";

// Members of the calculator, reached by name:
//   Subtract(a, b) -> a - b          (a method, so that argument order shows)
//   Total                            (a number property, get and put)
//   Divide(a, b) -> a / b            (raises for b = 0: DISP_E_EXCEPTION with EXCEPINFO)
//   Refuse()                         (fails with E_FAIL and this thread's error info)
constexpr DISPID kDispSubtract = 1;
constexpr DISPID kDispTotal = 2;
constexpr DISPID kDispDivide = 3;
constexpr DISPID kDispRefuse = 4;

inline constexpr const char* kRefusalText = "The calculator refuses to work";

}  // namespace qv::test_server
