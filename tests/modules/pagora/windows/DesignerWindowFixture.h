// The document designer window on doubles: a tree of document nodes whose contents live in the
// session's node storage (which refuses a stale stamp as kva does), lock answers in turn, the
// window's configuration as topics, and documents made of paragraphs (and a style library).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../rtl/TreeDouble.h"
#include "../../../rtl/gui/support/DesignerContent.h"
#include "../../../support/TopicsConfiguration.h"
#include "../model/DocumentBuilder.h"
#include "modules/pagora/editor/document_core_act.h"
#include "modules/pagora/style/dd_doc_style_nodes.h"
#include "modules/pagora/windows/dd_form.h"

namespace pagora::test {

class TDocumentTree : public kiv::test::TTreeDouble {
public:
    explicit TDocumentTree(kiv::test::TContentStorage& storage) : storage_(storage) {}

    std::map<double, kiv::TKivNodeInfo> nodes;
    std::deque<kiv::TLockNodeResult> lockAnswers;  // success when none is queued
    std::vector<double> locks, unlocks, opened;

    void AddNode(double id, int32_t type, const std::string& text, const std::vector<uint8_t>& content) {
        kiv::TKivNodeInfo info;
        info.NodeID = id;
        info.NodeTypeID = type;
        info.Text = text;
        nodes[id] = info;
        storage_.nodes[id] = {content, 1000};
    }
    bool GetNodeInfo(double id, kiv::TKivNodeInfo& info, kiv::tmOptions) override {
        info = kiv::TKivNodeInfo{};
        auto it = nodes.find(id);
        if (it == nodes.end()) return false;
        info = it->second;
        return true;
    }
    void OpenNode(double id, int64_t& stamp, std::vector<uint8_t>& content) override {
        opened.push_back(id);
        const auto& stored = storage_.nodes.at(id);
        stamp = stored.stamp;
        content = stored.bytes;
    }
    kiv::TLockNodeResult TryLockNode(double id) override {
        locks.push_back(id);
        if (lockAnswers.empty()) return kiv::nlSucceed;
        const kiv::TLockNodeResult answer = lockAnswers.front();
        lockAnswers.pop_front();
        return answer;
    }
    void UnlockNode(double id) override { unlocks.push_back(id); }
    void UnlockAsync(double id, double) override { unlocks.push_back(id); }

private:
    kiv::test::TContentStorage& storage_;
};

class TWindowKernel : public kiv::test::TDesignerKernel {
public:
    kiv::ComPtr<kiv::test::TTopicsConfiguration> config{new kiv::test::TTopicsConfiguration};
    // When set, the window gets this configuration instead of the topics.
    kiv::ComPtr<kiv::IConfiguration> configuration;
    kiv::ComPtr<kiv::IConfiguration> CreateConfiguration() override {
        return configuration ? configuration : kiv::ComPtr<kiv::IConfiguration>(config.Get());
    }
    // The special-symbols window's shower the editors get; none when not set.
    kiv::ComPtr<kiv::ISpecSymsFormShower> shower;
    kiv::ComPtr<kiv::ISpecSymsFormShower> GetSpecSymsFormShower() override { return shower; }
};

// A stored document of one text paragraph per entry.
inline std::vector<uint8_t> DocumentOf(kiv::IKivoraKernel* kernel, const std::vector<std::string>& paragraphs) {
    TDocumentCoreActioned editor;
    editor.Init(kernel);
    editor.Document().Items().Clear();
    Builder build(editor.Document());
    for (const std::string& p : paragraphs) build.Text(p);
    editor.SetDocument(&editor.Document().Items());
    kiv::TMemoryTaggedWriter writer;
    editor.SaveDocument(writer, false);
    return writer.ToByteArray();
}

// The texts of a stored document's items.
inline std::vector<std::string> TextsOf(kiv::IKivoraKernel* kernel, const std::vector<uint8_t>& bytes) {
    TDocumentCoreActioned editor;
    editor.Init(kernel);
    editor.LoadRawData(bytes, TDocumentCodePage::CP1251, true);
    std::vector<std::string> texts;
    const rt::TCustomRVData& items = editor.Document().Items();
    for (size_t i = 0; i < items.ItemCount(); ++i) texts.push_back(items.Item(i).Text());
    return texts;
}

// A stored style library with fixed node ids (whatever the module's id counter stands at): "Стили"
// 1 holding "Обычный" 2 with the text styles "Выделение" 3 and "Код" 4, then "Заголовок" 5.
inline std::vector<uint8_t> StyleLibraryBytes() {
    constexpr kiv::TBinTag kChild = 1, kId = 3, kText = 4;
    const auto record = [](kiv::TMemoryTaggedWriter& w, int32_t id, const char* text) {
        w.PutInt(kId, id);
        w.PutString(kText, text);
    };
    const auto child = [&](kiv::TMemoryTaggedWriter& parent, int32_t type, kiv::TMemoryTaggedWriter& node) {
        parent.PutInt(kChild, type);
        parent.PutStream(node);
    };
    kiv::TMemoryTaggedWriter root, normal, emphasis, code, heading;
    record(root, 1, "Стили");
    record(normal, 2, "Обычный");
    record(emphasis, 3, "Выделение");
    record(code, 4, "Код");
    record(heading, 5, "Заголовок");
    child(normal, style::kFontStyleType, emphasis);
    child(normal, style::kFontStyleType, code);
    child(root, style::kParaStyleType, normal);
    child(root, style::kParaStyleType, heading);
    return root.ToByteArray();
}

class DesignerWindow : public testing::Test {
protected:
    static constexpr double kNode = 501;

    void SetUp() override {
        kiv::QuorvelKernel = kiv::ComPtr<kiv::IKivoraKernel>(kernel.Get());
        kernel->components["metabase"] = kiv::ComPtr<kiv::IUnknown>(static_cast<kiv::ITreeManipulator*>(tree.Get()));
        tree->AddNode(kNode, '*', "Инструкция", DocumentOf(kernel.Get(), {"Первый абзац"}));
    }
    void TearDown() override {
        windows_.clear();
        kiv::QuorvelKernel = nullptr;
    }

    // A window on the node, marked as holding its lock when locked.
    TDocumentDesignerForm& Open(bool locked, double node = kNode) {
        auto* form = new TDocumentDesignerForm(nullptr, {node, 0, 0});
        windows_.emplace_back(form);
        if (locked) form->SetNodeLocked();
        return *form;
    }
    TDocumentDesignerForm& OpenRaw() {
        auto* form = new TDocumentDesignerForm(nullptr, {});
        windows_.emplace_back(form);
        return *form;
    }
    // Types the text at the document's start.
    static void Type(TDocumentDesignerForm& form, const std::string& text) {
        TDocumentCoreActioned& e = form.Workspace()->Editor();
        e.SetCaretPos(0);
        ASSERT_TRUE(e.InsertText(QString::fromStdString(text)));
    }
    void CloseWindows() { windows_.clear(); }
    std::vector<uint8_t>& Stored(double node = kNode) { return kernel->session->storage->nodes[node].bytes; }

    QApplication& app = kiv::testing::App();
    kiv::ComPtr<TWindowKernel> kernel{new TWindowKernel};
    kiv::ComPtr<TDocumentTree> tree{new TDocumentTree(*kernel->session->storage)};

private:
    std::vector<std::unique_ptr<TDocumentDesignerForm>> windows_;
};

}  // namespace pagora::test
