#include "kiv/startup/ProcessDefaults.h"

#include <QLocale>
#include <cfenv>
#include <clocale>
#if defined(__x86_64__) || defined(__i386__)
#include <fpu_control.h>
#endif

#include "rtl/tools/system/RegUtils.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

const TQuorvelFormatSettings quorvelFormatSettings;

namespace {

// Every floating-point exception masked, double precision, rounding to nearest.
void MaskFloatingPointExceptions() {
    feclearexcept(FE_ALL_EXCEPT);
    fedisableexcept(FE_ALL_EXCEPT);
    fesetround(FE_TONEAREST);
#if defined(__x86_64__) || defined(__i386__)
    fpu_control_t word = 0x027F;
    _FPU_SETCW(word);
#endif
}

}  // namespace

// Qt draws Cyrillic with any font that holds it, and the narrow texts' code page (1251) is the text
// layer's fixed setting: nothing is left to switch here.
void SetDefaultFontsAndCodePage() {}

// Numbers are converted by the program's own settings above; the C and Qt locales are held to "C"
// so that no conversion of a library follows the user's regional settings either.
void SetDefaultFormatSettings() {
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
}

// Qt's pointing-hand cursor is the system's own.
void UseSystemHandCursor() {}

void InitProcessDefaults() {
    MaskFloatingPointExceptions();
    SetDefaultFontsAndCodePage();
    SetDefaultFormatSettings();
    UseSystemHandCursor();
    // The machine-wide store is read-only for the program; its write fails and the user's follows.
    const std::string folder = GetModulePath();
    StringToRegistry(kInstallKey, "InstallDir", folder, HKEY_LOCAL_MACHINE);
    StringToRegistry(kInstallKey, "InstallDir", folder, HKEY_CURRENT_USER);
}

}  // namespace kiv
