// links: pagora_core
// A document bound to a style library: ApplyStyleLibrary on 200,000 items using 5,000 pairs of
// styles (100 paragraph styles × 50 text styles, half of them from the library, half matched by
// formatting or copied) against a library of 2,000 styles (1,000 paragraph styles with a text
// style each), beside its twin: one TUsedStyleFinder walk of the same items.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "modules/pagora/model/dd_text.h"
#include "modules/pagora/rt/RVItemClasses.h"

namespace {

constexpr int kItems = 200000, kParas = 100, kTexts = 50, kLibraryParas = 1000;
constexpr double kLibraryNode = 50;

// The library: "Абзац N" (first indent N) each with "Шрифт N" (size 8 + N % 40).
std::unique_ptr<pagora::style::TRootNode> Library(std::vector<int32_t>& paraIds, std::vector<int32_t>& textIds) {
    auto root = std::make_unique<pagora::style::TRootNode>(kLibraryNode);
    root->CanModify = true;
    for (int i = 0; i < kLibraryParas; ++i) {
        auto* para = static_cast<pagora::style::TParaStyleNode*>(root->AddNode(pagora::style::kParaStyleType));
        para->SetDescription("Абзац " + std::to_string(i));
        para->Margins().SetFirst(std::to_string(i));
        auto* text = static_cast<pagora::style::TFontStyleNode*>(para->AddNode(pagora::style::kFontStyleType));
        text->SetDescription("Шрифт " + std::to_string(i));
        text->Font().SetFontSize(std::to_string(8 + i % 40));
        paraIds.push_back(para->ID());
        textIds.push_back(text->ID());
    }
    return root;
}

// A document whose item i is in paragraph style i % 100 and text style (i / 100) % 50; the even
// styles came from the library, the odd ones are the document's own.
struct TBoundDocument {
    pagora::TDocumentText doc;
    std::vector<int32_t> paraIds, textIds;

    TBoundDocument() {
        auto& sheet = doc.Style();
        auto library = Library(paraIds, textIds);
        const std::vector<uint8_t> bytes = library->SaveToBytes();
        sheet.SetLibraryLoader([bytes](double id) {
            auto root = std::make_unique<pagora::style::TRootNode>(id);
            root->LoadFromBytes(bytes);
            return root;
        });
        sheet.ParaStyles.assign(kParas, {});
        for (int p = 0; p < kParas; ++p) {
            auto& style = sheet.ParaStyles[static_cast<size_t>(p)];
            style.LeftIndent = p;
            if (p % 2 == 0) style.BaseStyleNo = paraIds[static_cast<size_t>(p)];
        }
        sheet.TextStyles.assign(kTexts, {});
        for (int t = 0; t < kTexts; ++t) {
            auto& style = sheet.TextStyles[static_cast<size_t>(t)];
            style.Size = 100 + t;
            if (t % 2 == 0) style.BaseStyleNo = textIds[static_cast<size_t>(t)];
        }
        for (int i = 0; i < kItems; ++i) {
            auto text = pagora::rt::CreateTextItem(doc.Items());
            text->SetText("строка");
            text->ParaNo = i % kParas;
            text->StyleNo = (i / kParas) % kTexts;
            doc.Items().AddItem(std::move(text));
        }
        sheet.SetLibraryID(kLibraryNode);
    }
    // Item i's styles are those of its library nodes, or its own formatting.
    bool Bound() {
        const auto& sheet = doc.Style();
        for (int i = 0; i < kItems; i += 997) {
            const auto& item = doc.Items().Item(static_cast<size_t>(i));
            const int p = i % kParas, t = (i / kParas) % kTexts;
            const auto& para = sheet.ParaStyles.at(static_cast<size_t>(item.ParaNo));
            const auto& text = sheet.TextStyles.at(static_cast<size_t>(item.StyleNo));
            if (p % 2 == 0 ? para.BaseStyleNo != paraIds[static_cast<size_t>(p)] : para.LeftIndent != p) return false;
            if (t % 2 == 0 ? text.BaseStyleNo != textIds[static_cast<size_t>(t)] : text.Size != 100 + t) return false;
        }
        return sheet.LibraryID() == kLibraryNode;
    }
};

TBoundDocument& Document() {
    static TBoundDocument document;
    return document;
}

void BM_ApplyStyleLibrary(benchmark::State& state) {
    TBoundDocument& bound = Document();
    if (!bound.Bound()) state.SkipWithError("not bound before");
    for (auto _ : state) {
        bound.doc.Style().ApplyStyleLibrary();
        benchmark::DoNotOptimize(bound.doc.Style().TextStyles.data());
    }
    if (!bound.Bound()) state.SkipWithError("items lost their styles");
    state.counters["items"] = kItems;
}

void BM_UsedStyleFinderTwin(benchmark::State& state) {
    TBoundDocument& bound = Document();
    bool used = false;
    for (auto _ : state) {
        pagora::TUsedStyleFinder finder(bound.doc.Items());
        used = finder.IsParaStyleUsed(0);
        benchmark::DoNotOptimize(used);
    }
    if (!used) state.SkipWithError("no style found used");
    state.counters["items"] = kItems;
}

BENCHMARK(BM_ApplyStyleLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UsedStyleFinderTwin)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
