// The tracked files on a scratch folder: change detection round by round (rounds are driven by
// the test, or by the thread with a pause the test releases), the notices, the commits, the
// deletions refused while another process holds a file, and the read-back of files that are
// still being written.
#include "kivnet/caches/TrackingFilesThread.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../support/FileHolder.h"
#include "../../support/ScratchFolders.h"
#include "../adt/LogCapture.h"
#include "../adt/TestEvent.h"
#include "kivnet/adt/core/AdtException.h"
#include "platform/posix/ChildProcess.h"
#include "platform/posix/FileUse.h"
#include "platform/posix/PosixCalls.h"

namespace kivnet {
namespace {

// Lives in a fixture or on a test's stack, and is told of changes either by the test's own thread
// or by the tracking thread, so the record of calls sits behind a mutex.
class RecordingListener final : public kiv::ITrackingFileListener {
public:
    kiv::HRESULT QueryInterface(const kiv::GUID&, void** out) noexcept override {
        *out = nullptr;
        return kiv::E_NOINTERFACE;
    }
    // The count is a constant 1: the object belongs to the test, so no Release may destroy it, and
    // it has to outlive the tracked files that point to it.
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
    // The call is recorded before the hook runs and the event is set last, so whoever wakes on the
    // event finds the call in the list. The hook runs with mutex_ held: it must not use Calls(),
    // which would lock the same non-recursive mutex again.
    void OnTrackedFileChanged(const kiv::TTrackingFileKey& key, const std::string& fileName) noexcept override {
        std::lock_guard<std::mutex> hold(mutex_);
        calls_.push_back({key.rowId, fileName});
        if (onCall) onCall();
        called.Set();
    }
    // Returns a copy made under the lock, so a test can compare it while further notices arrive.
    std::vector<std::pair<double, std::string>> Calls() {
        std::lock_guard<std::mutex> hold(mutex_);
        return calls_;
    }
    // Set it before notices can come: the notifying thread reads it under the mutex, but an
    // assignment from a test takes no lock.
    std::function<void()> onCall;
    kivtest::TestEvent called;

private:
    std::mutex mutex_;
    std::vector<std::pair<double, std::string>> calls_;
};

// The defaults are what the expected results below are built on: datamodel 3, source 2, table 1001
// and field 7. Key(1, 2002) is thus the same row number in another table, which is a different
// key.
kiv::TTrackingFileKey Key(double rowId, double tableId = 1001, int32_t fieldId = 7) {
    kiv::TTrackingFileKey key;
    key.datamodelId = 3;
    key.tableId = tableId;
    key.uid = 2;
    key.fieldId = fieldId;
    key.rowId = rowId;
    return key;
}

// Gives a file a last-write time of its own (seconds since 1970), whatever the clock's grain.
void SetWriteTime(const std::string& path, time_t seconds) {
    // The first entry is the access time, the second the modification time. The assertion leaves
    // only this helper when it fails; the calling test is marked failed but goes on.
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The thread is not started here, so nothing happens between rounds. Members are destroyed from
// the last to the first: the tracked files go before the listener they notify and before the
// folder that holds the files.
class TrackedFiles : public ::testing::Test {
protected:
    // The time is set after the write, because writing stamps the file with the current time. The
    // default, 1700000000, is the base from which the tests move the time to show a save.
    std::string File(const std::string& name, const std::string& text = "value", time_t writeTime = 1700000000) {
        const std::string path = scratch_.Path(name);
        scratch_.Write(name, std::vector<uint8_t>(text.begin(), text.end()));
        SetWriteTime(path, writeTime);
        return path;
    }
    // The 55 comes back as the form number in the refusal messages, next to the source name; the
    // caption shows up in the list of kept names.
    void Track(double rowId, const std::string& path, const std::string& source = "Документы",
               const std::string& caption = "Файл") {
        files_.TrackFile(&listener_, path, Key(rowId), source, caption, 55);
    }
    // One round as the thread would make it, run on the test's thread: the listeners are notified
    // only when Track() reports that there is something to tell.
    void Round() {
        if (files_.Track()) files_.NotifyTrackingListeners();
    }

    kiv::test::ScratchFolder scratch_;
    RecordingListener listener_;
    TrackingFilesThread files_;
};

// The packed form is 36 bytes without padding, little-endian: a double, an int32, a double, two
// int32 and a double (8 + 4 + 8 + 4 + 4 + 8). In the third case -2 appears as feffffff and 5.5 as
// 0000000000001640. A changed field order or width shows in the hex before it shows in the hash.
TEST(TrackingFileKey, PackedFormAndHashOfATableOfKeys) {
    struct Case {
        kiv::TTrackingFileKey key;
        const char* bytes;
        uint32_t hash;
    };
    const Case cases[] = {
        {{}, "000000000000000000000000000000000000000000000000000000000000000000000000", 0},
        {{1.0, 2, 3.0, 4, 5, 6.0},
         "000000000000f03f02000000000000000000084004000000050000000000000000001840",
         0x7bf4808a},
        {{0, 7, 1001.0, -2, 12, 5.5},
         "0000000000000000070000000000000000488f40feffffff0c0000000000000000001640",
         0x162a4c98},
    };
    for (const Case& c : cases) {
        const PackedTrackingKey packed = PackTrackingKey(c.key);
        std::string hex;
        char two[3];
        for (uint8_t b : packed) {
            std::snprintf(two, sizeof two, "%02x", b);
            hex += two;
        }
        EXPECT_EQ(hex, c.bytes);
        EXPECT_EQ(TrackingKeyHash(packed), c.hash) << c.bytes;
    }
}

TEST_F(TrackedFiles, KeysThatDifferOnlyInTheirPaddingAreOneKey) {
    alignas(kiv::TTrackingFileKey) unsigned char a[sizeof(kiv::TTrackingFileKey)];
    alignas(kiv::TTrackingFileKey) unsigned char b[sizeof(kiv::TTrackingFileKey)];
    // The two buffers get different fill patterns so that the padding between the fields differs.
    // The placement new below has no parentheses on purpose: value-initialisation could zero the
    // padding and make the records equal.
    std::memset(a, 0xAA, sizeof a);
    std::memset(b, 0x55, sizeof b);
    auto* first = new (a) kiv::TTrackingFileKey;
    auto* second = new (b) kiv::TTrackingFileKey;
    // Field by field: a whole-record copy could carry one record's padding into the other.
    for (kiv::TTrackingFileKey* k : {first, second}) {
        k->datamodelId = 3;
        k->tableId = 1001;
        k->uid = 2;
        k->fieldId = 7;
        k->rowId = 9;
    }
    // Guards the test itself: if the raw bytes were equal, the lookups below would prove nothing
    // about padding.
    ASSERT_NE(std::memcmp(a, b, sizeof a), 0);
    // Only the padding bytes can differ between the two records now.
    files_.TrackFile(&listener_, File("a.doc"), *first, {}, {}, 0);
    EXPECT_TRUE(files_.IsTrackFile(*second));
    EXPECT_EQ(PackTrackingKey(*first), PackTrackingKey(*second));
    // A key with another row number must still miss, or a lookup that matched everything would
    // pass.
    EXPECT_FALSE(files_.IsTrackFile(Key(10)));
}

TEST_F(TrackedFiles, TrackingAKeyTwiceKeepsTheFirstName) {
    Track(1, File("first.doc"));
    // The second call with the same key is ignored rather than replacing the name, although
    // second.doc exists as well.
    Track(1, File("second.doc"));
    std::string name;
    ASSERT_TRUE(files_.GetTrackingFileName(Key(1), name));
    EXPECT_EQ(name, scratch_.Path("first.doc"));
    EXPECT_FALSE(files_.GetTrackingFileName(Key(2), name));
    // One untrack is enough after two tracks: the repeated call neither added a record nor raised
    // a count.
    files_.UntrackFile(Key(1));
    EXPECT_FALSE(files_.HasTrackingFiles());
}

TEST_F(TrackedFiles, FirstChangeIsToldTwiceLaterChangesOnceAndTwoSavesInARoundOnce) {
    const std::string path = File("a.doc");
    Track(1, path);
    // A round over an untouched file sends nothing: the state taken when tracking began is the
    // base of the comparison.
    Round();
    EXPECT_TRUE(listener_.Calls().empty());
    // Saved twice before the next round: one notice (two calls, being the first change).
    SetWriteTime(path, 1700000100);
    // A round sees only the state it finds, so the time 1700000100 is never observed and the two
    // saves count as one change.
    SetWriteTime(path, 1700000200);
    Round();
    ASSERT_EQ(listener_.Calls().size(), 2u);
    EXPECT_EQ(listener_.Calls()[0], std::make_pair(1.0, path));
    // The change has been taken as the new base, so a round without another save adds no call.
    Round();
    EXPECT_EQ(listener_.Calls().size(), 2u);
    SetWriteTime(path, 1700000300);
    Round();
    EXPECT_EQ(listener_.Calls().size(), 3u);
}

TEST_F(TrackedFiles, AChangedFileMarksItsRowOfItsDatamodelAndSourceModified) {
    const std::string path = File("a.doc");
    Track(1, path);
    Track(2, File("b.doc"));
    Round();
    EXPECT_FALSE(files_.HasModifiedFile(3, 2, 1)) << "not changed yet";
    SetWriteTime(path, 1700000100);
    Round();
    // The false cases each differ from the true one in one value: row 2 is tracked but unchanged,
    // datamodel 4 and source 9 have no tracked file.
    struct Case {
        int32_t datamodel, uid;
        double row;
        bool modified;
    } cases[] = {{3, 2, 1, true}, {3, 2, 2, false}, {4, 2, 1, false}, {3, 9, 1, false}};
    for (const Case& c : cases)
        EXPECT_EQ(files_.HasModifiedFile(c.datamodel, c.uid, c.row), c.modified) << c.datamodel << c.uid << c.row;
}

TEST_F(TrackedFiles, InfoReportsTheFileAndCommitNeedsItUnchanged) {
    const std::string path = File("a.doc", "12345");
    Track(1, path);
    kiv::TTrackingFileInfo info;
    EXPECT_FALSE(files_.GetTrackingFileInfo(Key(1), nullptr));
    EXPECT_FALSE(files_.GetTrackingFileInfo(Key(2), &info));
    // The time is checked as days: 1700000000 seconds are 19675 whole days and 80000 seconds.
    // 25569 days lead up to 1970, which gives 45244, and 80000 seconds are 22:13:20.
    ASSERT_TRUE(files_.GetTrackingFileInfo(Key(1), &info));
    EXPECT_EQ(info.size, 5u);
    // 2023-11-14 22:13:20 UTC.
    EXPECT_DOUBLE_EQ(info.dateTime, 45244 + (22 * 3600 + 13 * 60 + 20) / 86400.0);
    EXPECT_FALSE(info.modified);
    EXPECT_FALSE(info.uncommited);

    SetWriteTime(path, 1700000100);
    Round();
    ASSERT_TRUE(files_.GetTrackingFileInfo(Key(1), &info));
    EXPECT_TRUE(info.uncommited);
    // Saved again after the host read the info: the commit is refused and the flags stay.
    SetWriteTime(path, 1700000200);
    // The info carries the time 1700000100 while the file now has 1700000200. Accepting the commit
    // would lose the later save, so the info acts as proof of which version the host has stored.
    EXPECT_FALSE(files_.SetFileCommited(Key(1), info));
    kiv::TTrackingFileInfo now;
    ASSERT_TRUE(files_.GetTrackingFileInfo(Key(1), &now));
    EXPECT_TRUE(now.uncommited);
    EXPECT_TRUE(now.modified);
    // Succeeds without a round in between: the info just read already describes the file as it is
    // on disk, not as the last round saw it.
    EXPECT_TRUE(files_.SetFileCommited(Key(1), now));
    ASSERT_TRUE(files_.GetTrackingFileInfo(Key(1), &now));
    EXPECT_FALSE(now.uncommited);
    EXPECT_FALSE(now.modified);
    // The key is still tracked, but without the file there is nothing to report, so the call
    // answers false.
    unlink(path.c_str());
    EXPECT_FALSE(files_.GetTrackingFileInfo(Key(1), &now));
}

TEST(TrackingFileTime, UtcDaysSince1899WithTheNegativeDayRule) {
    struct Case {
        timespec time;
        double expected;
    };
    // Day 0 is 1899-12-30. In the last case the plain sum would be -0.5; the rule takes the whole
    // day below, -1, and lets the fraction of the day extend away from zero, giving -1.5.
    const Case cases[] = {
        {{0, 0}, 25569.0},
        {{43200, 500000000}, 25569.5 + 0.5 / 86400},
        // 1899-12-29 12:00: day -1, its half day subtracted.
        {{-2209161600 - 43200, 0}, -1.5},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(TrackingFilesThread::FileTimeToDateTime(c.time), c.expected);
}

TEST_F(TrackedFiles, DeleteRowDeletesNoneWhileAProgramHoldsOne) {
    const std::string held = File("held.doc");
    const std::string free = File("free.doc");
    Track(1, free);
    Track(2, held, "Договоры", "Скан");
    // The same row number in another table: DeleteRow for table 1001 must leave it alone, which
    // the last line of the test checks.
    files_.TrackFile(&listener_, File("other.doc"), Key(1, 2002), {}, {}, 0);
    kivtest::FileHolder holder(held);
    // Makes sure the other process has the file open; otherwise the refusal below would depend on
    // how fast that process starts.
    ASSERT_TRUE(holder.Holds(held));

    std::vector<double> deleted;
    double blocked = 0;
    std::string message;
    EXPECT_FALSE(files_.DeleteRow(1001, {1, 2}, deleted, blocked, message));
    EXPECT_EQ(blocked, 2);
    // The number in brackets after the source name is the key's uid. The text begins with a line
    // break, unlike the one UntrackDatamodel gives.
    EXPECT_EQ(message, "\n Запись: 2 Источник: Договоры (2) Поле: 7 Форма: 55 Файл: " + held);
    EXPECT_EQ(access(held.c_str(), F_OK), 0);
    // The refusal covers the whole request: row 1's file stays too, although nobody holds it.
    EXPECT_EQ(access(free.c_str(), F_OK), 0);
    EXPECT_TRUE(files_.IsTrackFile(Key(1)));

    holder.Let();
    deleted.clear();
    message.clear();
    EXPECT_TRUE(files_.DeleteRow(1001, {1, 2}, deleted, blocked, message));
    // The rows come back in the order of deletion, which runs from the record tracked last: row 2,
    // then row 1, whatever the order in the request.
    EXPECT_EQ(deleted, (std::vector<double>{2, 1}));
    EXPECT_NE(access(held.c_str(), F_OK), 0);
    EXPECT_NE(access(free.c_str(), F_OK), 0);
    EXPECT_FALSE(files_.IsTrackFile(Key(1)));
    EXPECT_FALSE(files_.IsTrackFile(Key(2)));
    EXPECT_TRUE(files_.IsTrackFile(Key(1, 2002)));
}

// A file that no one may delete until Allow: its folder read-only, or for root (who deletes from
// a read-only folder) the file immutable.
class Undeletable {
public:
    Undeletable(const std::string& folder, const std::string& file) : folder_(folder), file_(file) {
        // Removing a file needs write permission on its folder, not on the file, so mode 0500 on
        // the folder is enough for an ordinary user.
        if (geteuid() != 0) {
            ok_ = chmod(folder_.c_str(), 0500) == 0;
            return;
        }
        const int fd = open(file_.c_str(), O_RDONLY | O_NOFOLLOW);
        int flags = 0;
        // The flags are read first and written back with one bit added, so the others survive. The
        // chain stops at the first failure; on a file system without these flags ok_ stays false
        // and the test is skipped.
        ok_ = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
              (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        if (fd >= 0) close(fd);
    }
    // Lifts the protection even when a test ends early, since the scratch folder could not be
    // removed otherwise.
    ~Undeletable() { Allow(); }
    bool Ok() const noexcept { return ok_; }
    void Allow() {
        // Nothing is undone if the protection was never set, and a second call, such as the
        // destructor's after an explicit Allow, does nothing.
        if (!ok_) return;
        ok_ = false;
        if (geteuid() != 0) {
            chmod(folder_.c_str(), 0700);
            return;
        }
        const int fd = open(file_.c_str(), O_RDONLY | O_NOFOLLOW);
        int flags = 0;
        if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0) close(fd);
    }

private:
    std::string folder_, file_;
    bool ok_ = false;
};

TEST_F(TrackedFiles, DeleteRowThatFailsMidwayForgetsTheFilesThatAreGone) {
    // Records are walked from the last: the deletable file goes first, then the other fails.
    const std::string locked = scratch_.Folder("ro") + "/kept.doc";
    scratch_.Write("ro/kept.doc", {1});
    Track(2, locked);
    const std::string gone = File("gone.doc");
    Track(1, gone);
    // Comes after both files are written, because nothing can be created in a read-only folder.
    // gone.doc lies outside "ro" and stays deletable.
    Undeletable undeletable(scratch_.Path("ro"), locked);
    if (!undeletable.Ok()) GTEST_SKIP() << "the file system keeps no file from its owner here";
    std::vector<double> deleted;
    double blocked = 0;
    std::string message;
    // Row 1 was tracked last, so its file is deleted first; the exception then comes from row 2.
    EXPECT_THROW(files_.DeleteRow(1001, {1, 2}, deleted, blocked, message), adt::IOException);
    undeletable.Allow();
    EXPECT_NE(access(gone.c_str(), F_OK), 0);
    // The record must go although the call threw: a record left behind would point to a file that
    // no longer exists.
    EXPECT_FALSE(files_.IsTrackFile(Key(1)));
    EXPECT_TRUE(files_.IsTrackFile(Key(2)));
    EXPECT_EQ(access(locked.c_str(), F_OK), 0);
}

TEST_F(TrackedFiles, UntrackDatamodelKeepsAHeldFileUnlessForced) {
    const std::string held = File("held.doc");
    const std::string free = File("free.doc");
    Track(1, free);
    Track(2, held, "Договоры", "Скан");
    kivtest::FileHolder holder(held);
    ASSERT_TRUE(holder.Holds(held));
    int32_t kept = 0;
    std::string names, message;
    // Unlike DeleteRow, this is not all or nothing: the free file is deleted and forgotten, while
    // the held one is kept, counted and named.
    EXPECT_FALSE(files_.UntrackDatamodel(&listener_, false, kept, names, message));
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(names, "Договоры (Скан)");
    // Searching backwards from position 0 tests only the beginning of the text. What follows the
    // last label is left open.
    EXPECT_EQ(message.rfind("Запись: 2 Источник: Договоры (2) Поле: 7 Форма: 55 Файл: " + held + " Дополнительно: ", 0),
              0u)
        << message;
    EXPECT_TRUE(files_.IsTrackFile(Key(2)));
    EXPECT_FALSE(files_.IsTrackFile(Key(1)));
    EXPECT_NE(access(free.c_str(), F_OK), 0);

    kept = 0;
    // The process still holds the file here. Forcing drops its record all the same, so nothing is
    // counted as kept.
    EXPECT_TRUE(files_.UntrackDatamodel(&listener_, true, kept, names, message));
    EXPECT_EQ(kept, 0);
    EXPECT_FALSE(files_.HasTrackingFiles());
}

// vim, nano and gedit read the file and close it: the program that opened it since it was tracked
// and still names it holds its row and its datamodel, until it ends.
TEST_F(TrackedFiles, AnEditorThatReadTheFileAndClosedItKeepsItUntilItEnds) {
    const std::string file = File("read.doc");
    Track(1, file, "Договоры", "Скан");
    kivtest::FileHolder editor(file, kivtest::FileHolder::Use::ReadAndClosed);
    ASSERT_TRUE(editor.HasRead());
    // Shows that the plain in-use check finds nothing, so the refusals below must rest on the
    // program having read the file after it was tracked.
    ASSERT_FALSE(kiv::platform::IsFileInUse(file.c_str())) << "the editor holds nothing";

    std::vector<double> deleted;
    double blocked = 0;
    std::string message;
    EXPECT_FALSE(files_.DeleteRow(1001, {1}, deleted, blocked, message));
    EXPECT_EQ(blocked, 1);
    EXPECT_EQ(message, "\n Запись: 1 Источник: Договоры (2) Поле: 7 Форма: 55 Файл: " + file);
    int32_t kept = 0;
    std::string names;
    message.clear();
    EXPECT_FALSE(files_.UntrackDatamodel(&listener_, false, kept, names, message));
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(names, "Договоры (Скан)");
    EXPECT_EQ(access(file.c_str(), F_OK), 0);
    EXPECT_TRUE(files_.IsTrackFile(Key(1)));

    editor.Let();
    deleted.clear();
    message.clear();
    // No round is needed after the editor ends: whether someone holds the file is decided at the
    // time of the call.
    EXPECT_TRUE(files_.DeleteRow(1001, {1}, deleted, blocked, message)) << message;
    EXPECT_EQ(deleted, (std::vector<double>{1}));
    EXPECT_NE(access(file.c_str(), F_OK), 0);
}

// A program that named and read the file before it was tracked did not open what the client tracks.
TEST_F(TrackedFiles, AProgramThatReadTheFileBeforeItWasTrackedDoesNotHoldIt) {
    const std::string file = File("before.doc");
    // The same kind of reader as in the test before; only the order differs, with the read done
    // before Track.
    kivtest::FileHolder reader(file, kivtest::FileHolder::Use::ReadAndClosed);
    ASSERT_TRUE(reader.HasRead());
    Track(1, file);
    // A round that runs while the reader has not been let go must not turn it into a holder
    // either.
    Round();
    int32_t kept = 0;
    std::string names, message;
    EXPECT_TRUE(files_.UntrackDatamodel(&listener_, false, kept, names, message)) << message;
    EXPECT_EQ(kept, 0);
    EXPECT_NE(access(file.c_str(), F_OK), 0);
}

class Receiver final : public TrackedFileReceiver {
public:
    // Differs from the 3 that Key() uses, so files sent here arrive marked as coming from a
    // foreign datamodel.
    int32_t DatamodelId() const override { return 4; }
    // Keeps a copy, as the transfer is only lent by reference for the call.
    void Receive(TrackedFileTransfer& transfer) override { received.push_back(transfer); }
    std::vector<TrackedFileTransfer> received;
};

TEST_F(TrackedFiles, TransferReadsAChangedFileBack) {
    const std::string path = File("a.doc", "old");
    Track(5, path);
    scratch_.Write("a.doc", {'n', 'e', 'w'});
    SetWriteTime(path, 1700000500);
    // TransferTo handles files that are pending, and it is the round that marks this one as
    // changed.
    Round();
    Receiver receiver;
    files_.TransferTo(receiver);
    ASSERT_EQ(receiver.received.size(), 1u);
    const TrackedFileTransfer& t = receiver.received[0];
    EXPECT_EQ(t.bytes, (std::vector<uint8_t>{'n', 'e', 'w'}));
    EXPECT_EQ(t.tableId, 1001);
    EXPECT_EQ(t.rowId, 5);
    EXPECT_EQ(t.fieldId, 7);
    EXPECT_EQ(t.uid, 2);
    EXPECT_TRUE(t.foreignDatamodel);
    kiv::TTrackingFileInfo info;
    ASSERT_TRUE(files_.GetTrackingFileInfo(Key(5), &info));
    // Handing the bytes over counts as the commit; the host does not have to call SetFileCommited
    // as well.
    EXPECT_FALSE(info.uncommited);
    // Nothing pending any more: a second transfer reads nothing.
    files_.TransferTo(receiver);
    EXPECT_EQ(receiver.received.size(), 1u);

    // A file gone when it is read back is the caller's error.
    SetWriteTime(path, 1700000600);
    // The round marks the change while the file still exists. It is removed only afterwards, so
    // the failure arises in the read-back itself.
    Round();
    unlink(path.c_str());
    try {
        files_.TransferTo(receiver);
        ADD_FAILURE() << "no error";
    } catch (const adt::DetailedException& e) {
        EXPECT_EQ(std::string(e.MainText().c_str()), "Невозможно открыть файл '" + path);
    }
}

// The file's time as a save at that second leaves it.
void SaveTime(const std::string& path, time_t second) {
    const timespec times[2] = {{second, 0}, {second, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A read of the file during which another program writes to it (its time moves), for the first
// `count` reads.
struct WrittenWhileRead {
    // The counter is shared because the reader is passed by value and its call operator is const:
    // every copy has to count down the same number.
    explicit WrittenWhileRead(int count) : left(std::make_shared<int>(count)) {}
    ssize_t operator()(int fd, void* data, size_t size) const {
        const ssize_t got = kiv::platform::ReadFull(fd, data, size);
        // The bytes are read first and the time moved afterwards, so the read succeeds but the
        // file no longer matches. With a count of 3 the reads leave the times 1700000002,
        // 1700000001 and 1700000000; the fourth leaves the file alone.
        if ((*left)-- > 0) {
            const timespec times[2] = {{1700000000 + *left, 0}, {1700000000 + *left, 0}};
            futimens(fd, times);
        }
        return got;
    }
    std::shared_ptr<int> left;
};

// The file keeps being written while it is read back: each attempt sees it move and the next
// waits 50 ms more; the tracked files answer other threads meanwhile.
TEST(TrackedFilesTransfer, AFileStillBeingWrittenIsReadAgainLater) {
    kiv::test::ScratchFolder scratch;
    const std::string path = scratch.Path("big.doc");
    scratch.Write("big.doc", std::vector<uint8_t>(1 << 16, 'x'));
    // Written on while the first three reads run.
    WrittenWhileRead read(3);
    std::vector<uint32_t> pauses;
    // The pause function needs the object it is being passed to, so it goes through a pointer that
    // is filled in after construction and before the first transfer.
    TrackingFilesThread* self = nullptr;
    std::atomic<bool> answered{true};
    TrackingFilesThread files(
        [&](uint32_t ms) {
            pauses.push_back(ms);
            // The question comes from another thread because a lock held across the pause might
            // let its own thread through and go unnoticed.
            auto other = std::async(std::launch::async, [&] { return self->IsTrackFile(Key(1)); });
            // get() is reached only when the answer is ready, and it must also be true: the file
            // stays tracked while it is being read again.
            if (other.wait_for(std::chrono::seconds(10)) != std::future_status::ready || !other.get()) answered = false;
        },
        read);
    self = &files;
    RecordingListener listener;
    files.TrackFile(&listener, path, Key(1), {}, {}, 0);
    // Saved once since it was tracked.
    SaveTime(path, 1600000000);
    ASSERT_TRUE(files.Track());
    files.NotifyTrackingListeners();
    Receiver receiver;
    files.TransferTo(receiver);
    EXPECT_TRUE(answered);
    // Three disturbed attempts mean three waits; the fourth read finds the file at rest and
    // delivers it.
    EXPECT_EQ(pauses, (std::vector<uint32_t>{50, 100, 150}));
    ASSERT_EQ(receiver.received.size(), 1u);
    EXPECT_EQ(receiver.received[0].bytes.size(), 1u << 16);
}

TEST(TrackedFilesTransfer, GivesUpAfterSixteenAttemptsAndSlicesLongWaits) {
    kiv::test::ScratchFolder scratch;
    const std::string path = scratch.Path("a.doc");
    scratch.Write("a.doc", std::vector<uint8_t>(1 << 16, 'x'));
    // Written on during every read.
    WrittenWhileRead read(1000);
    std::vector<uint32_t> pauses;
    // The pause only records its length, so the six seconds of waiting take no real time. The
    // count of 1000 exceeds the attempts, so the file never comes to rest.
    TrackingFilesThread files([&](uint32_t ms) { pauses.push_back(ms); }, read);
    RecordingListener listener;
    files.TrackFile(&listener, path, Key(1), {}, {}, 0);
    SaveTime(path, 1600000000);
    ASSERT_TRUE(files.Track());
    files.NotifyTrackingListeners();
    Receiver receiver;
    files.TransferTo(receiver);
    // 15 waits of 50 × (k − 1) ms, those above 500 ms in two slices.
    std::vector<uint32_t> expected;
    // k is the attempt that follows the wait. Attempt 11 waits 500 ms in one piece, attempt 12
    // waits 500 + 50 and attempt 16 waits 500 + 250, so 15 waits make 20 pauses.
    for (uint32_t k = 2; k <= 16; ++k) {
        const uint32_t ms = 50 * (k - 1);
        if (ms > 500) {
            expected.push_back(500);
            expected.push_back(ms - 500);
        } else {
            expected.push_back(ms);
        }
    }
    EXPECT_EQ(pauses, expected);
    EXPECT_TRUE(receiver.received.empty());
    kiv::TTrackingFileInfo info;
    ASSERT_TRUE(files.GetTrackingFileInfo(Key(1), &info));
    // Giving up raises no error and leaves the file pending, so the change is not lost.
    EXPECT_TRUE(info.uncommited);
}

// The thread itself: its rounds tell the listener; a listener that calls back into the tracked
// files does not block them; the stop ends the body with its log line.
TEST(TrackingFilesThreadRounds, RoundsTellTheListenerAndTheStopIsLogged) {
    kivtest::LogCapture log;
    kiv::test::ScratchFolder scratch;
    scratch.Write("a.doc", {1});
    const std::string path = scratch.Path("a.doc");
    SetWriteTime(path, 1700000000);
    std::atomic<int> rounds{0};
    kivtest::TestEvent firstRound;
    // The thread asks for 100 ms between rounds, but the injected pause sleeps 1 ms to keep the
    // test short. Held by pointer so that the object can be destroyed before the log is read.
    auto files = std::make_unique<TrackingFilesThread>([&](uint32_t ms) {
        EXPECT_EQ(ms, 100u);
        ++rounds;
        firstRound.Set();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    RecordingListener listener;
    std::atomic<int> seenTracked{0};
    kivtest::TestEvent twice;
    // The listener asks the tracked files while it is being told: no lock is held across the call.
    listener.onCall = [&] {
        if (files->IsTrackFile(Key(1))) ++seenTracked;
        // The first change is told twice, so the second call is the one to wait for.
        if (seenTracked == 2) twice.Set();
    };
    files->TrackFile(&listener, path, Key(1), {}, {}, 0);
    files->Start();
    // Lets the thread reach its pause with the file unchanged, so the save below meets a thread
    // that is already running.
    ASSERT_TRUE(firstRound.WaitFor());
    SetWriteTime(path, 1700000100);
    ASSERT_TRUE(twice.WaitFor());
    // Takes the listener out before the object is destroyed; the number of calls is then settled
    // when it is checked.
    files->Untrack(&listener);
    files.reset();
    EXPECT_EQ(listener.Calls().size(), 2u);
    const std::string all = log.All();
    EXPECT_NE(all.find("Start Tracking Files thread"), std::string::npos);
    // Either closing line is accepted as the end of the body; the start line has no alternative.
    EXPECT_TRUE(all.find("Tracking Files thread normal exit") != std::string::npos ||
                all.find("Tracking Files thread death") != std::string::npos)
        << all;
}

}  // namespace
}  // namespace kivnet
