/*
 * Turns a snapshot of the active window into the state of the menu items, then writes that state
 * to the items and status texts. ComputeMenuState fills a TMenuState and lets the Edit and Records
 * parts add their entries; those parts also run alone. An item without an entry is not touched by
 * ApplyMenuState, which is how an early return keeps the present state. ApplyMenuState reads
 * neither record_status nor skipped, so these are for the caller.
 */
#include "shell/main_window/menu_state.h"

#include "shell/main_window/command_items.h"
#include "shell/main_window/command_numbers.h"
#include "shell/main_window/status_texts.h"

namespace qv {

namespace {

bool IsNotebook(const TMenuContext& c) { return c.has_window && c.kind == TRoutedFormKind::Notebook; }

// The values every part of the update shares.
struct TValues {
  bool window, notebook, find_mode, browse, designing, visible, grid;
  // Each notebook value is joined with `notebook`, so the contents of c.in count for nothing when
  // another kind of form, or none, is active. find_mode and browse are then both false: one is not
  // the negation of the other.
  explicit TValues(const TMenuContext& c)
      : window(c.has_window),
        notebook(IsNotebook(c)),
        find_mode(notebook && c.in.find_mode),
        // Without a notebook nothing is being browsed: the record items stay off.
        browse(notebook && !c.in.find_mode),
        designing(notebook && c.in.designing),
        visible(notebook && c.in.visible),
        grid(notebook && c.in.has_grid) {}
};

bool Has(unsigned set, unsigned flag) { return (set & flag) != 0; }

}  // namespace

void ComputeEditMenuState(const TMenuContext& c, TMenuState& state) {
  const TValues v(c);
  // Returning before the first entry leaves the Edit items as they are until the pending refresh
  // is over.
  if (v.notebook && c.in.binder_refresh_pending) return;
  const TFocusedControl none;
  // During a find, or without a notebook, an empty control stands in for the focused one. `none`
  // is a named local because `f` may refer to it to the end of the function.
  const TFocusedControl& f = (v.notebook && !c.in.finding) ? c.in.focused : none;
  const bool exists = f.kind != TFocusKind::None;
  const bool has_text = exists && (f.has_text || f.kind == TFocusKind::Grid);
  bool selection = false;
  switch (f.kind) {
    case TFocusKind::Edit:
    // Only the pop-up looks at the real selection. An enabled edit with nothing selected has Cut
    // and Copy on after the full update, but off when its pop-up opens.
    case TFocusKind::RichEdit: selection = c.from_edit_popup ? f.has_selection : true; break;
    case TFocusKind::ComboBox: selection = f.has_selection; break;
    case TFocusKind::Grid: selection = f.grid_can_copy; break;
    case TFocusKind::FocusControl:
    case TFocusKind::LookupComboBox: selection = true; break;
    case TFocusKind::QvComboBox:
    // These two kinds are judged by their text, and the switch below never makes them editable:
    // with text in them Copy is on, while Cut and Clear stay off.
    case TFocusKind::DynamicComboBox: selection = f.has_text; break;
    default: break;
  }
  bool editable = false;
  switch (f.kind) {
    case TFocusKind::Grid: editable = f.grid_can_modify; break;
    case TFocusKind::Edit:
    case TFocusKind::RichEdit:
    case TFocusKind::FocusControl:
    case TFocusKind::ComboBox:
    case TFocusKind::DropDownList: editable = f.enabled; break;
    default: break;
  }
  const bool grid_editing = f.kind == TFocusKind::Grid && f.grid_editing;

  state.enabled[cmd::EditUndo] = exists && f.can_undo;
  // An OLE container matches no case in either switch, so selection and editable are false here
  // and its own flags decide.
  if (f.kind == TFocusKind::OleContainer) {
    state.enabled[cmd::EditCut] = f.ole_has_object;
    state.enabled[cmd::EditCopy] = f.ole_has_object;
    state.enabled[cmd::EditClear] = f.ole_has_object;
    state.enabled[cmd::EditPaste] = f.ole_can_paste;
  } else {
    state.enabled[cmd::EditCut] = selection && editable;
    state.enabled[cmd::EditCopy] = selection;
    state.enabled[cmd::EditPaste] = v.window && (editable || grid_editing) && c.clipboard_has_data;
    // A grid showing its detail display can be cleared without a selection: with grid_can_copy
    // false and grid_can_modify true, Cut is off but Clear is on.
    state.enabled[cmd::EditClear] = editable && (selection || (f.kind == TFocusKind::Grid && f.grid_detail_display));
  }
  state.enabled[cmd::EditSelectAll] = has_text;
  state.enabled[cmd::EditFind] = has_text;
  state.enabled[cmd::EditReplace] = has_text;
  state.enabled[cmd::ToggleMainSection] = v.notebook && !v.designing;
  state.down[cmd::ToggleMainSection] = v.notebook && c.in.detail_mode;
  state.enabled[cmd::ToggleBinderSection] =
      v.notebook && !v.designing && c.in.binder_count >= 1 && c.in.tab_number != 0;
}

void ComputeRecordsMenuState(const TMenuContext& c, TMenuState& state) {
  const TValues v(c);
  if (v.notebook && c.in.binder_refresh_pending) return;
  // The notebook's rights and the grid's rights are separate sets. Zero, used without a notebook,
  // makes each Has test fail.
  const unsigned a = v.notebook ? c.in.allowed : 0;
  const unsigned g = v.notebook ? c.in.grid_allowed : 0;
  const bool fetching = v.notebook && c.has_system_component && c.in.fetching;
  // The current record counted from 1: with current 0 and count 3, cur is 1, so Previous is off
  // and Next is on; with current 2, cur is 3 and Next is off. A current of -1 gives 0, which turns
  // Delete, Refresh Row and Next off.
  const int cur = c.in.record.current + 1;
  const int n = c.in.record.count;
  const bool browsing = v.browse && !fetching && !v.designing;

  state.captions[cmd::RecordsClearFind] = v.browse ? "Clear Filter Cri&teria" : "Clear Find Cri&teria";
  state.captions[cmd::RecordsClearAllFind] = v.browse ? "Cl&ear All Filter Criteria" : "Cl&ear All Find Criteria";
  state.enabled[cmd::RecordsFind] = v.notebook && !fetching && Has(a, oaFindAllowed) && !v.designing;
  state.enabled[cmd::RecordsDataEntry] = v.notebook && !fetching && Has(a, oaAddAllowed) && !v.designing;
  state.enabled[cmd::RecordsClearFind] = v.notebook && (v.find_mode || c.in.grid_user_filter) && !v.designing;
  state.enabled[cmd::RecordsClearAllFind] = v.notebook && (v.find_mode || c.in.any_tab_user_filter) && !v.designing;
  state.enabled[cmd::RecordsDelete] = browsing && Has(g, oaDeleteAllowed) && cur > 0 && c.in.record_can_delete;
  // One of the three rights is enough, because Has asks whether the sets share a bit, not whether
  // all bits are present.
  state.enabled[cmd::RecordsSaveData] = browsing && c.in.dirty && !c.in.header_record_missing_with_dirty_footers &&
                                        Has(a, oaUpdateAllowed | oaDeleteAllowed | oaAddAllowed);
  state.enabled[cmd::RecordsRefreshBinder] = browsing && Has(g, oaFindAllowed);
  state.enabled[cmd::RecordsRefreshRow] = browsing && Has(g, oaFindAllowed) && cur > 0;
  state.enabled[cmd::GotoNewRecord] = v.notebook && !fetching && Has(g, oaAddAllowed) && !v.designing;
  state.enabled[cmd::GotoFirst] = browsing;
  state.enabled[cmd::GotoLast] = browsing;
  state.enabled[cmd::GotoPrevious] = browsing && cur != 1;
  state.enabled[cmd::GotoNext] = browsing && cur > 0 && cur < n;
}

TMenuState ComputeMenuState(const TMenuContext& c) {
  TMenuState state;
  const TValues v(c);
  // Leaves before anything is recorded, so applying a skipped state changes nothing.
  if (v.notebook && (!c.in.has_section_set || !c.in.has_active_section || !c.in.has_header_grid)) {
    state.skipped = true;
    return state;
  }
  state.enabled[cmd::FileOpen] = true;
  state.enabled[cmd::FileClose] = v.window && !v.designing && v.visible;
  state.enabled[cmd::FileImport] = v.grid && !v.designing && v.visible;
  state.enabled[cmd::FileSaveQuery] = v.visible;
  state.enabled[cmd::FilePrint] = c.reporting_available && v.browse && !v.designing && v.visible;
  state.enabled[cmd::FilePrintSetup] = true;
  state.enabled[cmd::FileExit] = c.desktop && c.can_close_application;

  const bool design_target =
      v.window && (c.kind == TRoutedFormKind::Notebook || c.kind == TRoutedFormKind::ReportDialog);
  state.down[cmd::ToolsDesignMode] = c.in_design_mode;
  // The second half keeps the item enabled while designing, even when design mode could not be
  // started now, so that the mode can be left again.
  state.enabled[cmd::ToolsDesignMode] = (c.design_mode_possible && design_target) || c.in_design_mode;

  // Either part may add nothing while a binder refresh is pending; the entries set here around the
  // two calls are still recorded.
  ComputeEditMenuState(c, state);
  ComputeRecordsMenuState(c, state);

  state.enabled[cmd::ReportWizard] = c.reporting_available && v.browse && !v.designing;
  state.enabled[cmd::WindowNewBinder] = v.notebook && !v.designing && c.in.has_tab_components;
  state.enabled[cmd::WindowNextSection] = v.notebook && c.in.section_count > 1;
  for (int code : {cmd::WindowCascade, cmd::WindowTileHorizontally, cmd::WindowTileVertically, cmd::WindowArrangeIcons})
    state.enabled[code] = v.window;

  state.find_mode = v.find_mode;
  state.modified = v.notebook && c.in.dirty;

  if (!v.window) {
    state.clear_record_status = true;
  } else if (v.grid || (v.notebook && c.in.record.known)) {
    // These values go out unchanged when the grid is in its query state or the record is not
    // known. Otherwise the record's own numbers replace them, with current passed as it is,
    // without the 1 added for the Records menu.
    TMessage status{kMsgRecordStatus, 0, -1, -1};
    if (!(v.grid && c.in.grid_in_query_state) && c.in.record.known) {
      status.wparam = c.in.record.current;
      status.lparam = c.in.record.count;
      status.result = c.in.record.raw_count;
    }
    state.record_status = status;
  }
  return state;
}

void ApplyMenuState(const TMenuState& state, TCommandItems& items, TStatusTexts& texts) {
  for (const auto& [code, caption] : state.captions) items.SetCaption(code, caption);
  for (const auto& [code, enabled] : state.enabled) items.SetEnabled(code, enabled);
  for (const auto& [code, down] : state.down) {
    // A toggle gets the checked style only once it is on; an unchecked plain item stays plain.
    for (QAction* action : items.Find(code)) {
      // Must come before the isCheckable test, or a plain item turned on for the first time would
      // be passed over. It stays checkable afterwards, so a later false unchecks it.
      if (down) action->setCheckable(true);
      if (action->isCheckable()) action->setChecked(down);
    }
  }
  // Tests whether a value was set, not whether it is true: a stored false still reaches the
  // display and switches it off.
  if (state.find_mode) texts.FindModeDisplay(*state.find_mode, items);
  if (state.modified) texts.ModifiedDisplay(*state.modified);
  if (state.clear_record_status) texts.SetPanel(1, "");
}

}  // namespace qv
