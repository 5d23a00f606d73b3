#pragma once
// Printing a PDF file: each page rendered by Qt PDF at the printer's resolution onto a QPrinter.
// The report viewer and the mail merge print through this one routine.

#include <QString>

class QPrinter;
class QWidget;

namespace qv {

// Prints the pages of `pdf_path` onto `printer` (its page range, when one is chosen; all pages
// otherwise), each page scaled to fit the printer's page; answers the number of pages printed.
// Raises ECrpeError when the file cannot be read or the printer cannot be started.
int PrintPdfFile(const QString& pdf_path, QPrinter& printer);

// Asks for a printer with QPrintDialog over `parent` and prints `pdf_path` on it; answers the
// pages printed, 0 when the user cancelled. Raises as PrintPdfFile.
int PrintPdfFileWithDialog(const QString& pdf_path, QWidget* parent);

}  // namespace qv
