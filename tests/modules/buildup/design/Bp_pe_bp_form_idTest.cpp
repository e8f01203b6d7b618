// The build-up form editor in a form designer's double: components with their node and form over
// nodes of stored settings, the form picked in the module's own dialog.
#include "modules/buildup/design/Bp_pe_bp_form_id.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "../../../QtTestApp.h"
#include "../DesignerDoubles.h"
#include "../NodeContent.h"
#include "modules/buildup/viewer/Bp_SelectForm.h"
#include "rtl/gui/grids/EventGrid.h"

namespace buildup {
namespace {

using namespace test;

// Drives a property editor that reads and writes one property on two components at once, so a
// value counts as set only when both hold it. Each test puts the nodes and forms into the
// components first and then builds an editor over them. Picking runs a modal dialog, so its answer
// is queued before the click that opens it. Results are read back from the components, from the
// editor's text and image, and from the designer's count of modifications.
constexpr double kPumps = 920, kMotors = 921;

// A build-up component as the form designer inspects it.
class TBuildUpComponent : public QObject {
    Q_OBJECT
    Q_PROPERTY(kiv::TDesignBuildUpNodeID BuildUp MEMBER node)
    Q_PROPERTY(kiv::TDesignBuildUpFormID BuildUpForm MEMBER form)
public:
    kiv::TDesignBuildUpNodeID node;
    kiv::TDesignBuildUpFormID form;
};

class Bp_pe_bp_form_id : public ::testing::Test {
protected:
    void SetUp() override {
        kiv::testing::App();
        world.storage->contents[kPumps] =
            Defaults(Cat({StoredForm(3, "Основная"), StoredForm(5, "Ремонты")}), Item(14, F64(0)));
        world.storage->contents[kMotors] = Defaults(StoredForm(4, "Двигатели"), Item(14, F64(0)));
        // Forms 3 and 5 are stored under this node and form 4 only under the other, so a form
        // number has a name only together with its node.
        first.node = second.node = {kPumps};
    }
    // The editor gets raw pointers to the fixture's components, so it must not outlive the
    // fixture. The order of the two matters: the last test relies on which one comes last.
    kiv::ComPtr<kiv::IPropertyEditor> Editor() {
        kiv::TPropertyEditorEnv env;
        env.objects = {&first, &second};
        env.prop_name = "BuildUpForm";
        env.designer = kiv::ComPtr<kiv::ICommonDesigner>(designer.Get());
        return TBpFormIDPropertyEditorFactory(world.kernel.Get()).CreatePropertyEditor(env);
    }
    // Answers the modal dialog once it shows: the given row with OK, or Cancel when row is 0.
    void AnswerDialog(int32_t row) {
        // The timer fires only when an event loop runs, which here is the dialog's own loop, so
        // this must be called before the click that blocks in it. The row is captured by value
        // because this function has returned by then.
        QTimer::singleShot(0, [row] {
            auto* dialog = qobject_cast<TBpSelectFrm*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            if (row == 0) return dialog->btnCancel->click();
            dialog->GridForm->SetRow(row);
            dialog->btnOk->click();
        });
    }
    static int32_t Image(kiv::IPropertyEditor& editor) {
        kiv::TPropOptions options;
        editor.GetOptions(options);
        // Checked on each read of the image, so the tests compare only the index.
        EXPECT_EQ(options.flags, 256u);
        return options.image_index;
    }

    SettingsWorld world;
    kiv::ComPtr<CountingDesigner> designer{new CountingDesigner};
    TBuildUpComponent first, second;
};

TEST_F(Bp_pe_bp_form_id, TheFormShowsByItsNameInTheComponentsNode) {
    const struct {
        double node;
        int32_t form;
        const char* text;
        int32_t image;
    } cases[] = {
        {kPumps, 5, "Ремонты", 2001},
        {kMotors, 4, "Двигатели", 2001},
        {kMotors, 5, "", 2001},  // the node no longer holds that form
        {kPumps, 0, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        first.node = second.node = {c.node};
        first.form = second.form = {c.form};
        auto editor = Editor();
        EXPECT_EQ(editor->GetValue(), c.text);
        EXPECT_EQ(Image(*editor), c.image);
        EXPECT_FALSE(editor->IsReadOnly());
    }
    // Four editors were built and read by now, and none of that may count as a change to the
    // design.
    EXPECT_EQ(designer->modified, 0);
}

TEST_F(Bp_pe_bp_form_id, APickedFormIsWrittenToEveryComponentAndCancelChangesNothing) {
    first.form = second.form = {3};
    auto editor = Editor();
    EXPECT_EQ(editor->GetValue(), "Основная");

    AnswerDialog(0);
    editor->EditButtonClick();
    EXPECT_EQ(first.form.value, 3);
    EXPECT_EQ(editor->GetValue(), "Основная");
    EXPECT_EQ(designer->modified, 0);

    // Rows count from 1: row 2 is the node's second stored form, number 5.
    AnswerDialog(2);
    editor->EditButtonClick();
    EXPECT_EQ(first.form.value, 5);
    EXPECT_EQ(second.form.value, 5);
    EXPECT_EQ(editor->GetValue(), "Ремонты");
    EXPECT_EQ(Image(*editor), 2001);
    // One pick counts as one modification, although two components were written.
    EXPECT_EQ(designer->modified, 1);

    editor->ClearValue();
    EXPECT_EQ(first.form.value, 0);
    EXPECT_EQ(second.form.value, 0);
    EXPECT_EQ(editor->GetValue(), "");
    EXPECT_EQ(Image(*editor), 0);
    EXPECT_EQ(designer->modified, 2);
}

TEST_F(Bp_pe_bp_form_id, TheDialogOffersTheFormsOfTheLastComponentsNode) {
    // The nodes now differ, so row 1 tells which one filled the dialog: form 4 comes from the
    // second component's node, while the first one's would give 3.
    second.node = {kMotors};
    auto editor = Editor();
    AnswerDialog(1);
    editor->EditButtonClick();
    EXPECT_EQ(first.form.value, 4);
    EXPECT_EQ(second.form.value, 4);
    EXPECT_EQ(editor->GetValue(), "Двигатели");
}

}  // namespace
}  // namespace buildup

#include "Bp_pe_bp_form_idTest.moc"
