/*
 * Pins the binary contract of the web-form and layout interfaces: their identities, the number and
 * order of their operations, and the numbers of selected enumeration members. Callers of a
 * COM-style interface find it by GUID and call its operations by position, so a change in either
 * breaks them even though the source still compiles. The first test checks identity and counts
 * from a table, the second the position of named operations, which a count cannot show, and the
 * third the enumeration values. The tests share no state and can run in any order.
 */
#include "rtl/intf/documents/web_intf.h"

#include <gtest/gtest.h>

#include "../InterfaceTable.h"
#include "rtl/intf/design/layout_intf.h"

namespace kiv {
namespace {

using test::Row;

// The web-form and layout contracts keep their identities and every slot of their operations.
TEST(WebIntf, EveryInterfaceHasItsIdentityAndOperationCount) {
    // The two counts agree in each row here, so an operation added to or taken from one of these
    // interfaces needs its row changed with it.
    test::ExpectRows({
        Row<IWebExprDatasourceProvider, IUnknown>("IWebExprDatasourceProvider", 2,
                                                  "{8158A95F-EDD2-4745-AF47-166DC032C769}", 2),
        Row<IWebExprDatasourceItemProvider, IUnknown>("IWebExprDatasourceItemProvider", 2,
                                                      "{E3F495BD-3F1E-423B-A84B-F4C2A524472F}", 2),
        Row<IWebDesigner, IUnknown>("IWebDesigner", 6, "{452E3025-161F-41C5-B662-2B3E8DCA0959}", 6),
        Row<IWebControlFactory, IUnknown>("IWebControlFactory", 3, "{F181019A-F29B-4305-B2E4-2BF22619BA92}", 3),
        Row<IWebControlProvider, IUnknown>("IWebControlProvider", 2, "{F0721406-8F88-4D0C-A149-FE466646D050}", 2),
        Row<IWebDesignerHost, IUnknown>("IWebDesignerHost", 9, "{059AA6D6-8CED-4466-BC91-25509913FFFF}", 9),
        Row<IWebControlNotifier, IUnknown>("IWebControlNotifier", 2, "{7EFA9A43-95C7-471B-B3AA-6B21848038E6}", 2),
        Row<IDesignWebLoader, IUnknown>("IDesignWebLoader", 5, "{D6755F18-504F-4909-9658-E9EEB388E1B9}", 5),
        Row<IDesignWebControl, IUnknown>("IDesignWebControl", 1, "{EDAC33CD-09CC-44A4-9828-F9B9F9357DAF}", 1),
        Row<IWebCustomDelete, IUnknown>("IWebCustomDelete", 1, "{50DDA4B6-7501-4994-B41D-BB71D2753991}", 1),
        Row<IWebDatasourceAcceptor, IUnknown>("IWebDatasourceAcceptor", 3, "{FA2078C0-F08D-4FB4-9C5D-439693D837AA}", 3),
        Row<IWebDatasourceHolder, IUnknown>("IWebDatasourceHolder", 1, "{565BD77C-8F6C-453D-892E-0F5A90692BAA}", 1),
        Row<IWebArrangement, IUnknown>("IWebArrangement", 2, "{FFFF9650-64CF-4389-88B2-3F23EF4B293A}", 2),
        Row<IWebIndentable, IUnknown>("IWebIndentable", 4, "{E720ACB7-1B4B-4B06-A5AF-4EB559E26903}", 4),
        Row<IGenericLayoutContainer, IUnknown>("IGenericLayoutContainer", 1, "{ABEED672-6A0D-49CE-AF9A-F7F7CFCF61D0}",
                                               1),
        Row<IAutoSizeLayoutContainter, IUnknown>("IAutoSizeLayoutContainter", 2,
                                                 "{4143F6FF-C8A9-4B56-B5AF-0F031462CEE0}", 2),
        Row<ILayoutContainer, IUnknown>("ILayoutContainer", 9, "{791BFECB-1260-4758-9EC0-85A0BAD09E23}", 9),
        Row<ILayoutControl, IUnknown>("ILayoutControl", 3, "{7E66DB57-1FBA-48DA-9E0C-1FDDA8583530}", 3),
    });
}

using test::SlotOf;

// Swapping two operations leaves the count as it was, so this test pins positions. Slots are
// numbered from 1 after the base's own operations: IDesignWebControl has one operation and it
// stands in slot 1, while AfterDelete in slot 9 is the last of the nine of IWebDesignerHost.
TEST(WebIntf, NamedOperationsStandInTheirSlots) {
    EXPECT_EQ(SlotOf<IWebDesigner>(&IWebDesigner::DesignerSelection), 1);
    EXPECT_EQ(SlotOf<IWebDesignerHost>(&IWebDesignerHost::AfterDelete), 9);
    EXPECT_EQ(SlotOf<IWebControlNotifier>(&IWebControlNotifier::BeforePaste), 1);
    EXPECT_EQ(SlotOf<IDesignWebControl>(&IDesignWebControl::AttachLoader), 1);
    EXPECT_EQ(SlotOf<IWebArrangement>(&IWebArrangement::GetArrangeDirection), 2);
}

// A member inserted ahead of a pinned one moves its number and fails here, while one appended
// behind it does not.
TEST(WebIntf, EnumerationsInTheirOrder) {
    EXPECT_EQ(rrtHeader, 1);
    EXPECT_EQ(wcpBottom, 3);
    EXPECT_EQ(wodODS, 7);
    EXPECT_EQ(dwodPDF, 6);
    EXPECT_EQ(wedkValue, 0);
    EXPECT_EQ(wrorFooter, 2);
    EXPECT_EQ(wrorpOtherPages, 2);
    // The cast is what lets a scoped enumeration be compared with a plain int.
    EXPECT_EQ(static_cast<int>(TLayoutType::Vert), 3);
    EXPECT_EQ(static_cast<int>(TLayoutAling::Default), 6);
    EXPECT_EQ(static_cast<int>(TLayoutRanging::FixedRanging), 2);
}

}  // namespace
}  // namespace kiv
