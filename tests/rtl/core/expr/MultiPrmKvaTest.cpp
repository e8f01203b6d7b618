// The value-list window against kva's demo database through the real network library, logged in
// as "user": display values of currency references (table 101 field 6 → 301, shown by its NAME) and
// of the currencies' own rows, and the possible values of a field listed by the program's
// "avaluable_values" stand-in from kva's distinct values.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>

#include "../../../kiv/KvaSession.h"
#include "../../TableMetadataDouble.h"
#include "../params/ParamsDoubles.h"
#include "EditorFakes.h"
#include "MultiPrmFakes.h"
#include "rtl/core/expr/MultiPrm.h"
#include "rtl/core/params/param_list.h"
#include "rtl/standins/AvaluableValues.h"
#include "rtl/standins/FormatManager.h"

namespace kiv {
namespace {

// Ids of the orders table, whose field 6 refers to currencies, and of the currencies table itself.
constexpr double kOrders = 101, kCurrencies = 301;

// Joins a live session with doubles: field descriptions and data come from the server, while the
// metadata objects, the tree and the other components are registered in the kernel by SetUp.
class ValueListAgainstKva : public test::KvaSuite {
protected:
    void SetUp() override {
        testing::App();
        kernel->session = Login("user", kva::test::kUserPassword);
        // A failed login stops here, and googletest then skips the test body.
        ASSERT_TRUE(kernel->session);
        TParametersList list(nullptr, ComPtr<IKivoraKernel>(kernel.Get()));
        for (double table : {kOrders, kCurrencies}) {
            auto* metadata = new test::MetadataDouble;
            metadata->id = table;
            // Copies the server's field descriptions into the double, keyed by field id. This
            // needs the session, so it comes after the login.
            for (const TFieldDescriptor& f : list.LoadTablesInfo(table).Fields) metadata->fields[f.ID] = f;
            factory->tables[table] = metadata;
        }
        kernel->components["table_metadata"] = ComPtr<IUnknown>(static_cast<ITableFactory*>(factory.Get()));
        kernel->components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeBrowser*>(tree.Get()));
        kernel->components["format_manager"] = ComPtr<IUnknown>(CreateStandInFormatManager().Get());
        kernel->components["avaluable_values"] = ComPtr<IUnknown>(CreateStandInValuesSelector(kernel.Get()).Get());
    }
    void TearDown() override {
        // TearDown also runs after a failed login, when there is no session to close.
        if (kernel->session) kernel->session->Close();
    }
    // What the list shows for the rows of value over the association.
    QStringList Shown(int32_t type, const TTableFieldPath& association, QVariant value) {
        TMultiParamEditor editor;
        editor.Init(type, 0, {}, association, 0, kernel.Get());
        QStringList shown;
        // Has to be scheduled before InputEx, which blocks until the window closes. The script
        // only reads the cells; WhenShown then cancels the window.
        test::WhenShown(&editor, [&] {
            for (int row = 0; row < static_cast<int>(editor.Rows().size()); ++row) shown << editor.CellText(row);
        });
        QVariantList all;
        editor.InputEx({100, 100, 300, 120}, value, all);
        return shown;
    }

    ComPtr<test::KernelOverSession> kernel{new test::KernelOverSession};
    ComPtr<test::FactoryDouble> factory{new test::FactoryDouble};
    ComPtr<test::TTreeBrowserDouble> tree{new test::TTreeBrowserDouble};
};

TEST_F(ValueListAgainstKva, ReferencesAndKeysShowTheirRecordsTexts) {
    EXPECT_EQ(Shown(6, {{kOrders, 6}}, QVariantList{1.0, 2.0, 3.0}),
              (QStringList{"Российский рубль", "Доллар США", "Евро"}));
    // The keys are out of order on purpose: 3, 1, 2 must give EUR, RUB, USD, so the rows follow
    // the value and not the ids. The null in the next case shows as "<...>".
    EXPECT_EQ(Shown(-1, {{kCurrencies, -1}}, QVariantList{3.0, 1.0, 2.0}), (QStringList{"EUR", "RUB", "USD"}));
    EXPECT_EQ(Shown(6, {{kOrders, 6}}, QVariantList{2.0, VarNull()}), (QStringList{"Доллар США", "<...>"}));
}

TEST_F(ValueListAgainstKva, PossibleValuesListTheFieldsDistinctValues) {
    TMultiParamEditor editor;
    editor.Init(3, 0, {}, {{kCurrencies, 1}}, 0, kernel.Get());
    int offered = 0;
    bool rubTicked = false;
    std::vector<std::string> rows;
    test::WhenShown(&editor, [&] {
        // The stand-in's check list: RUB ticked as the current value, USD ticked by the user.
        QTimer::singleShot(0, [&] {
            // The dialog is created inside the triggered action, so the test has no pointer to it
            // and looks among the top-level windows.
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<TAvaluableValuesDialog*>(w);
                if (!dialog || !dialog->isVisible()) continue;
                offered = dialog->Values()->count();
                for (int i = 0; i < offered; ++i) {
                    QListWidgetItem* item = dialog->Values()->item(i);
                    if (item->text() == "RUB") rubTicked = item->checkState() == Qt::Checked;
                    if (item->text() == "USD") item->setCheckState(Qt::Checked);
                }
                dialog->accept();
            }
        });
        // Returns only after the timer above has accepted the check list, so the timer must be set
        // first and the rows read next already hold the choice.
        editor.action_values->trigger();
        for (const TOptionalVariant& r : editor.Rows()) rows.push_back(r.value.toString().toStdString());
        editor.btnOk->click();
    });
    QVariant value = QString("RUB");
    QVariantList all;
    EXPECT_TRUE(editor.InputEx({100, 100, 300, 120}, value, all));
    // The number of distinct values in field 1 of the currencies, counted in the check list before
    // it is accepted.
    EXPECT_EQ(offered, 20);
    EXPECT_TRUE(rubTicked);
    // The value already present stays first and the newly ticked one follows it.
    EXPECT_EQ(rows, (std::vector<std::string>{"RUB", "USD"}));
}

}  // namespace
}  // namespace kiv
