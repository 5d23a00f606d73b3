// qvdeskplug-host: a small host of the embedding library's controls, standing where a web page
// stood. With --loader it places the loader control ("qvdesk.Loader") in its window, with fields
// for the configuration URL, the alias, the user name and the password, a "Show desktop" box, a
// Login button and a log of the control's events. --base-url names the document the site's bind
// host resolves relative URLs against (none by default: the control then passes an empty URL).
// With --web it places the web control ("qvdesk.AXControl") under a row of fields (Database,
// User name, Password) and a Login button: the running program's desktop (started when none
// runs) fills the control, and the control's events go to the log below.
// Escape closes the window (the web control shuts its desktop down). The log goes to standard
// output too; it never holds the password.
//
//   qvdeskplug-host --loader [--base-url URL]
//   qvdeskplug-host --web [--base-url URL]

#include <QApplication>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <string>

#include "platform/com/activation.h"
#include "platform/com/com_object.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch_ex.h"
#include "platform/com/error_info.h"
#include "platform/com/ole_object.h"
#include "platform/net/url_moniker.h"

namespace qv::host {
namespace {

// The text of the error a failed call left, never an argument of the call.
std::string FailureText(HRESULT hr) {
  ComPtr<IErrorInfo> info;
  std::string text;
  if (GetErrorInfo(0, info.Put()) == S_OK && info) {
    if (FAILED(info->GetDescription(&text))) text.clear();
  }
  return text.empty() ? HResultText(hr) : text;
}

// The container's site: its bind host makes the monikers of the URLs the control names,
// relative to the base URL.
class TSite final : public TComObject<IServiceProvider, IBindHost> {
public:
  explicit TSite(std::string base_url) : base_url_(std::move(base_url)) {}
  HRESULT QueryService(REFGUID service, REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (base_url_.empty() || !(service == IBindHost::kIID)) return E_NOINTERFACE;
    return QueryInterface(iid, object);
  }
  HRESULT CreateMoniker(std::string_view url, IBindCtx*, IMoniker** moniker, DWORD reserved) override {
    if (!moniker) return E_POINTER;
    *moniker = nullptr;
    if (reserved != 0) return E_INVALIDARG;
    ComPtr<IMoniker> base;
    const HRESULT made = CreateURLMonikerEx(nullptr, base_url_, base.Put());
    if (FAILED(made)) return made;
    return CreateURLMonikerEx(base.Get(), url, moniker);
  }

private:
  std::string base_url_;
};

// Writes each event the control raises to the log.
class TEventLog final : public TComObject<IDispatch> {
public:
  TEventLog(IID events, QPlainTextEdit& log, bool web) : events_(events), log_(&log), web_(web) {}
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object && iid == events_) {
      AddRef();
      *object = static_cast<IDispatch*>(this);
      return S_OK;
    }
    return TComObject<IDispatch>::QueryInterface(iid, object);
  }
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
  }
  HRESULT GetIDsOfNames(REFIID, const std::string*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, Variant*, EXCEPINFO*, UINT*) override {
    auto arg = [&](UINT index) {  // arguments come last first
      if (!params || index >= params->cArgs) return std::string();
      return params->rgvarg[params->cArgs - 1 - index].Deref().ToString();
    };
    QString line;
    if (web_) {
      switch (id) {
        case 1: line = "OnActivate"; break;
        case 2: line = "OnClick"; break;
        case 3: line = "OnCreate"; break;
        case 5: line = "OnDblClick"; break;
        case 6: line = "OnDestroy"; break;
        case 7: line = "OnDeactivate"; break;
        case 11: line = "OnKeyPress"; break;
        case 16: line = "OnPaint"; break;
        case 17: line = "OnLoginSucceeded"; break;
        case 18: line = "OnLoginFailed"; break;
        case 19: line = "OnLoginState"; break;
        case 20: line = "OnCanResize"; break;
        case 21: line = "OnConstrainedResize"; break;
        case 22: line = "OnResize"; break;
        default: line = QString("Event %1").arg(id); break;
      }
      // Painting, resizing and keys come in numbers: only the rest is logged.
      if (id == 16 || id == 22 || id == 11) return S_OK;
      if (log_) log_->appendPlainText(line);
      std::fputs((line.toStdString() + "\n").c_str(), stdout);
      std::fflush(stdout);
      return S_OK;
    }
    switch (id) {
      case 1: line = "OnCanResize"; break;
      case 2: line = "OnClick"; break;
      case 3: line = "OnConstrainedResize"; break;
      case 4: line = "OnLoginSucceeded: " + QString::fromStdString(arg(0)); break;
      case 5: line = "OnLoginFailed: " + QString::fromStdString(arg(0)); break;
      case 6: line = "OnLoginState"; break;
      case 7: line = "OnDblClick"; break;
      case 16: line = "OnResize"; break;
      default: line = QString("Event %1").arg(id); break;
    }
    if (id != 16 && log_) log_->appendPlainText(line);
    if (id != 16) {
      // The log on standard output too, for whoever started the host.
      std::fputs((line.toStdString() + "\n").c_str(), stdout);
      std::fflush(stdout);
    }
    return S_OK;
  }

private:
  IID events_;
  QPointer<QPlainTextEdit> log_;
  bool web_;
};

class THostWindow final : public QWidget {
public:
  THostWindow(const std::string& base_url, bool web) : web_(web) {
    setWindowTitle("qvdeskplug host");
    setObjectName("qvdeskplugHost");
    auto* layout = new QVBoxLayout(this);
    if (web) {
      BuildWebRow(*layout);
    } else {
      BuildLoaderFields(*layout);
    }
    log_ = new QPlainTextEdit(this);
    log_->setObjectName("eventLog");
    log_->setReadOnly(true);
    if (web) log_->setMaximumHeight(120);
    layout->addWidget(log_);
    resize(web ? 900 : 480, web ? 700 : 420);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    Place(base_url);
    // The configuration URL is optional: a person starts with the alias (the database).
    alias_->setFocus();
  }
  ~THostWindow() override {
    if (point_ && cookie_) point_->Unadvise(cookie_);
    // The web control's container closes it: its desktop is shut down.
    if (ComPtr<IOleObject> ole = control_.As<IOleObject>(); ole && web_) ole->Close(OLECLOSE_NOSAVE);
    if (ComPtr<IObjectWithSite> with_site = control_.As<IObjectWithSite>()) with_site->SetSite(nullptr);
    point_ = nullptr;
    control_ = nullptr;
  }

private:
  // Database, User name, Password and Login in a row; the control fills the window below.
  void BuildWebRow(QVBoxLayout& layout) {
    auto* row = new QHBoxLayout;
    alias_ = new QLineEdit(this);
    alias_->setObjectName("database");
    user_ = new QLineEdit(this);
    user_->setObjectName("userName");
    password_ = new QLineEdit(this);
    password_->setObjectName("password");
    password_->setEchoMode(QLineEdit::Password);
    for (auto [label, edit] :
         {std::pair{"Database", alias_}, std::pair{"User name", user_}, std::pair{"Password", password_}}) {
      row->addWidget(new QLabel(label, this));
      row->addWidget(edit);
    }
    auto* login = new QPushButton("Login", this);
    row->addWidget(login);
    layout.addLayout(row);
    container_ = new QWidget(this);
    container_->setObjectName("controlContainer");
    new QVBoxLayout(container_);
    container_->layout()->setContentsMargins(0, 0, 0, 0);
    layout.addWidget(container_, 1);
    connect(login, &QPushButton::clicked, this, [this] { Login(); });
    for (QLineEdit* edit : {alias_, user_, password_})
      connect(edit, &QLineEdit::returnPressed, this, [this] { Login(); });
  }

  void BuildLoaderFields(QVBoxLayout& layout_ref) {
    QVBoxLayout* layout = &layout_ref;
    container_ = new QWidget(this);
    container_->setObjectName("controlContainer");
    new QVBoxLayout(container_);
    container_->setMinimumHeight(40);
    layout->addWidget(container_);
    auto* form = new QFormLayout;
    url_ = new QLineEdit(this);
    alias_ = new QLineEdit(this);
    user_ = new QLineEdit(this);
    password_ = new QLineEdit(this);
    password_->setEchoMode(QLineEdit::Password);
    form->addRow("Configuration URL", url_);
    form->addRow("Alias", alias_);
    form->addRow("User name", user_);
    form->addRow("Password", password_);
    layout->addLayout(form);
    show_desktop_ = new QCheckBox("Show desktop", this);
    layout->addWidget(show_desktop_);
    auto* login = new QPushButton("Login", this);
    layout->addWidget(login);
    connect(login, &QPushButton::clicked, this, [this] { Login(); });
    for (QLineEdit* edit : {url_, alias_, user_, password_})
      connect(edit, &QLineEdit::returnPressed, this, [this] { Login(); });
  }

  void Log(const std::string& text) {
    log_->appendPlainText(QString::fromStdString(text));
    std::fputs((text + "\n").c_str(), stdout);
    std::fflush(stdout);
  }

  void Place(const std::string& base_url) {
    const std::string prog_id = web_ ? "qvdesk.AXControl" : "qvdesk.Loader";
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(prog_id, &clsid);
    if (SUCCEEDED(hr)) hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IDispatch::kIID, control_.PutVoid());
    if (FAILED(hr)) {
      Log(prog_id + ": " + FailureText(hr));
      return;
    }
    if (ComPtr<IObjectWithSite> with_site = control_.As<IObjectWithSite>())
      with_site->SetSite(static_cast<IServiceProvider*>(MakeComObject<TSite>(base_url).Get()));
    if (ComPtr<IConnectionPointContainer> points = control_.As<IConnectionPointContainer>()) {
      ComPtr<IEnumConnectionPoints> list;
      ComPtr<IConnectionPoint> point;
      ULONG fetched = 0;
      IID events{};
      if (SUCCEEDED(points->EnumConnectionPoints(list.Put())) && list->Next(1, point.Put(), &fetched) == S_OK &&
          SUCCEEDED(point->GetConnectionInterface(&events))) {
        ComPtr<TEventLog> sink = MakeComObject<TEventLog>(events, *log_, web_);
        if (SUCCEEDED(point->Advise(static_cast<IDispatch*>(sink.Get()), &cookie_))) point_ = point;
      }
    }
    if (ComPtr<IOleObject> ole = control_.As<IOleObject>()) {
      hr = ole->DoVerb(OLEIVERB_SHOW, static_cast<std::int64_t>(container_->winId()));
      if (FAILED(hr)) Log(prog_id + ": " + FailureText(hr));
    }
  }

  void Login() {
    if (!control_) return;
    if (web_) return WebLogin();
    const std::string name = "LoginEx";
    DISPID id = DISPID_UNKNOWN;
    if (FAILED(control_->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id))) return;
    // Last first.
    Variant args[5] = {Variant(show_desktop_->isChecked()), Variant(password_->text().toStdString()),
                       Variant(user_->text().toStdString()), Variant(alias_->text().toStdString()),
                       Variant(url_->text().toStdString())};
    DISPPARAMS params{args, nullptr, 5, 0};
    Variant result;
    EXCEPINFO excep;
    const HRESULT hr = control_->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, &excep, nullptr);
    if (hr == DISP_E_EXCEPTION)
      Log("Login: " + excep.bstrDescription.str());
    else if (FAILED(hr))
      Log("Login: " + FailureText(hr));
    else
      Log(show_desktop_->isChecked() ? "Login requested, with the desktop" : "Login requested");
  }

  // Login (0x16) of the web control: database, user name, password.
  void WebLogin() {
    constexpr DISPID kLogin = 0x16;
    Variant args[3] = {Variant(password_->text().toStdString()), Variant(user_->text().toStdString()),
                       Variant(alias_->text().toStdString())};
    DISPPARAMS params{args, nullptr, 3, 0};
    Variant result;
    EXCEPINFO excep;
    const HRESULT hr = control_->Invoke(kLogin, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, &excep, nullptr);
    if (hr == DISP_E_EXCEPTION)
      Log("Login: " + excep.bstrDescription.str());
    else if (FAILED(hr))
      Log("Login: " + FailureText(hr));
    else
      Log("Login requested");
  }

  bool web_ = false;
  QWidget* container_ = nullptr;
  QLineEdit* url_ = nullptr;
  QLineEdit* alias_ = nullptr;
  QLineEdit* user_ = nullptr;
  QLineEdit* password_ = nullptr;
  QCheckBox* show_desktop_ = nullptr;
  QPlainTextEdit* log_ = nullptr;
  ComPtr<IDispatch> control_;
  ComPtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
};

}  // namespace
}  // namespace qv::host

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("qvdeskplug-host");
  QCommandLineParser parser;
  parser.setApplicationDescription("Hosts a control of the embedding library.");
  parser.addHelpOption();
  QCommandLineOption loader("loader", "Places the loader control.");
  QCommandLineOption web("web", "Places the web control: the running program's desktop.");
  QCommandLineOption base_url("base-url", "The document URL the site resolves relative URLs against.", "url");
  parser.addOption(loader);
  parser.addOption(web);
  parser.addOption(base_url);
  parser.process(app);
  if (parser.isSet(loader) == parser.isSet(web)) {
    std::fputs("usage: qvdeskplug-host --loader|--web [--base-url URL]\n", stderr);
    return 2;
  }
  int code = 0;
  {
    qv::host::THostWindow window(parser.value(base_url).toStdString(), parser.isSet(web));
    window.show();
    code = QApplication::exec();
  }
  return code;
}
