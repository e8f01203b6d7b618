// The document module's spell checker as the module makes it on the first request for the
// component "spell_checker": the folder "dictionaries" is renewed from the server first (a failure
// is only logged, as "Document.Обновление словарей:" and the reason), then the checker is made over
// that folder of the program folder with the user's dictionary of the kernel's configuration.
// The module keeps the one checker for its life and lets go of it in its Done, on the GUI thread,
// which writes the user's words that are still pending.
#pragma once

#include "rtl/intf/documents/document_intf.h"

namespace kiv {
class IKivoraKernel;
}

namespace pagora {

// Raises when a word list of the folder or the user's configuration cannot be read.
kiv::ComPtr<kiv::ISpellChecker> CreateModuleSpellChecker(kiv::IKivoraKernel* kernel);

}  // namespace pagora
