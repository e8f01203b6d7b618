// The Qt object through which the object inspector shows one item of the document model. The
// model's items are no Qt objects (a document holds thousands of them), so the item being inspected
// gets one of these: a kind's subclass publishes the item's properties as Q_PROPERTYs that read and
// write the item, and the object answers IInspectable with the item's own answers.
//
// The object holds the item weakly. Once the item leaves its document (deleted, pasted over, the
// document reloaded) the item is freed and the object lets go of it: Item() is nil, the kind's
// getters read their defaults and its setters do nothing (they go through Item()), and IInspectable
// hides every property and names no object, so an inspector that still shows the object never
// reads a freed item.
#pragma once

#include <QObject>
#include <memory>
#include <string>

#include "modules/pagora/rt/RVItem.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace pagora {

class TOICell;

class TInspectedItem : public kiv::TImplements<kiv::TComponentWithInterface, kiv::IInspectable> {
    Q_OBJECT
public:
    explicit TInspectedItem(rt::TCustomRVItemInfo& item, QObject* owner = nullptr);
    ~TInspectedItem() override;

    // The item while it is alive; nil once it left its document.
    rt::TCustomRVItemInfo* Item() const { return life_.expired() ? nullptr : item_; }
    // The item as the kind it is, nil once gone (or for an item of another kind).
    template <class T>
    T* ItemAs() const {
        return dynamic_cast<T*>(Item());
    }

    // The proxy of the table cell the item lies in, owned by this object.
    TOICell* CellProxy() const { return cell_; }
    // The Cell property every kind shows: the proxy while the item lives, else nil.
    QObject* GetCell() const;

    // IInspectable: the item's own answers, asked through its interface lookup (a kind whose item
    // answers nothing keeps the defaults); once the item is gone, no name and every property hidden.
    std::string GetObjectName() override;
    void GetTranslations(kiv::TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, kiv::TPropOptions& options) override;
    QObject* GetPropObject(const std::string& propName) override;

protected:
    // Whose answers the object gives: the item's IInspectable (nil when it answers none); a kind
    // shown through something the item carries gives that instead. Asked only while the item lives.
    virtual kiv::ComPtr<kiv::IInspectable> ItemInspectable() const;

private:
    rt::TCustomRVItemInfo* const item_;
    const std::weak_ptr<const void> life_;
    TOICell* const cell_;
};

// The option flag that hides a property.
inline constexpr uint32_t kPropHidden = 1;

}  // namespace pagora
