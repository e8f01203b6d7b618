// The build-up node editor in a form designer's double: components with their node and form, the
// metadata tree's node service and picker.
#include "modules/buildup/design/Bp_pe_bp_id.h"

#include <gtest/gtest.h>

#include <map>

#include "../../../rtl/KernelDouble.h"
#include "../../../support/NullTreeBrowserOperations.h"
#include "../../../support/NullTreeOperations.h"
#include "../DesignerDoubles.h"

namespace buildup {
namespace {

using test::CountingDesigner;
using test::PickerDouble;

// A build-up component as the form designer inspects it.
class TBuildUpComponent : public QObject {
    Q_OBJECT
    Q_PROPERTY(kiv::TDesignBuildUpNodeID BuildUp MEMBER node)
    Q_PROPERTY(kiv::TDesignBuildUpFormID BuildUpForm MEMBER form)
public:
    kiv::TDesignBuildUpNodeID node;
    kiv::TDesignBuildUpFormID form;
};

// "metabase": the node service and the tree browser with its picker.
class MetabaseDouble : public kivtest::NullTreeBrowserOperations<kivtest::NullTreeOperations<
                           kiv::TImplements<kiv::TInterfacedObject, kiv::ITreeManipulator, kiv::ITreeBrowser>>> {
public:
    std::map<double, std::pair<std::string, std::string>> nodes;  // text, path
    kiv::ComPtr<PickerDouble> picker{new PickerDouble};
    // An id missing from the map returns false and leaves the info untouched, which is how a test
    // plays a node that was deleted.
    bool GetNodeInfo(double id, kiv::TKivNodeInfo& info, kiv::tmOptions) override {
        auto it = nodes.find(id);
        if (it == nodes.end()) return false;
        info.Text = it->second.first;
        info.NodePath = it->second.second;
        return true;
    }
    // Every call hands out the same picker, so a test can set its answer beforehand and afterwards
    // read what it was opened with.
    kiv::ComPtr<kiv::INodeSelector> GetNodeSelector() override { return kiv::ComPtr<kiv::INodeSelector>(picker.Get()); }
    bool ShowNode(double, bool) override { return false; }
};

struct FormWorld {
    kiv::ComPtr<kiv::test::TKernelDouble> kernel = kiv::test::MakeKernelDouble();
    kiv::ComPtr<MetabaseDouble> metabase{new MetabaseDouble};
    kiv::ComPtr<CountingDesigner> designer{new CountingDesigner};
    TBuildUpComponent first, second;

    FormWorld() {
        // The double implements two interfaces, so the cast names the one through which it is
        // stored as IUnknown.
        kernel->components["metabase"] =
            kiv::ComPtr<kiv::IUnknown>(static_cast<kiv::ITreeManipulator*>(metabase.Get()));
        metabase->nodes[100] = {"Наработка насосов", "Проекты"};
        metabase->nodes[200] = {"Наработка двигателей", "Проекты"};
        // Any form other than 0 would do: it makes a reset to 0 visible.
        first.form = second.form = {7};
    }
    // Call it after the nodes are set and the kernel's components are arranged, since creating the
    // editor already initialises the picker. The components are passed by address and must outlive
    // the editor.
    kiv::ComPtr<kiv::IPropertyEditor> Editor() {
        kiv::TPropertyEditorEnv env;
        env.objects = {&first, &second};
        env.prop_name = "BuildUp";
        env.designer = kiv::ComPtr<kiv::ICommonDesigner>(designer.Get());
        return TBpIDPropertyEditorFactory(kernel.Get()).CreatePropertyEditor(env);
    }
};

// Also checks the flags on each call, so callers need to compare only the image index.
int32_t Image(kiv::IPropertyEditor& editor) {
    kiv::TPropOptions options;
    editor.GetOptions(options);
    EXPECT_EQ(options.flags, 256u);
    return options.image_index;
}

// A shared node shows as its text, two spaces and the path with the text appended: node 100 gives
// "Наработка насосов  (Проекты/Наработка насосов)". Differing nodes, an unknown node and 0 all
// give an empty text and image 0, but the editor stays writable.
TEST(Bp_pe_bp_id, TheComponentsNodeShowsOnlyWhenAllHoldIt) {
    struct Case {
        double first, second;
        const char* text;
        int32_t image;
    };
    const Case cases[] = {
        {100, 100, "Наработка насосов  (Проекты/Наработка насосов)", 2001},
        {100, 200, "", 0},
        {300, 300, "", 0},  // a node the tree no longer has
        {0, 0, "", 0},
    };
    for (const Case& c : cases) {
        // A fresh world for each case keeps picker and designer state from leaking into the next.
        FormWorld w;
        w.first.node = {c.first};
        w.second.node = {c.second};
        auto editor = w.Editor();
        EXPECT_EQ(editor->GetValue(), c.text) << c.first << " " << c.second;
        EXPECT_EQ(Image(*editor), c.image);
        EXPECT_FALSE(editor->IsReadOnly());
    }
}

TEST(Bp_pe_bp_id, AnotherNodeOrNoneResetsTheFormOfEveryComponent) {
    FormWorld w;
    w.first.node = {100};
    w.second.node = {200};
    auto editor = w.Editor();
    ASSERT_FALSE(w.metabase->picker->inits.empty());
    // The components hold 100 and 200, so there is no common node and the picker starts at 0.
    EXPECT_EQ(w.metabase->picker->inits.front(), (std::pair<std::vector<int32_t>, double>{{17}, 0}));
    // The second component already holds 200, yet its form must go from 7 to 0 as well: the reset
    // follows the pick, not a comparison with each component's old node.
    w.metabase->picker->chosen = 200;
    editor->EditButtonClick();
    EXPECT_EQ(w.first.node.value, 200);
    EXPECT_EQ(w.second.node.value, 200);
    EXPECT_EQ(w.first.form.value, 0);
    EXPECT_EQ(w.second.form.value, 0);
    // The node map has another text for 200, so the text shown after a pick is not the one the
    // node service would give.
    EXPECT_EQ(editor->GetValue(), "Насосы  (Проекты\\Наработка)");
    EXPECT_EQ(Image(*editor), 2001);
    // Two nodes and two forms were written, but the designer is told once.
    EXPECT_EQ(w.designer->modified, 1);

    // Reopened, the picker starts at the chosen node.
    w.metabase->picker->confirm = false;
    // The picker now reports no confirmation, so this click may only open it; the modification
    // count below stays at 1.
    editor->EditButtonClick();
    EXPECT_EQ(w.metabase->picker->inits.back(), (std::pair<std::vector<int32_t>, double>{{17}, 200}));
    EXPECT_EQ(w.metabase->picker->homes.back(), 200);
    EXPECT_EQ(w.designer->modified, 1);

    // The pick has already zeroed the forms, so they are set again to show that clearing the node
    // resets them too.
    w.first.form = w.second.form = {5};
    editor->ClearValue();
    EXPECT_EQ(w.first.node.value, 0);
    EXPECT_EQ(w.second.node.value, 0);
    EXPECT_EQ(w.first.form.value, 0);
    EXPECT_EQ(w.second.form.value, 0);
    EXPECT_EQ(editor->GetValue(), "");
    EXPECT_EQ(w.designer->modified, 2);
}

TEST(Bp_pe_bp_id, WithoutTheTreeReadOnlyAndToldOnce) {
    FormWorld w;
    // Removed before the editor is created, so the editor never has a tree to work with.
    w.kernel->components.erase("metabase");
    w.first.node = w.second.node = {100};
    auto editor = w.Editor();
    EXPECT_TRUE(editor->IsReadOnly());
    EXPECT_EQ(editor->GetValue(), "");
    // The first click reports the missing tree by throwing; the second on the same editor is
    // silent, so the user is not told again.
    EXPECT_THROW(editor->EditButtonClick(), kiv::Exception);
    EXPECT_NO_THROW(editor->EditButtonClick());
    // Neither click may touch the stored node, even though the editor cannot show its text.
    EXPECT_EQ(w.first.node.value, 100);
    EXPECT_EQ(w.designer->modified, 0);
}

}  // namespace
}  // namespace buildup

#include "Bp_pe_bp_idTest.moc"
