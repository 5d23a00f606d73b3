#include "controls/qv_ole_ctrl.h"

#include <QContextMenuEvent>
#include <QEvent>

#include "config/qv_configuration.h"
#include "controls/image_edit.h"
#include "foundation/modal_message.h"
#include "foundation/string_utils.h"
#include "grids/grid_manager.h"
#include "platform/com/activation.h"
#include "platform/com/error_info.h"
#include "platform/registry/registry.h"
#include "platform/rtl/text.h"
#include "script/host/ovra_environment.h"

namespace qv {

namespace {

constexpr const char* kNoStorage = "(storage)";
const char* const kMenuCaptions[] = {
    "Cut",   "Copy",         "Paste", "Clear", "-", "Insert Object...", "Paste Special...", "Save As Document...",
    "Verbs", "Properties..."};

}  // namespace

TqvOleCtrl::TqvOleCtrl(TColumnComponent* column, TQvConfiguration* configuration)
    : TBlobValues<TQvBaseControl>(column, configuration) {
  formats_display_ = true;
  filter_keys_ = true;
}

TqvOleCtrl::~TqvOleCtrl() = default;

QAction* TqvOleCtrl::MenuItem(const char* caption) const {
  if (!menu_) return nullptr;
  for (QAction* action : menu_->actions())
    if (action->text() == QString::fromUtf8(caption)) return action;
  return nullptr;
}

bool TqvOleCtrl::CreateControl() {
  if (inner_) return TQvBaseControl::CreateControl();
  SetUpdating(true);
  try {
    ContainerMode = true;
    LicenseKey.clear();
    bool control_mode = false;
    CLSID clsid = GUID_NULL;
    const auto parts = SplitBySeparators(ColumnComponent() ? ColumnComponent()->GetFormat() : "", {";", ","});
    auto option = [&](const char* name) {
      for (int i = 0; parts && i < parts->Count(); ++i) {
        const std::string part = parts->Strings(i);
        const auto eq = part.find('=');
        if (eq != std::string::npos && SameText(Trim(part.substr(0, eq)), name)) return Trim(part.substr(eq + 1));
      }
      return std::string();
    };
    LicenseKey = option("license");
    if (std::string id = option("CLSID"); !id.empty()) {
      if (id[0] != '{') {
        OleCheck(CLSIDFromProgID(id, &clsid));
        id = GuidToString(clsid);
      } else {
        OleCheck(CLSIDFromString(id, &clsid));
      }
      TRegistry registry;
      registry.SetRootKey(HKEY_CLASSES_ROOT);
      if (!registry.KeyExists("CLSID\\" + id)) {
        if (Configuration()) Configuration()->ReportConfigurationError("Cannot find ole class " + id);
      } else {
        control_mode = registry.KeyExists("CLSID\\" + id + "\\Control");
      }
    }
    TOvraEnvironment* environment = EnvironmentOf(Configuration());
    const std::string name = ColumnComponent() ? ColumnComponent()->ComponentName() : std::string();
    auto compile = [&](const char* option_name, TOwnedOvraProc& proc) {
      const std::string code = option(option_name);
      proc.reset(code.empty() ? nullptr
                              : NewOvraProc(environment, code, std::string(option_name) + "_" + name, "", "", "", ""));
    };
    compile("Set", set_proc_);
    compile("Get", get_proc_);
    client_ = !option("Client").empty();
    if (control_mode) {
      CreateActiveXControl(clsid);
    } else {
      auto* container = new TOurOleContainer(nullptr);
      BuildMenu(container);
      inner_ = container;
    }
    TQvBaseControl::CreateControl();
    if (client_) FillParent();
  } catch (...) {
    SetUpdating(false);
    throw;
  }
  SetUpdating(false);
  return inner_ != nullptr;
}

void TqvOleCtrl::CreateActiveXControl(const CLSID& clsid) {
  auto data = std::make_unique<TControlData>();
  data->ClassID = clsid;
  data->LicenseKey = LicenseKey;
  auto control = std::make_unique<TOurOleControl>(this, *data);
  control_data_ = std::move(data);
  if (!control->TabStop()) {
    if (TColumnComponent* column = ColumnComponent()) {
      column->SetVisible(false);
      TGridManager* grid = GetGridManager();
      const int col = grid ? grid->GetColumnIndexOfComponent(*column) : -1;
      if (col >= 0) grid->SetColWidth(col + grid->IndicatorOffset, 0);
    }
  }
  ComPtr<IDispatch> automation = control->OleObject();
  inner_ = control.release();
  ContainerMode = false;
  if (TOvraEnvironment* environment = EnvironmentOf(Configuration()))
    environment->TypeLibs().AddFromDispatch(automation.Get());
}

void TqvOleCtrl::FillParent() {
  QWidget* parent = parentWidget();
  if (filled_parent_ != parent) {
    if (filled_parent_) filled_parent_->removeEventFilter(this);
    filled_parent_ = parent;
    if (parent) parent->installEventFilter(this);
  }
  if (parent) setGeometry(parent->rect());
}

bool TqvOleCtrl::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange && client_) FillParent();
  return TBlobValues<TQvBaseControl>::event(event);
}

bool TqvOleCtrl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == filled_parent_ && event->type() == QEvent::Resize) {
    setGeometry(filled_parent_->rect());
    return false;
  }
  return TBlobValues<TQvBaseControl>::eventFilter(watched, event);
}

void TqvOleCtrl::RegisterDropTarget() {
  if (TOurOleContainer* c = ContainerMode ? Container() : nullptr) EnableDrop(c);
}

void TqvOleCtrl::showEvent(QShowEvent* event) {
  TBlobValues<TQvBaseControl>::showEvent(event);
  RegisterDropTarget();
}

void TqvOleCtrl::hideEvent(QHideEvent* event) {
  TBlobValues<TQvBaseControl>::hideEvent(event);
  RegisterDropTarget();
}

void TqvOleCtrl::BuildMenu(TOurOleContainer* container) {
  menu_ = std::make_unique<QMenu>();
  for (const char* caption : kMenuCaptions) {
    if (std::string_view(caption) == "-") {
      menu_->addSeparator();
      continue;
    }
    QAction* action = menu_->addAction(QString::fromUtf8(caption));
    action->setEnabled(std::string_view(caption) == "Insert Object...");
    if (std::string_view(caption) == "Verbs") action->setMenu(new QMenu(menu_.get()));
  }
  // A failing command tells the user and leaves the cell as it was.
  auto command = [this](const char* caption, std::function<void(TOurOleContainer&)> run) {
    QObject::connect(MenuItem(caption), &QAction::triggered, this, [this, run = std::move(run)] {
      if (TOurOleContainer* c = Container()) {
        try {
          run(*c);
        } catch (const std::exception& e) {
          ModalShowMessage(e.what());
        }
      }
    });
  };
  command("Insert Object...", [](TOurOleContainer& c) {
    if (c.InsertObjectDialog()) c.DoVerb(-65536);
  });
  command("Paste Special...", [](TOurOleContainer& c) {
    if (c.PasteSpecial()) c.DoVerb(-65536);
  });
  command("Properties...", [](TOurOleContainer& c) { c.ObjectPropertiesDialog(); });
  command("Save As Document...", [this](TOurOleContainer&) { SaveAsDocument(); });
  QObject::connect(menu_.get(), &QMenu::aboutToShow, this, [this] { UpdateMenu(); });
  container->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(container, &QWidget::customContextMenuRequested, this, [this, container](const QPoint& at) {
    UpdateMenu();
    menu_->popup(container->mapToGlobal(at));
  });
}

void TqvOleCtrl::UpdateMenu() {
  TOurOleContainer* c = Container();
  if (!menu_ || !c) return;
  const bool object = c->HasObject();
  const std::vector<std::string> verbs = c->ObjectVerbs();
  MenuItem("Verbs")->setEnabled(object && !verbs.empty());
  MenuItem("Properties...")->setEnabled(object);
  MenuItem("Save As Document...")->setEnabled(object);
  MenuItem("Paste Special...")->setEnabled(c->CanPasteObject());
  QMenu* submenu = MenuItem("Verbs")->menu();
  submenu->clear();
  for (int i = 0; i < static_cast<int>(verbs.size()); ++i)
    QObject::connect(submenu->addAction(QString::fromStdString(verbs[i])), &QAction::triggered, this, [this, i] {
      try {
        if (TOurOleContainer* container = Container()) container->DoVerb(i);
      } catch (const std::exception& e) {
        ModalShowMessage(e.what());
      }
    });
}

void TqvOleCtrl::SaveAsDocument() {
  TOurOleContainer* c = Container();
  if (!c) return;
  const TDocumentFilter filter = DocumentFilterOf(c->OleClassName());
  TOpenFileOptions options;
  options.title = "Save as Document";
  options.filter = filter.Filter;
  if (!filter.DefaultExt.empty()) options.default_ext = filter.DefaultExt;
  const std::string name = ChooseSaveFile(options);
  if (!name.empty()) c->SaveAsDocument(name);
}

std::string TqvOleCtrl::GetValueText() {
  if (!IsBlobDataType(DataType()) || !Validate() || !ContainerMode) return {};
  try {
    TOurOleContainer* c = Container();
    return c && c->HasObject() ? c->SaveToStream() : std::string();
  } catch (const std::exception&) {
    return {};
  }
}

void TqvOleCtrl::SetValueText(const char* text) {
  const std::string bytes = GivenBytes(text);
  TQvBaseControl::SetValueText(nullptr);
  if (TOurOleContainer* c = ContainerMode ? Container() : nullptr) {
    c->DestroyObject();
    if (!bytes.empty()) c->LoadFromStream(bytes);
    c->Modified = false;
  }
}

void TqvOleCtrl::ClearValue(bool mark_modified) {
  TQvBaseControl::ClearValue(mark_modified);
  if (TOurOleContainer* c = ContainerMode ? Container() : nullptr) c->DestroyObject();
}

bool TqvOleCtrl::GetInnerModified() {
  TOurOleContainer* c = ContainerMode ? Container() : nullptr;
  return c && c->Modified;
}

void TqvOleCtrl::SetInnerModified(bool modified) {
  if (TOurOleContainer* c = ContainerMode ? Container() : nullptr) c->Modified = modified;
}

void TqvOleCtrl::SetInnerReadOnly(bool read_only) {
  TQvBaseControl::SetInnerReadOnly(read_only);
  if (inner_) inner_->setEnabled(!read_only);
}

void TqvOleCtrl::ExitField(QWidget* sender) {
  if (TOurOleContainer* c = ContainerMode ? Container() : nullptr; c && c->HasObject()) c->Close();
  TQvBaseControl::ExitField(sender);
}

void TqvOleCtrl::InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) {
  if (shift & Qt::ControlModifier) SendKeyDownToParent(sender, key, shift);
}

ComPtr<IDispatch> TqvOleCtrl::GetOleInterface() {
  if (!inner_) return {};
  if (ContainerMode) return Container()->OleObjectInterface();
  return Control() ? Control()->OleObject() : ComPtr<IDispatch>();
}

int TqvOleCtrl::AcceptDrop(int kind, const QMimeData* data, int, QPoint, int) {
  TOurOleContainer* c = ContainerMode ? Container() : nullptr;
  if (!c) return 0;
  switch (kind) {
    // Dropped files and typed data are embedded; nothing is linked.
    case 0: DropEffect = TOurOleContainer::CanCreateFromData(data) ? 1 : 0; break;
    case 2: DropEffect = 0; break;
    case 3:
      try {
        if (!(DropEffect == 1 && c->CreateFromData(data))) DropEffect = 0;
      } catch (const std::exception& e) {
        DropEffect = 0;
        ModalShowMessage(e.what());
      }
      break;
    default: break;
  }
  return DropEffect;
}

std::string TqvOleCtrl::FormatDisplayValue(const std::string& text) {
  if (!GetGridManager() || InQueryState() || PaintingBeyondRecords(GetGridManager())) return {};
  if (text.empty()) return kNoStorage;
  if (text.compare(0, 4, kNoStorage, 4) == 0) return text;
  return {};
}

void TqvOleCtrl::DrawCell(TGridManager& grid, const TRect& cell_rect, const std::string& text, int state) {
  std::string shown;
  if (!text.empty())
    shown = "(storage -- " + std::to_string(ShownBytes(text).size()) + " bytes)";
  else if (!PaintingBeyondRecords(&grid))
    shown = kNoStorage;
  TQvBaseControl::DrawCell(grid, cell_rect, shown, state | kCellPlainText);
}

}  // namespace qv
