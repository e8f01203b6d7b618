#include "kivnet/datasources/datamodel/DatamodelTrackedFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../../../support/FileHolder.h"
#include "../../../support/NullRowOperations.h"
#include "../../../support/OutsideRewrite.h"
#include "../../../support/ScopedEnv.h"
#include "../../../support/ScratchFolders.h"
#include "../../LibraryEnvironment.h"
#include "../../adt/LogCapture.h"
#include "../DatasourceTestKinds.h"
#include "kivnet/caches/TrackingFilesThread.h"
#include "platform/paths/UserFolders.h"
#include "platform/posix/FileUse.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivtest {
namespace {

using kivnet::Datamodel;
using kivnet::TrackingFilesThread;

constexpr int32_t kBlobField = 7;

// What the blob rows of a table hold: the bytes written into each row's blob field, and the field
// the rows have.
struct Blobs {
    std::map<double, std::vector<uint8_t>> bytes;
    int32_t field = kBlobField;
};

class BlobRow final : public NullRowOperations<kiv::IDbRow> {
public:
    BlobRow(double id, Blobs& blobs) : id_(id), blobs_(blobs) {}
    kiv::HRESULT QueryInterface(const kiv::GUID&, void** out) noexcept override {
        *out = nullptr;
        return kiv::E_NOINTERFACE;
    }
    uint32_t AddRef() noexcept override { return ++count_; }
    uint32_t Release() noexcept override {
        const uint32_t left = --count_;
        if (left == 0) delete this;
        return left;
    }
    void GetID(double& id) noexcept override { id = id_; }
    int32_t IndexOfField(int32_t fieldId) noexcept override { return fieldId == blobs_.field ? 0 : -1; }
    bool SetBlob(int32_t, const void* data, int32_t length) noexcept override {
        const auto* bytes = static_cast<const uint8_t*>(data);
        blobs_.bytes[id_].assign(bytes, bytes + length);
        return true;
    }

private:
    ~BlobRow() = default;
    double id_;
    Blobs& blobs_;
    std::atomic<uint32_t> count_{1};
};

// A rowset of a table whose rows give themselves for editing while they are listed.
class BlobRowset final : public FakeRowset {
public:
    BlobRowset(Datamodel& datamodel, kivnet::DataSource& source, double tableId)
        : FakeRowset(datamodel), source_(source), tableId_(tableId) {}
    int32_t GetUID() noexcept override { return source_.Uid(); }
    void GetTableID(double& tableId) noexcept override { tableId = tableId_; }
    bool GetRowForEdit(double id, kiv::IDbRow** row, kiv::IError** error) noexcept override {
        *row = nullptr;
        if (error) *error = nullptr;
        if (std::find(rows.begin(), rows.end(), id) == rows.end()) return false;
        *row = new BlobRow(id, blobs);
        return true;
    }

    Blobs blobs;

private:
    kivnet::DataSource& source_;
    double tableId_;
};

class BlobSource final : public kivnet::DataSource {
public:
    BlobSource(Datamodel& datamodel, double tableId) : DataSource(datamodel) {
        SetBasedTableId(tableId);
        auto rowset = std::make_unique<BlobRowset>(datamodel, *this, tableId);
        view = rowset.get();
        view->rows = {1, 2};
        SetRowset(std::move(rowset));
    }
    int32_t GetSourceType() override { return 2; }
    BlobRowset* view = nullptr;
};

std::unique_ptr<kivnet::DataSource> MakeBlobSource(Datamodel& datamodel, const kivnet::TableSourceArgs& args) {
    return std::make_unique<BlobSource>(datamodel, args.tableId);
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

struct ErrorTexts {
    std::string message, extra, detail;
};

ErrorTexts Take(kiv::IError*& error) {
    ErrorTexts texts;
    if (!error) return texts;
    texts = {error->GetMessage(), error->GetExtraText(), error->GetDetailing()};
    error->Release();
    error = nullptr;
    return texts;
}

class DatamodelTrackedFilesTest : public DatamodelTest {
protected:
    void SetUp() override {
        DatamodelTest::SetUp();
        kivnet::TheDataSourceKinds().table = &MakeBlobSource;
        folder_ = kiv::platform::UserTempFolder();
        ASSERT_FALSE(folder_.empty());
    }

    BlobSource& Source(Datamodel& datamodel, double tableId = 500) {
        Table(datamodel, tableId);
        return static_cast<BlobSource&>(*datamodel.DataSources().back());
    }
    std::string File(const std::string& name, const std::string& text = "old") {
        const std::string path = folder_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Tracks the file for the row's blob field; answers the path the datamodel gave.
    std::string Track(Datamodel& datamodel, BlobSource& source, double rowId, const std::string& file) {
        BlobRow* row = new BlobRow(rowId, source.view->blobs);
        std::string path = "unchanged";
        datamodel.TrackBlobFile(file, "Документ", source.view, row, kBlobField, path);
        row->Release();
        return path;
    }
    kiv::TTrackingFileKey KeyOf(Datamodel& datamodel, BlobSource& source, double rowId) {
        kiv::TTrackingFileKey key;
        key.datamodelId = datamodel.GetId();
        key.tableId = source.BasedTableId();
        key.uid = source.Uid();
        key.fieldId = kBlobField;
        key.rowId = rowId;
        return key;
    }
    bool Tracked(Datamodel& datamodel, BlobSource& source, double rowId) {
        return TrackingFilesThread::Instance().IsTrackFile(KeyOf(datamodel, source, rowId));
    }

    kiv::test::ScratchFolder scratch_;
    ScopedEnv tmp_{"TMPDIR", scratch_.Dir()};
    std::string folder_;
};

TEST_F(DatamodelTrackedFilesTest, AKeyIsTrackedOnceUnderItsFirstName) {
    Datamodel& dm = Top();
    BlobSource& source = Source(dm);
    const std::string first = File("first.txt");
    EXPECT_EQ(Track(dm, source, 1, first), first);
    EXPECT_EQ(Track(dm, source, 1, File("second.txt")), first) << "the first name stays";
    EXPECT_TRUE(dm.TrackedFiles().HasTrackedFiles());
    EXPECT_TRUE(Tracked(dm, source, 1));
    std::string path;
    BlobRow* row = new BlobRow(1, source.view->blobs);
    EXPECT_TRUE(dm.GetTrackedFileName(source.view, row, kBlobField, path));
    EXPECT_EQ(path, first);
    EXPECT_FALSE(dm.GetTrackedFileName(source.view, row, kBlobField + 1, path)) << "another field";
    row->Release();
    EXPECT_FALSE(dm.HasChangedTrackedFiles());
}

TEST_F(DatamodelTrackedFilesTest, AFileOutsideThePrivateFoldersIsRefused) {
    Datamodel& dm = Top();
    BlobSource& source = Source(dm);
    const std::string outside = scratch_.Path("outside.txt");
    std::ofstream(outside) << "x";
    const std::string link = folder_ + "/link.txt";
    ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
    const std::string cases[] = {outside, link, "relative.txt", folder_ + "/../outside.txt"};
    for (const std::string& file : cases) {
        SCOPED_TRACE(file);
        LogCapture log;
        EXPECT_EQ(Track(dm, source, 1, file), "");
        EXPECT_FALSE(Tracked(dm, source, 1));
        EXPECT_FALSE(dm.TrackedFiles().HasTrackedFiles());
        // Other threads of the library may log meanwhile: the refusal is the one line naming the file.
        std::vector<LoggedLine> lines = log.Lines();
        std::erase_if(lines, [&](const LoggedLine& line) { return line.text.find(file) == std::string::npos; });
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, adt::kLogError);
    }
    EXPECT_TRUE(std::filesystem::exists(outside));
}

TEST_F(DatamodelTrackedFilesTest, ACommitWritesTheChangedFileBackAndARollbackDoesNot) {
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "commit" : "rollback");
        Datamodel& dm = Top();
        BlobSource& source = Source(dm);
        kiv::IError* error = nullptr;
        dm.StartTransaction(&error);
        ASSERT_EQ(error, nullptr);
        const std::string file = Track(dm, source, 2, File(commit ? "c.txt" : "r.txt"));
        EXPECT_FALSE(dm.IsModified());
        RewriteByHelper(file, "new bytes");
        ASSERT_TRUE(WaitFor([&] { return dm.HasChangedTrackedFiles(); }));
        EXPECT_TRUE(dm.IsModified());
        if (commit)
            dm.Commit(&error);
        else
            dm.Rollback(&error);
        EXPECT_EQ(Take(error).message, "");
        EXPECT_FALSE(dm.HasChangedTrackedFiles());
        if (commit) {
            EXPECT_EQ(source.view->blobs.bytes[2], Bytes("new bytes"));
            EXPECT_TRUE(Tracked(dm, source, 2)) << "the file stays tracked after a commit";
        } else {
            EXPECT_TRUE(source.view->blobs.bytes.empty());
            EXPECT_FALSE(Tracked(dm, source, 2));
            EXPECT_FALSE(dm.TrackedFiles().HasTrackedFiles());
            EXPECT_TRUE(std::filesystem::exists(file)) << "a rollback deletes nothing";
        }
    }
}

TEST_F(DatamodelTrackedFilesTest, ChangeNoticesReachTheTransactionHolder) {
    struct Case {
        const char* what;
        int32_t childFlags;
        bool childHasFiles;
        bool childMarked;
        bool parentMarked;
    };
    const Case cases[] = {
        {"a sharing child without files of its own only forwards", 0, false, false, true},
        {"a sharing child with files of its own is marked and forwards", 0, true, true, true},
        {"a child with its own transaction keeps it", Datamodel::kOwnTransaction, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Datamodel& parent = Top();
        Datamodel& child = Child(parent);
        child.SetFlags(c.childFlags);
        BlobSource& source = Source(child);
        if (c.childHasFiles) Track(child, source, 1, File("own.txt"));
        child.TrackedFiles().OnTrackedFileChanged(KeyOf(child, source, 1), "own.txt");
        EXPECT_EQ(child.HasChangedTrackedFiles(), c.childMarked);
        EXPECT_EQ(parent.HasChangedTrackedFiles(), c.parentMarked);
        child.TrackedFiles().Untrack();
    }
}

TEST_F(DatamodelTrackedFilesTest, OnlyTheCommitsTransferVisitsChildrenOfADatamodelWithoutFiles) {
    Datamodel& parent = Top();
    Datamodel& child = Child(parent);
    child.SetFlags(Datamodel::kOwnTransaction);
    BlobSource& source = Source(child);
    const std::string file = Track(child, source, 1, File("child.txt"));
    RewriteByHelper(file, "child bytes");
    ASSERT_TRUE(WaitFor([&] { return child.HasChangedTrackedFiles(); }));
    parent.ApplyTrackedFileChanges();
    EXPECT_TRUE(source.view->blobs.bytes.empty()) << "the parent has no files of its own";
    EXPECT_TRUE(child.HasChangedTrackedFiles());
    kiv::IError* error = nullptr;
    parent.StartTransaction(&error);
    parent.Commit(&error);
    EXPECT_EQ(Take(error).message, "");
    EXPECT_EQ(source.view->blobs.bytes[1], Bytes("child bytes"));
    EXPECT_FALSE(child.HasChangedTrackedFiles());
}

TEST_F(DatamodelTrackedFilesTest, CheckEditedFilesDeletesFreeFilesAndNamesHeldOnes) {
    Datamodel& dm = Top();
    BlobSource& source = Source(dm);
    const std::string free = Track(dm, source, 1, File("free.txt"));
    kiv::IError* error = nullptr;
    EXPECT_TRUE(dm.CheckEditedFiles(false, &error));
    EXPECT_EQ(error, nullptr);
    EXPECT_FALSE(std::filesystem::exists(free));
    EXPECT_FALSE(Tracked(dm, source, 1));

    const std::string held = Track(dm, source, 2, File("held.txt"));
    FileHolder holder(held);
    ASSERT_TRUE(holder.Holds(held));
    EXPECT_FALSE(dm.CheckEditedFiles(false, &error));
    const ErrorTexts texts = Take(error);
    EXPECT_EQ(texts.message.rfind("Редактируются файл(ы) ", 0), 0u) << texts.message;
    EXPECT_EQ(texts.extra, "Закройте приложения, редактирующие файлы.");
    EXPECT_NE(texts.detail.find(held), std::string::npos) << texts.detail;
    EXPECT_TRUE(Tracked(dm, source, 2)) << "a held file stays tracked";
    EXPECT_TRUE(std::filesystem::exists(held));
    EXPECT_TRUE(dm.CheckEditedFiles(true, &error));
    EXPECT_EQ(error, nullptr);
    EXPECT_FALSE(Tracked(dm, source, 2)) << "forced: untracked anyway";
}

TEST_F(DatamodelTrackedFilesTest, AWriteBackThatFindsNoRowOrFieldFailsTheCommit) {
    struct Case {
        const char* what;
        std::function<void(BlobSource&)> spoil;
        std::string expected;
    };
    const Case cases[] = {
        {"the row was deleted", [](BlobSource& s) { s.view->rows = {1}; },
         " Ошибка получения записи: \"Запись не найдена\"(form: 0, uid%u, record: 2)"},
        {"the field is gone", [](BlobSource& s) { s.view->blobs.field = kBlobField + 1; },
         " Поле не найдено(form: 0, uid%u, record: 2field: 7)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Datamodel& dm = Top();
        BlobSource& source = Source(dm);
        kiv::IError* error = nullptr;
        dm.StartTransaction(&error);
        const std::string file = Track(dm, source, 2, File("gone.txt"));
        RewriteByHelper(file, "lost");
        ASSERT_TRUE(WaitFor([&] { return dm.HasChangedTrackedFiles(); }));
        c.spoil(source);
        dm.Commit(&error);
        std::string expected = c.expected;
        expected.replace(expected.find("%u"), 2, std::to_string(source.Uid()));
        EXPECT_EQ(Take(error).message, expected);
        EXPECT_TRUE(dm.InTransaction()) << "the commit stopped before sending";
        dm.TrackedFiles().Untrack();
    }
}

TEST_F(DatamodelTrackedFilesTest, AClosingChildHandsItsFilesToTheHolder) {
    Datamodel& parent = Top();
    BlobSource& parentSource = Source(parent, 500);
    kiv::IDatamodel* made = nullptr;
    parent.CreateChildDatamodel(0, "child", nullptr, &made);
    auto* child = static_cast<Datamodel*>(made);
    Table(*child, 500);
    auto& childSource = static_cast<BlobSource&>(*child->DataSources().back());
    const std::string file = Track(*child, childSource, 2, File("moved.txt"));
    const kiv::TTrackingFileKey key = KeyOf(*child, childSource, 2);
    child->Release();
    ASSERT_TRUE(TrackingFilesThread::Instance().IsTrackFile(key)) << "the holder keeps the closed child's file";
    EXPECT_TRUE(parent.TrackedFiles().HasTrackedFiles());
    kiv::IError* error = nullptr;
    parent.StartTransaction(&error);
    RewriteByHelper(file, "from the child");
    ASSERT_TRUE(WaitFor([&] { return parent.HasChangedTrackedFiles(); }));
    parent.Commit(&error);
    EXPECT_EQ(Take(error).message, "");
    EXPECT_EQ(parentSource.view->blobs.bytes[2], Bytes("from the child")) << "written through the holder's table";
    parent.Release();
    made_.clear();
    EXPECT_FALSE(TrackingFilesThread::Instance().IsTrackFile(key)) << "nothing stays tracked after destruction";
}

}  // namespace
}  // namespace kivtest
