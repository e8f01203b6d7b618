// Small server-task pieces for the tests: a component type, a designer that numbers components,
// a holder that hands out an undo buffer, and a snapshot object with three values (no Q_OBJECT:
// they add no meta-object of their own).
#pragma once

#include <string>

#include "../../../support/NullDesignerOperations.h"
#include "rtl/core/servertask/ss_component.h"

namespace kiv::test {

class TTaskComponent : public TImplements<TServerTaskComponent, IDesignComponent> {
public:
    using TImplements::TImplements;
    void LoadPersistentComponent(const TCreationEnv&) override {}
    int32_t GetComponentTypeID() override { return 7; }
    int32_t GetID() override { return TServerTaskComponent::GetID(); }
    // Header: type 7, the number, bounds 1..4, options 5; content: the name under tag 1.
    void StoreComponent(TagComponentHeader& header, TTaggedWriter& writer) override {
        header = {GetComponentTypeID(), GetID(), {1, 2, 3, 4}, 5};
        writer.PutAnsi(1, Name());
    }
};

class TNumberingDesigner
    : public kivtest::NullDesignerOperations<TImplements<TComponentWithInterface, ICommonDesigner>> {
public:
    using NullDesignerOperations::NullDesignerOperations;
    int32_t next = 100;
    void SetModified() override {}
    int32_t GenerateID() override { return next++; }
};

class TBufferHolder : public TImplements<TPersistentWithInterface, ISSComponentContainerHolder, IUndoBufferHolder> {
public:
    TUndoBuffer* buffer = nullptr;
    TUndoBuffer* GetUndoBuffer() noexcept override { return buffer; }
};

// Items: 1 the text, 2 the number; the child's value under 3.
class TSnapObject : public TInspectableSnapshortObject {
public:
    using TInspectableSnapshortObject::TInspectableSnapshortObject;
    std::string text;
    int32_t number = 0;
    int32_t childValue = 0;
    void SetDefaults() override { text.clear(), number = 0, childValue = 0; }
    void Load(TTaggedReader& r) override {
        while (TBinTag t = r.NextTag()) {
            if (t == 1) text = r.GetAnsi();
            if (t == 2) number = r.GetInt();
            if (t == 3) childValue = r.GetInt();
        }
    }
    void Store(TTaggedWriter& w) override {
        w.PutAnsiIf(1, text);
        w.PutIntIf(2, number, 0);
        w.PutIntIf(3, childValue, 0);
    }
    // As the inspector changes a property: announce, then change.
    void SetText(const std::string& v, TUndoBuffer* buf) {
        BeforePropertyChanged("Text", buf);
        text = v;
    }
    void SetNumber(int32_t v, TUndoBuffer* buf) {
        BeforePropertyChanged("Number", buf);
        number = v;
    }
};

}  // namespace kiv::test
