/*
 * Drives the dialog that chooses a table and its name field for each of six directories, over
 * doubles of the kernel, the tree with its picker and the table metadata. The fixture puts the
 * tree and the table factory into the kernel, where the dialog looks them up by name. A test sets
 * the picker's answer, lets a row choose a table, then selects a field and reads the result from
 * Directories. The chosen id leads to the table's metadata, whose columns fill the row's combo
 * box. The picker is shared by all dialogs of a test, so its answer must be set before a choice.
 */
#include "modules/agreement/design/ag_directoriesfrm.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../rtl/KernelDouble.h"
#include "../../../rtl/TableMetadataDouble.h"
#include "../../buildup/DesignerDoubles.h"

namespace agreement {
namespace {

using kiv::ComPtr;
using Frm = TAgreemenTablesDirectoriesFrm;

// Reads the entries in the order shown, so comparing the result checks the order of the columns as
// well as their names.
std::vector<std::string> Items(QComboBox* combo) {
    std::vector<std::string> items;
    for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i).toStdString());
    return items;
}

class DirectoriesFrmTest : public ::testing::Test {
protected:
    void SetUp() override {
        kiv::testing::App();
        // The column ids -1, 11 and 12 differ from the positions 0, 1 and 2, so a dialog that
        // stored the position instead of the id would be caught.
        auto* kinds = new kiv::test::MetadataDouble;
        kinds->id = 501;
        kinds->Add(-1, "Ключ", 2);
        kinds->Add(11, "Наименование", 3);
        kinds->Add(12, "Код", 1);
        // One column, so a list taken over from table 501 differs in length as well as in text.
        auto* types = new kiv::test::MetadataDouble;
        types->id = 502;
        types->Add(7, "Тип", 3);
        // Only these two ids have metadata. A test that needs a table without it picks another
        // number.
        factory->tables = {{501, kinds}, {502, types}};
        // The dialog finds its services by these two names, so a test takes one away by erasing
        // its entry.
        kernel->components["metabase"] = ComPtr<kiv::IUnknown>(static_cast<kiv::ITreeBrowser*>(browser.Get()));
        kernel->components["table_metadata"] = ComPtr<kiv::IUnknown>(static_cast<kiv::ITableFactory*>(factory.Get()));
    }
    ComPtr<kiv::test::TKernelDouble> kernel{new kiv::test::TKernelDouble};
    ComPtr<buildup::test::PickingBrowser> browser{new buildup::test::PickingBrowser};
    ComPtr<kiv::test::FactoryDouble> factory{new kiv::test::FactoryDouble};
};

TEST_F(DirectoriesFrmTest, ShowsItsSixRowsAndButtons) {
    Frm frm(nullptr, kernel.Get());
    EXPECT_EQ(frm.windowTitle().toStdString(), "Справочники таблиц согласования");
    EXPECT_EQ(frm.size(), QSize(554, 211));
    // The size is fixed by the test: a change of the layout has to change it here too.
    const struct {
        const char *label, *edit, *button, *combo;
    } rows[] = {
        {"Справочник видов документов:", "edDocumentsKinds", "btnDocumentsKinds", "cbDocumentKindField"},
        {"Справочник пунктов согласования:", "edTokens", "btnTokens", "cbTokenField"},
        {"Справочник контрагентов:", "edContragents", "btnContragents", "cbContragentNameField"},
        {"Справочник типов пунктов маршрута:", "edRouteNodesTypes", "btnRouteNodesTypes", "cbRouteNodeTypeField"},
        {"Справочник типов дуг маршрута:", "edRouteArcsTypes", "btnRouteArcsTypes", "cbRouteArcTypeField"},
        {"Справочник филиалов:", "edLPUs", "btnLPUs", "cbLPUName"},
    };
    // The labels have no accessor by row, so they are gathered from the whole dialog and looked up
    // by text, whatever their order.
    std::vector<std::string> labels;
    for (QLabel* l : frm.findChildren<QLabel*>()) labels.push_back(l->text().toStdString());
    // The row number indexes the table above, so its order must be that of the dialog's rows.
    for (int r = 0; r < Frm::kRowCount; ++r) {
        EXPECT_NE(std::find(labels.begin(), labels.end(), rows[r].label), labels.end()) << rows[r].label;
        EXPECT_EQ(frm.Edit(r)->objectName().toStdString(), rows[r].edit);
        EXPECT_TRUE(frm.Edit(r)->isReadOnly()) << rows[r].edit;
        EXPECT_EQ(frm.Button(r)->objectName().toStdString(), rows[r].button);
        EXPECT_EQ(frm.Button(r)->text().toStdString(), "...");
        EXPECT_EQ(frm.Combo(r)->objectName().toStdString(), rows[r].combo);
    }
    std::vector<std::string> buttons;
    for (QPushButton* b : frm.findChildren<QPushButton*>())
        if (b->text() != "...") buttons.push_back(b->text().toStdString());
    EXPECT_EQ(buttons, (std::vector<std::string>{"OK", "Отмена"}));
    // The dialog is never shown; click still runs the button's action, and result tells how the
    // dialog was closed. The second click replaces the first outcome.
    frm.findChild<QPushButton*>("btnOK")->click();
    EXPECT_EQ(frm.result(), QDialog::Accepted);
    frm.findChild<QPushButton*>("btnCancel")->click();
    EXPECT_EQ(frm.result(), QDialog::Rejected);
}

TEST_F(DirectoriesFrmTest, EachRowFillsItsOwnDirectoryAndNameField) {
    // Pointers to members name the two fields a row may write, so one loop body can check all six
    // rows.
    const struct {
        int row;
        double TAgreementTablesDirectories::*directory;
        int32_t TAgreementTablesDirectories::*name;
    } cases[] = {
        {Frm::rowDocumentsKinds, &TAgreementTablesDirectories::DocumentsKinds, &TAgreementTablesDirectories::DocumentKindName},
        {Frm::rowTokens, &TAgreementTablesDirectories::Tokens, &TAgreementTablesDirectories::RouteNodeTokenName},
        {Frm::rowContragents, &TAgreementTablesDirectories::Contragents, &TAgreementTablesDirectories::ContragentName},
        {Frm::rowRouteNodesTypes, &TAgreementTablesDirectories::RouteNodesTypes, &TAgreementTablesDirectories::RouteNodeTypeName},
        {Frm::rowRouteArcsTypes, &TAgreementTablesDirectories::RouteArcsTypes, &TAgreementTablesDirectories::RouteArcTypeName},
        {Frm::rowLPUs, &TAgreementTablesDirectories::LPUs, &TAgreementTablesDirectories::LPUName},
    };
    for (const auto& c : cases) {
        // A new dialog for each case starts with empty Directories, which the sums below depend
        // on.
        Frm frm(nullptr, kernel.Get());
        browser->picker->chosen = 501;
        // The picker outlives each dialog, so its record is emptied to count this case's opening
        // alone.
        browser->picker->inits.clear();
        frm.ChooseDirectory(c.row);
        ASSERT_EQ(browser->picker->inits.size(), 1u);
        EXPECT_EQ(browser->picker->inits[0].first, (std::vector<int32_t>{12, 19}));
        EXPECT_EQ(frm.Edit(c.row)->text().toStdString(), "Проекты\\Наработка/Насосы");
        EXPECT_EQ(Items(frm.Combo(c.row)), (std::vector<std::string>{"Ключ", "Наименование", "Код"}));
        // Filling the list must not preselect a column, or the box would show a field that is not
        // stored.
        EXPECT_EQ(frm.Combo(c.row)->currentIndex(), -1) << "no field chosen yet";
        // Position 1 is the second column, whose id is 11; the id is what has to be stored.
        frm.SelectField(c.row, 1);
        const TAgreementTablesDirectories& got = frm.Directories;
        EXPECT_EQ(got.*c.directory, 501) << c.row;
        EXPECT_EQ(got.*c.name, 11) << c.row;
        // No other member moved.
        EXPECT_EQ(got.DocumentsKinds + got.Tokens + got.Contragents + got.RouteNodesTypes + got.RouteArcsTypes + got.LPUs,
                  501);
        // The row's own field is already known to be 11, so a sum of 11 leaves 0 for the other
        // five together. The sum of the directories works the same way with 501.
        EXPECT_EQ(got.DocumentKindName + got.RouteNodeTokenName + got.ContragentName + got.RouteNodeTypeName +
                      got.RouteArcTypeName + got.LPUName,
                  11);
        // Operations has no row in the dialog, so no choice may touch it.
        EXPECT_EQ(got.Operations, 0);
    }
}

TEST_F(DirectoriesFrmTest, AnotherTableReplacesTheFieldsAndForgetsTheNameField) {
    Frm frm(nullptr, kernel.Get());
    browser->picker->chosen = 501;
    // Goes through the button, to show that a click leads to the same choice as ChooseDirectory.
    frm.Button(Frm::rowTokens)->click();
    // Qt sends activated only for a user's pick, not when code changes the index, so the test
    // sends it itself. Position 2 is the column with id 12.
    emit frm.Combo(Frm::rowTokens)->activated(2);
    EXPECT_EQ(frm.Directories.RouteNodeTokenName, 12) << "the user's pick in the combo box";
    browser->picker->chosen = 502;
    frm.ChooseDirectory(Frm::rowTokens);
    EXPECT_EQ(browser->picker->inits.back().second, 501) << "the picker starts on the row's table";
    EXPECT_EQ(Items(frm.Combo(Frm::rowTokens)), std::vector<std::string>{"Тип"});
    EXPECT_EQ(frm.Directories.Tokens, 502);
    // Id 12 belongs to a column of table 501 and means nothing in 502, so it must go back to 0
    // along with the change of table.
    EXPECT_EQ(frm.Directories.RouteNodeTokenName, 0);
    frm.SelectField(Frm::rowTokens, 5);  // beyond the list: nothing
    EXPECT_EQ(frm.Directories.RouteNodeTokenName, 0);
}

TEST_F(DirectoriesFrmTest, ACancelledPickerLeavesTheRowAsItWas) {
    Frm frm(nullptr, kernel.Get());
    browser->picker->chosen = 501;
    frm.ChooseDirectory(Frm::rowContragents);
    frm.SelectField(Frm::rowContragents, 1);
    browser->picker->confirm = false;
    // With the answer also set to 0, a dialog that ignored the cancelling would overwrite 501 and
    // fail the checks below.
    browser->picker->chosen = 0;
    frm.ChooseDirectory(Frm::rowContragents);
    EXPECT_EQ(frm.Directories.Contragents, 501);
    EXPECT_EQ(frm.Directories.ContragentName, 11);
    EXPECT_EQ(frm.Edit(Frm::rowContragents)->text().toStdString(), "Проекты\\Наработка/Насосы");
    EXPECT_EQ(frm.Combo(Frm::rowContragents)->count(), 3);
}

TEST_F(DirectoriesFrmTest, ATableWithoutMetadataRaisesAndKeepsTheFieldList) {
    Frm frm(nullptr, kernel.Get());
    browser->picker->chosen = 501;
    frm.ChooseDirectory(Frm::rowLPUs);
    // Sixteen digits, still below 2 to the power 53, so a double holds it exactly. The message
    // must print them all, without an exponent or rounding.
    browser->picker->chosen = 1000000000000017.0;
    try {
        frm.ChooseDirectory(Frm::rowLPUs);
        ADD_FAILURE() << "no error";
    } catch (const kiv::Exception& e) {
        EXPECT_STREQ(e.what(), "Не удалось получить метаданные таблицы 1000000000000017");
    }
    // The three columns of table 501 are still listed, so the old list may be cleared only once
    // the new metadata has been obtained.
    EXPECT_EQ(frm.Combo(Frm::rowLPUs)->count(), 3);
}

TEST_F(DirectoriesFrmTest, WithoutTheTreeOrItsPickerOrTheTablesItFailsLoudly) {
    // The missing table factory does not stop the dialog from being made; it shows when a table is
    // chosen.
    kernel->components.erase("table_metadata");
    {
        Frm frm(nullptr, kernel.Get());
        EXPECT_THROW(frm.ChooseDirectory(Frm::rowTokens), kiv::Exception);
    }
    kernel->components.erase("metabase");
    // The tree, by contrast, is needed at once: the constructor itself throws.
    EXPECT_THROW(Frm(nullptr, kernel.Get()), kiv::Exception);
}

}  // namespace
}  // namespace agreement
