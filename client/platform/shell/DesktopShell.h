// The desktop's knowledge of file types and its default applications, in place of the Windows
// shell: MIME types from the shared MIME database (by name and by content), their icons from the
// icon theme, opening a file with the application the desktop associates with it, and showing a
// file in the file manager. Paths are handed over as file URLs, never through a shell.
#pragma once

#include <cstddef>
#include <string>

class QIcon;

namespace kiv::platform {

// The MIME type of a file name by its extension, and of data by its content ("" when unknown).
std::string MimeTypeOfName(const std::string& fileName);
std::string MimeTypeOfData(const void* data, size_t size);
// True for programs, scripts, desktop entries and shared libraries, and every type derived from
// them: data of such a type must never be handed to the desktop to open.
bool IsRunnableMimeType(const std::string& mimeType);

// The theme's icon for files with that extension (".pdf"), with the width and height of its
// largest size; a null icon, the sizes untouched, when the type has none.
QIcon IconOfExtension(const std::string& extension, int& width, int& height);

// Asks the desktop to open the file with its default application; false when none takes it.
bool OpenWithDefaultApplication(const std::string& path);
// The same for a file and a place in it (a page's anchor): the file URL carries the fragment. An
// empty fragment opens the file alone; false when the file is missing or no application takes it.
bool OpenLocalFile(const std::string& path, const std::string& fragment);
// An http, https or mailto address (the scheme in any case) with something after the scheme: the
// kinds of address the desktop opens in a browser or a mail program, never by running anything.
bool IsDesktopAddress(const std::string& address);
// Hands such an address to the desktop's handler of its scheme; any other text (a path, a program,
// another scheme) is not opened, nothing is run. False when the address was not opened.
bool OpenAddress(const std::string& address);
// Shows the file selected in its folder through the desktop's file manager, or opens the folder
// when no file manager answers.
bool ShowInFolder(const std::string& path);

}  // namespace kiv::platform
