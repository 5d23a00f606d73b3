#pragma once
// TDatabase: one connection of a session to a database, made from an alias (whose driver and
// parameters the session knows) or from a driver name and a parameter list. Descendants (the
// program's connection class) override the connect and disconnect steps.
//
// The data sets that use a database are its clients: closing the database closes them and
// drops their prepared statements first; an open transaction is rolled back.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dbengine/driver.h"
#include "platform/reflect/component.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text.h"

namespace qv {

class TSession;
class TDBDataSet;

class TDatabase : public TComponent {
public:
  // Belongs to `session`, or to the current session of the process when none is given.
  explicit TDatabase(TComponent* owner = nullptr, TSession* session = nullptr);
  // Closes the connection and leaves the session.
  ~TDatabase() override;

  const std::string& DatabaseName() const { return database_name_; }
  // Raises EDatabaseError "Duplicate database name '<name>'" when another database of the
  // session has the name (any case), and while connected.
  void SetDatabaseName(const std::string& name);
  // An alias and a driver name exclude each other: setting one clears the other.
  const std::string& AliasName() const { return alias_name_; }
  void SetAliasName(const std::string& name);
  const std::string& DriverName() const { return driver_name_; }
  void SetDriverName(const std::string& name);
  // The connection's parameters (name=value); they override the alias's parameters of the same names.
  TStringList& Params() { return params_; }
  const TStringList& Params() const { return params_; }

  bool Connected() const { return GetConnected(); }
  void SetConnected(bool connected);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }

  // Stay connected when the last data set closes.
  bool KeepConnection() const { return keep_connection_; }
  void SetKeepConnection(bool keep) { keep_connection_ = keep; }
  // Ask OnLogin for the user name and password before connecting (drivers that need a login).
  bool LoginPrompt() const { return login_prompt_; }
  void SetLoginPrompt(bool prompt) { login_prompt_ = prompt; }
  TTransIsolation TransIsolation() const { return trans_isolation_; }
  void SetTransIsolation(TTransIsolation isolation) { trans_isolation_ = isolation; }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool read_only);
  // Made by the session for an alias a data set named; freed by the session.
  bool Temporary() const { return temporary_; }
  bool IsSQLBased() const { return true; }

  // Whether a transaction is open on the connection.
  virtual bool InTransaction() const;
  // Transactions: raise EDBEngineError when the database refuses (StartTransaction while one
  // is open, Commit or Rollback without one).
  void StartTransaction();
  void Commit();
  void Rollback();
  // Runs one SQL text with ":name" parameters taken from `params` by name (connecting first
  // when needed); returns the rows it changed. Raises EDatabaseError "No value for parameter
  // '<name>'" for a marker without a bound parameter.
  std::int64_t Execute(const std::string& sql, TParams* params = nullptr);

  TSession* Session() const { return session_; }
  // The connection while connected; null otherwise.
  IDriverConnection* Handle() const { return connection_.get(); }
  // The connection; raises EDatabaseError when not connected.
  IDriverConnection& Connection() const;
  // Facts of the connected driver; null while not connected.
  const TDriverFacts* DriverFacts() const { return facts_; }
  // The driver name the connection uses: DriverName, else the alias's driver.
  std::string ResolvedDriverName() const;

  int DataSetCount() const { return static_cast<int>(clients_.size()); }
  TDBDataSet* DataSets(int index) const { return clients_.at(static_cast<std::size_t>(index)); }
  void CloseDataSets();

  // Procedures the program supplies for this database (the driver's own are added on
  // connecting, unless one of the same name was registered). Names without regard to case.
  void RegisterNativeProcedure(TNativeProcedure procedure);
  // The parameters of a native procedure or of a procedure of the server; false when neither exists.
  bool FindProcedure(const std::string& name, TProcedureInfo& info);
  // Runs a procedure FindProcedure found (see TNativeProcedure for the contract).
  std::unique_ptr<IDriverStatement> RunProcedure(const TProcedureInfo& info, TParams& params, bool want_rows);

  // Asked before connecting when LoginPrompt is set and the driver needs a login; the list
  // holds "USER NAME" and "PASSWORD", which the handler may change.
  std::function<void(TDatabase& database, TStrings& login_params)> OnLogin;

  // The data sets register while they use the database.
  virtual void RegisterClient(TDBDataSet* client);
  virtual void UnRegisterClient(TDBDataSet* client);

protected:
  virtual void DoConnect();
  virtual void DoDisconnect();
  virtual bool GetConnected() const { return connection_ != nullptr; }
  void CheckDisconnected() const;

private:
  friend class TSession;
  friend class TDBDataSet;

  TSession* session_ = nullptr;
  std::string database_name_;
  std::string alias_name_;
  std::string driver_name_;
  TStringList params_;
  bool keep_connection_ = true;
  bool login_prompt_ = true;
  bool read_only_ = false;
  bool temporary_ = false;
  TTransIsolation trans_isolation_ = tiReadCommitted;
  int uses_ = 0;  // data sets holding the database through the session
  std::unique_ptr<IDriverConnection> connection_;
  const TDriverFacts* facts_ = nullptr;
  std::vector<TDBDataSet*> clients_;
  std::map<std::string, TNativeProcedure, TextLess> procedures_;
};

// Binds the markers of `parsed` (whose distinct names are `names`) from `params` by name;
// raises EDatabaseError "No value for parameter '<name>'" for a marker without a bound parameter.
void BindMarkers(IDriverStatement& statement, const TParsedSQL& parsed, const std::vector<std::string>& names,
                 TMarkerStyle style, const TParams& params, const std::string& owner);

}  // namespace qv
