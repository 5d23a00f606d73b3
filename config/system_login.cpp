// The login resolution of the system component: the identity list (the user, then the user's
// groups) and the login's fields, from the middle tier, from the Personnel and relation tables,
// or from the configured login and group SQL.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "config/component_template_list.h"
#include "config/qv_configuration.h"
#include "config/session_list.h"
#include "config/system_component.h"
#include "database/aliases/alias_registry.h"
#include "database/connection/qv_database.h"
#include "database/connection/qv_query.h"
#include "database/middle_tier/middle_tier_stub.h"
#include "foundation/integer_list.h"
#include "foundation/login_name.h"
#include "foundation/modal_message.h"
#include "foundation/program_errors.h"
#include "foundation/trace_service.h"
#include "platform/com/activation.h"
#include "platform/com/dispatch.h"
#include "platform/com/safearray.h"
#include "platform/rtl/text.h"

namespace qv {
namespace {

constexpr std::int32_t kGroupRelationTypeKeyProperty = 9030;

TResolveLoginNameRunner& ResolveLoginNameRunner() {
  static TResolveLoginNameRunner runner;
  return runner;
}

[[noreturn]] void NotAuthorized(const std::string& code) {
  ModalMessageDlg("You are not an authorized user of " + SessionHooks().ApplicationTitle + ".", mtError,
                  MsgDlgButton(mbAbort));
  throw ESystemException("Invalid login credentials. Unable to log in. (" + code + ")");
}

[[noreturn]] void NotConfiguredProperly(const std::string& code) {
  ModalMessageDlg("This account is not configured properly.  Please see your system administrator", mtError,
                  MsgDlgButton(mbAbort));
  throw ESystemException("Invalid login credentials. Unable to log in. (" + code + ")");
}

[[noreturn]] void InNoGroup(const std::string& login) {
  ModalMessageDlg("You are not an authorized user of " + SessionHooks().ApplicationTitle + ".", mtError,
                  MsgDlgButton(mbAbort));
  throw ESystemException("The user " + login + " was not assigned to any groups.");
}

// A column as an integer; 0 when it cannot be read as one.
std::int32_t IntegerOrZero(const TField& field) {
  std::int32_t value = 0;
  if (!IgnoreFailure("an entity key that is no number counts as none", [&] { value = field.AsInteger(); })) return 0;
  return value;
}

// The named text property of an automation object; empty when it cannot be read.
std::string DispatchText(IDispatch* object, const std::string& name) {
  if (!object) return {};
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(object->GetIDsOfNames(GUID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id))) return {};
  DISPPARAMS none;
  Variant result;
  if (FAILED(
          object->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr)))
    return {};
  std::string text;
  IgnoreFailure("a property that is no text counts as empty", [&] { text = result.ToString(); });
  return text;
}

// Element `index` (counted from the low bound) of a one-dimensional array of Variants.
bool ArrayElement(const Variant& array, int index, Variant& element) {
  SafeArray* items = array.parray();
  if (!items || items->Dims() < 1) return false;
  const LONG position = items->LBound(1) + index;
  if (position > items->UBound(1)) return false;
  void* slot = nullptr;
  const LONG indices[] = {position};
  if (FAILED(items->PtrOfIndex(indices, slot)) || !slot) return false;
  if (items->ElementType() == VT_VARIANT)
    element = *static_cast<Variant*>(slot);
  else if (items->ElementType() == VT_BSTR)
    element = Variant(static_cast<BStr*>(slot)->str());
  else
    return false;
  return true;
}

// The facts the login SQL parameters are made of.
class TLoginSqlFacts {
public:
  TLoginSqlFacts(TSystemComponent& system, TQvConfiguration& session, std::string login_as_given, std::string entered)
      : system_(system),
        session_(session),
        login_as_given_(std::move(login_as_given)),
        entered_(std::move(entered)),
        windows_user_(GetWindowsUserName()) {}

  const std::string& Entered() const { return entered_; }
  const std::string& WindowsUser() const { return windows_user_; }

  // Binds the parameters of the login SQL it knows; the others stay unbound.
  void Bind(IQvQuery& query) {
    TParams& params = query.GetParams();
    for (int i = 0; i < params.Count(); ++i) {
      TParam& param = params[i];
      const std::string& name = param.Name();
      std::string value;
      if (!Value(name, value)) continue;
      param.SetAsString(value);
    }
  }

private:
  bool Value(const std::string& name, std::string& value) {
    if (name == "login_name") return value = LowerCase(login_as_given_), true;
    if (name == "login_name_pc") return value = login_as_given_, true;
    if (name == "database_login_name") return value = LowerCase(entered_), true;
    if (name == "network_name") return value = LowerCase(windows_user_), true;
    if (name == "database_login_name_pc") return value = entered_, true;
    if (name == "network_name_pc") return value = windows_user_, true;
    if (name == "net_user_domain") return value = Network("UserDomain"), true;
    if (name == "net_computer_name") return value = Network("ComputerName"), true;
    if (name == "net_user_name") return value = Network("UserName"), true;
    if (name == "resolved_login_name") {
      if (!RunScript()) return false;
      if (resolved_.IsArray()) {
        Report("ResolveLoginName returned an array even though :resolve_login_name was used.");
        return false;
      }
      IgnoreFailure("a result that is no text leaves the parameter unbound", [&] { value = resolved_.ToString(); });
      return true;
    }
    const std::string prefix = "resolved_login_name";
    if (name.size() == prefix.size() + 1 && name.compare(0, prefix.size(), prefix) == 0 && name.back() >= '0' &&
        name.back() <= '9') {
      if (!RunScript()) return false;
      if (!resolved_.IsArray()) {
        Report("ResolveLoginName didn't return an array even though :resolve_login_name# was used.");
        return false;
      }
      Variant element;
      if (!ArrayElement(resolved_, name.back() - '0', element)) {
        Report(":resolve_login_name# is out of bounds.");
        return false;
      }
      IgnoreFailure("an element that is no text leaves the parameter unbound", [&] { value = element.ToString(); });
      return true;
    }
    return false;
  }

  std::string Network(const std::string& property) {
    if (!network_tried_) {
      network_tried_ = true;
      IgnoreFailure("without the network object its parameters are empty",
                    [&] { network_ = CreateOleObject("WScript.Network"); });
    }
    return DispatchText(network_.Get(), property);
  }

  // Runs the ResolveLoginName script once; false when it did not give a result.
  bool RunScript() {
    if (script_run_) return script_ok_;
    script_run_ = true;
    TOvraProc* procedure = system_.ResolveLoginName();
    if (!procedure) return false;
    if (IOvraScriptCache* cache = session_.ScriptCache()) cache->PopulateCache(false);
    const TResolveLoginNameRunner& runner = ResolveLoginNameRunner();
    if (!runner) {
      Report("The script procedure ResolveLoginName is not available.");
      return false;
    }
    try {
      resolved_ =
          runner(system_, *procedure, {Variant(LowerCase(login_as_given_)), Variant(entered_), Variant(windows_user_)});
      script_ok_ = true;
    } catch (const std::exception& e) {
      Report(e.what());
    }
    return script_ok_;
  }

  void Report(const std::string& message) { ReportConfigurationError(&session_, message); }

  TSystemComponent& system_;
  TQvConfiguration& session_;
  std::string login_as_given_;
  std::string entered_;
  std::string windows_user_;
  bool network_tried_ = false;
  ComPtr<IDispatch> network_;
  bool script_run_ = false;
  bool script_ok_ = false;
  Variant resolved_;
};

TQvConfiguration& SessionOf(const TSystemComponent& system) {
  if (!system.Session()) throw ESystemException("The system component has no session to log in.");
  return *system.Session();
}

TQvDatabase& ActiveDatabaseOf(TQvConfiguration& session) {
  if (!session.ActiveDatabase()) throw ESystemException("The session has no database to log in.");
  return *session.ActiveDatabase();
}

}  // namespace

TResolveLoginNameRunner SetResolveLoginNameRunner(TResolveLoginNameRunner runner) {
  TResolveLoginNameRunner before = std::move(ResolveLoginNameRunner());
  ResolveLoginNameRunner() = std::move(runner);
  return before;
}

bool TSystemComponent::AccessKeysFromMiddleTier(TQvConfiguration& session) {
  if (ConfigAuthentication(session) == authQuorviaNetwork) return false;
  TIntegerList keys;
  TIntegerList kinds;
  std::string user_name;
  std::int32_t entity_key = 0;
  std::int32_t permissions = 0;
  if (!MiddleTierGetAccessKeys(ActiveDatabaseOf(session), keys, kinds, user_name, entity_key, permissions))
    return false;
  ClearAccess();
  for (int i = 0; i < keys.GetCount() && i < kinds.GetCount(); ++i) AppendAccess(keys.Get(i), kinds.Get(i));
  user_name_ = user_name;
  userEntityKey_ = entity_key;
  permissionsMask_ = permissions;
  return true;
}

void TSystemComponent::TakeLoginFields(TQvConfiguration& session, const std::string& login) {
  TQvDatabase& active = ActiveDatabaseOf(session);
  configurationDB_ = active.DatabaseName();
  if (user_name_.empty()) user_name_ = login;
  password_ = active.Password();
  authentication_ = active.Authentication();
  databaseUserName_ = active.DatabaseUsername();
  database_password_ = active.DatabasePassword();
}

void TSystemComponent::ResolveLogin() {
  Traced("Resolving login", {}, [&] {
    TQvConfiguration& session = SessionOf(*this);
    user_name_.clear();
    const std::string login = LowerCase(GetLoginName(ConfigAuthentication(session), session.LoginName()));
    if (!AccessKeysFromMiddleTier(session)) {
      ClearAccess();
      ComPtr<IQvQuery> query = NewQuery(session, "");
      Traced("Finding personnel record.", {}, [&] {
        query->GetSQL().Add("select object_key, object_kind, permissions_mask, Personnel.* from Personnel");
        query->GetSQL().Add("where login_name = :login_name");
        query->ParamByName("login_name").SetAsString(login);
        query->Open();
        if (query->GetEOF()) NotAuthorized("21");
        const std::int32_t user_key = query->GetField(0).AsInteger();
        const std::int32_t user_kind = query->GetField(1).AsInteger();
        permissionsMask_ = query->GetField(2).IsNull() ? 0 : query->GetField(2).AsInteger();
        if (TField* entity = query->FindField("entity_key")) userEntityKey_ = IntegerOrZero(*entity);
        if (TField* name = query->FindField("login_name")) user_name_ = name->AsString();
        query->Next();
        if (!query->GetEOF()) NotConfiguredProperly("22");
        AppendAccess(user_key, user_kind);
        query->Close();
      });
      Traced("Finding access keys.", {}, [&] {
        if (groupRelationTypeKey_ == 0) {
          query->GetSQL().Clear();
          query->GetSQL().Add("select relation_type_key from RelationType");
          query->GetSQL().Add("where control = 'grp'");
          query->Open();
          if (query->GetEOF()) throw ESystemException("Invalid login credentials. Unable to log in. (23)");
          const std::int32_t key = query->GetField(0).AsInteger();
          query->Next();
          if (!query->GetEOF()) throw ESystemException("Invalid login credentials. Unable to log in. (24)");
          query->Close();
          groupRelationTypeKey_ = key;
          if (TQvComponentTemplateList* templates = session.Templates())
            templates->SetPropertyValue(kSystemComponentKey, kGroupRelationTypeKeyProperty, "GroupRelationTypeKey",
                                        std::to_string(key), 0, 0);
        }
        const std::string table = RelationTable().empty() ? std::string("Relation") : RelationTable();
        query->GetSQL().Clear();
        query->GetSQL().Add("select object2_key, object2_kind, relation_type_key, sort_order from " + table);
        query->GetSQL().Add("where object1_key = " + std::to_string(identity_.front().key) + " and");
        query->GetSQL().Add("object1_kind = " + std::to_string(identity_.front().kind) + " and");
        query->GetSQL().Add("object2_kind = 100");
        query->GetSQL().Add("order by sort_order");
        query->Open();
        std::vector<TAccessEntry> others;
        for (; !query->GetEOF(); query->Next()) {
          const TAccessEntry entry{query->GetField(0).AsInteger(), query->GetField(1).AsInteger()};
          if (query->GetField(2).AsInteger() == groupRelationTypeKey_)
            identity_.push_back(entry);
          else
            others.push_back(entry);
        }
        identity_.insert(identity_.end(), others.begin(), others.end());
        query->Close();
        if (identity_.size() < 2) InNoGroup(login);
      });
    }
    TakeLoginFields(session, login);
  });
}

void TSystemComponent::ResolveLoginWithSQL() {
  Traced("Resolving login", {}, [&] {
    TQvConfiguration& session = SessionOf(*this);
    user_name_.clear();
    const std::string as_given = GetLoginName(ConfigAuthentication(session), session.LoginName());
    const std::string login = LowerCase(as_given);
    if (!AccessKeysFromMiddleTier(session)) {
      ClearAccess();
      TLoginSqlFacts facts(*this, session, as_given, session.LoginName());
      ComPtr<IQvQuery> query = NewQuery(session, "");
      TParams parameter_set;
      Traced("Finding personnel record.", {}, [&] {
        query->GetSQL().SetText(LoginSQL());
        facts.Bind(*query);
        query->Open();
        // Where names repeat, the first entry of a name is the one the next queries find.
        const auto add = [&](TFieldType type, const std::string& name, const Variant& value) {
          if (parameter_set.FindParam(name)) return;
          parameter_set.CreateParam(type, name, ptInput).SetValue(value);
        };
        for (int i = 0; i < query->GetFieldCount(); ++i) {
          TField& field = query->GetField(i);
          add(field.DataType(), field.DisplayName(), query->GetEOF() ? Variant::Null() : field.AsVariant());
        }
        add(ftString, "login_name", Variant(login));
        add(ftString, "database_login_name", Variant(LowerCase(facts.Entered())));
        add(ftString, "network_name", Variant(LowerCase(facts.WindowsUser())));
        if (query->GetEOF()) NotAuthorized("25");
        const std::int32_t user_key = query->GetField(0).AsInteger();
        permissionsMask_ =
            query->GetFieldCount() > 1 && !query->GetField(1).IsNull() ? query->GetField(1).AsInteger() : 0;
        if (TField* entity = query->FindField("entity_key")) userEntityKey_ = IntegerOrZero(*entity);
        if (TField* name = query->FindField("login_name")) user_name_ = name->AsString();
        query->Next();
        if (!query->GetEOF()) NotConfiguredProperly("26");
        AppendAccess(user_key, 1);
      });
      // A parameter of the group SQL takes type and value from the entry of its name.
      const auto bind_from_set = [&](IQvQuery& q, const std::string& skipped) {
        TParams& params = q.GetParams();
        for (int i = 0; i < params.Count(); ++i) {
          TParam& param = params[i];
          if (!skipped.empty() && SameText(param.Name(), skipped)) continue;
          if (const TParam* entry = parameter_set.FindParam(param.Name())) {
            param.SetDataType(entry->DataType());
            param.SetValue(entry->Value());
          }
        }
      };
      Traced("Finding access keys.", {}, [&] {
        query->Close();
        query->GetSQL().SetText(GroupSQL());
        bind_from_set(*query, {});
        query->Open();
        if (query->GetEOF()) InNoGroup(login);
        for (; !query->GetEOF(); query->Next()) AppendAccess(query->GetField(0).AsInteger(), 100);
        query->Close();
      });
      if (!RelatedGroupSQL().empty()) {
        // The parent groups are a refinement: a failure leaves the direct groups as they are.
        if (!IgnoreFailure("a failing RelatedGroupSQL leaves the direct groups alone",
                           [&] { AppendRelatedGroups(session, *query, bind_from_set); }))
          TraceClearException();
      }
    }
    TakeLoginFields(session, login);
    Traced("Getting registry authentication", {}, [&] {
      TQvDatabase* config = session.ConfigDatabase();
      if (!config) return;
      authentication_ = AuthenticationModeFromRegistry(config->Authentication(), config->DatabaseType(),
                                                       config->Server(), config->Database());
    });
  });
}

void TSystemComponent::AppendRelatedGroups(TQvConfiguration& session, IQvQuery& query,
                                           const std::function<void(IQvQuery&, const std::string&)>& bind) {
  query.GetSQL().SetText(RelatedGroupSQL());
  TParam* parent = nullptr;
  TParams& params = query.GetParams();
  for (int i = 0; i < params.Count(); ++i)
    if (SameText(params[i].Name(), "parent_group_key")) parent = &params[i];
  if (!parent) {
    ReportConfigurationError(&session,
                             "WARNING: RelatedGroupSQL configured, but invalid (contains no :parent_group_key param)");
    return;
  }
  bind(query, "parent_group_key");
  std::vector<std::pair<std::int32_t, std::int32_t>> work;  // (level, key)
  for (std::size_t i = 1; i < identity_.size(); ++i) work.emplace_back(100, identity_[i].key);
  for (std::size_t next = 0; next < work.size(); ++next) {
    const auto [level, key] = work[next];
    parent->SetAsInteger(key);
    query.Open();
    for (; !query.GetEOF(); query.Next()) {
      const std::int32_t found = query.GetField(0).AsInteger();
      const bool known = std::any_of(work.begin(), work.end(), [&](const auto& e) { return e.second == found; });
      if (!known) work.emplace_back(level + 1, found);
    }
    query.Close();
  }
  std::stable_sort(work.begin(), work.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [level, key] : work)
    if (level != 100) AppendAccess(key, level);
}

}  // namespace qv
