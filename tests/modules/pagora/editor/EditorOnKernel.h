// An editor with its commands on the kernel double, over a document of plain paragraphs, and the
// alerts it shows recorded instead of boxed.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../rtl/KernelDouble.h"
#include "../model/DocumentBuilder.h"
#include "modules/pagora/editor/document_core_act.h"
#include "rtl/core/objects/CoreObjects.h"
#include "rtl/gui/forms/AppUi.h"

namespace pagora::test {

class EditorOnKernel : public testing::Test {
protected:
    void SetUp() override {
        editor.Init(kernel.Get());
        editor.resize(500, 400);
        kiv::AppUi::SetAlertHook([this](const std::string& text, const std::string&) { alerts.push_back(text); });
    }
    void TearDown() override { kiv::AppUi::SetAlertHook({}); }

    // The document becomes these paragraphs; a paragraph after an empty string starts a new page.
    void Paragraphs(const std::vector<std::string>& paragraphs) {
        editor.Document().Items().Clear();
        Builder build(editor.Document());
        for (const std::string& p : paragraphs) {
            if (p.empty()) {
                build.PageBreak();
                continue;
            }
            build.Text(p);
        }
        editor.SetDocument(&editor.Document().Items());
    }
    // The document's paragraphs as the items' texts, one per item.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        const rt::TCustomRVData& items = editor.Document().Items();
        for (size_t i = 0; i < items.ItemCount(); ++i) texts.push_back(items.Item(i).Text());
        return texts;
    }

    // The application comes before the first widget.
    QApplication& app = kiv::testing::App();
    kiv::ComPtr<kiv::test::TKernelDouble> kernel{new kiv::test::TKernelDouble};
    TDocumentCoreActioned editor;
    std::vector<std::string> alerts;
};

}  // namespace pagora::test
