#pragma once
// The connection application object: the one object of the process that other processes (the
// embedding control, a second start of the program, scripts) reach through the running object
// table or class activation. Through IConnectionApp they log sessions in and reach the
// connection list; through IConnections they open main windows and hand over program arguments.
//
// Every member turns an exception into a failure HRESULT with the exception's text as error
// information. A login with a loader is queued and runs from the event loop, so the caller's
// call returns before the (possibly modal) login; the loader learns the outcome through its
// method "_LoginComplete" (code, text).
//
// Unit contract: one unit with the start-up (start_up.h), the connections window, the
// connection application and the embedded main window; see shell/app/start_up.h.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "automation/qv98.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"

namespace qv {
class ILoginRequester;
class TQvConfiguration;
}  // namespace qv

namespace qv::app {

using qv98::CLSID_ConnectionApp;
using qv98::CLSID_Connections;
using qv98::IConnectionApp;
using qv98::IConnections;
using qv98::IGlobalApp;

// One queued login request.
struct TLoginInfo {
  bool ShowDesktop = false;
  ComPtr<IDispatch> Loader;
  ComPtr<IUnknown> BindHost;
  std::string ConfigURL;
  std::string ConnectionName;
  std::string UserName;
  std::string Password;
};

// The message number of a queued login.
constexpr std::uint32_t WM_LOGININFO = 1025;

// The process's connection application object, made on the first call. Unless the process is
// stand-alone it is published in the running object table as the active object of class
// ConnectionApp.
ComPtr<IConnectionApp> GetConnectionApp();
// Withdraws the running object table entry and releases the object; runs at the latest when the
// application object ends.
void RevokeConnectionApp();

// Runs one queued login: opens the session with the loader as its login's callback and, when a
// session results, opens its main window (ShowDesktop) or keeps it open without keep time. A
// failure the login did not report to the loader is reported as code 0x80004005 and its text.
void ProcessLoginInfo(const TLoginInfo& info);
// Runs the logins queued so far (the event loop runs them too).
void ProcessQueuedLogins();
// The number of logins queued and not yet run.
std::size_t QueuedLoginCount();

// How a session is opened for a login from outside: the session list's OpenSession with no
// window, no splash and no dialog. Tests replace it; null restores the real one.
using TLoginSessionOpener =
    std::function<TQvConfiguration*(ILoginRequester* requester, const std::string& url, const std::string& alias,
                                    const std::string& user_name, const std::string& password)>;
void SetLoginSessionOpener(TLoginSessionOpener opener);

// Delivers every event waiting in the main thread's queue, without waiting for more.
void ProcessPendingMessages();

// The values of a program-argument array (one dimension, texts or Variants holding texts).
std::vector<std::string> ArgumentsOfArray(const Variant& value);
// A one-dimensional array of texts (bounds 0..n-1) holding `values`.
Variant ArrayOfArguments(const std::vector<std::string>& values);

// Adds the class factories of ConnectionApp ("qvdesk.ConnectionsApp", single instance, with the
// program's AppID; it hands out the object of GetConnectionApp) and Connections (internal) to the
// program's server; idempotent. The program offers and registers them with the other automation
// classes (RegisterAutomationClassObjects, UpdateServerRegistry).
void AddConnectionFactories();

}  // namespace qv::app
