// The start-up step taken once the kernel and the user's configuration exist: the program's own
// skin, and the user's autosave choices handed to the kernel.
#pragma once

#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

// Makes "QUORVEL Look" the application's style. Raises Exception when the style is not there;
// a process without a widget application has no style to change.
void ApplySkin();

// The kernel's application configuration, ApplySkin, then the autosave options from the first
// byte of the topic "use_autosave" (bit 0 forms, bit 1 reports, bit 2 the other designers; all on
// without the topic) handed to the kernel. Errors of the style and of the configuration escape.
void ApplySkinAndAutosaveOptions(IKivoraKernel* kernel);

}  // namespace kiv
