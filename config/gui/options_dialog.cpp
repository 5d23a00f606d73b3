/*
 * Lets the user edit a system component, tool paths, the disk cache and, for an administrator, the
 * configuration URL and keep time. The constructor builds the widgets once and hides those the
 * user may not see; the first show event then fills them from the registry, the component and the
 * cache. Edits stay in the widgets until OKClick copies them to the component, saves to the
 * registry, updates the cache and notifies the open main windows. Cancel therefore drops them, but
 * clearing the cache takes effect at once. The click handlers keep dependent controls consistent,
 * and FormShow calls two of them itself because loading a check box from code does not count as a
 * click.
 */
#include "config/gui/options_dialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <exception>
#include <limits>
#include <memory>
#include <string>

#include "config/component_classes.h"
#include "config/file_cache.h"
#include "config/qv_configuration.h"
#include "config/registry_properties.h"
#include "config/session_list.h"
#include "config/system_component.h"
#include "database/connection/option_value.h"
#include "database/connection/session_window.h"
#include "foundation/modal_message.h"
#include "foundation/modal_prompt.h"
#include "foundation/trace_service.h"
#include "platform/com/variant.h"
#include "platform/registry/registry.h"
#include "platform/rtl/exceptions.h"

namespace qv {

namespace {

// Index of the "Locations" tab and page; it must follow the order in which Build adds them, since
// OKClick jumps to it by number.
constexpr int kLocationsPage = 1;
// Longest cache directory that OKClick passes on, in QString characters; longer text is cut off
// there.
constexpr int kCacheDirectoryLength = 128;
constexpr const char* kInvalidTimeout = "The value for Config Timeout must be a valid integer";
constexpr const char* kExecutableFilter = "Executable Files (*)";
constexpr const char* kAllFilesFilter = "All Files (*)";

QString Q(const std::string& text) { return QString::fromStdString(text); }

// One or more decimal digits that form a 32-bit integer.
bool ParseKeepTime(const QString& text, std::int32_t& value) {
  // Signs, spaces and an empty field are refused, and value is left untouched on every failure.
  // "0045" gives 45, while "-5" and "4 5" fail.
  if (text.isEmpty()) return false;
  std::int64_t number = 0;
  for (QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    // The limit is checked after each digit, so the 64-bit number never exceeds 2147483647 * 10 +
    // 9 and cannot overflow however long the text is. "2147483647" passes; "2147483648" fails at
    // its last digit.
    number = number * 10 + (c.unicode() - '0');
    if (number > std::numeric_limits<std::int32_t>::max()) return false;
  }
  value = static_cast<std::int32_t>(number);
  return true;
}

// An integer option as the registry holds it: a DWORD, or text of a whole number.
bool OptionInteger(const Variant& value, std::int32_t& number) {
  if (value.vt() == VT_I4) {
    number = value.ToInt();
    return true;
  }
  if (value.vt() != VT_BSTR) return false;
  // std::stol throws on text without a number and on values beyond long; both end in the catch as
  // "not an integer".
  try {
    std::size_t used = 0;
    const std::string text = value.ToString();
    const long parsed = std::stol(text, &used);
    // The whole text must be used up: "45" is accepted, "45s" stops after two characters and is
    // refused. The range test matters where long is wider than 32 bits.
    if (used != text.size() || parsed < std::numeric_limits<std::int32_t>::min() ||
        parsed > std::numeric_limits<std::int32_t>::max())
      return false;
    number = static_cast<std::int32_t>(parsed);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The parent owns the returned box, so the dialog never deletes it. A null hint means no tooltip.
QCheckBox* CheckBox(const char* caption, const char* hint, QWidget* parent) {
  auto* box = new QCheckBox(QString::fromUtf8(caption), parent);
  if (hint) box->setToolTip(QString::fromUtf8(hint));
  return box;
}

void ShowError(const std::exception& error) { ModalShowMessage(error.what()); }

}  // namespace

// One set of hooks for the whole program, created empty on the first call. It is returned by
// reference so that the shell can assign its members; code here tests each member before calling
// it.
TOptionsDialogHooks& OptionsDialogHooks() {
  static TOptionsDialogHooks hooks;
  return hooks;
}

// Uses the program-wide file cache; the other constructor lets a caller supply its own. The
// component and the cache are held by reference, so both must outlive the dialog.
TqvOptions::TqvOptions(QWidget* owner, TSystemComponent& system) : TqvOptions(owner, system, GlobalFileCache()) {}

TqvOptions::TqvOptions(QWidget* owner, TSystemComponent& system, TFileCache& cache)
    : QDialog(owner), system_(system), cache_(cache) {
  // The widgets must exist before their visibility can be set below.
  Build();
  // On create: only administrators see the session options and the expert switches.
  administrator_ = system_.GetIsAdministrator();
  // FormShow and OKClick test the same administrator_ flag, so controls hidden here are neither
  // loaded nor saved for other users.
  for (QWidget* widget :
       std::initializer_list<QWidget*>{lbConfigURL, edConfigURL, rbConfigTimeout, edConfigTimeout, lbSeconds, rbNever,
                                       cbPreviewSql, cbOvraDebugging, cbExpertMode})
    widget->setVisible(administrator_);
  for (QWidget* widget :
       std::initializer_list<QWidget*>{cbDebuggingWindow, cbShowDebugSql, cbShowDML, cbShowSelects, cbIncludeAllLevels,
                                       cbScriptRecording, lbDebugLevel, edDebugLevel})
    widget->setVisible(false);
}

// Creates every control, lays out the three pages and connects the handlers, but loads no
// settings; FormShow does that. Qt's parent chain owns all widgets, which is why the members are
// plain pointers.
void TqvOptions::Build() {
  setWindowTitle(QStringLiteral("Options"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  Notebook = new QStackedWidget(this);
  TabSet = new QTabBar(this);
  TabSet->setShape(QTabBar::RoundedSouth);
  TabSet->addTab(QStringLiteral("Preferences"));
  TabSet->addTab(QStringLiteral("Locations"));
  TabSet->addTab(QStringLiteral("Cache"));
  // The tab index is used directly as the page index, so tabs and pages must be added in the same
  // order.
  connect(TabSet, &QTabBar::currentChanged, Notebook, &QStackedWidget::setCurrentIndex);

  // Page "Preferences".
  auto* preferences_page = new QWidget(Notebook);
  auto* preferences = new QGroupBox(QStringLiteral(" Preferences "), preferences_page);
  cbAutoUpdate = CheckBox("&Auto Update", nullptr, preferences);
  cbAutoStart = CheckBox("A&uto Start", "Automatically login in to the default database", preferences);
  auto* overrides = new QGroupBox(QStringLiteral("System Overrides"), preferences);
  auto* case_group = new QGroupBox(overrides);
  cbOverrideSystem = CheckBox("&Case Settings", nullptr, case_group);
  cbCaseInsensitive =
      CheckBox("&Case &Insensitive", "Use case insensitive searching for string searches (may be slower)", case_group);
  cbFindOnlyStartingCaps = CheckBox("&Find Only Starting Caps", nullptr, case_group);
  // Depends on both the override and the case-insensitive box; OverrideSystemClick and
  // CaseInsensitiveClick decide when it may be used.
  cbFindOnlyStartingCaps->setEnabled(false);
  auto* popup_group = new QGroupBox(overrides);
  cbOverridePopups = CheckBox("Popup Setti&ngs", nullptr, popup_group);
  DisablePopupHints = CheckBox("Disable P&opups", nullptr, popup_group);
  ForcePopupHints = CheckBox("Fo&rce Long Popups", nullptr, popup_group);
  cbExpertMode = CheckBox("&Expert Mode", "Display more detailed error messages", preferences);
  cbOvraDebugging = CheckBox("Ovra Debugging", nullptr, preferences);
  cbPreviewSql = CheckBox("&Preview SQL", "Preview SQL before sending to the database", preferences);
  DontShowDebugLog = CheckBox("Sho&w Errors", nullptr, preferences);
  cbDebuggingWindow = CheckBox("&Debugging Window", nullptr, preferences);
  cbShowDebugSql = CheckBox("&Show Debug SQL", nullptr, preferences);
  cbShowDML = CheckBox("Show D&ML", nullptr, preferences);
  cbShowSelects = CheckBox("S&how Selects", nullptr, preferences);
  cbIncludeAllLevels = CheckBox("All Levels Up &To", nullptr, preferences);
  cbScriptRecording = CheckBox("Sc&ript Recording", nullptr, preferences);
  lbDebugLevel = new QLabel(QStringLiteral("Debugging &Level"), preferences);
  edDebugLevel = new QSpinBox(preferences);
  edDebugLevel->setRange(0, 9);
  edDebugLevel->setValue(0);
  lbDebugLevel->setBuddy(edDebugLevel);
  {
    auto* case_layout = new QVBoxLayout(case_group);
    case_layout->addWidget(cbOverrideSystem);
    case_layout->addWidget(cbCaseInsensitive);
    case_layout->addWidget(cbFindOnlyStartingCaps);
    auto* popup_layout = new QVBoxLayout(popup_group);
    popup_layout->addWidget(cbOverridePopups);
    popup_layout->addWidget(DisablePopupHints);
    popup_layout->addWidget(ForcePopupHints);
    auto* overrides_layout = new QHBoxLayout(overrides);
    overrides_layout->addWidget(case_group);
    overrides_layout->addWidget(popup_group);
    auto* layout = new QVBoxLayout(preferences);
    for (QWidget* widget : std::initializer_list<QWidget*>{
             cbAutoUpdate, cbAutoStart, overrides, cbExpertMode, cbOvraDebugging, cbPreviewSql, DontShowDebugLog,
             cbDebuggingWindow, cbShowDebugSql, cbShowDML, cbShowSelects, cbIncludeAllLevels, cbScriptRecording})
      layout->addWidget(widget);
    auto* level = new QHBoxLayout;
    level->addWidget(lbDebugLevel);
    level->addWidget(edDebugLevel);
    layout->addLayout(level);
    (new QVBoxLayout(preferences_page))->addWidget(preferences);
  }
  // Choosing one of these outputs also ticks the debugging window; clearing it leaves the window
  // box as it is.
  for (QCheckBox* box : {cbShowDebugSql, cbShowDML, cbShowSelects})
    connect(box, &QCheckBox::clicked, this, [this](bool checked) {
      if (checked) cbDebuggingWindow->setChecked(true);
    });
  // These use clicked, not toggled, so only a user's click runs the handlers. The handlers and
  // FormShow can call setChecked without setting off further handlers.
  connect(cbOverrideSystem, &QCheckBox::clicked, this, [this] { OverrideSystemClick(); });
  connect(cbOverridePopups, &QCheckBox::clicked, this, [this] { OverridePopupsClick(); });
  connect(cbCaseInsensitive, &QCheckBox::clicked, this, [this] { CaseInsensitiveClick(); });

  // Page "Locations".
  auto* locations_page = new QWidget(Notebook);
  auto* locations = new QGroupBox(QStringLiteral("Locations"), locations_page);
  auto* report_label = new QLabel(QStringLiteral("Report &Writer"), locations);
  edReportWriter = new QLineEdit(locations);
  edReportWriter->setToolTip(QStringLiteral("The location of the default report writer"));
  report_label->setBuddy(edReportWriter);
  btReportWriter = new QPushButton(QStringLiteral("..."), locations);
  auto* word_label = new QLabel(QStringLiteral("W&ord Processor"), locations);
  edWordProcessor = new QLineEdit(locations);
  edWordProcessor->setToolTip(QStringLiteral("The location of the default Word Processor"));
  word_label->setBuddy(edWordProcessor);
  btWordProcessor = new QPushButton(QStringLiteral("..."), locations);
  lbConfigURL = new QLabel(QStringLiteral("Config &URL"), locations);
  edConfigURL = new QLineEdit(locations);
  lbConfigURL->setBuddy(edConfigURL);
  // Both radio buttons have the same parent as rbNever below, and that alone makes Qt treat them
  // as one exclusive group.
  rbConfigTimeout = new QRadioButton(QStringLiteral("Config Timeout"), locations);
  edConfigTimeout = new QLineEdit(locations);
  edConfigTimeout->setEnabled(false);  // only the custom choice enables it
  lbSeconds = new QLabel(QStringLiteral("seconds"), locations);
  rbNever = new QRadioButton(QStringLiteral("Never"), locations);
  {
    auto* layout = new QVBoxLayout(locations);
    // Adds a label with a row of edit field and browse button under it; used for the two tool
    // paths.
    auto tool_row = [&](QLabel* label, QLineEdit* edit, QPushButton* button) {
      layout->addWidget(label);
      auto* row = new QHBoxLayout;
      row->addWidget(edit);
      row->addWidget(button);
      layout->addLayout(row);
    };
    tool_row(report_label, edReportWriter, btReportWriter);
    tool_row(word_label, edWordProcessor, btWordProcessor);
    layout->addWidget(lbConfigURL);
    layout->addWidget(edConfigURL);
    auto* timeout_row = new QHBoxLayout;
    timeout_row->addWidget(rbConfigTimeout);
    timeout_row->addWidget(edConfigTimeout);
    timeout_row->addWidget(lbSeconds);
    layout->addLayout(timeout_row);
    layout->addWidget(rbNever);
    layout->addStretch();
    (new QVBoxLayout(locations_page))->addWidget(locations);
  }
  connect(btReportWriter, &QPushButton::clicked, this, [this] { BrowseTool(true); });
  connect(btWordProcessor, &QPushButton::clicked, this, [this] { BrowseTool(false); });
  connect(rbConfigTimeout, &QRadioButton::clicked, this, [this] { ConfigTimeoutClick(); });
  connect(rbNever, &QRadioButton::clicked, this, [this] { NeverClick(); });

  // Page "Cache".
  auto* cache_page = new QWidget(Notebook);
  auto* cache = new QGroupBox(QStringLiteral("Cache"), cache_page);
  auto* about = new QLabel(QStringLiteral("The cache is used to keep local copies of frequently accessed files that "
                                          "have been downloaded from the database.  This serves to reduce traffic on "
                                          "the network."),
                           cache);
  about->setWordWrap(true);
  auto* size_label = new QLabel(QStringLiteral("Disk &Cache:"), cache);
  seDiskCache = new QSpinBox(cache);
  // The spin box clamps whatever RefreshCache puts in it to this range, so a cache size of 20000
  // thousand bytes appears as 10000.
  seDiskCache->setRange(64, 10000);
  seDiskCache->setSingleStep(64);
  size_label->setBuddy(seDiskCache);
  auto* kilobytes = new QLabel(QStringLiteral("Kilobytes"), cache);
  auto* directory_label = new QLabel(QStringLiteral("&Disk Cache Directory:"), cache);
  edCacheDirectory = new QLineEdit(cache);
  directory_label->setBuddy(edCacheDirectory);
  lbCacheStatus = new QLabel(cache);
  btClearCache = new QPushButton(QStringLiteral("Clear Dis&k Cache Now"), cache);
  {
    auto* layout = new QVBoxLayout(cache);
    layout->addWidget(about);
    auto* size_row = new QHBoxLayout;
    size_row->addWidget(size_label);
    size_row->addWidget(seDiskCache);
    size_row->addWidget(kilobytes);
    layout->addLayout(size_row);
    layout->addWidget(directory_label);
    layout->addWidget(edCacheDirectory);
    layout->addWidget(lbCacheStatus);
    layout->addWidget(btClearCache);
    layout->addStretch();
    (new QVBoxLayout(cache_page))->addWidget(cache);
  }
  connect(btClearCache, &QPushButton::clicked, this, [this] { ClearCacheClick(); });

  // Same order as the tabs above: Preferences 0, Locations 1, Cache 2.
  Notebook->addWidget(preferences_page);
  Notebook->addWidget(locations_page);
  Notebook->addWidget(cache_page);
  Notebook->setCurrentIndex(0);
  TabSet->setCurrentIndex(0);

  btOK = new QPushButton(QStringLiteral("OK"), this);
  btOK->setObjectName(QStringLiteral("OK"));
  btOK->setDefault(true);
  btCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btCancel->setObjectName(QStringLiteral("Cancel"));
  btHelp = new QPushButton(QStringLiteral("Help"), this);
  connect(btOK, &QPushButton::clicked, this, [this] { OKClick(); });
  // Cancel saves nothing; the component still has its old values because the handlers restore what
  // they change while probing it.
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* pages = new QVBoxLayout;
  pages->addWidget(Notebook);
  pages->addWidget(TabSet);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(btOK);
  buttons->addWidget(btCancel);
  buttons->addWidget(btHelp);
  buttons->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(pages, 1);
  layout->addLayout(buttons);
}

int TqvOptions::ShowModal() {
  // Has to live until exec returns, as it keeps the main windows disabled for that time.
  TModalScope modal;
  return exec();
}

void TqvOptions::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Qt sends a show event each time the dialog appears; refilling would overwrite the user's
  // edits. If FormShow fails before it sets shown_, the next show tries again.
  if (shown_) return;
  // An exception must not escape into Qt's event handling, so it is reported here.
  try {
    FormShow();
  } catch (const std::exception& error) {
    ShowError(error);
  }
}

// Sets both radio buttons and the state of the seconds field together, so that the field is
// enabled exactly when the custom choice is on. FormShow and both radio handlers go through it.
void TqvOptions::SetKeepTimeChoice(bool custom, bool never) {
  // Radio buttons of one parent switch each other off; with neither chosen both must go off.
  rbConfigTimeout->setAutoExclusive(false);
  // An exclusive button that is checked ignores setChecked(false), so exclusivity is off while the
  // states are set and is restored afterwards.
  rbNever->setAutoExclusive(false);
  rbConfigTimeout->setChecked(custom);
  rbNever->setChecked(never);
  rbConfigTimeout->setAutoExclusive(true);
  rbNever->setAutoExclusive(true);
  edConfigTimeout->setEnabled(custom);
}

void TqvOptions::FormShow() {
  const TOptionsDialogHooks& hooks = OptionsDialogHooks();
  // Without a hook the windows count as not visible.
  cbDebuggingWindow->setChecked(hooks.TraceWindowsVisible && hooks.TraceWindowsVisible());

  const Variant auto_start = ReadOptionValue("AutoStart", Variant());
  // The URL and timeout are read only when AutoStart is an integer. Otherwise keep_time_ stays 0
  // and neither radio button is chosen.
  if (auto_start.vt() == VT_I4) {
    cbAutoStart->setChecked(auto_start.ToInt() != 0);
    if (administrator_) {
      edConfigURL->setText(Q(ReadOptionValue("Config URL", Variant(std::string())).ToString()));
      std::int32_t keep_time = 30;
      // A timeout that is neither a DWORD nor a whole number falls back to 30: "45" gives 45,
      // "45s" gives 30.
      if (!OptionInteger(ReadOptionValue("Config Timeout", Variant(30)), keep_time)) keep_time = 30;
      keep_time_ = keep_time;
      // Zero and negative values mean "Never", and OKClick writes 0 for that choice. Exactly one
      // button is chosen here.
      SetKeepTimeChoice(keep_time_ > 0, keep_time_ <= 0);
    }
  }
  edConfigTimeout->setText(QString::number(keep_time_));

  cbAutoUpdate->setChecked(system_.GetAutoUpdate());
  if (administrator_) {
    cbPreviewSql->setChecked(system_.previewSql_);
    cbOvraDebugging->setChecked(system_.ovraDebugging_);
    cbExpertMode->setChecked(system_.expertMode_);
  }
  // The member is named for the opposite of its caption "Show Errors": a ticked box means
  // dontShowDebugLog_ is false. OKClick inverts it back.
  DontShowDebugLog->setChecked(!system_.dontShowDebugLog_);
  cbOverrideSystem->setChecked(system_.OverrideSystem());
  cbOverridePopups->setChecked(system_.OverridePopups());
  cbCaseInsensitive->setChecked(system_.GetCaseInsensitive());
  // Starting caps only applies to case-insensitive searching, so it is shown as off without it.
  cbFindOnlyStartingCaps->setChecked(system_.GetCaseInsensitive() && system_.GetFindOnlyStartingCaps());
  DisablePopupHints->setChecked(system_.GetDisablePopupHints());
  ForcePopupHints->setChecked(system_.GetShowPopupHints());
  edDebugLevel->setValue(system_.debugLevel_);
  cbIncludeAllLevels->setChecked(system_.includeAllLevels_);
  edReportWriter->setText(Q(system_.reportWriterPath_));
  edWordProcessor->setText(Q(system_.wordProcessorPath_));

  RefreshCache();

  // From here on the radio handlers may move the focus.
  shown_ = true;
  // Sets which dependent boxes are enabled, which the plain loading above did not do.
  OverrideSystemClick();
  OverridePopupsClick();
}

void TqvOptions::RefreshCache() {
  // The cache counts in bytes and the page in thousands: 5000000 is shown as 5000, and OKClick
  // multiplies by 1000 again. A remainder is dropped, so 1234567 is shown as 1234.
  seDiskCache->setValue(cache_.Size() / 1000);
  edCacheDirectory->setText(Q(cache_.Directory()));
  lbCacheStatus->setText(QStringLiteral("A total of %1k used out of %2k allocated.")
                             .arg(cache_.UsedSpace() / 1000)
                             .arg(cache_.Size() / 1000));
}

// Shows the case settings that would apply with the override box as it now stands. It switches the
// component's override for a moment, reads the getters and switches it back, so nothing changes
// before OK. Any unsaved ticks in the two dependent boxes are replaced by the values read.
void TqvOptions::OverrideSystemClick() {
  const bool saved = system_.OverrideSystem();
  const bool override_on = cbOverrideSystem->isChecked();
  system_.SetOverrideSystem(override_on);
  const bool case_insensitive = system_.GetCaseInsensitive();
  const bool starting_caps = system_.GetFindOnlyStartingCaps();
  // Must come after both getters, as they are to answer for the state chosen in the box.
  system_.SetOverrideSystem(saved);
  cbCaseInsensitive->setChecked(case_insensitive);
  cbFindOnlyStartingCaps->setChecked(case_insensitive && starting_caps);
  cbCaseInsensitive->setEnabled(override_on);
  // With the override on and case-insensitive off, the case box can be changed but the starting
  // caps box is cleared and disabled.
  cbFindOnlyStartingCaps->setEnabled(override_on && case_insensitive);
}

// Works like OverrideSystemClick for the popup settings; these two boxes do not depend on each
// other, so both simply follow the override.
void TqvOptions::OverridePopupsClick() {
  const bool saved = system_.OverridePopups();
  const bool override_on = cbOverridePopups->isChecked();
  system_.SetOverridePopups(override_on);
  const bool disable = system_.GetDisablePopupHints();
  const bool force = system_.GetShowPopupHints();
  system_.SetOverridePopups(saved);
  DisablePopupHints->setChecked(disable);
  ForcePopupHints->setChecked(force);
  DisablePopupHints->setEnabled(override_on);
  ForcePopupHints->setEnabled(override_on);
}

void TqvOptions::CaseInsensitiveClick() {
  if (cbCaseInsensitive->isChecked()) {
    cbFindOnlyStartingCaps->setEnabled(cbOverrideSystem->isChecked());
  } else {
    // Cleared as well as disabled, so that no tick remains that has no effect.
    cbFindOnlyStartingCaps->setChecked(false);
    cbFindOnlyStartingCaps->setEnabled(false);
  }
}

void TqvOptions::ConfigTimeoutClick() {
  // Enables the seconds field first, because a disabled widget cannot take the focus.
  SetKeepTimeChoice(true, false);
  if (shown_) edConfigTimeout->setFocus();
}

void TqvOptions::NeverClick() {
  SetKeepTimeChoice(false, true);
  if (shown_) rbNever->setFocus();
}

// Puts the chosen path in the edit field only; OKClick stores it in the component.
void TqvOptions::BrowseTool(bool report_writer) {
  QLineEdit* edit = report_writer ? edReportWriter : edWordProcessor;
  QFileDialog chooser(
      this, report_writer ? QStringLiteral("Select a Report Writer") : QStringLiteral("Select a Word Processor"));
  // The executable-only filter set below is applied by Qt's own dialog; a native one may ignore
  // it.
  chooser.setOption(QFileDialog::DontUseNativeDialog);
  chooser.setFileMode(QFileDialog::ExistingFile);
  chooser.setNameFilters({QString::fromUtf8(kExecutableFilter), QString::fromUtf8(kAllFilesFilter)});
  // Folders stay listed under either filter, otherwise the user could not navigate.
  const QDir::Filters folders = QDir::AllDirs | QDir::NoDotAndDotDot;
  chooser.setFilter(QDir::Files | QDir::Executable | folders);
  // Both name filters have the pattern "*", so the names alone would list the same files. The
  // difference comes from adding or dropping QDir::Executable when the selection changes.
  connect(&chooser, &QFileDialog::filterSelected, &chooser, [&chooser, folders](const QString& filter) {
    chooser.setFilter(filter == QString::fromUtf8(kExecutableFilter) ? QDir::Files | QDir::Executable | folders
                                                                     : QDir::Files | folders);
  });
  const QFileInfo start(edit->text());
  // Starts at the current tool: "/usr/bin/writer" opens "/usr/bin" with "writer" selected. An
  // empty field leaves the chooser's own starting folder.
  if (!edit->text().isEmpty()) {
    chooser.setDirectory(start.absolutePath());
    chooser.selectFile(start.fileName());
  }
  TModalScope modal;
  // Cancelling leaves the field as it was.
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return;
  edit->setText(chooser.selectedFiles().constFirst());
}

// Checks the timeout first, then saves in a fixed order: component, registry, cache, trace
// windows, and last the messages to the main windows. An exception skips the remaining steps and
// is reported; steps already done are not undone.
void TqvOptions::OKClick() {
  bool keep_open = false;
  if (administrator_ && rbConfigTimeout->isChecked()) {
    std::int32_t value = 0;
    // On refused text keep_time_ keeps its previous value, and that value is what gets written
    // below. "0" is accepted and will be shown as "Never" next time.
    if (ParseKeepTime(edConfigTimeout->text(), value)) {
      keep_time_ = value;
    } else {
      // Brings up the page with the field before the message appears, whichever page the user was
      // on.
      TabSet->setCurrentIndex(kLocationsPage);
      keep_open = true;
      ModalShowMessage(kInvalidTimeout);
    }
  } else if (administrator_ && rbNever->isChecked()) {
    // If neither button is chosen, keep_time_ stays as loaded.
    keep_time_ = 0;
  }

  try {
    system_.SetAutoUpdate(cbAutoUpdate->isChecked());
    // The override flags go in before the values they govern, so the setters below run under the
    // state the user chose.
    system_.SetOverrideSystem(cbOverrideSystem->isChecked());
    system_.SetOverridePopups(cbOverridePopups->isChecked());
    system_.SetCaseInsensitive(cbCaseInsensitive->isChecked());
    system_.SetFindOnlyStartingCaps(cbCaseInsensitive->isChecked() && cbFindOnlyStartingCaps->isChecked());
    system_.SetDisablePopupHints(DisablePopupHints->isChecked());
    system_.SetShowPopupHints(ForcePopupHints->isChecked());
    system_.debugLevel_ = edDebugLevel->value();
    system_.includeAllLevels_ = cbIncludeAllLevels->isChecked();
    // Other users' boxes were never loaded from the component, so copying them would overwrite its
    // values with unticked boxes.
    if (administrator_) {
      system_.expertMode_ = cbExpertMode->isChecked();
      system_.previewSql_ = cbPreviewSql->isChecked();
      system_.ovraDebugging_ = cbOvraDebugging->isChecked();
    }
    system_.dontShowDebugLog_ = !DontShowDebugLog->isChecked();
    const TOptionsDialogHooks& hooks = OptionsDialogHooks();
    // The trace service may have a component of its own, which needs the same error setting. No
    // hook, a null result or the edited component itself needs no extra step.
    if (hooks.TraceSystemComponent)
      if (TSystemComponent* trace_system = hooks.TraceSystemComponent(); trace_system && trace_system != &system_)
        trace_system->dontShowDebugLog_ = system_.dontShowDebugLog_;
    system_.reportWriterPath_ = edReportWriter->text().toStdString();
    system_.wordProcessorPath_ = edWordProcessor->text().toStdString();

    // Saves the component's properties, so every assignment to system_ has to come before it.
    SavePropertiesToRegistry(system_, kSystemOverridesName);

    TRegistry registry;
    if (!registry.OpenKey(kOptionsRegistryKey, true))
      throw ERegistryException("There was an error getting/setting the registry.");
    // Written on every save; FormShow looks at this value before it reads the administrator's
    // settings.
    registry.WriteBool("AutoStart", cbAutoStart->isChecked());
    if (administrator_) {
      // An empty field removes the value instead of storing empty text; FormShow reads a missing
      // URL with an empty default.
      if (!edConfigURL->text().isEmpty())
        registry.WriteString("Config URL", edConfigURL->text().toStdString());
      else
        registry.DeleteValue("Config URL");
      registry.WriteInteger("Config Timeout", keep_time_);
    }

    cache_.SetSize(seDiskCache->value() * 1000);
    cache_.SetDirectory(edCacheDirectory->text().left(kCacheDirectoryLength).toStdString());

    // A null pointer means there is no trace service whose windows could be shown or hidden.
    if (ITraceService* trace = Debugging()) {
      if (cbDebuggingWindow->isChecked())
        trace->ShowWindows();
      else
        trace->HideWindows();
    }

    // Runs after everything is stored, so a window that reacts by rereading the options finds the
    // new ones. Sessions without a main window are skipped.
    TConfigurationSessionList& sessions = SessionList();
    for (int i = 0; i < sessions.Count(); ++i)
      if (ISessionWindow* window = sessions.Session(i)->MainWindow())
        window->DispatchSessionMessage(kOptionsChangedSessionMessage, 0);
    if (hooks.ApplyPopupHints) hooks.ApplyPopupHints();
  } catch (const std::exception& error) {
    ShowError(error);
  }
  // Only a refused timeout keeps the dialog open, so that the user can correct it; the next OK
  // runs the whole save again.
  if (!keep_open) accept();
}

// Acts immediately, so Cancel does not bring the files back. RefreshCache then updates the usage
// text and also resets the size and directory fields to the cache's current settings.
void TqvOptions::ClearCacheClick() {
  cache_.Clear();
  RefreshCache();
}

// The dialog lives only for this call; system must stay valid until it returns.
int ShowOptionsDialog(QWidget* owner, TSystemComponent& system) {
  TqvOptions dialog(owner, system);
  return dialog.ShowModal();
}

int ShowDefaultOptionsDialog(QWidget* owner) {
  // Owned here and destroyed after the dialog has closed; what lasts of its settings is what
  // OKClick saved to the registry.
  std::unique_ptr<TSystemComponent> system = CreateStandaloneSystemComponent();
  return ShowOptionsDialog(owner, *system);
}

}  // namespace qv
