// The program kiv.
#include <QApplication>
#include <memory>

#include "kiv/KivMain.h"
#include "kiv/login/LoginProcedure.h"

int main(int argc, char** argv) {
    // Has to exist before any widget is made, and it outlives the MainBlock call.
    QApplication application(argc, argv);
    kiv::SetLoginProcedure(std::make_shared<kiv::TLoginConnectProcedure>());
    return kiv::MainBlock(argc, argv);
}
