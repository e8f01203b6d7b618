// What the viewer's suites share: a recording tree of four document nodes ("Узел 1" to "Узел 4",
// each "Страница N"; the fourth one 200 paragraphs long, to scroll) and a node of another type
// (9, "Отчёт"), served as "metabase" by a kernel that is the global one while a test runs.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DesignerWindowFixture.h"

namespace pagora::test {

// The tree records the nodes it runs.
class TViewerTree : public TDocumentTree {
public:
    using TDocumentTree::TDocumentTree;
    std::vector<double> ran;
    void RunNode(double id) override { ran.push_back(id); }
};

class ViewerPages : public testing::Test {
protected:
    void SetUp() override {
        kiv::QuorvelKernel = kiv::ComPtr<kiv::IKivoraKernel>(kernel.Get());
        const kiv::ComPtr<kiv::IUnknown> metabase(static_cast<kiv::ITreeManipulator*>(tree.Get()));
        kernel->components["metabase"] = metabase;
        kernel->modules["metabase"] = metabase;
        for (int i = 1; i <= 4; ++i) {
            std::vector<std::string> paragraphs(i == 4 ? 200 : 1, "Страница " + std::to_string(i));
            tree->AddNode(i, kDocumentNodeType, "Узел " + std::to_string(i), DocumentOf(kernel.Get(), paragraphs));
        }
        tree->AddNode(9, 30, "Отчёт", {});
    }
    void TearDown() override { kiv::QuorvelKernel = nullptr; }

    QApplication& app = kiv::testing::App();
    kiv::ComPtr<TWindowKernel> kernel{new TWindowKernel};
    kiv::ComPtr<TViewerTree> tree{new TViewerTree(*kernel->session->storage)};
};

}  // namespace pagora::test
