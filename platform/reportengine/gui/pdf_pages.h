#pragma once
// The PDF viewer module's own printing (PrintPdfFile and PrintPdfFileWithDialog forward here).

#include <QString>

class QPrinter;
class QWidget;

namespace qv {

int PrintPdfPages(const QString& pdf_path, QPrinter& printer);
int PrintPdfPagesWithDialog(const QString& pdf_path, QWidget* parent);

}  // namespace qv
