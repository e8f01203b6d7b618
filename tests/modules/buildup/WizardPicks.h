// Picks the tables-and-forms wizard's database and its three directories through the picker that
// its tree browser hands out, as the user would with the four "..." buttons.
#pragma once

#include <utility>

#include "DesignerDoubles.h"
#include "modules/buildup/design/bp_tables_forms_create_wizard.h"

namespace buildup::test {

inline void PickWizardNodes(TBpTablesFormsWizardForm& w, PickerDouble& picker, double database, double events,
                            double repair, double stopCause) {
    for (const auto& [button, id] : {std::pair{w.btnChoiseDataBase, database}, {w.btnChoiseDirEvents, events},
                                     {w.btnChoiseDirRepair, repair}, {w.btnChoiseDirStopCause, stopCause}}) {
        picker.chosen = id;
        button->click();
    }
}

}  // namespace buildup::test
