// The embeddable editor on the kernel double: the panel's toolbar above the editor, the toolbar
// hidden while read-only and shown again for a scheme control, the bytes it loads coming back as
// stored, and its summary through the presenter of the kernel's module "pagora".
#include "modules/pagora/editor/dd_editor.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QToolBar>
#include <memory>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../rtl/KernelDouble.h"
#include "../../../support/TestPaths.h"
#include "modules/pagora/HelpModule.h"
#include "modules/pagora/editor/document_core_act.h"
#include "modules/pagora/rt/RVItemClasses.h"

namespace pagora::test {
namespace {

std::vector<uint8_t> Fixture(const char* name) {
    QFile file(QString::fromStdString(kivtest::FixturesDir() + "/pagora/" + name));
    // EXPECT, because ASSERT returns without a value and does not compile in a function that
    // returns one. A file that cannot be opened fails the test and yields an empty vector.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    const QByteArray read = file.readAll();
    return {read.begin(), read.end()};
}

// A presenter that records what it is asked to present.
class TPresenter : public kiv::TImplements<kiv::TInterfacedObject, kiv::IDocumentPresenter> {
public:
    std::vector<uint8_t> data;
    int32_t maxLength = 0;
    bool IsDocument(const std::vector<uint8_t>&) noexcept override { return true; }
    // The fixed answer tells this presenter's summary from the module's own, whatever the bytes.
    std::string SimplePresentation(const std::vector<uint8_t>& bytes, int32_t max) noexcept override {
        data = bytes;
        maxLength = max;
        return "сводка";
    }
    void EnumAnchors(const kiv::TAnchorVisitor&, const std::vector<uint8_t>&) override {}
};

class EmbeddedEditor : public ::testing::Test {
protected:
    void SetUp() override {
        kiv::testing::App();
        RegisterDocumentItemClasses();
        panel.reset(TDocumentEditor::CreateEditor(nullptr, kernel.Get()));
        // The interface is asked for through IUnknown rather than cast to directly, so the setup
        // also proves that the panel answers for it.
        embedded = kiv::ComPtr<kiv::IUnknown>(static_cast<kiv::IDocumentEditorEmbedded*>(panel.get()))
                       .As<kiv::IDocumentEditorEmbedded>();
        ASSERT_TRUE(embedded);
    }
    std::vector<uint8_t> Saved() {
        std::vector<uint8_t> bytes;
        embedded->SaveToBytes(bytes);
        return bytes;
    }

    // The members are destroyed in reverse order: embedded gives back its reference while the
    // panel still exists, and the panel goes before the kernel it was made with.
    kiv::ComPtr<kiv::test::TKernelDouble> kernel{new kiv::test::TKernelDouble};
    std::unique_ptr<TDocumentEditor> panel;
    kiv::ComPtr<kiv::IDocumentEditorEmbedded> embedded;
};

}  // namespace

TEST_F(EmbeddedEditor, ThePanelHoldsTheToolbarAboveTheEditorItsKernelAndItsItems) {
    EXPECT_EQ(embedded->GetControl(), panel.get());
    EXPECT_EQ(panel->Editor().parentWidget(), panel.get());
    EXPECT_EQ(panel->Editor().Kernel(), kernel.Get());
    panel->resize(600, 400);
    panel->show();
    // QRect::bottom() is top + height - 1: a toolbar 30 high at the top ends at 29, and an editor
    // right below it starts at 30.
    EXPECT_LE(panel->Toolbar().geometry().bottom(), panel->Editor().geometry().top());
    EXPECT_EQ(panel->Editor().geometry().bottom(), panel->rect().bottom()) << "the editor fills the rest";
    const QList<QAction*> items = panel->Toolbar().actions();
    ASSERT_FALSE(items.isEmpty()) << "the default toolbar set";
    for (QAction* item : items) EXPECT_EQ(item->priority(), QAction::LowPriority) << item->text().toStdString();
    panel->hide();
}

TEST_F(EmbeddedEditor, ReadOnlyHidesTheToolbarAndASchemeControlShowsItAgain) {
    QObject scheme;
    // The steps run on one panel and build on each other. A null scheme control leaves the toolbar
    // hidden; a real one shows it though the editor stays read-only. The next SetReadOnly(true)
    // changes no flag yet must hide the toolbar again, so the setter cannot return early on an
    // equal value.
    const struct {
        const char* step;
        std::function<void(kiv::IDocumentEditorEmbedded&)> act;
        bool toolbarShown, readOnly;
    } steps[] = {
        {"read-only", [](auto& e) { e.SetReadOnly(true); }, false, true},
        {"no scheme control", [](auto& e) { e.SetCommentSchemeCtrl(nullptr); }, false, true},
        {"a scheme control", [&](auto& e) { e.SetCommentSchemeCtrl(&scheme); }, true, true},
        {"read-only again", [](auto& e) { e.SetReadOnly(true); }, false, true},
        {"editable", [](auto& e) { e.SetReadOnly(false); }, true, false},
    };
    for (const auto& s : steps) {
        s.act(*embedded);
        // isHidden() is asked since the panel is never shown in this test, and isVisible() would
        // be false throughout.
        EXPECT_EQ(!panel->Toolbar().isHidden(), s.toolbarShown) << s.step;
        EXPECT_EQ(panel->Editor().ReadOnly(), s.readOnly) << s.step;
    }
    EXPECT_EQ(panel->Editor().FCommentSchemeCtrl, &scheme);
}

TEST_F(EmbeddedEditor, BytesLoadedComeBackAsStoredWithTheTitle) {
    const std::vector<uint8_t> rich = Fixture("rich.bin");
    embedded->LoadFromBytes(rich, "Замечание");
    EXPECT_EQ(embedded->GetTitle(), "Замечание");
    const std::vector<uint8_t> first = Saved();
    ASSERT_FALSE(first.empty());

    // Another panel reads what the first stored and stores the same bytes.
    std::unique_ptr<TDocumentEditor> other(TDocumentEditor::CreateEditor(nullptr, kernel.Get()));
    other->LoadFromBytes(first, "");
    std::vector<uint8_t> second;
    other->SaveToBytes(second);
    // The comparison is between two stored forms, not with the fixture: loading and storing may
    // change the fixture's bytes once, but what was stored must then stay the same.
    EXPECT_EQ(second, first);
    // The title travels beside the bytes, not in them: first was stored by a panel titled
    // "Замечание", yet a panel loading it with an empty title has none.
    EXPECT_EQ(other->GetTitle(), "");

    // Saving leaves the modified flag as it was.
    for (const bool modified : {true, false}) {
        panel->Editor().SetModified(modified);
        Saved();
        EXPECT_EQ(panel->Editor().Modified(), modified);
    }
}

TEST_F(EmbeddedEditor, TheSummaryComesFromTheModulesPresenter) {
    // Windows-1251 text: "Согласовано с замечаниями".
    const std::vector<uint8_t> text = {0xD1, 0xEE, 0xE3, 0xEB, 0xE0, 0xF1, 0xEE, 0xE2, 0xE0, 0xED, 0xEE, 0x20, 0xF1,
                                       0x20, 0xE7, 0xE0, 0xEC, 0xE5, 0xF7, 0xE0, 0xED, 0xE8, 0xFF, 0xEC, 0xE8};
    embedded->LoadFromBytes(text, "");
    EXPECT_EQ(embedded->GetSimplePresentation(1024), "") << "no module, no summary";

    kiv::ComPtr<THelpModule> module{new THelpModule};
    // The panel finds its presenter through the kernel's entry named "pagora". The entry is put in
    // as IModule, so the presenter interface has to be queried from it.
    kernel->modules["pagora"] = kiv::ComPtr<kiv::IUnknown>(static_cast<kiv::IModule*>(module.Get()));
    EXPECT_EQ(embedded->GetSimplePresentation(1024), "Согласовано с замечаниями");

    // The presenter gets the stored bytes and the length asked.
    kiv::ComPtr<TPresenter> presenter{new TPresenter};
    // Replacing the entry must take effect on the next call, so the panel may not keep a presenter
    // it found earlier.
    kernel->modules["pagora"] = kiv::ComPtr<kiv::IUnknown>(static_cast<kiv::IDocumentPresenter*>(presenter.Get()));
    EXPECT_EQ(embedded->GetSimplePresentation(1024), "сводка");
    // Saved() is the reference here, not text: the document's stored form need not equal the bytes
    // it was loaded from.
    EXPECT_EQ(presenter->data, Saved());
    EXPECT_EQ(presenter->maxLength, 1024);
    kernel->modules.clear();
}

}  // namespace pagora::test
