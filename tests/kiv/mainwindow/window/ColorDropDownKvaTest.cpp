// The colour drop-down's size kept in the per-user configuration on kva through the real network
// library: stored by one session, found by the next session of the same user, absent for another
// user.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <QWidget>

#include "../../../QtTestApp.h"
#include "../../../agent/KvaProcess.h"
#include "../../../rtl/KernelDouble.h"
#include "../../KvaSession.h"
#include "kiv/mainwindow/window/Configuration.h"
#include "rtl/gui/dropdowns/DropDownForm.h"
#include "rtl/gui/colors/Kivcolorpicker.h"

namespace kiv {
namespace {

// A kernel whose configurations are the real ones over one session.
class SessionKernel : public test::TKernelDouble {
public:
    explicit SessionKernel(ComPtr<IKivoraSession> s) : session(std::move(s)) {}
    ComPtr<IConfiguration> CreateConfiguration() override {
        return ComPtr<IConfiguration>(new TConfiguration(session));
    }
    ComPtr<IKivoraSession> session;
};

class ColorDropDownKva : public test::KvaSuite {
protected:
    void SetUp() override {
        parent.resize(300, 200);
        parent.show();
    }
    // A drop-down of the user's topic, opened once; resize, when given, sets its size while open.
    std::pair<int, int> OpenOnce(const char* user, const char* password, std::optional<QSize> resize) {
        ComPtr<IKivoraSession> session = Login(user, password);
        EXPECT_TRUE(session);
        if (!session) return {-1, -1};
        std::pair<int, int> stored;
        {
            ComPtr<SessionKernel> kernel(new SessionKernel(session));
            TKIVColorEditPopupMenu menu;
            menu.SetTopic(kernel.Get(), "designer.fill");
            stored = {menu.StoredWidth, menu.StoredHeight};
            QTimer::singleShot(0, &parent, [&] {
                QTRY_VERIFY_WITH_TIMEOUT(!menu.popupForm->FTimer->isActive(), 5000);
                if (resize) menu.Wrapper()->resize(*resize);
                menu.ClosePopup();
            });
            menu.Popup(&parent, QRect(parent.mapToGlobal(QPoint(10, 10)), QSize(80, 20)));
        }
        session->Close();
        return stored;
    }
    QApplication& app = testing::App();
    QWidget parent;
};

TEST_F(ColorDropDownKva, TheSizeSurvivesANewSessionOfTheUserAndIsAbsentForTheOther) {
    EXPECT_EQ(OpenOnce("user", kva::test::kUserPassword, QSize(260, 240)), std::make_pair(213, 213));
    EXPECT_EQ(OpenOnce("user", kva::test::kUserPassword, std::nullopt), std::make_pair(260, 240));
    EXPECT_EQ(OpenOnce("admin", kva::test::kAdminPassword, std::nullopt), std::make_pair(213, 213));
}

}  // namespace
}  // namespace kiv
