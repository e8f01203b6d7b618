// A web form of 10,000 controls in 200 containers stored and read back, beside the bare tagged
// writer and reader over the same items (the twin); and 10,000 uniquely named children added to
// one container, beside inserting the same names into a std::unordered_set. The floor benchmarks
// make only the registered, named components the model cannot do without.
#include <benchmark/benchmark.h>

#include <QString>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "rtl/core/web/WebControl.h"

namespace {

using namespace kiv;

// Builds a form of named controls inside panels, stores it to bytes and loads it back through a
// root that creates each child from its type id. The twins write and read a similar layout of
// records with bare tagged streams, and the floor runs make plain components in the same numbers.
// Type ids tie storing to loading: each class puts its own into the header, and the root's factory
// chooses by it. Names repeat from panel to panel but are unique within one.
constexpr int kPanels = 200;
constexpr int kPerPanel = 50;

class TBenchControl : public TWebControl {
public:
    using TWebControl::TWebControl;
    // Overridden with an empty body, so the benchmark's controls do no cleanup work of their own
    // here.
    void Cleanup() override {}
    void Store(TWebStoreEnv& env) override {
        // Must match the number tested in TBenchRoot::CreateControl, or the control would come
        // back as a panel.
        env.header.type_id = 1;
        TWebControl::Store(env);
    }
};

class TBenchPanel : public TWebControlContainer {
public:
    using TWebControlContainer::TWebControlContainer;
    void Store(TWebStoreEnv& env) override {
        env.header.type_id = 2;
        TWebControlContainer::Store(env);
    }
};

// The root inherits the panel's Store and so stores itself with type id 2 as well.
class TBenchRoot : public TBenchPanel {
public:
    using TBenchPanel::TBenchPanel;
    TWebControl* CreateControl(TWebCreatingEnv& env) override {
        // Type 1 gives a control and any other id gives a panel. Both are constructed with the
        // root, as they are in MakeForm, whichever panel they end up in.
        if (env.header.type_id == 1) return new TBenchControl(this);
        return new TBenchPanel(this);
    }
};

std::string ControlName(int i) { return "Поле" + std::to_string(i); }

std::unique_ptr<TBenchRoot> MakeForm() {
    auto root = std::make_unique<TBenchRoot>(nullptr);
    for (int p = 0; p < kPanels; ++p) {
        auto* panel = new TBenchPanel(root.get());
        root->AddItem(panel);
        for (int i = 0; i < kPerPanel; ++i) {
            auto* c = new TBenchControl(root.get());
            panel->AddItem(c);
            // Named only after joining the panel, so SetName runs on a control that already has
            // siblings. BM_AddUniquelyNamedChildren keeps the same order.
            c->SetName(ControlName(i));
        }
    }
    return root;
}

// Only the stream's bytes are returned; the header filled in env is dropped, so BM_LoadWebForm has
// to supply one by hand.
std::vector<uint8_t> StoreForm(TWebControl* root) {
    TMemoryTaggedWriter w;
    TWebStoreEnv env{{}, &w};
    root->Store(env);
    return w.ToByteArray();
}

void BM_StoreWebForm(benchmark::State& state) {
    auto root = MakeForm();
    for (auto _ : state) benchmark::DoNotOptimize(StoreForm(root.get()));
}
BENCHMARK(BM_StoreWebForm)->Unit(benchmark::kMillisecond);

void BM_LoadWebForm(benchmark::State& state) {
    // The temporary form lives until the end of this statement, long enough for its bytes to be
    // taken.
    const std::vector<uint8_t> bytes = StoreForm(MakeForm().get());
    for (auto _ : state) {
        // The root is local to the pass, so freeing the loaded controls is timed too.
        TBenchRoot root(nullptr);
        TMemoryTaggedReader r(bytes);
        TWebCreatingEnv env{{2, 1, 0}, &r};
        root.Load(env);
        benchmark::DoNotOptimize(root.Items().Count());
    }
}
BENCHMARK(BM_LoadWebForm)->Unit(benchmark::kMillisecond);

// The twin: the same records and items through the bare writer and reader.
std::vector<uint8_t> TwinWrite() {
    // The names are converted once per pass for a single panel and reused by all 200, so a pass
    // makes 50 conversions, not 10,000.
    std::vector<std::u16string> names;
    for (int i = 0; i < kPerPanel; ++i) names.push_back(QString::fromStdString(ControlName(i)).toStdU16String());
    TMemoryTaggedWriter font;
    font.PutAnsi(1, std::string_view("Arial"));
    font.PutColor(3, clNone);
    font.PutInt(4, 10);
    font.PutSet(2, 0);
    TMemoryTaggedWriter w;
    w.PutStream(6, font);
    // Id 1 is left to the root. The first panel's controls take 2 to 51 and the panel takes 52,
    // because its stream must be complete before it can be embedded. The last id is 1 + 200 * 51 =
    // 10,201.
    int id = 1;
    for (int p = 0; p < kPanels; ++p) {
        TMemoryTaggedWriter panel;
        for (int i = 0; i < kPerPanel; ++i) {
            TMemoryTaggedWriter control;
            control.PutAnsi(20, names[static_cast<size_t>(i)]);
            panel.PutInt(1, ++id);
            panel.PutInt(2, 1);
            panel.PutInt(3, 0);
            panel.PutStream(control);
        }
        w.PutInt(1, ++id);
        w.PutInt(2, 2);
        w.PutInt(3, 0);
        w.PutStream(panel);
    }
    return w.ToByteArray();
}

// Fonts need a reader of their own because tag 1 means something else there: a text in a font, but
// the start of a child's record in TwinRead.
size_t TwinReadFont(TTaggedReader& r) {
    size_t n = 0;
    std::u16string name;
    while (TBinTag tag = r.NextTag()) {
        if (tag == 1) {
            r.GetAnsi(name);
            n += name.size();
        } else {
            n += r.GetUint();
        }
    }
    return n;
}

size_t TwinRead(TTaggedReader& r) {
    // The sum has no meaning in itself; returning it makes the result depend on the values read.
    size_t n = 0;
    // Each level of the recursion has its own content, so reading a child does not replace the
    // reader its parent is still using.
    std::unique_ptr<TMemoryTaggedReader> content;
    std::u16string name;
    while (TBinTag tag = r.NextTag()) {
        if (tag == 1) {
            n += static_cast<size_t>(r.GetInt() + r.GetInt(2) + r.GetInt(3));
            r.GetStream(TagStream, content);
            n += TwinRead(*content);
        } else if (tag == 20) {
            r.GetAnsi(name);
            n += name.size();
        } else if (tag == 6) {
            r.GetStream(content);
            n += TwinReadFont(*content);
        }
    }
    return n;
}

void BM_TwinTaggedWrite(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(TwinWrite());
}
BENCHMARK(BM_TwinTaggedWrite)->Unit(benchmark::kMillisecond);

void BM_TwinTaggedRead(benchmark::State& state) {
    const std::vector<uint8_t> bytes = TwinWrite();
    for (auto _ : state) {
        TMemoryTaggedReader r(bytes);
        benchmark::DoNotOptimize(TwinRead(r));
    }
}
BENCHMARK(BM_TwinTaggedRead)->Unit(benchmark::kMillisecond);

void BM_AddUniquelyNamedChildren(benchmark::State& state) {
    std::vector<std::string> names;
    // 10,000 different names, made before the timing, all go into a single container.
    for (int i = 0; i < 10000; ++i) names.push_back(ControlName(i));
    for (auto _ : state) {
        TBenchRoot root(nullptr);
        for (const std::string& name : names) {
            auto* c = new TBenchControl(&root);
            root.AddItem(c);
            c->SetName(name);
        }
        benchmark::DoNotOptimize(root.Items().Count());
    }
}
BENCHMARK(BM_AddUniquelyNamedChildren)->Unit(benchmark::kMillisecond);

void BM_TwinUnorderedSetInserts(benchmark::State& state) {
    std::vector<std::string> names;
    for (int i = 0; i < 10000; ++i) names.push_back(ControlName(i));
    for (auto _ : state) {
        // A fresh set on each pass, so that every insert adds a name and is not rejected as a
        // duplicate.
        std::unordered_set<std::string> set;
        for (const std::string& name : names) set.insert(name);
        benchmark::DoNotOptimize(set.size());
    }
}
BENCHMARK(BM_TwinUnorderedSetInserts)->Unit(benchmark::kMillisecond);

// The floor the model is held to: every control is a component registered as a live object and
// named as scripts reach it. The same components, made with their names and freed with their root
// as the form's are, and nothing else: no reading, no fonts, no lists, no name checks.
void FloorComponents(benchmark::State& state, int containers, int perContainer) {
    // Converted ahead of the loop, so the timing covers only setting the names.
    std::vector<QString> names;
    for (int i = 0; i < perContainer; ++i) names.push_back(QString::fromStdString(ControlName(i)));
    for (auto _ : state) {
        TComponentWithInterface root(nullptr);
        for (int p = 0; p < containers; ++p) {
            // With several containers each adds one unnamed component, so the form has 200 * (1 +
            // 50) = 10,200. With one, the root stands for the container and only the 10,000 named
            // ones are made.
            if (containers > 1) new TComponentWithInterface(&root);
            // The root is the parent of all of them, containers' children included, and deletes
            // them when it goes out of scope at the end of the pass.
            for (const QString& name : names) (new TComponentWithInterface(&root))->setObjectName(name);
        }
        benchmark::DoNotOptimize(root.children().size());
    }
}

void BM_FloorFormComponents(benchmark::State& state) { FloorComponents(state, kPanels, kPerPanel); }
BENCHMARK(BM_FloorFormComponents)->Unit(benchmark::kMillisecond);

void BM_FloorNamedChildComponents(benchmark::State& state) { FloorComponents(state, 1, 10000); }
BENCHMARK(BM_FloorNamedChildComponents)->Unit(benchmark::kMillisecond);

}  // namespace
