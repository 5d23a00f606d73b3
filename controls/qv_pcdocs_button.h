#pragma once
// TQvPCDocsButton: the field editor of "pcdocs" columns, the identifier of a document kept in a
// document-management library. The button in the field or in the grid cell asks the library's
// client, "DocsAP32.dll", to open the document. The client is loaded on first use, once per
// process: when it is not installed the load is reported once and the buttons do nothing.

#include <string>

#include "controls/edit_with_btn.h"

namespace qv {

// The document-management client: its library and entry points, bound by name on the first
// call of OpenSelectedDocument and never loaded again.
class TDocsClient {
public:
  using TOpenSelectedDocument = long (*)(const char* document, const char* library, const char* reserved, char* result);
  TDocsClient() = default;
  ~TDocsClient();
  TDocsClient(const TDocsClient&) = delete;
  TDocsClient& operator=(const TDocsClient&) = delete;

  // Asks the client to open `document` of `library` under the wait cursor; nothing when the
  // client is not there.
  void OpenSelectedDocument(const std::string& document, const std::string& library);
  // Whether the load was tried, and whether it gave the entry point that opens documents.
  bool Tried() const { return tried_; }
  bool Available() const { return open_selected_document_ != nullptr; }

private:
  void Load();

  bool tried_ = false;
  void* library_ = nullptr;
  TOpenSelectedDocument open_selected_document_ = nullptr;
  void* entry_points_[6] = {};
};

// The process's client.
TDocsClient& DocsClient();

// The inner edit: a button edit whose button stays usable when the edit is read-only.
class TPCDocsBtn : public TEditWithBtn {
public:
  TPCDocsBtn(TQvBaseControl* owner, TQvConfiguration* configuration);
  // The name of the document library.
  std::string Library;
  void DropDown(const QPoint& screen_point) override;

protected:
  void focusInEvent(QFocusEvent* event) override;
};

class TQvPCDocsButton : public TQvEditWithBtn {
public:
  TQvPCDocsButton(TColumnComponent* column, TQvConfiguration* configuration);

  bool CreateControl() override;
  void InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) override;
  TPCDocsBtn* DocsEdit() const;

protected:
  TOurEdit* MakeEdit() override;
  void SetInnerReadOnly(bool read_only) override;
};

}  // namespace qv
