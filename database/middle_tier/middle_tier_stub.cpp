#include "database/middle_tier/middle_tier_stub.h"

#include "database/connection/qv_database.h"
#include "database/middle_tier/midas_client.h"
#include "platform/com/error_info.h"
#include "platform/com/safearray.h"
#include "platform/com/variant_object.h"
#include "platform/midas/remote_server.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

// An object argument travels as its default value: the object itself cannot cross.
Variant ValueOf(const Variant& value) {
  const Variant& v = value.Deref();
  if (!v.IsObject()) return v;
  Variant result;
  if (v.punkVal() == nullptr || FAILED(ObjectDefaultValue(v.punkVal(), result))) return Variant();
  return result;
}

class TMiddleTierStub : public TComObject<IMiddleTier> {
public:
  explicit TMiddleTierStub(TQvDatabase& database) : database_(database) {}

  HRESULT StartTransaction(std::int32_t* transaction) override {
    return Guard([&] {
      *transaction = Server().AppServerCall("StartTransaction", {TCallArg::Ref(database_.SessionArray())}).ToInt();
    });
  }
  HRESULT EndTransaction(std::int32_t transaction) override {
    return Guard([&] {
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
    return ForwardText("AddXSLTPerUser",
                       {Cookie(), TCallArg(name), TCallArg(ValueOf(component)), Ref(depth), TCallArg(xslt_file),
                        TCallArg(cache_dir), Ref(duration), TCallArg(arguments)},
                       result);
  }
  HRESULT GetXSLTPerUser(const std::string& name, std::string* result) override {
    return Guard([&] {
      Variant answer;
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
      if (!InvokeMiddleTierLoad(database_, script, args, *result)) throw EDatabaseError(kNotUsingMiddleTier);
    });
  }
  HRESULT GetGridData(const Variant& notebook_id, const Variant& grid_id, const Variant& search_criteria,
                      std::int32_t data_xml, std::int32_t first_index, std::int32_t max_count,
                      QvRetrieveAllMode retrieve_all, const Variant& custom_params, const std::string& cache_dir,
                      Variant* result) override {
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
    return Forward("CommitNotebookData2",
                   {Cookie(), Ref(ValueOf(notebook_id)), Ref(ValueOf(grid_id)), Ref(ValueOf(search_criteria)),
                    Ref(data_xml), Ref(ValueOf(data)), Ref(ValueOf(custom_params)), TCallArg(cache_dir)},
                   result);
  }
  HRESULT Search(const std::string& search_string, bool all_searches, std::int32_t data_xml, std::int32_t first_index,
                 std::int32_t max_count, std::int32_t retrieve_all, const Variant& custom_params,
                 const std::string& cache_dir, Variant* result) override {
    return Forward("Search2",
                   {Cookie(), TCallArg(search_string), Ref(all_searches), Ref(data_xml), Ref(first_index),
                    Ref(max_count), Ref(retrieve_all), Ref(ValueOf(custom_params)), TCallArg(cache_dir)},
                   result);
  }

private:
  // A by-reference argument whose new value stays with the stub: only results go back.
  TCallArg Ref(Variant value) {
    scratch_.push_back(std::make_unique<Variant>(std::move(value)));
    return TCallArg::Ref(*scratch_.back());
  }
  TCallArg Cookie() { return TCallArg(SessionElement(database_, 0).ToString()); }
  TCustomRemoteServer& Server() { return RemoteServerOf(database_); }

  template <class F>
  HRESULT Guard(F&& body) {
    try {
      body();
      scratch_.clear();
      return S_OK;
    } catch (...) {
      scratch_.clear();
      return HandleSafeCallException("TMiddleTierStub", IMiddleTier::kIID);
    }
  }
  HRESULT Forward(const char* member, std::vector<TCallArg> args, Variant* result) {
    return Guard([&] { *result = Server().AppServerCall(member, std::move(args)); });
  }
  HRESULT ForwardText(const char* member, std::vector<TCallArg> args, std::string* result) {
    return Guard([&] { *result = Server().AppServerCall(member, std::move(args)).ToString(); });
  }
  HRESULT Icon(const char* member, const std::string& name, std::int32_t flags, std::string* mime_type, Variant* result) {
    mime_type->clear();
    return Guard([&] {
      Variant mime{std::string()};
      *result = Server().AppServerCall(member, {Cookie(), TCallArg(name), Ref(flags), TCallArg::Ref(mime)});
      *mime_type = mime.ToString();
    });
  }

  TQvDatabase& database_;
  std::vector<std::unique_ptr<Variant>> scratch_;
};

}  // namespace

ComPtr<IMiddleTier> GetMiddleTierStub(TQvDatabase& database) {
  if (database.MIDASType() == midasNone) return nullptr;
  ComPtr<IUnknown>& kept = database.MiddleTierObject();
  if (!kept) {
    ComPtr<TMiddleTierStub> stub = MakeComObject<TMiddleTierStub>(database);
    kept = ComPtr<IUnknown>(static_cast<IUnknown*>(static_cast<IMiddleTier*>(stub.Get())));
  }
  return ComPtr<IMiddleTier>(static_cast<IMiddleTier*>(kept.Get()));
}

bool InvokeMiddleTierLoad(TQvDatabase& database, const std::string& script, const Variant (&args)[8], Variant& result) {
  result.Clear();
  Variant values[8];
  for (int i = 0; i < 8; ++i) values[i] = ValueOf(args[i]);
  if (database.MIDASType() == midasNone) return false;
  if (!database.Connected()) database.Open();
  TCustomRemoteServer& server = RemoteServerOf(database);
  std::vector<TCallArg> call;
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
    Variant bytes = RemoteServerOf(database).AppServerCall("GetConfigData", {TCallArg(SessionElement(database, 0))});
    return std::make_unique<TArrayStream>(bytes);
  } catch (const std::exception&) {
    return nullptr;
  }
}

namespace {

// Rows of (key, kind) from the first two columns of a two-dimensional answer.
void FillKeys(const Variant& answer, TIntegerList& keys, TIntegerList& kinds) {
  const Variant& v = answer.Deref();
  if (!v.IsArray() || !v.parray() || v.parray()->Dims() != 2) throw EDatabaseError("Invalid access keys");
  const SafeArray& a = *v.parray();
  keys.Clear();
  kinds.Clear();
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
  user_name = database.Username();
  entity_key = 0;
  try {
    TCustomRemoteServer& server = RemoteServerOf(database);
    const Variant cookie = SessionElement(database, 0);
    try {
      Variant mask(permissions_mask), info;
      Variant rows = server.AppServerCall("GetAccessKeys3", {TCallArg(cookie), TCallArg::Ref(mask), TCallArg::Ref(info)});
      FillKeys(rows, keys, kinds);
      permissions_mask = mask.ToInt();
      const Variant& items = info.Deref();
      if (items.IsArray() && items.parray() && items.parray()->Dims() == 1) {
        const SafeArray& a = *items.parray();
        const LONG low = a.LBound(1), high = a.UBound(1);
        if (high >= low) entity_key = a.Get({low}).ToInt();
        if (high >= low + 1) user_name = a.Get({low + 1}).ToString();
        if (high >= low + 2) database.SetAuthenticatorName(a.Get({low + 2}).ToString());
      }
      return true;
    } catch (const std::exception&) {
    }
    try {
      Variant mask(permissions_mask);
      Variant rows = server.AppServerCall("GetAccessKeys2", {TCallArg(cookie), TCallArg::Ref(mask)});
      FillKeys(rows, keys, kinds);
      permissions_mask = mask.ToInt();
      return true;
    } catch (const std::exception&) {
    }
    Variant rows = server.AppServerCall("GetAccessKeys", {TCallArg(cookie)});
    FillKeys(rows, keys, kinds);
    permissions_mask = 511;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace qv
