// Qt's own texts (the buttons and captions of its standard dialogs) in the program's language: the
// user interface is Russian, and Qt would otherwise show "Cancel" and "Show Details..." in it.
#pragma once

namespace kiv {

// Installs Qt's Russian translations into the application, once; false (and a warning in the log)
// when they are not installed on this system, in which case Qt's texts stay English.
bool InstallQtTranslations();

}  // namespace kiv
