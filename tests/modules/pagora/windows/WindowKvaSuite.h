// The module's windows against kva: the window a client's module opens with a node command, and
// the answer given to the next task dialog (the lock question), as the user gives it.
#pragma once

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <set>
#include <string>

#include "../model/TreeClient.h"
#include "modules/pagora/HelpModule.h"

namespace pagora::test {

class TWindowKvaSuite : public TDocumentsKvaSuite {
protected:
    // The window of class Form the client's module opens for the node with the edit command (the
    // first not seen before, and accepted); nil when none.
    template <class Form, class Accept>
    static Form* Edit(TClient& client, THelpModule& module, double node, int32_t type, Accept accept) {
        kiv::QuorvelKernel = kiv::ComPtr<kiv::IKivoraKernel>(client.kernel.Get());
        kiv::TNodeDescriptor d;
        d.NodeID = node;
        d.NodeType = type;
        kiv::ComPtr<kiv::IError> error = module.Invoke(kEditCommand, d, {}, 0);
        EXPECT_EQ(error ? std::string(error->GetMessage()) : std::string(), "");
        for (QWidget* w : QApplication::allWidgets())
            if (auto* form = qobject_cast<Form*>(w); form && accept(*form) && !opened_.contains(form)) {
                opened_.insert(form);
                return form;
            }
        return nullptr;
    }
    // Presses the button of the next task dialog (the lock question).
    static void PressInNextTaskDialog(const QString& button) {
        QTimer::singleShot(10, [button] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->objectName() != "TaskDialog" || !w->isVisible()) continue;
                for (QPushButton* b : w->findChildren<QPushButton*>())
                    if (b->text() == button) return b->click();
            }
            PressInNextTaskDialog(button);
        });
    }

private:
    static inline std::set<QObject*> opened_;
};

}  // namespace pagora::test
