// Arbitrary bytes read as the stored form of a web form's container and pasted as clipboard data
// of web controls. No crash, no sanitizer report, no error but the reader's and the model's own; a
// failed read or paste leaves the container as it was, and a form that was read stores and reads
// back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "rtl/core/web/WebControl.h"

namespace {

using namespace kiv;

class TFuzzControl : public TWebControl {
public:
    using TWebControl::TWebControl;
    void Cleanup() override {}
    void Store(TWebStoreEnv& env) override {
        env.header.type_id = 1;
        TWebControl::Store(env);
    }
};

class TFuzzPanel : public TWebControlContainer {
public:
    using TWebControlContainer::TWebControlContainer;
    void Store(TWebStoreEnv& env) override {
        env.header.type_id = 2;
        TWebControlContainer::Store(env);
    }
    TWebControl* PasteAt(TWebCreatingEnv& env, TWebControl*& target) override {
        return PasteItem(env, target == this ? nullptr : target);
    }
};

class TFuzzRoot : public TImplements<TFuzzPanel, IWebBand, IWebUndoSelection, IDesignWebLoader> {
public:
    using TImplements::TImplements;
    TWebControl* CreateControl(TWebCreatingEnv& env) override {
        if (env.header.type_id == 1) return new TFuzzControl(this);
        if (env.header.type_id == 2) return new TFuzzPanel(this);
        return nullptr;
    }
    void AddSelectionUndo() override {}
    int32_t GetContext() override { return 0; }
    void SetContext(int32_t) override {}
    void GetSnapshot(TByteDynArray&) override {}
    void SetSnapshot(const TByteDynArray&) override {}
    void GetSelection(TSelectionDynArray&) override {}
    void SetSelection(const TSelectionDynArray&) override {}
};

std::vector<uint8_t> Stored(TWebControl* c) {
    TMemoryTaggedWriter w;
    TWebStoreEnv env{{}, &w};
    c->Store(env);
    return w.ToByteArray();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzRoot root(nullptr);
    auto* panel = new TFuzzPanel(&root);
    root.AddItem(panel);
    try {
        TMemoryTaggedReader r(data, size);
        TWebCreatingEnv env{{2, 1, 0}, &r};
        panel->Load(env);
        const std::vector<uint8_t> once = Stored(panel);
        // In a container of its own, so that the panel's own name is free for it and the font
        // inherits as the panel's does.
        auto* holder = new TFuzzPanel(&root);
        root.AddItem(holder);
        auto* again = new TFuzzPanel(&root);
        holder->AddItem(again);
        TMemoryTaggedReader back(once);
        TWebCreatingEnv env2{{2, 1, 0}, &back};
        again->Load(env2);
        if (Stored(again) != once) std::abort();
    } catch (const TaggedReaderException&) {
        if (panel->Items().Count() != 0) std::abort();
    } catch (const Exception&) {
        // a name taken twice, an unknown type, a value out of range: the model's own errors
        if (panel->Items().Count() != 0) std::abort();
    }
    const int before = panel->Items().Count();
    try {
        panel->PasteControls({data, size});
    } catch (const Exception&) {
        if (panel->Items().Count() != before) std::abort();
    }
    return 0;
}
