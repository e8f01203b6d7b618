// The program kiv.
#include <QApplication>
#include <memory>

#include "kiv/DialogLogin.h"
#include "kiv/KivMain.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    kiv::SetLoginProcedure(std::make_shared<kiv::TDialogLogin>());
    return kiv::MainBlock(argc, argv);
}
