// The wizard "Создание таблиц и форм по наработке": creates on the server, under one build-up node,
// the events table, the source tables with their entry form and the calculated tables, and puts
// their node ids and the calculated tables' field maps into the node's settings.
#pragma once

#include <functional>

#include "modules/buildup/settings/Bp_Types.h"
#include "rtl/intf/kernel/core_intf.h"

namespace buildup {

// Runs the wizard modally for the build-up node `node`. `settings` are the caller's settings of that
// node; the wizard changes their table ids and maps and never saves them (the caller does). Without
// settings the wizard loads its own from the node and saves them itself after creating the events
// or the source tables.
// True when the settings now hold what the wizard created: it ran to the end, or an error ended it
// after it had created or reused nodes (the message it showed names them). The caller then shows
// the settings again and marks them modified. False when the user cancelled before anything was
// created.
bool ExecuteTablesFormsWizard(kiv::IKivoraKernel* kernel, const kiv::TNodeDescriptor& node, TBpParameters* settings);

// What a caller runs as the wizard: ExecuteTablesFormsWizard unless a test says otherwise.
using TTablesFormsWizard =
    std::function<bool(kiv::IKivoraKernel* kernel, const kiv::TNodeDescriptor& node, TBpParameters* settings)>;

}  // namespace buildup
