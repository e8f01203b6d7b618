// Printing the document of an editor: the print dialog (pages 1 to the page count, print to file,
// copies and collate), then the pages on the printer it set up, titled Документ:"name" with the
// editor's component name. A selection prints nothing.
#pragma once

#include <QPrinter>
#include <QString>

#include "rtl/intf/documents/report_intf.h"

namespace pagora {

class TDocumentCore;

// Документ: and the editor's component name in double quotes, no space between.
QString PrintTitle(const TDocumentCore& editor);
// The printer's page as the document's pages take it: its paper, orientation and margins in
// millimetres.
kiv::TPageMetrics PrinterPageMetrics(const QPrinter& printer);
// The number of pages the editor's document takes on the printer's page.
int DocumentPageCount(TDocumentCore& editor, const QPrinter& printer);

// Prints as the print dialog answered: every page for AllPages, fromPage to toPage for PageRange,
// nothing for anything else (a selection); the copies and their collation are the printer's.
// The number of pages printed.
int PrintDocument(TDocumentCore& editor, QPrinter& printer, QPrinter::PrintRange range, int fromPage = 0,
                  int toPage = 0);

// The print command: the print dialog over the editor's window for the printer (pages 1 to the
// document's page count, the range preset to all of them; print to file, copies and collation
// offered), and on OK PrintDocument as the dialog left the printer. False when cancelled.
bool ExecutePrint(TDocumentCore& editor, QPrinter& printer);
// The same for a printer of its own at high resolution.
void ExecutePrint(TDocumentCore& editor);

}  // namespace pagora
