/*
 * Checks how report controls pass calls down a tree of children and how their script events reach
 * a document. A small fixture builds a tree with hidden and visible controls that write into one
 * shared log, so a test sees both which controls were reached and in what order. The other tests
 * work on single controls without a tree: a child lacking the forwarded interfaces, scripts run
 * through a recording document, the interfaces a control answers to, and the margins of a new
 * line.
 */
#include "rtl/core/report/ReportControlsExt.h"

#include <gtest/gtest.h>

#include "ReportDoubles.h"
#include "rtl/core/objects/CoreObjects.h"

namespace kiv {
namespace {

using namespace test;

// root > [bag "hidden bag" (hidden) > cell "inner", cell "shown", cell "hidden cell" (hidden), line "line"]
struct Report {
    // Declared before root, which takes its address: members are built in this order and destroyed
    // in reverse, so the log outlives the controls that point to it.
    TEventLog log;
    TTestRoot root{nullptr, &log};
    Report() {
        // Owner and parent are separate here: root is passed as owner to each control, while the
        // parent argument alone decides where it sits in the tree. The pointer comes back with its
        // own type so that a bag can serve as the next parent.
        auto make = [&](auto* c, const char* name, TReportControlContainer* parent) {
            c->setObjectName(name);
            c->SetLog(&log);
            parent->AddItem(c);
            return c;
        };
        auto* bag = make(new TTestBag(&root), "hidden bag", &root);
        make(new TTestCell(&root), "inner", bag);
        make(new TTestCell(&root), "shown", &root);
        make(new TTestCell(&root), "hidden cell", &root)->SetVisible(false);
        make(new TTestLine(&root), "line", &root);
        // Only the bag is hidden, not "inner". If "inner" is missing from a log, the walk stopped
        // at its hidden parent.
        bag->SetVisible(false);
        root.setObjectName("root");
    }
};

TEST(ReportControlsExt, ForwardingReachesTheChildrenItShould) {
    struct Case {
        const char* name;
        std::function<void(TTestRoot&)> call;
        std::vector<std::string> reached;
    };
    // Print and Regenerate pass over hidden controls and what lies inside them, while the three
    // loaded calls reach the whole tree. The expected order is a parent first, then its children
    // in list order.
    const Case cases[] = {
        {"print", [](TTestRoot& r) { r.Print(nullptr); }, {"Print root", "Print shown", "Print line"}},
        {"regenerate",
         [](TTestRoot& r) { r.Regenerate(nullptr); },
         {"Regenerate root", "Regenerate shown", "Regenerate line"}},
        {"runtime loaded",
         [](TTestRoot& r) { r.RuntimeLoaded(nullptr); },
         {"RuntimeLoaded root", "RuntimeLoaded hidden bag", "RuntimeLoaded inner", "RuntimeLoaded shown",
          "RuntimeLoaded hidden cell", "RuntimeLoaded line"}},
        {"design loaded",
         [](TTestRoot& r) { r.DesignLoaded(nullptr); },
         {"DesignLoaded root", "DesignLoaded hidden bag", "DesignLoaded inner", "DesignLoaded shown",
          "DesignLoaded hidden cell", "DesignLoaded line"}},
        {"map loaded",
         [](TTestRoot& r) { r.MapLoaded(true, nullptr); },
         {"MapLoaded root", "MapLoaded hidden bag", "MapLoaded inner", "MapLoaded shown", "MapLoaded hidden cell",
          "MapLoaded line"}},
    };
    for (const Case& c : cases) {
        // A new tree for each case keeps the log free of entries from the case before.
        Report report;
        c.call(report.root);
        EXPECT_EQ(report.log, c.reached) << c.name;
    }
}

// A plain report control lacks the forwarded interfaces.
class TBareControl : public TReportControl {
public:
    using TReportControl::TReportControl;
    void CalcSize(TControlSize&, TCanvas2D&) override {}
    void Paint(TCanvas2D&, bool) override {}
};

TEST(ReportControlsExt, AChildWithoutTheInterfaceIsAnAssertion) {
    TTestBag bag(nullptr);
    bag.AddItem(new TBareControl(nullptr));
    EXPECT_THROW(bag.Print(nullptr), EAssertionFailed);
    EXPECT_THROW(bag.DesignLoaded(nullptr), EAssertionFailed);
}

TEST(ReportControlsExt, ScriptEventsGoThroughTheDocument) {
    TRecordingDocument doc;
    doc.font.SetName("Courier New");
    TTestCell cell(nullptr);
    cell.DoPrintScript(&doc);
    cell.DoGetDataScript(&doc);
    EXPECT_TRUE(doc.runs.empty()) << "empty scripts do nothing";
    EXPECT_EQ(doc.font.Name(), "Courier New") << "an empty print script leaves the document font";

    TReportFont arial;
    arial.SetName("Arial");
    cell.SetFont(arial);
    cell.SetPrintScript("print();");
    cell.SetGetDataScript("data();");
    // GetData runs before Print on purpose: the document font must still be Courier New
    // afterwards, which shows that only the print script brings the control's font along.
    cell.DoGetDataScript(&doc);
    EXPECT_EQ(doc.font.Name(), "Courier New");
    cell.DoPrintScript(&doc);
    EXPECT_EQ(doc.font.Name(), "Arial") << "the control's font becomes the document's";
    ASSERT_EQ(doc.runs.size(), 2u);
    EXPECT_EQ(doc.runs[0].name, "GetData");
    EXPECT_EQ(doc.runs[0].source, "data();");
    EXPECT_EQ(doc.runs[1].name, "Print");
    EXPECT_EQ(doc.runs[1].source, "print();");
    for (const auto& run : doc.runs) {
        EXPECT_EQ(run.sender, &cell);
        EXPECT_TRUE(run.sameRecord) << "the record is the event and its result";
        EXPECT_EQ(run.index, -1);
    }

    TTestBag bag(nullptr);
    bag.SetGetDataScript("bag();");
    bag.AddItem(new TTestCell(nullptr));
    bag.DoGetDataScript(&doc);
    ASSERT_EQ(doc.runs.size(), 3u) << "the bag's own script only";
    EXPECT_EQ(doc.runs[2].sender, &bag);
}

TEST(ReportControlsExt, InterfacesAndDraggers) {
    TTestCell cell(nullptr);
    TTestBag bag(nullptr);
    TTestLine line(nullptr);
    // The list type is spelled out because the three pointers have different types, from which no
    // common element type could be deduced.
    for (TReportControl* c : std::initializer_list<TReportControl*>{&cell, &bag, &line}) {
        EXPECT_TRUE(QueryObject<IDragController>(c));
        EXPECT_TRUE(QueryObject<IDesignReportControl>(c));
        EXPECT_TRUE(QueryObject<IRuntimeReportControl>(c));
        EXPECT_TRUE(QueryObject<ICustomUndo>(c));
        ComPtr<IDragController> drag = QueryObject<IDragController>(c);
        EXPECT_EQ(drag->CreateDragger(nullptr, {}, 0), nullptr);
        EXPECT_EQ(drag->DraggerTypeAt(nullptr, {}, ~0u), RCDT_NONE);
    }
    // The pointers taken in the loop are temporaries or locals of one pass, so their references
    // are gone by now.
    EXPECT_EQ(cell.RefCount(), 0) << "references are counted and given back";
}

TEST(ReportControlsExt, NewLineMargins) {
    TTestLine line(nullptr);
    EXPECT_EQ(line.TopMargin(), 1);
    EXPECT_EQ(line.BottomMargin(), 1);
    line.SetBounds({5, 20, 50, 40});
    // The margins of 1 shrink the client rectangle at top and bottom only: 20 + 1 = 21 and 40 - 1
    // = 39. The extent keeps the full bounds.
    EXPECT_EQ(line.GetClientRect(), (TRect2D{5, 21, 50, 39}));
    EXPECT_EQ(line.GetExtentRect(), (TRect2D{5, 20, 50, 40}));
}

}  // namespace
}  // namespace kiv
