/*
 * Sets the widget style first and hands the autosave switches to the kernel only after that, so an
 * exception from ApplySkin leaves the kernel's options untouched.
 */
#include "kiv/startup/StartSkin.h"

#include <QApplication>

#include "rtl/gui/style/KivStyle.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {

void ApplySkin() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return;
    if (!SelectKivStyle(*app, TKivSkin::Name)) throw Exception(std::string("Скин не найден: ") + TKivSkin::Name);
}

void ApplySkinAndAutosaveOptions(IKivoraKernel* kernel) {
    const ComPtr<IConfiguration> config = kernel->AppConfig();
    if (!config) throw Exception("ApplySkinAndAutosaveOptions: the application configuration is not there");
    ApplySkin();
    TAutoSaveOptions options{true, true, true};
    if (const std::vector<uint8_t> topic = config->GetTopic("use_autosave"); !topic.empty()) {
        // Only the first byte counts: 5 (binary 101) turns Forms and Other on and Reports off.
        options.Forms = (topic[0] & 1) != 0;
        options.Reports = (topic[0] & 2) != 0;
        options.Other = (topic[0] & 4) != 0;
    }
    kernel->SetAutosaveOptions(options);
}

}  // namespace kiv
