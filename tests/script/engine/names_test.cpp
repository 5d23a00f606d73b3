// Name resolution and late-bound calls: scripts against small automation objects of the
// test's own (a counter, a collection, an object with a default property, one that raises) on
// an engine stand-in with globals, named items, host globals and enumeration constants.

#include <gtest/gtest.h>

#include <string>

#include "foundation/clock.h"
#include "platform/com/dispatch_ex.h"
#include "platform/com/error_info.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "platform/rtl/text.h"
#include "script/engine/late_binding.h"
#include "tests/script/engine/ovra_test_objects.h"

namespace qv::test {
namespace {

// Builds a zero-based, one-dimensional array of Variants and moves it into the result. From {10,
// 20, 30} a script therefore reads 20 at index 1.
Variant Vector(std::initializer_list<int> values) {
  auto array = SafeArray::CreateVector(VT_VARIANT, 0, static_cast<ULONG>(values.size()));
  LONG i = 0;
  for (int v : values) array->Put({i++}, Variant(v));
  return Variant::FromArray(std::move(array));
}

// Makes an array with the given number of dimensions, each running from 0 to 3. Only the
// three-dimensional one gets a marked cell, 123 at [1, 2, 3], whose three different indexes would
// expose a swapped order; the cells of the others stay Empty for the script to fill.
Variant Cube(unsigned dims) {
  std::vector<SAFEARRAYBOUND> bounds(dims, SAFEARRAYBOUND{4, 0});
  std::unique_ptr<SafeArray> array;
  CheckVariantResult(SafeArray::Create(VT_VARIANT, bounds, array));
  if (dims == 3) array->Put({1, 2, 3}, Variant(123));
  return Variant::FromArray(std::move(array));
}

// The objects of every test: named items "Counter" and "Holder" (visible) and "Lib" (visible,
// lending its members to every script), and the host's context objects.
class OvraNames : public ::testing::Test {
protected:
  // Each member is a function of the argument list and a flag that is true for an assignment. The
  // functions capture the fixture, so what a script changes through them stays for the next Run of
  // the same test.
  void SetUp() override {
    counter->Member("ClassName", [](auto&, bool) { return Variant("TCounter"); })
        .Member("Count",
                [this](std::vector<Variant>& a, bool put) {
                  // The assigned value comes last, after any indexes, so Counter.Count(3) := n
                  // stores n and not the 3.
                  if (put) count = a.back().Deref().ToInt();
                  return Variant(count);
                })
        .Member("Increment",
                [this](std::vector<Variant>& a, bool) {
                  // Called without arguments it adds 1, which lets a script use it as a plain name
                  // without brackets.
                  count += a.empty() ? 1 : a[0].Deref().ToInt();
                  return Variant(count);
                })
        .Member("SetArg",
                [](std::vector<Variant>& a, bool) {
                  // Only an argument written with @ can be stored to. The same call with a plain n
                  // must leave the variable as it was.
                  if (a[0].IsByRef()) TTestObject::Store(a[0], Variant(5));
                  return Variant();
                })
        .Member("SetBoth",
                [](std::vector<Variant>& a, bool) {
                  // Stores different values so that a variable passed in both places shows which
                  // of the two was kept.
                  TTestObject::Store(a[0], Variant(1));
                  TTestObject::Store(a[1], Variant(2));
                  return Variant();
                })
        .Member("SetArgThenFail",
                [](std::vector<Variant>& a, bool) -> Variant {
                  // Stores first and fails afterwards: the caller must drop the 5 already written
                  // to the argument, because the call did not succeed.
                  TTestObject::Store(a[0], Variant(5));
                  throw Exception("refused");
                })
        .Member("Echo",
                [](std::vector<Variant>& a, bool) {
                  Variant value;
                  // Copies through a reference, so the answer is the value itself whether the
                  // argument came by value or by reference. Without arguments the answer is Empty.
                  if (!a.empty()) CheckVariantResult(VariantCopyInd(value, a[0]));
                  return value;
                })
        .Member("Sum",
                [](std::vector<Variant>& a, bool) {
                  int total = 0;
                  for (const Variant& v : a) total += v.Deref().ToInt();
                  return Variant(total);
                })
        .Member("End", [](auto&, bool) { return Variant("end"); })
        .Member("Kind_", [](auto&, bool) { return Variant("kind_"); })
        .Member("RaiseOvra",
                [](auto&, bool) -> Variant {
                  // The script sees the class of such an error through the source text:
                  // "OvraEngine" becomes OvraException, while "EZeroDivide" in the next member is
                  // used as the class name itself.
                  throw EOleException("bad", static_cast<HRESULT>(0x80000002u), "OvraEngine", "", 7);
                })
        .Member("RaiseWrapped", [](auto&, bool) -> Variant {
          throw EOleException("wrapped", static_cast<HRESULT>(0x80000001u), "EZeroDivide", "", 0);
        });
    // The member with the empty name is the default property. Reading Holder as a value gives
    // held, and assigning to it replaces held, while Count is a fixed 100 that can't be confused
    // with the counter's or the collection's.
    holder
        ->Member("",
                 [this](std::vector<Variant>& a, bool put) {
                   if (put) held = a.back();
                   return held;
                 })
        .Member("Count", [](auto&, bool) { return Variant(100); });
    // The default member takes an index, so Lib(2) answers "item2"; at() throws when the index is
    // missing.
    items->Member("", [](std::vector<Variant>& a, bool) { return Variant("item" + a.at(0).Deref().ToString()); })
        .Member("Count", [](auto&, bool) { return Variant(3); })
        .Member("Text", [](auto&, bool) { return Variant("abc"); })
        .Member("Values",
                [](auto&, bool) {
                  return Vector({10, 20, 30});
                })
        .Member("Cube", [](auto&, bool) { return Cube(3); })
        .Member("Four", [](auto&, bool) { return Cube(4); });
    // This object has no ClassName member, unlike the counter, so error texts have to describe it
    // in another way.
    raiser->Member("Go", [](auto&, bool) -> Variant { throw Exception("boom"); });
    host.AddItem("Counter", SCRIPTITEM_ISVISIBLE, counter.Get());
    host.AddItem("Holder", SCRIPTITEM_ISVISIBLE, holder.Get());
    host.AddItem("Raiser", SCRIPTITEM_ISVISIBLE, raiser.Get());
    // The extra flag is what lets a script write Count or Text without Lib in front. The three
    // items above need their name or a WITH.
    host.AddItem("Lib", SCRIPTITEM_ISVISIBLE | SCRIPTITEM_GLOBALMEMBERS, items.Get());
    // The key is in upper case although scripts write clRed: constants are found without regard to
    // the script's spelling.
    host.Constants["CLRED"] = Variant(255);
  }

  // Runs the script on the host: "var r: Variant; <declarations> begin <statements> end".
  std::string Run(const std::string& statements, const std::string& declarations = "") {
    // The statements are placed between begin and end as they are, so a test may also pass a whole
    // block with its own var part.
    const TRun run = RunOn(&host, "var r: Variant; " + declarations + " begin " + statements + " end");
    // A result is given as its type and value, such as "I4 3", so that a number and a text of the
    // same digits differ. An error takes precedence over whatever r held.
    return run.Error.empty() ? Describe(run.R) : "error: " + run.Error;
  }

  // Adds host globals whose context objects each have a member "Where" naming them.
  ComPtr<TTestGlobals> WithContext() {
    // Builds the context and attaches it to the host, so runs before this call resolve without it
    // and runs after it resolve with it. The returned object lets a test replace single parts,
    // such as the application, later on.
    auto globals = MakeComObject<TTestGlobals>();
    // Several context objects share the member Where, so the answer to a bare Where tells which of
    // them was asked first. The text is held by pointer and must be a literal or live as long as
    // the object.
    auto named = [](const char* where) {
      auto o = MakeComObject<TTestObject>();
      o->Member("Where", [where](auto&, bool) { return Variant(where); });
      return o;
    };
    auto self = named("self");
    self->Member("Title", [](auto&, bool) { return Variant("self title"); });
    auto grid = named("grid");
    grid->MemberWithId("Refresh", 0x600001, [](auto&, bool) { return Variant("run-time member"); })
        .Member("Rows", [](auto&, bool) { return Variant(12); });
    auto ole = named("ole");
    ole->Member("Caption", [](auto&, bool) { return Variant("inner caption"); });
    // The control itself has no Caption. It hands out an inner object through OleInterface, so
    // finding Caption proves that the search goes one object deeper.
    auto control = MakeComObject<TTestObject>();
    control->Member("OleInterface", [ole](auto&, bool) { return Variant(static_cast<IDispatch*>(ole.Get())); });
    auto column = named("column");
    column->Member("Width", [](auto&, bool) { return Variant(80); });
    auto application = named("application");
    application->Member("Version", [](auto&, bool) { return Variant("9"); });
    globals->Self = self;
    globals->Grid = grid;
    globals->Control = control;
    globals->Column = column;
    globals->Application = application;
    globals->Functions->Member("Upper", [this](std::vector<Variant>& a, bool) {
      // The type is noted before Deref, since afterwards a variable's symbol object could no
      // longer be told from its plain value.
      upper_argument_type = a[0].vt();
      std::string text = a[0].Deref().ToString();  // a variable arrives as itself
      // The cast to unsigned char is needed because toupper is undefined for negative values,
      // which a char above 127 may have.
      for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return Variant(text);
    });
    globals->Functions->Member("Bump", [](std::vector<Variant>& a, bool) {
      // A variable arrives as its ISymbol; Inc goes through its own dispatch.
      ComPtr<IDispatch> symbol = DispatchOf(a[0]);
      // Looks the method up on the symbol by name, as an outside caller would have to. An argument
      // that is no object, or one without inc, ends in the exception instead of a call.
      DISPID id = DISPID_UNKNOWN;
      if (!symbol || !GetDispIdOfName(symbol.Get(), "inc", id)) throw Exception("not a symbol");
      // With n at 1 the call leaves n at 11, which the script reads back after Bump returns.
      Variant args[1] = {Variant(10)};
      Variant result;
      InvokeByDispId(symbol.Get(), id, DISPATCH_METHOD, args, &result);
      return result;
    });
    host.Globals_ = globals;
    return globals;
  }

  TTestHost host;
  ComPtr<TTestObject> counter = MakeComObject<TTestObject>();
  ComPtr<TTestObject> holder = MakeComObject<TTestObject>();
  ComPtr<TTestObject> items = MakeComObject<TTestObject>();
  ComPtr<TTestObject> raiser = MakeComObject<TTestObject>();
  int count = 0;
  // Holder's starting value: Holder + 1 is 6 until a script assigns to Holder.
  Variant held = Variant(5);
  // Type of the last argument that Upper received, kept outside the call so that a test can check
  // it after the run.
  VARTYPE upper_argument_type = VT_EMPTY;
};

// One script and its expected answer in the form that Run gives, either type and value or "error:
// " and the message.
struct TCase {
  const char* Statements;
  const char* Declarations;
  const char* Expected;
};

// The runner is passed in because Run is protected: a lambda made inside a test may call it, this
// free function may not.
void RunCases(OvraNames& fixture, std::span<const TCase> cases,
              const std::function<std::string(const std::string&, const std::string&)>& run) {
  (void)fixture;
  // The cases share one fixture and run in order, so changes to the counter or the holder carry
  // over. A case that relies on the starting count of 0 or held value of 5 must stay ahead of
  // those that change it.
  for (const TCase& c : cases) EXPECT_EQ(run(c.Statements, c.Declarations), c.Expected) << c.Statements;
}

// Count exists on three objects with different values: 3 in Lib, 100 in Holder and whatever was
// last assigned in Counter. The number alone therefore shows which object answered. A local clRed
// hides the constant and reads EMPTY because nothing was assigned to it.
TEST_F(OvraNames, LookupOrder) {
  const TCase cases[] = {
      // A member of an item that lends its members; a local of the same name hides it.
      {"r := Count", "", "I4 3"},
      {"Count := 9; r := Count", "Count: Integer;", "I4 9"},
      // A visible item by its name, then its members.
      {"r := Counter.Count", "", "I4 0"},
      // WITH objects come before the items' members, innermost first.
      {"with Holder do r := Count", "", "I4 100"},
      {"Counter.Count := 7; with Holder do with Counter do r := Count", "", "I4 7"},
      {"Counter.Count := 7; with Counter do with Holder do r := Count", "", "I4 100"},
      {"with Counter do begin Count := 2; r := Increment(3) end", "", "I4 5"},
      // A variable holding an object stands for it in WITH.
      {"o := Holder; with o do r := Count", "o: Object;", "I4 100"},
      // Enumeration constants are read-only values.
      {"r := clRed", "", "I4 255"},
      {"clRed := 1", "", "error: No item (method, function, column, ...) with the name 'clred' was found."},
      {"r := clRed", "clRed: Integer;", "EMPTY"},
      {"r := nothing", "", "error: No item (method, function, column, ...) with the name 'nothing' was found."},
  };
  RunCases(*this, cases, [this](const std::string& s, const std::string& d) { return Run(s, d); });
}

TEST_F(OvraNames, GlobalsComeAfterTheHostContextExceptInTheOptimisedEngine) {
  // The global lives in the host's table and not in the script's, so it is there for all the runs
  // below.
  host.GlobalTable.Add(0, "Title", "String")->SetSymValue(Variant("global title"));
  EXPECT_EQ(Run("r := Title"), "BSTR global title");
  WithContext();
  EXPECT_EQ(Run("r := Title"), "BSTR self title");
  // The statement is a block with its own var part inside the main block, and its local wins over
  // both the context and the global.
  EXPECT_EQ(Run("var Title: String; begin Title := 'local'; r := Title end"), "BSTR local");
  // From here on the same script finds the global first, although the context object still has a
  // Title.
  host.Optimized_ = true;
  EXPECT_EQ(Run("r := Title"), "BSTR global title");
  // Globals are assigned where they live and stay after the run.
  EXPECT_EQ(Run("Title := 'changed'; r := Title"), "BSTR changed");
  EXPECT_EQ(host.GlobalTable.Lookup(0, "title")->Value().ToString(), "changed");
}

// Where exists on several objects and shows who comes first. The other names here belong to one
// object each, so a right answer proves that the search gets as far as that object.
TEST_F(OvraNames, HostContextObjectsInTheirOrder) {
  WithContext();
  const TCase cases[] = {
      {"r := Where", "", "BSTR self"},
      {"r := Refresh", "", "BSTR run-time member"},
      {"r := Caption", "", "BSTR inner caption"},
      {"r := Width", "", "I4 80"},
      {"r := Rows", "", "I4 12"},
      {"r := Version", "", "BSTR 9"},
      {"r := Upper('ab')", "", "BSTR AB"},
  };
  RunCases(*this, cases, [this](const std::string& s, const std::string& d) { return Run(s, d); });
  // The host's own functions get variables as themselves, which they may change.
  EXPECT_EQ(Run("s := 'xy'; r := Upper(s)", "s: String;"), "BSTR XY");
  // This checks the call with s just above, since the field holds the last type only. The literal
  // 'ab' in the table went through the same function earlier.
  EXPECT_EQ(upper_argument_type, VT_DISPATCH);
  EXPECT_EQ(Run("n := 1; Bump(n); r := n", "n: Integer;"), "I4 11");
}

// The error text names the object by its ClassName when it has one, gives a variable as Symbol and
// its name, and puts the member in lower case. End_ is how a script reaches a member called End,
// as END itself is a keyword. In the chained case Increment(2) gives 2, and passing that back
// gives 4.
TEST_F(OvraNames, MemberCallsAndTheirErrors) {
  const TCase cases[] = {
      {"Counter.Count := 4; r := Counter.Count", "", "I4 4"},
      {"Counter.Count := 0; r := Counter.Increment(2); r := Counter.Increment(r)", "", "I4 4"},
      {"Counter.Count := 0; r := Counter.increment", "", "I4 1"},
      // A name the object does not know is retried with a trailing underscore toggled.
      {"r := Counter.End_", "", "BSTR end"},
      {"r := Counter.Kind", "", "BSTR kind_"},
      {"r := Counter.Nope", "",
       "error: method not found\r\n  occurred in method call '<method/get value of>TCounter.nope'."},
      {"r := o.Count", "o: Object;",
       "error: method not found\r\n  occurred in method call '<method/get value of>Symbol(o).count'."},
      {"r := Lib(2)", "", "BSTR item2"},
      // A variable is its symbol object, whose members come first.
      {"r := 5; r := r.Count", "",
       "error: method not found\r\n  occurred in method call '<method/get value of>Symbol(r).count'."},
      {"r := 5; r := r.SymName", "", "BSTR r"},
      {"r := Text(0); r := Text(0).Count", "", "error: A string can not have a methods. Not even count"},
      {"r := 5; r := r(1)", "", "error: method or array index of non-object"},
      // Errors of called scripts arrive as the engine's own exceptions.
      {"try Counter.RaiseOvra except r := exception.ClassName_ + ' ' + exception.Message end", "",
       "BSTR OvraException bad"},
      {"try Counter.RaiseWrapped except r := exception.ClassName_ + ' ' + exception.Message end", "",
       "BSTR EZeroDivide wrapped"},
  };
  RunCases(*this, cases, [this](const std::string& s, const std::string& d) { return Run(s, d); });
  // Only the start of the text is compared, up to the bracket after IDispatch; what follows it is
  // left open.
  const std::string get_error = Run("Raiser.Go");
  EXPECT_EQ(get_error.rfind("error: boom\r\n  occurred in method call '<method/get value of>IDispatch(", 0), 0u)
      << get_error;
  // The same failing member is reached by an assignment this time, and the text must say "set
  // value of" instead of "method/get value of".
  const std::string put_error = Run("Raiser.Go := 1");
  EXPECT_EQ(put_error.rfind("error: boom\r\n  occurred in method call '<set value of>IDispatch(", 0), 0u) << put_error;
}

// The object stores into the argument during the call, but the variable takes the value only when
// the call returns without error. That is why SetArgThenFail leaves n at 1. A String variable
// converts what it gets, so the stored 5 comes back as the text "5".
TEST_F(OvraNames, ByReferenceArgumentsAreWrittenBackOnlyAfterSuccess) {
  const TCase cases[] = {
      {"n := 1; Counter.SetArg(@n); r := n", "n: Integer;", "I4 5"},
      {"n := 1; Counter.SetArg(n); r := n", "n: Integer;", "I4 1"},
      {"n := 1; try Counter.SetArgThenFail(@n) except end; r := n", "n: Integer;", "I4 1"},
      {"v := 'x'; Counter.SetArg(@v); r := v", "v: Variant;", "I4 5"},
      {"s := 'x'; Counter.SetArg(@s); r := s", "s: String;", "BSTR 5"},
      // A variable holding a reference passes the reference; @ of it reaches the variable at
      // the end of the chain.
      {"n := 1; p := @n; Counter.SetArg(p); r := n", "n: Integer; p: Object;", "I4 1"},
      {"n := 1; p := @n; Counter.SetArg(@p); r := n", "n: Integer; p: Object;", "I4 5"},
      // One variable passed by reference twice keeps what its first argument got.
      {"n := 0; Counter.SetBoth(@n, @n); r := n", "n: Integer;", "I4 1"},
      // Passed by value, a variable gives its value.
      {"n := 3; r := Counter.Echo(n)", "n: Integer;", "I4 3"},
  };
  RunCases(*this, cases, [this](const std::string& s, const std::string& d) { return Run(s, d); });
  // A chain of references that leads back to its start is refused, not followed for ever.
  EXPECT_EQ(Run("p := @p; Counter.SetArg(@p)", "p: Object;"),
            "error: Default properties lead from object to object without end.\r\n  occurred in method call "
            "'<method/get value of>TCounter.setarg'.");
  // A long chain of references still ends at its variable.
  std::string declarations = "n: Integer;";
  // The loop declares p1 to p70 and points each one after the first at its predecessor, so @p70
  // leads through all seventy to n. The limit that stops the endless chain above must not cut this
  // one short.
  std::string statements = "n := 1; p1 := @n;";
  for (int i = 1; i <= 70; ++i) {
    declarations += " p" + std::to_string(i) + ": Object;";
    if (i > 1) statements += " p" + std::to_string(i) + " := @p" + std::to_string(i - 1) + ";";
  }
  EXPECT_EQ(Run(statements + " Counter.SetArg(@p70); r := n", declarations), "I4 5");
  // EMPTY is the value of r, which the script never assigns. The run is made for the argument type
  // it leaves behind, checked on the next line.
  EXPECT_EQ(Run("Counter.Echo(@n)", "n: Integer;"), "EMPTY");
  EXPECT_EQ(counter->LastArgumentTypes, std::vector<VARTYPE>{VT_BYREF | VT_I4});
  Run("Counter.Echo(@v)", "v: Variant;");
  // A typed variable passes a reference to its own type, an untyped one a reference to a Variant.
  // Passed without @, as in the next run, the Integer arrives as a plain I4.
  EXPECT_EQ(counter->LastArgumentTypes, std::vector<VARTYPE>{VT_BYREF | VT_VARIANT});
  Run("n := 3; Counter.Echo(n)", "n: Integer;");
  EXPECT_EQ(counter->LastArgumentTypes, std::vector<VARTYPE>{VT_I4});
  // A Date cell of an Empty variable starts at the current date and time.
  TClockOverride clock(TDateTime(45000.25));
  // The comparison is made inside the script, so the answer doesn't depend on how a date is
  // written as text.
  EXPECT_EQ(Run("r := Counter.Echo(@d) = 45000.25", "d: Date;"), "BOOL True");
}

// In the first case n.Inc(5) makes n 6 and answers 6, and the n before it is read only then, so
// the sum is 12 and not 7. An expression is worked out at once: n + 1 gives 2 before the
// increment, and 2 + 6 is 8. The last case passes the new n as the assigned value, hence 3.
TEST_F(OvraNames, VariablesPassedByValueAreReadWhenTheCallIsMade) {
  // The arguments after a variable may change it: the call gets its value at the end.
  const TCase cases[] = {
      {"n := 1; r := Counter.Sum(n, n.Inc(5))", "n: Integer;", "I4 12"},
      {"n := 1; r := Counter.Sum(n, n.Inc(5), n)", "n: Integer;", "I4 18"},
      {"n := 1; r := Counter.Sum(n + 1, n.Inc(5))", "n: Integer;", "I4 8"},
      {"n := 1; r := Counter.Sum(n, n.Inc(5), 3, 4, 5)", "n: Integer;", "I4 24"},
      // Deleted on the way, the variable still gives its value.
      {"n := 2; r := Counter.Sum(n, n.SymDelete, 1)", "n: Integer;", "I4 3"},
      // A variable holding an object still passes what it holds.
      {"o := Holder; r := Counter.Echo(o)", "o: Object;", "I4 5"},
      {"v := 'text'; r := Counter.Echo(v, 1)", "v: Variant;", "BSTR text"},
      {"n := 4; Counter.Count := n; r := Counter.Count + n", "n: Integer;", "I4 8"},
      {"n := 1; Counter.Count(n.Inc(2)) := n; r := Counter.Count", "n: Integer;", "I4 3"},
  };
  RunCases(*this, cases, [this](const std::string& s, const std::string& d) { return Run(s, d); });
}

TEST_F(OvraNames, ThirtyTwoValuesPerCall) {
  std::string args;
  // Writes "1, 2, ..., 32", whose sum is 528.
  for (int i = 1; i <= 32; ++i) args += (i > 1 ? ", " : "") + std::to_string(i);
  EXPECT_EQ(Run("r := Counter.Sum(" + args + ")"), "I4 528");
  const std::string too_many = "error: A call can pass at most 32 values (the assigned value included).";
  EXPECT_EQ(Run("r := Counter.Sum(" + args + ", 33)").rfind(too_many + "\r\n  occurred in method call", 0), 0u);
  // The 32 indexes and the assigned value make 33, one too many, although the same list passes in
  // a plain call.
  EXPECT_EQ(Run("Counter.Sum(" + args + ") := 1").rfind(too_many + "\r\n  occurred in method call", 0), 0u);
  // Here Sum is a variable being indexed and not a member being called. The limit is the same, but
  // no "occurred in method call" follows, so the whole text can be compared.
  EXPECT_EQ(Run("r := Sum(" + args + ", 33)", "Sum: Variant;"), too_many);
}

// A number assigned to an object variable goes to the default property of the object it holds:
// after o := 7 the holder itself reads 7. With no object held, 5 is refused and 0 clears the
// variable to NULL. A variable on the right is not read for its number, so o := p fails where o :=
// p + 0 stores 8.
TEST_F(OvraNames, DefaultPropertiesInValueContexts) {
  const TCase cases[] = {
      {"r := Holder + 1", "", "I4 6"},
      {"v := Holder; r := v", "v: Variant;", "I4 5"},
      {"o := Holder; r := o.Count", "o: Object;", "I4 100"},
      {"o := Holder; o := 7; r := Holder + 0", "o: Object;", "I4 7"},
      {"o := 5", "o: Object;", "error: Invalid type cast to object"},
      {"o := 0; r := o", "o: Object;", "NULL"},
      // A variable on the right is given as itself: its object, or a refusal of its number.
      {"p := Holder; o := p; r := o.Count", "o, p: Object;", "I4 100"},
      {"p := 0; o := p; r := o", "o: Object; p: Variant;", "NULL"},
      {"o := Holder; p := 8; o := p", "o: Object; p: Variant;", "error: Invalid object type assignment."},
      {"p := 8; o := p", "o: Object; p: Variant;", "error: Invalid object type assignment."},
      {"o := Holder; p := 8; o := p + 0; r := Holder + 0", "o: Object; p: Variant;", "I4 8"},
      // NIL is the Integer 0: an object variable that holds an object hands it to the object.
      {"o := Holder; o := nil; r := Holder + 0", "o: Object;", "I4 0"},
      {"Holder := 5; r := Holder = 5", "", "BOOL True"},
      {"Holder := 5; if Holder = 5 then r := 'yes'", "", "BSTR yes"},
  };
  RunCases(*this, cases, [this](const std::string& s, const std::string& d) { return Run(s, d); });
}

// Indexes start at 0, so "abc" has no character 3. An array straight from a call reports a wrong
// number of indexes in other words than an array held by a variable does. In the case with Four, 7
// * 10 + 6 is 76 only if the two neighbouring cells stay separate.
TEST_F(OvraNames, CallResultsThatAreTextsAndArrays) {
  const TCase cases[] = {
      {"r := Text(0)[0]", "", "BSTR a"},
      {"r := Text(0)[3]", "",
       "error: Out of bounds.\r\n\toccurred trying to access the 3 character within a string of length 3."},
      {"Text(0)[0] := 'x'", "",
       "error: Characters in strings are readonly.\r\n\toccurred trying to write a character in a string."},
      {"r := Text(0).Length", "", "error: A string can not have a methods. Not even length"},
      {"r := Values(0)[1]", "", "I4 20"},
      {"r := Values(0)[1, 2]", "",
       "error: Array does not have 2 dimensions (it has 1.\r\n  occurred getting array item of VarArray."},
      {"r := Values(0).Count", "",
       "error: Array does not have 0 dimensions (it has 1.\r\n  occurred getting array item of VarArray."},
      {"r := Cube(0)[1, 2, 3]", "", "I4 123"},
      // A variable holding such an array is indexed through the variable.
      {"a := Values(0); r := a[1, 2]", "a: Variant;", "error: The wrong number of array indexes were supplied."},
      // Held by a variable, an object's array of any dimensions takes all its indexes.
      {"a := Cube(0); r := a[1, 2, 3]", "a: Variant;", "I4 123"},
      {"a := Four(0); a[3, 2, 1, 3] := 7; a[3, 2, 1, 2] := 6; r := a[3, 2, 1, 3] * 10 + a[3, 2, 1, 2]", "a: Variant;",
       "I4 76"},
  };
  RunCases(*this, cases, [this](const std::string& s, const std::string& d) { return Run(s, d); });
  // Indexed directly on the call's result, the four-dimensional array is refused, although the
  // same array works once a variable holds it. Only the fact of an error is checked.
  EXPECT_EQ(Run("r := Four(0)[1, 1, 1, 1]").rfind("error: ", 0), 0u);
}

// The array keeps a reference to x and not its value at the time, so the later 7 shows through it.
// Adding 0 turns the element into a plain number. Taking @ of an object's member gives EMPTY,
// since there is no variable to point to.
TEST_F(OvraNames, ReferencesAndArrayElementsAreLive) {
  const TCase cases[] = {
      {"x := 1; a := [x]; x := 7; r := a[0] + 0", "x: Integer; a: Variant;", "I4 7"},
      {"x := 41; p := @x; r := p^ + 1", "x: Integer; p: Object;", "I4 42"},
      {"x := 41; p := @x; r := p", "x: Integer; p: Variant;", "I4 41"},
      {"x := 1; p := @x; p^ := 3; r := x", "x: Integer; p: Object;", "I4 3"},
      {"r := @Counter.Count", "", "EMPTY"},
      {"r := x^", "x: Integer;", "error: Dereferencing of non-pointer is not possible."},
      {"r := Holder^", "", "error: Dereferencing of non-pointer is not possible."},
  };
  RunCases(*this, cases, [this](const std::string& s, const std::string& d) { return Run(s, d); });
}

// Read as a value, the exception object gives its message, and outside a handler it is EMPTY. The
// plain Exception thrown in Raiser reaches the script as EOleException because it comes back
// through an automation call.
TEST_F(OvraNames, TheExceptionObject) {
  const TCase cases[] = {
      {"try raise 'oops' except r := exception end", "", "BSTR oops"},
      {"try raise 3, 'x' except e := exception; r := e.Level end", "e: Object;", "I4 0"},
      {"try Raiser.Go except r := exception.ClassName_ end", "", "BSTR EOleException"},
      {"try r := 1 div 0 except r := exception.Message = '' end", "", "BOOL False"},
      {"r := exception", "", "EMPTY"},
  };
  RunCases(*this, cases, [this](const std::string& s, const std::string& d) { return Run(s, d); });
}

TEST_F(OvraNames, HostValuesAndStatements) {
  ComPtr<TTestGlobals> globals = WithContext();
  // This has to run before System is set further down, as it checks the message for a host without
  // one.
  EXPECT_EQ(Run("r := $user_id"), "error: The host has no System object for this script.");
  auto database = MakeComObject<TTestObject>();
  database->Member("DatabaseName", [](auto&, bool) { return Variant("Demo"); })
      .Member("Server", [](auto&, bool) { return Variant("local"); })
      .Member("Database", [](auto&, bool) { return Variant("demo.db"); });
  auto system = MakeComObject<TTestObject>();
  // $user_id, $group_id and $login are read from UserKey, GroupKey and UserName; the three
  // database names come from the object that Database returns.
  system->Member("UserKey", [](auto&, bool) { return Variant(42); })
      .Member("GroupKey", [](auto&, bool) { return Variant(7); })
      .Member("UserName", [](auto&, bool) { return Variant("ann"); })
      .Member("Database", [database](auto&, bool) { return Variant(static_cast<IDispatch*>(database.Get())); });
  globals->System = system;
  auto notebooks = MakeComObject<TTestObject>();
  // The statement passes the notebook's name and a second value, which is 0 when the script gives
  // only a name. Both go into the answer so that the test sees them.
  notebooks->Member("New", [](std::vector<Variant>& a, bool) {
    return Variant("opened " + a.at(0).ToString() + " " + a.at(1).ToString());
  });
  auto application = MakeComObject<TTestObject>();
  application->Member("Notebooks",
                      [notebooks](auto&, bool) { return Variant(static_cast<IDispatch*>(notebooks.Get())); });
  // Replaces the application object made by WithContext, which has no Notebooks member.
  globals->Application = application;
  TClockOverride clock(TDateTime(45000.75));
  const TCase cases[] = {
      {"r := $user_id", "", "I4 42"},
      {"r := $group_id", "", "I4 7"},
      {"r := $login", "", "BSTR ann"},
      {"r := $dbalias + ' ' + $server + ' ' + $dbname", "", "BSTR Demo local demo.db"},
      {"r := $today = 45000", "", "BOOL True"},
      {"r := $time = 0.75", "", "BOOL True"},
      {"r := $now = 45000.75", "", "BOOL True"},
      {"r := start notebook 'Matters'", "", "BSTR opened Matters 0"},
  };
  RunCases(*this, cases, [this](const std::string& s, const std::string& d) { return Run(s, d); });
  // The single number 1203 arrives as menu 12 and item 2, which is 1203 div 100 and 1203 mod 100
  // less one. With two arguments the menu number and the caption pass unchanged.
  EXPECT_EQ(Run("invoke menuitem(1203); invoke menuitem(5, 'Open'); close Counter; r := 1"), "I4 1");
  EXPECT_EQ(Run("restart; r := 1"), "error: Restart Editor");
  // The list spans both runs above and is compared whole, so an extra, missing or reordered host
  // call fails the test.
  EXPECT_EQ(globals->Calls, (std::vector<std::string>{"menu 12 2", "menu 5 Open", "close", "restart"}));
}

// An object of a case-sensitive language: GetIDsOfNames knows "Total" only as written, its
// IDispatchEx also without regard to case.
class TCaseSensitive : public TComObject<IDispatchEx> {
public:
  // With no type description to consult, a caller has to ask the object itself for its member ids.
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const std::string* names, UINT, LCID, DISPID* ids) override {
    *ids = names[0] == "Total" ? 7 : DISPID_UNKNOWN;
    // The id doubles as the found flag, so the answer and the id can't disagree.
    return *ids == 7 ? S_OK : DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, Variant* result, EXCEPINFO*, UINT*) override {
    if (id != 7) return DISP_E_MEMBERNOTFOUND;
    *result = Variant(77);
    return S_OK;
  }
  // The exact spelling is required unless the caller sets the case-insensitive flag, so a lookup
  // that forgets the flag fails for TOTAL.
  HRESULT GetDispID(const BSTR& name, DWORD flags, DISPID* id) override {
    const bool any_case = (flags & fdexNameCaseInsensitive) != 0;
    *id = (any_case ? SameText(name.view(), "Total") : name.view() == "Total") ? 7 : DISPID_UNKNOWN;
    return *id == 7 ? S_OK : DISP_E_UNKNOWNNAME;
  }
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result, EXCEPINFO* info,
                   IServiceProvider*) override {
    // Both ways of calling end in the same code, so the answer doesn't depend on the interface the
    // engine picks.
    return Invoke(id, GUID_NULL, lcid, flags, params, result, info, nullptr);
  }
  HRESULT DeleteMemberByName(const BSTR&, DWORD) override { return S_FALSE; }
  HRESULT DeleteMemberByDispID(DISPID) override { return S_FALSE; }
  HRESULT GetMemberProperties(DISPID, DWORD, DWORD*) override { return E_NOTIMPL; }
  HRESULT GetMemberName(DISPID, BSTR*) override { return E_NOTIMPL; }
  HRESULT GetNextDispID(DWORD, DISPID, DISPID*) override { return S_FALSE; }
  HRESULT GetNameSpaceParent(IUnknown** parent) override {
    *parent = nullptr;
    return S_FALSE;
  }
};

TEST_F(OvraNames, AVariableDeletedInTheMiddleOfItsOwnStatementIsNotReachedAfterItsEnd) {
  // Forget deletes the variable it is given from its table; Fresh then makes a new global,
  // which the allocator tends to place where the deleted variable was. What the statement
  // still writes must reach the deleted variable, never the new one.
  ComPtr<TTestGlobals> globals = WithContext();
  // Deletes the variable through its own SymDelete method while the statement that passed it is
  // still running.
  globals->Functions->Member("Forget", [](std::vector<Variant>& a, bool) {
    ComPtr<IDispatch> symbol = DispatchOf(a.at(0));
    DISPID id = DISPID_UNKNOWN;
    if (!symbol || !GetDispIdOfName(symbol.Get(), "SymDelete", id)) throw Exception("not a symbol");
    InvokeByDispId(symbol.Get(), id, DISPATCH_METHOD, {}, nullptr);
    return Variant(1);
  });
  // Counts across the cases, so every new global gets a name of its own: fresh1, fresh2 and so on.
  int made = 0;
  globals->Functions->Member("Fresh", [this, &made](std::vector<Variant>&, bool) {
    host.GlobalTable.Add(0, "fresh" + std::to_string(++made), "Variant");
    return Variant(1);
  });
  // Forget and Fresh each answer 1, so the array case writes to element 2, within 0..3. In the
  // loop r becomes 2 on the first pass, and the test for 0 keeps the later passes from deleting
  // again, while the loop goes on without its variable.
  const TCase cases[] = {
      {"x := Forget(x) + Fresh(0); r := 'done'", "x: Variant;", "BSTR done"},
      {"a[Forget(a) + Fresh(0)] := 5; r := 'done'", "a: array[0..3] of Variant;", "BSTR done"},
      {"r := 0; for i := 1 to 3 do if r = 0 then r := Forget(i) + Fresh(0)", "i: Integer;", "I4 2"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Run(c.Statements, c.Declarations), c.Expected) << c.Statements;
    TSymbol* fresh = host.GlobalTable.Lookup(0, "fresh" + std::to_string(made));
    ASSERT_NE(fresh, nullptr) << c.Statements;
    // Nothing in the scripts assigns to the new global, so any value in it would be a write meant
    // for the deleted variable.
    EXPECT_TRUE(fresh->Value().IsEmpty()) << c.Statements << ": " << Describe(fresh->Value());
  }
}

TEST_F(OvraNames, MembersOfCaseSensitiveObjectsAreFoundInAnyCase) {
  auto js = MakeComObject<TCaseSensitive>();
  host.AddItem("Js", SCRIPTITEM_ISVISIBLE, js.Get());
  EXPECT_EQ(Run("r := Js.Total"), "I4 77");
  // GetIDsOfNames knows no such spelling, so 77 can be reached only through GetDispID with the
  // case-insensitive flag.
  EXPECT_EQ(Run("r := Js.TOTAL"), "I4 77");
}

TEST(OvraNamesWithoutHost, OnlyLocalsResolve) {
  // With no host there are no named items, so Counter must end in the ordinary unknown-name error
  // and not in a failed access to the host.
  const TRun run = RunOn(nullptr, "var r: Variant; begin r := Counter end");
  EXPECT_EQ(run.Error, "No item (method, function, column, ...) with the name 'counter' was found.");
}

}  // namespace
}  // namespace qv::test
