// The automation-server registration file: its exact bytes, the name it is saved under, and the
// dialog's checks in their order, its class id form and its Escape key.
#include "kiv/startup/ApregFile.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "../../QtTestApp.h"
#include "../../support/ScratchFolders.h"
#include "kiv/startup/cvar.h"
#include "rtl/gui/forms/AppUi.h"

namespace kiv {
namespace {

TEST(ApregFile, EightLinesInCodePage1251) {
    const std::string text =
        ApregFileText("srv:5001", "БД1", "ivanov", ApregProgId("Report"), "{2F0E1C44-7D1B-4B7E-9C51-0A3E5D6F7A81}");
    // The letters БД become the bytes C1 C4. The literal is broken before the 1 because a hex
    // escape takes in each hex digit that follows it, so the 1 would become part of the escape.
    EXPECT_EQ(text,
              "[server]\r\nname=\"srv:5001\"\r\n[database]\r\nname=\"\xC1\xC4"
              "1\"\r\nuser=\"ivanov\"\r\n[automation]\r\nprogid=\"Report.Application\"\r\n"
              "classid=\"{2F0E1C44-7D1B-4B7E-9C51-0A3E5D6F7A81}\"\r\n");
    // Values stand as typed, quotes and all.
    EXPECT_NE(ApregFileText("a \"b\"", "", "", "", "").find("name=\"a \"b\"\"\r\n"), std::string::npos);
}

TEST(ApregFile, NamesAndProgIds) {
    const struct {
        const char* chosen;
        const char* saved;
    } names[] = {{"reg", "reg.apreg"}, {"reg.apreg", "reg.apreg"}, {"reg.APREG", "reg.APREG.apreg"}, {"", ".apreg"}};
    // Only a lower-case .apreg counts as an extension already there: reg.APREG gets a second one,
    // and an empty name becomes the extension alone.
    for (const auto& n : names) EXPECT_EQ(ApregFileName(n.chosen), n.saved);
    EXPECT_EQ(ApregProgId("Report"), "Report.Application");
    EXPECT_EQ(ApregProgId("Report.Application"), "Report.Application.Application");
}

// Gives the dialog a connection through the global variables and collects the messages of
// exceptions that its button handlers let out.
class RegisterForm : public ::testing::Test {
protected:
    void SetUp() override {
        testing::App();
        server.name.strVal = "srv";
        database.name.strVal = "main";
        database.user.strVal = "ivanov";
        AppUi::SetApplicationExceptionHandler([this](const std::exception_ptr& e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                errors.push_back(x.what());
            }
        });
    }
    void TearDown() override {
        // The handler captures this fixture and the variables are global, so both are undone
        // before the next test.
        AppUi::SetApplicationExceptionHandler(nullptr);
        for (cvar_t* v : {&server.name, &database.name, &database.user}) v->strVal.clear();
    }
    std::vector<std::string> errors;
    test::ScratchFolder scratch;
};

TEST_F(RegisterForm, TakesTheConnectionOfTheConfiguration) {
    TRegisterAutomationServerForm form;
    EXPECT_EQ(form.windowTitle(), "Зарегистрировать автоматный объект");
    EXPECT_EQ(form.edHost->text(), "srv");
    EXPECT_EQ(form.edDatabase->text(), "main");
    EXPECT_EQ(form.edLogin->text(), "ivanov");
    form.btnGuidGen->click();
    const QString guid = form.edGuid->text();
    // 32 hex digits, 4 hyphens and 2 braces make 38.
    EXPECT_EQ(guid.size(), 38);
    EXPECT_TRUE(guid.startsWith('{') && guid.endsWith('}'));
    EXPECT_EQ(guid, guid.toUpper());
    form.btnGuidGen->click();
    EXPECT_NE(form.edGuid->text(), guid);
}

TEST_F(RegisterForm, ChecksInOrderAndWritesTheFile) {
    // The first case fails several checks at once and only the name is reported. The class id must
    // have its braces but may be in lower case. The case that succeeds stands last, because the
    // file it writes would break the check of the others that no file exists.
    const struct {
        const char *name, *guid, *login, *host, *database;
        std::string error;  // empty: written
    } cases[] = {
        {"", "bad", "", "", "", "Не заполнено поле: Имя объекта:"},
        {"Report", "", "", "", "", "'' is not a valid GUID value"},
        {"Report", "2F0E1C44-7D1B-4B7E-9C51-0A3E5D6F7A81", "", "", "",
         "'2F0E1C44-7D1B-4B7E-9C51-0A3E5D6F7A81' is not a valid GUID value"},
        {"Report", "{2f0e1c44-7d1b-4b7e-9c51-0a3e5d6f7a81}", "", "", "", "Не заполнено поле: Логин:"},
        {"Report", "{2f0e1c44-7d1b-4b7e-9c51-0a3e5d6f7a81}", "u", "", "", "Не заполнено поле: Сервер:"},
        {"Report", "{2f0e1c44-7d1b-4b7e-9c51-0a3e5d6f7a81}", "u", "h", "", "Не заполнено поле: БД:"},
        {"Report", "{2f0e1c44-7d1b-4b7e-9c51-0a3e5d6f7a81}", "u", "h", "d", ""},
    };
    for (const auto& c : cases) {
        TRegisterAutomationServerForm form;
        int asked = 0;
        // Answers in place of the save dialog. The count shows that a name is asked for only once
        // the checks have passed.
        form.askFileName = [&](std::string& name) {
            ++asked;
            name = scratch.Path("reg.APREG");
            return true;
        };
        form.edProgId->setText(c.name);
        form.edGuid->setText(c.guid);
        form.edLogin->setText(c.login);
        form.edHost->setText(c.host);
        form.edDatabase->setText(c.database);
        form.show();
        // The fixture's list lives through the whole loop, so it is emptied before each click.
        errors.clear();
        form.btnOk->click();
        EXPECT_EQ(errors, c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error});
        EXPECT_EQ(asked, c.error.empty() ? 1 : 0) << c.error;
        EXPECT_EQ(form.isVisible(), !c.error.empty()) << c.error;
        EXPECT_EQ(std::filesystem::exists(scratch.Path("reg.APREG.apreg")), c.error.empty()) << c.error;
    }
    // Read as binary so that the CR LF pairs are compared as they stand. The class id typed in
    // lower case is expected in upper case.
    std::ifstream in(scratch.Path("reg.APREG.apreg"), std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(written, ApregFileText("h", "d", "u", "Report.Application", "{2F0E1C44-7D1B-4B7E-9C51-0A3E5D6F7A81}"));
}

TEST_F(RegisterForm, CancelledSaveAndUnwritableFilesKeepTheDialog) {
    TRegisterAutomationServerForm form;
    // Login, host and database keep the values from SetUp, so the checks pass and the question for
    // a file name is reached.
    form.edProgId->setText("Report");
    form.btnGuidGen->click();
    form.show();
    form.askFileName = [](std::string&) { return false; };
    form.btnOk->click();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(errors.empty());
    form.askFileName = [&](std::string& name) {
        // No folder named missing was made, so the file cannot be opened. The error has to name
        // the path with the extension already added.
        name = scratch.Path("missing/reg");
        return true;
    };
    form.btnOk->click();
    EXPECT_TRUE(form.isVisible());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(scratch.Path("missing/reg.apreg")), std::string::npos) << errors[0];
}

TEST_F(RegisterForm, EscapeWithoutModifiersCloses) {
    const struct {
        Qt::KeyboardModifiers modifiers;
        bool closes;
    } cases[] = {{Qt::NoModifier, true}, {Qt::ShiftModifier, false}, {Qt::ControlModifier, false}};
    for (const auto& c : cases) {
        TRegisterAutomationServerForm form;
        form.show();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, c.modifiers);
        // sendEvent delivers the key before it returns, so the visibility can be checked right
        // after it.
        QApplication::sendEvent(&form, &key);
        EXPECT_EQ(form.isVisible(), !c.closes) << c.modifiers;
        // A QDialog starts with result 0, which is Rejected, so this holds for the dialogs that
        // stay open too.
        EXPECT_EQ(form.result(), QDialog::Rejected);
    }
}

}  // namespace
}  // namespace kiv
