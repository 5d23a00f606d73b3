/*
 * Carries middle-tier calls from the program and its scripts to the application server behind a
 * database connection. A script's call enters through Invoke, which unpacks the arguments and ends
 * in the same typed methods that C++ callers use. These build an argument list, usually led by the
 * session cookie, and run the server call inside Guard, which turns exceptions into failure codes;
 * Invoke turns those codes back into exception info for the script. By-reference arguments live in
 * scratch_ from the moment the list is built until Guard finishes. The free functions at the end
 * use the connection directly, and a connection without a middle tier gets null or false from
 * them.
 */
#include "database/middle_tier/middle_tier_stub.h"

#include "database/connection/qv_database.h"
#include "database/middle_tier/midas_client.h"
#include "platform/com/error_info.h"
#include "platform/com/safearray.h"
#include "platform/com/variant_object.h"
#include "platform/midas/remote_server.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

// An object argument travels as its default value: the object itself cannot cross.
Variant ValueOf(const Variant& value) {
  // Script variables can arrive as references to another Variant, so the reference is followed
  // before the type is tested.
  const Variant& v = value.Deref();
  if (!v.IsObject()) return v;
  Variant result;
  // A null object, or one whose default value cannot be read, becomes an empty Variant instead of
  // failing the whole call.
  if (v.punkVal() == nullptr || FAILED(ObjectDefaultValue(v.punkVal(), result))) return Variant();
  return result;
}

// One row of the dispatch table: the name a script uses, its dispatch id and the exact number of
// arguments it must pass.
struct TMemberId {
  const char* name;
  DISPID id;
  UINT args;
};
// The ids must agree with the cases in InvokeMember, and args with the highest index that case
// reads. The result is not counted but the icon calls' MIME type is: GetPropertyIcon has 3 for
// name, flags and MIME type, and MiddleTierLoad has 9 for the script and its eight values.
constexpr TMemberId kMembers[] = {
    {"StartTransaction", 7, 0},
    {"EndTransaction", 8, 1},
    {"GetPropertyIcon", 10, 3},
    {"GetResourceIcon", 11, 3},
    {"GetComponent", 12, 3},
    {"GetGrid", 13, 2},
    {"GetCurrentNotebooks", 14, 1},
    {"GetFontHTML", 15, 2},
    {"GetData", 20, 6},
    {"ResolveObjectControlName", 23, 2},
    {"AddXSLTPerUser", 24, 7},
    {"FireSQL", 25, 6},
    {"GetXSLTPerUser", 26, 1},
    {"HasXSLTPerUser", 27, 1},
    {"MiddleTierLoad", 31, 9},
    {"GetGridData", 37, 9},
    {"GetLookupData", 38, 10},
    {"CommitNotebookData", 39, 7},
    {"Search", 40, 8},
};

// The object has two entrances, the typed methods and dispatch, and both end in the same server
// calls. A new operation therefore needs a typed method, a row in kMembers and a case in
// InvokeMember.
class TMiddleTierStub : public TComObject<IMiddleTier> {
public:
  explicit TMiddleTierStub(TQvDatabase& database) : database_(database) {}

  HRESULT GetTypeInfoCount(UINT* count) override {
    // No type information is offered, so the count is zero and GetTypeInfo refuses every index;
    // callers have to resolve names through GetIDsOfNames.
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
  }
  HRESULT GetIDsOfNames(REFIID, const std::string* names, UINT count, LCID, DISPID* ids) override {
    // At least one name is required, because names[0] is the member and is read without a further
    // check.
    if (!names || !ids || count == 0) return E_INVALIDARG;
    HRESULT hr = S_OK;
    ids[0] = DISPID_UNKNOWN;
    // The comparison ignores case, so "getgrid" resolves to 13 just as "GetGrid" does.
    for (const TMemberId& m : kMembers)
      if (SameText(names[0], m.name)) ids[0] = m.id;
    if (ids[0] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    // Names after the first are parameter names. None are supported, so each gets DISPID_UNKNOWN
    // and the call fails as a whole, although ids[0] still holds the member's id if that was
    // found.
    for (UINT i = 1; i < count; ++i) {
      ids[i] = DISPID_UNKNOWN;
      hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, Variant* result, EXCEPINFO* excep_info,
                 UINT* arg_err) override {
    // The id is checked against the table first, which also supplies the argument count that the
    // later index arithmetic relies on.
    const TMemberId* member = nullptr;
    for (const TMemberId& m : kMembers)
      if (m.id == id) member = &m;
    if (!member) return DISP_E_MEMBERNOTFOUND;
    // Script engines may ask for a method call, a property read or both at once when a result is
    // wanted, so either flag is enough. A pure property write is refused.
    if (!(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))) return DISP_E_MEMBERNOTFOUND;
    // Missing params count as no arguments, which is enough for StartTransaction and fails the
    // count check for the other members.
    const UINT count = params ? params->cArgs : 0;
    if (params && params->cNamedArgs > 0) return DISP_E_NONAMEDARGS;
    // There are no optional arguments. The exact match keeps every index used in InvokeMember
    // inside rgvarg; with two arguments, arg(0) is rgvarg[1] and arg(1) is rgvarg[0].
    if (count != member->args) return DISP_E_BADPARAMCOUNT;
    // Arguments in the caller's order (DISPPARAMS holds them last first).
    auto arg = [&](UINT i) -> Variant& { return params->rgvarg[count - 1 - i]; };
    // A caller that does not want the result may pass null, so the members write to this local
    // instead.
    Variant ignored;
    Variant& out = result ? *result : ignored;
    HRESULT hr;
    // Converting an argument, such as text that is not a number, raises outside the typed methods
    // and their Guard, so it has to be caught here before it crosses the COM boundary.
    try {
      hr = InvokeMember(id, arg, out);
    } catch (const std::exception&) {
      if (arg_err) *arg_err = 0;
      return ExceptionToExcepInfo("TMiddleTierStub", excep_info);
    }
    if (FAILED(hr)) {
      // The method left its failure in this thread's error info: it becomes the exception's.
      try {
        // OleCheck raises for the failed code, so both kinds of failure reach the script through
        // ExceptionToExcepInfo in the same form.
        OleCheck(hr);
      } catch (const std::exception&) {
        return ExceptionToExcepInfo("TMiddleTierStub", excep_info);
      }
    }
    return S_OK;
  }

  HRESULT StartTransaction(std::int32_t* transaction) override {
    // The session array itself goes by reference, not a copy in scratch_, so whatever the server
    // changes in it stays with the connection. No cookie is sent separately.
    return Guard([&] {
      *transaction = Server().AppServerCall("StartTransaction", {TCallArg::Ref(database_.SessionArray())}).ToInt();
    });
  }
  HRESULT EndTransaction(std::int32_t transaction) override {
    return Guard([&] {
      // The server takes the transaction number by reference; the local copy absorbs any change to
      // it.
      Variant id(transaction);
      Server().AppServerCall("EndTransaction", {TCallArg::Ref(id)});
    });
  }
  HRESULT GetPropertyIcon(const std::string& icon_name, std::int32_t custom_flags, std::string* mime_type,
                          Variant* result) override {
    return Icon("GetPropertyIcon", icon_name, custom_flags, mime_type, result);
  }
  HRESULT GetResourceIcon(const std::string& resource_name, std::int32_t custom_flags, std::string* mime_type,
                          Variant* result) override {
    return Icon("GetResourceIcon", resource_name, custom_flags, mime_type, result);
  }
  HRESULT GetComponent(const Variant& key, std::int32_t level, std::int32_t xml, Variant* result) override {
    // ValueOf runs before Ref makes its copy, so the server receives a plain value and cannot
    // alter the caller's variable.
    return Forward("GetComponent", {Cookie(), Ref(ValueOf(key)), Ref(level), Ref(xml)}, result);
  }
  HRESULT GetGrid(const Variant& id, std::int32_t xml, Variant* result) override {
    return Forward("GetGrid", {Cookie(), Ref(ValueOf(id)), Ref(xml)}, result);
  }
  HRESULT GetCurrentNotebooks(std::int32_t xml, Variant* result) override {
    return Forward("GetCurrentNotebooks", {Cookie(), Ref(xml)}, result);
  }
  HRESULT GetFontHTML(const std::string& font_name, std::int32_t format, std::string* result) override {
    return ForwardText("GetFontHTML", {Cookie(), TCallArg(font_name), Ref(format)}, result);
  }
  HRESULT GetData(const Variant& dataset_id, const Variant& filter, std::int32_t max_count, std::int32_t data_xml,
                  const Variant& custom_params, const std::string& cache_dir, Variant* result) override {
    // The server's member is called GetData2, not the name scripts use. There is no fallback here,
    // so a server without it makes the call fail.
    return Forward("GetData2",
                   {Cookie(), Ref(ValueOf(dataset_id)), Ref(ValueOf(filter)), Ref(max_count), Ref(data_xml),
                    Ref(ValueOf(custom_params)), TCallArg(cache_dir)},
                   result);
  }
  HRESULT ResolveObjectControlName(std::int32_t column_key, std::int32_t object_key, std::string* result) override {
    return ForwardText("ResolveObjectControlName", {Cookie(), Ref(column_key), Ref(object_key)}, result);
  }
  HRESULT FireSQL(const std::string& sql, bool exec_sql, std::int32_t max_count, std::int32_t xml,
                  const Variant& custom_params, const std::string& cache_dir, Variant* result) override {
    return Forward("FireSQL2",
                   {Cookie(), TCallArg(sql), TCallArg(exec_sql), Ref(max_count), Ref(xml), Ref(ValueOf(custom_params)),
                    TCallArg(cache_dir)},
                   result);
  }
  HRESULT AddXSLTPerUser(const std::string& name, const Variant& component, std::int32_t depth,
                         const std::string& xslt_file, const std::string& cache_dir, std::int32_t duration,
                         const std::string& arguments, std::string* result) override {
    // The component goes by value here, unlike the key in GetComponent, but is still reduced to
    // its default value first.
    return ForwardText("AddXSLTPerUser",
                       {Cookie(), TCallArg(name), TCallArg(ValueOf(component)), Ref(depth), TCallArg(xslt_file),
                        TCallArg(cache_dir), Ref(duration), TCallArg(arguments)},
                       result);
  }
  HRESULT GetXSLTPerUser(const std::string& name, std::string* result) override {
    return Guard([&] {
      Variant answer;
      // The form with three arguments is tried first. Any failure whose message lacks "invalid
      // cookie" leads to the second call, and if that fails too, its error is the one reported.
      try {
        answer = Server().AppServerCall("GetXSLTPerUser", {Cookie(), TCallArg(name), TCallArg(std::string())});
      } catch (const Exception& e) {
        // An older server takes two arguments; a bad cookie fails either way and is reported.
        if (LowerCase(e.Message()).find("invalid cookie") != std::string::npos) throw;
        answer = Server().AppServerCall("GetXSLTPerUser", {Cookie(), TCallArg(name)});
      }
      *result = answer.ToString();
    });
  }
  HRESULT HasXSLTPerUser(const std::string& name, bool* result) override {
    return Guard([&] { *result = Server().AppServerCall("HasXSLTPerUser", {Cookie(), TCallArg(name)}).ToBool(); });
  }
  HRESULT MiddleTierLoad(const std::string& script, const Variant (&args)[8], Variant* result) override {
    return Guard([&] {
      // The arguments are passed on as they came because InvokeMiddleTierLoad applies ValueOf
      // itself. Its false result means a direct connection and is raised here, so that Guard
      // reports it like any other failure.
      if (!InvokeMiddleTierLoad(database_, script, args, *result)) throw EDatabaseError(kNotUsingMiddleTier);
    });
  }
  HRESULT GetGridData(const Variant& notebook_id, const Variant& grid_id, const Variant& search_criteria,
                      std::int32_t data_xml, std::int32_t first_index, std::int32_t max_count,
                      QvRetrieveAllMode retrieve_all, const Variant& custom_params, const std::string& cache_dir,
                      Variant* result) override {
    // The retrieve mode is sent as a plain 32-bit integer, in the position after max_count.
    return Forward("GetGridData2",
                   {Cookie(), Ref(ValueOf(notebook_id)), Ref(ValueOf(grid_id)), Ref(ValueOf(search_criteria)),
                    Ref(data_xml), Ref(first_index), Ref(max_count), Ref(static_cast<std::int32_t>(retrieve_all)),
                    Ref(ValueOf(custom_params)), TCallArg(cache_dir)},
                   result);
  }
  HRESULT GetLookupData(const Variant& notebook_id, const Variant& grid_id, const std::string& column_name,
                        const std::string& query, std::int32_t data_xml, std::int32_t first_index,
                        std::int32_t max_count, QvRetrieveAllMode retrieve_all, const Variant& custom_params,
                        const std::string& cache_dir, Variant* result) override {
    return Forward("GetLookupData2",
                   {Cookie(), Ref(ValueOf(notebook_id)), Ref(ValueOf(grid_id)), TCallArg(column_name), TCallArg(query),
                    Ref(data_xml), Ref(first_index), Ref(max_count), Ref(static_cast<std::int32_t>(retrieve_all)),
                    Ref(ValueOf(custom_params)), TCallArg(cache_dir)},
                   result);
  }
  HRESULT CommitNotebookData(const Variant& notebook_id, const Variant& grid_id, const Variant& search_criteria,
                             std::int32_t data_xml, const Variant& data, const Variant& custom_params,
                             const std::string& cache_dir, Variant* result) override {
    // The data to commit passes through ValueOf too, so an object given as data is sent as its
    // default value.
    return Forward("CommitNotebookData2",
                   {Cookie(), Ref(ValueOf(notebook_id)), Ref(ValueOf(grid_id)), Ref(ValueOf(search_criteria)),
                    Ref(data_xml), Ref(ValueOf(data)), Ref(ValueOf(custom_params)), TCallArg(cache_dir)},
                   result);
  }
  HRESULT Search(const std::string& search_string, bool all_searches, std::int32_t data_xml, std::int32_t first_index,
                 std::int32_t max_count, std::int32_t retrieve_all, const Variant& custom_params,
                 const std::string& cache_dir, Variant* result) override {
    // Here retrieve_all is already an integer and needs no cast, and all_searches goes by
    // reference, while FireSQL sends its flag by value.
    return Forward("Search2",
                   {Cookie(), TCallArg(search_string), Ref(all_searches), Ref(data_xml), Ref(first_index),
                    Ref(max_count), Ref(retrieve_all), Ref(ValueOf(custom_params)), TCallArg(cache_dir)},
                   result);
  }

private:
  // Converts the script's arguments for the member with this id and calls the typed method. It is
  // a template because arg is a lambda of Invoke. Calls that yield text, numbers or flags go
  // through the locals s, n and b and are then wrapped in out; the others write to out directly.
  template <class Arg>
  HRESULT InvokeMember(DISPID id, Arg& arg, Variant& out) {
    // Each reader follows a by-reference argument before converting it, so a script may pass
    // variables as well as literals. A failed conversion raises and is caught in Invoke.
    auto i32 = [&](UINT i) { return arg(i).Deref().ToInt(); };
    auto text = [&](UINT i) { return arg(i).Deref().ToString(); };
    auto flag = [&](UINT i) { return arg(i).Deref().ToBool(); };
    auto value = [&](UINT i) -> const Variant& { return arg(i).Deref(); };
    std::string s;
    std::int32_t n = 0;
    bool b = false;
    HRESULT hr;
    switch (id) {
      case 7:
        hr = StartTransaction(&n);
        // The output is set before hr is looked at; on failure Invoke reports an exception, so the
        // zero in n is not presented as a transaction number.
        out = Variant(n);
        return hr;
      case 8: return EndTransaction(i32(0));
      case 10:
      case 11: {
        hr = id == 10 ? GetPropertyIcon(text(0), i32(1), &s, &out) : GetResourceIcon(text(0), i32(1), &s, &out);
        // The argument is taken without Deref because its outer type shows whether the script
        // passed a variable. A literal or any other type is left alone, and the icon is still
        // returned.
        Variant& mime = arg(2);
        if (SUCCEEDED(hr) && mime.vt() == (VT_BYREF | VT_VARIANT)) *mime.pvarVal() = Variant(s);
        return hr;
      }
      case 12: return GetComponent(value(0), i32(1), i32(2), &out);
      case 13: return GetGrid(value(0), i32(1), &out);
      case 14: return GetCurrentNotebooks(i32(0), &out);
      case 15:
        hr = GetFontHTML(text(0), i32(1), &s);
        out = Variant(s);
        return hr;
      case 20: return GetData(value(0), value(1), i32(2), i32(3), value(4), text(5), &out);
      case 23:
        hr = ResolveObjectControlName(i32(0), i32(1), &s);
        out = Variant(s);
        return hr;
      case 24:
        hr = AddXSLTPerUser(text(0), value(1), i32(2), text(3), text(4), i32(5), text(6), &s);
        out = Variant(s);
        return hr;
      case 25: return FireSQL(text(0), flag(1), i32(2), i32(3), value(4), text(5), &out);
      case 26:
        hr = GetXSLTPerUser(text(0), &s);
        out = Variant(s);
        return hr;
      case 27:
        hr = HasXSLTPerUser(text(0), &b);
        out = Variant(b);
        return hr;
      case 31: {
        Variant values[8];
        // Argument 0 is the script, so the values are shifted by one: values[0] comes from
        // argument 1 and values[7] from argument 8.
        for (UINT k = 0; k < 8; ++k) values[k] = value(k + 1);
        return MiddleTierLoad(text(0), values, &out);
      }
      case 37:
        // The enum has a fixed 32-bit base, so a combined mode such as 9 (raForceAll 1 plus
        // raRefresh 8) survives this cast and the cast back in GetGridData.
        return GetGridData(value(0), value(1), value(2), i32(3), i32(4), i32(5), static_cast<QvRetrieveAllMode>(i32(6)),
                           value(7), text(8), &out);
      case 38:
        return GetLookupData(value(0), value(1), text(2), text(3), i32(4), i32(5), i32(6),
                             static_cast<QvRetrieveAllMode>(i32(7)), value(8), text(9), &out);
      case 39: return CommitNotebookData(value(0), value(1), value(2), i32(3), value(4), value(5), text(6), &out);
      case 40: return Search(text(0), flag(1), i32(2), i32(3), i32(4), i32(5), value(6), text(7), &out);
      default: return DISP_E_MEMBERNOTFOUND;
    }
  }

  // A by-reference argument whose new value stays with the stub: only results go back.
  TCallArg Ref(Variant value) {
    // Each Variant gets its own allocation, so its address stays the same when the vector grows
    // while later arguments of the same call are being added.
    scratch_.push_back(std::make_unique<Variant>(std::move(value)));
    return TCallArg::Ref(*scratch_.back());
  }
  // The cookie is element 0 of the session array. It is read again for each call, so a value that
  // has changed since the last call is picked up.
  TCallArg Cookie() { return TCallArg(SessionElement(database_, 0).ToString()); }
  TCustomRemoteServer& Server() { return RemoteServerOf(database_); }

  // Runs a server call and turns whatever it raises into a failure code with error info. It
  // empties all of scratch_ on both paths, so a body must not call another guarded method of this
  // object while its own by-reference arguments are still needed.
  template <class F>
  HRESULT Guard(F&& body) {
    try {
      body();
      scratch_.clear();
      return S_OK;
    } catch (...) {
      // The references are released before the exception is converted; without this, the copies of
      // a failed call would pile up until the next successful one.
      scratch_.clear();
      return HandleSafeCallException("TMiddleTierStub", IMiddleTier::kIID);
    }
  }
  HRESULT Forward(const char* member, std::vector<TCallArg> args, Variant* result) {
    // The caller has built args, and with it the entries in scratch_, before Guard starts. The
    // result is assigned after the call returns, so a call that raises leaves it as it was.
    return Guard([&] { *result = Server().AppServerCall(member, std::move(args)); });
  }
  HRESULT ForwardText(const char* member, std::vector<TCallArg> args, std::string* result) {
    // The conversion to text is inside Guard, so an answer that cannot be converted is reported
    // like a failed call.
    return Guard([&] { *result = Server().AppServerCall(member, std::move(args)).ToString(); });
  }
  HRESULT Icon(const char* member, const std::string& name, std::int32_t flags, std::string* mime_type,
               Variant* result) {
    // Clearing comes first so that a failed call leaves an empty MIME type rather than an old one.
    mime_type->clear();
    return Guard([&] {
      // The server fills this Variant in by reference. It is a local rather than a Ref copy
      // because its new value is needed after the call.
      Variant mime{std::string()};
      *result = Server().AppServerCall(member, {Cookie(), TCallArg(name), Ref(flags), TCallArg::Ref(mime)});
      *mime_type = mime.ToString();
    });
  }

  // Not owned: the connection keeps the stub, and the stub must not be used once the connection is
  // gone.
  TQvDatabase& database_;
  // Copies behind the by-reference arguments of the call in progress; empty between calls.
  std::vector<std::unique_ptr<Variant>> scratch_;
};

}  // namespace

ComPtr<IMiddleTier> GetMiddleTierStub(TQvDatabase& database) {
  if (database.MIDASType() == midasNone) return nullptr;
  // This is the connection's own slot, so filling it makes later requests return the same object.
  ComPtr<IUnknown>& kept = database.MiddleTierObject();
  if (!kept) {
    ComPtr<TMiddleTierStub> stub = MakeComObject<TMiddleTierStub>(database);
    // The pointer is stored as IUnknown by way of IMiddleTier, and the last line casts back along
    // the same path. Keeping any other kind of object in this slot would make that cast invalid.
    kept = ComPtr<IUnknown>(static_cast<IUnknown*>(static_cast<IMiddleTier*>(stub.Get())));
  }
  return ComPtr<IMiddleTier>(static_cast<IMiddleTier*>(kept.Get()));
}

bool InvokeMiddleTierLoad(TQvDatabase& database, const std::string& script, const Variant (&args)[8], Variant& result) {
  result.Clear();
  Variant values[8];
  // Working on copies keeps the server's changes to by-reference values away from the caller's
  // array.
  for (int i = 0; i < 8; ++i) values[i] = ValueOf(args[i]);
  // The result has already been cleared, so a caller that gets false also finds an empty result.
  if (database.MIDASType() == midasNone) return false;
  if (!database.Connected()) database.Open();
  TCustomRemoteServer& server = RemoteServerOf(database);
  std::vector<TCallArg> call;
  // The same test picks the first argument here and the member name below. The two must agree,
  // since one member takes the whole session array by reference and the other just element 0.
  if (database.HasMiddleTierLoad2())
    call.push_back(TCallArg::Ref(database.SessionArray()));
  else
    call.push_back(TCallArg(SessionElement(database, 0)));
  call.push_back(TCallArg(script));
  for (Variant& v : values) call.push_back(TCallArg::Ref(v));
  result = server.AppServerCall(database.HasMiddleTierLoad2() ? "MiddleTierLoad2" : "MiddleTierLoad", std::move(call));
  return true;
}

std::unique_ptr<TArrayStream> MiddleTierGetConfigData(TQvDatabase& database) {
  if (database.MIDASType() == midasNone) return nullptr;
  try {
    // Fetching the server is inside the try as well, so a failure to get it gives null just like a
    // failed call or an answer that cannot be made into a stream.
    Variant bytes = RemoteServerOf(database).AppServerCall("GetConfigData", {TCallArg(SessionElement(database, 0))});
    return std::make_unique<TArrayStream>(bytes);
  } catch (const std::exception&) {
    return nullptr;
  }
}

namespace {

// Rows of (key, kind) from the first two columns of a two-dimensional answer.
void FillKeys(const Variant& answer, TIntegerList& keys, TIntegerList& kinds) {
  // The shape is checked before the lists are cleared, so an answer that is not a two-dimensional
  // array leaves them untouched.
  const Variant& v = answer.Deref();
  if (!v.IsArray() || !v.parray() || v.parray()->Dims() != 2) throw EDatabaseError("Invalid access keys");
  const SafeArray& a = *v.parray();
  keys.Clear();
  kinds.Clear();
  // Bounds are read from the array instead of assuming zero. With rows 1 to 3 and columns 1 to 2,
  // three keys come from column 1 and three kinds from column 2; an array without rows leaves both
  // lists empty.
  const LONG column = a.LBound(2);
  for (LONG row = a.LBound(1); row <= a.UBound(1); ++row) {
    keys.Add(a.Get({row, column}).ToInt());
    kinds.Add(a.Get({row, column + 1}).ToInt());
  }
}

}  // namespace

bool MiddleTierGetAccessKeys(TQvDatabase& database, TIntegerList& keys, TIntegerList& kinds, std::string& user_name,
                             std::int32_t& entity_key, std::int32_t& permissions_mask) {
  if (database.MIDASType() == midasNone) return false;
  // Defaults for servers whose answer carries neither the name nor the entity key; only
  // GetAccessKeys3 can replace them.
  user_name = database.Username();
  entity_key = 0;
  try {
    TCustomRemoteServer& server = RemoteServerOf(database);
    const Variant cookie = SessionElement(database, 0);
    // Older servers answer only the older calls: each failure falls back to the call before it.
    if (IgnoreFailure("an older server lacks GetAccessKeys3", [&] {
          // The mask goes out with the caller's value and is copied back only after the rows have
          // been accepted.
          Variant mask(permissions_mask), info;
          Variant rows =
              server.AppServerCall("GetAccessKeys3", {TCallArg(cookie), TCallArg::Ref(mask), TCallArg::Ref(info)});
          FillKeys(rows, keys, kinds);
          permissions_mask = mask.ToInt();
          const Variant& items = info.Deref();
          // The extra information is optional and may be short. With bounds 0 to 1 the entity key
          // and user name are taken and the authenticator name stays as it was.
          if (items.IsArray() && items.parray() && items.parray()->Dims() == 1) {
            const SafeArray& a = *items.parray();
            const LONG low = a.LBound(1), high = a.UBound(1);
            if (high >= low) entity_key = a.Get({low}).ToInt();
            if (high >= low + 1) user_name = a.Get({low + 1}).ToString();
            if (high >= low + 2) database.SetAuthenticatorName(a.Get({low + 2}).ToString());
          }
        }))
      return true;
    // This form returns the mask but no extra information, so the user name and entity key are not
    // set from its answer.
    if (IgnoreFailure("an older server lacks GetAccessKeys2", [&] {
          Variant mask(permissions_mask);
          Variant rows = server.AppServerCall("GetAccessKeys2", {TCallArg(cookie), TCallArg::Ref(mask)});
          FillKeys(rows, keys, kinds);
          permissions_mask = mask.ToInt();
        }))
      return true;
    Variant rows = server.AppServerCall("GetAccessKeys", {TCallArg(cookie)});
    FillKeys(rows, keys, kinds);
    // The oldest call reports no mask, so the caller's value is replaced by one with the nine
    // lowest bits set (2 to the 9th, minus 1).
    permissions_mask = 511;
    return true;
  } catch (const std::exception&) {
    // The lists may already have been cleared or partly filled by a failed attempt, so their
    // contents mean something only when the result is true.
    return false;
  }
}

}  // namespace qv
