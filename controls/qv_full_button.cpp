#include "controls/qv_full_button.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QPainter>
#include <QStyleOptionButton>
#include <cerrno>

#include "config/dataset_component.h"
#include "config/qv_configuration.h"
#include "controls/document_link.h"
#include "controls/merge_file_generator.h"
#include "controls/word_processor_face.h"
#include "database/connection/qv_query.h"
#include "foundation/gui/window_utils.h"
#include "foundation/system_utils.h"
#include "grids/grid_manager.h"
#include "platform/com/activation.h"
#include "platform/messages/messages.h"
#include "platform/registry/registry.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/file_system.h"
#include "platform/rtl/installed_hook.h"
#include "platform/rtl/text.h"
#include "platform/shell/program_runner.h"
#include "script/engine/late_binding.h"
#include "script/host/ovra_environment.h"
#include "shell/debugging.h"

namespace qv {

namespace {

TInstalledHook<TMergeFileGeneratorMaker>& InstalledMaker() {
  static TInstalledHook<TMergeFileGeneratorMaker> maker;
  return maker;
}

bool IsFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

TInstalledHook<TWordProcessorFace>& InstalledFace() {
  static TInstalledHook<TWordProcessorFace> face;
  return face;
}

}  // namespace

// --- The merge-file generator -------------------------------------------------------------------

TMergeFileGeneratorMaker SetMergeFileGeneratorMaker(TMergeFileGeneratorMaker maker) {
  return InstalledMaker().Set(std::move(maker));
}

std::unique_ptr<IMergeFileGenerator> NewMergeFileGenerator(TQvConfiguration* session, const std::string& database) {
  const TMergeFileGeneratorMaker maker = InstalledMaker().Get();
  std::unique_ptr<IMergeFileGenerator> generator = maker ? maker(session, database) : nullptr;
  if (!generator) throw Exception("No merge-file generator is available.");
  return generator;
}

std::string CreateMergeDataFile(const std::string& code) {
  const char* name = code.find('1') != std::string::npos   ? "kfd1.txt"
                     : code.find('2') != std::string::npos ? "kfd2.txt"
                     : code.find('3') != std::string::npos ? "kfd3.txt"
                                                           : "kfd4.txt";
  const std::string base = ApplicationDataPath();
  if (base.empty()) throw Exception("There is no folder for the user's merge files.");
  const std::string folder = base + "/quorvia/merge";
  if (const int error = MakeFolders(folder, 0700); error != 0) RaiseLastOSError(error, folder);
  // The folder is the user's alone, whatever the umask made of it.
  if (::chmod(folder.c_str(), 0700) != 0) RaiseLastOSError(errno, folder);
  const std::string path = folder + "/" + name;
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) RaiseLastOSError(errno, path);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) RaiseLastOSError(errno, path);
  ::close(fd);
  return path;
}

// --- The word processor ------------------------------------------------------------------------

TWordProcessorFace SetWordProcessorFace(TWordProcessorFace face) { return InstalledFace().Set(std::move(face)); }

TWordProcessorFace WordProcessorFace() {
  TWordProcessorFace face = InstalledFace().Get();
  if (!face.MergeTemplate || !face.NewDocument) throw Exception("No word processor is available.");
  return face;
}

// --- TFullBtn -----------------------------------------------------------------------------------

void TFullBtn::paintEvent(QPaintEvent* event) {
  if (text().isEmpty()) setText(QString::fromStdString(Caption));
  QPushButton::paintEvent(event);
}

// --- TQvFullButton ------------------------------------------------------------------------------

TQvFullButton::TQvFullButton(TColumnComponent* column, TQvConfiguration* configuration)
    : TQvBaseControl(column, configuration) {
  no_value_ = true;
  read_only_disables_ = false;
  filter_keys_ = true;
  if (!column) return;
  button_caption_ = column->GetCaption();
  if (column->EditDisplayColumns() == "createword") button_action_ = TButtonAction::kCreateWord;
  if (column->EditDisplayColumns() == "launch") button_action_ = TButtonAction::kLaunchApplication;
}

TFullBtn* TQvFullButton::Button() const { return dynamic_cast<TFullBtn*>(inner_.data()); }

bool TQvFullButton::CreateControl() {
  SetUpdating(true);
  struct TRestore {
    TQvFullButton& editor;
    ~TRestore() { editor.SetUpdating(false); }
  } restore{*this};
  if (!inner_) {
    auto* button = new TFullBtn;
    inner_ = button;
    QObject::connect(button, &QPushButton::clicked, this, [this] { ButtonClick(); });
  }
  const bool made = TQvBaseControl::CreateControl();
  if (TFullBtn* button = Button()) button->Caption = button_caption_;
  return made;
}

void TQvFullButton::SetInnerReadOnly(bool read_only) {
  TQvBaseControl::SetInnerReadOnly(read_only);
  // Read-only never disables the button.
  ApplyEnabled();
}

void TQvFullButton::InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) {
  SendGridKey(sender, key, shift, false);
}

void TQvFullButton::DrawCell(TGridManager& grid, const TRect& cell_rect, const std::string&, int state) {
  QPainter* canvas = grid.Canvas();
  TColumnComponent* column = ColumnComponent();
  if (!canvas || (state == 0 && !(column && column->EditMenuDisplayType() == "Y"))) return;
  const QRect face(cell_rect.Left, cell_rect.Top, std::max(0, cell_rect.Right - cell_rect.Left - 1),
                   std::max(0, cell_rect.Bottom - cell_rect.Top - 1));
  canvas->save();
  QStyleOptionButton option;
  option.rect = face;
  option.state = QStyle::State_Enabled | QStyle::State_Raised;
  option.palette = QApplication::palette();
  QApplication::style()->drawControl(QStyle::CE_PushButtonBevel, &option, canvas);
  const QRect text_area = face.adjusted(2, 0, -2, -2);
  canvas->setClipRect(text_area);
  canvas->setPen(Qt::black);
  canvas->drawText(text_area, Qt::AlignHCenter | Qt::AlignVCenter, QString::fromStdString(button_caption_));
  canvas->restore();
}

int TQvFullButton::ClickInCell(TGridManager& grid, const TRect& cell_rect, int x, int y, const std::string& text,
                               bool double_click) {
  const int answer = TQvBaseControl::ClickInCell(grid, cell_rect, x, y, text, double_click);
  if (answer != 0 || !Enabled()) return answer;
  // A click on the current cell is the button's press. A button shown under the pointer would
  // get the press but never its release (the grid keeps the mouse), stay down and never click.
  ButtonClick();
  return 1;
}

void TQvFullButton::ButtonClick() {
  if (!Enabled()) return;
  // The press runs once the click's own processing is over.
  QMetaObject::invokeMethod(
      this, [this] { Pressed(); }, Qt::QueuedConnection);
}

void TQvFullButton::Pressed() {
  try {
    TColumnComponent* column = ColumnComponent();
    TGridManager* grid = GetGridManager();
    if (column && column->EditCode()) {
      TOvraEnvironment* environment = EnvironmentOf(Configuration());
      if (!environment) return;
      TScriptCall call;
      call.self = column;
      call.event_name = "EditCode";
      call.sender = column;
      if (grid) {
        const int c = grid->GetColumnIndexOfComponent(*column);
        if (c >= 0) call.column = &grid->DisplayColumnEntry(c);
        call.grid = grid;
      }
      call.script_name = "full button action";
      environment->ExecuteProcProtected(column->EditCode(), call);
      return;
    }
    if (!grid) return;
    if (button_action_ == TButtonAction::kCreateWord) CreateWord(*grid);
    if (button_action_ == TButtonAction::kLaunchApplication) LaunchApplication(*grid);
  } catch (...) {
    ReportMessageException(nullptr, std::current_exception());
  }
}

void TQvFullButton::CreateWord(TGridManager& grid) {
  TQvConfiguration* session = Configuration();
  if (!session) throw Exception("TQvFullButton.CreateWord: The field has no session.");
  auto* header = dynamic_cast<TGridManager*>(grid.GetHeaderGrid());
  if (!header) header = &grid;
  TDataSetComponent* data = header->Dataset();
  const std::string database = data && data->Server() ? data->Server()->DatabaseName() : std::string();
  const int object_type = StrToInt(grid.GetCellTextByName("object_type_key", grid.GetCurrentRecord()));
  ComPtr<IQvQuery> query = NewQuery(*session, database);
  query->GetSQL().Add("select code, control from ObjectType where object_type_key = :object_type_key");
  query->ParamByName("object_type_key").SetAsInteger(object_type);
  query->Open();
  const std::string control = query->GetEOF() ? std::string() : query->FieldByName("control").AsString();
  const std::string code = query->GetEOF() ? std::string() : query->FieldByName("code").AsString();
  query->Close();
  if (control == "wm") MailMerge(code, database, *header);
  if (control == "whd") NewDocument(code);
}

namespace {

// The object of the header's current record: its object_key column, else the field of its data
// set (a header need not show the key to be an object's).
int HeaderObjectKey(TGridManager& header) {
  const int record = header.GetCurrentRecord();
  if (const int col = header.GetColumnIndex("object_key"); col >= 0) return StrToInt(header.GetCellText(col, record));
  TDataSetComponent* data = header.Dataset();
  const int field = header.GetFieldIndex("object_key");
  if (!data || field < 0 || record < 0 || record >= data->GetRecordCount() || data->GetIsNull(field, record))
    throw Exception("The current record has no object to merge.");
  return StrToInt(data->GetAsString(field, record));
}

}  // namespace

void TQvFullButton::MailMerge(const std::string& code, const std::string& database, TGridManager& header) {
  // The word processor is asked for first: without one no data file is written.
  const TWordProcessorFace word = WordProcessorFace();
  std::unique_ptr<IMergeFileGenerator> generator = NewMergeFileGenerator(Configuration(), database);
  const int object = HeaderObjectKey(header);
  const std::string file = CreateMergeDataFile(code);
  generator->SetOutputFile(file);
  generator->SetObjectKey(object);
  generator->SetRelationControl("e1");
  generator->Write();
  word.MergeTemplate(code, file);
}

void TQvFullButton::NewDocument(const std::string& code) { WordProcessorFace().NewDocument(code); }

void TQvFullButton::LaunchApplication(TGridManager& grid) {
  const int record = grid.GetCurrentRecord();
  const std::string key = grid.GetCellTextByName("application_key", record);
  const std::string file = grid.GetCellTextByName("path", record);
  if (key.empty()) {
    // A row without an application names a document: it is opened, never started.
    if (!file.empty()) OpenLocalDocument(Configuration(), file);
    return;
  }
  TQvConfiguration* session = Configuration();
  if (!session) throw Exception("TQvFullButton.LaunchApplication: The field has no session.");
  TDataSetComponent* data = grid.Dataset();
  ComPtr<IQvQuery> query = NewQuery(*session, data && data->Server() ? data->Server()->DatabaseName() : std::string());
  query->GetSQL().Add("select executable_path, executable_name from Application where application_key = :key");
  query->ParamByName("key").SetAsInteger(StrToInt(key));
  query->Open();
  const std::string program = query->GetEOF() ? std::string()
                                              : query->FieldByName("executable_path").AsString() +
                                                    query->FieldByName("executable_name").AsString();
  query->Close();
  if (program.empty() || program.front() != '/' || !IsFile(program))
    throw Exception("Cannot find the application to launch.");
  if (!IsFile(file)) throw Exception("Cannot find the merge file.  Please create it using the merge button.");
  const pid_t pid = RunProgram(program, {file});
  // The application runs on its own; its end is collected when it comes.
  if (pid > 0) desktop::ReapWhenDone(pid);
}

}  // namespace qv
