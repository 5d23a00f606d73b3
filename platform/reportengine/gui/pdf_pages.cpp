/*
 * Prints a PDF by rendering each page to an image and painting it onto the printer, with the page
 * range taken from the printer, which the dialog variant lets the user set first.
 */
#include "platform/reportengine/gui/pdf_pages.h"

#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>

#include "platform/reportengine/crpe.h"

namespace qv {

int PrintPdfPages(const QString& pdf_path, QPrinter& printer) {
  QPdfDocument document;
  if (document.load(pdf_path) != QPdfDocument::Error::None || document.pageCount() < 1)
    throw ECrpeError("The PDF file '" + pdf_path.toStdString() + "' cannot be read.");
  int first = 0;
  int last = document.pageCount() - 1;
  // Printer pages count from 1, document pages from 0. In a 10-page file, 3 to 5 becomes 2 to 4;
  // 12 to 15 becomes 11 to 9 and returns 0 before a print job starts.
  if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
    first = std::max(0, printer.fromPage() - 1);
    last = std::min(last, std::max(first, printer.toPage() - 1));
  }
  if (first > last) return 0;
  QPainter painter;
  if (!painter.begin(&printer)) throw ECrpeError("The printer cannot be started.");
  const QRect target = painter.viewport();
  const double dpi = printer.resolution();
  int printed = 0;
  for (int page = first; page <= last; ++page) {
    // Starting the painter already opens the first page.
    if (page > first && !printer.newPage()) break;
    const QSizeF points = document.pagePointSize(page);
    // PDF sizes are in points, 72 to the inch. The scaling then fills the page as far as the
    // proportions allow, so small pages are enlarged.
    QSize pixels((points * dpi / 72.0).toSize());
    pixels.scale(target.size(), Qt::KeepAspectRatio);
    const QImage image = document.render(page, pixels);
    if (image.isNull()) break;
    painter.drawImage(QRect(target.topLeft(), pixels), image);
    ++printed;
  }
  painter.end();
  return printed;
}

int PrintPdfPagesWithDialog(const QString& pdf_path, QWidget* parent) {
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, parent);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
  if (dialog.exec() != QDialog::Accepted) return 0;
  return PrintPdfPages(pdf_path, printer);
}

}  // namespace qv
