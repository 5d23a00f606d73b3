/*
 * Keeps a map from class names to maker functions and builds a column's field editor from it.
 * InstallFieldEditors fills the map and then hands the columns a factory that leads to
 * MakeFieldEditor, which looks up the class name of the choice and falls back to the plain text
 * editor. The map is shared by the whole program and has no lock, so registration and lookup must
 * not overlap between threads. A column gets its special editor only if the class was registered
 * before the editor is made.
 */
#include "controls/field_editors.h"

#include <map>

#include "controls/calculator.h"
#include "controls/qv_calendar.h"
#include "controls/qv_check.h"
#include "controls/qv_edit.h"
#include "controls/qv_full_button.h"
#include "controls/qv_hierarchy.h"
#include "controls/qv_image.h"
#include "controls/qv_image3.h"
#include "controls/qv_look_dy.h"
#include "controls/qv_lookup.h"
#include "controls/qv_mask.h"
#include "controls/qv_number.h"
#include "controls/qv_object.h"
#include "controls/qv_octal.h"
#include "controls/qv_ole_ctrl.h"
#include "controls/qv_order.h"
#include "controls/qv_pcdocs_button.h"
#include "controls/qv_perms.h"
#include "controls/qv_phone.h"
#include "controls/qv_primary.h"
#include "controls/qv_radio.h"
#include "controls/qv_rich_text.h"
#include "controls/qv_rmemo.h"
#include "controls/qv_spin.h"
#include "controls/qv_web_button.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

// The map is a local static, so it is built on first use and a registration made during static
// initialisation already finds it ready.
std::map<std::string, TFieldEditorMaker, TextLess>& Makers() {
  static std::map<std::string, TFieldEditorMaker, TextLess> makers;
  return makers;
}

}  // namespace

// The answer lets a caller replace a maker for a while and put the old one back by registering it
// again. It is empty when the class had none, and registering that empty maker removes the class
// once more.
TFieldEditorMaker RegisterFieldEditor(const std::string& class_name, TFieldEditorMaker maker) {
  auto& makers = Makers();
  TFieldEditorMaker previous;
  if (auto it = makers.find(class_name); it != makers.end()) {
    previous = std::move(it->second);
    makers.erase(it);
  }
  // The old entry had to be erased above because emplace leaves an existing key as it is. An empty
  // maker is not stored, so a name in the map means that there is a maker to call.
  if (maker) makers.emplace(class_name, std::move(maker));
  return previous;
}

bool FieldEditorRegistered(const std::string& class_name) { return Makers().count(class_name) != 0; }

std::vector<std::string> RegisteredFieldEditors() {
  std::vector<std::string> names;
  for (const auto& [name, maker] : Makers()) names.push_back(name);
  return names;
}

std::unique_ptr<TQvBaseControl> MakeFieldEditor(const TEditorChoice& choice, TColumnComponent& column,
                                                TQvConfiguration* configuration) {
  auto& makers = Makers();
  if (auto it = makers.find(choice.class_name); it != makers.end() && it->second)
    return it->second(choice, column, configuration);
  return std::make_unique<TQvEdit>(&column, configuration);
}

namespace {

template <class Editor>
void RegisterKind(const char* class_name) {
  RegisterFieldEditor(class_name, [](const TEditorChoice&, TColumnComponent& column, TQvConfiguration* configuration) {
    return std::make_unique<Editor>(&column, configuration);
  });
}

}  // namespace

void InstallFieldEditors() {
  RegisterKind<TQvEdit>("TQvEdit");
  RegisterKind<TQvCheck>("TQvCheck");
  RegisterKind<TQvRadio>("TQvRadio");
  RegisterKind<TQvOrder>("TQvOrder");
  RegisterKind<TQvPerms>("TQvPerms");
  RegisterKind<TQvSpin>("TQvSpin");
  RegisterKind<TQvMaskEdit>("TQvMaskEdit");
  RegisterKind<TQvOctal>("TQvOctal");
  RegisterKind<TQvPhone>("TQvPhone");
  RegisterKind<TqvCalculator>("TqvCalculator");
  // Registered by hand because RegisterKind passes on only the column and the configuration, while
  // this editor also needs the percent and currency settings of the choice.
  RegisterFieldEditor("TQvNumber",
                      [](const TEditorChoice& choice, TColumnComponent& column,
                         TQvConfiguration* configuration) -> std::unique_ptr<TQvBaseControl> {
                        auto editor = std::make_unique<TQvNumber>(&column, configuration);
                        editor->SetPercent(choice.percent_mode);
                        editor->SetCurrency(choice.currency_mode);
                        return editor;
                      });
  RegisterKind<TQvCalendar>("TQvCalendar");
  RegisterKind<TQvRMemo>("TQvRMemo");
  RegisterKind<TQvRichText>("TQvRichText");
  RegisterKind<TQvWebButton>("TQvWebButton");
  RegisterKind<TQvFullButton>("TQvFullButton");
  RegisterKind<TQvPCDocsButton>("TQvPCDocsButton");
  RegisterKind<TQvPrimary>("TQvPrimary");
  RegisterKind<TQvHierarchy>("TQvHierarchy");
  RegisterKind<TqvImage3>("TqvImage3");
  RegisterKind<TQvImage>("TQvImage");
  RegisterKind<TqvOleCtrl>("TqvOleCtrl");
  RegisterKind<TQvCombo>("TQvCombo");
  RegisterFieldEditor("TQvLookup",
                      [](const TEditorChoice& choice, TColumnComponent& column,
                         TQvConfiguration* configuration) -> std::unique_ptr<TQvBaseControl> {
                        return std::make_unique<TQvLookup>(&column, configuration, choice.lookup_by_type);
                      });
  RegisterKind<TQvLookDy>("TQvLookDy");
  RegisterKind<TQvObject>("TQvObject");
  // The lambda looks in the registry at each call, so a maker registered or removed later takes
  // effect for the next editor without a new installation.
  SetColumnEditorFactory([](const TEditorChoice& choice, TColumnComponent& column,
                            TQvConfiguration* configuration) -> std::unique_ptr<IColumnEditor> {
    return MakeFieldEditor(choice, column, configuration);
  });
}

}  // namespace qv
