/*
 * Drives the document designer window, from key mapping and popup placement to saving, reloading,
 * its panels and its drawing. The first tests call plain functions with tables of inputs; the
 * later ones open a window through the DesignerWindow fixture, on a node with Open or on loose
 * bytes with OpenRaw. Components, settings and node contents go into the fixture's kernel and tree
 * before the window opens, because the window picks them up while opening. The tests then act
 * through the window's own calls and read back both the window and the lists of writes, openings
 * and stores that the doubles keep.
 */
#include "modules/pagora/windows/dd_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QTimer>
#include <QHeaderView>
#include <QTreeWidget>
#include <QScreen>

#include "DesignerWindowFixture.h"
#include "modules/pagora/editor/dd_options.h"
#include "modules/pagora/editor/document_toolbar.h"
#include "../../../support/GoldenFonts.h"
#include "../../../support/GoldenImage.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/standins/Datamodel.h"
#include "rtl/standins/ObjectInspector.h"

namespace pagora::test {
namespace {

namespace platform = kiv::platform;
using kiv::test::TBoxAnswerer;

// Function keys have consecutive codes, so F1 plus 8 is F9. The table also tries F1 plus 7, which
// is F8, as the neighbour that must do nothing.
constexpr platform::TVirtualKey kF9 = platform::VK_F1 + 8;

struct ShortcutCase {
    platform::TVirtualKey key;
    platform::TShiftState shift;
    TDesignerShortcut expected;
};

TEST(DesignerShortcuts, KeysAndModifiers) {
    // The three shortcuts treat extra modifiers differently. Ctrl+O is refused once Shift or Alt
    // joins it, R needs Ctrl but tolerates Shift or Alt beside it, and F9 works bare as well as
    // with Shift and Ctrl.
    const ShortcutCase cases[] = {
        {'O', platform::ssCtrl, TDesignerShortcut::ShowTree},
        {'O', platform::ssCtrl | platform::ssShift, TDesignerShortcut::None},
        {'O', platform::ssCtrl | platform::ssAlt, TDesignerShortcut::None},
        {'O', 0, TDesignerShortcut::None},
        // A mouse button held does not make Ctrl+O another key.
        {'O', platform::ssCtrl | platform::ssLeft, TDesignerShortcut::ShowTree},
        {'R', platform::ssCtrl, TDesignerShortcut::Reopen},
        {'R', platform::ssCtrl | platform::ssShift, TDesignerShortcut::Reopen},
        {'R', platform::ssCtrl | platform::ssAlt, TDesignerShortcut::Reopen},
        {'R', platform::ssShift, TDesignerShortcut::None},
        {'R', 0, TDesignerShortcut::None},
        {kF9, 0, TDesignerShortcut::ExecDoc},
        {kF9, platform::ssShift | platform::ssCtrl, TDesignerShortcut::ExecDoc},
        {platform::VK_F1 + 7, 0, TDesignerShortcut::None},
        // Ctrl+S is the base window's.
        {'S', platform::ssCtrl, TDesignerShortcut::None},
    };
    for (const ShortcutCase& c : cases) {
        // The key is printed as its number, so a failure on 'O' shows up as 79.
        SCOPED_TRACE(std::to_string(c.key) + " shift " + std::to_string(c.shift));
        EXPECT_EQ(DesignerShortcutOf(c.key, c.shift), c.expected);
    }
}

struct PopupCase {
    const char* name;
    // Both are offsets from the screen's top-left corner, like the expected point; the loop adds
    // the screen's origin before the call.
    int mouseX, toolbarBottom;
    QPoint expected;  // relative to the screen's top-left
};

TEST(DesignerColorPopup, StaysFifteenPixelsInsideTheScreen) {
    // The application object has to exist before the primary screen is asked for, since Qt knows
    // no screens without one.
    QApplication& app = kiv::testing::App();
    (void)app;
    // The available area leaves out taskbars and need not begin at 0,0, so positions are built
    // from its left and top.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize popup(213, 213);
    // The largest left edge that still keeps the gap. On an area 1920 wide it is 1920 - 15 - 213 =
    // 1692, so a mouse at 1693 must be pulled back to 1692.
    const int right = screen.width() - 15 - popup.width();
    // The same limit downwards: on an area 1080 high it is 1080 - 15 - 213 = 852, and a toolbar
    // bottom at 1050 gives a popup at 852.
    const int bottom = screen.height() - 15 - popup.height();
    const PopupCase cases[] = {
        {"in the middle", 100, 60, {100, 60}},
        {"touching the gap", right, 60, {right, 60}},
        {"one pixel over the gap", right + 1, 60, {right, 60}},
        {"near the right edge", screen.width() - 20, 60, {right, 60}},
        {"near the bottom", 100, screen.height() - 30, {100, bottom}},
        {"in the bottom-right corner", screen.width() - 1, screen.height() - 1, {right, bottom}},
    };
    for (const PopupCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ColorPopupPosition(screen.left() + c.mouseX, screen.top() + c.toolbarBottom, popup, screen),
                  screen.topLeft() + c.expected);
    }
}

TEST(DesignerColorPopup, TwelveColoursOfThePalette) {
    // Comparing whole vectors pins the order of the colours and their number as well as the
    // values.
    EXPECT_EQ(kDocumentPalette, (std::vector<kiv::TColor>{0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                                          0x008080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF}));
}

TEST(DesignerRawData, BlankTitles) {
    // A title made of spaces, tabs or line ends counts as blank and gets the placeholder. A title
    // with any other text is kept as it is, outer spaces included, so " Акт " is not trimmed.
    const std::pair<std::string, std::string> cases[] = {
        {"", "<документ>"}, {"   ", "<документ>"}, {"\t \n", "<документ>"}, {"Письмо", "Письмо"}, {" Акт ", " Акт "}};
    for (const auto& [title, expected] : cases) EXPECT_EQ(RawDataTitle(title), expected) << title;
}

// ---------------------------------------------------------------------------------------------
// The page proxy.

TEST_F(DesignerWindow, PageProxyWidthAndFormat) {
    TDocumentDesignerForm& form = Open(true);
    TOIDocument& page = *form.PageProxy();
    // Loading puts the page on A4.
    EXPECT_EQ(page.PageFormat(), kiv::pfA4);
    EXPECT_DOUBLE_EQ(page.MMWidth(), 210);
    // The steps run in order on one page, so a step starts from the format and width the one
    // before it left.
    struct Step {
        const char* name;
        std::function<void()> run;
        kiv::TPageFormat format;
        double width;
    };
    // Setting a width makes the format custom even when a standard one has that width: 297 on A4
    // portrait does not become A4 landscape, and 210 on A3 landscape does not become A4. Choosing
    // custom by itself changes nothing, so the page stays A4 landscape at 297.
    const Step steps[] = {
        {"297 mm on A4 portrait", [&] { page.SetMMWidth(297); }, kiv::pfCustom, 297},
        {"A4 landscape", [&] { page.SetPageFormat(kiv::pfA4Landscape); }, kiv::pfA4Landscape, 297},
        {"custom keeps the page", [&] { page.SetPageFormat(kiv::pfCustom); }, kiv::pfA4Landscape, 297},
        {"A5", [&] { page.SetPageFormat(kiv::pfA5); }, kiv::pfA5, 148},
        {"A3 landscape", [&] { page.SetPageFormat(kiv::pfA3Landscape); }, kiv::pfA3Landscape, 420},
        {"210 mm on A3 landscape", [&] { page.SetMMWidth(210); }, kiv::pfCustom, 210},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.run();
        EXPECT_EQ(page.PageFormat(), s.format);
        EXPECT_DOUBLE_EQ(page.MMWidth(), s.width);
        // The width must agree in the page proxy and in the window's margin indicator; a step that
        // updated one of them alone would fail here.
        EXPECT_DOUBLE_EQ(form.GetRightMarginIndicator(), s.width);
        // Reads the format through Qt's property system, by name, which must give the same value
        // as the direct getter.
        EXPECT_EQ(page.property("PageFormat").toInt(), s.format);
    }
    // The editor draws the indicator in pixels of 212/805 mm.
    page.SetMMWidth(297);
    // 297 * 805 / 212 is 1127.76, and the editor holds whole pixels, so the expected 1128 is the
    // rounded value; cutting off the fraction would give 1127.
    EXPECT_EQ(form.Workspace()->Editor().RightMargin(), 1128);
}

TEST_F(DesignerWindow, PageProxyInInspector) {
    // This window has been given no document yet, so the proxy has no workspace to ask and must
    // answer 0 for the width.
    TDocumentDesignerForm& raw = OpenRaw();
    EXPECT_DOUBLE_EQ(raw.PageProxy()->MMWidth(), 0) << "without a workspace";
    TOIDocument& page = *raw.PageProxy();
    EXPECT_EQ(page.GetObjectName(), "Документ");
    kiv::TTranslationArray translations;
    page.GetTranslations(translations);
    std::map<std::string, std::string> named;
    // Going through a map makes the comparison independent of the order in which the translations
    // are listed.
    for (const auto& t : translations) named[t.name] = t.translation;
    EXPECT_EQ(named, (std::map<std::string, std::string>{{"MMWidth", "Ширина (мм)"},
                                                         {"PageFormat", "Формат"},
                                                         {"pfCustom", "Специальный"},
                                                         {"pfA5", "A5 148x210"},
                                                         {"pfA4", "A4 210x297"},
                                                         {"pfA4Landscape", "A4 развернутый 297x210"},
                                                         {"pfA3", "A3 297x420"},
                                                         {"pfA3Landscape", "A3 развернутый 420x297"}}));
    for (const auto& [prop, hidden] : {std::pair{"MMWidth", false}, {"PageFormat", false}, {"objectName", true}}) {
        // Fresh options for each property, so a flag set for one cannot carry over to the next.
        kiv::TPropOptions options;
        page.GetPropOptions(prop, options);
        // The lowest bit of the flags is the one that hides a property. Qt's own objectName must
        // carry it, while the page's two properties must not.
        EXPECT_EQ((options.flags & 1) != 0, hidden) << prop;
    }
}

// ---------------------------------------------------------------------------------------------
// A node under the lock, and read-only.

TEST_F(DesignerWindow, LockedNodeSavesWithItsStamp) {
    TDocumentDesignerForm& form = Open(true);
    EXPECT_EQ(form.GetFullCaption(), "Инструкция");
    EXPECT_EQ(form.Workspace()->Title(), "Инструкция");
    // The stamp that came with the node. Saving hands it back, and the storage compares it with
    // its own to notice a change made by someone else.
    EXPECT_EQ(form.Workspace()->ContentStamp(), 1000);
    EXPECT_FALSE(form.IsModified());
    // The lock alone does not allow saving; there must be a change as well.
    EXPECT_FALSE(form.CanSave());
    Type(form, "Новое: ");
    EXPECT_TRUE(form.IsModified());
    EXPECT_TRUE(form.CanSave());
    EXPECT_TRUE(form.ActionSave()->isEnabled());
    EXPECT_TRUE(form.ProcessShortCut('S', platform::ssCtrl));
    // The write carries the stamp that was loaded, 1000, and not a new one.
    EXPECT_EQ(kernel->session->storage->writeStamps, (std::vector<int64_t>{1000}));
    // After the save the window takes over the node's new stamp. If it kept 1000, its next save
    // would look stale and be refused.
    EXPECT_EQ(form.Workspace()->ContentStamp(), 1001);
    EXPECT_FALSE(form.IsModified());
    EXPECT_EQ(TextsOf(kernel.Get(), Stored()), (std::vector<std::string>{"Новое: Первый абзац"}));
    EXPECT_TRUE(form.Workspace()->RawData().empty()) << "a node's bytes go to the server only";
}

TEST_F(DesignerWindow, ReadOnlyWindowCannotSave) {
    TDocumentDesignerForm& form = Open(false);
    EXPECT_EQ(form.GetFullCaption(), "Инструкция <только чтение>");
    EXPECT_TRUE(form.Workspace()->Editor().ReadOnly());
    // Marking the window modified by force separates the two conditions: the modified flag goes
    // up, yet saving stays barred because the lock is missing.
    form.SetModified();
    EXPECT_TRUE(form.IsModified());
    EXPECT_FALSE(form.CanSave());
    EXPECT_FALSE(form.ActionSave()->isEnabled());
    EXPECT_FALSE(form.ProcessShortCut('S', platform::ssCtrl)) << "Ctrl+S does nothing";
    // Triggers the action directly, past the menu and the shortcut; this route must not reach the
    // storage either.
    form.ActionSave()->trigger();
    EXPECT_TRUE(kernel->session->storage->writeStamps.empty());
}

TEST_F(DesignerWindow, RefusedSaveKeepsTheWork) {
    TDocumentDesignerForm& form = Open(true);
    Type(form, "Моя правка. ");
    // Another client stored the node meanwhile.
    const std::vector<uint8_t> theirs = DocumentOf(kernel.Get(), {"Чужая правка"});
    // Replaces both the bytes and the stamp on the server. The window still holds 1000 while the
    // node now has 1005, so the save must be refused.
    kernel->session->storage->nodes[kNode] = {theirs, 1005};
    try {
        form.Save();
        // FAIL leaves the test at once, so the checks after the catch block run on a save that
        // really was refused.
        FAIL() << "a stale save must fail";
    } catch (const kiv::Exception& e) {
        EXPECT_EQ(e.Message(), "Содержимое узла изменено другим пользователем");
    }
    EXPECT_TRUE(form.IsModified());
    EXPECT_TRUE(form.CanSave());
    // A refused save must leave the other client's bytes in place.
    EXPECT_EQ(Stored(), theirs);
    // Closing asks; cancelling keeps the window.
    TBoxAnswerer boxes;
    // The answer is set beforehand, because CloseQuery shows the question and waits for it before
    // it returns.
    boxes.Click("Cancel");
    EXPECT_FALSE(form.CloseQuery());
    // Stops the test if no box appeared, since the next line reads the first one.
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, "Сохранить изменения в \"Инструкция\"?");
}

// ---------------------------------------------------------------------------------------------
// Raw data.

TEST_F(DesignerWindow, RawDataWithSaverStoresWithoutLock) {
    TDocumentDesignerForm& form = OpenRaw();
    std::vector<std::vector<uint8_t>> saved;
    // The saver stands in for the lock: with it set before the data arrives, the window is
    // editable although no node is locked.
    form.SetSaver([&](const std::vector<uint8_t>& bytes) { saved.push_back(bytes); });
    const std::vector<uint8_t> bytes = DocumentOf(kernel.Get(), {"Строка таблицы"});
    // The blank title takes the same placeholder that RawDataTitle gives, in the workspace's title
    // and in the caption.
    form.PrepareEditRawData(bytes, "  ");
    EXPECT_EQ(form.Workspace()->Title(), "<документ>");
    EXPECT_EQ(form.GetFullCaption(), "<документ>");
    EXPECT_EQ(form.PageProxy()->PageFormat(), kiv::pfA4);
    EXPECT_FALSE(form.Locked());
    EXPECT_FALSE(form.CanSave());
    Type(form, "Итог: ");
    EXPECT_TRUE(form.CanSave());
    form.Save();
    ASSERT_EQ(saved.size(), 1u);
    // What the saver receives must be the same bytes that a caller can fetch from the window
    // afterwards.
    EXPECT_EQ(saved[0], form.GetEditedRawData());
    EXPECT_EQ(TextsOf(kernel.Get(), saved[0]), (std::vector<std::string>{"Итог: Строка таблицы"}));
    EXPECT_TRUE(kernel->session->storage->writeStamps.empty()) << "raw data never reaches a node";
    // The saver hears of a save with nothing modified too.
    form.Save();
    EXPECT_EQ(saved.size(), 2u);
    // A repeated save without changes must produce identical bytes, so writing the document may
    // not depend on earlier saves.
    EXPECT_EQ(saved[1], saved[0]);
}

TEST_F(DesignerWindow, RawDataWithoutSaverOrLockIsReadOnly) {
    TDocumentDesignerForm& form = OpenRaw();
    // With neither a saver nor a lock there is nowhere to put a change, so the caption says
    // read-only and even a forced modified flag does not allow saving.
    form.PrepareEditRawData(DocumentOf(kernel.Get(), {"Текст"}), "Поле");
    EXPECT_EQ(form.GetFullCaption(), "Поле <только чтение>");
    form.SetModified();
    EXPECT_FALSE(form.CanSave());
    EXPECT_FALSE(form.ActionReopen()->isEnabled()) << "raw data has nothing to reload from";
}

// ---------------------------------------------------------------------------------------------
// Reloading.

struct ReloadCase {
    const char* answer;
    bool reloaded;
    bool stored;
};

TEST_F(DesignerWindow, ReloadAnswers) {
    // Cancel does neither, declining to save reads the node again and drops the edit, and saving
    // writes first and then reads the result back.
    const ReloadCase cases[] = {{"Cancel", false, false}, {"Не сохранять", true, false}, {"Сохранить", true, true}};
    for (const ReloadCase& c : cases) {
        SCOPED_TRACE(c.answer);
        // Puts the node back with its first text on each pass, so a case does not depend on what
        // an earlier one stored.
        tree->AddNode(kNode, '*', "Инструкция", DocumentOf(kernel.Get(), {"Первый абзац"}));
        kernel->session->storage->writeStamps.clear();
        TDocumentDesignerForm& form = Open(true);
        Type(form, "Правка ");
        // Counted after the window has opened, so the difference below holds the reload and not
        // the first opening.
        const size_t opens = tree->opened.size();
        TBoxAnswerer boxes;
        boxes.Click(c.answer);
        EXPECT_TRUE(form.ProcessShortCut('R', platform::ssCtrl | platform::ssShift));
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].text, "Сохранить изменения в \"Инструкция\"?");
        EXPECT_EQ(tree->opened.size() - opens, c.reloaded ? 1u : 0u);
        EXPECT_EQ(kernel->session->storage->writeStamps.size(), c.stored ? 1u : 0u);
        // A cancelled reload keeps the edit and its modified flag; both other answers end with an
        // unmodified window.
        EXPECT_EQ(form.IsModified(), !c.reloaded);
        // Item 0 shows which text won. After "Не сохранять" it is "Первый абзац"; after Cancel the
        // edit is still in the editor, and after "Сохранить" the same edited text comes back from
        // the server.
        const std::string first = form.Workspace()->Editor().Document().Items().Item(0).Text();
        EXPECT_EQ(first, c.reloaded && !c.stored ? "Первый абзац" : "Правка Первый абзац");
    }
}

TEST_F(DesignerWindow, ReloadWithoutChangesAsksNothing) {
    TDocumentDesignerForm& form = Open(true);
    const size_t opens = tree->opened.size();
    // Without changes the node is still read again, so a reload can bring in what others have
    // stored; no box answerer is set up because no question may appear.
    EXPECT_TRUE(form.Reopen());
    EXPECT_EQ(tree->opened.size() - opens, 1u);
}

// ---------------------------------------------------------------------------------------------
// The window's services.

TEST_F(DesignerWindow, UserSettingsLiveInTheWindowsConfiguration) {
    kiv::TMemoryTaggedWriter writer;
    // The four flags are, in order, special symbols, quote replacement, help brackets and
    // automatic locale, as the checks on the editor below show.
    SaveEditorConfig({true, false, true, false}, writer);
    // Must be in place before the window opens, because the editor takes its settings at that
    // time.
    kernel->config->topics["UserSettings"] = writer.ToByteArray();
    TDocumentDesignerForm& form = Open(true);
    EXPECT_EQ(kernel->config->loaded, (std::vector<int32_t>{52}));
    TDocumentCoreActioned& e = form.Workspace()->Editor();
    EXPECT_TRUE(e.ShowSpecSym());
    EXPECT_FALSE(e.ReplaceQuotes());
    EXPECT_TRUE(e.HelpBrackets());
    EXPECT_FALSE(e.AutoLocale());
    // The settings dialog confirmed with quotes on and special symbols off.
    QTimer::singleShot(0, [] {
        // The dialog blocks inside Execute, so this runs from the dialog's own event loop, by
        // which time it is the active modal widget.
        auto* dialog = qobject_cast<TfrmOptions*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->chkReplaceQuotes->setChecked(true);
        dialog->chkSpecSym->setChecked(false);
        dialog->btnOk->click();
    });
    // A baseline, because opening the window could already have stored something; the checks count
    // from here.
    const int stores = kernel->config->stores;
    ASSERT_TRUE(e.ActionOptions->Execute());
    EXPECT_EQ(kernel->config->stores, stores + 1);
    // A copy and not a reference, so that the last check can compare the topic with what it held
    // before the cancelled dialog.
    const std::vector<uint8_t> stored = kernel->config->topics["UserSettings"];
    TEditorConfig config;
    kiv::WithTaggedReader(stored, [&](kiv::TTaggedReader& r) { config = LoadEditorConfig(r); });
    // Two flags follow the dialog, special symbols off and quotes on; the two that were not
    // touched must keep their loaded values.
    EXPECT_EQ(config, (TEditorConfig{false, true, true, false}));
    // A cancelled dialog stores nothing.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TfrmOptions*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // Changes a box before cancelling, so that a store made by mistake would differ from the
        // saved copy.
        dialog->chkHelpBrackets->setChecked(false);
        dialog->btnCancel->click();
    });
    ASSERT_TRUE(e.ActionOptions->Execute());
    EXPECT_EQ(kernel->config->stores, stores + 1);
    EXPECT_EQ(kernel->config->topics["UserSettings"], stored);
}

TEST_F(DesignerWindow, WithoutComponentsTheWindowGoesOn) {
    // Neither "object_inspector" nor "datamodel" is there.
    TDocumentDesignerForm& form = Open(true);
    EXPECT_EQ(form.Inspector(), nullptr);
    // isHidden() reports the panel's own state even if the window is not on screen, whereas
    // isVisible() also needs its parents to be shown.
    EXPECT_TRUE(form.ParamsPanel()->isHidden());
    EXPECT_TRUE(form.SpecialSymbolsPanel()->isHidden());
    EXPECT_TRUE(form.InspectorPanel()->isHidden());
    // The parameters panel holds nothing.
    EXPECT_EQ(form.ParamsPanel()->widget()->layout()->count(), 0);
    // What reaches the inspector does nothing.
    form.InspectObject(&form);
    form.ShowObjectInspector();
    // A child of a window that is not on screen is never visible, so the second half covers a form
    // that is itself hidden.
    EXPECT_TRUE(form.InspectorPanel()->isVisible() || form.isHidden());
}

TEST_F(DesignerWindow, InspectorShowsTheCaretsItemAndKeepsItsState) {
    // Registered before the window opens; without the factory the window has no inspector, as the
    // test above shows.
    kernel->components["object_inspector"] = kiv::CreateStandInObjectInspectorFactory();
    {
        TDocumentDesignerForm& form = Open(true);
        ASSERT_NE(form.Inspector(), nullptr);
        EXPECT_EQ(form.InspectorPanel()->widget()->layout()->count(), 1) << "the inspector";
        // Position 3 lies inside the first paragraph, so the item the inspector gets is the one
        // holding that text.
        form.Workspace()->Editor().SetCaretPos(3);
        form.ShowObjectInspector();
        EXPECT_FALSE(form.InspectorPanel()->isHidden());
        ASSERT_NE(form.InspectedItem(), nullptr);
        std::vector<QObject*> shown;
        form.Inspector()->GetInspectedObjects(shown);
        EXPECT_EQ(shown, (std::vector<QObject*>{form.InspectedItem()}));
        // The inspected item leads back to the page proxy, which lets the page's properties be
        // reached from the paragraph.
        EXPECT_EQ(form.InspectedItem()->property("Document").value<QObject*>(), form.PageProxy());
        EXPECT_EQ(form.ParagraphProxy()->Editor(), &form.Workspace()->Editor());
        auto* grid = qobject_cast<QTreeWidget*>(form.Inspector()->GetControl());
        ASSERT_NE(grid, nullptr);
        // An unusual width, easily told from a default, so that finding it again proves the state
        // was restored.
        grid->header()->resizeSection(0, 137);
        // The inspector changing a property marks the document.
        form.PropertyChanged();
        EXPECT_TRUE(form.IsModified());
        // Drops the change made above, so closing has nothing unsaved to ask about.
        form.Workspace()->Editor().SetModified(false);
        // The reference to the form ends here, which is why this part has a scope of its own.
        CloseWindows();
    }
    EXPECT_FALSE(kernel->config->topics["ObjectInspector"].empty()) << "stored on closing";
    TDocumentDesignerForm& again = Open(true);
    auto* grid = qobject_cast<QTreeWidget*>(again.Inspector()->GetControl());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->header()->sectionSize(0), 137) << "restored at the next opening";
}

// The bytes of the document's datamodel section; empty without one.
std::vector<uint8_t> DatamodelSection(const std::vector<uint8_t>& document) {
    kiv::TMemoryTaggedReader reader(document.data(), document.size());
    // Walks the tags until the reader returns 0 at the end. The section is a tag 3 without content
    // followed by a 202 that holds the bytes; the second tag is read only once a 3 has been found.
    for (kiv::TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag())
        if (tag == 3 && reader.NextTag() == 202) return reader.GetBytes();
    return {};
}

TEST_F(DesignerWindow, WithoutADatamodelDesignerTheSectionPassesThroughUnchanged) {
    // The component exists here but provides no designer for the parameters, unlike the test above
    // where it is absent altogether.
    kernel->components["datamodel"] = kiv::ComPtr<kiv::IUnknown>(kiv::CreateStandInDatamodelFactory(kernel.Get()));
    kiv::TMemoryTaggedWriter section;
    section.PutDouble(1, 4001);
    section.PutString(7, "параметры документа");
    const std::vector<uint8_t> parameters = section.ToByteArray();
    // Starts from an ordinary document's bytes and appends to them, so the text and the section
    // sit in one stream.
    kiv::TMemoryTaggedWriter writer =
        kiv::TMemoryTaggedWriter::FromExistingTaggedData(DocumentOf(kernel.Get(), {"Первый абзац"}));
    // The order matters: the empty tag 3 announces the section and the stream right after it
    // carries the content, which is the pair DatamodelSection looks for.
    writer.PutEmpty(3);
    writer.PutStream(parameters);
    tree->AddNode(kNode, '*', "Инструкция", writer.ToByteArray());
    TDocumentDesignerForm& form = Open(true);
    EXPECT_EQ(form.ParamsPanel()->widget()->layout()->count(), 0) << "no parameters designer, an empty panel";
    kiv::ComPtr<kiv::IUnknown> datamodel;
    form.GetDatamodel(datamodel);
    // The window hands out no datamodel, so the pointer must stay empty.
    EXPECT_FALSE(datamodel);
    Type(form, "Правка ");
    form.Save();
    EXPECT_EQ(TextsOf(kernel.Get(), Stored()), (std::vector<std::string>{"Правка Первый абзац"}));
    // The text was rewritten by the save, yet the section comes back byte for byte. Leaving out
    // what the window cannot edit would lose the document's parameters.
    EXPECT_EQ(DatamodelSection(Stored()), parameters);
}

TEST_F(DesignerWindow, CommonDesignerAndDialogs) {
    TDocumentDesignerForm& form = Open(true);
    kiv::ComPtr<kiv::ICommonDesigner> designer = kiv::SupportsIntf<kiv::ICommonDesigner>(&form);
    ASSERT_TRUE(designer);
    // Starts at -1 so that the 0 expected below must have been written by the call.
    double node = -1;
    std::string name, caption;
    designer->GetDesignerInfo(node, name, caption);
    EXPECT_EQ(node, 0);
    EXPECT_EQ(name, "Настройка документа");
    EXPECT_EQ(caption, "Настройка документа");
    EXPECT_FALSE(form.IsModified());
    designer->SetModified();
    EXPECT_TRUE(form.IsModified());
    EXPECT_TRUE(form.ActionSave()->isEnabled());
    designer.Reset();

    kiv::ComPtr<kiv::IDialogConfiguration> dialogs = kiv::SupportsIntf<kiv::IDialogConfiguration>(&form);
    ASSERT_TRUE(dialogs);
    QWidget dialog;
    dialog.setGeometry(40, 50, 300, 200);
    dialogs->SetDialogMetrics(&dialog, {}, kNode);
    EXPECT_EQ(kernel->config->place, QRect(40, 50, 300, 200));
    // Filled beforehand, so finding it empty proves that GetDialogMetrics replaced the contents.
    std::vector<uint8_t> data{9};
    // Moves the dialog away from the stored place; otherwise the restored geometry would equal the
    // one it already had.
    dialog.setGeometry(0, 0, 10, 10);
    dialogs->GetDialogMetrics(&dialog, data, kNode);
    EXPECT_EQ(dialog.geometry(), QRect(40, 50, 300, 200));
    EXPECT_TRUE(data.empty());
}

TEST_F(DesignerWindow, SpecialSymbolGoesToTheCaret) {
    TDocumentDesignerForm& form = Open(true);
    form.Workspace()->Editor().SetCaretPos(0);
    // At caret 0 the symbol lands before the first letter, and the insertion counts as a change
    // like typing does.
    form.SpecSymbolsInsert(nullptr, u'§');
    EXPECT_EQ(form.Workspace()->Editor().Document().Items().Item(0).Text(), "§Первый абзац");
    EXPECT_TRUE(form.IsModified());
}

TEST_F(DesignerWindow, MenusAndToolbar) {
    TDocumentDesignerForm& form = Open(true);
    QStringList menus;
    for (QAction* a : form.MainMenu()->actions()) menus << a->text();
    EXPECT_EQ(menus, (QStringList{"Файл", "Правка", "Вставка", "Таблица", "Вид", "Сервис", "Справка"}));
    QMenu* file = form.MainMenu()->actions()[0]->menu();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->actions()[0], form.ActionSave());
    EXPECT_EQ(file->actions().back()->text(), "Выход");
    EXPECT_EQ(file->actions().back()->toolTip(), "Закрыть редактор");
    EXPECT_EQ(form.ActionSave()->toolTip(), "Сохранить документ");
    EXPECT_EQ(form.FormatToolbar()->windowTitle(), "Форматирование");
    TDocumentCoreActioned& e = form.Workspace()->Editor();
    std::vector<TDocAction*> bound;
    // Collects the editor actions in toolbar order; entries without one, for which
    // ToolbarItemAction gives null, are left out.
    for (QAction* a : form.FormatToolbar()->actions())
        if (TDocAction* action = ToolbarItemAction(*a)) bound.push_back(action);
    // Compares pointers, so the toolbar must use this editor's own action objects and not copies
    // with the same texts.
    EXPECT_EQ(bound, (std::vector<TDocAction*>{e.ActionTStyle, e.ActionFName, e.ActionFSize, e.ActionFStyleB,
                                               e.ActionFStyleI, e.ActionFStyleU, e.ActionFStyleSub, e.ActionFStyleSup,
                                               e.ActionTBorders, e.ActionFgColor, e.ActionBgColor, e.ActionLStyle,
                                               e.ActionAlignLeft, e.ActionAlignCenter, e.ActionAlignRight,
                                               e.ActionAlignWidth, e.ActionSpell, e.ActionShowSpecSym,
                                               e.ActionCheckpoint}));
    QAction* symbols = form.FormatToolbar()->findChild<QAction*>("ShowSymPanel");
    ASSERT_NE(symbols, nullptr);
    EXPECT_EQ(symbols->text(), "Таблица специальных символов");
    // The action toggles the panel, which is hidden after opening: the first trigger shows it and
    // the second hides it again.
    symbols->trigger();
    EXPECT_FALSE(form.SpecialSymbolsPanel()->isHidden());
    symbols->trigger();
    EXPECT_TRUE(form.SpecialSymbolsPanel()->isHidden());
}

TEST_F(DesignerWindow, WindowWithItsPanelsAsItsGoldenImage) {
    // Comes before the window is made, so that its widgets are measured and laid out in the fonts
    // of the stored image.
    ASSERT_TRUE(kiv::test::UseGoldenFonts());
    kernel->components["object_inspector"] = kiv::CreateStandInObjectInspectorFactory();
    TDocumentDesignerForm& form = Open(true);
    // A fixed size, since the shot is compared with an image of set dimensions.
    form.resize(900, 560);
    form.SpecialSymbolsPanel()->show();
    form.Workspace()->Editor().SetCaretPos(2);
    form.ShowObjectInspector();
    const QImage shot = form.grab().toImage();
    EXPECT_EQ(kiv::test::GoldenImageDifference(shot, QStringLiteral("pagora/windows/designer.png")), 0);
    // Nothing in it changes between two drawings (no caret blink, no timer).
    EXPECT_EQ(kiv::test::GoldenImageDifference(form.grab().toImage(), QStringLiteral("pagora/windows/designer.png")), 0)
        << "drawn alike twice";
}

}  // namespace
}  // namespace pagora::test
