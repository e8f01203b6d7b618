// The batch run: one command of one metadata-tree node, found by the node's identifier, run without
// any user interface, optionally guarded by the hang watchdog. Every failure goes to the client log.
#pragma once

#include <cstdint>
#include <string>

#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

// "Batch failed whith error: " + text.
void BatchErrorText(const std::string& text, std::string& message);
// The minutes of a "--killtimeout" value: digits followed by "h" (hours) or "m" (minutes). Raises
// the unit message for any other last character, the conversion error for the digits, and a text
// naming the limit above kMaxKillTimeoutMinutes.
int32_t KillTimeoutMinutes(const std::string& value);
// The batch entry of the start-up: "batch start", RunBatch, "batch end"; whatever RunBatch raises
// is logged through BatchErrorText.
void Batch(IKivoraKernel* kernel);
// The batch run proper; raises what its steps raise.
void RunBatch(IKivoraKernel* kernel);

}  // namespace kiv
