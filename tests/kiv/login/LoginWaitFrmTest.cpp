#include "kiv/login/LoginWaitFrm.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "../../QtTestApp.h"
#include "../../support/LayoutFit.h"

namespace kiv {
namespace {

TEST(LoginWaitFrm, TheLabelNamesWhatIsGivenThenTheState) {
    testing::App();
    struct Case {
        std::string server, database, user, state;
        const char* label;
    };
    const Case cases[] = {
        {"srv:5001", "sales", "Иванов", "Установка соединения",
         "Сервер: srv:5001\nБаза данных: sales\nПользователь: Иванов\n\nУстановка соединения"},
        {"srv:5001", "", "Иванов", "Аутентификация", "Сервер: srv:5001\nПользователь: Иванов\n\nАутентификация"},
        {"", "", "", "Аутентификация", "\nАутентификация"},
    };
    for (const Case& c : cases) {
        TLoginWaitFrm form(c.server, c.database, c.user);
        form.SetInfo(c.state);
        EXPECT_EQ(form.Info()->text().toStdString(), c.label);
    }
}

TEST(LoginWaitFrm, NewNamesShowAtTheNextInfo) {
    testing::App();
    TLoginWaitFrm form("a", "b", "c");
    form.SetInfo("x");
    form.UpdateLoginInfo("srv", "", "u");
    EXPECT_EQ(form.Info()->text().toStdString(), "Сервер: a\nБаза данных: b\nПользователь: c\n\nx");
    form.SetInfo("y");
    EXPECT_EQ(form.Info()->text().toStdString(), "Сервер: srv\nПользователь: u\n\ny");
}

TEST(LoginWaitFrm, AToolWindowOfFixedSizeWhoseCloseButtonCancels) {
    testing::App().setApplicationDisplayName("Quorvel platform");
    TLoginWaitFrm form("s", "d", "u");
    EXPECT_EQ(form.windowTitle(), "Quorvel platform");
    EXPECT_EQ(form.size(), QSize(264, 81));
    EXPECT_TRUE(form.windowFlags() & Qt::Tool);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form.Info()->wordWrap());
    EXPECT_EQ(form.Info()->font().pixelSize(), 13);
    EXPECT_EQ(form.Info()->alignment(), Qt::AlignCenter);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_FALSE(form.CancelRequested());
    EXPECT_TRUE(form.close());
    EXPECT_TRUE(form.CancelRequested());
    EXPECT_TRUE(form.isHidden());
}

TEST(LoginWaitFrm, LayoutFitsItsCaptions) {
    testing::App();
    const auto clipped = test::ClippedAtBothFonts([] {
        auto form = std::make_unique<TLoginWaitFrm>("server", "database", "user");
        form->SetInfo("Соединение с сервером");
        return form;
    });
    EXPECT_TRUE(clipped.empty()) << clipped.front();
}

}  // namespace
}  // namespace kiv
