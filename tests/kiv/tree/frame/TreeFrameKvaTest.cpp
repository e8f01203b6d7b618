// The metadata tree frame against kva's demo tree through the real network library, logged in as
// the demo's ordinary user: showing nodes by id eight levels down, nodes added after their folder
// was loaded, nodes outside the frame's subtree, and what the frame does when kva refuses a change
// the client let through.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../agent/KvaProcess.h"
#include "../../../rtl/tools/TempLog.h"
#include "../../../support/HostManagers.h"
#include "../../../support/RecordingImageManager.h"
#include "../../KvaSession.h"
#include "../../TreeFrameDoubles.h"
#include "kiv/mainwindow/window/Configuration.h"
#include "kiv/tree/frame/TreeFrame.h"
#include "rtl/core/nodes/core_utils.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/tools/network/kivnet.h"

namespace kiv {
namespace {

class TreeFrameKva : public ::testing::Test, protected test::TreeFrameRig {
protected:
    static void SetUpTestSuite() {
        log_ = new test::TempLog;
        kva_ = new kva::test::KvaProcess;
        test::UseKvaTestLibrary(*log_);
        session_ = test::OpenKvaSession(*kva_, strings_, arrays_, "user", kva::test::kUserPassword);
        ASSERT_TRUE(session_);
    }
    static void TearDownTestSuite() {
        session_->Close();
        session_->Release();
        delete kva_;
        delete log_;
    }

    void SetUp() override {
        ASSERT_TRUE(session_);
        kiv::testing::App();
        for (auto [id, leaf] : {std::pair{0, false}, {2, false}, {9, true}, {10, true}, {11, true}}) {
            TNodeTypeRec* type = types.Add();
            type->Id = id;
            type->IsLeaf = leaf;
        }
        MakeFrame(session_, images);
        frame->resize(600, 450);
        frame->Init(kernel.Get(), &rec, 0, {});
        frame->show();
    }
    // A folder added under parent by request 2: its id.
    double Add(double parent, const std::string& name) {
        TMemoryTaggedWriter body;
        body.PutInt(2, 0);
        body.PutDouble(3, parent);
        PutAnsiName(body, 4, name);
        return executor->_AddNode(body.Memory(), static_cast<int32_t>(body.MemorySize()));
    }
    double Current() const { return frame->GetCurrentNode() ? frame->GetCurrentNode()->ID : -1; }
    std::vector<double> RootChildren() const {
        std::vector<double> ids;
        for (int i = 0; i < frame->GetRootNode()->Count(); ++i) ids.push_back(frame->GetRootNode()->Child(i)->ID);
        return ids;
    }

    static inline test::TempLog* log_ = nullptr;
    static inline kva::test::KvaProcess* kva_ = nullptr;
    static inline IKivoraSession* session_ = nullptr;
    static inline kivtest::HostStrings strings_;
    static inline THostByteDynArrayManager arrays_;

    ComPtr<kivtest::RecordingImageManager> images{new kivtest::RecordingImageManager};
};

TEST_F(TreeFrameKva, ShowsNodesByIdAcrossTheServersTree) {
    std::vector<double> chain;
    for (double parent = 100; chain.size() < 8; parent = chain.back())
        chain.push_back(Add(parent, "Уровень " + std::to_string(chain.size() + 1)));
    frame->ChangeRootNode(0);  // the current root: nothing changes
    EXPECT_EQ(frame->GetRootNode()->Text, "/");
    EXPECT_TRUE(frame->GetRootNode()->Expanded());
    const std::vector<double> top = RootChildren();
    EXPECT_NE(std::find(top.begin(), top.end(), 100), top.end());
    EXPECT_EQ(std::find(top.begin(), top.end(), 200), top.end()) << "unseen by this user";

    EXPECT_TRUE(frame->ShowNode(chain.back(), false));
    EXPECT_EQ(Current(), chain.back());
    EXPECT_FALSE(frame->ShowNode(987654, false));

    // Added after its folder's children were loaded: found after one refresh of the folder.
    const double late = Add(chain[3], "Поздний");
    EXPECT_TRUE(frame->ShowNode(late, false));
    EXPECT_EQ(Current(), late);

    frame->ChangeRootNode(987654);
    EXPECT_EQ(frame->GetRootNode()->ID, 0);
    frame->ChangeRootNode(chain[0]);
    EXPECT_EQ(frame->GetRootNode()->ID, chain[0]);
    EXPECT_TRUE(frame->ShowNode(chain.back(), false));
    EXPECT_FALSE(frame->ShowNode(301, false)) << "outside the subtree";
    EXPECT_EQ(Current(), chain[0]);
}

TEST_F(TreeFrameKva, ARefusedChangeLeavesTheTreeAsItWas) {
    // "Справочники" is read-only for this user; moving it is not checked by the client, but kva
    // checks it.
    ASSERT_TRUE(frame->ShowNode(300, false));
    const std::vector<double> before = RootChildren();
    ASSERT_GT(std::find(before.begin(), before.end(), 300) - before.begin(), 0);
    frame->UpdateActions();
    ASSERT_TRUE(frame->Action("action_MoveNodeUp")->isEnabled());
    std::string error;
    try {
        frame->WMCommand(tree_cmd::MoveNodeUp);
    } catch (const std::exception& e) {
        error = e.what();
    }
    // kva sends its refusal in Windows-1251; the exception and the error box read it as text.
    const QString refusal = QStringLiteral("Недостаточно прав для операции над узлом 300");
    EXPECT_NE(error.find(refusal.toStdString()), std::string::npos) << error;
    std::string boxText;
    AppUi::SetAlertHook([&boxText](const std::string& text, const std::string&) { boxText = text; });
    frame->ShowError(QString::fromStdString(error));
    AppUi::SetAlertHook({});
    EXPECT_TRUE(QString::fromStdString(boxText).contains(refusal)) << boxText;
    frame->GetRootNode()->Refresh(true);
    EXPECT_EQ(RootChildren(), before);
    EXPECT_EQ(Current(), 300);
}

// The frame's stored topic and a bookmark go to kva through the user's real configurations and
// come back in configurations read anew by a new frame.
TEST_F(TreeFrameKva, StoredSettingsAndBookmarksComeBackFromTheServer) {
    kernel->session = ComPtr<IKivoraSession>(session_);
    const double folder = Add(100, "Хранимая папка");
    const double inner = Add(folder, "Внутренняя");
    auto configured = [&] {
        frame->Configuration = TConfiguration::NewConf(kernel.Get());
        frame->Configuration->Load(configMetatree);
    };
    configured();
    ASSERT_TRUE(frame->ShowNode(inner, false));
    frame->RememberExecutedNode(folder);
    frame->StoreConfig();
    frame->Configuration->Store();
    auto bookmarks = std::unique_ptr<TMetatreeBookmarks>(TMetatreeBookmarks::Create(kernel.Get()));
    EXPECT_TRUE(frame->TreeKeyDown('3', platform::ssCtrl | platform::ssShift));
    // The loaded contents go with their last users, so the next ones are read from kva.
    bookmarks.reset();
    frame.reset();

    frame = std::make_unique<TMetaTreeFrame>();
    frame->Init(kernel.Get(), &rec, 0, {});
    configured();
    frame->LoadConfig();
    EXPECT_EQ(Current(), folder);
    EXPECT_TRUE(frame->GetCurrentNode()->Expanded());
    EXPECT_EQ(frame->LastExecutedNodes()[0], folder);
    bookmarks.reset(TMetatreeBookmarks::Create(kernel.Get()));
    EXPECT_EQ(bookmarks->GetItem(3), inner);
    frame->TreeKeyDown('3', platform::ssCtrl);
    EXPECT_EQ(Current(), inner);
}

}  // namespace
}  // namespace kiv
