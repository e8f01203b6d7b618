/*
 * Objects through which the object inspector reads and edits a text item, its link or a parameter
 * item. Each accessor asks ItemAs for the model's item again and passes the call on, so no value
 * is kept here; without the item, or with a link of another kind, getters answer a default and
 * setters do nothing. MakeInspectedTextItem picks the object for an item, and the text item's
 * object makes the one for its link. That link object holds the same text item and reaches the
 * link through it.
 */
#include "modules/pagora/inspect/dd_text_inspected.h"

#include "modules/pagora/inspect/dd_oi_cell.h"

namespace pagora {

// --- TInspectedLink

IDocumentItem* TInspectedLink::Link() const {
    auto* text = ItemAs<TDocumentTextItem>();
    return text ? text->AttachedItem() : nullptr;
}

// Link() is asked anew each time, so the answers follow the link attached now. QueryInterface
// hands over a counted reference, and Attach takes it without adding another. An empty pointer
// means no link, or a link that does not support IInspectable.
kiv::ComPtr<kiv::IInspectable> TInspectedLink::ItemInspectable() const {
    IDocumentItem* link = Link();
    void* found = nullptr;
    if (!link || link->QueryInterface(kiv::IInspectable::IID, &found) != kiv::S_OK) return {};
    return kiv::ComPtr<kiv::IInspectable>::Attach(static_cast<kiv::IInspectable*>(found));
}

// --- TInspectedHyperLink

TDocumentHyperLinkItem* TInspectedHyperLink::HyperLink() const { return dynamic_cast<TDocumentHyperLinkItem*>(Link()); }

kiv::TDesignMetatreeNodeID TInspectedHyperLink::GetHelpNode() const {
    auto* link = HyperLink();
    return {link ? link->HelpNode() : 0};
}

void TInspectedHyperLink::SetHelpNode(kiv::TDesignMetatreeNodeID node) {
    if (auto* link = HyperLink()) link->SetHelpNode(node.value);
}

kiv::THelpNodeAction TInspectedHyperLink::GetNodeAction() const {
    auto* link = HyperLink();
    return {link ? link->NodeAction() : 0};
}

void TInspectedHyperLink::SetNodeAction(kiv::THelpNodeAction action) {
    if (auto* link = HyperLink()) link->SetNodeAction(action.value);
}

// Without a hyperlink the anchor is -1, while HelpNode and NodeAction fall back to 0.
kiv::TDesignHelpAnchorID TInspectedHyperLink::GetAnchor() const {
    auto* link = HyperLink();
    return {link ? link->Anchor() : -1};
}

void TInspectedHyperLink::SetAnchor(kiv::TDesignHelpAnchorID anchor) {
    if (auto* link = HyperLink()) link->SetAnchor(anchor.value);
}

// The model keeps the address as a UTF-8 std::string, and SetExtLink converts it back the same
// way.
QString TInspectedHyperLink::GetExtLink() const {
    auto* link = HyperLink();
    return link ? QString::fromStdString(link->ExtLink()) : QString();
}

void TInspectedHyperLink::SetExtLink(const QString& address) {
    if (auto* link = HyperLink()) link->SetExtLink(address.toStdString());
}

// Asked of the text item and not of the link, so it answers even when HyperLink() is null.
QObject* TInspectedHyperLink::GetOwner() const {
    auto* text = ItemAs<TDocumentTextItem>();
    return text ? text->DDocument() : nullptr;
}

// --- TInspectedTextItem

TInspectedTextItem::TInspectedTextItem(TDocumentTextItem& item, QObject* owner) : TInspectedItem(item, owner) {
    // The kind of link is settled once, here. If another link is attached later, link_ stays as it
    // is, and the casts in HyperLink() then decide whether its properties still reach anything. A
    // link of neither kind leaves link_ null, as plain text does.
    IDocumentItem* link = item.AttachedItem();
    if (dynamic_cast<TDocumentHyperLinkItem*>(link))
        link_ = new TInspectedHyperLink(item, this);
    else if (dynamic_cast<TDocumentSchemeHyperLinkItem*>(link))
        link_ = new TInspectedSchemeLink(item, this);
}

QObject* TInspectedTextItem::GetDocument() const {
    auto* item = ItemAs<TDocumentTextItem>();
    return item ? item->DDocument() : nullptr;
}

void TInspectedTextItem::SetDocument(QObject* document) {
    if (auto* item = ItemAs<TDocumentTextItem>()) item->SetDDocument(document);
}

QObject* TInspectedTextItem::GetStyle() const {
    auto* item = ItemAs<TDocumentTextItem>();
    return item ? item->Paragraph() : nullptr;
}

void TInspectedTextItem::SetStyle(QObject* style) {
    if (auto* item = ItemAs<TDocumentTextItem>()) item->SetParagraph(style);
}

// --- TInspectedTextParam

QObject* TInspectedTextParam::GetDocument() const {
    auto* item = ItemAs<TDocumentTextParamItem>();
    return item ? item->DDocument() : nullptr;
}

void TInspectedTextParam::SetDocument(QObject* document) {
    if (auto* item = ItemAs<TDocumentTextParamItem>()) item->SetDDocument(document);
}

kiv::TDesignFieldID TInspectedTextParam::GetDataField() const {
    auto* item = ItemAs<TDocumentTextParamItem>();
    return {item ? item->DataField() : 0};
}

void TInspectedTextParam::SetDataField(kiv::TDesignFieldID field) {
    if (auto* item = ItemAs<TDocumentTextParamItem>()) item->SetDataField(field.value);
}

// The text branch passes the cast item because its constructor reads AttachedItem(). No QObject
// owner is given: the unique_ptr owns the result.
std::unique_ptr<TInspectedItem> MakeInspectedTextItem(rt::TCustomRVItemInfo& item) {
    if (auto* text = dynamic_cast<TDocumentTextItem*>(&item)) return std::make_unique<TInspectedTextItem>(*text);
    if (dynamic_cast<TDocumentTextParamItem*>(&item)) return std::make_unique<TInspectedTextParam>(item);
    return nullptr;
}

}  // namespace pagora
