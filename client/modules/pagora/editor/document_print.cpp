/*
 * Measures a printer's page in millimetres and lays the document out on those measures, both to
 * count its pages and to print them. ExecutePrint counts first, since the dialog's page limits
 * need the count, and the dialog then leaves the user's choices in the printer. PrintDocument
 * reads the page measures afresh after the dialog, so paper or margins changed there take effect.
 */
#include "modules/pagora/editor/document_print.h"

#include <QPageLayout>
#include <QPrintDialog>

#include "modules/pagora/editor/document_core.h"
#include "modules/pagora/rtview/RtPages.h"

namespace pagora {

QString PrintTitle(const TDocumentCore& editor) {
    return QStringLiteral("Документ:\"") + editor.objectName() + QStringLiteral("\"");
}

kiv::TPageMetrics PrinterPageMetrics(const QPrinter& printer) {
    const QPageLayout layout = printer.pageLayout();
    const QRectF page = layout.fullRect(QPageLayout::Millimeter);
    const QMarginsF margins = layout.margins(QPageLayout::Millimeter);
    kiv::TPageMetrics metrics;
    metrics.size = {page.width(), page.height()};
    metrics.margins = {margins.left(), margins.top(), margins.right(), margins.bottom()};
    // fullRect is already turned to the orientation: A4 in landscape gives a size of 297 by 210
    // together with poLandscape.
    metrics.orientation = layout.orientation() == QPageLayout::Landscape ? kiv::poLandscape : kiv::poPortrait;
    return metrics;
}

int DocumentPageCount(TDocumentCore& editor, const QPrinter& printer) {
    return rt::CountPages(editor.Document().Items(), PrinterPageMetrics(printer));
}

int PrintDocument(TDocumentCore& editor, QPrinter& printer, QPrinter::PrintRange range, int fromPage, int toPage) {
    if (range != QPrinter::AllPages && range != QPrinter::PageRange) return 0;
    // Zero for both ends stands for the whole document, so page numbers passed along with AllPages
    // are ignored.
    if (range == QPrinter::AllPages) fromPage = toPage = 0;
    // Taken before printing: the print lays the printer's page out without margins.
    const kiv::TPageMetrics metrics = PrinterPageMetrics(printer);
    return rt::PrintPages(editor.Document().Items(), metrics, printer, PrintTitle(editor), fromPage, toPage);
}

bool ExecutePrint(TDocumentCore& editor, QPrinter& printer) {
    const int count = DocumentPageCount(editor, printer);
    QPrintDialog dialog(&printer, editor.window());
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                      QAbstractPrintDialog::PrintCollateCopies);
    dialog.setMinMax(1, count);
    printer.setPrintRange(QPrinter::AllPages);
    printer.setFromTo(1, count);
    if (dialog.exec() != QDialog::Accepted) return false;
    // True tells only that the dialog was accepted; the number of pages printed is dropped here.
    PrintDocument(editor, printer, printer.printRange(), printer.fromPage(), printer.toPage());
    return true;
}

void ExecutePrint(TDocumentCore& editor) {
    QPrinter printer(QPrinter::HighResolution);
    ExecutePrint(editor, printer);
}

}  // namespace pagora
