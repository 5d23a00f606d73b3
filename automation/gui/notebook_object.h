#pragma once
// The automation objects of a notebook window:
//   TQvDataSectionSet  the Notebook object: the section set's cached wrapper (it also lists the
//                      notebook window and its worksheet component among its objects); every tab
//                      of the first binder is a run-time member of its own (0x600000 + tab
//                      number) giving a Tab object; the report engine reaches it through
//                      IQvReportNotebook (report_notebook.h);
//   TQvTabs            the tabs of a notebook as a collection, made fresh on every request;
//   TQvTab             one tab, made fresh on every request; it holds the Notebook object, so a
//                      tab never outlives what it reads, and reads the section set through it:
//                      once the window has gone its members fail with a clear text;
//   TQvDataSection     the NotebookSection object, the cached wrapper of a header or binder;
//   TQvWorksheet       the notebook window's own automation object (it owns the window).
//
// The wrappers of a window, its section set and its sections are made by the notebook through
// the wrapper cache's rows (InstallNotebookAutomation enters them); nothing in the notebook
// names these classes.

#include <memory>
#include <string>

#include "automation/gui/navigatable.h"

namespace qv {

class TDataSection;
class TDataSectionSet;
class TGridManager;
class TWorksheet;

// The first dispatch id of the tab members of a Notebook.
constexpr DISPID kNotebookTabBase = 0x600000;

class TQvDataSectionSet : public TQvNavigatable {
public:
  explicit TQvDataSectionSet(TAutoObjectFactory* factory);
  ~TQvDataSectionSet() override;

  // The wrapped section set; raises "Missing Data Section Set" when there is none (the window
  // has gone).
  TDataSectionSet& Set() const;

  // A new Tab: a missing argument is the current tab, a text the tab of that name, anything
  // else the tab of that number.
  ComPtr<IDispatch> Tab(const Variant& tab) const;
  ComPtr<IDispatch> Tabs() const;
  ComPtr<IDispatch> Worksheet() const;
  ComPtr<IDispatch> NewBinder();
  void ClearToFind();
  ComPtr<IDispatch> URI() const;
  // True while the window is shown in the main window (or, without one, shown).
  bool Visible() const;
  void SetVisible(bool visible);

  // The report engine's members.
  ComPtr<IDispatch> GridByIndex(int index) const;
  ComPtr<IDispatch> GridByName(const std::string& name) const;
  std::string NotebookQueryString() const;
  // False (the outputs untouched) when the header grid's data set has no data server.
  bool GetRealRecordCount(std::int32_t& count, std::int32_t& raw_count, std::int32_t& more) const;

  std::string GetClassName() const override;
  const char* MemberSource() const override { return "Notebook"; }

  HRESULT GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excep_info, UINT* arg_err) override;
  void AddDynamicMembers() override;
  bool IsDynamicNameFree(const std::string& name) override;

protected:
  HRESULT ObjQueryInterface(REFIID iid, void** object) override;

private:
  class TFace;
  class TReportFace;
  std::unique_ptr<TFace> face_;
  std::unique_ptr<TReportFace> report_face_;
};

class TQvTabs : public TQvAutoObject {
public:
  explicit TQvTabs(TAutoObjectFactory* factory);
  ~TQvTabs() override;

  // A new Tabs object over the section set of `notebook` (a Notebook object).
  static ComPtr<TQvTabs> Create(TQvDataSectionSet& notebook);

  // After the default-property resolution: an integer is a tab number, a text a tab name, a
  // missing argument the current tab; any other type fails with "Invalid tab specification.".
  ComPtr<IDispatch> Tab(const Variant& index) const;
  int Count() const;

  const char* MemberSource() const { return "Tabs"; }

protected:
  HRESULT ObjQueryInterface(REFIID iid, void** object) override;

private:
  class TFace;
  TDataSectionSet& Set() const;
  std::unique_ptr<TFace> face_;
  ComPtr<IDispatch> notebook_;
};

class TQvTab : public TQvIComponent {
public:
  explicit TQvTab(TAutoObjectFactory* factory);
  ~TQvTab() override;

  // A new Tab for tab `number` of the set `notebook` wraps (-1: no such tab).
  static ComPtr<TQvTab> Create(TQvDataSectionSet& notebook, int number);

  int Number() const { return number_; }
  // The section set, through the Notebook object; "Missing Data Section Set" once it has gone.
  TDataSectionSet& Set() const;

  bool Visible() const;
  void SetVisible(bool visible);
  std::string Caption() const;
  std::string Hint() const;
  void SetHint(const std::string& hint);
  bool IsActive() const;
  void Activate();
  ComPtr<IDispatch> Grid() const;
  ComPtr<IDispatch> TabComponent() const;
  ComPtr<IDispatch> RawGrid() const;
  bool GridModified() const;
  bool GridExists() const;

  std::string GetClassName() const override;
  const char* MemberSource() const override { return "Tab"; }

protected:
  HRESULT ObjQueryInterface(REFIID iid, void** object) override;

private:
  class TFace;
  std::unique_ptr<TFace> face_;
  int number_ = -1;
  ComPtr<IDispatch> notebook_;
};

class TQvDataSection : public TQvNavigatable {
public:
  explicit TQvDataSection(TAutoObjectFactory* factory);
  ~TQvDataSection() override;

  TDataSection& Section() const;
  // The cached Notebook object of the section's set.
  ComPtr<IDispatch> Notebook() const;
  // Posts the close request to the section: it closes itself when it handles it.
  void Close();

  const char* MemberSource() const override { return "NotebookSection"; }

protected:
  HRESULT ObjQueryInterface(REFIID iid, void** object) override;

private:
  class TFace;
  std::unique_ptr<TFace> face_;
};

class TQvWorksheet : public TQvIComponent {
public:
  explicit TQvWorksheet(TAutoObjectFactory* factory);
  ~TQvWorksheet() override;

  // The wrapped window; raises the cast failure naming TWorksheet when there is none.
  TWorksheet& Window() const;
  // A new Notebook object over the window's section set.
  ComPtr<IDispatch> Notebook() const;
  void Close();
  bool ShowModal();

  std::string GetClassName() const override;
  const char* MemberSource() const override { return "Worksheet"; }

protected:
  HRESULT ObjQueryInterface(REFIID iid, void** object) override;

private:
  class TFace;
  std::unique_ptr<TFace> face_;
};

// A new Notebook object over `set` (its window and worksheet component related), not taken
// from the wrapper cache and not yet entered in it.
ComPtr<TQvAutoObject> NotebookWrapper(TDataSectionSet& set);
// The cached Notebook object of a window's section set (null without one).
ComPtr<IDispatch> NotebookOfWindow(TWorksheet& window);
// The Tab object of a grid's tab in its notebook; null for a header grid or a grid outside one.
ComPtr<IDispatch> TabOfGrid(TGridManager& grid);
// The grid's notebook as IQvReportNotebook; null when the grid has no section set.
ComPtr<IDispatch> ReportNotebookOfGrid(TGridManager& grid);

// The object model's Notebook, NotebookSection, Tabs, Tab and Worksheet rows (makers, wrapped
// classes, wrapper cache rows 5, 6, 10 and 11); the program calls it once at start.
void InstallNotebookAutomation();

}  // namespace qv
