// Windows opened from the designer window find it as the top form and keep their place in its
// configuration (IDialogConfiguration), and they go before the window counts its references.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>

#include "DesignerWindowFixture.h"
#include "kiv/kernel/SpecSymsFormShower.h"
#include "rtl/gui/dialogs/spec_sym_sel_form.h"
#include "rtl/gui/forms/TopLevelForm.h"
#include "rtl/gui/forms/TopLevelFormSDI.h"

namespace pagora::test {
namespace {

// The designer window on its own, or hosted in a frame window as the raw-data window is.
TEST_F(DesignerWindow, TheSpecialSymbolsWindowKeepsItsPlaceInTheWindowsConfigurationAndGoesWithIt) {
    for (const bool hosted : {false, true}) {
        SCOPED_TRACE(hosted ? "in a frame window" : "a window of its own");
        kiv::ComPtr<kiv::TSpecSymsFormShower> shower{new kiv::TSpecSymsFormShower({})};
        kernel->shower = kiv::ComPtr<kiv::ISpecSymsFormShower>(shower.Get());
        auto* form = new TDocumentDesignerForm(nullptr, {kNode, 0, 0});
        form->SetNodeLocked();
        QPointer<kiv::TTopLevelFormWindow> frame;
        if (hosted) {
            frame = new kiv::TTopLevelFormWindow;
            frame->Init(form);
        }
        QWidget* window = form->window();
        window->show();
        QApplication::setActiveWindow(window);
        ASSERT_EQ(kiv::GetTopLevelForm(), form);
        TDocumentCoreActioned& e = form->Workspace()->Editor();
        e.setFocus();
        QApplication::processEvents();
        ASSERT_EQ(shower->LastForm(), window) << "the editor is the inserter of its window";

        const QRect stored(120, 90, 559, 178);
        kernel->config->place = stored;
        const int applied = kernel->config->placesApplied;
        e.UpdateActions();
        ASSERT_TRUE(e.ActionInsertSpecSym->Item()->isEnabled());
        e.ActionInsertSpecSym->Item()->trigger();
        kiv::TSpecSymsForm* symbols = shower->Form();
        ASSERT_NE(symbols, nullptr);
        EXPECT_EQ(kernel->config->placesApplied, applied + 1);
        EXPECT_EQ(symbols->geometry(), stored) << "the place kept in the window's configuration";
        const QRect moved(200, 150, 559, 178);
        symbols->setGeometry(moved);
        symbols->close();
        EXPECT_EQ(kernel->config->place, moved);
        symbols->show();

        // The designer closes while its special symbols are shown; a frame outlives it.
        delete form;
        EXPECT_EQ(shower->Form(), nullptr);
        delete frame.data();
        kernel->shower = nullptr;
    }
}

}  // namespace
}  // namespace pagora::test
