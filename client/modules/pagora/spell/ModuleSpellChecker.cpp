/*
 * Renews the dictionary folder and then builds the spell checker over it. The order matters: the
 * checker's constructor lists the folder and reads its word lists at once, so a file that arrived
 * later would not be picked up by that checker.
 */
#include "modules/pagora/spell/ModuleSpellChecker.h"

#include "modules/pagora/spell/spell_checker.h"
#include "modules/pagora/spell/uHunSpellLib.h"
#include "modules/pagora/spell/uSSpell_dictUD.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/SysLog.h"

namespace pagora {

namespace {

constexpr char kFolder[] = "dictionaries";

void RenewDictionaries(kiv::IKivoraKernel* kernel) {
    try {
        kiv::ComPtr<kiv::IRenewal> renewal = kiv::GetKernelComponent<kiv::IRenewal>(kernel, "renewal");
        if (!renewal) throw kiv::Exception("нет компонента renewal");
        renewal->RenovateFolder(kFolder);
    } catch (const std::exception& e) {
        kiv::Put(kiv::TLogLevel::ERROR, std::string("Document.Обновление словарей:") + e.what());
    }
}

}  // namespace

kiv::ComPtr<kiv::ISpellChecker> CreateModuleSpellChecker(kiv::IKivoraKernel* kernel) {
    RenewDictionaries(kernel);
    // The folder name is appended without a separator, so the program path has to end with one.
    auto checker = kiv::ComPtr<TSpellChecker>(new TSpellChecker(kiv::GetModulePath() + kFolder, HunSpellLib()));
    checker->SetUserDictionary(kiv::ComPtr<TAbstractUserDict>(new TDictUD(kernel)));
    return checker;
}

}  // namespace pagora
