#pragma once
// TReportPageView: the pages of a PDF file with a small tool bar: page n of m, PgUp / PgDn,
// zoom (Ctrl++, Ctrl+-; fits the page width until zoomed), Print (Ctrl+P, the print dialog)
// and Save a copy.

#include <QWidget>

class QLabel;
class QPdfDocument;
class QPdfView;

namespace qv {

class TReportPageView : public QWidget {
public:
  explicit TReportPageView(QWidget* parent = nullptr);
  ~TReportPageView() override;

  // Shows `pdf_path`; false when it cannot be read (the view is then empty).
  bool Load(const QString& pdf_path);
  const QString& FileName() const { return file_name_; }
  int PageCount() const;
  // The page shown, from 1; setting one outside 1..PageCount does nothing.
  int Page() const;
  void SetPage(int page);
  // Percent of the page's full size; 0 fits the page width.
  int Zoom() const;
  void SetZoom(int percent);
  void ZoomIn();
  void ZoomOut();
  // Prints all pages with the print dialog; answers the pages printed.
  int Print();
  // Prints into the PDF file `path` without asking; answers the pages printed.
  int PrintToFile(const QString& path);
  // Asks for a file name and copies the PDF there; false when cancelled or not written.
  bool SaveCopy();

  QPdfView* PdfView() const { return view_; }

private:
  void UpdatePageLabel();

  QPdfDocument* document_;
  QPdfView* view_;
  QLabel* page_label_;
  QString file_name_;
};

}  // namespace qv
