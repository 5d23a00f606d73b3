/*
 * Shows the OLE document of one record in a container widget that takes the table's place in
 * detail display. Going to detail ends the edit of the display being left, places the container
 * and loads it from the record's object and class cells; StoreDetailEdits takes the way back from
 * the container to those two cells. The container is built once, on the first layout, and then
 * moved between host widgets, so methods that can run earlier test for it. Its Modified flag is
 * carried to the grid by GetModified, and menu commands run inside Guarded, which turns exceptions
 * into a message.
 */
#include "grids/kinds/ole_grid.h"

#include <QAction>
#include <QContextMenuEvent>

#include "controls/blob_value.h"
#include "controls/image_edit.h"
#include "foundation/modal_message.h"
#include "foundation/modal_prompt.h"
#include "platform/rtl/streams.h"

namespace qv {

namespace {

// Handed to DoVerb right after an insert or a paste. It is negative, so it can't collide with the
// verb positions of FillVerbsMenu, which count from 0.
constexpr int kPrimaryVerb = -65536;

// The name becomes the action's object name, the key OleMenuItem searches by, so a caption can
// change freely but a name can't. The enabled value is only the state at building time; OlePopup
// changes some of them later.
struct TMenuRow {
  const char* caption;
  const char* name;
  bool enabled;
};

// The container menu, in order; a null caption is a separator.
constexpr TMenuRow kOleMenu[] = {
    {"Cut", "Cut", false},
    {"Copy", "Copy", false},
    {"Paste", "Paste", false},
    {"Clear", "Clear", false},
    {nullptr, nullptr, false},
    {"Insert Object...", "InsertObject", true},
    {"Paste Special...", "PasteSpecial", false},
    {"Save As Document...", "SaveAsDoc", false},
    {"Verbs", "Verbs", false},
    {"Properties...", "Properties", false},
    {nullptr, nullptr, false},
    {"Tabular View", "TabularView", true},
};

}  // namespace

QV_PUBLISH(TOLEGrid) {}

TOLEGrid::TOLEGrid(std::unique_ptr<TGridComponent> component) : TDetailGrid(std::move(component)) {
  LocateOleColumns();
}

TOLEGrid::~TOLEGrid() {
  // The container's parent is a host widget, not necessarily this grid, so the grid deletes it
  // itself.
  if (container_) delete container_.data();
}

// Both positions are cached and tested with ValidColumn before use. Without the object column
// nothing is loaded or stored.
void TOLEGrid::LocateOleColumns() {
  object_col_ = GetColumnIndex("ole_object");
  class_col_ = GetColumnIndex("ole_class");
}

// The lookup runs after the base class has moved the column; the cached positions could otherwise
// point at other columns.
void TOLEGrid::ColumnMoved(int from_index, int to_index) {
  TDetailGrid::ColumnMoved(from_index, to_index);
  LocateOleColumns();
}

// Keeps exceptions derived from std::exception from leaving a Qt slot; other types pass through.
template <class F>
void TOLEGrid::Guarded(F&& command) {
  try {
    command();
  } catch (const std::exception& e) {
    ModalShowMessage(e.what());
  }
}

// Null before the menu is built and for an unknown name. The callers here use the result
// unchecked, so their names must match kOleMenu.
QAction* TOLEGrid::OleMenuItem(const char* name) const {
  if (!ole_menu_) return nullptr;
  return ole_menu_->findChild<QAction*>(QString::fromLatin1(name));
}

// Needs container_ to exist, because the context menu is connected to it. It must run once only: a
// second run would add another "Detail View..." item to the cell menu.
void TOLEGrid::BuildOleMenus() {
  ole_menu_ = std::make_unique<QMenu>();
  for (const TMenuRow& row : kOleMenu) {
    if (!row.caption) {
      ole_menu_->addSeparator();
      continue;
    }
    QAction* item = ole_menu_->addAction(QString::fromLatin1(row.caption));
    item->setParent(ole_menu_.get());
    item->setObjectName(QString::fromLatin1(row.name));
    item->setEnabled(row.enabled);
  }
  OleMenuItem("Verbs")->setMenu(new QMenu(ole_menu_.get()));
  connect(OleMenuItem("Cut"), &QAction::triggered, this, [this] { Guarded([this] { MenuCut(); }); });
  connect(OleMenuItem("Copy"), &QAction::triggered, this, [this] { Guarded([this] { MenuCopy(); }); });
  connect(OleMenuItem("Paste"), &QAction::triggered, this, [this] { Guarded([this] { MenuPaste(); }); });
  connect(OleMenuItem("Clear"), &QAction::triggered, this, [this] { Guarded([this] { MenuClear(); }); });
  connect(OleMenuItem("InsertObject"), &QAction::triggered, this, [this] { InsertObject(); });
  connect(OleMenuItem("PasteSpecial"), &QAction::triggered, this, [this] { PasteSpecial(); });
  connect(OleMenuItem("SaveAsDoc"), &QAction::triggered, this, [this] { SaveAsDocument(); });
  connect(OleMenuItem("Properties"), &QAction::triggered, this, [this] { ShowObjectProperties(); });
  connect(OleMenuItem("TabularView"), &QAction::triggered, this, [this] { ToggleView(); });
  // The item states depend on the document held at the moment of opening, so they are worked out
  // again each time.
  connect(ole_menu_.get(), &QMenu::aboutToShow, this, [this] { OlePopup(); });
  container_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(container_.data(), &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { ole_menu_->popup(container_->mapToGlobal(at)); });
  if (QMenu* menu = CellMenu()) {
    QAction* item = menu->addAction(QStringLiteral("Detail View..."));
    item->setObjectName(QStringLiteral("DetailView"));
    connect(item, &QAction::triggered, this, [this] { ToggleView(); });
  }
}

void TOLEGrid::OlePopup() {
  if (!ole_menu_) return;
  const bool document = HoldsDocument();
  OleMenuItem("Verbs")->setEnabled(document && container_->VerbCount() > 0);
  OleMenuItem("Properties")->setEnabled(document);
  OleMenuItem("SaveAsDoc")->setEnabled(document);
  FillVerbsMenu();
}

// Rebuilds the submenu from the present document. A verb's position in ObjectVerbs is the number
// given to DoVerb: the third name runs DoVerb(2).
void TOLEGrid::FillVerbsMenu() {
  QMenu* verbs = OleMenuItem("Verbs")->menu();
  verbs->clear();
  if (!HoldsDocument()) return;
  const std::vector<std::string> names = container_->ObjectVerbs();
  for (int i = 0; i < static_cast<int>(names.size()); ++i) {
    QAction* item = verbs->addAction(QString::fromStdString(names[i]));
    item->setData(i);
    connect(item, &QAction::triggered, this, [this, i] {
      Guarded([this, i] {
        if (container_) container_->DoVerb(i);
      });
    });
  }
}

QWidget* TOLEGrid::GetDetailContainer() {
  if (container_) return container_;
  return TDetailGrid::GetDetailContainer();
}

void TOLEGrid::SetupDetailLayout(QWidget* container) {
  if (!detail_set_up_) {
    container_ = new TQvOLEContainer(nullptr);
    container_->setObjectName(QStringLiteral("OleContainer"));
    // Called for its side effect: it copies the container's flag to the grid's own.
    container_->OnModified = [this] { GetModified(); };
    BuildOleMenus();
    detail_set_up_ = true;
  }
  PlaceContainer(container);
  hide();
}

void TOLEGrid::PlaceContainer(QWidget* container) {
  // The grid's parent; a kind's grid is made, and set to detail display, before it has one, and
  // then the scroll box stands in until the notebook gives the grid its page.
  QWidget* host = container ? container : parentWidget() ? parentWidget() : InternalScroll()->viewport();
  // Only a change of host moves the container. The old host gives up its event filter, and as
  // setParent hides a widget, the container is shown again below.
  if (container_->parentWidget() != host) {
    if (QWidget* before = container_->parentWidget()) before->removeEventFilter(this);
    container_->setParent(host);
    host->installEventFilter(this);
    AddDropTarget(container_);
  }
  container_->setGeometry(host->rect());
  InternalScroll()->setVisible(host == InternalScroll()->viewport());
  container_->setVisible(true);
  container_->raise();
}

bool TOLEGrid::eventFilter(QObject* watched, QEvent* event) {
  if (container_ && watched == container_->parentWidget() && event->type() == QEvent::Resize)
    container_->setGeometry(container_->parentWidget()->rect());
  return TDetailGrid::eventFilter(watched, event);
}

void TOLEGrid::InitialShow() {
  // The notebook shows the grid on its page: in detail display the container takes its place.
  if (GetDisplayMode() == dmDetail) SetupDetailLayout(nullptr);
  TDetailGrid::InitialShow();
}

void TOLEGrid::HideDetail() {
  if (container_) container_->hide();
}

void TOLEGrid::ShowDetail(TGMDisplayMode previous) {
  // The edit ending is the one of the display being left; when it refuses, that display stays.
  SetDisplayModeValue(previous);
  if (!PostCellEdit()) return;
  SetDisplayModeValue(dmDetail);
  // PopulateDetail returns at once without a container, so the layout comes first.
  SetupDetailLayout(nullptr);
  PopulateDetail(GetCurrentRecord(), nullptr);
}

void TOLEGrid::PopulateDetail(int, TColumnComponent*) {
  if (!container_) return;
  // On the last row a record is added first, and only then is the current record read. With 5 rows
  // this happens at Row() 4.
  if (Row() == RowCount() - 1) AddRow();
  if (!ValidColumn(object_col_)) return;
  const int record = GetCurrentRecord();
  const std::string class_name = ValidColumn(class_col_) ? GetAsString(class_col_, record) : std::string();
  // An empty class, or no class column, means no document, even if the object cell holds bytes.
  if (class_name.empty()) {
    container_->DestroyObject();
    return;
  }
  const Variant stored = GetAsVariant(object_col_, record);
  std::string bytes;
  const bool has_stream = BlobBytesOf(stored, bytes);
  // The document shown is reused for a record of the same class that has a stream to load;
  // a record without one gets a new, empty document (never the one shown before).
  if (!(has_stream && HoldsDocument() && container_->OleClassName() == class_name))
    container_->CreateObject(class_name);
  if (has_stream) {
    try {
      container_->LoadFromStream(bytes, class_name);
    } catch (const std::exception&) {
      container_->update();
      // The container is repainted first, then callers get this fixed text in place of the
      // loader's own message.
      throw EGridManagerError("We got a problem here.");
    }
  }
  container_->update();
}

// False only in tabular display, where there is no document to store; true also covers the cases
// where nothing was written.
bool TOLEGrid::StoreDetailEdits(TColumnComponent*, bool, bool) {
  if (GetDisplayMode() == dmTabular) return false;
  if (Row() == RowCount() - 1) AddRow();
  if (!ValidColumn(object_col_) || !HoldsDocument()) return true;
  const int record = GetCurrentRecord();
  if (record < 0) return true;
  container_->ReadCopy();  // a save of the open copy the watcher has not reported yet
  std::string bytes = container_->SaveToStream();
  // A new, empty document that nobody changed is not written over an empty cell.
  if (!container_->Modified && GetAsVariant(object_col_, record).IsNull() && ReadOleStream(bytes).Storage.empty())
    return true;
  auto stream = std::make_unique<TMemoryStream>();
  stream->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  // Writing leaves the position at the end, so the stream is rewound for its reader.
  stream->Seek(0, soFromBeginning);
  try {
    SetCell(object_col_, record, nullptr, std::move(stream));
  } catch (const std::exception&) {
    // The stream went with the failed hand-over; the class is written all the same.
  }
  if (ValidColumn(class_col_)) {
    const std::string class_name = container_->OleClassName();
    if (GetAsString(class_col_, record) != class_name) SetAsString(class_col_, record, class_name);
  }
  container_->Modified = false;
  return true;
}

// More than a query: a change found in the container also sets the grid's flag, which therefore
// outlasts the reset of the container's flag in StoreDetailEdits.
bool TOLEGrid::GetModified() {
  if (TDetailGrid::GetModified()) return true;
  if (HoldsDocument() && container_->Modified) {
    SetModifiedFlag(true);
    return true;
  }
  return false;
}

// With a document in detail display, closing it is the whole job and the base class isn't asked.
bool TOLEGrid::PostCellEdit() {
  if (GetDisplayMode() == dmDetail && HoldsDocument()) {
    container_->Close();
    return true;
  }
  return TDetailGrid::PostCellEdit();
}

void TOLEGrid::GridDeactivated() {
  if (GetDisplayMode() == dmDetail && HoldsDocument()) container_->Close();
  TDetailGrid::GridDeactivated();
}

void TOLEGrid::ClearDocument() {
  if (!container_) return;
  // Read before DestroyObject, after which there is no document left to tell by.
  const bool had = HoldsDocument();
  container_->DestroyObject();
  const int record = GetCurrentRecord();
  if (!had || record < 0 || !ValidColumn(object_col_)) return;
  SetCell(object_col_, record, nullptr);
  // The class must go with the object: a class left alone would make PopulateDetail create an
  // empty document of that class.
  if (ValidColumn(class_col_)) SetCell(class_col_, record, nullptr);
}

void TOLEGrid::MenuCut() {
  if (GetDisplayMode() == dmTabular) return TDetailGrid::MenuCut();
  ClearDocument();
}

void TOLEGrid::MenuCopy() {
  if (GetDisplayMode() == dmTabular) TDetailGrid::MenuCopy();
}

void TOLEGrid::MenuPaste() {
  if (GetDisplayMode() == dmTabular) return TDetailGrid::MenuPaste();
  PasteSpecial();
}

void TOLEGrid::MenuClear() {
  if (GetDisplayMode() == dmTabular) return TDetailGrid::MenuClear();
  ClearDocument();
}

// The shown document is stored before the dialog can replace it. A cancelled dialog ends the
// command there.
void TOLEGrid::InsertObject() {
  Guarded([this] {
    StoreDetailEdits(nullptr, false, false);
    if (!container_ || !container_->InsertObjectDialog()) return;
    if (Row() == RowCount() - 1) AddRow();
    GetModified();
    container_->DoVerb(kPrimaryVerb);
  });
}

void TOLEGrid::PasteSpecial() {
  Guarded([this] {
    StoreDetailEdits(nullptr, false, false);
    if (!container_ || !container_->PasteSpecial()) return;
    if (Row() == RowCount() - 1) AddRow();
    GetModified();
    container_->DoVerb(kPrimaryVerb);
  });
}

void TOLEGrid::ShowObjectProperties() {
  Guarded([this] {
    if (container_) container_->ObjectPropertiesDialog();
  });
}

void TOLEGrid::ToggleView() {
  Guarded([this] { SetDisplayMode(GetDisplayMode() == dmTabular ? dmDetail : dmTabular); });
}

void TOLEGrid::SaveAsDocument() {
  Guarded([this] {
    if (!HoldsDocument()) return;
    const TDocumentFilter filter = DocumentFilterOf(container_->OleClassName());
    TOpenFileOptions options;
    options.title = "Save as Document";
    options.filter = filter.Filter;
    // A class without a known extension leaves the option at its default.
    if (!filter.DefaultExt.empty()) options.default_ext = filter.DefaultExt;
    const std::string name = ChooseSaveFile(options);
    if (!name.empty()) container_->SaveAsDocument(name);
  });
}

void TOLEGrid::RealignDetail() {
  TDetailGrid::RealignDetail();
  if (container_) {
    if (QWidget* host = container_->parentWidget()) container_->setGeometry(host->rect());
    container_->updateGeometry();
  }
}

void TOLEGrid::FocusDetailControl(bool) {
  if (container_ && container_->isVisible() && container_->isEnabled() && container_->focusPolicy() != Qt::NoFocus)
    container_->setFocus(Qt::OtherFocusReason);
}

// DropEffect carries the decision between calls. Kind 0 sets it to 1 for data that can be
// embedded, kind 2 resets it, and kind 3 embeds only if it is still 1. A refused or failed
// embedding answers 0.
int TOLEGrid::HandleOleDrop(int kind, const QMimeData* data, int, const QPoint&, Qt::KeyboardModifiers) {
  if (!container_ || GetDisplayMode() != dmDetail) return 0;
  switch (kind) {
    case 0:
      // Dropped files and typed data are embedded; nothing is linked.
      DropEffect = TOurOleContainer::CanCreateFromData(data) ? 1 : 0;
      break;
    case 2: DropEffect = 0; break;
    case 3:
      if (DropEffect == 1) {
        try {
          if (Row() == RowCount() - 1) AddRow();
          if (container_->CreateFromData(data))
            GetModified();
          else
            DropEffect = 0;
        } catch (const std::exception& e) {
          DropEffect = 0;
          ModalShowMessage(e.what());
        }
      }
      break;
    default: break;
  }
  return DropEffect;
}

}  // namespace qv
