// The node-command editor on a hyperlink's object, alone and in the stand-in inspector: the commands
// of the linked node, read again when the link's node changes, the pick writing the command and
// telling the designer.
#include "modules/pagora/inspect/pe_node_actions.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <map>
#include <memory>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../rtl/KernelDouble.h"
#include "../../../support/PropertyEditorDoubles.h"
#include "../../../support/NullTreeOperations.h"
#include "modules/pagora/inspect/dd_text_inspected.h"
#include "rtl/standins/ObjectInspector.h"

namespace pagora::test {
namespace {

// Drives the command editor of a hyperlink's node and checks what ends up in the link. The fixture
// puts a fake tree into the kernel under "metabase"; it answers with canned commands and writes
// down the ids it was asked for. The link starts on node 10 with command 5, and the tests then
// move it to another node, update, and compare the list, the selected position and the stored
// command. One test calls the editor's interfaces directly, the other goes through the inspector's
// combo box. The counting designer shows which steps mark the window as modified.
class TTree : public kivtest::NullTreeOperations<kiv::TImplements<kiv::TInterfacedObject, kiv::ITreeManipulator>> {
public:
    std::map<double, kiv::TKivNodeActionArray> actions;
    std::vector<double> asked;
    kiv::TKivNodeActionArray GetNodeActions(double id) override {
        asked.push_back(id);
        // An id with no entry gets an empty list here, because operator[] inserts one; a test need
        // not register a node that has no commands.
        return actions[id];
    }
};

class NodeActions : public ::testing::Test {
protected:
    void SetUp() override {
        kiv::testing::App();
        kernel->components["metabase"] = kiv::ComPtr<kiv::IUnknown>(static_cast<kiv::ITreeManipulator*>(tree.Get()));
        // Command 5 sits at position 1 of node 10 and does not occur in node 20. Moving the link
        // from 10 to 20 therefore leaves a stored command that the new list cannot match.
        tree->actions[10] = {{1, "pagora", "Открыть"}, {5, "pagora", "Редактировать"}};
        tree->actions[20] = {{2, "sd", "Показать"}, {7, "sd", "Печать"}, {9, "sd", "Экспорт"}};
        link = kiv::ComPtr<TDocumentHyperLinkItem>(new TDocumentHyperLinkItem(kernel.Get(), &doc, 0));
        auto item = std::make_unique<TDocumentTextItem>(&doc.Items(), kernel.Get(), link.Get());
        item->SetText("ссылка");
        // AddItem takes the item over and leaves the local pointer null, so the inspected wrapper
        // is built on the reference that AddItem returns.
        inspected = MakeInspectedTextItem(static_cast<TDocumentTextItem&>(doc.Items().AddItem(std::move(item))));
        object = dynamic_cast<TInspectedHyperLink*>(inspected->property("Item").value<QObject*>());
        ASSERT_NE(object, nullptr);
        object->SetHelpNode({10});
        object->SetNodeAction({5});
    }
    kiv::ComPtr<kiv::IPropertyEditor> Make() {
        kiv::TPropertyEditorEnv env;
        env.objects = {object};
        env.prop_name = "NodeAction";
        env.designer = designer;
        return factory->CreatePropertyEditor(env);
    }

    kiv::ComPtr<kiv::test::TKernelDouble> kernel{new kiv::test::TKernelDouble};
    kiv::ComPtr<TTree> tree{new TTree};
    kiv::ComPtr<kivtest::CountingDesigner> designer{new kivtest::CountingDesigner};
    kiv::ComPtr<TNodeActionPropertyEditorFactory> factory{new TNodeActionPropertyEditorFactory(kernel.Get())};
    TDocumentText doc{kernel.Get()};
    kiv::ComPtr<TDocumentHyperLinkItem> link;
    std::unique_ptr<TInspectedItem> inspected;
    // A borrowed pointer obtained through `inspected`; the fixture does not delete it.
    TInspectedHyperLink* object = nullptr;
};

}  // namespace

TEST_F(NodeActions, ListsTheLinkedNodesCommandsAndReadsThemAgainForANewNode) {
    kiv::ComPtr<kiv::IPropertyEditor> editor = Make();
    auto list = editor.As<kiv::IPropertyPicklist>();
    ASSERT_TRUE(list);
    EXPECT_EQ(kivtest::PickListTexts(*list), (std::vector<std::string>{"Открыть", "Редактировать"}));
    EXPECT_EQ(list->PickListItemIndex(), 1);
    EXPECT_EQ(editor->GetValue(), "Редактировать");
    EXPECT_FALSE(editor->IsReadOnly());

    editor->UpdateValue();
    EXPECT_EQ(tree->asked, std::vector<double>{10}) << "the same node is not asked again";

    object->SetHelpNode({20});
    editor->UpdateValue();
    EXPECT_EQ(kivtest::PickListTexts(*list), (std::vector<std::string>{"Показать", "Печать", "Экспорт"}));
    EXPECT_EQ(list->PickListItemIndex(), -1) << "command 5 is none of the new node's";
    EXPECT_EQ(editor->GetValue(), "");
    EXPECT_EQ(tree->asked, (std::vector<double>{10, 20}));

    // The click takes a position in the list and the link stores a command id: position 2 of node
    // 20 is command 9.
    list->PickListClick(2);
    EXPECT_EQ(link->NodeAction(), 9);
    EXPECT_EQ(list->PickListItemIndex(), 2);
    EXPECT_EQ(editor->GetValue(), "Экспорт");
    EXPECT_EQ(designer->modified, 1) << "the pick marks the window modified";

    // Clearing writes 0 to the link, but the designer's count stays at the 1 left by the pick.
    editor->ClearValue();
    EXPECT_EQ(link->NodeAction(), 0);
    EXPECT_EQ(list->PickListItemIndex(), -1);
    EXPECT_EQ(designer->modified, 1);

    // A link to no node lists nothing and asks nothing.
    object->SetHelpNode({-1});
    editor->UpdateValue();
    EXPECT_EQ(list->GetPickListCount(), 0);
    EXPECT_EQ(tree->asked.size(), 2u);
}

TEST_F(NodeActions, TheStandInInspectorShowsThePickListAndTheDesignerHearsThePick) {
    kiv::ComPtr<kiv::IObjectInspector> made;
    kiv::CreateStandInObjectInspectorFactory()->CreateObjectInspector(nullptr, made);
    auto* grid = static_cast<kiv::TStandInObjectInspector*>(made.Get());
    grid->RegisterPropertyEditor("THelpNodeAction", factory.Get());
    made->SetDesigner(designer.Get());
    made->SetObjects({object});
    auto* combo = qobject_cast<QComboBox*>(grid->ValueWidget("NodeAction"));
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0).toStdString(), "Открыть");
    EXPECT_EQ(combo->currentIndex(), 1);

    object->SetHelpNode({20});
    made->UpdateValues();
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(1).toStdString(), "Печать");
    // QComboBox sends activated for a user's choice and not for an index set from code, so the
    // test emits it itself. Position 1 of node 20's list is command 7.
    emit combo->activated(1);
    EXPECT_EQ(link->NodeAction(), 7);
    EXPECT_EQ(designer->modified, 1);
    // Empties the inspector while the inspected object is still alive.
    made->ClearInspectedObjects();
}

}  // namespace pagora::test
