/*
 * Checks two free functions that ask a QObject for an optional interface: one formats the object's
 * warnings into a report, the other fetches the node ids it offers for dragging. TEdit implements
 * both interfaces and TLabel neither, so the tests can set the answer for an object that has the
 * interface against the answers for one without it and for null.
 */
#include "rtl/core/objects/CoreObjects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {
namespace {

class TEdit : public TImplements<TComponentWithInterface, ICheckForWarnings, IDragNodeIDContainer> {
    Q_OBJECT
public:
    using TImplements::TImplements;
    std::vector<std::string> warnings;
    std::vector<std::string> CheckForWarnings() override { return warnings; }
    TNodeIDDynArray GetDragNodeIDs() override { return {3, 4}; }
};

class TLabel : public TComponentWithInterface {
    Q_OBJECT
public:
    using TComponentWithInterface::TComponentWithInterface;
};

TEST(CoreObjects, WarningsAreReportedWithTheClassAndTheName) {
    TEdit edit;
    edit.setObjectName("Edit1");
    EXPECT_EQ(CheckForWarningsAndFormatReport(&edit), "");
    edit.warnings = {"w"};
    EXPECT_EQ(CheckForWarningsAndFormatReport(&edit), "TEdit(Edit1): w");
    edit.warnings = {"w1", "w2"};
    // A single warning stays on the header's line after a colon and a space; two of them each get
    // a CRLF and a tab instead.
    EXPECT_EQ(CheckForWarningsAndFormatReport(&edit), "TEdit(Edit1):\r\n\tw1\r\n\tw2");

    TLabel label;
    QObject plain;
    EXPECT_EQ(CheckForWarningsAndFormatReport(&label), "");
    EXPECT_EQ(CheckForWarningsAndFormatReport(&plain), "");
    EXPECT_EQ(CheckForWarningsAndFormatReport(nullptr), "");
    EXPECT_EQ(edit.RefCount(), 0);  // every reference taken was given back
}

TEST(CoreObjects, DragSourcesGiveTheirNodes) {
    TEdit edit;
    TLabel label;
    TNodeIDDynArray ids = {9};
    EXPECT_FALSE(TryGetDragNodeIDContainerNodes(nullptr, ids));
    EXPECT_FALSE(TryGetDragNodeIDContainerNodes(&label, ids));
    // The refused calls leave the caller's array alone; success then replaces {9} instead of
    // appending to it.
    EXPECT_EQ(ids, TNodeIDDynArray{9});
    EXPECT_TRUE(TryGetDragNodeIDContainerNodes(&edit, ids));
    EXPECT_EQ(ids, (TNodeIDDynArray{3, 4}));
}

}  // namespace
}  // namespace kiv

#include "CoreObjectsTest.moc"
