// The access-rights change history: the request's body by its filters, the answer's reading
// with its carried-over values, the copies as golden text and HTML, and the window against kva
// after changes made to "user" by the administrator, opened directly and by the kernel module's
// node command.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../../agent/KvaProcess.h"
#include "AdminViewsSuite.h"
#include "../AppErrors.h"
#include "kiv/kernel/KernelModule.h"
#include "kiv/kernel/SessionRequests.h"
#include "kiv/tree/users/AccessRightsHistory.h"
#include "kiv/tree/TreeModule.h"
#include "platform/ui/KeyCodes.h"
#include "rtl/gui/dropdowns/InpDate.h"
#include "rtl/intf/kernel/NodeTypes.h"
#include "rtl/tools/streams/ClipboardStream.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

// 31.12.2026 00:00 and 1.1.2027 00:00 as days since 30.12.1899.
constexpr double kDec31 = 46387, kJan1 = 46388;

TEST(AccessRightsHistoryBody, TheFiltersDecideTheItems) {
    struct TItems {
        std::vector<int> tags;
        double end = 0;
        size_t operationsSize = 0;
    };
    // Decodes a body into its tags in order of appearance. Zero from NextTag ends the loop. Values
    // are read for tags 2 and 4 alone; an absent tag 2 leaves end at 0.
    auto read = [](const std::vector<uint8_t>& body) {
        TItems items;
        TMemoryTaggedReader r(body);
        while (TBinTag t = r.NextTag()) {
            items.tags.push_back(t);
            if (t == 2)
                items.end = r.GetDouble();
            else if (t == 4)
                items.operationsSize = r.GetBytes().size();
        }
        return items;
    };
    THistoryFilter all;
    all.start = kDec31 - 30;
    all.end = kDec31;
    all.operations = {1, 2, 6, 7, 8};
    // Each further filter is a copy of the first with one thing changed, so a difference in the
    // tags has one cause.
    THistoryFilter noEnd = all;
    noEnd.endTicked = false;
    THistoryFilter user = all;
    user.userTicked = true;
    user.user = 40;
    THistoryFilter none = all;
    none.operations.clear();
    const struct {
        const char* name;
        THistoryFilter filter;
        std::vector<int> tags;
        // Five operations give 20 bytes, four for each. With all of them cleared the item is still
        // sent, with a length of 0.
        size_t operationsSize;
    } cases[] = {
        {"every box", all, {1, 2, 4}, 20},
        {"end box cleared", noEnd, {1, 4}, 20},
        {"user box ticked", user, {1, 2, 3, 4}, 20},
        {"every operation cleared", none, {1, 2, 4}, 0},
    };
    for (const auto& c : cases) {
        const TItems items = read(HistoryRequestBody(c.filter));
        EXPECT_EQ(items.tags, c.tags) << c.name;
        EXPECT_EQ(items.operationsSize, c.operationsSize) << c.name;
        // The picker names the last day wanted, 46387, and the request carries the following
        // midnight, 46388. A body without an end item has nothing to compare.
        if (c.filter.endTicked) {
            EXPECT_EQ(items.end, kJan1) << "one day after the end picker: " << c.name;
        }
    }
}

// Builds an answer by hand. Tag 3 opens a node, whose name, type and deleted mark follow as tags
// 4, 5 and 6; tag 7 holds a stream of changes. Inside that stream tag 4 completes a change out of
// the values read so far.
TEST(AccessRightsHistoryAnswer, ValuesCarryOverButTheCommentDoesNot) {
    TMemoryTaggedWriter answer;
    // No node is open yet, so this type has nowhere to go. If it were kept, it could turn up in
    // the first node.
    answer.PutInt(5, 99);  // before the first node: ignored
    answer.PutDouble(3, 40);
    answer.PutString(4, "user");
    answer.PutInt(5, 3);
    TMemoryTaggedWriter mods;
    mods.PutDouble(1, kDec31);
    mods.PutDouble(2, 30);
    mods.PutDouble(3, 21);
    // The comment comes before the operation, since the operation's item is what takes the values
    // into a change.
    mods.PutAnsi(5, StringToAnsi("первый"));
    mods.PutInt(4, 2);
    mods.PutInt(4, 1);  // repeats nothing: time, author and group carry over
    answer.PutStream(7, mods);
    TMemoryTaggedWriter more;
    // This stream holds nothing but an operation. Time, author and group still come from the
    // stream before it; only the comment is cleared at the start of a stream.
    more.PutInt(4, 7);  // a new stream: the comment starts empty
    answer.PutStream(7, more);
    answer.PutDouble(3, 41);
    // An item without a payload: its presence marks node 41 as deleted. The mark must not reach
    // node 40, which was finished before.
    answer.PutEmpty(6);
    const TUsersAccessRightsHistory h = ReadHistory(answer.ToByteArray());
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].NodeName, "user");
    EXPECT_EQ(h[0].NodeType, 3);
    EXPECT_FALSE(h[0].Deleted);
    ASSERT_EQ(h[0].Mods.size(), 3u);
    EXPECT_EQ(h[0].Mods[0].Comment, "первый");
    EXPECT_EQ(h[0].Mods[1].Operation, 1);
    EXPECT_EQ(h[0].Mods[1].ModUserId, 30);
    EXPECT_EQ(h[0].Mods[1].group, 21);
    EXPECT_EQ(h[0].Mods[1].Comment, "первый") << "within one stream the comment carries over too";
    // The third change comes from the second stream, yet both streams end up in the one list of
    // node 40.
    EXPECT_EQ(h[0].Mods[2].Operation, 7);
    EXPECT_EQ(h[0].Mods[2].ModTime, kDec31);
    EXPECT_EQ(h[0].Mods[2].Comment, "");
    EXPECT_TRUE(h[1].Deleted);
}

TEST(AccessRightsHistoryNote, TheRoleForOneAndTwoTheCommentForSixToEight) {
    // For operations 1 and 2 the note is the group's name, a space and its id in brackets, so an
    // empty name leaves " [21]" with the leading space. Operation 7 shows the comment as it is,
    // and operation 3 shows nothing even though a comment is set.
    const struct {
        int32_t operation;
        const char* groupName;
        const char* comment;
        const char* note;
    } cases[] = {
        {1, "", "ignored", " [21]"},
        {2, "Администраторы", "", "Администраторы [21]"},
        {7, "", "узел 105", "узел 105"},
        {3, "", "ignored", ""},
    };
    for (const auto& c : cases) {
        TRoleModification m;
        m.Operation = c.operation;
        m.group = 21;
        m.groupName = c.groupName;
        m.Comment = c.comment;
        EXPECT_EQ(ModificationNote(m), c.note) << c.operation;
    }
}

// One node with one change, shared by both copy tests. The "&" in the group's name shows the
// difference between them: plain text keeps it, HTML must escape it. The group's id is not set,
// and the copies are expected to show the name alone.
TUsersAccessRightsHistory OneChange() {
    TUserAccessRightsHistory user;
    user.NodeId = 40;
    user.NodeName = "user";
    TRoleModification m;
    m.ModTime = kDec31 + 0.5;  // 12:00
    m.ModUserName = "admin";
    m.groupName = "A&B";
    m.Operation = 2;
    user.Mods.push_back(m);
    return {user};
}

TEST(AccessRightsHistoryCopy, PlainTextHasTabStopsAndCrLf) {
    // Compared byte for byte. A change's row is indented by two spaces and has two tabs before the
    // note, where the header has one; no line break follows the last row.
    EXPECT_EQ(HistoryPlainText(OneChange()),
              "[Узел/Операция]\t[Время модификации]\t[Пользователь]\t[Примечание]\r\n"
              "user\r\n"
              "  Добавление\t31.12.2026 12:00\tadmin\t\tA&B");
}

TEST(AccessRightsHistoryCopy, HtmlIsTheTableWithEscapedCells) {
    const std::string cell =
        "<td colspan=%d style='text-align:left; vertical-align:middle;border:solid windowtext .5pt'><font "
        "face=\"Times New Roman\" style='font-size:10.0pt'><span>%s</span></font></td>";
    // Fills a fresh copy of the cell's template: the span first, then the text. It escapes
    // nothing, so the expected text is passed in already escaped, as "A&amp;B" below.
    auto td = [&](int span, const std::string& text) {
        std::string c = cell;
        c.replace(c.find("%d"), 2, std::to_string(span));
        c.replace(c.find("%s"), 2, text);
        return c;
    };
    // The header and the change have four cells each; the node's row is one cell spanning all four
    // columns.
    const std::string expected =
        "<TABLE style=\"BORDER-RIGHT: medium none; BORDER-TOP: medium none; BORDER-LEFT: medium none; BORDER-BOTTOM: "
        "medium none; BORDER-COLLAPSE: collapse; mso-border-alt: solid windowtext .5pt; mso-padding-alt: 0cm 5.4pt 0cm "
        "5.4pt\" cellSpacing=0 cellPadding=0 border=1><TR>" +
        td(1, "Узел/Операция") + td(1, "Время модификации") + td(1, "Пользователь") + td(1, "Примечание") +
        "</TR><TR>" + td(4, "user") + "</TR><TR>" + td(1, "Добавление") + td(1, "31.12.2026 12:00") + td(1, "admin") +
        td(1, "A&amp;B") + "</TR></TABLE>";
    EXPECT_EQ(HistoryHtml(OneChange()), expected);
}

// The changes are made on the server for the whole suite and stay there for its later tests. Those
// for "user" are made once in SetUpTestSuite, and a test that needs more changes node 30. Another
// change of node 40 would break the exact list of operations expected below.
class AccessRightsHistoryKva : public test::AdminViewsSuite {
protected:
    // This hides the base's function of that name, so the base's preparation has to be called
    // here, and first: the change after it is sent through the administrator's session admin_.
    static void SetUpTestSuite() {
        // Scripted changes of "user": the administrators' role added, then personal data.
        SetUpAdminViews();
        ChangePersonalName(40, "Пользователь Демо");
    }
    // The administrator changes a user's personal data: its name.
    static void ChangePersonalName(double user, const char* name) {
        // The name is ANSI text in a block of its own, nested under tag 42 of the request's body.
        // The request is synchronous, so the change is done when this returns.
        TMemoryTaggedWriter personal;
        TMemoryTaggedWriter block;
        block.PutAnsi(1, StringToAnsi(name));
        personal.PutStream(42, block);
        ExecuteSyncRequest(admin_, 4, user, personal.ToByteArray());
    }
    void Release() override { form.reset(); }
    // Prepares kernel, module and window in that order but leaves Init to the test, which chooses
    // the node or expects a refusal. The reference is good until form is reset or Window is called
    // again.
    TAccessRightsChangeForm& Window(IKivoraSession* session) {
        MakeKernel(session);
        module->InitModule(kernel.Get());
        form = std::make_unique<TAccessRightsChangeForm>();
        // The whole day of the changes.
        form->dtpStartDate->SetDateTime(static_cast<int64_t>(form->dtpStartDate->DateTime()));
        return *form;
    }
    std::unique_ptr<TAccessRightsChangeForm> form;
    // Collects the error texts shown while a test runs, so that a test can require that there were
    // none.
    test::TAppErrors errors;
};

TEST_F(AccessRightsHistoryKva, TheChangesOfTheChosenUserWithTheirAuthorsAndRoles) {
    TAccessRightsChangeForm& f = Window(admin_);
    // Init alone is enough to fill the history; no refresh is called before the checks.
    f.Init(kernel.Get(), 40);
    EXPECT_TRUE(f.UserFilterCB->isChecked());
    EXPECT_EQ(f.editSelUser->text().toStdString(), "user");
    ASSERT_EQ(f.History().size(), 1u);
    const TUserAccessRightsHistory& user = f.History()[0];
    EXPECT_EQ(user.NodeId, 40);
    EXPECT_EQ(user.NodeName, "user");
    EXPECT_EQ(user.NodeType, 3);
    std::vector<int32_t> ops;
    for (const auto& m : user.Mods) ops.push_back(m.Operation);
    // The role's addition comes before the personal data, in the order in which they were made.
    EXPECT_EQ(ops, (std::vector<int32_t>{2, 8}));
    EXPECT_EQ(user.Mods[0].ModUserName, "admin") << "the author's name looked up";
    EXPECT_EQ(user.Mods[0].groupName, "Администраторы");
    EXPECT_EQ(user.Mods[0].group, 21);

    // The tree: the header row, the user, its two changes; the note of the role's change.
    TGridNode* root = f.fTreeGrid->RootNode();
    ASSERT_EQ(root->Count(), 2);
    ASSERT_EQ(root->Items(1)->Count(), 2);
    EXPECT_EQ(root->Items(1)->Items(0)->GetCaption().toStdString(), "Добавление");
    // Puts the note of the given row into the Comment box, which is read back at once.
    f.ShowNote(root->Items(1)->Items(0));
    EXPECT_EQ(f.Comment->toPlainText().toStdString(), "Администраторы [21]");

    f.miCopyAllClick();
    EXPECT_EQ(GetRawClipboardText(), HistoryPlainText(f.History()));

    // Ctrl+C: the node's id in the tree column of its row, the author's id in column 2 of a change.
    const struct {
        TGridNode* row;
        int col;
        const char* copied;
    } keys[] = {{root->Items(1), 0, "40"}, {root->Items(1)->Items(0), 2, "30"}, {root->Items(1)->Items(0), 1, "-"}};
    for (const auto& k : keys) {
        // The clipboard is set to "-" before each key, so a cell that copies nothing shows as "-"
        // and not as what the case before it left there. The last case, column 1 of a change,
        // expects just that.
        ReplaceClipboardText("-");
        f.fTreeGrid->SetSelectedNode(k.row);
        f.fTreeGrid->SetCol(k.col);
        platform::TVirtualKey key = 'C';
        f.fTreeGrid->KeyDown(key, platform::ssCtrl);
        EXPECT_EQ(GetRawClipboardText(), k.copied) << k.col;
    }

    // Without the personal-data box only the role's change is left.
    f.privateCB->setChecked(false);
    // Clearing the box changes the filter, not the history shown; the refresh asks again. The node
    // stays with one change of its two.
    f.acRefreshExecute();
    ASSERT_EQ(f.History().size(), 1u);
    EXPECT_EQ(f.History()[0].Mods.size(), 1u);
    // An end before the changes: nothing.
    f.dtpEndDate->SetDateTime(f.dtpStartDate->DateTime() - 2);
    f.acRefreshExecute();
    EXPECT_TRUE(f.History().empty());
    EXPECT_EQ(f.fTreeGrid->RootNode()->Count(), 1) << "the header row only";
}

TEST_F(AccessRightsHistoryKva, TheUserIsPickedInTheNodePickerAndTakenAtTheNextRefresh) {
    // Gives node 30 a history of its own, without which the refresh at the end would have nothing
    // to show for it.
    ChangePersonalName(30, "Администратор Демо");
    TAccessRightsChangeForm& f = Window(admin_);
    f.Init(kernel.Get(), 40);
    auto* button = f.findChild<QPushButton*>("editSelUserButton");
    ASSERT_TRUE(button);
    // Reads the window's current history at each call, so one lambda serves before and after the
    // refresh.
    auto nodes = [&f] {
        std::vector<double> ids;
        for (const auto& h : f.History()) ids.push_back(h.NodeId);
        return ids;
    };
    ASSERT_EQ(nodes(), (std::vector<double>{40}));

    // The click does not return until the picker is closed, so Pick answers it from inside: 0
    // cancels, a node's id chooses that node. What it saw of the picker comes back in the result.
    const TPickerSeen cancelled = Pick([&] { button->click(); }, 0);
    ASSERT_TRUE(cancelled.shown) << "no modal picker";
    EXPECT_EQ(cancelled.types, (std::vector<int32_t>{3, 4, 57})) << "users, groups and roles";
    EXPECT_EQ(cancelled.start, 40) << "the picker starts at the chosen user";
    EXPECT_EQ(f.fSelectedUser, 40) << "a cancel changes nothing";
    EXPECT_EQ(f.editSelUser->text().toStdString(), "user");

    const TPickerSeen picked = Pick([&] { button->click(); }, 30);
    ASSERT_TRUE(picked.shown);
    EXPECT_TRUE(picked.okEnabled);
    // The choice changes the stored user and the text of the box at once. The history still
    // belongs to user 40 until the refresh is triggered.
    EXPECT_EQ(f.fSelectedUser, 30);
    EXPECT_EQ(f.editSelUser->text().toStdString(), "admin");
    EXPECT_EQ(nodes(), (std::vector<double>{40})) << "not asked again before the refresh";
    f.acRefresh->trigger();
    EXPECT_EQ(nodes(), (std::vector<double>{30}));
    EXPECT_TRUE(errors.texts.empty());
}

// A grab of the tree, read at points taken from the grid's geometry: the header's tree cell filled
// with the button face from the row's left edge, over the indentation, its title centred; a
// selected node or change row's caption white on the selection's background (white whatever
// the palette's selected-text colour), the others untinted.
TEST_F(AccessRightsHistoryKva, TheTreeDrawsTheHeaderAndTheSelectionAsTheirOwn) {
    TAccessRightsChangeForm& f = Window(admin_);
    f.Init(kernel.Get(), 40);
    TARTreeGrid* grid = f.fTreeGrid;
    QPalette palette = grid->palette();
    // A palette text colour that differs from white makes the two distinguishable: a caption drawn
    // with the palette's colour would show yellow pixels.
    palette.setColor(QPalette::HighlightedText, Qt::yellow);
    grid->setPalette(palette);
    f.show();
    QCoreApplication::processEvents();
    TGridNode* root = grid->RootNode();
    ASSERT_EQ(root->Count(), 2);
    TGridNode* header = root->Items(0);
    TGridNode* user = root->Items(1);
    ASSERT_EQ(user->Count(), 2);
    TGridNode* change = user->Items(0);
    // The grid's geometry is asked by row, so the node is turned into its line and the line into a
    // row.
    auto rowOf = [grid](TGridNode* node) { return grid->Tree().RowOfLine(grid->Tree().Lines().LineOf(node)); };
    // Events are processed between the selection and the grab, so that pending updates are done
    // before the picture is taken.
    auto shoot = [grid](TGridNode* selected) {
        grid->SetSelectedNode(selected);
        grid->SetCol(0);
        QCoreApplication::processEvents();
        return grid->viewport()->grab().toImage();
    };
    const QColor tint = palette.color(QPalette::Highlight);
    struct TCaption {
        int tinted = 0, white = 0, yellow = 0;  // pixels of the caption's rectangle
    };
    // Counts exact matches of colour. Smoothed edges of letters match none of the three, so the
    // checks ask for some pixels or none, not for a number.
    auto caption = [&](const QImage& shot, TGridNode* node) {
        TCaption c;
        const QRect text = grid->GetTreeTextRect(rowOf(node));
        for (int x = text.left(); x <= text.right(); ++x)
            for (int y = text.top(); y <= text.bottom(); ++y) {
                const QColor p = shot.pixelColor(x, y);
                c.tinted += p == tint;
                c.white += p == QColor(Qt::white);
                c.yellow += p == QColor(Qt::yellow);
            }
        return c;
    };
    // Each row is once the selected and once the other one, so both kinds of row are checked in
    // both states.
    const struct {
        const char* name;
        TGridNode* selected;
        TGridNode* other;
    } cases[] = {{"the node's row", user, change}, {"a change's row", change, user}};
    for (const auto& c : cases) {
        const QImage shot = shoot(c.selected);
        const TCaption on = caption(shot, c.selected);
        EXPECT_GT(on.tinted, 0) << c.name;
        EXPECT_GT(on.white, 0) << "white text: " << c.name;
        EXPECT_EQ(on.yellow, 0) << c.name;
        EXPECT_EQ(caption(shot, c.other).tinted, 0) << "not selected: " << c.name;
    }

    // The user's row is selected for this picture, which keeps the selection's background out of
    // the header.
    const QImage shot = shoot(user);
    const QRect cell = grid->CellRect(0, rowOf(header));
    // The colour comes from the application's palette, not from the grid's copy changed above.
    const QColor face = QApplication::palette().color(QPalette::Button);
    EXPECT_EQ(shot.pixelColor(cell.left() + 1, cell.center().y()), face) << "from the row's left edge";
    // The limits start crossed over, left at the cell's right edge and right at its left. Without
    // a title they stay so and the ASSERT_LT below fails; each pixel that is not the face's colour
    // narrows them to the title.
    int left = cell.right(), right = cell.left();
    for (int x = cell.left(); x <= cell.right(); ++x)
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            if (shot.pixelColor(x, y) != face) left = std::min(left, x), right = std::max(right, x);
    ASSERT_LT(left, right) << "a title";
    // For a cell from 0 to 199 and a title from 60 to 140 the middles are 100 and 99. Three pixels
    // are allowed for the shape of the letters and for rounding.
    EXPECT_LE(std::abs((left + right) / 2 - cell.center().x()), 3) << "centred in the whole cell";
}

TEST_F(AccessRightsHistoryKva, ANodeThatIsNoUserLeavesTheUserBoxClear) {
    TAccessRightsChangeForm& f = Window(admin_);
    // Node 100 is a folder. Init must accept it without an error and leave the user's filter out
    // of the request.
    f.Init(kernel.Get(), 100);
    EXPECT_FALSE(f.UserFilterCB->isChecked());
    EXPECT_FALSE(f.Filter().userTicked);
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(AccessRightsHistoryKva, TheKernelModulesCommandShowsTheNodesHistoryOrAll) {
    // The program's registration: the metabase module with the history window of command 133.
    RegisterMetatreeModule();
    // A change of the administrator too, so that every node's history is more than "user"'s.
    ChangePersonalName(30, "Администратор Демо");
    // The kernel is set up here without Window, because the command creates the window itself.
    MakeKernel(admin_);
    module->InitModule(kernel.Get());
    ComPtr<TKernelModule> kernelModule(new TKernelModule(nullptr));
    kernelModule->Init(kernel.Get());
    // What the modal window showed, seen from inside its loop; the window is closed there.
    struct TShown {
        bool shown = false, modal = false, ownerless = false, userTicked = false;
        double user = 0;
        std::vector<double> nodes;
        QPointer<QWidget> window;
    };
    auto watch = [](TShown& seen) {
        // Set before the command is invoked: the invocation stays in the window's modal loop, and
        // the timer fires inside that loop. It holds a reference to seen, which therefore has to
        // outlive it.
        QTimer::singleShot(0, [&seen] {
            auto* f = qobject_cast<TAccessRightsChangeForm*>(QApplication::activeModalWidget());
            // No modal window of this type: shown stays false, which the case of the other command
            // expects.
            if (!f) return;
            seen.shown = true;
            seen.modal = f->isModal();
            seen.ownerless = f->parent() == nullptr;
            seen.window = f;
            const THistoryFilter filter = f->Filter();
            seen.userTicked = filter.userTicked;
            seen.user = f->fSelectedUser;
            // The whole day of the changes.
            f->dtpStartDate->SetDateTime(static_cast<int64_t>(f->dtpStartDate->DateTime()));
            f->acRefreshExecute();
            for (const auto& h : f->History()) seen.nodes.push_back(h.NodeId);
            // Ends the modal loop, without which Invoke would not return. All that is needed from
            // the window is read before.
            f->close();
        });
    };
    // A user of -1 means that no user is chosen; the 0 of the last case is the untouched start
    // value of TShown. The third case gives node 40 the type of a folder, so the type alone
    // explains its different result.
    const struct {
        const char* name;
        int32_t command;
        TNodeDescriptor node;
        bool shown, userTicked;
        double user;
    } cases[] = {
        {"a user: its own history", 133, {40, nodetype::kUser, "user", "", 0}, true, true, 40},
        {"a folder: every node's history", 133, {100, nodetype::kFolder, "Проекты", "", 0}, true, false, -1},
        {"the node's type decides, not the node", 133, {40, nodetype::kFolder, "user", "", 0}, true, false, -1},
        {"another command: nothing", 134, {40, nodetype::kUser, "user", "", 0}, false, false, 0},
    };
    for (const auto& c : cases) {
        TShown seen;
        watch(seen);
        // False is expected in every case, also when the window was shown, so the result does not
        // tell whether the command did anything.
        EXPECT_FALSE(kernelModule->Invoke(c.command, c.node, "", 0)) << c.name;
        QCoreApplication::processEvents();  // a watch left over finds no window
        ASSERT_EQ(seen.shown, c.shown) << c.name;
        if (!c.shown) continue;
        EXPECT_TRUE(seen.modal) << c.name;
        EXPECT_TRUE(seen.ownerless) << c.name;
        // A QPointer becomes null when its widget is deleted, so this can be checked without
        // touching the window.
        EXPECT_TRUE(seen.window.isNull()) << "freed after the modal run: " << c.name;
        EXPECT_EQ(seen.userTicked, c.userTicked) << c.name;
        EXPECT_EQ(seen.user, c.user) << c.name;
        // The order of the nodes in the answer is not part of this check.
        std::sort(seen.nodes.begin(), seen.nodes.end());
        const std::vector<double> nodes = c.userTicked ? std::vector<double>{40} : std::vector<double>{30, 40};
        EXPECT_EQ(seen.nodes, nodes) << c.name;
    }
    EXPECT_TRUE(errors.texts.empty());
    kernelModule->Done();
    // The shower is set through a free function and not held by the test's objects, so it is
    // cleared here and does not remain for the tests that follow.
    SetAccessRightsHistoryShower(nullptr);
}

TEST_F(AccessRightsHistoryKva, TheHistoryIsRefusedToAUser) {
    // A second session, of a user without administrator's rights. Attach takes over the reference
    // returned by the call without adding another.
    ComPtr<IKivoraSession> user = ComPtr<IKivoraSession>::Attach(
        test::OpenKvaSession(*kva_, strings_, arrays_, "user", kva::test::kUserPassword));
    ASSERT_TRUE(user);
    TAccessRightsChangeForm& f = Window(user.Get());
    try {
        // No user is chosen, so the refusal concerns the history as such and not one node of it.
        // Init has to throw; returning normally is the failure.
        f.Init(kernel.Get(), -1);
        ADD_FAILURE() << "refused";
    } catch (const std::exception& e) {
        // The text is searched for within the message, so anything around it does not matter.
        EXPECT_NE(std::string(e.what()).find("Операция доступна только администраторам"), std::string::npos)
            << e.what();
    }
    // The window works on this session, so it is freed before the session is closed.
    form.reset();
    user->Close();
}

}  // namespace
}  // namespace kiv
