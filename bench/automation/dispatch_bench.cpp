// Scripts call members by name in loops. Measured on an automation object with three wrapped
// classes: GetIDsOfNames plus Invoke of a published property and of an automation-table
// member, and Invoke by a kept id; beside them the Qt anchors QObject::property by name of a
// Q_PROPERTY and QMetaObject::invokeMethod by name.

#include <benchmark/benchmark.h>

#include <QMetaObject>
#include <QObject>
#include <QVariant>
#include <string>
#include <vector>

#include "automation/auto_object.h"
#include "automation/automation_unit.h"
#include "automation/dispatch_rules.h"
#include "platform/reflect/object_wrappers.h"
#include "platform/reflect/published.h"

namespace qv {
namespace {

// Measures what one late-bound call costs, by name and by a kept id, on a wrapper that answers for
// its wrapped object and for a related one. The bench classes publish their members, and
// TBenchWrapper puts together both objects, the factory and the wrapper anew for each benchmark
// function. The timed loops then go through GetIDsOfNames and Invoke for Width and Scale, which
// only the related object has, so the wrapped object alone could not answer. The Qt benchmarks do
// the same two operations on a plain QObject holding equal values.
class TBenchFirst : public TReflected {
  QV_PUBLISHED(TBenchFirst, TReflected)

public:
  int alpha = 1, beta = 2, gamma = 3;
  int Twice(int v) { return v * 2; }
};
class TBenchSecond : public TBenchFirst {
  QV_PUBLISHED(TBenchSecond, TBenchFirst)

public:
  int delta = 4, epsilon = 5;
  std::string label = "x";
  int Add(int a, int b) { return a + b; }
};
// Shares no base with the other two except TReflected, so the wrapper can reach it only through
// AddRelated. Scale reads width, so a call has to work on the real object: Scale(3) gives 3 * 120
// = 360, as the Qt anchor's scale does.
class TBenchThird : public TReflected {
  QV_PUBLISHED(TBenchThird, TReflected)

public:
  int zeta = 6, eta = 7;
  int width = 120;
  int Scale(int v) { return v * width; }
};
QV_PUBLISH(TBenchFirst) {
  p.Property("Alpha", &TBenchFirst::alpha);
  p.Property("Beta", &TBenchFirst::beta);
  p.Property("Gamma", &TBenchFirst::gamma);
  p.Method("Twice", &TBenchFirst::Twice);
}
// Lists only what this class adds; Alpha, Beta, Gamma and Twice are listed by TBenchFirst.
QV_PUBLISH(TBenchSecond) {
  p.Property("Delta", &TBenchSecond::delta);
  p.Property("Epsilon", &TBenchSecond::epsilon);
  p.Property("Label", &TBenchSecond::label);
  p.Method("Add", &TBenchSecond::Add);
}
QV_PUBLISH(TBenchThird) {
  p.Property("Zeta", &TBenchThird::zeta);
  p.Property("Eta", &TBenchThird::eta);
  p.Property("Width", &TBenchThird::width);
  p.Method("Scale", &TBenchThird::Scale);
}

// The wrapper: the object of the second class, a related object of the third; the factory
// lists all three classes.
struct TBenchWrapper {
  // The factory and the wrapper are assigned in the body, so StartAutomation has run before either
  // is made.
  TBenchWrapper() {
    StartAutomation();
    factory = MakeComObject<TQvAutoObjectFactory>(
        qv98::CLSID_AutoObject, nullptr, ciInternal, "Bench",
        std::vector<const TClassInfo*>{&TBenchFirst::StaticClassInfo(), &TBenchSecond::StaticClassInfo(),
                                       &TBenchThird::StaticClassInfo()});
    wrapper = TQvAutoObject::Make<TQvAutoObject>(factory.Get(), &second);
    wrapper->AddRelated(&third);
  }
  // The body runs before any member is destroyed, so the wrapper is detached while `second` and
  // `third` still exist. The members then go in reverse order, wrapper and factory ahead of the
  // two objects; keep the declaration order.
  ~TBenchWrapper() { wrapper->Detach(); }
  // The pointer is borrowed: no reference is added here, so it must not outlive this struct.
  IDispatch* Dispatch() { return static_cast<qv98::IAutoObject*>(wrapper.Get()); }
  TBenchSecond second;
  TBenchThird third;
  ComPtr<TQvAutoObjectFactory> factory;
  ComPtr<TQvAutoObject> wrapper;
};

// Looks the name up on every call and invokes the id it got. `args` may be null when `count` is 0;
// COM expects several arguments in rgvarg last one first.
Variant CallByName(IDispatch* d, const std::string& name, WORD flags, Variant* args, UINT count) {
  DISPID id = DISPID_UNKNOWN;
  d->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id);
  DISPPARAMS params{};
  params.rgvarg = args;
  params.cArgs = count;
  Variant result;
  d->Invoke(id, GUID_NULL, 0, flags, &params, &result, nullptr, nullptr);
  return result;
}

void BM_PublishedPropertyByName(benchmark::State& state) {
  TBenchWrapper w;
  const std::string name = "Width";  // the third class's, served by the related object
  for (auto _ : state) benchmark::DoNotOptimize(CallByName(w.Dispatch(), name, DISPATCH_PROPERTYGET, nullptr, 0));
}
BENCHMARK(BM_PublishedPropertyByName);

void BM_AutomationMemberByName(benchmark::State& state) {
  TBenchWrapper w;
  const std::string name = "Scale";
  Variant arg(3);
  for (auto _ : state) benchmark::DoNotOptimize(CallByName(w.Dispatch(), name, DISPATCH_METHOD, &arg, 1));
}
BENCHMARK(BM_AutomationMemberByName);

// The id is resolved once ahead of the loop, so the difference from BM_PublishedPropertyByName is
// chiefly the cost of GetIDsOfNames.
void BM_PublishedPropertyById(benchmark::State& state) {
  TBenchWrapper w;
  const std::string name = "Width";
  DISPID id = DISPID_UNKNOWN;
  w.Dispatch()->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id);
  DISPPARAMS params{};
  for (auto _ : state) {
    Variant result;
    w.Dispatch()->Invoke(id, GUID_NULL, 0, DISPATCH_PROPERTYGET, &params, &result, nullptr, nullptr);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_PublishedPropertyById);

void BM_AutomationMemberById(benchmark::State& state) {
  TBenchWrapper w;
  const std::string name = "Scale";
  DISPID id = DISPID_UNKNOWN;
  w.Dispatch()->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id);
  Variant arg(3);
  DISPPARAMS params{};
  params.rgvarg = &arg;
  params.cArgs = 1;
  for (auto _ : state) {
    Variant result;
    w.Dispatch()->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_AutomationMemberById);

}  // namespace

// The Qt anchors: a QObject with as many properties and invokable methods.
class TQtAnchor : public QObject {
  Q_OBJECT
  Q_PROPERTY(int alpha MEMBER alpha_)
  Q_PROPERTY(int beta MEMBER beta_)
  Q_PROPERTY(int gamma MEMBER gamma_)
  Q_PROPERTY(int delta MEMBER delta_)
  Q_PROPERTY(int epsilon MEMBER epsilon_)
  Q_PROPERTY(int zeta MEMBER zeta_)
  Q_PROPERTY(int eta MEMBER eta_)
  Q_PROPERTY(int width MEMBER width_)

public:
  Q_INVOKABLE int twice(int v) { return v * 2; }
  Q_INVOKABLE int add(int a, int b) { return a + b; }
  Q_INVOKABLE int scale(int v) { return v * width_; }

private:
  int alpha_ = 1, beta_ = 2, gamma_ = 3, delta_ = 4, epsilon_ = 5, zeta_ = 6, eta_ = 7, width_ = 120;
};

namespace {

void BM_QtPropertyByName(benchmark::State& state) {
  TQtAnchor anchor;
  for (auto _ : state) benchmark::DoNotOptimize(anchor.property("width"));
}
BENCHMARK(BM_QtPropertyByName);

void BM_QtInvokeMethodByName(benchmark::State& state) {
  TQtAnchor anchor;
  for (auto _ : state) {
    int result = 0;
    // DirectConnection runs scale in this thread before invokeMethod returns, which the return
    // argument needs: a queued call could not fill `result`.
    QMetaObject::invokeMethod(&anchor, "scale", Qt::DirectConnection, Q_RETURN_ARG(int, result), Q_ARG(int, 3));
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_QtInvokeMethodByName);

}  // namespace
}  // namespace qv

#include "dispatch_bench.moc"
