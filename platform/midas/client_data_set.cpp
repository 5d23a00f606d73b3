/*
 * Rows pass through one queue, rows_, which TakePacket fills from a decoded packet and FetchRecord
 * empties from the front. The packet comes from the provider through DoGetRecords or, after
 * SetData, from the value kept in data_. The flag more_ links the steps: OpenCursor sets it,
 * FetchRecord asks for another packet while it holds, and CloseCursor uses it to decide whether
 * the provider must be told to reset.
 */
#include "platform/midas/client_data_set.h"

#include "platform/dbengine/engine_error.h"
#include "platform/midas/data_packet.h"

namespace qv {

TClientDataSet::TClientDataSet(TComponent* owner) : TDataSet(owner) { SetCachedUpdates(true); }

// Closing here, while the object is still a TClientDataSet, lets CloseCursor run; from the base
// destructor this override could no longer be reached.
TClientDataSet::~TClientDataSet() { Close(); }

TCustomRemoteServer& TClientDataSet::Server() const {
  if (!remote_server_) DatabaseError("Missing data provider or data packet", Name());
  return *remote_server_;
}

Variant TClientDataSet::CallGetRecords(int count, int& records_sent, int options, Variant& owner_data) {
  Variant params = PackageParams(params_);
  Variant sent(0);
  Variant packet = Server().AppServerCall(
      "AS_GetRecords", {TCallArg(provider_name_), TCallArg(count), TCallArg::Ref(sent), TCallArg(options),
                        TCallArg(command_text_), TCallArg::Ref(params), TCallArg::Ref(owner_data)});
  records_sent = sent.ToInt();
  // The call can overwrite params through the reference. An Empty value leaves Params as they are,
  // whereas UnpackParams would clear the list.
  if (!params.IsEmpty()) UnpackParams(params, params_);
  return packet;
}

void TClientDataSet::CallExecute(Variant& owner_data) {
  Variant params = PackageParams(params_);
  Server().AppServerCall("AS_Execute", {TCallArg(provider_name_), TCallArg(command_text_), TCallArg::Ref(params),
                                        TCallArg::Ref(owner_data)});
  if (!params.IsEmpty()) UnpackParams(params, params_);
}

Variant TClientDataSet::CallApplyUpdates(const Variant& delta, int max_errors, int& error_count, Variant& owner_data) {
  Variant errors(0);
  Variant result =
      Server().AppServerCall("AS_ApplyUpdates", {TCallArg(provider_name_), TCallArg(delta), TCallArg(max_errors),
                                                 TCallArg::Ref(errors), TCallArg::Ref(owner_data)});
  error_count = errors.ToInt();
  return result;
}

Variant TClientDataSet::DoGetRecords(int count, int& records_sent, int options) {
  return CallGetRecords(count, records_sent, options, owner_data_);
}

void TClientDataSet::DoExecute() { CallExecute(owner_data_); }

Variant TClientDataSet::DoApplyUpdates(const Variant& delta, int max_errors, int& error_count) {
  return CallApplyUpdates(delta, max_errors, error_count, owner_data_);
}

void TClientDataSet::TakePacket(const Variant& packet, bool with_defs) {
  TDataPacket decoded = DecodeDataPacket(packet);
  // Only the opening packet defines the fields. Later packets must bring the same number, because
  // FetchRecord writes one value per field into the caller's array.
  if (with_defs) {
    FieldDefs().Assign(decoded.field_defs);
  } else if (decoded.field_defs.Count() != FieldDefs().Count()) {
    DatabaseError("Invalid data packet", Name());
  }
  std::size_t fields = static_cast<std::size_t>(FieldDefs().Count());
  for (auto& row : decoded.rows) {
    if (row.size() != fields) DatabaseError("Invalid data packet", Name());
    rows_.push_back(std::move(row));
  }
}

void TClientDataSet::SetData(const Variant& packet) {
  Close();
  data_ = packet;
  has_data_ = true;
  try {
    // OpenCursor reads has_data_ and data_, so both are set before this. They remain after
    // success, and a later Open reads the same packet again; on failure both are dropped.
    Open();
  } catch (...) {
    has_data_ = false;
    data_ = Variant();
    throw;
  }
}

void TClientDataSet::OpenCursor(bool info_query) {
  rows_.clear();
  more_ = false;
  if (has_data_) {
    TakePacket(data_, true);
    return;
  }
  int count = info_query ? 0 : packet_records_;
  int sent = 0;
  Variant packet = DoGetRecords(count, sent, grMetaData);
  TakePacket(packet, true);
  // A full packet means that more may follow: at 50 rows per packet, 50 sent sets more_ and 20
  // sent clears it. With -1 all rows were asked for at once, so nothing is left to fetch.
  more_ = !info_query && packet_records_ > 0 && sent >= packet_records_;
}

void TClientDataSet::CloseCursor() {
  rows_.clear();
  if (more_) {
    // The provider still holds a cursor for the rows not fetched: let it go.
    more_ = false;
    int sent = 0;
    try {
      DoGetRecords(0, sent, grReset);
    } catch (const Exception&) {
      // The cursor is the provider's to drop; closing goes on.
    }
  }
}

bool TClientDataSet::FetchRecord(Variant* values) {
  // With 100 rows at 50 per packet, the second packet is full too, so a third is requested; it
  // brings 0 rows, clears more_ and ends the data.
  while (rows_.empty() && more_) {
    int sent = 0;
    Variant packet = DoGetRecords(packet_records_, sent, 0);
    // Without the test for sent > 0, a packet size changed to 0 while open would make an empty
    // answer count as full, and the loop would keep asking.
    more_ = sent >= packet_records_ && sent > 0;
    TakePacket(packet, false);
  }
  if (rows_.empty()) return false;
  std::vector<Variant>& row = rows_.front();
  for (std::size_t i = 0; i < row.size(); ++i) values[i] = std::move(row[i]);
  rows_.pop_front();
  return true;
}

void TClientDataSet::ApplyUpdates(int max_errors) {
  max_errors_ = max_errors;
  TDataSet::ApplyUpdates();
}

void TClientDataSet::DoApplyUpdates(const std::vector<TRecordUpdate>& updates) {
  int errors = 0;
  Variant result = DoApplyUpdates(EncodeDelta(FieldDefs(), updates), max_errors_, errors);
  if (errors > 0) {
    std::vector<Variant> messages;
    std::string text = "The middle tier could not apply the changes";
    // The general text gives way to the provider's own only when the result is an array whose
    // first item is a string.
    if (VariantArrayItems(result, messages) && !messages.empty() && messages[0].IsString())
      text = messages[0].ToString();
    DatabaseError(text, Name());
  }
}

void TClientDataSet::Execute() { DoExecute(); }

}  // namespace qv
