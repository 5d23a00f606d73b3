#pragma once
// TClientDataSet: a data set whose rows come from a provider of the middle tier's application
// server. Opening asks the provider for a data packet (field definitions and the first rows);
// further rows come packet by packet as the cursor reaches them. Changes are kept as a change
// log until ApplyUpdates sends them as one delta; Execute runs the command text without rows.
//
// The provider calls are the application server's standard members:
//   AS_GetRecords(provider, count, out records sent, options, command text, params, owner data)
//   AS_Execute(provider, command text, params, owner data)
//   AS_ApplyUpdates(provider, delta, maximum errors, out error count, owner data)
// with params and owner data passed by reference; output parameters come back in Params.

#include <deque>
#include <string>
#include <vector>

#include "platform/com/variant.h"
#include "platform/dbengine/dataset.h"
#include "platform/dbengine/params.h"
#include "platform/midas/remote_server.h"

namespace qv {

// Options of AS_GetRecords: field definitions wanted, and the provider's cursor to be reset.
constexpr int grMetaData = 1;
constexpr int grReset = 2;

class TClientDataSet : public TDataSet {
public:
  explicit TClientDataSet(TComponent* owner = nullptr);
  ~TClientDataSet() override;

  // The connection the provider is reached through; not owned.
  TCustomRemoteServer* RemoteServer() const { return remote_server_; }
  void SetRemoteServer(TCustomRemoteServer* server) { remote_server_ = server; }
  const std::string& ProviderName() const { return provider_name_; }
  void SetProviderName(std::string name) { provider_name_ = std::move(name); }
  // The statement (or procedure name) the provider runs.
  const std::string& CommandText() const { return command_text_; }
  void SetCommandText(std::string text) { command_text_ = std::move(text); }
  TParams& Params() { return params_; }
  const TParams& Params() const { return params_; }
  // Rows per packet; -1 asks for all rows at once.
  int PacketRecords() const { return packet_records_; }
  void SetPacketRecords(int records) { packet_records_ = records; }
  bool FetchOnDemand() const { return fetch_on_demand_; }
  void SetFetchOnDemand(bool value) { fetch_on_demand_ = value; }
  // Variant sent with every provider call by reference (the program's session data).
  Variant& OwnerData() { return owner_data_; }

  // Sends the change log as one delta. Raises EDatabaseError with the provider's first error
  // text when any change failed; the change log then stays as it was. `max_errors` is passed
  // on (-1: no limit).
  void ApplyUpdates(int max_errors);
  using TDataSet::ApplyUpdates;
  // Runs the command text on the provider without rows.
  void Execute();
  // Opens the data set on the rows of `packet` (a data packet), with no provider: the packet's
  // field definitions and all its rows. Raises EDatabaseError "Invalid data packet" for a value
  // that is no data packet; the data set is closed then.
  void SetData(const Variant& packet);

protected:
  // The three provider calls; the defaults call the application server with OwnerData().
  virtual Variant DoGetRecords(int count, int& records_sent, int options);
  virtual void DoExecute();
  virtual Variant DoApplyUpdates(const Variant& delta, int max_errors, int& error_count);
  using TDataSet::DoApplyUpdates;

  // The calls themselves with the given owner data; parameters travel packed and the
  // provider's output parameters replace Params.
  Variant CallGetRecords(int count, int& records_sent, int options, Variant& owner_data);
  void CallExecute(Variant& owner_data);
  Variant CallApplyUpdates(const Variant& delta, int max_errors, int& error_count, Variant& owner_data);
  // Raises EDatabaseError when no remote server is set.
  TCustomRemoteServer& Server() const;

  void OpenCursor(bool info_query) override;
  void CloseCursor() override;
  bool FetchRecord(Variant* values) override;
  bool IsLive() const override { return true; }
  void DoApplyUpdates(const std::vector<TRecordUpdate>& updates) override;

private:
  void TakePacket(const Variant& packet, bool with_defs);

  TCustomRemoteServer* remote_server_ = nullptr;
  std::string provider_name_;
  std::string command_text_;
  TParams params_;
  int packet_records_ = -1;
  bool fetch_on_demand_ = true;
  Variant owner_data_;
  int max_errors_ = -1;
  std::deque<std::vector<Variant>> rows_;
  bool more_ = false;      // the provider may hold further rows
  bool has_data_ = false;  // opened on a packet of SetData
  Variant data_;
};

}  // namespace qv
