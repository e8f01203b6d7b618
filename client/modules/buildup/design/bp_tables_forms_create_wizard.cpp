#include "modules/buildup/design/bp_tables_forms_create_wizard.h"

#include "rtl/tools/errors/Bugs.h"

namespace buildup {

bool ExecuteTablesFormsWizard(kiv::IKivoraKernel*, const kiv::TNodeDescriptor&, TBpParameters*) {
    throw kiv::Exception("The tables-and-forms wizard is not built yet");
}

}  // namespace buildup
