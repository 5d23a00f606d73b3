/*
 * Puts dialogs behind the questions that queries and the retrieval ask, through one object that
 * serves both interfaces. The methods that build a dialog here test for a widget application first
 * and otherwise give a fixed answer, so the caller can go on. The object's key test forwards to a
 * free function, which combines Qt's application and modifier state with the indicator read from
 * X.
 */
#include "database/data_server/gui/retrieval_dialogs.h"

#include <QtGui/qguiapplication_platform.h>

#include <QApplication>
#include <QGuiApplication>

#include "database/connection/query_support.h"
#include "database/data_server/gui/error_dialog.h"
#include "database/data_server/gui/preview_sql_dlg.h"
#include "database/data_server/gui/too_many_records_dlg.h"
#include "database/data_server/gui/x11_scroll_lock.h"
#include "database/data_server/retrieval_services.h"
#include "foundation/modal_message.h"
#include "foundation/modal_prompt.h"

namespace qv {
namespace {

// The cast also fails for a plain QGuiApplication, under which no widget may be created.
bool HasWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// Whether the Scroll Lock indicator of the X display is lit; false without an X display.
bool ScrollLockOn() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 && ScrollLockIndicatorOn(x11->display());
}

class TRetrievalDialogs : public IQueryDialogs, public IRetrievalDialogs {
public:
  int ShowPreview(const TStrings& sql) override {
    if (!HasWidgets()) return mrOk;
    TModalScope modal;
    TPreviewSqlDlg dialog;
    dialog.SetSQL(sql);
    return dialog.exec();
  }

  bool PreviewKeysHeld() override { return SqlPreviewKeysHeld(); }

  bool ShowEngineError(IQvQuery& query, const EDBEngineError& error, bool execute_mode) override {
    if (!HasWidgets()) return false;
    TModalScope modal;
    TErrorDialog dialog(3);
    dialog.AttachQuery(&query);
    dialog.SetExecuteMode(execute_mode);
    for (int i = 0; i < error.ErrorCount(); ++i) dialog.AddMessage(error.Errors(i).Message);
    return dialog.exec() == mrOk;
  }

  TRecordLimitChoice Ask(const TRecordLimitRequest& request) override {
    if (!HasWidgets()) return TRecordLimitChoice::StopFinding;
    return AskRecordLimit(request);
  }

  void Inform(const std::string& text) override { ModalMessageDlg(text, mtInformation, MsgDlgButton(mbOK)); }
};

}  // namespace

bool SqlPreviewKeysHeld() {
  if (!qGuiApp || QGuiApplication::applicationState() != Qt::ApplicationActive) return false;
  // Equality, not a bit test: Ctrl+Shift does not match. The modifiers are queried at this moment,
  // not taken from the last event handled.
  if (QGuiApplication::queryKeyboardModifiers() != Qt::ControlModifier) return false;
  return ScrollLockOn();
}

void InstallRetrievalDialogs() {
  // Static, because both registrations keep using this address after the function returns.
  static TRetrievalDialogs dialogs;
  SetQueryDialogs(&dialogs);
  SetRetrievalDialogs(&dialogs);
}

}  // namespace qv
