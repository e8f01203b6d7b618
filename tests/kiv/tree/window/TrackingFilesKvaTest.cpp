// The tracked-files frame, offscreen, against kva through the real network library and the
// metabase module: a fake tracking-files system reports changes from a thread of its own; the
// frame marks the rows at its periodic update, saves the files into their nodes, closes them
// (deleting the local copies) and asks before it discards changes.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../../agent/KvaProcess.h"
#include "../../../rtl/KernelDouble.h"
#include "../../../support/NullSessionOperations.h"
#include "../AppErrors.h"
#include "../KvaModuleSuite.h"
#include "kiv/mainwindow/window/Configuration.h"
#include "kiv/tree/nodes/RqExecutor.h"
#include "kiv/tree/window/TrackingFiles.h"
#include "kiv/tree/window/TreeForm.h"
#include "kiv/tree/TreeModule.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/grids/EventGrid.h"
#include "rtl/intf/kernel/NodeTypes.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/streams/ClipboardStream.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

// The files the frame hands over, each with a state that a change moves on; changes are told to
// the listener from the thread that makes them.
class TFakeTrackingFiles final : public TImplements<TInterfacedObject, ITrackingFilesSystem> {
public:
    // One tracked file as the fake sees it. Change adds 1 to info.dateTime, so the value works as
    // a change counter: two infos of a file describe the same state only while their dateTime
    // agrees.
    struct TFile {
        ITrackingFileListener* listener = nullptr;
        std::string name;
        TTrackingFileInfo info;
    };
    // Guards the three members below, which both the GUI thread and the threads calling Change
    // reach. The tests read trackedNames and untrackAll without it, at points where no thread of
    // their own is running.
    std::mutex lock;
    std::map<TTrackingFileKey, TFile, TTrackingKeyLess> files;
    // Gets one entry per TrackFile call, repeated keys included, while the map above keeps one
    // entry per key.
    std::vector<std::string> trackedNames;
    int untrackAll = 0;

    // The file changed on disk (as the tracking thread would see it).
    void Change(const TTrackingFileKey& key) {
        // Copied out while the lock is held, then used after it is released. The mutex is not
        // recursive, so a listener that asked this object for the file's info from inside its
        // notification would otherwise block on itself.
        ITrackingFileListener* listener = nullptr;
        {
            std::lock_guard g(lock);
            TFile& f = files.at(key);
            // Moving dateTime on is what makes a commit with an older info fail in
            // SetFileCommited.
            f.info.dateTime += 1;
            f.info.modified = true;
            f.info.uncommited = true;
            listener = f.listener;
        }
        listener->OnTrackedFileChanged(key, {});
    }
    bool Tracked(const TTrackingFileKey& key) {
        std::lock_guard g(lock);
        return files.count(key) != 0;
    }
    // The key has to be tracked: at() throws for an unknown one, so a test asks Tracked when the
    // file may already be closed.
    bool Modified(const TTrackingFileKey& key) {
        std::lock_guard g(lock);
        return files.at(key).info.modified;
    }

    bool IsTrackFile(const TTrackingFileKey& key) noexcept override { return Tracked(key); }
    // A key that is already known keeps its first listener and name, and its change state is not
    // reset; only trackedNames shows the second call.
    void TrackFile(ITrackingFileListener* listener, const std::string& fileName,
                   const TTrackingFileKey& key) noexcept override {
        std::lock_guard g(lock);
        trackedNames.push_back(fileName);
        if (files.count(key)) return;
        TFile& f = files[key];
        f.listener = listener;
        f.name = fileName;
        f.info.key = key;
    }
    void UntrackFile(const TTrackingFileKey& key) noexcept override {
        std::lock_guard g(lock);
        files.erase(key);
    }
    // Drops the files of this one listener and leaves those of others. The counter goes up even
    // when nothing matched, so it tells how often a frame let go of its files as a whole.
    void Untrack(ITrackingFileListener* listener) noexcept override {
        std::lock_guard g(lock);
        ++untrackAll;
        std::erase_if(files, [listener](const auto& f) { return f.second.listener == listener; });
    }
    // False for a null info as well as for an unknown key; the caller's struct is written only on
    // success.
    bool GetTrackingFileInfo(const TTrackingFileKey& key, TTrackingFileInfo* info) noexcept override {
        std::lock_guard g(lock);
        auto it = files.find(key);
        if (!info || it == files.end()) return false;
        *info = it->second.info;
        return true;
    }
    bool GetTrackingFileName(const TTrackingFileKey& key, std::string& name) noexcept override {
        std::lock_guard g(lock);
        auto it = files.find(key);
        if (it == files.end()) return false;
        name = it->second.name;
        return true;
    }
    // Commits only the state the caller saw. If the info was read at dateTime 1 and a change then
    // moved the file to 2, the call returns false and both marks stay, so the later edit still
    // counts as unsaved.
    bool SetFileCommited(const TTrackingFileKey& key, const TTrackingFileInfo& info) noexcept override {
        std::lock_guard g(lock);
        auto it = files.find(key);
        if (it == files.end() || it->second.info.dateTime != info.dateTime) return false;
        it->second.info.modified = false;
        it->second.info.uncommited = false;
        return true;
    }
};

// The content is the file's bytes behind a prefix, so a test sees that the conversion ran.
// An empty prefix: the file's form is the content itself.
class TModifier final : public TImplements<TInterfacedObject, IExFileModifier> {
public:
    // With the default prefix a file holding "new text" becomes the content "C:new text". The key
    // is fixed here and handed out unchanged by GetTrackingKey.
    TModifier(std::string file, TTrackingFileKey key, std::string prefix = "C:")
        : file_(std::move(file)), key_(key), prefix_(std::move(prefix)) {}
    std::string GetFileName() override { return file_; }
    void GetTrackingKey(TTrackingFileKey& key) override { key = key_; }
    // assign replaces whatever the caller's vector held, so the result depends on the prefix and
    // the file's bytes alone.
    void FileToContent(const void* data, int64_t size, std::vector<uint8_t>& bytes) override {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.assign(prefix_.begin(), prefix_.end());
        bytes.insert(bytes.end(), p, p + size);
    }

private:
    std::string file_;
    TTrackingFileKey key_;
    std::string prefix_;
};

// A session that is kva's but for the tracking-files system, which is the fake.
class TSession final : public kivtest::NullSessionOperations<TImplements<TInterfacedObject, IKivoraSession>> {
public:
    TSession(IKivoraSession* real, ITrackingFilesSystem* files) : real_(real), files_(files) {}
    void GetNodesStorage(INodesStorage** out) noexcept override { real_->GetNodesStorage(out); }
    void CreateSyncExecutor(ISyncExecutor** out) noexcept override { real_->CreateSyncExecutor(out); }
    void CreateAsyncExecutor(IAsyncExecutor** out) noexcept override { real_->CreateAsyncExecutor(out); }
    void CreateSyncExecutorForNode(double id, ISyncExecutor** out) noexcept override {
        real_->CreateSyncExecutorForNode(id, out);
    }
    void GetLoginInfo(double* id, char* name, int32_t size, int32_t* login) noexcept override {
        real_->GetLoginInfo(id, name, size, login);
    }
    int32_t GetServerVersion() noexcept override { return real_->GetServerVersion(); }
    // Follows the COM rule for out parameters: the caller receives a reference of its own and
    // releases it. With no system set the result is null and nothing is counted.
    void GetTrackingFilesSystem(ITrackingFilesSystem** out) noexcept override {
        *out = files_.Get();
        if (*out) (*out)->AddRef();
    }

private:
    ComPtr<IKivoraSession> real_;
    ComPtr<ITrackingFilesSystem> files_;
};

// Gives the frame and the module the test's session. It must be set before either is made, because
// configurations are created over whatever session holds at that moment.
class TFrameKernel : public test::TKernelDouble {
public:
    ComPtr<IKivoraSession> session;
    ComPtr<IKivoraSession> GetKivoraSession() override { return session; }
    ComPtr<IConfiguration> CreateConfiguration() override {
        return ComPtr<IConfiguration>(new TConfiguration(session));
    }
};

// The fixture works in two steps: Frame builds the kernel, the module and the frame over a chosen
// session, then Track, ChangeOnThread, WaitForMark and Trigger play the user and the tracking
// thread. Nodes are made and read back through admin_, whichever session the frame itself uses.
class TrackingFilesKva : public test::KvaModuleSuite {
protected:
    static void SetUpTestSuite() { SetUpSuite("[module]\nname = metabase\n"); }

    // Each test writes into a folder named after itself, so equal file names in two tests do not
    // meet.
    void SetUp() override {
        dir = log_->Dir() + "tracked-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        std::filesystem::create_directories(dir);
    }
    // The frame goes first because it was built on the kernel. Clearing the components then drops
    // the kernel's reference to the module, which was itself given the kernel by InitModule, so
    // the two cannot keep each other alive. The stale-save test also calls this between its cases.
    void TearDown() override {
        frame.reset();
        if (module) module->Done();
        if (kernel) kernel->components.clear();
    }

    // The frame over a session of that login (admin's by default).
    TFrameTrakingFile& Frame(IKivoraSession* real = nullptr) {
        // The session and the "metabase" component are in place before InitModule and before the
        // frame is constructed, since both receive this kernel and may look them up from then on.
        kernel = ComPtr<TFrameKernel>(new TFrameKernel);
        kernel->session = ComPtr<IKivoraSession>(new TSession(real ? real : admin_, fake.Get()));
        module = ComPtr<TMetatreeModule>(new TMetatreeModule);
        kernel->components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(module.Get()));
        module->InitModule(kernel.Get());
        frame = std::make_unique<TFrameTrakingFile>(nullptr, kernel.Get());
        frame->resize(400, 200);
        frame->AskSave = [this](const QString& caption) {
            asked.push_back(caption.toStdString());
            // Answers are taken in order and the last one repeats: with two answers the third
            // question gives min(3, 2) - 1 = 1, the second answer again. With no answers set the
            // reply is "no", so an unexpected question discards changes and does not hang on a
            // dialog. Because the index comes from asked, a test that sets new answers may have to
            // clear asked too.
            return answers.empty() ? AppUi::IDNO : answers[std::min(asked.size(), answers.size()) - 1];
        };
        frame->AskExclude = [this](const QString& question) {
            excludeQuestions.push_back(question.toStdString());
            return exclude;
        };
        return *frame;
    }

    // A form node with that content, under "Проекты" unless another parent is given (the root's
    // children are read-only for "user").
    static double AddNode(const std::string& name, const std::string& content, double parent = 100) {
        // Adds the node with a raw request body: tag 2 is the node type, tag 3 the parent and tag
        // 4 the name, converted to the ANSI code page. The content is stored afterwards as a
        // separate step.
        TRequestExecutor executor(admin_, nullptr);
        TMemoryTaggedWriter body;
        body.PutInt(2, nodetype::kForm);
        body.PutDouble(3, parent);
        body.PutAnsi(4, StringToAnsi(name));
        const double id = executor._AddNode(body.Memory(), static_cast<int32_t>(body.MemorySize()));
        SetContent(admin_, id, content);
        return id;
    }
    // Stores as the given session, which lets a test play a second client. A failed ASSERT here
    // leaves only this helper; the calling test goes on.
    static void SetContent(IKivoraSession* session, double id, const std::string& content) {
        ComPtr<INodesStorage> storage;
        session->GetNodesStorage(storage.Put());
        int64_t stamp = 0;
        ComPtr<IError> error;
        ASSERT_TRUE(storage->SetContent(id, stamp, content.data(), static_cast<uint32_t>(content.size()), error.Put()));
    }
    // The node's content as the server holds it, with its stamp.
    static std::string Content(double id, int64_t* stamp = nullptr) {
        ComPtr<INodesStorage> storage;
        admin_->GetNodesStorage(storage.Put());
        // Makes the following read fetch the content anew. Without it a content this session
        // already held could answer, and the check would say nothing about the server.
        storage->SetContentOutOfDate(id);
        int64_t s = 0;
        std::vector<uint8_t> bytes;
        ComPtr<IError> error;
        uint32_t sum = 0;
        EXPECT_TRUE(storage->GetContent(id, s, bytes, error.Put(), sum));
        if (stamp) *stamp = s;
        return std::string(bytes.begin(), bytes.end());
    }
    std::string WriteFile(const std::string& name, const std::string& text) {
        const std::string path = dir + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static std::string Id(double id) {
        // Ids are doubles holding whole numbers; "%.0f" prints them without a point or an
        // exponent, as in the messages the tests compare with.
        char text[32];
        std::snprintf(text, sizeof text, "%.0f", id);
        return text;
    }
    // uid separates several files of one node; 0 serves tests with a single file per node.
    static TTrackingFileKey Key(double node, int32_t uid = 0) {
        TTrackingFileKey k;
        k.nodeId = node;
        k.uid = uid;
        return k;
    }
    // Tracks a file of the node under that key.
    void Track(const std::string& path, const TTrackingFileKey& key, const std::string& prefix = "C:") {
        // The modifier is reference counted, and the local reference ends with this call, so the
        // frame has to hold its own if it wants the modifier later.
        ComPtr<IExFileModifier> m(new TModifier(path, key, prefix));
        frame->TrackExternalFile(m.Get());
    }
    static std::string FileText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Runs the event loop until the row's mark is as wanted or a second has passed.
    bool WaitForMark(int row, bool modified) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 1000) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            if (frame->IsModified(row) == modified) return true;
        }
        return false;
    }
    // Triggers the command once the periodic update has enabled it.
    void Trigger(QAction* action) {
        // An action still disabled after a second fails by its object name. The ASSERT ends only
        // this helper, so the test then continues without the command having run.
        QElapsedTimer t;
        t.start();
        while (!action->isEnabled() && t.elapsed() < 1000) QApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(action->isEnabled()) << action->objectName().toStdString();
        action->trigger();
    }
    // Joins before returning: the fake's state has changed and the listener has been told, while
    // the row's mark still waits for the GUI thread's next update.
    void ChangeOnThread(const TTrackingFileKey& key) {
        std::thread([this, key] { fake->Change(key); }).join();
    }

    // Declared before the frame, so it is destroyed after it. The fake also outlives the frames
    // that the stale-save test makes one after another.
    ComPtr<TFakeTrackingFiles> fake{new TFakeTrackingFiles};
    ComPtr<TFrameKernel> kernel;
    ComPtr<TMetatreeModule> module;
    std::unique_ptr<TFrameTrakingFile> frame;
    std::string dir;
    test::TAppErrors appErrors;
    // Another name for the collected error texts; it must follow appErrors, which it refers to
    // during construction.
    std::vector<std::string>& errors = appErrors.texts;
    std::vector<std::string> asked, excludeQuestions;
    std::vector<int> answers;
    // The reply to the question whether a file that cannot be deleted should leave the list.
    bool exclude = false;
};

// Follows one file through the whole path: tracked without a mark, changed from another thread,
// marked by the update, saved through the modifier and committed in the fake.
TEST_F(TrackingFilesKva, AChangeMarksItsRowAtTheNextUpdateAndASaveWritesTheNode) {
    const double node = AddNode("Внешний файл", "old");
    int64_t before = 0;
    Content(node, &before);
    TFrameTrakingFile& f = Frame();
    const std::string path = WriteFile("a.txt", "new text");
    Track(path, Key(node));
    ASSERT_EQ(f.EntryCount(), 1);
    EXPECT_EQ(fake->trackedNames, std::vector<std::string>{path});
    EXPECT_EQ(f.NodeCaption(*f.EntryAt(0)), "Внешний файл");
    EXPECT_FALSE(f.IsModified(0));

    ChangeOnThread(Key(node));
    ASSERT_TRUE(WaitForMark(0, true)) << "picked up by the periodic update";
    EXPECT_TRUE(f.action_save_all->isEnabled());

    Trigger(f.action_save);
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
    int64_t after = 0;
    EXPECT_EQ(Content(node, &after), "C:new text") << "the modifier's conversion of the file";
    EXPECT_NE(after, before) << "the node's stamp moved";
    EXPECT_FALSE(f.IsModified(0));
    EXPECT_FALSE(fake->Modified(Key(node))) << "committed";
    EXPECT_TRUE(std::filesystem::exists(path)) << "a save keeps the local copy";
}

TEST_F(TrackingFilesKva, ASecondFileOfANodeIsARowOfItsOwnAndItsSaveWritesThatFile) {
    const double node = AddNode("Два файла", "old");
    TFrameTrakingFile& f = Frame();
    Track(WriteFile("first.txt", "first"), Key(node, 1));
    Track(WriteFile("second.txt", "second"), Key(node, 2));
    // Same node and uid as the first file under a different name. The existing row wins, so the
    // list must still show first.txt.
    Track(WriteFile("first-again.txt", "again"), Key(node, 1));
    ASSERT_EQ(f.EntryCount(), 2) << "the same key again keeps its row";
    EXPECT_EQ(f.EntryAt(0)->fileName, dir + "first.txt");
    EXPECT_EQ(f.EntryAt(1)->fileName, dir + "second.txt");

    ChangeOnThread(Key(node, 2));
    ASSERT_TRUE(WaitForMark(1, true));
    EXPECT_FALSE(f.IsModified(0)) << "only the changed file's row";
    // Both files belong to one node and a save replaces its content. "C:second" therefore also
    // shows that the unmodified first file was not written after it.
    Trigger(f.action_save_all);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(Content(node), "C:second");
    EXPECT_FALSE(f.IsModified(1));
}

TEST_F(TrackingFilesKva, ARefusedSaveGivesTheServersTextAndKeepsTheMark) {
    ComPtr<IKivoraSession> user = ComPtr<IKivoraSession>::Attach(
        test::OpenKvaSession(*kva_, strings_, arrays_, "user", kva::test::kUserPassword));
    ASSERT_TRUE(user);
    // Parent 0 puts the node directly under the root, where "user" may read but not write; admin
    // creates it and the frame runs on the user's session.
    const double readOnly = AddNode("Только чтение", "kept", 0);
    TFrameTrakingFile& f = Frame(user.Get());
    Track(WriteFile("currencies.txt", "rates"), Key(readOnly));
    ChangeOnThread(Key(readOnly));
    ASSERT_TRUE(WaitForMark(0, true));
    Trigger(f.action_save);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Недостаточно прав для операции над узлом " + Id(readOnly)), std::string::npos)
        << errors[0];
    EXPECT_TRUE(f.IsModified(0)) << "nothing was saved";
    EXPECT_TRUE(fake->Modified(Key(readOnly)));
    EXPECT_EQ(Content(readOnly), "kept");
    user->Close();
}

// Two clients: this one opened the node's content in a file; the other stores a newer content
// meanwhile. The save names the content the file was made from, kva refuses to write over the
// newer one, and the user chooses: overwrite it, reload the file from it, or keep the file.
TEST_F(TrackingFilesKva, ASaveOverANewerContentOfAnotherClientAsksWhatToDo) {
    using TStaleAnswer = TFrameTrakingFile::TStaleAnswer;
    // One row per answer, with the state expected afterwards. Reload is expected to be possible
    // only with the empty prefix, where the file's bytes and the node's content are the same
    // thing.
    struct Case {
        const char* what;
        TStaleAnswer answer;
        std::string prefix;  // the modifier's: empty when the file's form is the content
        bool canReload;
        std::string content, file;  // the node's content and the file afterwards
        bool modified;
    };
    const Case cases[] = {
        {"keep", TStaleAnswer::Keep, "C:", false, "newer", "edited", true},
        {"overwrite", TStaleAnswer::Overwrite, "C:", false, "C:edited", "edited", false},
        {"reload", TStaleAnswer::Reload, "", true, "newer", "newer", false},
    };
    ComPtr<IKivoraSession> other = ComPtr<IKivoraSession>::Attach(
        test::OpenKvaSession(*kva_, strings_, arrays_, "admin", kva::test::kAdminPassword));
    ASSERT_TRUE(other);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double node = AddNode(std::string("Общий файл ") + c.what, "first");
        TFrameTrakingFile& f = Frame(other.Get());
        std::vector<std::pair<std::string, bool>> questions;
        // The lambda refers to this iteration's questions and case, so the frame holding it must
        // be gone before they are; the TearDown at the end of the loop body sees to that.
        f.AskStale = [&](const QString& question, bool canReload) {
            questions.emplace_back(question.toStdString(), canReload);
            return c.answer;
        };
        const std::string path = WriteFile(std::string("shared-") + c.what + ".txt", "edited");
        Track(path, Key(node), c.prefix);
        // Comes after Track on purpose. The frame has by then noted the content "first" as the
        // file's origin; storing "newer" earlier would leave nothing stale and no question would
        // be asked. It goes through admin_, while the frame saves through the other login.
        SetContent(admin_, node, "newer");
        ChangeOnThread(Key(node));
        ASSERT_TRUE(WaitForMark(0, true));
        Trigger(f.action_save);
        EXPECT_TRUE(errors.empty()) << errors.front();
        ASSERT_EQ(questions.size(), 1u) << "the user is told";
        EXPECT_NE(questions[0].first.find("изменено другим пользователем"), std::string::npos) << questions[0].first;
        EXPECT_EQ(questions[0].second, c.canReload);
        EXPECT_EQ(Content(node), c.content);
        EXPECT_EQ(FileText(path), c.file) << "the local file is kept";
        EXPECT_EQ(f.IsModified(0), c.modified);
        if (c.answer == TStaleAnswer::Keep) {
            // Closing the kept file asks again, and keeping it leaves the file and its row.
            answers = {AppUi::IDYES};
            Trigger(f.action_close);
            EXPECT_EQ(questions.size(), 2u);
            EXPECT_EQ(f.EntryCount(), 1);
            EXPECT_TRUE(std::filesystem::exists(path));
            answers.clear();
        } else {
            // The file now holds the stored content: the next save writes over it without a question.
            ChangeOnThread(Key(node));
            ASSERT_TRUE(WaitForMark(0, true));
            Trigger(f.action_save);
            EXPECT_TRUE(errors.empty()) << errors.front();
            EXPECT_EQ(questions.size(), 1u);
            // For "overwrite" this is "C:" + "edited", for "reload" the bare "newer", since that
            // case has no prefix.
            EXPECT_EQ(Content(node), c.prefix + c.file);
        }
        // The next case makes its own frame over a fresh module.
        TearDown();
        asked.clear();
    }
    other->Close();
}

TEST_F(TrackingFilesKva, AFileThatGivesNoContentIsNamedInTheError) {
    const double node = AddNode("Пустой", "old");
    TFrameTrakingFile& f = Frame();
    // A modifier that converts nothing.
    class TEmpty final : public TImplements<TInterfacedObject, IExFileModifier> {
    public:
        explicit TEmpty(std::string file) : file_(std::move(file)) {}
        std::string GetFileName() override { return file_; }
        // Sets the node only and leaves uid as the caller had it, which has to be 0 to match
        // Key(node).
        void GetTrackingKey(TTrackingFileKey& key) override { key.nodeId = node_; }
        void FileToContent(const void*, int64_t, std::vector<uint8_t>& bytes) override { bytes.clear(); }
        double node_ = 0;

    private:
        std::string file_;
    };
    const std::string path = WriteFile("empty.txt", "x");
    ComPtr<TEmpty> m(new TEmpty(path));
    m->node_ = node;
    f.TrackExternalFile(m.Get());
    ChangeOnThread(Key(node));
    ASSERT_TRUE(WaitForMark(0, true));
    Trigger(f.action_save);
    ASSERT_EQ(errors.size(), 1u);
    // The message carries the caption, the id and the path, so a user with several open files
    // knows which one failed.
    EXPECT_EQ(errors[0], "Невозможно сохранить файл в узел Пустой [" + Id(node) + "]\nФайл: " + path);
    EXPECT_EQ(Content(node), "old");
}

TEST_F(TrackingFilesKva, CloseAsksAboutChangesAndDeletesTheLocalCopy) {
    const double node = AddNode("Закрываемый", "old");
    TFrameTrakingFile& f = Frame();
    const std::string path = WriteFile("close.txt", "edited");
    Track(path, Key(node));
    ChangeOnThread(Key(node));
    ASSERT_TRUE(WaitForMark(0, true));

    // Cancel has to stop the whole close: no save, no deletion, and the row stays for the second
    // attempt below.
    answers = {AppUi::IDCANCEL};
    Trigger(f.action_close);
    EXPECT_EQ(asked, std::vector<std::string>{"Закрываемый"});
    EXPECT_EQ(f.EntryCount(), 1) << "cancel keeps the file";
    EXPECT_TRUE(std::filesystem::exists(path));

    answers = {AppUi::IDYES};
    // Restarts the count so the check below sees only the second close's question.
    asked.clear();
    Trigger(f.action_close);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(Content(node), "C:edited") << "saved before closing";
    EXPECT_EQ(f.EntryCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(path)) << "the local copy is deleted";
    EXPECT_FALSE(fake->Tracked(Key(node)));
}

TEST_F(TrackingFilesKva, CloseAllClosesFromTheLastRowUpAndStopsAtALockedFile) {
    TFrameTrakingFile& f = Frame();
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        const double node = AddNode("Файл " + std::to_string(i), "c");
        paths.push_back(WriteFile("all" + std::to_string(i) + ".txt", "x"));
        Track(paths.back(), Key(node));
    }
    // A path the deletion cannot remove stands for a file an outside program keeps locked.
    std::filesystem::remove(paths[1]);
    // A directory with something in it cannot be removed by a plain file deletion, even when the
    // tests run with full rights, which a read-only file would not guarantee.
    std::filesystem::create_directories(paths[1] + "/held");
    exclude = false;
    // Runs from row 2 to row 0: file 2 is deleted, file 1 cannot be and the answer is not to
    // exclude it, so file 0 is not reached.
    Trigger(f.action_close_all);
    EXPECT_TRUE(asked.empty()) << "nothing modified: no save question";
    ASSERT_EQ(excludeQuestions.size(), 1u);
    EXPECT_EQ(excludeQuestions[0],
              "Невозможно закрыть внешний файл Файл 1, так как он заблокирован внешним приложением. Исключить "
              "этот файл из списка?");
    ASSERT_EQ(f.EntryCount(), 2) << "the row below is closed, the locked one and the row above stay";
    EXPECT_EQ(f.EntryAt(0)->fileName, paths[0]);
    EXPECT_EQ(f.EntryAt(1)->fileName, paths[1]);
    EXPECT_FALSE(std::filesystem::exists(paths[2]));
    EXPECT_TRUE(std::filesystem::exists(paths[0]));

    exclude = true;
    // The panel's close meets the same stuck file, but exclusion is now allowed, so it gets past
    // row 1, closes row 0 and lets go of the listener once.
    EXPECT_TRUE(f.PanelCloseQuery());
    EXPECT_EQ(f.EntryCount(), 0) << "excluded from the list all the same";
    EXPECT_FALSE(std::filesystem::exists(paths[0]));
    EXPECT_EQ(fake->untrackAll, 1);
}

TEST_F(TrackingFilesKva, CloseAllWithARefusedSaveKeepsEveryFile) {
    ComPtr<IKivoraSession> user = ComPtr<IKivoraSession>::Attach(
        test::OpenKvaSession(*kva_, strings_, arrays_, "user", kva::test::kUserPassword));
    const double writable = AddNode("Можно писать", "w");
    const double readOnly = AddNode("Нельзя писать", "r", 0);
    TFrameTrakingFile& f = Frame(user.Get());
    Track(WriteFile("ok.txt", "ok"), Key(writable));
    Track(WriteFile("refused.txt", "no"), Key(readOnly));
    ChangeOnThread(Key(writable));
    ChangeOnThread(Key(readOnly));
    ASSERT_TRUE(WaitForMark(1, true));
    // Both rows are answered with yes. The first save succeeds and the second is refused, and
    // closing starts only after the saves, so even the saved file keeps its row.
    answers = {AppUi::IDYES, AppUi::IDYES};
    Trigger(f.action_close_all);
    EXPECT_EQ(asked.size(), 2u) << "the questions come first, in row order";
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Недостаточно прав"), std::string::npos) << errors[0];
    EXPECT_EQ(Content(writable), "C:ok") << "the first answer's save went through";
    EXPECT_EQ(f.EntryCount(), 2) << "no file was closed";
    EXPECT_TRUE(std::filesystem::exists(dir + "refused.txt"));
    user->Close();
}

TEST_F(TrackingFilesKva, CtrlCCopiesTheCurrentCell) {
    const double node = AddNode("Копируемый", "c");
    TFrameTrakingFile& f = Frame();
    const std::string path = WriteFile("copy.txt", "x");
    Track(path, Key(node));
    // Column 0 has no text to copy, so the clipboard must keep the "before" that is put there
    // ahead of each key press.
    const struct {
        int col;
        std::string expected;
    } cases[] = {{0, "before"}, {1, "Копируемый"}, {2, path}};
    for (const auto& c : cases) {
        ReplaceClipboardText("before");
        f.Grid->SetCol(c.col);
        QKeyEvent ctrlC(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
        QApplication::sendEvent(f.Grid, &ctrlC);
        EXPECT_EQ(GetRawClipboardText(), c.expected) << "column " << c.col;
    }
}

TEST_F(TrackingFilesKva, ColumnWidthsComeFromTheConfigurationAtLeastTwenty) {
    // The topic uses the column's index as the tag and its width as the value: column 1 gets 5,
    // which is raised to 20, and column 2 keeps 300.
    TMemoryTaggedWriter w;
    w.PutInt(1, 5);
    w.PutInt(2, 300);
    {
        ComPtr<TConfiguration> c(new TConfiguration(ComPtr<IKivoraSession>(admin_)));
        c->Load(configTrackingFiles);
        c->SetTopic("cols", w.ToByteArray());
        // Has to reach the server before Frame and LoadConfig, which read the widths back through
        // a configuration of their own.
        c->Store();
    }
    TFrameTrakingFile& f = Frame();
    f.LoadConfig();
    EXPECT_EQ(f.Grid->GetColWidths(1), 20);
    EXPECT_EQ(f.Grid->GetColWidths(2), 300);
}

// Changes told from a thread while the GUI thread updates and paints the rows: the recorded
// changes and the marks under one lock (run under TSan as well).
TEST_F(TrackingFilesKva, ChangesFromTheTrackingThreadRaceNoUpdate) {
    TFrameTrakingFile& f = Frame();
    constexpr int kFiles = 4;
    // Node 77 is not created here: the test saves nothing and needs only rows with distinct keys,
    // (77, 0) to (77, 3).
    for (int i = 0; i < kFiles; ++i) Track(WriteFile("race" + std::to_string(i), "r"), Key(77, i));
    f.show();
    std::atomic<bool> stop{false};
    std::thread tracker([&] {
        // n % 4 goes round the files, at most 500 changes each. The atomic flag ends the loop
        // early once the GUI side has had its 600 ms.
        for (int n = 0; n < 2000 && !stop; ++n) fake->Change(Key(77, n % kFiles));
    });
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 600) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        // repaint draws immediately, not at some later event, so reading the marks overlaps with
        // the changes arriving from the tracker.
        f.Grid->viewport()->repaint();
    }
    stop = true;
    // Joined before the marks are checked, so no change can still arrive while the last updates
    // are awaited.
    tracker.join();
    for (int i = 0; i < kFiles; ++i) EXPECT_TRUE(WaitForMark(i, true)) << i;
}

}  // namespace
}  // namespace kiv

namespace kiv {
namespace {

// The metabase module hands a file to its tree window, made for it, whose tracked-files panel
// holds the frame; without a possible window it refuses.
TEST_F(TrackingFilesKva, TheModuleHandsTheFileToTheTreeWindowsPanel) {
    const double node = AddNode("Через модуль", "c");
    Frame();
    // Frame is called only for the kernel and module it sets up. Its frame is dropped, because the
    // module makes one of its own inside the tree window.
    frame.reset();
    const std::string path = WriteFile("module.txt", "m");
    ComPtr<IExFileModifier> m(new TModifier(path, Key(node)));
    module->SetTreeBrowserEnabled(false);
    try {
        module->TrackExternalFile(m.Get());
        ADD_FAILURE() << "no window may exist";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Дерево доступа не достпно для выполнения этой операции");
    }
    module->SetTreeBrowserEnabled(true);
    // The same modifier as in the refused call: the refusal left nothing behind that would stop it
    // from being tracked now.
    module->TrackExternalFile(m.Get());
    TMetaTreeForm* form = module->CommonBrowserForm();
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isVisible());
    QDockWidget* panel = form->MetaTreeFrame->Panel("TrackingFilesPanel");
    ASSERT_TRUE(panel);
    auto* tracking = qobject_cast<TFrameTrakingFile*>(panel->widget());
    ASSERT_TRUE(tracking) << "the panel holds the frame";
    ASSERT_EQ(tracking->EntryCount(), 1);
    EXPECT_EQ(tracking->EntryAt(0)->fileName, path);
    EXPECT_TRUE(form->MetaTreeFrame->OnUserConfAction) << "the configuration actions are live";
    // Asking whether the window may close already closes the files: the row disappears and the
    // local copy is deleted.
    EXPECT_TRUE(form->CloseQuery()) << "nothing modified: the window may close";
    EXPECT_EQ(tracking->EntryCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace kiv
