#include "rtl/SynEdit/SynAutoComplete.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTimer>
#include <QToolTip>
#include <functional>
#include <set>

#include "../../QtTestApp.h"
#include "../../support/RecordingConsumer.h"
#include "../KernelDouble.h"
#include "../tools/TempLog.h"
#include "rtl/core/CommonExceptions.h"
#include "rtl/core/objects/Reflector.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/script/ServerSideJSReflectors.h"
#include "rtl/tools/settings/IniLoader.h"

namespace kiv {
namespace {

using platform::TVirtualKey;

// Flattens the popup's lines to pairs of inserted text and description, in the popup's own order,
// so that a whole list can be compared with one literal. Order therefore matters in each
// comparison made through it.
std::vector<std::pair<std::string, std::string>> LinesOf(const TGenericAutoCompletePopup& popup) {
    std::vector<std::pair<std::string, std::string>> lines;
    for (const TKeystrokesLine& l : popup.Lines())
        lines.emplace_back(l.KeystrokeStr.toStdString(), l.KeystrokeDesc.toStdString());
    return lines;
}

// Calls the popup's key handler directly, without Qt's event delivery, so it takes virtual key
// codes. SendKey in the fixture goes through Qt events and takes Qt key codes instead.
void Press(TGenericAutoCompletePopup& popup, TVirtualKey key, platform::TShiftState shift = 0) {
    popup.KeyDown(key, shift);
}

class SynAutoCompleteTest : public ::testing::Test {
protected:
    // Runs before the first fixture object is built. The editor is a widget member of the fixture,
    // and Qt needs the application object to exist before a widget is constructed.
    static void SetUpTestSuite() { testing::App(); }
    void SetUp() override {
        editor.resize(500, 300);
        editor.show();
        editor.activateWindow();
        editor.setFocus();
        completer.AddEditor(&editor);
    }
    // The text with the caret at its end (last line).
    void Type(const QString& text) {
        // Caret coordinates count from 1, so the end of a line is its length plus one: "x.uni" has
        // 5 characters and the caret goes to column 6 of the last line.
        editor.SetText(text);
        const int line = editor.LineCount();
        editor.SetCaretXY({static_cast<int>(editor.LineText(line).size()) + 1, line});
    }
    // Runs the completion; `inside` runs in the popup's loop, once the popup is open.
    // Runs the completion by Ctrl+Space in the editor (or by Execute, whose errors reach the
    // caller); `inside` runs in the popup's loop, once the popup is open.
    void Complete(std::function<void(TAutoCompletePopup&)> inside, bool byKeys = true) {
        // Focus and activation from earlier steps settle first: a change of them while the
        // popup is open closes it, as a click elsewhere would.
        editor.activateWindow();
        editor.setFocus();
        QCoreApplication::processEvents();
        popupOpened = false;
        // Queued before the completion starts, because the popup's loop does not return until the
        // popup closes. With the editor as context object, Qt drops the call if the editor is
        // destroyed first. If no popup opens, the call stays queued and runs later, finding the
        // popup inactive, which is how popupOpened ends up false.
        QTimer::singleShot(0, &editor, [this, inside] {
            TAutoCompletePopup* popup = completer.CompletionsPopup();
            popupOpened = popup->Active();
            inside(*popup);
            // Ends the popup's loop when the callback has left it open; otherwise the completion
            // call would not return.
            if (popup->Active()) popup->CloseUp();
        });
        if (byKeys) {
            SendKey(editor, Qt::Key_Space, Qt::ControlModifier);
        } else {
            // A direct call lets an exception from the completion pass up to the test. In that
            // case the event processing below is skipped as well.
            completer.Execute(&editor);
        }
        // Delivers the queued callback when no popup opened. Callers pass lambdas that refer to
        // their local variables, so it has to run before this method returns.
        QCoreApplication::processEvents();
    }
    // Delivers a key press synchronously through Qt. The space key also carries its text, as a
    // real key press would; other keys are sent without text.
    static void SendKey(QWidget& to, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
        QApplication::sendEvent(&to, &press);
    }
    static void Choose(TAutoCompletePopup& popup) { SendKey(popup, Qt::Key_Return); }

    // Members are destroyed in reverse order, so the completer goes away while the editor it is
    // attached to still exists. Keep the editor declared first.
    TCustomSynEdit editor;
    TSynAutoComplete completer{nullptr, csNone};
    bool popupOpened = false;
};

// ---------------------------------------------------------------------------------------------
// The popups

TEST_F(SynAutoCompleteTest, CandidateFormsByKindOfAnnouncement) {
    TAutoCompletePopup& popup = *completer.CompletionsPopup();
    ComPtr<IReflectionProvider> typed = Reflector("XmlReader", [](IReflectionConsumer*) {});
    QObject plain;
    // One announcement of each form: a type given by name, by a provider (its own name is shown)
    // and by a QObject (its class name is shown), and a method with an empty return type, which
    // gets no colon after the parentheses.
    popup.AddKeyword("word");
    popup.AddProperty("p", std::string("String"));
    popup.AddProperty("q", typed.Get());
    popup.AddProperty("o", &plain);
    popup.AddMethod("m", "a, b", std::string("Number"));
    popup.AddMethod("v", "", std::string());
    popup.AddMethod("r", "x", typed.Get());
    // The third entry has a kind outside the two named ones and yields no line in the expected
    // list.
    const TFieldInfo bulk[] = {
        {fkPropertyField, "bp", "", "T"}, {fkMethodField, "bm", "z", ""}, {static_cast<TFieldKind>(7), "odd", "", "T"}};
    popup.AddBulkFields(bulk, 2);
    // A method's inserted text carries empty parentheses, while its arguments appear only in the
    // description: "m" with "a, b" inserts "m()" and shows "m(a, b): Number". A keyword has no
    // description.
    EXPECT_EQ(LinesOf(popup), (std::vector<std::pair<std::string, std::string>>{{"word", ""},
                                                                                {"p", "p: String"},
                                                                                {"q", "q: XmlReader"},
                                                                                {"o", "o: QObject"},
                                                                                {"m()", "m(a, b): Number"},
                                                                                {"v()", "v()"},
                                                                                {"r()", "r(x): XmlReader"},
                                                                                {"bp", "bp: T"},
                                                                                {"bm()", "bm(z)"}}));
    // The casts pick the overload, since a bare nullptr would fit more than one parameter type.
    // Each call must raise an assertion failure; another exception type would leave the loop and
    // fail the test.
    for (const auto& announce : std::vector<std::function<void()>>{
             [&] { popup.AddProperty("n", static_cast<IReflectionProvider*>(nullptr)); },
             [&] { popup.AddProperty("n", static_cast<QObject*>(nullptr)); },
             [&] { popup.AddMethod("n", "", static_cast<IReflectionProvider*>(nullptr)); }}) {
        try {
            announce();
            ADD_FAILURE() << "a nil description was taken";
        } catch (const EAssertionFailed& e) {
            // The text is compared up to the word "line" and no further, so moving code in the
            // named unit does not break the check.
            EXPECT_NE(e.Message().find("Assertion failure (client/rtl/SynEdit/SynAutoComplete, line "),
                      std::string::npos)
                << e.Message();
        }
    }
    completer.SetScriptType(stSqlOracle);
    EXPECT_EQ(popup.GetScriptType(), stSqlOracle);
}

TEST_F(SynAutoCompleteTest, TheFilterTakesNamesBeginningWithThePartialWordInAnyCase) {
    TAutoCompletePopup& popup = *completer.CompletionsPopup();
    // The partial word is in place before the candidates are announced. Of the five, "xcr" holds
    // the letters but does not begin with them, and "c" is shorter than the word, so both are left
    // out.
    popup.SetToComplete("CR");
    popup.AddKeyword("create");
    popup.AddKeyword("xcr");
    popup.AddProperty("Crab", std::string("T"));
    popup.AddMethod("cr", "", std::string());
    popup.AddMethod("c", "", std::string());
    EXPECT_EQ(LinesOf(popup), (std::vector<std::pair<std::string, std::string>>{
                                  {"create", ""}, {"Crab", "Crab: T"}, {"cr()", "cr()"}}));
}

TEST_F(SynAutoCompleteTest, SortKeepsOneLineOfEachTextInOrdinalOrder) {
    TAutoCompletePopup& popup = *completer.CompletionsPopup();
    popup.AddProperty("tag", std::string("T"));
    popup.AddMethod("tag", "", std::string());
    // Eight lines go in and five remain. Ordinal order puts "B" (code 66) before "a" (code 97),
    // and "tag" before "tag()" because a prefix sorts first. The property and the method differ in
    // inserted text, so both stay.
    for (const char* w : {"b", "a", "B", "a", "tag", "a"}) popup.AddKeyword(w);
    popup.Sort();
    std::vector<std::string> texts;
    for (const TKeystrokesLine& l : popup.Lines()) texts.push_back(l.KeystrokeStr.toStdString());
    EXPECT_EQ(texts, (std::vector<std::string>{"B", "a", "b", "tag", "tag()"}));
    // The first of equal lines stays.
    EXPECT_EQ(popup.Lines()[3].KeystrokeDesc, "tag: T");
}

TEST_F(SynAutoCompleteTest, IncrementalSearchAndTheIdleTime) {
    TAutoCompletePopup& popup = *completer.CompletionsPopup();
    uint32_t now = 1000;
    // A hand-driven clock makes the idle time exact and spares the test from waiting.
    popup.SetIdleClock([&] { return now; });
    for (const char* w : {"Apple", "cab", "create", "crm"}) popup.AddKeyword(w);
    popup.Prepare();
    popup.SetPopupType(0);
    // Without Shift the letter key gives a lower-case "c", which selects "cab" at index 1. Index 0
    // is "Apple".
    Press(popup, 'C');
    EXPECT_EQ(popup.SearchWord(), "c");
    EXPECT_EQ(popup.ItemIndexPopup(), 1);
    Press(popup, 'R', platform::ssShift);  // "cR": nothing case-sensitively, "CR" without case
    EXPECT_EQ(popup.SearchWord(), "cR");
    EXPECT_EQ(popup.ItemIndexPopup(), 2);
    Press(popup, platform::VK_BACK);
    EXPECT_EQ(popup.SearchWord(), "c");
    // The last key came at 1000. At 3999 the idle time is 2999 and the search word survives; one
    // unit later it reaches 3000, the word is cleared and the timer goes off until the next key.
    now += 2999;
    popup.IdleTick();
    EXPECT_EQ(popup.SearchWord(), "c");
    now += 1;
    popup.IdleTick();
    EXPECT_EQ(popup.SearchWord(), "");
    EXPECT_FALSE(popup.IdleTimerEnabled());
    Press(popup, 'A', platform::ssShift);
    EXPECT_EQ(popup.ItemIndexPopup(), 0);
    EXPECT_TRUE(popup.IdleTimerEnabled());
    // No line matches "zz". The popup type then reads 255, and asking for the completion at index
    // 0 gives an empty text instead of an old candidate.
    popup.PositionAtCompletion("zz");
    EXPECT_EQ(popup.PopupType(), 255);
    EXPECT_EQ(popup.GetCompletion(0), "");
    popup.Clear();
    EXPECT_FALSE(popup.HasKeyDownHandler());
}

// A popup opened in a work area of 800 x 300 pixels: 8 rows fit in its half.
void OpenWith(TAutoCompletePopup& popup, int candidates) {
    // Numbering from 100 gives the words equal length, so numeric order and text order agree:
    // "w100" to "w119" for twenty candidates.
    for (int i = 0; i < candidates; ++i) popup.AddKeyword("w" + std::to_string(100 + i));
    popup.SetPopupType(0);
    // The areas replace the real screen's, so the row count does not depend on the machine's
    // display. They have to be set before the popup opens, because placement uses them.
    popup.SetMonitorAreas(QRect(0, 0, 800, 300), QRect(0, 0, 800, 300));
    popup.Popup(QRect(10, 10, 100, 5));
}

TEST_F(SynAutoCompleteTest, TheArrowsWrapRoundOnlyWhenTheListFillsTheRows) {
    struct Case {
        int candidates;
        int afterDownOnLast;
        int afterUpOnFirst;
    };
    // With 20 lines and 8 visible rows the list wraps: Down on row 19 goes to row 0, and Up on row
    // 0 goes to row 19. With 3 lines the selection stays on row 2 or row 0.
    for (const Case& c : {Case{20, 0, 19}, Case{3, 2, 0}}) {
        TAutoCompletePopup& popup = *completer.CompletionsPopup();
        // The same popup serves both cases, so the lines of the first must go before the second
        // fills it.
        popup.Clear();
        OpenWith(popup, c.candidates);
        if (c.candidates == 20) {
            EXPECT_EQ(popup.VisibleRowCount(), 8);
        }
        popup.MoveCurrent(0, c.candidates - 1, true, true);
        Press(popup, platform::VK_DOWN);
        EXPECT_EQ(popup.Row(), c.afterDownOnLast) << c.candidates;
        popup.MoveCurrent(0, 0, true, true);
        Press(popup, platform::VK_UP);
        EXPECT_EQ(popup.Row(), c.afterUpOnFirst) << c.candidates;
        Press(popup, platform::VK_ESCAPE);
        EXPECT_FALSE(popup.Active());
        // Leaving by Escape must leave no chosen line behind, or a caller would insert it.
        EXPECT_EQ(popup.GetCompletion().KeystrokeStr, "");
    }
}

TEST_F(SynAutoCompleteTest, HeightWidthAndPlacement) {
    TAutoCompletePopup& popup = *completer.CompletionsPopup();
    // The two sides of a boundary: 12 lines are shown in full, while 13 lines reduce the height to
    // 8 rows. GetPopupHeigth follows another rule and gives 6 rows in both cases, and 2 rows for
    // the two lines tested below.
    for (int n : {12, 13}) {
        popup.Clear();
        for (int i = 0; i < n; ++i) popup.AddKeyword("w" + std::to_string(i));
        popup.SetPopupType(0);
        EXPECT_EQ(popup.CalculateHeight(), (n == 12 ? 12 : 8) * popup.DefaultRowHeightShown()) << n;
        EXPECT_EQ(popup.GetPopupHeigth(), 6 * popup.DefaultRowHeightShown()) << n;
    }
    popup.Clear();
    popup.AddKeyword("one");
    popup.AddKeyword("two");
    popup.SetPopupType(0);
    EXPECT_EQ(popup.GetPopupHeigth(), 2 * popup.DefaultRowHeightShown());
    // A description wider than half the work area is cut to that half; near the right edge the
    // popup ends at the edge.
    popup.Clear();
    popup.AddProperty("long", std::string(400, 'x'));
    popup.SetPopupType(0);
    popup.SetMonitorAreas(QRect(0, 0, 1000, 700), QRect(0, 0, 1000, 700));
    popup.Popup(QRect(900, 20, 10, 10));
    // Half of the 1000 pixel work area is 500. Starting at 900 the popup would pass the right
    // edge, so it moves left to 1000 - 500 = 500, while y and the height stay as asked.
    EXPECT_EQ(popup.ActivationRect(), QRect(500, 20, 500, 10));
    popup.CloseUp();
    // Here the work area is smaller than the monitor and starts at (100, 50). The requested corner
    // (20, 10) is on the monitor but outside the work area, and is moved to the work area's
    // corner.
    popup.SetMonitorAreas(QRect(0, 0, 1000, 700), QRect(100, 50, 900, 650));
    popup.Popup(QRect(20, 10, 10, 10));
    EXPECT_EQ(popup.ActivationRect().topLeft(), QPoint(100, 50));
    popup.CloseUp();
}

TEST_F(SynAutoCompleteTest, NearTheMonitorsBottomThePopupGoesAboveTheCaret) {
    TAutoCompletePopup& popup = *completer.CompletionsPopup();
    Type("abc");
    for (int i = 0; i < 5; ++i) popup.AddKeyword("w" + std::to_string(i));
    popup.SetPopupType(0);
    const int h = popup.CalculateHeight();
    const QPoint caret = editor.viewport()->mapToGlobal(editor.CaretPixels());
    const int fontHeight = QFontInfo(editor.font()).pixelSize();
    // A work area far larger than needed, so that the monitor's bottom is the limit under test.
    const QRect wide(-2000, -2000, 6000, 6000);
    struct Case {
        int monitorBottom;
        int expectedBottom;
    };
    // With caret y 100, font height 16 and h 80: room below gives 100 + 16 + 5 = 121. In the
    // second case the monitor ends at 161, but 121 + 80 = 201, so the result is 100 - 5 - 80 = 15.
    // In the third it ends at 116, above 121, and the result is 116 - 80 - 10 = 26.
    const Case cases[] = {
        {caret.y() + 3000, caret.y() + fontHeight + 5},             // room below
        {caret.y() + fontHeight + 5 + h / 2, caret.y() - 5 - h},    // no room for H below
        {caret.y() + fontHeight, caret.y() + fontHeight - h - 10},  // the caret line's bottom off the monitor
    };
    for (const Case& c : cases) {
        // The rectangle starts at y -2000, so adding 2000 to the wanted bottom gives the height
        // that makes y plus height equal monitorBottom.
        popup.SetMonitorAreas(QRect(-2000, -2000, 6000, c.monitorBottom + 2000), wide);
        popup.PopupEd(&editor);
        const QRect r = popup.ActivationRect();
        // Uses y plus height because QRect::bottom() is one less than that sum.
        EXPECT_EQ(r.y() + r.height(), c.expectedBottom) << c.monitorBottom;
        EXPECT_EQ(r.x(), caret.x());
        popup.CloseUp();
    }
}

TEST_F(SynAutoCompleteTest, ALongEntryShowsItsHintOnlyWhenWiderThanThePopup) {
    TAutoCompletePopup& popup = *completer.CompletionsPopup();
    popup.AddProperty("a", std::string("T"));
    popup.AddProperty("b", std::string(300, 'y'));
    // Adds no words of its own; it opens the popup with the two properties announced above.
    OpenWith(popup, 0);
    // Narrowed after opening, so that "a: T" fits into the row and the 300 character entry does
    // not.
    popup.resize(120, popup.height());
    QString text;
    QPoint at;
    EXPECT_FALSE(completer.CompletionsPopupShowHint(popup.CellRect(0, 0).center(), text, at));
    ASSERT_TRUE(completer.CompletionsPopupShowHint(popup.CellRect(0, 1).center(), text, at));
    EXPECT_EQ(text, QString::fromStdString("b: " + std::string(300, 'y')));
    EXPECT_EQ(at, popup.viewport()->mapToGlobal(popup.CellRect(0, 1).topLeft()));
    // The mouse resting on the rows.
    for (int row : {0, 1}) {
        const QPoint pos = popup.CellRect(0, row).center();
        QHelpEvent help(QEvent::ToolTip, pos, popup.viewport()->mapToGlobal(pos));
        QApplication::sendEvent(popup.viewport(), &help);
        EXPECT_EQ(QToolTip::isVisible(), row == 1);
        if (row == 1) {
            EXPECT_EQ(QToolTip::text(), text);
        }
    }
    popup.CloseUp();
}

TEST(KeystrokesPopup, ItsThreeWordLists) {
    // This test has no fixture, so it has to create the application itself before building the
    // popup widget.
    testing::App();
    TKeystrokesPopup popup;
    popup.FillKeystrokesList();
    EXPECT_TRUE(popup.HasKeyDownHandler());
    std::vector<int> perType(3);
    // The at() call makes a type outside 0 to 2 throw instead of writing past the three counters.
    for (const TKeystrokesLine& l : popup.Lines()) ++perType.at(static_cast<size_t>(l.KeystrokeType));
    EXPECT_EQ(perType, (std::vector<int>{45, 4, 2}));
    popup.SetPopupType(0);
    // Indexes count within the chosen type: type 0 has 45 lines, so 44 is its last, and type 2 has
    // two lines, so index 1 is the last one there and index 2 gives an empty line.
    EXPECT_EQ(popup.GetCompletion(21), "Function");
    EXPECT_EQ(popup.GetCompletion(44), "with");
    popup.SetPopupType(2);
    EXPECT_EQ(popup.GetPopupResByIdx(1).KeystrokeStr, "ScndTypeProp2");
    EXPECT_EQ(popup.GetPopupResByIdx(2).KeystrokeStr, "");
    popup.ClearKeystrokes();
    EXPECT_TRUE(popup.Lines().empty());
}

// ---------------------------------------------------------------------------------------------
// The analysis methods

TEST(SynAutoCompleteContext, SynonymsResolveAtMostSixPasses) {
    // Each pass adds a segment: the guard stops the growth after six.
    TCompletionContext c = TSynAutoComplete::GetJSCompletionSynonym({"a = b.c;", "b = a;"}, "a.x", false);
    // The path holds six "c" segments, one for each pass: b.c after the first, b.c.c after the
    // second, and so on. Without a limit these two lines would feed each other endlessly.
    EXPECT_EQ(c.ObjectPath, "b.c.c.c.c.c.c");
    EXPECT_EQ(c.ToComplete, "x");
    // The two names stand for each other and add no segment. The call must still return, with "b"
    // as the path.
    c = TSynAutoComplete::GetJSCompletionSynonym({"a = b;", "b = a;"}, "a.x", false);
    EXPECT_EQ(c.ObjectPath, "b");
    c = TSynAutoComplete::GetJSCompletionSynonym({"x = Xml.createReader(s);"}, "y = x.t", false);
    // The token keeps the text as written at the caret, without the "y = " before it. The synonym
    // is put in place in the object path and not in the token.
    EXPECT_EQ(c.Token, "x.t");
    EXPECT_EQ(c.ObjectPath, "Xml.createReader(s)");
    EXPECT_EQ(c.ToComplete, "t");
    c = TSynAutoComplete::GetJSCompletionSynonym({}, "Strings.", false);
    EXPECT_EQ(c.ObjectPath, "Strings");
    EXPECT_EQ(c.ToComplete, "");
}

TEST_F(SynAutoCompleteTest, TheContextsAtTheCaret) {
    struct Case {
        const char* text;
        const char* objectPath;
        const char* toComplete;
    };
    // The SQL path keeps its trailing dot ("t."), unlike the script path checked in the test above
    // ("Strings"). A space ends the token, so "a .x" gives a path of a lone dot, while "_", "#"
    // and digits belong to the word.
    for (const Case& c :
         {Case{"select t.co", "t.", "co"}, Case{"a .x", ".", "x"}, Case{"a_b#1", "", "a_b#1"}, Case{"x = ", "", ""}}) {
        Type(c.text);
        const TCompletionContext context = TSynAutoComplete::GetSQLCompletionToken(&editor);
        EXPECT_EQ(context.ObjectPath, c.objectPath) << c.text;
        EXPECT_EQ(context.ToComplete, c.toComplete) << c.text;
    }
    // Comments are left out of the lines above, and the caret line is read up to the caret.
    Type("/* x = Xml.createReader(s);\n*/ y = Strings.split(s);\nz = y.le");
    TCompletionContext context = completer.GetJSCompletionToken(&editor, false);
    EXPECT_EQ(context.ObjectPath, "Strings.split(s)");
    EXPECT_EQ(context.ToComplete, "le");
    // In "z = y.le" the dot is column 6 and "l" is column 7. A caret at 7 reads "z = y.", giving
    // the path and an empty word; at 6 it reads "z = y", so "y" itself is the partial word; at 1
    // nothing is read.
    editor.SetCaretXY({7, 3});
    context = completer.GetJSCompletionToken(&editor, false);
    EXPECT_EQ(context.ObjectPath, "Strings.split(s)");
    EXPECT_EQ(context.ToComplete, "");
    editor.SetCaretXY({6, 3});
    context = completer.GetJSCompletionToken(&editor, false);
    EXPECT_EQ(context.ObjectPath, "");
    EXPECT_EQ(context.ToComplete, "y");
    editor.SetCaretXY({1, 3});
    EXPECT_EQ(completer.GetJSCompletionToken(&editor, false).Token, "");
    // A declaration's type comment names what the variable holds; one inside a block comment
    // does not.
    Type("var r; // Xml.createReader(s)\n/* var w; // Xml.createWriter(s) */\nr.ta");
    context = completer.GetJSCompletionToken(&editor, false);
    EXPECT_EQ(context.ObjectPath, "Xml.createReader(s)");
    EXPECT_EQ(context.ToComplete, "ta");
    Type("/* var w; // Xml.createWriter(s) */\nw.ta");
    context = completer.GetJSCompletionToken(&editor, false);
    EXPECT_EQ(context.ObjectPath, "w");
    EXPECT_EQ(context.ToComplete, "ta");
}

// A kernel whose modules raise as the program's kernel does for a missing interface.
class TRaisingKernel : public test::TKernelDouble {
public:
    // Lets the base class fill the pointer first, then raises if it is still null. Names in
    // nilModules are exempt, so the completer can be tested both against an exception and against
    // a null result that comes without one.
    void GetModule(const std::string& name, const GUID& iid, void** module) override {
        test::TKernelDouble::GetModule(name, iid, module);
        if (!*module && !nilModules.count(name))
            throw EKernelError("Модуль " + name + " не поддерживает указанный интерфейс");
    }
    // Names of modules for which a null pointer is handed to the caller without an error.
    std::set<std::string> nilModules;
};

// A module's script libraries: each a provider named after the library and the module.
class TLibraries : public TImplements<TInterfacedObject, IScriptLibraryProvider> {
public:
    explicit TLibraries(std::string module) : module_(std::move(module)) {}
    ComPtr<IScriptLibrary> CreateLibrary(const std::string& name) noexcept override {
        // The name records both origins, for example "Lib@second", so a test can tell which module
        // served a library.
        return ComPtr<IScriptLibrary>(new TLibrary(name + "@" + module_));
    }

private:
    class TLibrary : public TImplements<TInterfacedObject, IScriptLibrary, IReflectionProvider> {
    public:
        explicit TLibrary(std::string name) : name_(std::move(name)) {}
        ComPtr<IUnknown> GetRootObject() noexcept override { return nullptr; }
        void GetName(std::string& Name) override { Name = name_; }
        void GetFields(IReflectionConsumer* c) override {
            c->AddMethod("from", "", std::string(name_));
            // Returns the same object as a member, so a path can take a further step: "Lib.self."
            // must list just what "Lib." lists.
            c->AddProperty("self", this);
        }

    private:
        std::string name_;
    };
    std::string module_;
};

class SynAutoCompleteLibraries : public SynAutoCompleteTest {
protected:
    void SetUp() override {
        SynAutoCompleteTest::SetUp();
        ComPtr<TIniLoader> ini(new TIniLoader);
        // Section names repeat, so their order carries the meaning: a library belongs to the
        // module section before it. "System" stands before the first module and is served by
        // "kernel". "Lib" is declared under two modules on purpose, to test which one is used.
        ini->LoadIniBuffer(
            "[script_library]\nname = System\n"
            "[module]\nname = first\n[script_library]\nname = Lib\n"
            "[module]\nname = second\n[script_library]\nname = Lib\n"
            "[module]\nname = plain\n[script_library]\nname = NoIntf\n"
            "[module]\nname = empty\n[script_library]\nname = Nil\n");
        kernel->iniEnvironment = ComPtr<IIniEnvironment>(ini.Get());
        for (const char* m : {"kernel", "first", "second"})
            kernel->modules[m] = ComPtr<IUnknown>(static_cast<IScriptLibraryProvider*>(new TLibraries(m)));
        // "plain" is registered with a null pointer, so asking for it raises. "empty" is listed in
        // nilModules instead, so asking for it gives null silently.
        kernel->modules["plain"] = ComPtr<IUnknown>(static_cast<IScriptLibraryProvider*>(nullptr));
        kernel->nilModules.insert("empty");
        completer.SetKernel(kernel.Get());
    }
    // Loads the members of a path into a recording consumer and returns them as text lines in the
    // order announced, such as "property E: Number".
    std::vector<std::string> Listed(const std::string& path) {
        ComPtr<test::TRecordingConsumer> c(new test::TRecordingConsumer);
        completer.LoadObjectFields(path, c.Get());
        return c->members;
    }
    ComPtr<TRaisingKernel> kernel{new TRaisingKernel};
};

// Returns "nil" when there is no library or it does not offer the reflection interface; otherwise
// the library's own name.
std::string LibraryName(const ComPtr<IScriptLibrary>& library) {
    std::string name = "nil";
    if (ComPtr<IReflectionProvider> p = library.As<IReflectionProvider>()) p->GetName(name);
    return name;
}

TEST_F(SynAutoCompleteLibraries, TheLastMatchingSectionWinsAndItsModuleMustServeLibraries) {
    // Both "first" and "second" declare "Lib", and the later section decides.
    EXPECT_EQ(LibraryName(completer.GetScriptLibrary("Lib")), "Lib@second");
    EXPECT_EQ(LibraryName(completer.GetScriptLibrary("System")), "System@kernel");
    EXPECT_EQ(LibraryName(completer.GetScriptLibrary("None")), "nil");
    // The kernel's own error must come through unchanged. A null module that arrives without an
    // error is caught by the completer's assertion, tested next.
    try {
        completer.GetScriptLibrary("NoIntf");
        ADD_FAILURE();
    } catch (const EKernelError& e) {
        EXPECT_EQ(e.Message(), "Модуль plain не поддерживает указанный интерфейс");
    }
    try {
        completer.GetScriptLibrary("Nil");
        ADD_FAILURE();
    } catch (const EAssertionFailed& e) {
        EXPECT_NE(e.Message().find("Assertion failure (client/rtl/SynEdit/SynAutoComplete, line "), std::string::npos);
    }
    // Without a kernel even a library that was found before is reported as absent, and no error is
    // raised.
    completer.SetKernel(nullptr);
    EXPECT_EQ(LibraryName(completer.GetScriptLibrary("Lib")), "nil");
}

TEST_F(SynAutoCompleteLibraries, MembersOfObjectPaths) {
    ComPtr<IReflectionProvider> root = Reflector("Root", [](IReflectionConsumer* c) {
        // The root offers a member with the same name as a library, so the checks below show that
        // the library is taken first. It is announced with a type name and no provider, so the
        // root's own "Lib" has no members to list.
        c->AddProperty("Lib", std::string("FromRoot"));
        c->AddMethod("rootOnly", "", std::string("R"));
    });
    completer.SetRootObject(root.Get());
    const std::vector<std::string> math = Listed("Math.");
    // An ASSERT, because the lines below index up to 25 and would read past the end of a shorter
    // list.
    ASSERT_EQ(math.size(), 26u);
    EXPECT_EQ(math[0], "method abs(x: Number): Number");
    EXPECT_EQ(math[4], "method atan2(y, x: Number): Number");
    EXPECT_EQ(math[7], "property E: Number");
    EXPECT_EQ(math[19], "method random(): Number");
    EXPECT_EQ(math[25], "method tan(x: Number): Number");
    EXPECT_EQ(Listed("Number.").at(5), "method toExponential([fractionDigits: Number]): String");
    EXPECT_EQ(Listed("JSON."), (std::vector<std::string>{"method parse(text[, reviver]): Object",
                                                         "method stringify(value[, replacer[, space]]): String"}));
    EXPECT_EQ(Listed("Object.").at(1), "method defineProperties(obj: Object, props: {}): ");
    // A lone dot, with nothing before it, lists the members of the "System" library and not those
    // of the root.
    EXPECT_EQ(Listed("."), (std::vector<std::string>{"method from(): System@kernel", "property self: System@kernel"}));
    EXPECT_EQ(Listed("Lib.self."), Listed("Lib."));
    EXPECT_EQ(Listed("Lib.").at(0), "method from(): Lib@second");
    EXPECT_EQ(completer.GetObjectReturnType("Lib.self."), "Lib@second");
    EXPECT_FALSE(Listed("Debug.").empty());
    // Server side: no libraries and no client-side Debug; the root answers.
    completer.SetAvailableScriptLibrariesSet(slsServerSide);
    // The root now answers for "Lib", and its member is just a type name, so the list is empty
    // although the kernel still has the library.
    EXPECT_EQ(Listed("Lib."), (std::vector<std::string>{}));
    EXPECT_EQ(Listed("Debug."), (std::vector<std::string>{}));
    EXPECT_EQ(Listed("."), (std::vector<std::string>{}));
    EXPECT_EQ(completer.GetObjectReturnType("Lib.self."), "");
    completer.SetRootObject(nullptr);
    EXPECT_EQ(Listed("rootOnly."), (std::vector<std::string>{}));
}

TEST_F(SynAutoCompleteLibraries, GlobalWordsWithAKernelOfferTheLibraries) {
    completer.SetRootObject(nullptr);
    Type("Li");
    Complete([](TAutoCompletePopup&) {});
    // Read after the completion has ended, since the popup keeps its lines. "Lib" appears once
    // although two modules declare it, and the other library names do not begin with "Li".
    const std::vector<std::pair<std::string, std::string>> lines = LinesOf(*completer.CompletionsPopup());
    EXPECT_EQ(lines, (std::vector<std::pair<std::string, std::string>>{{"Lib", "Lib: ScriptLibrary"}}));
}

// ---------------------------------------------------------------------------------------------
// Completion in the editor

TEST_F(SynAutoCompleteTest, XmlReaderAndWriterFromTheServerSideRoot) {
    ComPtr<IReflectionProvider> root = Reflector("", AddCommonServerSideJSReflectors);
    completer.SetRootObject(root.Get());
    completer.SetAvailableScriptLibrariesSet(slsServerSide);
    Type("x = Xml.cre");
    std::vector<std::pair<std::string, std::string>> offered;
    // The list is copied while the popup is open and checked after the completion has returned.
    Complete([&](TAutoCompletePopup& popup) {
        offered = LinesOf(popup);
        EXPECT_EQ(popup.GetCompletion(0), "createReader(xml: string): XmlReader");
        Choose(popup);
    });
    EXPECT_TRUE(popupOpened);
    EXPECT_EQ(offered, (std::vector<std::pair<std::string, std::string>>{
                           {"createReader()", "createReader(xml: string): XmlReader"},
                           {"createWriter()", "createWriter([codepage: String]): XmlWriter"}}));
    EXPECT_EQ(editor.LineText(1), "x = Xml.createReader()");
    // "x = Xml.createReader" is 20 characters and the opening parenthesis is the 21st, so column
    // 22 is just before the closing one.
    EXPECT_EQ(editor.CaretXY(), (TBufferCoord{22, 1}));  // between the parentheses
    // A single Undo must restore "cre": replacing the partial word and adding the parentheses form
    // one step in the undo history.
    editor.Undo();
    EXPECT_EQ(editor.LineText(1), "x = Xml.cre");
    editor.Redo();
    EXPECT_EQ(editor.LineText(1), "x = Xml.createReader()");
}

// A root with two objects for the editor tests. The members of "x" cover a method without
// arguments, one with arguments, a prefix with a single match ("uni") and a name that spoils the
// source when inserted. The members of "t" are announced out of order, so sorting shows.
ComPtr<IReflectionProvider> SmallRoot() {
    ComPtr<IReflectionProvider> x = Reflector("X", [](IReflectionConsumer* c) {
        c->AddMethod("close", "", std::string());
        c->AddMethod("closeAll", "how", std::string());
        c->AddMethod("uniqueName", "", std::string("String"));
        // The name has a control character with code 1 after "bad". Inserted after "x.", it lands
        // in column 6.
        c->AddProperty(
            "bad\x01"
            "x",
            std::string("T"));
    });
    // The lambda holds its own reference to the provider, so the provider lives as long as the
    // root that offers it.
    return Reflector("Root", [x](IReflectionConsumer* c) {
        c->AddProperty("x", x.Get());
        c->AddProperty("t", Reflector("T", [](IReflectionConsumer* t) {
                                for (const char* n : {"count", "name", "code"}) t->AddProperty(n, std::string("N"));
                            }).Get());
    });
}

TEST_F(SynAutoCompleteTest, WhereTheCaretLandsAfterAMethod) {
    ComPtr<IReflectionProvider> root = SmallRoot();
    completer.SetRootObject(root.Get());
    struct Case {
        QString before, after;
        int row;  // chosen
        QString line;
        int caret;
    };
    // The prefix "clo" leaves "close" in row 0 and "closeAll" in row 1. "x.close()" is 9
    // characters, so column 10 is after it; "x.closeAll(" is 11, so column 12 is just inside the
    // parentheses. Parentheses already after the caret are used and not doubled.
    const Case cases[] = {
        {"x.clo", "()", 0, "x.close()", 10},       // no arguments, "(" follows: after the existing "()"
        {"x.clo", "(1)", 1, "x.closeAll(1)", 12},  // arguments, "(" follows: inside
        {"x.clo", " ", 0, "x.close() ", 10},       // no arguments: after "()"
        {"x.clo", " ", 1, "x.closeAll() ", 12},    // arguments: between the parentheses
    };
    for (const Case& c : cases) {
        editor.SetText(c.before + c.after);
        editor.SetCaretXY({static_cast<int>(c.before.size()) + 1, 1});
        Complete([&](TAutoCompletePopup& popup) {
            // One press of Down reaches row 1, the highest row used by the cases.
            if (c.row) SendKey(popup, Qt::Key_Down);
            Choose(popup);
        });
        EXPECT_TRUE(popupOpened) << c.line.toStdString();
        EXPECT_EQ(editor.LineText(1), c.line);
        EXPECT_EQ(editor.CaretXY().Char, c.caret) << c.line.toStdString();
    }
}

TEST_F(SynAutoCompleteTest, ASingleCandidateAtTheLineEndGoesInWithoutAPopup) {
    ComPtr<IReflectionProvider> root = SmallRoot();
    completer.SetRootObject(root.Get());
    Type("x.uni");
    // The callback is empty because there is no popup to act on; it still runs afterwards and
    // records popupOpened as false.
    Complete([](TAutoCompletePopup&) {});
    EXPECT_FALSE(popupOpened);
    EXPECT_EQ(editor.LineText(1), "x.uniqueName()");
    // "x.uniqueName()" has 14 characters, and the method takes no arguments, so the caret goes
    // after the parentheses.
    EXPECT_EQ(editor.CaretXY().Char, 15);
}

TEST_F(SynAutoCompleteTest, SqlWordsInLowerCaseAndTheRootsMembers) {
    // A second completer on the same editor. It is run through its own Execute below, so the
    // fixture's completer takes no part.
    TSynAutoComplete sql(nullptr, csLower);
    sql.AddEditor(&editor);
    sql.SetScriptType(stSqlAnsi);
    ComPtr<IReflectionProvider> root = SmallRoot();
    sql.SetRootObject(root.Get());
    // The caret before the end of the line, so that a single candidate is shown too.
    auto run = [&](const QString& text) {
        editor.SetText(text + "  x");
        editor.SetCaretXY({static_cast<int>(text.size()) + 1, 1});
        std::vector<std::pair<std::string, std::string>> lines;
        // The callback writes to a local variable of this lambda, so it must run inside Execute.
        // The text after the caret ensures that by making even a single candidate open the popup,
        // and Escape then ends the popup's loop.
        QTimer::singleShot(0, &editor, [&] {
            lines = LinesOf(*sql.CompletionsPopup());
            Press(*sql.CompletionsPopup(), platform::VK_ESCAPE);
        });
        sql.Execute(&editor);
        return lines;
    };
    const auto words = run("sel");
    EXPECT_NE(std::find(words.begin(), words.end(), std::pair<std::string, std::string>{"select", ""}), words.end());
    EXPECT_EQ(std::find(words.begin(), words.end(), std::pair<std::string, std::string>{"SELECT", ""}), words.end());
    // The text "co" leaves out "name", and the two remaining members come sorted, though the root
    // announces "count" first.
    EXPECT_EQ(run("select * from t.co"),
              (std::vector<std::pair<std::string, std::string>>{{"code", "code: N"}, {"count", "count: N"}}));
    EXPECT_EQ(editor.LineText(1), "select * from t.co  x");  // Escape inserts nothing
}

TEST_F(SynAutoCompleteTest, ScriptWordsOnceAndNotTheTokenItself) {
    QString text;
    // Each word occurs ten times in the script and must be offered once. The unfinished "alp" at
    // the caret is a word of the script too, but must not be offered as its own completion.
    for (int i = 0; i < 10; ++i) text += "alpha = alphabet + " + QString::number(i) + ";\n";
    Type(text + "alp");
    std::vector<std::pair<std::string, std::string>> lines;
    Complete([&](TAutoCompletePopup& popup) {
        lines = LinesOf(popup);
        SendKey(popup, Qt::Key_Escape);
    });
    EXPECT_EQ(lines, (std::vector<std::pair<std::string, std::string>>{{"alpha", ""}, {"alphabet", ""}}));
}

TEST_F(SynAutoCompleteTest, TheCallHintShowsTheArgumentsUntilTheNextCommand) {
    ComPtr<IReflectionProvider> root = Reflector("", AddCommonServerSideJSReflectors);
    completer.SetRootObject(root.Get());
    completer.SetAvailableScriptLibrariesSet(slsServerSide);
    Type("s = Strings.format(");
    editor.ExecuteCommand(ecCallParams);
    TSynHintWindow* hint = completer.HintWindow();
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text(), "format: String, ...");
    const QPoint caret = editor.CaretPixels();
    // The hint's top is one font height below the caret position less 5 pixels, and its window is
    // 5 pixels larger than the text in each direction.
    const int top = caret.y() + QFontInfo(editor.font()).pixelSize() - 5;
    const QSize size = hint->TextSize(hint->text());
    EXPECT_EQ(hint->geometry(), QRect(editor.viewport()->mapToGlobal(QPoint(caret.x(), top)),
                                      QSize(size.width() + 5, size.height() + 5)));
    editor.ExecuteCommand(ecChar, QLatin1Char('a'));
    ASSERT_NE(completer.HintWindow(), nullptr);
    // The old pointer is compared and not dereferenced: after the command the completer holds
    // another window, which is hidden.
    EXPECT_NE(completer.HintWindow(), hint);
    EXPECT_FALSE(completer.HintWindow()->isVisible());
    // Inside the arguments the call is still known.
    Type("s = Strings.format(a, Strings.trim(b), c");
    editor.ExecuteCommand(ecCallParams);
    EXPECT_EQ(completer.HintWindow()->text(), "format: String, ...");
    // A name that cannot be resolved shows no hint, and the one from the previous call must not
    // stay visible.
    Type("s = unknownThing(");
    editor.ExecuteCommand(ecCallParams);
    EXPECT_FALSE(completer.HintWindow()->isVisible());
}

TEST_F(SynAutoCompleteTest, AScriptChangedWhileThePopupIsOpenIsLoggedWithoutItsText) {
    test::TempLog log;
    // Both "password" and "passive" begin with "pass", so the popup opens and the callback gets
    // its chance to change the script.
    Type("var password = \"s3cret\";\nvar passive;\npass");
    try {
        Complete(
            [&](TAutoCompletePopup& popup) {
                editor.SetLineText(1, "var password = \"other\";");
                Choose(popup);
            },
            false);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  "В ходе формирования списка автодополнения был испорчен исходный код. Пожалуйста, сохраните лог "
                  "файл и отправьте его разработчикам");
    }
    EXPECT_EQ(editor.LineText(3), "pass");  // nothing inserted
    const std::string text = test::TempLog::Read(GetRealLogFileName());
    EXPECT_NE(text.find("[автодолнение]: В ходе получения списка для автодолнения был изменен скрипт!: ..."),
              std::string::npos);
    for (const char* marker : {"<-- source -->", "<-- /source -->", "<-- editor -->", "<-- /editor -->", "sourceYX=3,5",
                               "offset=16", "length=41 sha256="})
        EXPECT_NE(text.find(marker), std::string::npos) << marker;
    // Neither the old nor the new literal may reach the log: the difference is described by
    // position, length and hash alone.
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    EXPECT_EQ(text.find("other"), std::string::npos);
}

TEST_F(SynAutoCompleteTest, AControlCharacterAfterInsertionIsAnError) {
    test::TempLog log;
    ComPtr<IReflectionProvider> root = SmallRoot();
    completer.SetRootObject(root.Get());
    // One candidate at the end of the line goes in without a popup, so the error arises during the
    // insertion itself.
    Type("x.ba");
    try {
        Complete([](TAutoCompletePopup&) {}, false);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  "В ходе вставки из автодополнения был испорчен исходный код. Пожалуйста, сохраните лог файл и "
                  "отправьте его разработчикам");
    }
    const std::string text = test::TempLog::Read(GetRealLogFileName());
    EXPECT_NE(text.find("[автодолнение]: В ходе вставки из автодополнения скрипт стал невалидным!: \r\n[pos: 1]: "
                        "column 6, character 1\r\n"),
              std::string::npos)
        << text;
}

TEST_F(SynAutoCompleteTest, CtrlSpaceCompletesAndErrorsGoToTheApplication) {
    ComPtr<IReflectionProvider> root = SmallRoot();
    completer.SetRootObject(root.Get());
    std::vector<std::string> errors;
    // The handler receives a captured exception, which has to be rethrown to read its text.
    AppUi::SetApplicationExceptionHandler([&](const std::exception_ptr& e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            errors.push_back(x.what());
        }
    });
    test::TempLog log;
    // Both texts have a single candidate, so no popup loop starts and the key event can be sent
    // directly. The first completes normally and the second fails, so exactly one error is
    // expected.
    for (const char* text : {"x.uni", "x.ba"}) {
        Type(text);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" "));
        QApplication::sendEvent(&editor, &press);
    }
    // The handler refers to the local error list, so it must be removed before the test ends.
    AppUi::SetApplicationExceptionHandler({});
    // The failed completion leaves the inserted name in the text; the error reports it and does
    // not take it back.
    EXPECT_EQ(editor.LineText(1).left(5), "x.bad");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("В ходе вставки из автодополнения был испорчен исходный код"), std::string::npos);
}

TEST_F(SynAutoCompleteTest, EditorsAttachOnceAndLeaveWhenDestroyed) {
    EXPECT_FALSE(completer.AddEditor(nullptr));
    // The fixture has already attached this editor, and attaching it again still reports success.
    // A null editor is refused.
    EXPECT_TRUE(completer.AddEditor(&editor));
    auto* other = new TCustomSynEdit;
    EXPECT_TRUE(completer.AddEditor(other));
    EXPECT_TRUE(completer.HasEditor(other));
    // Destroying an editor must detach it by itself; otherwise the completer would keep a pointer
    // to a widget that no longer exists.
    delete other;
    EXPECT_FALSE(completer.HasEditor(other));
    completer.RemoveEditor(&editor);
    EXPECT_FALSE(completer.HasEditor(&editor));
    Type("x.uni");
    editor.ExecuteCommand(ecAutoCompletion);
    // Not attached: the editor's own completion command does nothing with the text.
    EXPECT_EQ(editor.LineText(1), "x.uni");
    // Goes through a plain IUnknown pointer, so the interface has to be found by a query and not
    // by a C++ conversion.
    ComPtr<IScriptAutoCompleter> intf =
        ComPtr<IUnknown>(static_cast<IScriptAutoCompleter*>(&completer)).As<IScriptAutoCompleter>();
    EXPECT_NE(intf, nullptr);
}

}  // namespace
}  // namespace kiv
