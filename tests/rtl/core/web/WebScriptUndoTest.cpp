#include "rtl/core/web/WebScriptUndo.h"

#include <gtest/gtest.h>

#include "../../../QtTestApp.h"
#include "platform/codeedit/CodeEditor.h"

namespace kiv {
namespace {

// A band with an editing context only.
class TContextBand : public TImplements<TPersistentWithInterface, IWebBand> {
public:
    int32_t GetContext() override { return context; }
    void SetContext(int32_t c) override {
        context = c;
        ++switches;
    }
    void GetSnapshot(TByteDynArray&) override {}
    void SetSnapshot(const TByteDynArray&) override {}
    void GetSelection(TSelectionDynArray&) override {}
    void SetSelection(const TSelectionDynArray&) override {}
    int32_t context = 0;
    int switches = 0;
};

class WebScriptUndoTest : public ::testing::Test {
protected:
    void SetUp() override { testing::App(); }
    static void Type(TCustomSynEdit& editor, const QString& text) {
        for (QChar ch : text) editor.ExecuteCommand(ecChar, ch);
    }
    TContextBand band;
    TWebUndoBuffer buffer{&band};
};

TEST_F(WebScriptUndoTest, AStepOfAnotherContextSwitchesFirstThenUndoesInTheEditor) {
    TCustomSynEdit editor;
    Type(editor, "ab");
    band.context = 1;
    buffer.InsertAction(std::make_unique<TWebScriptUndoAction>(2, &band, &editor));
    buffer.Undo();
    EXPECT_EQ(band.context, 2);
    EXPECT_EQ(editor.Text(), "ab") << "the first undo only switches";
    EXPECT_TRUE(buffer.CanUndo());
    buffer.Undo();
    EXPECT_EQ(editor.Text(), "");
    EXPECT_FALSE(buffer.CanUndo());
    buffer.Redo();
    EXPECT_EQ(editor.Text(), "ab");
    EXPECT_EQ(band.switches, 1) << "redo in the same context does not switch";
}

TEST_F(WebScriptUndoTest, NextUndoComparesTheEditorsNewestItem) {
    TCustomSynEdit editor, other;
    Type(editor, "a");
    TWebServerScriptUndoAction action(0, &band, &editor);
    TContextBand otherBand;
    // The newest item is still the action's own (same reason and number): a new action is due,
    // as it is for another band or another editor.
    EXPECT_TRUE(action.NextUndo(&band, &editor));
    EXPECT_TRUE(action.NextUndo(&otherBand, &editor));
    EXPECT_TRUE(action.NextUndo(&band, &other));
    // A later insertion step: same reason, another number.
    editor.ExecuteCommand(ecLineBreak);
    ASSERT_EQ(editor.PeekUndoItem()->ChangeReason, crLineBreak);
    Type(editor, "b");
    ASSERT_EQ(editor.PeekUndoItem()->ChangeReason, crInsert);
    EXPECT_FALSE(action.NextUndo(&band, &editor));
    // A deletion: another reason.
    editor.ExecuteCommand(ecDeleteLastChar);
    EXPECT_TRUE(action.NextUndo(&band, &editor));
    // An editor with nothing to undo at creation gives nothing to compare.
    TWebScriptUndoAction empty(0, &band, &other);
    Type(other, "x");
    EXPECT_TRUE(empty.NextUndo(&band, &other));
}

TEST_F(WebScriptUndoTest, AnEditorGoneMeanwhileIsLeftAlone) {
    auto editor = std::make_unique<TCustomSynEdit>();
    Type(*editor, "a");
    buffer.InsertAction(std::make_unique<TWebScriptUndoAction>(0, &band, editor.get()));
    editor.reset();
    EXPECT_NO_THROW(buffer.Undo());
    EXPECT_FALSE(buffer.CanUndo());
}

}  // namespace
}  // namespace kiv
