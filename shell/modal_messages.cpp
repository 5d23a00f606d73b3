#include "shell/modal_messages.h"

#include <QApplication>
#include <QFileDialog>
#include <cstdio>

#include "foundation/modal_prompt.h"
#include "shell/get_dialog.h"
#include "shell/message_form.h"
#include "shell/modal_state.h"

namespace qv::shell {

namespace {

bool HasGui() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// "Text files|*.txt;*.text|All|*" as the toolkit's name filters ("Text files (*.txt *.text)").
QStringList NameFiltersOf(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    filters << parts[i] + QStringLiteral(" (") + patterns.simplified() + QLatin1Char(')');
  }
  if (filters.isEmpty() && !filter.empty()) filters << QString::fromStdString(filter);
  return filters;
}

}  // namespace

int ModalMessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int help_context) {
  if (!HasGui()) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return ModalResultOf(DefaultButtonOf(buttons));
  }
  return CustomMessageDlg(text, type, buttons, help_context);
}

void ModalShowMessage(const std::string& text) { shell::ModalMessageDlg(text, mtCustom, MsgDlgButton(mbOK), 0); }

std::string ChooseOpenFile(const TOpenFileOptions& options) {
  if (!HasGui()) return {};
  TModalStateGuard modal(ActiveSessionMainWindow());
  QFileDialog dialog;
  dialog.setObjectName(QStringLiteral("OpenDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (options.title) dialog.setWindowTitle(QString::fromStdString(*options.title));
  if (options.filter) dialog.setNameFilters(NameFiltersOf(*options.filter));
  if (options.default_ext) {
    QString suffix = QString::fromStdString(*options.default_ext);
    if (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
  }
  if (options.initial_dir) dialog.setDirectory(QString::fromStdString(*options.initial_dir));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front().toStdString();
}

}  // namespace qv::shell

namespace qv {

void InstallModalMessages() {
  SetModalMessageHandlers({shell::ModalMessageDlg, shell::ModalShowMessage});
  SetModalPromptHandlers(
      {shell::InputPrompt, [] { BeginModalState(ActiveSessionMainWindow()); }, EndModalStateOrReport});
  SetModalDialogHandlers({AskValue, shell::ChooseOpenFile,
                          [](const std::string& help_file, int context) { RouteHelp(context, help_file); }});
}

}  // namespace qv
