/*
 * Pins the declared shape of four item interfaces: each row names an interface with its direct
 * base, its identifier and its expected numbers, and a change to any of them fails here.
 */
#include "modules/pagora/model/dd_intf.h"

#include <gtest/gtest.h>

#include "../../../rtl/intf/InterfaceTable.h"

namespace pagora::test {

using kiv::test::Row;

TEST(DocumentInterfaces, HoldTheirOperationsInSlotOrder) {
    kiv::test::ExpectRows({
        Row<IDocumentItem, kiv::IUnknown>("IDocumentItem", 4, "{00E39EEE-6964-49C4-A010-220C54F5237E}", 4),
        Row<IHyperLinkItem, kiv::IUnknown>("IHyperLinkItem", 0, "{6F0C2B1E-3A57-4D8B-9E61-2C4A7B9D0E13}", 0),
        Row<IDocumentHyperLinkItem, IHyperLinkItem>("IDocumentHyperLinkItem", 3, "{B3D94E27-81C6-4F0A-A5D2-7E19C60B4F88}", 3),
        Row<ISchemeHyperLinkItem, IHyperLinkItem>("ISchemeHyperLinkItem", 1, "{2E7A5C90-D14B-4B63-8F3E-95A0C1D7B264}", 1),
    });
    // Slots count from 1 because the base, IHyperLinkItem, has 0 in its row; GetAnchor in slot 3
    // agrees with this interface's 3.
    EXPECT_EQ(kiv::test::SlotOf<IDocumentHyperLinkItem>(&IDocumentHyperLinkItem::GetHelpNode), 1);
    EXPECT_EQ(kiv::test::SlotOf<IDocumentHyperLinkItem>(&IDocumentHyperLinkItem::GetNodeAction), 2);
    EXPECT_EQ(kiv::test::SlotOf<IDocumentHyperLinkItem>(&IDocumentHyperLinkItem::GetAnchor), 3);
}

}  // namespace pagora::test
