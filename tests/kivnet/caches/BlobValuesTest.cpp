// Blob values against a scripted server: which command a fetch sends and with what, what a reply
// of each status reads as, the disk copies of large values, and the process's store of values.
#include "kivnet/caches/BlobValues.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../../support/ScratchFolders.h"
#include "../ScriptedServer.h"
#include "kivnet/adt/core/AdtException.h"
#include "kivnet/caches/BlobDiskCache.h"
#include "kivnet/caches/NodeContentFiles.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivnet {
namespace {

using kivtest::ScriptedServer;
using kivtest::SentRequest;

// The four versions stand on the two sides of each change of command. kOld uses 33 throughout;
// kPrefixed uses 33 until there is a disk copy to offer, then 100; kStreaming uses 100 even
// without a copy; kHeaders, one release later, reads headers by 528.
const kiv::TVersionInfo kOld{1, 10, 14, 0};
const kiv::TVersionInfo kPrefixed{5, 1, 128, 0};
const kiv::TVersionInfo kStreaming{5, 1, 196, 0};
const kiv::TVersionInfo kHeaders{5, 1, 197, 0};

BlobIdentity Id(double table, double row, int32_t field) { return BlobIdentity{1, table, row, field}; }

// The identity as it goes over the wire: a 4-byte mode, two 8-byte doubles for table and row and a
// 4-byte field, 24 bytes together.
std::string Raw(const BlobIdentity& id) {
    uint8_t b[24];
    id.Write(b);
    return std::string(reinterpret_cast<const char*>(b), 24);
}

// The elements of a tag stream by tag (short form only: the bodies here are small).
std::map<int, std::string> Tags(const std::string& body) {
    // Each element is a tag byte, a length byte and the content. An identity element is 3, 24 and
    // 24 bytes, so the next one starts at offset 26. The casts to uint8_t keep bytes above 127
    // from turning negative. A repeated tag would keep its last content.
    std::map<int, std::string> tags;
    for (size_t i = 0; i + 2 <= body.size();) {
        const int tag = uint8_t(body[i]);
        const size_t n = uint8_t(body[i + 1]);
        tags[tag] = body.substr(i + 2, n);
        i += 2 + n;
    }
    return tags;
}

std::string Le32(uint32_t v) { return kivtest::LeBytes(v); }

// Unlike a plain read, this also expects GetData to succeed. A value answered 0xFF passes as well,
// with no bytes, while a failed fetch or the shared empty value does not.
std::string Data(kiv::IBlobReader& reader) {
    const void* data = nullptr;
    int32_t size = -1;
    EXPECT_TRUE(reader.GetData(data, size, nullptr));
    return data ? std::string(static_cast<const char*>(data), size_t(size)) : std::string();
}

// The server is not started in SetUp, because most tests script their answers first. TearDown
// stops it even if the test has already done so or never started it.
class BlobValues : public kivtest::RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        setenv("XDG_CACHE_HOME", scratch.Dir().c_str(), 1);
    }
    void TearDown() override {
        server.Stop();
        OriginBlobValueStorage::Instance().Clear();
        unsetenv("XDG_CACHE_HOME");
        RequestTest::TearDown();
    }
    // A value fetched and waited for.
    OriginBlobValue* Fetched(const BlobIdentity& id, const kiv::TVersionInfo& version, uint32_t limit = 0,
                             bool header = false) {
        // The 3 and the 400 come back as the session id and node id in the request header. The
        // caller owns the returned reference and must release it.
        auto* value = new OriginBlobValue(id, 3, limit, header, 400, BlobServer{version});
        value->Fetch();
        value->Wait();
        return value;
    }
    std::string CopyPath(const BlobIdentity& id) { return BlobDiskCache::MakeFilePath(id); }

    kiv::test::ScratchFolder scratch;
    ScriptedServer server;
};

TEST_F(BlobValues, AModeZeroColumnIsTheEmptyValueWithoutARequest) {
    server.Start();
    kiv::IBlobReader* reader = OriginBlobValueStorage::Instance().GetValue(BlobIdentity{0, 101, 1, 8}, 400, 1);
    ASSERT_EQ(reader, &EmptyBlobValue::Instance());
    EXPECT_EQ(reader->GetState(), 2);
    // The outputs start with values that GetData must overwrite, so the checks below prove that it
    // resets them even when it returns false.
    const void* data = reinterpret_cast<const void*>(1);
    int32_t size = -1;
    EXPECT_FALSE(reader->GetData(data, size, nullptr));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0);
    reader->Release();
    server.Stop();
    EXPECT_TRUE(server.Sent().empty());
}

TEST_F(BlobValues, TheCommandAndItsParametersFollowTheServersVersion) {
    struct Case {
        kiv::TVersionInfo version;
        uint32_t limit;
        bool header;
        uint32_t command;
        bool tag4;
    };
    // Two choices are tested together. The version and the header flag pick the command, and a
    // limit is sent as tag 4 only from 16,384 on: 16,383 sends none, 16,384 does. In the second
    // case the limit of 100,000 is not sent, because 33 carries nothing but the identity.
    const std::vector<Case> cases = {
        {kOld, 0, false, 33, false},
        {kPrefixed, 100000, true, 33, false},
        {kStreaming, 16383, false, 100, false},
        {kStreaming, 16384, false, 100, true},
        {kStreaming, 20000, true, 100, true},
        {kHeaders, 20000, true, 528, true},
        {kHeaders, 16383, true, 528, false},
        {kHeaders, 0, false, 100, false},
    };
    // A reply to 33 is the bare value, while 100 and 528 put a status byte first. The explicit
    // length 2 is needed because the zero byte would otherwise end the literal.
    server.Answer(33, {"v"});
    server.Answer(100, {std::string("\0v", 2)});
    server.Answer(528, {std::string("\0v", 2)});
    server.Start();
    const BlobIdentity id = Id(101, 2, 8);
    for (const Case& c : cases) {
        // Requests are counted per case, so those of the previous case have to go first.
        server.ClearSent();
        OriginBlobValue* value = Fetched(id, c.version, c.limit, c.header);
        EXPECT_EQ(Data(*value), "v");
        value->Release();
        const auto sent = server.Sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].command, c.command) << c.version.release << " limit " << c.limit;
        EXPECT_EQ(sent[0].nodeId, 400) << "the agent session's id in the header";
        EXPECT_EQ(sent[0].sessionId, 3u);
        if (c.command == 33) {
            EXPECT_EQ(sent[0].body, Raw(id)) << "exactly the 24 identity bytes";
            // The body of 33 is not a tag stream, so the tag checks below would misread it.
            continue;
        }
        const auto tags = Tags(sent[0].body);
        EXPECT_EQ(tags.at(3), Raw(id));
        EXPECT_EQ(tags.count(4), c.tag4 ? 1u : 0u) << c.limit;
        if (c.tag4) {
            EXPECT_EQ(tags.at(4), Le32(c.limit));
        }
        // All cases share one identity. The value "v" is far too short to be saved, so no case
        // leaves a copy for the next one to offer.
        EXPECT_EQ(tags.count(1), 0u) << "no copy, no size";
    }
}

TEST_F(BlobValues, ZeroIdsAreWarnedAbout) {
    server.Answer(33, {""});
    server.Start();
    // The row id is 0. The request still goes out and its empty answer is read as usual; the
    // warning is only logged.
    OriginBlobValue* value = Fetched(BlobIdentity{1, 101, 0, 8}, kOld);
    EXPECT_EQ(Data(*value), "");
    value->Release();
    EXPECT_NE(log->All().find("Request 33: table=101, field=8, row=0"), std::string::npos) << log->All();
}

TEST_F(BlobValues, LargeResultsAreSavedOnceAndOfferedByTheNextFetch) {
    const std::string small(16383, 's');
    const std::string large(16384, 'L');
    // The reply is the status byte alone, so any bytes read after it can only have come from the
    // disk copy.
    server.Answer(100, {std::string(1, '\1')});
    server.Start();
    // 33 with status-less results: 16,383 bytes stay in memory only.
    server.Run(33, [&](const SentRequest& sent) {
        // The identity starts at offset 0 here, since 33 sends it without a tag and length.
        const double row = BlobIdentity::Read(reinterpret_cast<const uint8_t*>(sent.body.data())).rowId;
        return row == 1 ? ScriptedServer::Parts{small.substr(0, 100), small.substr(100)}
                        : ScriptedServer::Parts{large.substr(0, 1000), large.substr(1000)};
    });
    OriginBlobValue* unsaved = Fetched(Id(101, 1, 8), kPrefixed);
    EXPECT_EQ(Data(*unsaved), small);
    EXPECT_FALSE(unsaved->SavedToDisk());
    EXPECT_FALSE(std::filesystem::exists(CopyPath(Id(101, 1, 8))));
    unsaved->Release();

    OriginBlobValue* saved = Fetched(Id(101, 2, 8), kPrefixed);
    EXPECT_EQ(Data(*saved), large);
    EXPECT_TRUE(saved->SavedToDisk());
    const std::string path = CopyPath(Id(101, 2, 8));
    struct stat first {};
    ASSERT_EQ(stat(path.c_str(), &first), 0);
    // The file holds exactly the bytes of the value, with no header of its own.
    EXPECT_EQ(first.st_size, 16384);
    EXPECT_EQ(Data(*saved), large);
    struct stat second {};
    ASSERT_EQ(stat(path.c_str(), &second), 0);
    // Writing the copy again as a new file would give another inode, so equal numbers show that
    // the second read did not save it again.
    EXPECT_EQ(first.st_ino, second.st_ino) << "saved once";
    saved->Release();

    // The next fetch offers the copy by size and Adler-32; status 1 reads the copy.
    server.ClearSent();
    // Same version and identity as before, but now there is a copy to offer, and that moves the
    // command from 33 to 100.
    OriginBlobValue* confirmed = Fetched(Id(101, 2, 8), kPrefixed);
    EXPECT_EQ(Data(*confirmed), large);
    EXPECT_TRUE(confirmed->FromDisk());
    EXPECT_TRUE(confirmed->CacheHit()) << "the inspector shows a cache answer";
    confirmed->Release();
    const auto sent = server.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].command, 100u);
    const auto tags = Tags(sent[0].body);
    EXPECT_EQ(tags.at(1), Le32(16384));
    // Adler-32 starts from 1, not 0. Both sides must use the same start value or no copy would
    // ever be confirmed.
    EXPECT_EQ(tags.at(2), Le32(uint32_t(adler32(1, reinterpret_cast<const Bytef*>(large.data()), 16384))));
    EXPECT_EQ(tags.count(4), 0u);
}

TEST_F(BlobValues, AConfirmedCopyThatIsGoneOrChangedIsFetchedAgainWithoutIt) {
    const BlobIdentity id = Id(101, 5, 8);
    const std::string value(20000, 'v');
    BlobDiskCache::SaveDiskCopy(id, value.data(), uint32_t(value.size()));
    int confirmations = 0;
    // The server confirms whatever copy it is offered, so it is left to the client to notice that
    // the file no longer matches its offer. A request without tag 1 gets the full value.
    server.Run(100, [&](const SentRequest& sent) {
        if (Tags(sent.body).count(1)) {
            ++confirmations;
            return ScriptedServer::Parts{std::string(1, '\1')};
        }
        return ScriptedServer::Parts{std::string(1, '\0') + value};
    });
    server.Start();
    for (const char* change : {"gone", "rewritten"}) {
        server.ClearSent();
        // The reader has to be created before the file is touched. Size and checksum are taken at
        // that point, which is why the first request still offers a copy that is already gone.
        auto* reader = new OriginBlobValue(id, 3, 0, false, 400, BlobServer{kStreaming});
        // Between the offer and the reading another process replaces the copy, or it goes.
        if (std::string(change) == "gone") {
            std::filesystem::remove(CopyPath(id));
        } else {
            // The replacement has the same 20,000 bytes of length, so only the checksum can tell
            // it from the offered copy.
            const std::string other(20000, 'o');
            BlobDiskCache::SaveDiskCopy(id, other.data(), uint32_t(other.size()));
        }
        EXPECT_TRUE(reader->Fetch());
        reader->Wait();
        EXPECT_EQ(Data(*reader), value) << change;
        EXPECT_FALSE(reader->FromDisk());
        reader->Release();
        const auto sent = server.Sent();
        // The first request offers the copy and is told that it is current. The file then fails to
        // match, and the second request asks for the value itself.
        ASSERT_EQ(sent.size(), 2u) << change;
        EXPECT_EQ(Tags(sent[1].body).count(1), 0u) << "the second fetch offers no copy";
        EXPECT_EQ(Tags(sent[1].body).count(2), 0u);
        // The refetched value is saved again: the next offer is the right copy.
        BlobDiskCache::SaveDiskCopy(id, value.data(), uint32_t(value.size()));
    }
    // One confirmation per pass: the repeated request must not offer a copy again, or this count
    // would be higher.
    EXPECT_EQ(confirmations, 2);
}

TEST_F(BlobValues, StatusBytesAndFailures) {
    server.Answer(100, {std::string(1, '\xFF')});
    server.Answer(528, {std::string("\x02", 1) + "head"});
    server.Fail(33, "Нет такой записи");
    server.Start();
    auto* none = new OriginBlobValue(Id(101, 1, 8), 3, 0, false, 400, BlobServer{kStreaming});
    // Fetch returns whether there is a value. 0xFF is an answer and not an error, so the read
    // below succeeds with no bytes.
    EXPECT_FALSE(none->Fetch()) << "0xFF: no value";
    none->Wait();
    EXPECT_EQ(Data(*none), "");
    none->Release();

    auto* head = new OriginBlobValue(Id(101, 1, 8), 3, 100, true, 400, BlobServer{kHeaders});
    EXPECT_TRUE(head->Fetch());
    head->Wait();
    EXPECT_EQ(Data(*head), "head");
    EXPECT_EQ(head->Status(), 2);
    head->Release();

    // The old version is chosen so that the request goes by 33, the command scripted to fail.
    auto* failed = new OriginBlobValue(Id(101, 1, 8), 3, 0, false, 400, BlobServer{kOld});
    failed->Fetch();
    failed->Wait();
    // State 2 is reached by failed fetches too, so it says that the value is finished, not that it
    // can be read. Only GetData tells the two apart.
    EXPECT_EQ(failed->GetState(), 2);
    const void* data;
    int32_t size;
    kiv::IError* error = nullptr;
    EXPECT_FALSE(failed->GetData(data, size, &error));
    ASSERT_NE(error, nullptr);
    error->Release();
    // The old contents must be gone after a failed read, so that a caller who ignores the result
    // does not take them for the value.
    std::vector<uint8_t> bytes{1, 2};
    EXPECT_FALSE(failed->GetBytes(bytes, nullptr));
    EXPECT_TRUE(bytes.empty());
    failed->Release();
}

TEST_F(BlobValues, TheStoreKeepsOneValuePerFieldAndDropsRowsAndTables) {
    OriginBlobValueStorage& storage = OriginBlobValueStorage::Instance();
    // Each value starts with one reference, held by this test. The storage adds one of its own on
    // Add and gives it back when the value is replaced or removed, so the reference counts show
    // who still holds what.
    auto* first = new OriginBlobValue(Id(101, 1, 8), 3, 0, false, 400, BlobServer{kOld});
    auto* second = new OriginBlobValue(Id(101, 1, 8), 3, 0, false, 400, BlobServer{kOld});
    auto* other = new OriginBlobValue(Id(101, 1, 9), 3, 0, false, 400, BlobServer{kOld});
    auto* elsewhere = new OriginBlobValue(Id(102, 1, 8), 3, 0, false, 400, BlobServer{kOld});
    storage.Add(first->Identity(), *first);
    EXPECT_EQ(first->RefCount(), 2);
    storage.Add(second->Identity(), *second);
    EXPECT_EQ(first->RefCount(), 1) << "the older value of the field is released";
    storage.Add(other->Identity(), *other);
    // Find returns a reference that the caller must release. Without the Release below, the count
    // of second would not return to 1 at the end.
    OriginBlobValue* found = storage.Find(Id(101, 1, 8));
    EXPECT_EQ(found, second);
    found->Release();
    EXPECT_EQ(storage.Count(), 2u);
    // Fields 8 and 9 of the row go together, which takes the count from 2 to 0.
    storage.RemoveRow(101, 1);
    EXPECT_EQ(storage.Count(), 0u);
    storage.Add(first->Identity(), *first);
    storage.Add(elsewhere->Identity(), *elsewhere);
    // Table 101 is emptied, while the value with the same row and field in table 102 stays.
    storage.RemoveTable(101);
    EXPECT_EQ(storage.Find(Id(101, 1, 8)), nullptr);
    EXPECT_EQ(storage.Count(), 1u);
    storage.Remove(Id(102, 1, 8));
    EXPECT_EQ(storage.Count(), 0u);
    // Only the test's own references are left, so the storage has neither kept one nor released
    // one too many.
    for (OriginBlobValue* v : {first, second, other, elsewhere}) {
        EXPECT_EQ(v->RefCount(), 1);
        v->Release();
    }
}

// The file size limit belongs to a process and the hard limit could not be raised again, so the
// save runs in a child. The parent then inspects the folder the child left behind.
TEST_F(BlobValues, AFullDiskWhileSavingLeavesNoFileAndTheValueStillReads) {
    const std::string large(100000, 'L');
    server.Answer(33, {large});
    // The fork comes before the server starts, because only the calling thread exists in the child
    // and server threads started earlier would be missing there.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A file may not grow past 50,000 bytes in this process: the disk is "full" there.
        signal(SIGXFSZ, SIG_IGN);
        // The limit counts for each file: the 100,000 bytes of the value break off at 50,000. With
        // SIGXFSZ ignored the write then fails with an error instead of killing the process.
        rlimit limit{50000, 50000};
        setrlimit(RLIMIT_FSIZE, &limit);
        server.Start();
        OriginBlobValue* value = Fetched(Id(101, 7, 8), kPrefixed);
        const void* data;
        int32_t size;
        const bool read = value->GetData(data, size, nullptr) && size == 100000;
        value->Release();
        server.Stop();
        // _exit skips the destructors and the rest of the test run. A normal return would have the
        // child remove the scratch folder before the parent has looked into it.
        _exit(read ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the value reads in full";
    // Working out the path also creates its folders, so the folder is there to be checked even
    // though no copy was kept.
    const std::filesystem::path folder = std::filesystem::path(CopyPath(Id(101, 7, 8))).parent_path();
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << "no copy, and no partial or temporary file";
}

TEST_F(BlobValues, ReadersOnEightThreadsWhileRowsAreRemoved) {
    OriginBlobValueStorage& storage = OriginBlobValueStorage::Instance();
    auto store = [&](double row) {
        // No request is made: the bytes are put in directly. After the Release below the storage
        // holds the only reference, so removing the row frees the value unless a reader still has
        // it.
        auto* value = new OriginBlobValue(Id(101, row, 8), 3, 0, false, 400, BlobServer{kOld}, false);
        const std::string bytes = "row " + std::to_string(int(row));
        value->SetInlineData(bytes.data(), uint32_t(bytes.size()));
        storage.Add(value->Identity(), *value);
        value->Release();
    };
    for (int row = 1; row <= 16; ++row) store(row);
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0}, read{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 8; ++t) {
        readers.emplace_back([&, t] {
            // Each thread makes at least 200 passes, even if the writer is done before it starts.
            // The offset t spreads the threads over the rows: thread 3 at i = 15 reads row 1 + 18
            // % 16 = 3.
            for (int i = 0; !stop.load() || i < 200; ++i) {
                const double row = 1 + (i + t) % 16;
                OriginBlobValue* value = storage.Find(Id(101, row, 8));
                // A miss is expected, as a row is absent for a moment between RemoveRow and store.
                if (!value) continue;
                // The reference from Find keeps the bytes valid while they are compared, even if
                // the row is removed meanwhile. A value freed too early or mixed up with another
                // row would be counted in wrong.
                if (Data(*value) != "row " + std::to_string(int(row))) ++wrong;
                value->Release();
                ++read;
                // An upper bound on the passes, in case the writer is starved by the readers.
                if (i > 100000) break;
            }
        });
    }
    // Replications change rows: their values go and come back.
    for (int round = 0; round < 300; ++round) {
        const double row = 1 + round % 16;
        storage.RemoveRow(101, row);
        store(row);
    }
    // The flag must be set before the joins, since the readers otherwise run on until their upper
    // bound.
    stop = true;
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(read.load(), 0);
    // Every removal was followed by a store of the same row, so all 16 rows are back.
    EXPECT_EQ(storage.Count(), 16u);
}

TEST(BlobDiskCache, PathsFromTheIdentity) {
    kiv::test::ScratchFolder scratch;
    setenv("XDG_CACHE_HOME", scratch.Dir().c_str(), 1);
    // The folders are table, field and a bucket from 0 to 96, the row's hash modulo 97, which
    // spreads the rows of a large table. Row 2 falls into bucket 33.
    EXPECT_EQ(BlobDiskCache::MakeFilePath(Id(1, 2, 7)),
              scratch.Dir() + "/kiv/KIV_CACHE/KIV_BLOB_CACHE/1/7/33/2.blob_data");
    // Fractions and minus signs go into the names as they are, so 101 and 101.5 do not share a
    // folder.
    EXPECT_EQ(BlobDiskCache::MakeFilePath(Id(101.5, -3, -1)),
              scratch.Dir() + "/kiv/KIV_CACHE/KIV_BLOB_CACHE/101.5/-1/" + std::to_string(NodeIdHash(-3.0) % 97) +
                  "/-3.blob_data");
    struct stat st {};
    ASSERT_EQ(stat((scratch.Dir() + "/kiv/KIV_CACHE/KIV_BLOB_CACHE/1/7/33").c_str(), &st), 0);
    // The folders are made by MakeFilePath itself, before any copy is saved, and only their owner
    // may enter them.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A row id that is not a number has no usable file name. Asking for its copy returns false and
    // does not throw.
    EXPECT_FALSE(BlobDiskCache::CanHaveCopy(Id(1, std::nan(""), 7)));
    uint32_t size = 9, checksum = 9;
    EXPECT_FALSE(BlobDiskCache::GetDiskCopyInfo(Id(1, std::nan(""), 7), size, checksum));
    // An empty copy: size 0, Adler-32 1.
    BlobDiskCache::SaveDiskCopy(Id(1, 2, 7), "", 0);
    // A copy of zero bytes is still a copy: the call returns true and replaces both nines.
    ASSERT_TRUE(BlobDiskCache::GetDiskCopyInfo(Id(1, 2, 7), size, checksum));
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(checksum, 1u);
    unsetenv("XDG_CACHE_HOME");
}

TEST(BlobDiskCache, APlantedLinkOrAForeignFolderIsRefused) {
    kiv::test::ScratchFolder scratch;
    kiv::test::ScratchFolder elsewhere;
    setenv("XDG_CACHE_HOME", scratch.Dir().c_str(), 1);
    std::filesystem::create_directories(scratch.Path("kiv/KIV_CACHE"));
    // The real folders get the owner-only mode, so that the refusal below is caused by the link
    // and not by loose permissions.
    std::filesystem::permissions(scratch.Path("kiv"), std::filesystem::perms::owner_all);
    std::filesystem::permissions(scratch.Path("kiv/KIV_CACHE"), std::filesystem::perms::owner_all);
    std::filesystem::create_directory_symlink(elsewhere.Dir(), scratch.Path("kiv/KIV_CACHE/KIV_BLOB_CACHE"));
    EXPECT_THROW(BlobDiskCache::SaveDiskCopy(Id(1, 2, 7), "abc", 3), adt::IOException);
    uint32_t size, checksum;
    // Reading is refused the same way as writing. A wrong folder is an error, unlike a copy that
    // is merely missing, which gives false.
    EXPECT_THROW(BlobDiskCache::GetDiskCopyInfo(Id(1, 2, 7), size, checksum), adt::IOException);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.Dir())) << "nothing written through the link";
    // A copy that is itself a link is no copy.
    std::filesystem::remove(scratch.Path("kiv/KIV_CACHE/KIV_BLOB_CACHE"));
    // With the link removed, this call builds the real folders again, which the next link needs as
    // its parent.
    const std::string path = BlobDiskCache::MakeFilePath(Id(1, 2, 7));
    std::ofstream(elsewhere.Path("secret")) << "secret";
    std::filesystem::create_symlink(elsewhere.Path("secret"), path);
    // Here the folders are in order and only the file is a link, so both calls answer false, as
    // for a value without a copy, and the caller can fetch it from the server.
    EXPECT_FALSE(BlobDiskCache::GetDiskCopyInfo(Id(1, 2, 7), size, checksum));
    adt::MemoryBuffer result;
    EXPECT_FALSE(BlobDiskCache::LoadDiskCopy(Id(1, 2, 7), result));
    unsetenv("XDG_CACHE_HOME");
}

}  // namespace
}  // namespace kivnet
