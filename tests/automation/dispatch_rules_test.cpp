/*
 * Checks how wrapped objects answer IDispatch calls made by name, first on small published classes
 * whose fields the tests read directly, then on real components and the hash table object. A name
 * resolves to an id in the custom, published or member range, and Invoke with that id reads,
 * writes or calls the object behind the wrapper. The fixture puts a shape and a partner behind one
 * wrapper, so ids must run on from one class to the next. Cases within a test often build on the
 * state left by the ones before, so their order matters. Tests that swap in a type library list or
 * a script runner put the former one back.
 */
#include "automation/dispatch_rules.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "automation/di_interface.h"
#include "automation/hash_table_object.h"
#include "config/column_component.h"
#include "config/component_classes.h"
#include "config/ovra_proc.h"
#include "config/qv_component.h"
#include "config/qv_configuration.h"
#include "config/session_services.h"
#include "platform/com/error_info.h"
#include "platform/com/typelib/type_lib.h"
#include "platform/com/typelib/type_lib_data.h"
#include "platform/messages/messages.h"
#include "platform/reflect/component.h"
#include "platform/reflect/reflected_strings.h"
#include "script/engine/type_lib_list.h"
#include "tests/automation/automation_fixture.h"
#include "tests/automation/dispatch_calls.h"

namespace qv::test {

// The ordinals are 0 to 2, and the tests count on them: a put of 2.4 reads back as 2, which is
// ttBlue, and a set holding just ttGreen reads as 1 << 1 = 2.
enum TTint { ttRed, ttGreen, ttBlue };
QV_ENUM_INFO(TTint, ttRed, ttGreen, ttBlue)

// The root of the shapes: a component, so "Name" is hidden.
class TShapeBase : public TComponent, public IMessageTarget {
  QV_PUBLISHED(TShapeBase, TComponent)

public:
  // One field for each kind of value the put table converts: integer, Boolean, enumeration,
  // character, text and floating point.
  int count = 0;
  bool flag = false;
  TTint tint = ttRed;
  char letter = 'a';
  std::string caption;
  double ratio = 0;
  // Starts out null so that a get of "Items" has to make the list. SetItems takes ownership and
  // deletes the list held before.
  std::unique_ptr<TReflectedStringList> items;
  int updates = 0;
  TReflectedStringList* Items() const { return items.get(); }
  void SetItems(TReflectedStringList* list) { items.reset(list); }
  void Dispatch(TMessage& message) override {
    // Counts messages with this one number and drops the rest, so `updates` can be compared with
    // the number of puts that succeeded. Post does nothing, so an update that was posted and not
    // dispatched would not be counted.
    if (message.msg == 0x4400 + PM_UPDATECONTROLSTATE) ++updates;
  }
  void Post(const TMessage&) override {}
  std::string WhoAmI() { return "base"; }
  std::unique_ptr<TOvraProc> hook;
  TOvraProc* Hook() const { return hook.get(); }
  void SetHook(TOvraProc* proc) { hook.reset(proc); }
  // This set, `big` and `on_poke` are the kinds a script cannot store. The start values here are
  // compared again after the refused puts.
  TSet<TTint> tints{ttGreen};
  std::int64_t big = 42;
  std::function<void()> on_poke;
};

// A shape with an automation table: a get/set pair and methods.
class TShape : public TShapeBase {
  QV_PUBLISHED(TShape, TShapeBase)

public:
  // Four cells, so indexes 0 to 3 are valid; `at` throws for others.
  std::vector<std::string> cells = std::vector<std::string>(4);
  std::string Cell(int i) { return cells.at(static_cast<std::size_t>(i)); }
  void SetCell(int i, std::string v) { cells.at(static_cast<std::size_t>(i)) = std::move(v); }
  // Changes `count` besides returning it, so a test can tell from `count` whether a refused call
  // ran after all. From 0, Grow(2, 3) gives 6.
  int Grow(int by, int times) { return count += by * times; }
  void Fail() { throw Exception("the shape refuses"); }
  // Appends to `text` and counts in `calls`, both the caller's.
  void Stretch(std::string& text, int& calls) {
    text += "!";
    ++calls;
  }
  TFoo* Child() const { return child_; }
  void SetChild(TFoo* child) { child_ = child; }

private:
  // Not owned: the shape never deletes it. It stays null in these tests, which is the case where
  // the property reads as Null.
  TFoo* child_ = nullptr;
};

// An object wrapped beside the shape.
class TPartner : public TReflected {
  QV_PUBLISHED(TPartner, TReflected)

public:
  int colour = 7;
  std::string Hello() { return "partner"; }
};

// The order of these calls fixes the ids. The component's Name and Tag take ordinals 0 and 1, so
// Count is 2, Flag 3 and so on; a property put in between shifts the later ones. Methods are
// numbered apart from properties, which makes WhoAmI member 0.
QV_PUBLISH(TShapeBase) {
  p.Property("Count", &TShapeBase::count);
  p.Property("Flag", &TShapeBase::flag);
  p.Property("Tint", &TShapeBase::tint);
  p.Property("Letter", &TShapeBase::letter);
  p.Property("Caption", &TShapeBase::caption);
  p.Property("Ratio", &TShapeBase::ratio);
  p.Property("Items", &TShapeBase::Items, &TShapeBase::SetItems);
  p.Method("WhoAmI", &TShapeBase::WhoAmI);
  p.Property("Hook", &TShapeBase::Hook, &TShapeBase::SetHook);
  p.Property("Tints", &TShapeBase::tints);
  p.Property("Big", &TShapeBase::big);
  p.Property("OnPoke", &TShapeBase::on_poke);
}

// MemberProperty puts the getter and the setter under one name and one number, so Cells is member
// 1 and Grow member 2 after the inherited WhoAmI.
QV_PUBLISH(TShape) {
  p.Property("Child", &TShape::Child, &TShape::SetChild);
  p.MemberProperty("Cells", &TShape::Cell, &TShape::SetCell);
  p.Method("Grow", &TShape::Grow);
  p.Method("Fail", &TShape::Fail);
  p.Method("Stretch", &TShape::Stretch);
}

QV_PUBLISH(TPartner) {
  p.Property("Colour", &TPartner::colour);
  p.Method("Hello", &TPartner::Hello);
}

namespace {

class DispatchRulesTest : public ::testing::Test, public TAutomationTest {
protected:
  void SetUp() override {
    // The class list has the order of the numbering: the shape's properties and methods first,
    // then the partner's.
    factory_ = MakeComObject<TQvAutoObjectFactory>(
        qv98::CLSID_AutoObject, nullptr, ciInternal, "Shape",
        std::vector<const TClassInfo*>{&TShape::StaticClassInfo(), &TPartner::StaticClassInfo()});
    wrapper_ = TQvAutoObject::Make<TQvAutoObject>(factory_.Get(), &shape_);
    // The wrapper is made for the shape alone; the partner has to be added before its names can be
    // served.
    wrapper_->AddRelated(&partner_);
  }
  void TearDown() override {
    // Detaches while the shape and the partner still exist. One test has already detached by the
    // time it gets here, so a second Detach must do no harm.
    if (wrapper_) wrapper_->Detach();
    wrapper_ = nullptr;
  }
  IDispatch* D() { return DispatchOf(wrapper_.Get()); }

  // The wrapped objects are declared before the wrapper, so they are destroyed after it.
  TShape shape_;
  TPartner partner_;
  ComPtr<TQvAutoObjectFactory> factory_;
  ComPtr<TQvAutoObject> wrapper_;
};

}  // namespace

// Follows the numbering across both wrapped classes, then shows that ids fetched earlier stop
// working once the wrapper is detached.
TEST_F(DispatchRulesTest, OrdinalsCountEveryPropertyOfEveryWrappedClass) {
  const int shape_props = TShape::StaticClassInfo().PropertyCount();
  // Name and Tag of the component come first; Name is hidden but counted.
  EXPECT_EQ(IdOf(D(), "Name"), DISPID_UNKNOWN);
  // Names match without regard to case. The hidden Name still uses up ordinal 0, so Tag stays at 1
  // and Count at 2.
  EXPECT_EQ(IdOf(D(), "tag"), kAutoPublishedBase + 1);
  EXPECT_EQ(IdOf(D(), "COUNT"), kAutoPublishedBase + 2);
  // The partner's property lies after all of the shape's; the related object serves it.
  EXPECT_EQ(IdOf(D(), "Colour"), kAutoPublishedBase + shape_props);
  EXPECT_EQ(Call(D(), "Colour", DISPATCH_PROPERTYGET).result.ToInt(), 7);
  // Members: the root class's table first, a get/set pair once.
  EXPECT_EQ(IdOf(D(), "WhoAmI"), kAutoMemberBase + 0);
  EXPECT_EQ(IdOf(D(), "Cells"), kAutoMemberBase + 1);
  EXPECT_EQ(IdOf(D(), "Grow"), kAutoMemberBase + 2);
  EXPECT_EQ(IdOf(D(), "Hello"), kAutoMemberBase + TShape::StaticClassInfo().MethodCount());
  EXPECT_EQ(Call(D(), "Hello", DISPATCH_METHOD).result.ToString(), "partner");
  EXPECT_EQ(Call(D(), "WhoAmI", DISPATCH_METHOD).result.ToString(), "base");
  // A name nothing resolves.
  EXPECT_EQ(IdOf(D(), "NoSuchMember"), DISPID_UNKNOWN);

  // Fetched before the detach, so that the calls after it test Invoke and not the name lookup.
  const DISPID count = IdOf(D(), "Count");
  const DISPID grow = IdOf(D(), "Grow");
  wrapper_->Detach();
  EXPECT_EQ(CallId(D(), count, DISPATCH_PROPERTYGET, {}).hr, DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(CallId(D(), grow, DISPATCH_METHOD, {1, 1}).hr, DISP_E_MEMBERNOTFOUND);
  // An ordinal no class has gets the same answer as the ids that were good before the detach.
  EXPECT_EQ(CallId(D(), kAutoPublishedBase + 9999, DISPATCH_PROPERTYGET, {}).hr, DISP_E_MEMBERNOTFOUND);
}

// A custom property takes precedence over a published one of the same name, and the order of the
// steps shows it: "__CustomProps" resolves to published ordinal 0 first, and to custom index 0
// once a custom property of that name has been added.
TEST_F(DispatchRulesTest, CustomPropertiesComeFirstAndClassNameUnderscoreIsTheTypeLibraryMember) {
  TCustomPropsHolder holder;
  ComPtr<TQvAutoObject> w = TQvAutoObject::Create(&holder);
  IDispatch* d = DispatchOf(w.Get());
  EXPECT_EQ(IdOf(d, "__CustomProps"), kAutoPublishedBase + 0);
  holder.CustomProps()->AddProperty("__CustomProps", "Integer");
  holder.CustomProps()->AddProperty("Extra", "Integer");
  EXPECT_EQ(IdOf(d, "__customprops"), kAutoCustomBase + 0) << "custom over published";
  const DISPID extra = IdOf(d, "extra");
  EXPECT_EQ(extra, kAutoCustomBase + 1);
  EXPECT_EQ(CallId(d, extra, DISPATCH_PROPERTYPUT, {Variant(41)}).hr, S_OK);
  EXPECT_EQ(CallId(d, extra, DISPATCH_PROPERTYGET, {}).result.ToInt(), 41);
  // Two different failures in the custom range: the holder has custom properties but none with
  // index 77, while the shape behind D() does not support them at all. Each has its own text.
  EXPECT_EQ(CallId(d, kAutoCustomBase + 77, DISPATCH_PROPERTYGET, {}).description, kInvalidCustomDispId);
  EXPECT_EQ(CallId(D(), kAutoCustomBase, DISPATCH_PROPERTYGET, {}).description, kNoCustomPropertySupport);

  DISPID class_name = DISPID_UNKNOWN;
  const std::string plain = "ClassName";
  // Called directly and not through IdOf, which drops the result code. The form with the
  // underscore must then give the same id, again in any case.
  ASSERT_EQ(d->GetIDsOfNames(GUID_NULL, &plain, 1, 0, &class_name), S_OK);
  EXPECT_EQ(IdOf(d, "classname_"), class_name);
  w->Detach();
}

// The generated interface text and the name lookup must agree, since a client built from the text
// calls by id and never asks for the name.
TEST_F(DispatchRulesTest, GeneratedDIInterfaceGivesTheIdsNamesResolveTo) {
  const std::vector<const TClassInfo*> classes = wrapper_->WrappedClasses();
  const std::string idl = DIInterfaceIdl("Shape", ShiftGuid(qv98::CLSID_AutoObject, -2), classes);
  EXPECT_NE(idl.find("interface DIShape : IShape {"), std::string::npos) << idl;
  // Group 1 is the id in hexadecimal and group 4 the member name; groups 2 and 3 are there only to
  // let the optional propget or propput pass.
  const std::regex member(R"(\[id\((0x[0-9A-F]+)\)(, prop(get|put))?\] HRESULT (\w+)\()");
  int seen = 0;
  for (auto it = std::sregex_iterator(idl.begin(), idl.end(), member); it != std::sregex_iterator(); ++it, ++seen) {
    const std::string name = (*it)[4];
    // Base 16 accepts the 0x prefix that the group includes.
    EXPECT_EQ(IdOf(D(), name), static_cast<DISPID>(std::stoul((*it)[1], nullptr, 16))) << name;
  }
  // If the layout of the text changed so that the pattern matched nothing, the loop would pass
  // without a single check; this keeps that from going unnoticed.
  EXPECT_GT(seen, 10);
  // The leading space and the bracket limit the search to a member called exactly Name, so longer
  // names that end in it do not count.
  EXPECT_EQ(idl.find(" Name("), std::string::npos) << "hidden names are left out";
  EXPECT_NE(idl.find("propput] HRESULT Cells([in] long p1, [in] BSTR value)"), std::string::npos) << idl;
  EXPECT_NE(idl.find("HRESULT Stretch([in, out] BSTR* p1, [in, out] long* p2)"), std::string::npos) << idl;
  EXPECT_NE(idl.find("HRESULT Grow([in] long p1, [in] long p2, [out, retval] long* value)"), std::string::npos);
}

TEST(DispatchVisibility, HidingRuleFollowsTheExactClass) {
  struct Case {
    const char* name;
    const char* klass;
    bool visible;
  };
  // The rows show that an answer for one class does not carry over to a closely related one: Hint
  // is visible for TCustomColumnComponent but hidden for TColumnComponent. The spelling
  // HELPCONTEXT checks that the rule, too, ignores case.
  const Case cases[] = {
      {"Name", "TComponent", false},
      {"name", "TQvComponent", false},
      {"Tag", "TComponent", true},
      {"Left", "TQvComponent", false},
      {"HelpContext", "TQvComponent", false},
      {"Hint", "TQvComponent", false},
      {"Enabled", "TQvComponent", false},
      {"Caption", "TQvComponent", true},
      {"Left", "TReflected", true},
      {"Hint", "TCustomColumnComponent", true},
      {"Enabled", "TCustomColumnComponent", true},
      {"HELPCONTEXT", "TCustomColumnComponent", true},
      {"Left", "TCustomColumnComponent", false},
      {"Hint", "TColumnComponent", false},
      {"HelpContext", "TColumnComponent", false},
      {"Hint", "TCustomTabComponent", true},
      {"Enabled", "TCustomTabComponent", false},
      {"HelpContext", "TCustomGridComponent", true},
      {"Hint", "TCustomGridComponent", false},
      {"HelpContext", "TGridComponent", false},
      {"Name", "TCustomMenuComponent", false},
  };
  // Turns the class name of a row into its class info. A name without a line here falls through to
  // TQvComponent, so a row for another class needs its own line as well.
  auto klass = [](std::string_view n) -> const TClassInfo& {
    if (n == "TComponent") return TComponent::StaticClassInfo();
    if (n == "TReflected") return TReflected::StaticClassInfo();
    if (n == "TCustomColumnComponent") return TCustomColumnComponent::StaticClassInfo();
    if (n == "TColumnComponent") return TColumnComponent::StaticClassInfo();
    if (n == "TCustomTabComponent") return TCustomTabComponent::StaticClassInfo();
    if (n == "TCustomGridComponent") return TCustomGridComponent::StaticClassInfo();
    if (n == "TGridComponent") return TGridComponent::StaticClassInfo();
    if (n == "TCustomMenuComponent") return TCustomMenuComponent::StaticClassInfo();
    return TQvComponent::StaticClassInfo();
  };
  for (const Case& c : cases) EXPECT_EQ(IsMemberNameVisible(c.name, klass(c.klass)), c.visible) << c.name << c.klass;
}

// Writes each kind of property with values scripts are likely to pass, and reads back what was
// stored as text.
TEST_F(DispatchRulesTest, PutsConvertAsScriptsExpectAndSendOneUpdateEach) {
  struct Case {
    const char* property;
    Variant value;
    HRESULT hr;
    std::string read_back;
  };
  // The rows run in order on one shape, so a refused put must read back what an earlier row
  // stored: Tint still has the 2 from 2.4, and Count the 5 from the second row, not the 12 from
  // the first. A nonzero number is True for Flag, and Letter takes the first character of a longer
  // text.
  const Case cases[] = {
      {"Count", Variant("12"), S_OK, "12"},
      {"Count", Variant(std::int64_t{5}), S_OK, "5"},
      {"Flag", Variant(1.5), S_OK, "True"},
      {"Flag", Variant(0.0), S_OK, "False"},
      {"Tint", Variant(2.4), S_OK, "2"},
      {"Tint", Variant(true), DISP_E_EXCEPTION, "2"},
      {"Letter", Variant("xyz"), S_OK, "x"},
      {"Caption", Variant::FromDate(0.0), S_OK, Variant::FromDate(0.0).ToString()},
      {"Ratio", Variant("2.5"), S_OK, "2.5"},
      {"Count", Variant("twelve"), DISP_E_EXCEPTION, "5"},
  };
  int expected_updates = 0;
  for (const Case& c : cases) {
    const TCall put = Call(D(), c.property, DISPATCH_PROPERTYPUT, {c.value});
    EXPECT_EQ(put.hr, c.hr) << c.property << " " << put.description;
    // Eight of the ten rows succeed, so eight updates are expected. The reads in between must not
    // send any, or the comparison after the loop fails.
    if (SUCCEEDED(put.hr)) ++expected_updates;
    EXPECT_EQ(Call(D(), c.property, DISPATCH_PROPERTYGET).result.ToString(), c.read_back) << c.property;
  }
  EXPECT_EQ(shape_.updates, expected_updates);
  const TCall boolean = Call(D(), "Tint", DISPATCH_PROPERTYPUT, {Variant(true)});
  EXPECT_EQ(boolean.description, kBooleanToEnumeration);
  // Count takes no index, so a second argument on the put, or any on the get, is a wrong argument
  // count and not something to ignore.
  EXPECT_EQ(Call(D(), "Count", DISPATCH_PROPERTYPUT, {Variant(1), Variant(2)}).hr, DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(Call(D(), "Count", DISPATCH_PROPERTYGET, {Variant(1)}).hr, DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(shape_.count, 5) << "a failed put changes nothing";
}

TEST_F(DispatchRulesTest, PutsToKindsScriptsCannotStoreFailAndChangeNothing) {
  // Given a handler so that the check at the end can tell a kept one from one that was cleared.
  shape_.on_poke = [] {};
  // Outside clients compile against the generated interface: it keeps declaring these puts,
  // and each fails with its clear text.
  const std::string idl = DIInterfaceIdl("Shape", ShiftGuid(qv98::CLSID_AutoObject, -2), wrapper_->WrappedClasses());
  for (const char* property : {"Tints", "Big", "OnPoke"}) {
    const TCall put = Call(D(), property, DISPATCH_PROPERTYPUT, {Variant(5)});
    EXPECT_EQ(put.hr, DISP_E_TYPEMISMATCH) << property;
    // A type mismatch is not DISP_E_EXCEPTION, so its text is fetched from the error info object
    // and not from the EXCEPINFO that CallId reads. `text` starts empty for each property, so a
    // put that left no error info fails the comparison.
    ComPtr<IErrorInfo> info;
    std::string text;
    if (GetErrorInfo(0, info.Put()) == S_OK) info->GetDescription(&text);
    EXPECT_EQ(text, "A property of this type cannot be set from a script.") << property;
    EXPECT_NE(idl.find("propput] HRESULT " + std::string(property) + "("), std::string::npos) << property;
  }
  EXPECT_EQ(shape_.updates, 0) << "no update for a put that stored nothing";
  EXPECT_EQ(shape_.tints, TSet<TTint>{ttGreen});
  EXPECT_EQ(shape_.big, 42);
  EXPECT_TRUE(static_cast<bool>(shape_.on_poke));
  // Only writing is refused. The set holds ttGreen, ordinal 1, so its bits read as 2.
  EXPECT_EQ(Call(D(), "Tints", DISPATCH_PROPERTYGET).result.ToInt(), 2) << "a set still reads as its bits";
}

// A type library with one enumeration, listed for scripts.
ComPtr<ITypeLib> LibraryWithAnEnumeration() {
  // Describes the enumeration as plain data and has MakeTypeLib build the library from it. Each
  // constant is a VAR_CONST variable with its own member id, counted up from the start value.
  TTypeData type;
  type.kind = TKIND_ENUM;
  type.name = "TPaperSize";
  MEMBERID id = 0x40000000;
  for (const auto& [member, value] : {std::pair{"psLetter", 1}, std::pair{"psLegal", 5}}) {
    TVarData var;
    var.memid = id++;
    var.varkind = VAR_CONST;
    var.name = member;
    var.value = Variant(value);
    type.vars.push_back(var);
  }
  TTypeLibData data;
  data.guid = MakeGuid("{5C1F0E22-8D3B-4A61-9E7F-0A1B2C3D4E51}");
  data.name = "PaperLib";
  data.types.push_back(type);
  return MakeTypeLib(std::move(data));
}

TEST_F(DispatchRulesTest, AnIntegerPutTakesTheNameOfAnEnumerationConstant) {
  TTypeLibList libraries;
  ComPtr<ITypeLib> library = LibraryWithAnEnumeration();
  // The same GUID as in the library's data; change the two together.
  libraries.Add(std::make_unique<TInterfaceObj>(library.Get(), MakeGuid("{5C1F0E22-8D3B-4A61-9E7F-0A1B2C3D4E51}")));
  // `libraries` is a local, so the former list has to be put back before the test ends, or the
  // dispatch code would be left with a pointer to a destroyed list. The checks in between are
  // EXPECT and not ASSERT so that a failure still gets to that line.
  const TTypeLibList* before = SetDispatchTypeLibs(&libraries);
  // The text is not a number, so it is looked up among the constants of the listed libraries:
  // psLegal is 5. A name found nowhere fails as any other text would and leaves the 5 in place.
  EXPECT_EQ(Call(D(), "Count", DISPATCH_PROPERTYPUT, {Variant("psLegal")}).hr, S_OK);
  EXPECT_EQ(shape_.count, 5);
  const TCall unknown = Call(D(), "Count", DISPATCH_PROPERTYPUT, {Variant("psTabloid")});
  EXPECT_EQ(unknown.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(shape_.count, 5);
  SetDispatchTypeLibs(before);
}

TEST_F(DispatchRulesTest, ObjectPropertiesListsAndDefaultMembers) {
  // A string-list property that holds no list gets one, stored, and its wrapper.
  ASSERT_EQ(shape_.items, nullptr);
  // This get has a side effect: it makes the list and stores it in the shape, and the lines below
  // go on to use that stored list.
  const TCall items = Call(D(), "Items", DISPATCH_PROPERTYGET);
  ASSERT_EQ(items.result.vt(), VT_DISPATCH);
  ASSERT_NE(shape_.items, nullptr);
  // A put through the list goes to its default member (the first text).
  shape_.items->Add("one");
  EXPECT_EQ(Call(D(), "Items", DISPATCH_PROPERTYPUT, {Variant(0), Variant("uno")}).hr, S_OK);
  EXPECT_EQ(shape_.items->Strings(0), "uno");
  // The list has one text, so index 9 fails inside the list. Only the end of the description is
  // compared, because what comes before the suffix is the list's own message.
  const TCall bad = Call(D(), "Items", DISPATCH_PROPERTYPUT, {Variant(9), Variant("x")});
  EXPECT_EQ(bad.hr, DISP_E_EXCEPTION);
  EXPECT_TRUE(bad.description.ends_with(kObjectValueSuffix)) << bad.description;
  // An object property without an object reads Null; it cannot be set from a script.
  EXPECT_TRUE(Call(D(), "Child", DISPATCH_PROPERTYGET).result.IsNull());
  EXPECT_EQ(Call(D(), "Child", DISPATCH_PROPERTYPUT, {Variant(1)}).description, kObjectPropertyPut);
}

TEST_F(DispatchRulesTest, AutomationMembersCheckTheirArguments) {
  // Starts from a count of 0, so the result is 2 * 3 = 6. The refused calls below must leave that
  // 6 as it is.
  EXPECT_EQ(Call(D(), "Grow", DISPATCH_METHOD, {Variant(2), Variant(3)}).result.ToInt(), 6);
  EXPECT_EQ(Call(D(), "Cells", DISPATCH_PROPERTYPUT, {Variant(1), Variant("b")}).hr, S_OK);
  EXPECT_EQ(Call(D(), "Cells", DISPATCH_PROPERTYGET, {Variant(1)}).result.ToString(), "b");

  const DISPID grow = IdOf(D(), "Grow");
  // Too many arguments, too few, a named one and a put to a method each have their own result
  // code, which callers can tell apart.
  EXPECT_EQ(CallId(D(), grow, DISPATCH_METHOD, {Variant(1), Variant(2), Variant(3)}).hr, DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(CallId(D(), grow, DISPATCH_METHOD, {Variant(1)}).hr, DISP_E_PARAMNOTOPTIONAL);
  EXPECT_EQ(CallId(D(), grow, DISPATCH_METHOD, {Variant(1), Variant(2)}, true).hr, DISP_E_NONAMEDARGS);
  EXPECT_EQ(CallId(D(), grow, DISPATCH_PROPERTYPUT, {Variant(1)}).hr, DISP_E_MEMBERNOTFOUND);
  // The error index counts as the caller keeps the arguments (last first).
  const TCall mistyped = CallId(D(), grow, DISPATCH_METHOD, {Variant("x"), Variant(2)});
  EXPECT_EQ(mistyped.hr, DISP_E_TYPEMISMATCH);
  // CallId turns {"x", 2} round to {2, "x"} before the call, so the first argument in the source
  // has index 1.
  EXPECT_EQ(mistyped.arg_err, 1u);
  EXPECT_EQ(shape_.count, 6) << "a failed call changes nothing";

  // By-reference parameters take references of exactly their type and write back.
  BStr text("hi");
  std::int32_t calls = 0;
  const TCall stretched =
      Call(D(), "Stretch", DISPATCH_METHOD, {Variant::ByRef(VT_BSTR, &text), Variant::ByRef(VT_I4, &calls)});
  EXPECT_EQ(stretched.hr, S_OK) << stretched.description;
  EXPECT_EQ(text.str(), "hi!");
  EXPECT_EQ(calls, 1);
  // A 16-bit integer would convert if passed by value, but a reference must also take the result
  // back, so its type has to match exactly. It is the last argument, hence error index 0.
  std::int16_t short_calls = 0;
  const TCall mismatch =
      Call(D(), "Stretch", DISPATCH_METHOD, {Variant::ByRef(VT_BSTR, &text), Variant::ByRef(VT_I2, &short_calls)});
  EXPECT_EQ(mismatch.hr, DISP_E_TYPEMISMATCH);
  EXPECT_EQ(mismatch.arg_err, 0u);
  EXPECT_EQ(Call(D(), "Stretch", DISPATCH_METHOD, {Variant("by value"), Variant::ByRef(VT_I4, &calls)}).arg_err, 1u);
  // Two refused calls came after the one that worked, and either would have made it "hi!!" had it
  // run.
  EXPECT_EQ(text.str(), "hi!") << "a refused call writes nothing back";

  const TCall failed = Call(D(), "Fail", DISPATCH_METHOD);
  EXPECT_EQ(failed.hr, DISP_E_EXCEPTION);
  // An exception thrown by a member arrives with the class of the wrapped object as source and its
  // message unchanged.
  EXPECT_EQ(failed.source, "TShape");
  EXPECT_EQ(failed.description, "the shape refuses");
}

// A script environment that says whether a sandboxed script runs.
class TSandboxEnvironment : public IOvraScriptEnvironment {
public:
  // Runs nothing; the tests need this interface just for its answer about the sandbox, which they
  // switch through the public flag.
  std::string LoadAndExecute(TQvComponent*, const std::string&, const std::string&, const std::string&) override {
    return {};
  }
  bool RunningSandboxed() const override { return sandboxed; }
  bool sandboxed = false;
};

template <class T>
std::unique_ptr<T> Fresh(TQvConfiguration* session) {
  auto c = std::make_unique<T>();
  std::vector<std::int32_t> keys;
  TComponentBuild build;
  build.session = session;
  build.key_list = &keys;
  c->CreateFromTemplate(build);
  return c;
}

// A put of text to an event hook makes the script object behind it, and a get returns the text.
// The same put is tried again with the sandbox flag on.
TEST(DispatchOnComponents, EventHooksAreScriptTextAndRefusedToSandboxedScripts) {
  TAutomationTest automation;
  TQvConfiguration session;
  TSandboxEnvironment environment;
  session.SetScriptEnvironment(&environment);
  auto grid = Fresh<TGridComponent>(&session);
  ComPtr<TQvAutoObject> w = TQvAutoObject::Create(grid.get());
  IDispatch* d = DispatchOf(w.Get());
  // A hook that was never set reads as an empty text, not as Null.
  EXPECT_EQ(Call(d, "RecordChangedCode", DISPATCH_PROPERTYGET).result.ToString(), "");
  ASSERT_EQ(Call(d, "RecordChangedCode", DISPATCH_PROPERTYPUT, {Variant("Beep")}).hr, S_OK);
  ASSERT_NE(grid->RecordChangedCode(), nullptr);
  // The new hook is tied to the grid it was set on, not just given its text.
  EXPECT_EQ(grid->RecordChangedCode()->Component(), grid.get());
  std::string ran;
  // Replaces the runner with one that records the source, so that Execute shows which text would
  // run without running a script. It refers to the local `ran`, so the former runner goes back
  // right after the call.
  TOvraProcRunner before = SetOvraProcRunner([&](TOvraProc& proc) { ran = proc.Source(); });
  grid->RecordChangedCode()->Execute();
  SetOvraProcRunner(before);
  EXPECT_EQ(ran, "Beep");
  ASSERT_EQ(Call(d, "RecordChangedCode", DISPATCH_PROPERTYPUT, {Variant("Beep 2")}).hr, S_OK);
  EXPECT_EQ(Call(d, "RecordChangedCode", DISPATCH_PROPERTYGET).result.ToString(), "Beep 2");

  environment.sandboxed = true;
  // The check comes before the store: the hook keeps "Beep 2".
  EXPECT_EQ(Call(d, "RecordChangedCode", DISPATCH_PROPERTYPUT, {Variant("Evil")}).hr, E_ACCESSDENIED);
  EXPECT_EQ(grid->RecordChangedCode()->Source(), "Beep 2");
  EXPECT_EQ(Call(d, "RowHeight", DISPATCH_PROPERTYPUT, {Variant(20)}).hr, S_OK) << "other puts stay allowed";
  // Windowed-control names are hidden on a metadata component that is not one of the listed.
  EXPECT_EQ(IdOf(d, "HelpContext"), DISPID_UNKNOWN);
  w->Detach();
}

// The shape is a TComponent but not a TQvComponent, so there is no component of the needed kind to
// tie a hook to. The put must fail without leaving a half-made hook behind.
TEST_F(DispatchRulesTest, EventHookOnANonComponentFails) {
  EXPECT_EQ(Call(D(), "Hook", DISPATCH_PROPERTYPUT, {Variant("x")}).description, kHookOnNonComponent);
  EXPECT_EQ(shape_.hook, nullptr);
}

TEST(DispatchOnComponents, SystemComponentMembersInStoredOrder) {
  TAutomationTest automation;
  TQvConfiguration session;
  auto system = Fresh<TSystemComponent>(&session);
  ComPtr<TQvAutoObject> w = TQvAutoObject::Create(system.get());
  IDispatch* d = DispatchOf(w.Get());
  // Values read by name and methods share one numbering, so AccessCount is member 0 and MemberOf,
  // a method, is member 3.
  const char* stored[] = {"AccessCount", "AccessKeys", "AccessKinds", "MemberOf", "AccessIndex"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(IdOf(d, stored[i]), kAutoMemberBase + i) << stored[i];
  EXPECT_EQ(Call(d, "AccessCount", DISPATCH_PROPERTYGET).result.ToInt(), 0);
  EXPECT_EQ(Call(d, "MemberOf", DISPATCH_METHOD, {Variant(5)}).result.ToBool(), false);
  w->Detach();
}

// Calls the object's interface directly, so failures show as plain result codes. Before the first
// Add the table has no contents to search, and lookups, puts and removals succeed without effect;
// afterwards an absent key is an error.
TEST(HashTableObject, BehavesAsADictionaryWithASizeFixedAtTheFirstAdd) {
  ComPtr<THashTable> table = MakeComObject<THashTable>(&HashTableFactory());
  std::int32_t n = 0;
  // These start with values opposite to the expected ones, so a call that left its output alone
  // would be noticed.
  VARIANT_BOOL exists = VARIANT_TRUE;
  Variant value = Variant(1);
  EXPECT_EQ(table->get_Size(&n), S_OK);
  EXPECT_EQ(n, 128);
  table->get_Count(&n);
  EXPECT_EQ(n, 0);
  table->Exists(Variant("a"), &exists);
  EXPECT_EQ(exists, VARIANT_FALSE);
  EXPECT_EQ(table->get_Values(Variant("a"), &value), S_OK);
  EXPECT_TRUE(value.IsEmpty());
  EXPECT_EQ(table->put_Values(Variant("a"), Variant(1)), S_OK);
  table->get_Count(&n);
  EXPECT_EQ(n, 0) << "a put before any Add does nothing";
  EXPECT_EQ(table->Remove(Variant("a")), S_OK);

  ASSERT_EQ(table->put_Size(6), S_OK);  // no power of two: only buckets 0, 1, 4 and 5 are reached
  ASSERT_EQ(table->Add(Variant("12"), Variant("twelve")), S_OK);
  // The first Add fixed the size at 6, and a later change is refused. It stays refused until Clear
  // empties the table, after which 64 is accepted.
  EXPECT_EQ(table->put_Size(64), E_UNEXPECTED);
  EXPECT_EQ(table->Add(Variant(12), Variant("again")), E_FAIL);
  table->Exists(Variant(12), &exists);
  EXPECT_EQ(exists, VARIANT_TRUE) << "the number and the text 12 are one key";
  EXPECT_EQ(table->put_Values(Variant("12"), Variant("new")), S_OK);
  EXPECT_EQ(table->get_Values(Variant("12"), &value), S_OK);
  EXPECT_EQ(value.ToString(), "new");
  EXPECT_EQ(table->Add(Variant("long key of many characters"), Variant(2)), S_OK);
  table->get_Size(&n);
  EXPECT_EQ(n, 6);
  EXPECT_EQ(table->Remove(Variant("absent")), E_FAIL);
  EXPECT_EQ(table->get_Values(Variant("absent"), &value), E_FAIL);
  EXPECT_EQ(table->Clear(), S_OK);
  EXPECT_EQ(table->put_Size(64), S_OK);
  ASSERT_EQ(table->Add(Variant("x"), Variant(1)), S_OK);
  table->get_Size(&n);
  EXPECT_EQ(n, 64);
}

// The same object as a script sees it, with ids that come from the type library and not from the
// ranges of the wrapped objects.
TEST(HashTableObject, ScriptsReachItByNameThroughItsTypeLibrary) {
  TAutomationTest automation;
  TAutoObjectFactory& factory = HashTableFactory();
  EXPECT_EQ(factory.GetProgID(), "qvdesk.HashTable");
  // Whether outside clients may create the object depends on how the program was started: internal
  // in a normal start, multiple instances under automation.
  EXPECT_EQ(HashTableInstancing(TStartMode::kNormal), ciInternal);
  EXPECT_EQ(HashTableInstancing(TStartMode::kAutomation), ciMultiInstance);
  ComPtr<IUnknown> made = factory.CreateComObject(nullptr);
  ComPtr<IDispatch> d;
  ASSERT_EQ(made->QueryInterface(IDispatch::kIID, d.PutVoid()), S_OK);
  EXPECT_EQ(IdOf(d.Get(), "Add"), 1);
  // Id 0 is DISPID_VALUE in COM, so Values is the default member, the one used when a script
  // indexes the table without naming a member.
  EXPECT_EQ(IdOf(d.Get(), "Values"), 0);
  EXPECT_EQ(Call(d.Get(), "Add", DISPATCH_METHOD, {Variant("k"), Variant(3)}).hr, S_OK);
  // The duplicate key that gave E_FAIL on a direct call arrives here as an exception with a text.
  // The first value, 3, stays stored.
  const TCall again = Call(d.Get(), "Add", DISPATCH_METHOD, {Variant("k"), Variant(4)});
  EXPECT_EQ(again.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(again.description, "Hash key already exists");
  EXPECT_EQ(Call(d.Get(), "Values", DISPATCH_PROPERTYGET, {Variant("k")}).result.ToInt(), 3);
  EXPECT_EQ(Call(d.Get(), "Count", DISPATCH_PROPERTYGET).result.ToInt(), 1);
}

// The table's hash, reachable from the test.
class TOpenHashTable : public TMyHashTable {
public:
  using TMyHashTable::Hash;
  using TMyHashTable::TMyHashTable;
};

// The bucket is taken from the hash with the bits of size - 1. For 6 that is 5, binary 101, so
// only 0, 1, 4 and 5 can come out; for 8 it is 7, binary 111, and all eight buckets are reached.
TEST(HashTableObject, ASizeThatIsNoPowerOfTwoReachesOnlyTheBucketsOfItsBits) {
  TOpenHashTable six(6);
  TOpenHashTable eight(8);
  std::set<std::int32_t> reached_six, reached_eight;
  // Many keys with well-spread digits, so that every bucket that can be reached is hit; with few
  // keys the sets might come out too small.
  for (int i = 0; i < 500; ++i) {
    const Variant key("key " + std::to_string(i * 7919));
    reached_six.insert(six.Hash(key));
    reached_eight.insert(eight.Hash(key));
  }
  EXPECT_EQ(reached_six, (std::set<std::int32_t>{0, 1, 4, 5})) << "the subsets of the bits of 5";
  EXPECT_EQ(reached_eight.size(), 8u);
  EXPECT_EQ(six.Hash(Variant(12)), six.Hash(Variant("12"))) << "a number hashes as its text";
}

// The hash starts at position 1, so the first character never counts: "abc" uses 'b', 'c' and the
// terminating zero, with 37 as the multiplier. The longer texts here use 39 and skip every other
// character.
TEST(HashTableObject, TextHashWorkedOutByHand) {
  // "abc": positions 1..3 are 'b', 'c' and the terminating zero.
  EXPECT_EQ(TMyHashTable::TextHash("abc"), ((0u * 37 + 'b') * 37 + 'c') * 37 + 0);
  EXPECT_EQ(TMyHashTable::TextHash(""), 0u);
  // 16 characters: step 2, positions 1, 3, ..., 15.
  const std::string text = "0123456789abcdef";
  std::uint32_t h = 0;
  // These are the characters at the odd positions of `text`, 1 to 15. The sum wraps at 32 bits,
  // and the cast keeps a character from being taken as negative.
  for (char c : std::string("13579bdf")) h = h * 39 + static_cast<unsigned char>(c);
  EXPECT_EQ(TMyHashTable::TextHash(text), h);
  // 17 characters: step 2, n from 16 down to 0: nine steps, the last at the terminating zero.
  EXPECT_EQ(TMyHashTable::TextHash(text + "g"), h * 39 + 0);
}

}  // namespace qv::test
