// links: kivrtl Qt6::Widgets
// The designers' spell check over a design of 5,000 components, each with one text of ten Russian
// words that the dictionary knows (so every word is checked), walked through the object inspector
// stand-in with a checker over Hunspell, beside the twin: the checker's CheckWord on the same
// 50,000 words in a loop. What the check adds is the inspector's walk of the properties, the
// progress check, the word split and the per-word UTF-8 copies.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "../../../tests/rtl/KernelDouble.h"
#include "../../../tests/rtl/SynEdit/HunspellChecker.h"
#include "../../support/BenchApp.h"
#include "rtl/core/objects/DesignObjects.h"
#include "rtl/gui/designer/DesignerSpellCheck.h"
#include "rtl/intf/documents/spellcheck_intf.h"
#include "rtl/standins/ObjectInspector.h"

namespace {

using namespace kiv;

constexpr int kTexts = 5000;
const std::vector<std::string> kWords = {"таблица",   "заказов",    "клиента",     "поставка",   "договор",
                                         "накладная", "получатель", "отправитель", "количество", "стоимость"};

class TTexted : public TImplements<TComponentWithInterface, IInspectable> {
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER caption)

public:
    std::string GetObjectName() override { return {}; }
    void GetTranslations(TTranslationArray&) override {}
    void GetPropOptions(const std::string&, TPropOptions&) override {}
    QObject* GetPropObject(const std::string&) override { return nullptr; }
    QString caption;
};

class TForm : public TImplements<TInterfacedObject, ISpellCheckFormDesigner> {
public:
    QObject* GetRoot() override { return &root; }
    void SelectComponent(QObject*) override {}
    QWidget* GetInspectorWindow() override { return nullptr; }
    TTexted root;
};

class TDesigner : public TImplements<TInterfacedObject, ISpellCheckableDesigner> {
public:
    void GetFormDesigner(ComPtr<ISpellCheckFormDesigner>& d) override { d = form; }
    void GetObjectInspector(bool, ComPtr<IObjectInspector>& i) override { i = inspector; }
    void GetScriptEditor(bool, ComPtr<ISpellCheckScriptEditor>& e) override { e = nullptr; }
    void ShowScriptEditor() override {}
    void GetDatamodel(bool, ComPtr<ISpellCheckDatamodel>& d) override { d = nullptr; }
    ComPtr<TForm> form{new TForm};
    ComPtr<IObjectInspector> inspector;
};

struct TFixture {
    test::TinyRussianDictionary dictionary{kWords};
    ComPtr<test::THunspellChecker> checker{new test::THunspellChecker(dictionary.Aff(), dictionary.Dic())};
    ComPtr<test::TKernelDouble> kernel = test::MakeKernelDouble();
    ComPtr<TDesigner> designer{new TDesigner};
    std::vector<std::unique_ptr<TTexted>> components;
    std::vector<std::string> words;  // what the check hands the checker, in order

    TFixture() {
        kivbench::App();
        kernel->components["spell_checker"] = ComPtr<IUnknown>(static_cast<ISpellChecker*>(checker.Get()));
        QuorvelKernel = ComPtr<IKivoraKernel>(kernel.Get());
        CreateStandInObjectInspectorFactory()->CreateObjectInspector(nullptr, designer->inspector);
        for (int i = 0; i < kTexts; ++i) {
            auto c = std::make_unique<TTexted>();
            std::string text;
            for (size_t w = 0; w < kWords.size(); ++w) {
                const std::string& word = kWords[(static_cast<size_t>(i) + w) % kWords.size()];
                text += (w ? " " : "") + word;
                words.push_back(word);
            }
            c->caption = QString::fromStdString(text);
            c->setParent(&designer->form->root);
            components.push_back(std::move(c));
        }
    }
    ~TFixture() {
        components.clear();
        QuorvelKernel = nullptr;
    }
};

TFixture& Fixture() {
    static TFixture fixture;
    return fixture;
}

void BM_DesignerSpellCheck(benchmark::State& state) {
    TFixture& f = Fixture();
    designer_spell_check::TDesignerSpellChecker button(nullptr, f.designer.Get());
    for (auto _ : state) {
        button.Execute();
        if (button.ResultsPanel()) state.SkipWithError("a known word was rejected");
    }
    state.counters["texts"] = kTexts;
}
BENCHMARK(BM_DesignerSpellCheck)->Unit(benchmark::kMillisecond);

void BM_DesignerSpellCheckTwin(benchmark::State& state) {
    TFixture& f = Fixture();
    for (auto _ : state) {
        int wrong = 0;
        for (const std::string& w : f.words) wrong += !f.checker->CheckWord(w);
        benchmark::DoNotOptimize(wrong);
    }
    state.counters["words"] = static_cast<double>(f.words.size());
}
BENCHMARK(BM_DesignerSpellCheckTwin)->Unit(benchmark::kMillisecond);

}  // namespace

#include "DesignerSpellCheckBench.moc"
