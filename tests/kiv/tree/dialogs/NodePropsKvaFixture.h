// The set-up shared by the node-properties suites against kva: the network library's session of
// the suite's user, a tree frame over it and the properties frame of one node of the frame.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <cstring>
#include <memory>
#include <string>

#include "../../../QtTestApp.h"
#include "../../../agent/KvaProcess.h"
#include "../../../agent/TreeClient.h"
#include "../../../rtl/tools/TempLog.h"
#include "../../../support/HostManagers.h"
#include "../../../support/RecordingImageManager.h"
#include "../../KvaSession.h"
#include "../../TreeFrameDoubles.h"
#include "kiv/tree/nodes/KivNode.h"
#include "kiv/tree/dialogs/NodeProperties.h"
#include "kiv/tree/dialogs/NodeProps.h"
#include "kiv/tree/frame/TreeFrame.h"
#include "rtl/core/nodes/core_utils.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv::test {

// Gives a suite one kva process with one session, and a test its own tree frame and properties
// frame over them. A derived fixture calls Open with its user from SetUpTestSuite; SetUp then
// builds the frame on the shared session, and Show selects a node there and opens its properties
// in props. Child and Box search the current props, so Show has to come first. Alerts are
// collected in alerts instead of being displayed, and Fresh asks the manipulator instead of the
// frame.
constexpr double kDatabase = 400;

// A frame and the properties of one node of it over the session of the suite's user.
class NodePropsKva : public ::testing::Test, protected test::TreeFrameRig {
protected:
    static void Open(const char* user, const char* password) {
        // The order matters: the library is set up with the log, and the session needs the running
        // process.
        log_ = new test::TempLog;
        kva_ = new kva::test::KvaProcess;
        test::UseKvaTestLibrary(*log_);
        session_ = test::OpenKvaSession(*kva_, strings_, arrays_, user, password);
    }
    static void TearDownTestSuite() {
        // The session goes before the process it talks to. It is null when Open failed.
        if (session_) {
            session_->Close();
            session_->Release();
        }
        delete kva_;
        delete log_;
    }
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so a missing session is not
        // used.
        ASSERT_TRUE(session_);
        kiv::testing::App();
        // Type 0 is the folder with image 5 and type 12 the table with image 6; the tests count on
        // 5 being a folder's own image.
        for (auto [id, image] : {std::pair{0, 5}, {12, 6}}) {
            TNodeTypeRec* type = types.Add();
            type->Id = id;
            type->Image = image;
            type->Title = id == 0 ? "Папка" : "Таблица";
        }
        MakeFrame(session_, images);
        kernel->components["metabase"] = kernel->modules["metabase"];
        kernel->session = ComPtr<IKivoraSession>(session_);
        frame->Init(kernel.Get(), &rec, 0, {});
        AppUi::SetAlertHook([this](const std::string& text, const std::string&) { alerts.push_back(text); });
    }
    void TearDown() override {
        // The properties frame refers to rec, the kernel and a node of the tree frame, so it goes
        // while they still exist. The hook captures this and must not outlive the test.
        props.reset();
        AppUi::SetAlertHook({});
    }
    // The properties of node id as the frame's tree holds it.
    TNodeProps& Show(double id) {
        // ASSERT cannot be used in a function that returns a value, so a failure here is recorded
        // and the run goes on.
        EXPECT_TRUE(frame->ShowNode(id, false));
        props = std::make_unique<TNodeProps>(nullptr, &rec, kernel.Get());
        props->SetNode(frame->GetCurrentNode());
        props->show();
        return *props;
    }
    template <class T>
    T* Child(const char* name) const {
        T* w = props->findChild<T*>(name);
        EXPECT_TRUE(w) << name;
        return w;
    }
    QCheckBox* Box(const char* caption) const {
        for (QCheckBox* b : props->findChildren<QCheckBox*>())
            if (b->text() == caption) return b;
        ADD_FAILURE() << caption;
        return nullptr;
    }
    // Types text into an edit as the user does: a change, then leaving the edit.
    static void Type(QLineEdit* edit, const QString& text) {
        // setText emits neither textEdited nor editingFinished, so both are raised by hand in the
        // order a user would cause them.
        edit->setText(text);
        emit edit->textEdited(text);
        emit edit->editingFinished();
    }
    TKivNodeInfo Fresh(double id) {
        TKivNodeInfo info;
        EXPECT_TRUE(manipulator->GetNodeInfo(id, info, 0));
        return info;
    }

    // These belong to the base class, so the administrator's and the user's suites use the same
    // variables; gtest runs suites one after another, and the next Open replaces them.
    static inline test::TempLog* log_ = nullptr;
    static inline kva::test::KvaProcess* kva_ = nullptr;
    static inline IKivoraSession* session_ = nullptr;
    static inline kivtest::HostStrings strings_;
    static inline THostByteDynArrayManager arrays_;

    ComPtr<kivtest::RecordingImageManager> images{new kivtest::RecordingImageManager};
    std::unique_ptr<TNodeProps> props;
    std::vector<std::string> alerts;
};

class NodePropsAdminKva : public NodePropsKva {
protected:
    static void SetUpTestSuite() { Open("admin", kva::test::kAdminPassword); }
};

class NodePropsUserKva : public NodePropsKva {
protected:
    static void SetUpTestSuite() { Open("user", kva::test::kUserPassword); }
};

inline double AddFolder(TRequestExecutor& executor, double parent, const std::string& name) {
    TMemoryTaggedWriter body;
    // Item 2 is the node type, 0 for a folder; item 3 is the parent and item 4 the name. The reply
    // is the new node's id.
    body.PutInt(2, 0);
    body.PutDouble(3, parent);
    PutAnsiName(body, 4, name);
    return executor._AddNode(body.Memory(), static_cast<int32_t>(body.MemorySize()));
}

}  // namespace kiv::test
