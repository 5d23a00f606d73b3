// Published properties and methods of a small class hierarchy, and dispatch by name over them.

#include "platform/reflect/published.h"

#include <gtest/gtest.h>

#include "platform/reflect/reflected_dispatch.h"

namespace qv {
namespace {

enum TTestAlign { alNone, alLeft, alRight, alClient };
QV_ENUM_INFO(TTestAlign, alNone, alLeft, alRight, alClient)

enum class TTestStyle { fsBold, fsItalic, fsUnderline };
QV_ENUM_INFO(TTestStyle, fsBold, fsItalic, fsUnderline)

class TTestControl : public TReflected {
  QV_PUBLISHED(TTestControl, TReflected)

public:
  int Left() const { return left_; }
  void SetLeft(int value) { left_ = value; }
  int Key() const { return 7; }
  std::string Describe(int count, const std::string& text) const { return text + "*" + std::to_string(count); }

  std::string name_;
  TTestAlign align_ = alNone;
  bool visible_ = true;

private:
  int left_ = 0;
};

QV_PUBLISH(TTestControl) {
  p.Property("Left", &TTestControl::Left, &TTestControl::SetLeft).Default(0);
  p.Property("Name", &TTestControl::name_).Stored(false);
  p.ReadOnly("Key", &TTestControl::Key);
  p.Property("Align", &TTestControl::align_).Default(alNone);
  p.Property("Visible", &TTestControl::visible_).Default(true);
  p.Method("Describe", &TTestControl::Describe);
}

class TTestColumn : public TTestControl {
  QV_PUBLISHED(TTestColumn, TTestControl)

public:
  int Sum(int a, int b) const { return a + b; }
  void Fail() { throw EInvalidOperation("The column refuses"); }
  std::string Total(int row) const { return totals_.at(static_cast<std::size_t>(row)); }
  void SetTotal(int row, std::string text) { totals_.at(static_cast<std::size_t>(row)) = std::move(text); }
  int TotalCount() const { return static_cast<int>(totals_.size()); }
  std::vector<std::string> totals_{"a", "b"};

  double width_ = 1.5;
  TDateTime added_ = 0;
  TSet<TTestStyle> style_;
  char when_ = ' ';
  std::int16_t small_ = 0;
  TTestControl* buddy_ = nullptr;
  std::function<void()> on_change_;
  Variant tag_;
  std::uint64_t big_ = 0;
};

QV_PUBLISH(TTestColumn) {
  p.Property("Width", &TTestColumn::width_);
  p.Property("Added", &TTestColumn::added_).DateTime();
  p.Property("Style", &TTestColumn::style_);
  p.Property("WhenCalculated", &TTestColumn::when_).Stored([](const TTestColumn& c) { return c.when_ != ' '; });
  p.Property("Small", &TTestColumn::small_);
  p.Property("Buddy", &TTestColumn::buddy_);
  p.Property("OnChange", &TTestColumn::on_change_);
  p.Property("Tag", &TTestColumn::tag_);
  p.Property("Big", &TTestColumn::big_);
  p.Method("Sum", &TTestColumn::Sum);
  p.Method("Fail", &TTestColumn::Fail);
  p.MemberProperty("TotalString", &TTestColumn::Total, &TTestColumn::SetTotal);
  p.MemberProperty("TotalCount", &TTestColumn::TotalCount);
}

TEST(Published, OrdinalsRunRootFirstAcrossInheritance) {
  const TClassInfo& column = TTestColumn::StaticClassInfo();
  EXPECT_EQ(column.Name(), "TTestColumn");
  EXPECT_EQ(column.Parent(), &TTestControl::StaticClassInfo());
  EXPECT_TRUE(column.InheritsFrom(TReflected::StaticClassInfo()));
  EXPECT_FALSE(TTestControl::StaticClassInfo().InheritsFrom(column));

  const std::vector<std::string> expected = {"Left",  "Name",           "Key",   "Align", "Visible",  "Width", "Added",
                                             "Style", "WhenCalculated", "Small", "Buddy", "OnChange", "Tag",   "Big"};
  ASSERT_EQ(column.PropertyCount(), static_cast<int>(expected.size()));
  for (int i = 0; i < column.PropertyCount(); ++i) {
    EXPECT_EQ(column.Property(i).Name(), expected[static_cast<std::size_t>(i)]);
    EXPECT_EQ(column.Property(i).Ordinal(), i);
  }
  EXPECT_EQ(TTestControl::StaticClassInfo().PropertyCount(), 5);
  EXPECT_EQ(column.PropertyOrdinal("wIdTh"), 5);
  EXPECT_EQ(column.PropertyOrdinal("Nothing"), -1);
  EXPECT_EQ(&column.FindProperty("LEFT")->Declarer(), &TTestControl::StaticClassInfo());
  EXPECT_EQ(column.MethodOrdinal("describe"), 0);
  EXPECT_EQ(column.MethodOrdinal("SUM"), 1);

  // The dynamic class is found through a base reference.
  TTestColumn object;
  const TReflected& base = object;
  EXPECT_EQ(&base.ClassType(), &column);
}

TEST(Published, KindsAndTypeNamesComeFromTheMemberTypes) {
  const TClassInfo& c = TTestColumn::StaticClassInfo();
  const struct {
    const char* name;
    TTypeKind kind;
    const char* type_name;
  } cases[] = {
      {"Left", tkInteger, "Integer"},
      {"Name", tkString, "string"},
      {"Align", tkEnumeration, "TTestAlign"},
      {"Visible", tkEnumeration, "Boolean"},
      {"Width", tkFloat, "Double"},
      {"Added", tkFloat, "TDateTime"},
      {"Style", tkSet, "set of TTestStyle"},
      {"WhenCalculated", tkChar, "Char"},
      {"Small", tkInteger, "SmallInt"},
      {"Buddy", tkClass, "TTestControl"},
      {"OnChange", tkMethod, "procedure"},
      {"Tag", tkVariant, "Variant"},
      {"Big", tkInt64, "UInt64"},
  };
  for (const auto& k : cases) {
    const TPropInfo* prop = c.FindProperty(k.name);
    ASSERT_TRUE(prop) << k.name;
    EXPECT_EQ(prop->Kind(), k.kind) << k.name;
    EXPECT_EQ(prop->TypeName(), k.type_name) << k.name;
  }
  EXPECT_EQ(c.FindProperty("Align")->EnumInfo()->ValueName(3), "alClient");
  EXPECT_EQ(c.FindProperty("Buddy")->PropClass(), &TTestControl::StaticClassInfo());
  EXPECT_FALSE(c.FindProperty("Key")->IsWritable());
  EXPECT_TRUE(c.FindProperty("Visible")->HasDefault());
  EXPECT_TRUE(c.FindProperty("Visible")->Default().ToBool());
  TTestColumn object;
  EXPECT_FALSE(c.FindProperty("Name")->IsStored(object));
  EXPECT_FALSE(c.FindProperty("WhenCalculated")->IsStored(object));
  object.when_ = 'A';
  EXPECT_TRUE(c.FindProperty("WhenCalculated")->IsStored(object));
  EXPECT_TRUE(c.FindProperty("Left")->IsStored(object));
}

TEST(Published, GetAndSetByNameInAnyCase) {
  TTestColumn object;
  SetPropValue(object, "lEfT", Variant("12"));
  EXPECT_EQ(object.Left(), 12);
  SetPropValue(object, "NAME", Variant("Matter"));
  EXPECT_EQ(GetPropValue(object, "name").StrView(), "Matter");
  SetPropValue(object, "visible", Variant("False"));
  EXPECT_FALSE(object.visible_);
  SetPropValue(object, "Visible", Variant(1));
  EXPECT_TRUE(object.visible_);
  EXPECT_EQ(GetPropValue(object, "Visible").vt(), VT_BOOL);
  SetPropValue(object, "width", Variant(2.25));
  EXPECT_EQ(object.width_, 2.25);
  SetPropValue(object, "Added", Variant::FromDate(38352.5));
  EXPECT_EQ(object.added_, 38352.5);
  EXPECT_EQ(GetPropValue(object, "Added").vt(), VT_DATE);
  SetPropValue(object, "WhenCalculated", Variant("Always"));
  EXPECT_EQ(object.when_, 'A');
  SetPropValue(object, "Tag", Variant::Null());
  EXPECT_TRUE(object.tag_.IsNull());
  EXPECT_EQ(GetPropValue(object, "Key").lVal(), 7);

  try {
    GetPropValue(object, "Nothing");
    ADD_FAILURE();
  } catch (const EPropertyError& e) {
    EXPECT_STREQ(e.what(), "Property 'Nothing' of object type 'TTestColumn' does not exist.");
  }
}

TEST(Published, BadValuesAreRefusedWithoutChangingTheProperty) {
  TTestColumn object;
  object.small_ = 5;
  try {
    SetPropValue(object, "Small", Variant(40000));
    ADD_FAILURE();
  } catch (const EVariantError& e) {
    EXPECT_EQ(e.ErrorCode(), DISP_E_OVERFLOW);
  }
  EXPECT_EQ(object.small_, 5);
  EXPECT_THROW(SetPropValue(object, "Left", Variant("abc")), EVariantError);
  EXPECT_THROW(SetPropValue(object, "Big", Variant(-1)), EVariantError);
  try {
    SetPropValue(object, "key", Variant(8));
    ADD_FAILURE();
  } catch (const EPropertyError& e) {
    EXPECT_STREQ(e.what(), "This is a read only property.");
  }
  EXPECT_THROW(SetPropValue(object, "Buddy", Variant(1234)), EPropertyError);  // no object from a number
  EXPECT_THROW(SetPropValue(object, "OnChange", Variant("code")), EPropertyError);
  EXPECT_TRUE(GetPropValue(object, "Buddy").IsNull());
}

TEST(Published, EnumerationsAndSetsByNameAndByOrdinal) {
  TTestColumn object;
  const TPropInfo& align = GetPropInfo(object, "Align");
  const struct {
    Variant value;
    TTestAlign expected;
  } cases[] = {{Variant("alRight"), alRight},
               {Variant("ALCLIENT"), alClient},
               {Variant(1), alLeft},
               {Variant("2"), alRight},
               {Variant(0.0), alNone}};
  for (const auto& c : cases) {
    align.SetValue(object, c.value);
    EXPECT_EQ(object.align_, c.expected) << c.value.ToString();
    EXPECT_EQ(align.GetValue(object).lVal(), static_cast<int>(c.expected));
  }
  align.SetEnumName(object, "alleft");
  EXPECT_EQ(align.GetEnumName(object), "alLeft");
  EXPECT_THROW(align.SetValue(object, Variant("alMiddle")), EPropertyError);
  EXPECT_THROW(align.SetValue(object, Variant(4)), EVariantError);
  try {
    align.SetValue(object, Variant(true));
    ADD_FAILURE();
  } catch (const EPropertyError& e) {
    EXPECT_STREQ(e.what(), "Invalid boolean type assignment to non-boolean enumeration");
  }
  EXPECT_EQ(object.align_, alLeft);
  EXPECT_EQ(GetPropInfo(object, "Visible").GetEnumName(object), "True");

  SetPropValue(object, "Style", Variant("[fsBold, fsunderline]"));
  EXPECT_TRUE(object.style_.Contains(TTestStyle::fsBold));
  EXPECT_FALSE(object.style_.Contains(TTestStyle::fsItalic));
  EXPECT_EQ(GetPropValue(object, "Style").lVal(), 5);
  SetPropValue(object, "Style", Variant(2));
  EXPECT_EQ(object.style_, TSet<TTestStyle>{TTestStyle::fsItalic});
  SetPropValue(object, "Style", Variant("[]"));
  EXPECT_EQ(object.style_.Bits(), 0u);
  EXPECT_THROW(SetPropValue(object, "Style", Variant(8)), EVariantError);
  EXPECT_THROW(SetPropValue(object, "Style", Variant("[fsStrike]")), EPropertyError);
}

TEST(Published, ObjectReferencesCheckTheirClass) {
  TTestColumn object;
  TTestControl buddy;
  TTestColumn other;
  const TPropInfo& prop = GetPropInfo(object, "Buddy");
  prop.SetObject(object, &buddy);
  EXPECT_EQ(object.buddy_, &buddy);
  prop.SetObject(object, &other);  // a descendant is a TTestControl too
  EXPECT_EQ(prop.GetObject(object), static_cast<TReflected*>(&other));
  prop.SetObject(object, nullptr);
  EXPECT_EQ(object.buddy_, nullptr);
  TReflected unrelated;
  EXPECT_THROW(prop.SetObject(object, &unrelated), EPropertyError);
}

// A class whose property refers to its own class, as a parent link does.
class TTestNode : public TReflected {
  QV_PUBLISHED(TTestNode, TReflected)

public:
  TTestNode* parent_ = nullptr;
};

QV_PUBLISH(TTestNode) { p.Property("Parent", &TTestNode::parent_); }

TEST(Published, APropertyMayReferToItsOwnClass) {
  TTestNode root, child;
  const TPropInfo& prop = GetPropInfo(child, "parent");
  EXPECT_EQ(prop.PropClass(), &TTestNode::StaticClassInfo());
  EXPECT_EQ(prop.TypeName(), "TTestNode");
  prop.SetObject(child, &root);
  EXPECT_EQ(child.parent_, &root);
  TReflected unrelated;
  EXPECT_THROW(prop.SetObject(child, &unrelated), EPropertyError);
}

TEST(Published, MethodsConvertTheirArguments) {
  TTestColumn object;
  const TClassInfo& c = object.ClassType();
  const TMethodInfo& describe = *c.FindMethod("Describe");
  EXPECT_EQ(describe.ParamTypes(), (std::vector<VARTYPE>{VT_I4, VT_BSTR}));
  EXPECT_EQ(describe.ResultType(), VT_BSTR);
  const Variant args[] = {Variant("3"), Variant(42)};
  EXPECT_EQ(describe.Invoke(object, args).StrView(), "42*3");
  const auto expect_error = [&](const TMethodInfo& m, std::vector<Variant> a, HRESULT code, int argument) {
    try {
      m.Invoke(object, a);
      ADD_FAILURE() << m.Name();
    } catch (const EInvokeError& e) {
      EXPECT_EQ(e.ErrorCode(), code) << e.what();
      EXPECT_EQ(e.Argument(), argument) << e.what();
    }
  };
  expect_error(describe, {Variant(1), Variant("a"), Variant(2)}, DISP_E_BADPARAMCOUNT, -1);
  expect_error(describe, {Variant(1)}, DISP_E_PARAMNOTOPTIONAL, 1);
  expect_error(describe, {Variant("x"), Variant("a")}, DISP_E_TYPEMISMATCH, 0);
  expect_error(*c.FindMethod("Sum"), {Variant(1), Variant(1e20)}, DISP_E_OVERFLOW, 1);
  EXPECT_EQ(c.FindMethod("sum")->Invoke(object, std::vector<Variant>{Variant(2), Variant(3)}).lVal(), 5);
}

TEST(Published, MemberPropertiesReadAndWriteUnderOneOrdinal) {
  TTestColumn object;
  const TClassInfo& c = object.ClassType();
  // Methods and member properties share one list, root class first.
  EXPECT_EQ(c.MethodOrdinal("Describe"), 0);
  EXPECT_EQ(c.MethodOrdinal("TotalString"), 3);
  EXPECT_EQ(c.MethodOrdinal("totalcount"), 4);
  const TMethodInfo& total = *c.FindMethod("TotalString");
  EXPECT_EQ(total.Kinds(), mkGet | mkSet);
  EXPECT_EQ(c.FindMethod("TotalCount")->Kinds(), mkGet);
  EXPECT_EQ(c.FindMethod("Sum")->Kinds(), mkMethod);
  EXPECT_EQ(total.ParamTypes(), std::vector<VARTYPE>{VT_I4});
  EXPECT_EQ(total.ResultType(), VT_BSTR);

  EXPECT_EQ(total.Invoke(object, std::vector<Variant>{Variant(1)}).StrView(), "b");
  total.InvokeSet(object, std::vector<Variant>{Variant("0")}, Variant(42));
  EXPECT_EQ(object.totals_[0], "42");
  try {
    total.InvokeSet(object, {}, Variant("x"));  // the index is missing, not taken from the value
    ADD_FAILURE();
  } catch (const EInvokeError& e) {
    EXPECT_EQ(e.ErrorCode(), DISP_E_PARAMNOTOPTIONAL);
    EXPECT_EQ(e.Argument(), 0);
  }
  try {
    c.FindMethod("TotalCount")->InvokeSet(object, {}, Variant(1));
    ADD_FAILURE();
  } catch (const EInvokeError& e) {
    EXPECT_EQ(e.ErrorCode(), DISP_E_MEMBERNOTFOUND);
  }
  EXPECT_EQ(object.totals_, (std::vector<std::string>{"42", "b"}));
}

// Invokes by name with arguments given first to last.
HRESULT Call(IDispatch* d, const std::string& name, WORD flags, std::vector<Variant> args, Variant* result,
             UINT* arg_err = nullptr, EXCEPINFO* excep = nullptr) {
  DISPID id = DISPID_UNKNOWN;
  if (HRESULT hr = d->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id); FAILED(hr)) return hr;
  std::reverse(args.begin(), args.end());
  DISPID put = DISPID_PROPERTYPUT;
  const bool is_put = (flags & DISPATCH_PROPERTYPUT) != 0;
  DISPPARAMS params{args.data(), is_put ? &put : nullptr, static_cast<UINT>(args.size()), is_put ? 1u : 0u};
  return d->Invoke(id, GUID_NULL, 0, flags, &params, result, excep, arg_err);
}

TEST(ReflectedDispatch, PublishedMembersByName) {
  auto owned = std::make_unique<TTestColumn>();
  TTestColumn& object = *owned;
  ComPtr<IDispatch> d(MakeComObject<TReflectedDispatch>(std::move(owned)).Get());

  DISPID id = 0;
  std::string name = "WIDTH";
  ASSERT_EQ(d->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), S_OK);
  EXPECT_EQ(id, kPublishedPropertyDispIdBase + 5);
  name = "sum";
  ASSERT_EQ(d->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), S_OK);
  EXPECT_EQ(id, kPublishedMethodDispIdBase + 1);

  Variant result;
  ASSERT_EQ(Call(d.Get(), "align", DISPATCH_PROPERTYPUT, {Variant("alClient")}, nullptr), S_OK);
  EXPECT_EQ(object.align_, alClient);
  ASSERT_EQ(Call(d.Get(), "Align", DISPATCH_PROPERTYGET, {}, &result), S_OK);
  EXPECT_EQ(result.lVal(), 3);
  ASSERT_EQ(Call(d.Get(), "Describe", DISPATCH_METHOD, {Variant(2), Variant("ab")}, &result), S_OK);
  EXPECT_EQ(result.StrView(), "ab*2");

  EXPECT_EQ(Call(d.Get(), "Key", DISPATCH_PROPERTYPUT, {Variant(1)}, nullptr), DISP_E_MEMBERNOTFOUND);
  UINT arg_err = 99;
  EXPECT_EQ(Call(d.Get(), "Describe", DISPATCH_METHOD, {Variant("x"), Variant("ab")}, &result, &arg_err),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(arg_err, 1u);  // the first argument sits last in rgvarg
  EXPECT_EQ(Call(d.Get(), "Sum", DISPATCH_METHOD, {Variant(1)}, &result), DISP_E_PARAMNOTOPTIONAL);
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
  std::string text;
  info->GetDescription(&text);
  EXPECT_NE(text.find("not optional"), std::string::npos);
  EXCEPINFO excep;
  EXPECT_EQ(Call(d.Get(), "Fail", DISPATCH_METHOD, {}, &result, nullptr, &excep), DISP_E_EXCEPTION);
  EXPECT_EQ(excep.bstrDescription.view(), "The column refuses");
  EXPECT_EQ(excep.bstrSource.view(), "TTestColumn");
  name = "Nothing";
  EXPECT_EQ(d->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(id, DISPID_UNKNOWN);
}

TEST(ReflectedDispatch, MemberPropertiesByGetAndPut) {
  auto owned = std::make_unique<TTestColumn>();
  TTestColumn& object = *owned;
  ComPtr<IDispatch> d(MakeComObject<TReflectedDispatch>(std::move(owned)).Get());

  Variant result;
  ASSERT_EQ(Call(d.Get(), "TotalString", DISPATCH_PROPERTYGET, {Variant(1)}, &result), S_OK);
  EXPECT_EQ(result.StrView(), "b");
  // A put passes the index first and the value last: rgvarg is {value, index}.
  ASSERT_EQ(Call(d.Get(), "totalstring", DISPATCH_PROPERTYPUT, {Variant(1), Variant("new")}, nullptr), S_OK);
  EXPECT_EQ(object.totals_[1], "new");
  ASSERT_EQ(Call(d.Get(), "TotalCount", DISPATCH_PROPERTYGET, {}, &result), S_OK);
  EXPECT_EQ(result.lVal(), 2);

  UINT arg_err = 99;
  EXPECT_EQ(Call(d.Get(), "TotalString", DISPATCH_PROPERTYPUT, {Variant("x"), Variant("v")}, nullptr, &arg_err),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(arg_err, 1u);  // the index, behind the value
  EXPECT_EQ(Call(d.Get(), "TotalCount", DISPATCH_PROPERTYPUT, {Variant(3)}, nullptr), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(Call(d.Get(), "Sum", DISPATCH_PROPERTYPUT, {Variant(3)}, nullptr), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(Call(d.Get(), "TotalString", DISPATCH_METHOD, {Variant(0)}, &result), DISP_E_MEMBERNOTFOUND);
  EXCEPINFO excep;
  EXPECT_EQ(Call(d.Get(), "TotalString", DISPATCH_PROPERTYGET, {Variant(5)}, &result, nullptr, &excep),
            DISP_E_EXCEPTION);
  EXPECT_EQ(object.totals_, (std::vector<std::string>{"a", "new"}));
}

TEST(ReflectedDispatch, NamedArgumentsOtherThanThePutValueAreRefused) {
  ComPtr<IDispatch> d(MakeComObject<TReflectedDispatch>(std::make_unique<TTestColumn>()).Get());
  struct Case {
    const char* what;
    const char* member;
    WORD flags;
    std::vector<DISPID> named;  // names of rgvarg[0], rgvarg[1], ...
    HRESULT expected;
  };
  const std::vector<Case> cases = {
      {"a method argument by name", "Describe", DISPATCH_METHOD, {0, 1}, DISP_E_NONAMEDARGS},
      {"a property get with a name", "Align", DISPATCH_PROPERTYGET, {0}, DISP_E_NONAMEDARGS},
      {"a put with a second name", "TotalString", DISPATCH_PROPERTYPUT, {DISPID_PROPERTYPUT, 0}, DISP_E_NONAMEDARGS},
      {"a published put with a second name",
       "Align",
       DISPATCH_PROPERTYPUT,
       {DISPID_PROPERTYPUT, 0},
       DISP_E_NONAMEDARGS},
      {"a put without its value's name", "TotalString", DISPATCH_PROPERTYPUT, {}, DISP_E_PARAMNOTFOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string name = c.member;
    DISPID id = 0;
    ASSERT_EQ(d->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), S_OK);
    std::vector<Variant> args = {Variant("alClient"), Variant(1)};
    std::vector<DISPID> named = c.named;
    DISPPARAMS params{args.data(), named.data(), static_cast<UINT>(args.size()), static_cast<UINT>(named.size())};
    Variant result;
    EXPECT_EQ(d->Invoke(id, GUID_NULL, 0, c.flags, &params, &result, nullptr, nullptr), c.expected);
  }
}

}  // namespace
}  // namespace qv
