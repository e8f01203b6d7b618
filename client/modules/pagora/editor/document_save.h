// Saving the editor's document to a file of another format: the save dialog offers RTF, HTML and
// plain text in the folder remembered for the default group of files, and the filter the user
// chose decides what is written beside the chosen name.
#pragma once

#include <string>

namespace pagora {

class TDocumentCore;

// The save dialog's filter; its pairs are counted from 1 as the save branches below.
inline constexpr const char* kSaveToFileFilter =
    "Файлы RTF|*.rtf|Файлы HTML|*.*htm*|Текстовые файлы|*.txt|Все файлы|*.*";
enum TSaveToFileFilter : int { sfRtf = 1, sfHtml = 2, sfText = 3, sfAllFiles = 4 };
// The HTML's pictures are named by this prefix and their number, in the folder base + "_files".
inline constexpr const char* kSavedImagePrefix = "img";

// The chosen name without its extension: what every written file is named after.
std::string SaveBaseName(const std::string& chosenName);

// Writes the editor's document as the filter asks, the base being the chosen name without its
// extension: RTF to base + ".rtf"; HTML to base + ".html" titled Title, its pictures in the folder
// base + "_files" (made here) named "img" and their number; text to base + ".txt" with lines of
// 40 characters; nothing for "Все файлы" or another index. The path of the document's file, empty
// when nothing was written. A file that cannot be written raises kiv::EFOpenError.
std::string SaveDocumentToFile(TDocumentCore& editor, const std::string& chosenName, int filterIndex);

// The save command: the save dialog (the file name Title, made a file name; the group's folder; the
// folder chosen is remembered for the group), then SaveDocumentToFile with the chosen filter. A
// write error is shown to the user.
void ExecuteSaveToFile(TDocumentCore& editor);

}  // namespace pagora
