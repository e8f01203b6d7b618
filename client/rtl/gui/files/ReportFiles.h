// Where generated report documents go in the cache folder, writing them and opening a finished
// one with the desktop's application.
//
// Report names come from the server: a name becomes one safe path component before it is used,
// documents live in the private cache folder (0700), files are written 0600 and never through a
// link, and a document of a runnable type is never handed to the desktop.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/documents/report_intf.h"

namespace kiv {

// Chooses the place of a generated document: the format's folder of the cache, the whole part
// of nodeId, then the first numbered subfolder (0, 1, …) whose file name + extension is free or
// could be removed. path receives that folder with a trailing "/", name the file name without
// the extension (" Вариант n" appended for spreadsheets in subfolder n > 0). A given folder, which
// must be absolute, is only made when missing. Folders that cannot be made are assertion failures.
void CreateDocumentFilePath(const std::string& folder, double nodeId, TFilterType format, std::string& path,
                            std::string& name);

// Creates or empties the file and writes the bytes; an assertion failure when it cannot.
void CreateAndFillFile(const std::string& fileName, const std::vector<uint8_t>& content);

// Opens the document with the desktop's application; when it cannot, the reason and the call
// stack go to the log, a description of the file at INFO, and a warning tells the user.
void OpenReportFile(const std::string& fileName);

}  // namespace kiv
