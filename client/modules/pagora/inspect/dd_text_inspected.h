// What the object inspector shows of the document's text items: a text item (its Document and
// Style objects, its link as Item, its Cell), the hyperlink or scheme link it carries, and a
// parameter item. Each is a TInspectedItem over the model's item, so it lets go of it when the item
// leaves the document; a link's object answers with the link's names and options.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "modules/pagora/inspect/dd_inspected.h"
#include "modules/pagora/model/dd_text.h"
#include "rtl/intf/design/DesignTypes.h"

namespace pagora {

// The link a text item carries.
class TInspectedLink : public TInspectedItem {
    Q_OBJECT
public:
    using TInspectedItem::TInspectedItem;

protected:
    // The link's answers, not the text item's.
    kiv::ComPtr<kiv::IInspectable> ItemInspectable() const override;
    IDocumentItem* Link() const;
};

class TInspectedHyperLink : public TInspectedLink {
    Q_OBJECT
    Q_PROPERTY(kiv::TDesignMetatreeNodeID HelpNode READ GetHelpNode WRITE SetHelpNode)
    Q_PROPERTY(kiv::THelpNodeAction NodeAction READ GetNodeAction WRITE SetNodeAction)
    Q_PROPERTY(kiv::TDesignHelpAnchorID Anchor READ GetAnchor WRITE SetAnchor)
    Q_PROPERTY(QString ExtLink READ GetExtLink WRITE SetExtLink)
    Q_PROPERTY(QObject* _ READ GetOwner)
public:
    using TInspectedLink::TInspectedLink;

    kiv::TDesignMetatreeNodeID GetHelpNode() const;
    void SetHelpNode(kiv::TDesignMetatreeNodeID node);
    kiv::THelpNodeAction GetNodeAction() const;
    void SetNodeAction(kiv::THelpNodeAction action);
    kiv::TDesignHelpAnchorID GetAnchor() const;
    void SetAnchor(kiv::TDesignHelpAnchorID anchor);
    QString GetExtLink() const;
    void SetExtLink(const QString& address);
    // The owning document as the designer shows it.
    QObject* GetOwner() const;

private:
    TDocumentHyperLinkItem* HyperLink() const;
};

// A scheme link publishes nothing of its own: it shows its name.
class TInspectedSchemeLink : public TInspectedLink {
    Q_OBJECT
public:
    using TInspectedLink::TInspectedLink;
};

class TInspectedTextItem : public TInspectedItem {
    Q_OBJECT
    Q_PROPERTY(QObject* Document READ GetDocument WRITE SetDocument)
    Q_PROPERTY(QObject* Style READ GetStyle WRITE SetStyle)
    Q_PROPERTY(QObject* Item READ GetItem)
    Q_PROPERTY(QObject* Cell READ GetCell)
public:
    explicit TInspectedTextItem(TDocumentTextItem& item, QObject* owner = nullptr);

    QObject* GetDocument() const;
    void SetDocument(QObject* document);
    QObject* GetStyle() const;
    void SetStyle(QObject* style);
    // The object of the link the item carries; nil for plain text.
    QObject* GetItem() const { return link_; }

private:
    TInspectedLink* link_ = nullptr;
};

class TInspectedTextParam : public TInspectedItem {
    Q_OBJECT
    Q_PROPERTY(QObject* Document READ GetDocument WRITE SetDocument)
    Q_PROPERTY(kiv::TDesignFieldID DataField READ GetDataField WRITE SetDataField)
    Q_PROPERTY(QObject* Cell READ GetCell)
public:
    using TInspectedItem::TInspectedItem;

    QObject* GetDocument() const;
    void SetDocument(QObject* document);
    kiv::TDesignFieldID GetDataField() const;
    // Shows the field's name.
    void SetDataField(kiv::TDesignFieldID field);
};

// The inspector's object of a text or parameter item; nil for an item of another kind.
std::unique_ptr<TInspectedItem> MakeInspectedTextItem(rt::TCustomRVItemInfo& item);

}  // namespace pagora
