#pragma once
// The middle tier's operations as the program and its scripts use them: IMiddleTier, the
// scripts' handle on the middle tier (TMiddleTierStub forwards every call to the application
// server with the session cookie first), and the connection's own calls for configuration
// data, access keys and server-side load scripts.

#include <memory>
#include <string>

#include "foundation/array_stream.h"
#include "foundation/integer_list.h"
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/guid.h"
#include "platform/com/variant.h"

namespace qv {

class TQvDatabase;

// QvRetrieveAllMode: how much of a grid's data a call retrieves.
enum QvRetrieveAllMode : std::int32_t {
  raNormalLimit = 0,
  raForceAll = 1,
  raKeepExisting = 2,
  raAllMask = 7,
  raRefresh = 8,
  raReturnNothing = 16,
};

// Every method answers S_OK, or a failure code with this thread's error info holding the
// exception's text. By-reference arguments the server changes are not handed back, except
// the MIME types of the two icon calls.
//
// Scripts call the same methods by dispatch: the names resolve (in any case) to the dispatch
// ids StartTransaction 7, EndTransaction 8, GetPropertyIcon 10, GetResourceIcon 11,
// GetComponent 12, GetGrid 13, GetCurrentNotebooks 14, GetFontHTML 15, GetData 20,
// ResolveObjectControlName 23, AddXSLTPerUser 24, FireSQL 25, GetXSLTPerUser 26,
// HasXSLTPerUser 27, MiddleTierLoad 31, GetGridData 37, GetLookupData 38,
// CommitNotebookData 39, Search 40; arguments come in the methods' order, the MIME type of
// the icon calls as a by-reference argument, and a failure is DISP_E_EXCEPTION with its text.
struct IMiddleTier : IDispatch {
  static constexpr GUID kIID = MakeGuid("{869F7D89-9A3A-44F5-95AC-DF9C4F298995}");
  using Inherited = IDispatch;

  virtual HRESULT StartTransaction(std::int32_t* transaction) = 0;
  virtual HRESULT EndTransaction(std::int32_t transaction) = 0;
  virtual HRESULT GetPropertyIcon(const std::string& icon_name, std::int32_t custom_flags, std::string* mime_type,
                                  Variant* result) = 0;
  virtual HRESULT GetResourceIcon(const std::string& resource_name, std::int32_t custom_flags, std::string* mime_type,
                                  Variant* result) = 0;
  virtual HRESULT GetComponent(const Variant& key, std::int32_t level, std::int32_t xml, Variant* result) = 0;
  virtual HRESULT GetGrid(const Variant& id, std::int32_t xml, Variant* result) = 0;
  virtual HRESULT GetCurrentNotebooks(std::int32_t xml, Variant* result) = 0;
  virtual HRESULT GetFontHTML(const std::string& font_name, std::int32_t format, std::string* result) = 0;
  virtual HRESULT GetData(const Variant& dataset_id, const Variant& filter, std::int32_t max_count,
                          std::int32_t data_xml, const Variant& custom_params, const std::string& cache_dir,
                          Variant* result) = 0;
  virtual HRESULT ResolveObjectControlName(std::int32_t column_key, std::int32_t object_key, std::string* result) = 0;
  virtual HRESULT FireSQL(const std::string& sql, bool exec_sql, std::int32_t max_count, std::int32_t xml,
                          const Variant& custom_params, const std::string& cache_dir, Variant* result) = 0;
  virtual HRESULT AddXSLTPerUser(const std::string& name, const Variant& component, std::int32_t depth,
                                 const std::string& xslt_file, const std::string& cache_dir, std::int32_t duration,
                                 const std::string& arguments, std::string* result) = 0;
  virtual HRESULT GetXSLTPerUser(const std::string& name, std::string* result) = 0;
  virtual HRESULT HasXSLTPerUser(const std::string& name, bool* result) = 0;
  // Eight Variants, as `InvokeMiddleTierLoad` takes them.
  virtual HRESULT MiddleTierLoad(const std::string& script, const Variant (&args)[8], Variant* result) = 0;
  virtual HRESULT GetGridData(const Variant& notebook_id, const Variant& grid_id, const Variant& search_criteria,
                              std::int32_t data_xml, std::int32_t first_index, std::int32_t max_count,
                              QvRetrieveAllMode retrieve_all, const Variant& custom_params,
                              const std::string& cache_dir, Variant* result) = 0;
  virtual HRESULT GetLookupData(const Variant& notebook_id, const Variant& grid_id, const std::string& column_name,
                                const std::string& query, std::int32_t data_xml, std::int32_t first_index,
                                std::int32_t max_count, QvRetrieveAllMode retrieve_all, const Variant& custom_params,
                                const std::string& cache_dir, Variant* result) = 0;
  virtual HRESULT CommitNotebookData(const Variant& notebook_id, const Variant& grid_id, const Variant& search_criteria,
                                     std::int32_t data_xml, const Variant& data, const Variant& custom_params,
                                     const std::string& cache_dir, Variant* result) = 0;
  virtual HRESULT Search(const std::string& search_string, bool all_searches, std::int32_t data_xml,
                         std::int32_t first_index, std::int32_t max_count, std::int32_t retrieve_all,
                         const Variant& custom_params, const std::string& cache_dir, Variant* result) = 0;

protected:
  ~IMiddleTier() = default;
};

// The middle-tier object of a middle-tier connection, made on the first request and kept by
// the connection (the same object every time); null for a direct connection.
ComPtr<IMiddleTier> GetMiddleTierStub(TQvDatabase& database);

// Runs a server-side load script: "MiddleTierLoad2" with the whole session array when the
// server has it, else "MiddleTierLoad" with the cookie; the eight Variants go by reference
// (an object among them as its default value). False for a direct connection; the
// connection is opened when it is closed; server failures raise.
bool InvokeMiddleTierLoad(TQvDatabase& database, const std::string& script, const Variant (&args)[8], Variant& result);

// The configuration data the middle tier holds for the user, as a byte stream owned by the
// caller; null for a direct connection and on any failure.
std::unique_ptr<TArrayStream> MiddleTierGetConfigData(TQvDatabase& database);

// The user's access keys from "GetAccessKeys3", else "GetAccessKeys2", else "GetAccessKeys"
// (permissions mask 511): keys and kinds from the rows of the answer. GetAccessKeys3 also
// gives the entity key, the user name and the connection's authenticator name. False for a
// direct connection or when all three fail; never raises.
bool MiddleTierGetAccessKeys(TQvDatabase& database, TIntegerList& keys, TIntegerList& kinds, std::string& user_name,
                             std::int32_t& entity_key, std::int32_t& permissions_mask);

}  // namespace qv
