/*
 * Tests the client's node content cache end to end: reads, background fetches, writes,
 * invalidation, prefetch, disk copies and buffer reuse. The fixture gives the tests their own
 * temporary cache folder, a fake clock and a one-thread server double that takes requests off the
 * real send queue, records them and answers from a map of nodes. Most checks then compare the
 * bytes handed out with the list of commands that reached the server, so a copy served locally
 * shows up as a missing command. The cache's text dump and its change numbers show which records
 * were filled or emptied. Ages move when the fake clock is advanced, not with real time.
 */
#include "kivnet/caches/NodeContentCache.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../support/ThreadStates.h"
#include "../RequestTestSupport.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/caches/NodeContentFiles.h"
#include "kivnet/caches/NodesStorage.h"
#include "kivnet/wire/WireItems.h"
#include "rtl/intf/net/Errors_intf.h"

namespace {

namespace fs = std::filesystem;
using kivnet::NodeContentCache;
using kivnet::Request;
using kivtest::FakeClock;
using kivtest::FakeDriver;

// Gives the value's bytes in host order, so the argument's type fixes the element's size: int64_t
// makes 8 bytes and int32_t makes 4. The test of badly sized result info relies on this.
template <class T>
std::string Raw(T value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// The pattern repeats after 31 bytes: with seed 'a', index 30 holds character 127 and index 31 is
// 'a' again. Contents of different sizes or seeds therefore compare as different, and an expected
// value can be rebuilt from its size and seed alone.
std::string Pattern(size_t size, char seed) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>(seed + i % 31);
    return s;
}

std::string Text(const adt::MemoryBuffer& b) { return std::string(reinterpret_cast<const char*>(b.Data()), b.Size()); }

// Starts from 1, zlib's initial Adler-32 value, so an empty string gives 1. The empty file and the
// emptied slot are both checked against that number.
uint32_t Adler(const std::string& s) {
    return static_cast<uint32_t>(adler32(1, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// The elements of a tag stream without its header.
std::vector<std::pair<uint8_t, std::string>> Elements(const std::string& bytes) {
    // Reads until NextTag gives 0, so the elements come back in stream order, repeated tags
    // included. The text is copied out and does not depend on the local buffer.
    adt::MemoryBuffer buffer;
    buffer.Assign(bytes.data(), static_cast<uint32_t>(bytes.size()));
    adt::TaggedBufferReader reader(buffer);
    std::vector<std::pair<uint8_t, std::string>> out;
    for (uint8_t tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        adt::MemoryBuffer data;
        reader.ReadMemoryBuffer(tag, data);
        out.emplace_back(tag, Text(data));
    }
    return out;
}

// What went on the wire.
struct Sent {
    // The fields are copies, so a record stays usable after the request itself has been completed
    // and released.
    uint32_t command = 0;
    double nodeId = 0;
    uint32_t sessionId = 0;
    std::string body;
    std::string extra;
    std::string note;
    bool urgent = false;
    int32_t cacheType = 0;
};

// The server's side: node contents with their stamps and sources, answering 10, 13, 88, 11, 134.
struct Node {
    std::string content, translated, config;
    int64_t stamp = 0;
    double source = 0;  // 0: the node itself
};

// Built by position in the tests: result, info, error. A non-null error wins, and then neither the
// info nor the result is delivered.
struct Reply {
    std::string result;
    std::string info;
    const char* error = nullptr;
};

// Plays the I/O threads and the server on one thread of its own, recording every request.
class ServerDouble {
public:
    // The thread starts inside the constructor, which is why thread_ is the last member: members
    // are initialised in declaration order, so the mutex, the map and the flags exist before Run
    // touches them.
    ServerDouble() : thread_([this] { Run(); }) {}
    ~ServerDouble() {
        // The flag has to be set before the join. Run looks at it on each turn, and its wait on
        // the queue is bounded, so the loop ends even when no request arrives.
        stop_ = true;
        thread_.join();
    }
    std::vector<Sent> Requests() {
        // Returns a snapshot taken under the lock, so a test can walk it while the server thread
        // goes on recording.
        std::lock_guard<std::mutex> lock(mutex_);
        return sent_;
    }
    std::vector<uint32_t> Commands() {
        std::vector<uint32_t> out;
        for (const Sent& s : Requests()) out.push_back(s.command);
        return out;
    }
    void Forget() {
        std::lock_guard<std::mutex> lock(mutex_);
        sent_.clear();
    }
    Node& operator[](double id) {
        // The lock covers the lookup but not what the caller does with the reference. std::map
        // keeps the reference valid when other nodes are added, so the rule is to change a node's
        // fields while no request is being answered.
        std::lock_guard<std::mutex> lock(mutex_);
        return nodes_[id];
    }
    // Replaces the answer of every request while set.
    void Override(std::function<Reply(const Sent&)> f) {
        // The function runs on the server thread with mutex_ held, so it must not call back into
        // Requests, Forget or operator[], which take the same mutex. It stays in force until it is
        // replaced.
        std::lock_guard<std::mutex> lock(mutex_);
        override_ = std::move(f);
    }
    // Requests are held (not answered) while set.
    std::atomic<bool> hold{false};

private:
    void Run() {
        while (!stop_) {
            // The bounded wait comes back without a request from time to time, which lets the loop
            // notice stop_.
            if (!kivnet::SendQueue().WaitFor(kivnet::kAnyRoute, 2)) continue;
            // Looked at after the wait: a hold set before a request was posted is always seen.
            if (hold) {
                // The held request is still in the queue, so the next wait returns at once; the
                // short sleep keeps this loop from spinning.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            Request* request = FakeDriver::SendNext();
            if (!request) continue;
            Sent s;
            s.command = request->Command();
            s.nodeId = request->NodeId();
            s.sessionId = request->SessionId();
            s.body.assign(reinterpret_cast<const char*>(request->Body()), request->BodySize());
            if (request->ExtraBlock())
                s.extra.assign(reinterpret_cast<const char*>(request->ExtraBlock()), request->ExtraBlockSize());
            s.note = request->Note().c_str();
            s.urgent = request->Urgent();
            s.cacheType = request->CacheType();
            Reply reply;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // Recorded before the request is completed, so a test whose read has returned
                // finds the request in the list. The answer is computed under the same lock, so
                // once a write is visible in Requests, its effect on the node is in place too.
                sent_.push_back(s);
                reply = override_ ? override_(s) : Answer(s);
            }
            if (reply.error) {
                // A failed request gets no result info and no result, just the error text.
                FakeDriver::FailResult(*request, reply.error);
                continue;
            }
            // The info has to arrive before Complete, since completing is what lets the waiting
            // side go on and use the source and the stamp.
            if (!reply.info.empty())
                request->ProcessResultInfo(reply.info.data(), static_cast<uint32_t>(reply.info.size()));
            FakeDriver::Complete(*request, reply.result);
        }
    }
    Reply Answer(const Sent& s) {
        Node& node = nodes_[s.nodeId];
        // A node with a source answers with that node's data: if 71 has source 70, a read of 71
        // gives 70's bytes and 70's stamp.
        const double source = node.source != 0 ? node.source : s.nodeId;
        // Looking up the source may add an empty node to the map. The reference to the first node
        // stays valid because std::map does not move its elements.
        const Node& from = nodes_[source];
        Reply reply;
        // Element 1 carries the id the content came from and element 3 that node's stamp, both as
        // 8 raw bytes.
        reply.info = kivnet::EncodeItems({{1, Raw(source)}, {3, Raw(from.stamp)}});
        bool translated = false, config = false;
        uint32_t sum = 0, size = 0;
        switch (s.command) {
            case 10:
            case 13:
                // Commands 10 and 13 tell the kinds apart: 13 is the translated text, and for 10 a
                // non-empty body asks for the configuration instead of the content.
                config = !s.body.empty();
                reply.result = s.command == 13 ? from.translated : config ? from.config : from.content;
                break;
            case 88: {
                // The check names the kind by the presence of an element: tag 3 for translated,
                // tag 6 for configuration, neither for plain content. Tags 1 and 4 carry the
                // checksum and size of the client's copy.
                for (auto& [tag, data] : Elements(s.body)) {
                    if (tag == 1) std::memcpy(&sum, data.data(), 4);
                    if (tag == 4) std::memcpy(&size, data.data(), 4);
                    translated |= tag == 3;
                    config |= tag == 6;
                }
                const std::string& now = translated ? from.translated : config ? from.config : from.content;
                // Both checksum and size have to match for the empty tag 5, which means keep your
                // copy. Otherwise tag 2 brings the whole present content. A client holding 600
                // bytes of an unchanged node gets tag 5; once the node has 700 other bytes it gets
                // tag 2.
                reply.result = Adler(now) == sum && now.size() == size ? kivnet::EncodeItems({{5, ""}})
                                                                       : kivnet::EncodeItems({{2, now}});
                break;
            }
            case 11: {
                int64_t given = 0;
                for (auto& [tag, data] : Elements(s.extra))
                    if (tag == 1) std::memcpy(&given, data.data(), 8);
                // A write may carry the stamp its author last saw. With a node at 5000, a given
                // 5000 passes and 1 is refused; a write without a stamp is not compared at all.
                if (given != 0 && given != node.stamp) {
                    reply.error = "Узел устарел";
                    break;
                }
                node.content = s.body;
                // The stamp moves by a fixed step, so tests can foretell it: a write on a node at
                // 5000 returns 6000.
                node.stamp += 1000;
                // Replaces the info built above, which still held the stamp from before the write.
                reply.info = kivnet::EncodeItems({{1, Raw(s.nodeId)}, {3, Raw(node.stamp)}});
                break;
            }
            case 134: node.config = s.body; break;
            default: reply.error = "unknown";
        }
        return reply;
    }

    std::mutex mutex_;
    std::map<double, Node> nodes_;
    std::vector<Sent> sent_;
    std::function<Reply(const Sent&)> override_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Keeps the inspector notes the cache gives.
class NoteMonitor final : public kivnet::RequestMonitor {
public:
    void RequestUpdateNote(Request& request, const char* note) noexcept override {
        // Notes and endings are stored from whichever thread handles the request while the test
        // thread reads them, so both lists are reached under the mutex and handed out as copies.
        std::lock_guard<std::mutex> lock(mutex_);
        notes.emplace_back(request.Command(), note);
    }
    void RequestFinished(Request& request, int32_t, const adt::StringBuilder&) noexcept override {
        std::lock_guard<std::mutex> lock(mutex_);
        // Keeps plain values and not the request, which need not outlive this call.
        finished.push_back({request.Command(), request.CacheType(), request.CacheHit()});
    }
    std::vector<std::pair<uint32_t, std::string>> Notes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return notes;
    }
    struct Finished {
        uint32_t command;
        int32_t cacheType;
        bool hit;
    };
    std::vector<Finished> Ended() {
        std::lock_guard<std::mutex> lock(mutex_);
        return finished;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<uint32_t, std::string>> notes;
    std::vector<Finished> finished;
};

// Fixture that joins a fresh cache to a server double of its own. The helpers assume reads that
// succeed; tests of failures call the cache directly and release the error themselves.
class NodeContentCacheTest : public kivtest::RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        FakeClock::Install();
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/kiv-nodecache-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        // Set before the cache is made, so the copies land under root_ and not in the user's own
        // cache folder. It also makes Folder and CopyPath agree with the paths the cache uses.
        setenv("XDG_CACHE_HOME", root_.c_str(), 1);
        kivnet::SetRequestMonitor(&notes_);
        server_ = std::make_unique<ServerDouble>();
        cache_ = std::make_unique<NodeContentCache>();
    }
    void TearDown() override {
        // The cache goes first, while a server is still there to answer, and the folder goes last,
        // when neither can write to it any more.
        cache_.reset();
        server_.reset();
        RequestTest::TearDown();
        unsetenv("XDG_CACHE_HOME");
        fs::remove_all(root_);
    }
    std::string Folder() const { return root_ + "/kiv/KIV_CACHE/KIV_MTD_CACHE"; }
    // Rebuilds the expected path independently of MakeFilePath: id 1 falls in bucket 27, giving
    // 27/1.nod, or 27/1.tnd for the translated text. It creates no folders, so a test that plants
    // a file calls MakeFilePath first.
    std::string CopyPath(double id, bool translated = false) const {
        adt::StringBuilder name;
        name.AppendDouble(id);
        return Folder() + "/" + std::to_string(kivnet::NodeContentFiles::BucketOf(id)) + "/" + name.c_str() +
               (translated ? ".tnd" : ".nod");
    }
    // Reads one node and expects success. Mode 0 is the translated text, 1 the content and 2 the
    // configuration; a null stamp or checksum means the caller does not want it.
    std::string Read(int32_t mode, double id, int64_t* stamp = nullptr, uint32_t* checksum = nullptr) {
        adt::MemoryBuffer out;
        kiv::IError* error = nullptr;
        EXPECT_TRUE(cache_->GetContent(&error, mode, stamp, out, checksum, id));
        EXPECT_EQ(error, nullptr);
        if (error) error->Release();
        return Text(out);
    }
    int Errors() const {
        int n = 0;
        for (const auto& line : log->Lines()) n += line.level == adt::kLogError;
        return n;
    }
    std::string Dump() {
        adt::StringBuilder text;
        cache_->Dump(text);
        return text.c_str();
    }

    std::string root_;
    NoteMonitor notes_;
    std::unique_ptr<ServerDouble> server_;
    std::unique_ptr<NodeContentCache> cache_;
};

// ---------------------------------------------------------------------------------------------
// The four places

TEST_F(NodeContentCacheTest, AFreshCopyAnswersWithoutARequestAndAnAgedOneAsksAgain) {
    // 400 bytes is where a copy starts to be written to disk. An aged copy of 399 bytes has no
    // file to confirm, so the content is fetched whole with 10; from 400 on, a check with 88 is
    // enough.
    struct Case {
        size_t size;
        uint32_t secondCommand;  // after 60,000 ms
    } cases[] = {{399, 10}, {400, 88}, {5000, 88}};
    double id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // A new id for each case (101, 102, 103) starts with an empty record, so the change number
        // and the command list do not depend on the case before.
        ++id;
        (*server_)[id].content = Pattern(c.size, 'a');
        (*server_)[id].stamp = 1700000000000;
        server_->Forget();
        int64_t stamp = 0;
        uint32_t sum = 0;
        EXPECT_EQ(Read(1, id, &stamp, &sum), Pattern(c.size, 'a'));
        EXPECT_EQ(stamp, 1700000000000);
        EXPECT_EQ(sum, Adler(Pattern(c.size, 'a')));
        // A new record starts at 1 and its first fill makes it 2.
        EXPECT_EQ(cache_->GetContentChangeNo(id), 2);
        // The copy is fresh for less than 60,000 ms: at 59,999 it is served without a request, and
        // one millisecond more sends the second command.
        FakeClock::Advance(59999);
        EXPECT_EQ(Read(1, id), Pattern(c.size, 'a'));
        EXPECT_EQ(server_->Commands(), std::vector<uint32_t>{10});
        FakeClock::Advance(1);
        // Reset so that the second read has to supply the stamp again, also when the server merely
        // confirmed the copy.
        stamp = 0;
        EXPECT_EQ(Read(1, id, &stamp), Pattern(c.size, 'a'));
        EXPECT_EQ(stamp, 1700000000000);
        EXPECT_EQ(server_->Commands(), (std::vector<uint32_t>{10, c.secondCommand}));
    }
    const std::vector<Sent> sent = server_->Requests();
    for (const Sent& s : sent) {
        EXPECT_TRUE(s.urgent) << s.command;
        EXPECT_EQ(s.cacheType, 1) << s.command;
    }
    // The last check carried the copy's checksum and size.
    const auto params = Elements(sent.back().body);
    // Exactly two elements: plain content is asked for by leaving out the tags for translated text
    // and configuration.
    ASSERT_EQ(params.size(), 2u);
    EXPECT_EQ(params[0], std::make_pair(uint8_t{1}, Raw(Adler(Pattern(5000, 'a')))));
    EXPECT_EQ(params[1], std::make_pair(uint8_t{4}, Raw(uint32_t{5000})));
}

TEST_F(NodeContentCacheTest, ACheckAnswerConfirmsTheDiskCopyOrReplacesIt) {
    const double id = 7;
    (*server_)[id].content = Pattern(600, 'a');
    Read(1, id);
    FakeClock::Advance(60000);
    // Tag 5: the disk bytes, the change number kept.
    const int32_t before = cache_->GetContentChangeNo(id);
    // Server and client both hold the same 600 bytes, so the answer is an empty tag 5 and these
    // bytes come from the client's own copy.
    EXPECT_EQ(Read(1, id), Pattern(600, 'a'));
    EXPECT_EQ(cache_->GetContentChangeNo(id), before);
    EXPECT_EQ(server_->Commands().back(), 88u);
    // Tag 2: the new bytes, handed out, kept and written to the file.
    (*server_)[id].content = Pattern(700, 'b');
    FakeClock::Advance(60000);
    EXPECT_EQ(Read(1, id), Pattern(700, 'b'));
    // The number stays even though the bytes changed. A refresh of a filled slot does not count,
    // so an equal change number does not prove equal bytes.
    EXPECT_EQ(cache_->GetContentChangeNo(id), before);
    std::ifstream file(CopyPath(id), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), Pattern(700, 'b'));
    // The replacing answer made the copy fresh again, which is why the command list below ends
    // with two checks and not three.
    EXPECT_EQ(Read(1, id), Pattern(700, 'b'));
    EXPECT_EQ(server_->Commands(), (std::vector<uint32_t>{10, 88, 88}));
}

TEST_F(NodeContentCacheTest, ANewProcessConfirmsTheCopyLeftOnDisk) {
    (*server_)[3].content = Pattern(900, 'x');
    Read(1, 3);
    // A second cache object over the same folder stands for a restarted process: its memory is
    // empty, while the 900-byte file is still there to be checked.
    cache_ = std::make_unique<NodeContentCache>();
    server_->Forget();
    EXPECT_EQ(Read(1, 3), Pattern(900, 'x'));
    EXPECT_EQ(server_->Commands(), std::vector<uint32_t>{88});
    EXPECT_EQ(notes_.Notes().size(), 0u);  // stamp 0: no note
    // The inspector counts a "not modified" answer as a hit of the client's cache, a new content not.
    (*server_)[3].content = Pattern(950, 'y');
    // Emptying the record makes the next read ask at once, without moving the clock. The file
    // still serves as the base for a check, so the command is 88 again and not 10.
    cache_->SetContentOutOfDate(3);
    EXPECT_EQ(Read(1, 3), Pattern(950, 'y'));
    const auto ended = notes_.Ended();
    ASSERT_EQ(ended.size(), 3u);
    EXPECT_EQ(ended[0].command, 10u);
    EXPECT_FALSE(ended[0].hit);
    EXPECT_EQ(ended[1].command, 88u);
    EXPECT_TRUE(ended[1].hit);
    EXPECT_EQ(ended[2].command, 88u);
    EXPECT_FALSE(ended[2].hit);
    for (const auto& e : ended) EXPECT_EQ(e.cacheType, 1);
}

TEST(NodeContentCheck, NotModifiedIsAFirstElementOfTagFive) {
    // The strings are given with explicit lengths because they contain zero bytes, which would
    // otherwise end them early. Tag 5 counts in both forms, bare with one byte after it, or behind
    // 0xFF with four bytes after it; either form cut one byte short is refused, as is an empty
    // result.
    struct Case {
        std::string result;
        bool notModified;
    } cases[] = {
        {std::string("\x05\x00", 2), true},
        {std::string("\xFF\x05\x00\x00\x00\x00", 6), true},
        {std::string("\xFF\x05\x00\x00\x00", 5), false},
        {std::string("\x05", 1), false},
        {std::string("\x02\x01x", 3), false},
        {std::string("\xFF\x02\x00\x00\x00\x00", 6), false},
        {"", false},
    };
    for (const Case& c : cases) {
        adt::MemoryBuffer b;
        b.Assign(c.result.data(), static_cast<uint32_t>(c.result.size()));
        EXPECT_EQ(kivnet::GetNodeContentIfModified::IsNotModified(b), c.notModified) << c.result.size();
    }
}

TEST_F(NodeContentCacheTest, ModesUseTheirRequestsAndTwoSharesTheContentSlot) {
    (*server_)[5] = Node{"content", "translated", "configuration", 0, 0};
    EXPECT_EQ(Read(2, 5), "configuration");
    // Mode 1 finds the slot that mode 2 has just filled, so it returns the configuration and not
    // "content", without a request. The translated text has a slot of its own and needs the second
    // request.
    EXPECT_EQ(Read(1, 5), "configuration");
    EXPECT_EQ(Read(0, 5), "translated");
    const std::vector<Sent> sent = server_->Requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].command, 10u);
    EXPECT_EQ(sent[0].body, kivnet::EncodeItems({{6, ""}}));
    EXPECT_EQ(sent[0].note, "Получение конфигурации");
    EXPECT_EQ(sent[1].command, 13u);
    EXPECT_EQ(sent[1].body, "");
}

TEST_F(NodeContentCacheTest, AnAnswerFromAnotherSourceEmptiesTheRecordAndShowsInTheDump) {
    (*server_)[20] = Node{"own", "own translated", "", 0, 0};
    (*server_)[21] = Node{Pattern(10, 'q'), "", "", 0, 0};
    EXPECT_EQ(Read(0, 20), "own translated");
    // In the dump, nc is the content slot and tc the translated one, dt the age in milliseconds
    // and sz the size: "own translated" is 14 bytes. An empty slot prints as empty brackets.
    EXPECT_EQ(Dump(), "Local cache:\nn:20, ch:2, nc(), tc(dt:0, sz:14)\n");
    (*server_)[20].source = 21;
    EXPECT_EQ(Read(1, 20), Pattern(10, 'q'));
    FakeClock::Advance(5);
    // Emptied (ch 3), then filled (ch 4): the translated slot is gone.
    EXPECT_EQ(Dump(), "Local cache:\nn:20, nr:21, ch:4, nc(dt:5, sz:10), tc()\n");
}

TEST_F(NodeContentCacheTest, AFailedRequestGivesItsTextsAndKeepsTheRecord) {
    server_->Override([](const Sent&) { return Reply{"", "", "Нет доступа"}; });
    adt::MemoryBuffer out;
    kiv::IError* error = nullptr;
    EXPECT_FALSE(cache_->GetContent(&error, 1, nullptr, out, nullptr, 9));
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->GetMessage(), "Нет доступа");
    error->Release();
    // The record was made for the request and stays at 1: a failed read neither fills nor empties
    // it.
    EXPECT_EQ(cache_->GetContentChangeNo(9), 1);
}

TEST_F(NodeContentCacheTest, AResultInfoElementOfAnotherSizeIsAnError) {
    // Element 1 needs the 8 bytes of a double and element 3 the 8 bytes of an int64_t; each case
    // sends 4. The read has to fail although the request itself was answered with content.
    for (auto bad : {kivnet::EncodeItems({{1, "1234"}}), kivnet::EncodeItems({{3, Raw(int32_t{5})}})}) {
        // Captured by value, because the override stays set after the loop variable of this round
        // is gone.
        server_->Override([bad](const Sent&) { return Reply{"x", bad}; });
        kivnet::NodesStorage storage(*cache_);
        int64_t stamp = 0;
        uint32_t sum = 0;
        // Starts non-empty, so the check below proves that a failure clears the caller's array.
        std::vector<uint8_t> bytes{1, 2};
        kiv::IError* error = nullptr;
        EXPECT_FALSE(storage.GetContent(31, stamp, bytes, &error, sum));
        EXPECT_TRUE(bytes.empty());
        ASSERT_NE(error, nullptr);
        error->Release();
    }
}

TEST_F(NodeContentCacheTest, TheStampNoteIsTheDateInTheServersZone) {
    struct Case {
        int64_t stamp;
        const char* note;  // null: none
    } cases[] = {
        {1700000000000, "15.11.2023 01:13:20.000"},
        {1700000000123, "15.11.2023 01:13:20.123"},
        {1699995600000, "15.11.2023"},  // 21:00 UTC is midnight three hours east
        {0, nullptr},
    };
    double id = 40;
    for (const Case& c : cases) {
        adt::StringBuilder text;
        if (c.note) {
            NodeContentCache::AppendStampNote(text, c.stamp);
            EXPECT_STREQ(text.c_str(), c.note);
        }
        (*server_)[++id].stamp = c.stamp;
        (*server_)[id].content = "z";
        // The monitor's list grows over all cases, so each case is judged by how many notes it
        // adds.
        const size_t before = notes_.Notes().size();
        Read(1, id);
        const auto notes = notes_.Notes();
        ASSERT_EQ(notes.size(), before + (c.note ? 1 : 0)) << c.stamp;
        if (c.note) {
            EXPECT_EQ(notes.back(), std::make_pair(uint32_t{10}, std::string(c.note)));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Background fetches

TEST_F(NodeContentCacheTest, ABackgroundFetchIsReadyWhenAnsweredAndServesTheRead) {
    (*server_)[50].content = "async bytes";
    (*server_)[50].stamp = 77;
    // Holding the server keeps the fetch under way for as long as the checks below need.
    server_->hold = true;
    kivnet::AsyncContent* async = cache_->GetAsyncContent(50, false);
    EXPECT_FALSE(async->IsReady());
    // A fetch under way: the client holds nothing yet, but is about to.
    EXPECT_EQ(cache_->GetPrefetchParams(false, nullptr, nullptr, 50), 0);
    EXPECT_EQ(cache_->GetPrefetchParams(true, nullptr, nullptr, 50), 2);
    // A second request for the same node and kind joins the fetch under way and returns the same
    // object with one more reference, hence two Release calls in this test.
    EXPECT_EQ(cache_->GetAsyncContent(50, false), async);
    async->Release();
    server_->hold = false;
    EXPECT_TRUE(async->WaitResult(true));
    EXPECT_TRUE(async->IsReady());
    int64_t stamp = 0;
    std::vector<uint8_t> bytes;
    kiv::IError* error = nullptr;
    EXPECT_TRUE(async->GetContent(stamp, bytes, &error));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "async bytes");
    EXPECT_EQ(stamp, 77);
    // The read took the bytes of the finished fetch and sent nothing itself. The single request
    // was not urgent, unlike those of a direct read.
    EXPECT_EQ(server_->Commands(), std::vector<uint32_t>{10});
    EXPECT_FALSE(server_->Requests()[0].urgent);
    async->Release();
}

TEST_F(NodeContentCacheTest, AFetchMadeWhileFreshIsReadyAtOnceAndAfterAgingTheServerIsAsked) {
    (*server_)[60].content = "small";
    Read(1, 60);
    // The copy just read is fresh, so the object is ready without sending anything.
    kivnet::AsyncContent* async = cache_->GetAsyncContent(60, false);
    EXPECT_TRUE(async->WasFresh());
    EXPECT_TRUE(async->IsReady());
    EXPECT_EQ(server_->Commands(), std::vector<uint32_t>{10});
    FakeClock::Advance(60000);
    (*server_)[60].content = "newer";
    int64_t stamp = 0;
    std::vector<uint8_t> bytes;
    kiv::IError* error = nullptr;
    // Being ready once is no promise for later: the copy has aged by the time it is read, so the
    // server is asked again and the new bytes come back. Five bytes have no disk copy, so the
    // command is 10 and not 88.
    EXPECT_TRUE(async->GetContent(stamp, bytes, &error));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "newer");
    EXPECT_EQ(server_->Commands(), (std::vector<uint32_t>{10, 10}));
    async->Release();
}

TEST_F(NodeContentCacheTest, AFailedBackgroundFetchGivesItsError) {
    server_->Override([](const Sent&) { return Reply{"", "", "Узел не найден"}; });
    // true asks for the translated text, which is why the command is 13. The failure surfaces when
    // the result is fetched, not when the fetch is made.
    kivnet::AsyncContent* async = cache_->GetAsyncContent(61, true);
    int64_t stamp = 0;
    std::vector<uint8_t> bytes{9};
    kiv::IError* error = nullptr;
    EXPECT_FALSE(async->GetContent(stamp, bytes, &error));
    EXPECT_TRUE(bytes.empty());
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->GetMessage(), "Узел не найден");
    error->Release();
    EXPECT_EQ(server_->Commands(), std::vector<uint32_t>{13});
    async->Release();
}

// ---------------------------------------------------------------------------------------------
// Writes and invalidation

TEST_F(NodeContentCacheTest, SetContentSendsTheStampAndEmptiesTheNodesThatShowIt) {
    (*server_)[70] = Node{"old", "", "", 5000, 0};
    (*server_)[71] = Node{"", "", "", 0, 70};  // a link to 70
    Read(1, 70);
    Read(1, 71);
    // 71 was emptied when its answer named 70, then filled.
    EXPECT_EQ(Dump(), "Local cache:\nn:71, nr:70, ch:3, nc(dt:0, sz:3), tc()\nn:70, ch:2, nc(dt:0, sz:3), tc()\n");
    // The write passes the stamp it was based on and gets the node's new one back through the same
    // variable: 5000 goes out as element 1 and 6000 returns.
    int64_t stamp = 5000;
    kiv::IError* error = nullptr;
    EXPECT_TRUE(cache_->SetContent(70, &stamp, "new", 3, &error));
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(stamp, 6000);
    const Sent write = server_->Requests().back();
    EXPECT_EQ(write.command, 11u);
    EXPECT_EQ(write.sessionId, 0xFFFFFFFFu);
    EXPECT_EQ(write.body, "new");
    EXPECT_EQ(write.extra, kivnet::EncodeItems({{1, Raw(int64_t{5000})}}));
    EXPECT_TRUE(write.urgent);
    // 70 keeps its new bytes; the link was emptied.
    EXPECT_EQ(Dump(), "Local cache:\nn:71, nr:70, ch:4, nc(), tc()\nn:70, ch:3, nc(dt:0, sz:3), tc()\n");
    // Shows that the written bytes were kept as a fresh copy: the following read is answered
    // without a request.
    server_->Forget();
    EXPECT_EQ(Read(1, 70), "new");
    EXPECT_TRUE(server_->Commands().empty());

    // A stale stamp is refused: the node is out of date and the error comes back.
    stamp = 1;
    EXPECT_FALSE(cache_->SetContent(70, &stamp, "lost", 4, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->GetMessage(), "Узел устарел");
    error->Release();
    // A refused write empties the node and also the records that show it. 71 was empty already,
    // yet its number goes from 4 to 5.
    EXPECT_EQ(Dump(), "Local cache:\nn:71, nr:70, ch:5, nc(), tc()\nn:70, ch:4, nc(), tc()\n");
    // Without a stamp no extra block goes.
    stamp = 0;
    // A null error pointer is accepted here.
    EXPECT_TRUE(cache_->SetContent(72, &stamp, "x", 1, nullptr));
    EXPECT_EQ(server_->Requests().back().extra, "");
}

TEST_F(NodeContentCacheTest, OutOfDateAndClearEmptyRecordsWithoutMakingOne) {
    (*server_)[80].content = "a";
    (*server_)[81] = Node{"", "", "", 0, 80};
    (*server_)[82].content = "c";
    for (double id : {80, 81, 82}) Read(1, id);
    cache_->SetContentOutOfDate(80);
    // Node 999 was never read. Invalidating it must not create a record, so its change number
    // stays 0 and the dump does not list it.
    cache_->SetContentOutOfDate(999);
    EXPECT_EQ(cache_->GetContentChangeNo(999), 0);
    // 81 shows the content of 80 and is emptied with it: made at 1, emptied when its answer named
    // 80, filled to 3, and now 4. Node 82 has no link to 80 and keeps its byte.
    EXPECT_EQ(
        Dump(),
        "Local cache:\nn:80, ch:3, nc(), tc()\nn:81, nr:80, ch:4, nc(), tc()\nn:82, ch:2, nc(dt:0, sz:1), tc()\n");
    cache_->Clear();
    EXPECT_EQ(Dump(), "Local cache:\nn:80, ch:4, nc(), tc()\nn:81, nr:80, ch:5, nc(), tc()\nn:82, ch:3, nc(), tc()\n");
    // The stamp stays for the statistics.
    EXPECT_EQ(cache_->GetPrefetchedStamp(82, false), 0);
    EXPECT_EQ(cache_->GetPrefetchedStamp(12345, false), 0);
}

TEST_F(NodeContentCacheTest, ConfigurationWritesGoByTheServersVersion) {
    struct Case {
        // Command 134 is used from 5.1.48 on and 11 below it. The parts are compared in order:
        // 5.2.0 passes with a lower third part, while 4.9.99 fails on the first.
        kiv::TVersionInfo version;
        uint32_t command;
    } cases[] = {{{5, 1, 47, 0}, 11}, {{5, 1, 48, 0}, 134}, {{5, 2, 0, 0}, 134}, {{4, 9, 99, 0}, 11}};
    for (const Case& c : cases) {
        (*server_)[90].config = "stored";
        Read(2, 90);
        cache_->SetServerVersion(c.version);
        server_->Forget();
        cache_->SetConfigContent(90, "cfg", 3);
        // Emptied at once; the write is not awaited.
        EXPECT_EQ(cache_->GetContentChangeNo(90) % 2, 1);
        // The write runs in the background and gives nothing to wait on, so the test polls the
        // server, for roughly two seconds at most.
        for (int i = 0; i < 2000 && server_->Requests().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const std::vector<Sent> sent = server_->Requests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].command, c.command);
        EXPECT_EQ(sent[0].body, "cfg");
        EXPECT_FALSE(sent[0].urgent);
    }
}

TEST_F(NodeContentCacheTest, AReadWaitsForTheConfigurationWriteOfItsNode) {
    (*server_)[90].config = "stored";
    cache_->SetServerVersion({5, 2, 0, 0});
    EXPECT_EQ(Read(2, 90), "stored");
    // Held before the write is posted, so the write is still waiting when the reader starts.
    server_->hold = true;
    cache_->SetConfigContent(90, "cfg", 3);
    std::atomic<uint32_t> readerId{0};
    std::string seen;
    std::thread reader([&] {
        readerId = kivtest::KernelThreadId();
        seen = Read(2, 90);
    });
    while (readerId == 0) std::this_thread::yield();
    // The read is urgent and would go first; it must wait for the write instead.
    EXPECT_TRUE(kivtest::WaitUntilAsleep(readerId, [] { return false; }));
    server_->hold = false;
    reader.join();
    // Read after the join, which makes the reader's string visible to this thread without a lock.
    EXPECT_EQ(seen, "cfg") << "read after the write, not the old bytes kept as fresh";
}

TEST_F(NodeContentCacheTest, PrefetchAnswersAreStoredAndReported) {
    uint32_t size = 0, sum = 0;
    // The answers are 2 for nothing held, 1 for a copy held, with its size and checksum filled in,
    // and 0 for a fetch under way.
    EXPECT_EQ(cache_->GetPrefetchParams(false, &size, &sum, 100), 2);
    // Without a stamp nothing happens.
    cache_->ContentPrefetched(false, 0, "abc", 3, 100, 100);
    EXPECT_EQ(cache_->GetContentChangeNo(100), 0);
    const std::string big = Pattern(500, 'p');
    // The last two arguments are the node and the source of its content. 500 bytes are enough for
    // a disk copy as well.
    cache_->ContentPrefetched(false, 42, big.data(), 500, 100, 100);
    EXPECT_EQ(cache_->GetPrefetchParams(false, &size, &sum, 100), 1);
    EXPECT_EQ(size, 500u);
    EXPECT_EQ(sum, Adler(big));
    EXPECT_EQ(cache_->GetPrefetchedStamp(100, false), 42);
    EXPECT_TRUE(fs::exists(CopyPath(100)));
    EXPECT_EQ(Read(1, 100), big);
    // An aged copy still counts for a prefetch, and a confirmation without bytes makes it fresh.
    FakeClock::Advance(70000);
    EXPECT_EQ(cache_->GetPrefetchParams(false, &size, &sum, 100), 1);
    // Null bytes with size 0 confirm the copy the client reported. The stamp becomes 43 and the
    // age starts over, so the next read sends no request although 70,000 ms have passed since the
    // content was stored.
    cache_->ContentPrefetched(false, 43, nullptr, 0, 100, 100);
    EXPECT_EQ(cache_->GetPrefetchedStamp(100, false), 43);
    EXPECT_EQ(Read(1, 100), big);
    EXPECT_TRUE(server_->Commands().empty());
    // A new process confirms from the disk copy.
    cache_ = std::make_unique<NodeContentCache>();
    // The new cache has no record, so size and checksum come from the file. The confirmation that
    // follows then fills the slot with those 500 bytes, as the dump shows.
    EXPECT_EQ(cache_->GetPrefetchParams(false, &size, &sum, 100), 1);
    cache_->ContentPrefetched(false, 44, nullptr, 0, 100, 101);
    EXPECT_EQ(Dump(), "Local cache:\nn:100, nr:101, ch:2, nc(dt:0, sz:500), tc()\n");
    EXPECT_TRUE(server_->Commands().empty());
}

TEST_F(NodeContentCacheTest, AnEmptiedSlotGivesBackALargeBuffer) {
    kivnet::ContentSlot slot;
    // One size below kKeptCapacity and one above it. An emptied slot keeps a small buffer for the
    // next fill, but gives up a large one, so its capacity drops to 0.
    for (uint32_t size : {1000u, 2u << 20}) {
        const std::string bytes = Pattern(size, 'e');
        slot.Store(bytes.data(), size, 1, 0);
        slot.Empty();
        EXPECT_EQ(slot.data.Size(), 0u);
        EXPECT_EQ(slot.data.Capacity(), size > kivnet::ContentSlot::kKeptCapacity ? 0u : size);
        // An empty slot reports the Adler-32 of no bytes, which is 1 and not 0.
        EXPECT_EQ(slot.Checksum(), 1u);
    }
}

TEST_F(NodeContentCacheTest, ALargeBlockGivenUpServesTheNextLargeCopy) {
    {
        // The spare is reached through a static function and shared between slots, so one left by
        // an earlier test could be taken in place of the block followed here.
        adt::MemoryBuffer drained;  // whatever an earlier copy left as the spare
        kivnet::ContentSlot::TakeSpare(drained);
    }
    const std::string big = Pattern(3u << 20, 'b');
    kivnet::ContentSlot first, second;
    first.Store(big.data(), static_cast<uint32_t>(big.size()), 1, 0);
    // The address is noted before Empty, because afterwards the slot no longer owns the block.
    const uint8_t* block = first.data.Data();
    first.Empty();
    // The 2 MiB copy fits into the 3 MiB block given up by the first slot, so the address is the
    // same and nothing new is allocated.
    second.Store(big.data(), 2u << 20, 1, 0);
    EXPECT_EQ(second.data.Data(), block);
    EXPECT_EQ(std::memcmp(second.data.Data(), big.data(), 2u << 20), 0);
    // Taking bytes over hands the block held before to the spare, and a disk read may borrow it.
    adt::MemoryBuffer answer;
    answer.Assign(big.data(), 1500);
    // Adopt empties the buffer it takes from. The slot now holds the 1,500 bytes, and its former
    // large block becomes the spare that TakeSpare lends out below, with size 0.
    second.Adopt(answer, 1, 7);
    EXPECT_EQ(answer.Size(), 0u);
    EXPECT_EQ(second.data.Size(), 1500u);
    EXPECT_EQ(second.stamp, 7);
    adt::MemoryBuffer read;
    kivnet::ContentSlot::TakeSpare(read);
    EXPECT_EQ(read.Data(), block);
    EXPECT_EQ(read.Size(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Files

TEST_F(NodeContentCacheTest, CopiesLieInTheirBucketFolderFromFourHundredBytes) {
    // Folders on disk and records in memory are spread by different functions: id 1 is in bucket
    // 27 on disk and 123 in memory, so one number cannot stand in for the other.
    EXPECT_EQ(kivnet::NodeContentFiles::BucketOf(1), 27u);
    EXPECT_EQ(NodeContentCache::BucketOf(1), 123u);
    // Asking for the path also creates the folders, which the permission check below depends on.
    EXPECT_EQ(kivnet::NodeContentFiles::MakeFilePath(1, false).c_str(), Folder() + "/27/1.nod");
    EXPECT_EQ(kivnet::NodeContentFiles::MakeFilePath(1, true).c_str(), Folder() + "/27/1.tnd");
    for (const std::string& f : {root_ + "/kiv/KIV_CACHE", Folder(), Folder() + "/27"})
        EXPECT_EQ(fs::status(f).permissions(), fs::perms::owner_all) << f;
    struct Case {
        uint32_t size;
        bool written;
    } cases[] = {{0, false}, {399, false}, {400, true}, {4096, true}};
    for (const Case& c : cases) {
        adt::MemoryBuffer data;
        const std::string bytes = Pattern(c.size, 'f');
        data.Assign(bytes.data(), c.size);
        // Gives each case its own file: 1000, 1399, 1400 and 5096.
        const double id = 1000 + c.size;
        kivnet::NodeContentFiles::WriteFile(id, false, data);
        ASSERT_EQ(fs::exists(CopyPath(id)), c.written) << c.size;
        adt::MemoryBuffer back;
        EXPECT_EQ(kivnet::NodeContentFiles::ReadFile(id, false, back), c.written);
        if (c.written) {
            // Below 400 bytes no file is written and reading reports no copy; from 400 on the
            // bytes come back whole, in a file that just its owner can read and write.
            EXPECT_EQ(Text(back), bytes);
            EXPECT_EQ(fs::status(CopyPath(id)).permissions(), fs::perms::owner_read | fs::perms::owner_write);
        }
    }
    // No temporary file is left beside the copies.
    for (const auto& entry : fs::recursive_directory_iterator(Folder()))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    EXPECT_EQ(Errors(), 0);
}

TEST_F(NodeContentCacheTest, AnEmptyFileIsAnEmptyFreshCopy) {
    kivnet::NodeContentFiles::MakeFilePath(2, false);
    // Planted by hand, because WriteFile makes no file below 400 bytes. An existing file of length
    // 0 is still a copy, unlike a missing one.
    std::ofstream(CopyPath(2)).close();
    // The starting values differ from the expected 0 and 1, so both have to be written by the
    // call.
    uint32_t size = 9, sum = 0;
    EXPECT_EQ(cache_->GetPrefetchParams(false, &size, &sum, 2), 1);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(sum, 1u);
    (*server_)[2].content = "";
    EXPECT_EQ(Read(1, 2), "");
    // The empty copy is confirmed by a check: checksum 1 and size 0 match the server's empty
    // content, so 88 is sent and not 10.
    EXPECT_EQ(server_->Commands(), std::vector<uint32_t>{88});
}

TEST_F(NodeContentCacheTest, APlantedLinkOrAForeignFolderIsRefusedAndNothingIsWrittenOutside) {
    const std::string outside = root_ + "/outside";
    fs::create_directory(outside);
    adt::MemoryBuffer data;
    const std::string bytes = Pattern(800, 'l');
    data.Assign(bytes.data(), 800);
    struct Plant {
        const char* name;
        std::function<void()> make;
    } plants[] = {
        {"cache folder a link", [&] { fs::create_directory_symlink(outside, root_ + "/kiv"); }},
        {"bucket folder a link",
         [&] {
             fs::create_directories(Folder());
             fs::permissions(root_ + "/kiv", fs::perms::owner_all);
             fs::create_directory_symlink(outside, Folder() + "/27");
         }},
    };
    for (const Plant& p : plants) {
        SCOPED_TRACE(p.name);
        // remove_all deletes a link itself and not what it points to, so the outside folder
        // survives for the next case.
        fs::remove_all(root_ + "/kiv");
        p.make();
        const int before = Errors();
        kivnet::NodeContentFiles::WriteFile(1, false, data);
        adt::MemoryBuffer back;
        EXPECT_FALSE(kivnet::NodeContentFiles::ReadFile(1, false, back));
        EXPECT_TRUE(fs::is_empty(outside));
        // One error line for each attempt.
        EXPECT_EQ(Errors(), before + 2);
    }
    // A copy planted as a link is no copy, and a write replaces the link instead of following it.
    fs::remove_all(root_ + "/kiv");
    kivnet::NodeContentFiles::MakeFilePath(1, false);
    fs::create_symlink(outside + "/target", CopyPath(1));
    // The target holds 800 bytes, a size that would count as a copy, so the read below fails
    // because of the link and not because of the content.
    std::ofstream(outside + "/target") << bytes;
    adt::MemoryBuffer back;
    EXPECT_FALSE(kivnet::NodeContentFiles::ReadFile(1, false, back));
    // Emptied before the write, so that any byte that followed the link would show in the target's
    // size.
    std::ofstream(outside + "/target", std::ios::trunc).close();
    kivnet::NodeContentFiles::WriteFile(1, false, data);
    // symlink_status looks at the entry itself; status would follow a link and could report a
    // regular file either way.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(CopyPath(1))));
    EXPECT_EQ(fs::file_size(outside + "/target"), 0u);
    // Giving a folder to another user takes root rights, so without them this part does not run.
    if (getuid() == 0) {
        // Root can hand the folder to someone else: it is refused.
        fs::remove_all(root_ + "/kiv");
        fs::create_directory(root_ + "/kiv", root_);
        // The mode is the one the cache itself gives its folders, which leaves the foreign owner
        // as the reason to refuse.
        fs::permissions(root_ + "/kiv", fs::perms::owner_all);
        ASSERT_EQ(chown((root_ + "/kiv").c_str(), 65534, 65534), 0);
        kivnet::NodeContentFiles::WriteFile(1, false, data);
        EXPECT_FALSE(fs::exists(root_ + "/kiv/KIV_CACHE"));
    }
}

TEST_F(NodeContentCacheTest, AFullDiskLeavesNoPartialFileAndOneErrorLine) {
    kivnet::NodeContentFiles::MakeFilePath(3, false);
    adt::MemoryBuffer data;
    const std::string bytes = Pattern(64 * 1024, 'd');
    data.Assign(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it turns
    // into a failed write, much as a full disk would give.
    const auto old = signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Just the soft limit is lowered; the hard one stays, so the old value can be set again
    // afterwards. 64 KiB against a limit of 4,096 bytes fails part way through the file.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    kivnet::NodeContentFiles::WriteFile(3, false, data);
    // The limit holds for the whole process, so it is put back before any check runs or logs.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old);
    // The folder has to be empty altogether: neither a shortened copy nor a temporary file may
    // remain.
    EXPECT_TRUE(fs::is_empty(fs::path(CopyPath(3)).parent_path()));
    EXPECT_EQ(Errors(), 1);
    // Written again once there is room.
    kivnet::NodeContentFiles::WriteFile(3, false, data);
    EXPECT_EQ(fs::file_size(CopyPath(3)), bytes.size());
}

// ---------------------------------------------------------------------------------------------
// The node storage over the cache

TEST_F(NodeContentCacheTest, TheNodeStorageHandsHostArraysAndTexts) {
    // A route's cache is made on first use and knows no node yet.
    EXPECT_EQ(kivnet::ContentCacheOf(kivnet::NewRequestRoute()).GetContentChangeNo(123456789), 0);
    kivnet::NodesStorage storage(*cache_);
    (*server_)[110] = Node{"plain", "переведено", "conf", 123, 0};
    int64_t stamp = 0;
    uint32_t sum = 0;
    std::vector<uint8_t> bytes;
    kiv::IError* error = nullptr;
    EXPECT_TRUE(storage.GetContent(110, stamp, bytes, &error, sum));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "plain");
    EXPECT_EQ(stamp, 123);
    EXPECT_EQ(sum, Adler("plain"));
    EXPECT_TRUE(storage.GetTranslatedContent(110, bytes, &error));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "переведено");
    EXPECT_GE(storage.GetContentChangeNo(110), 1);
    kiv::IAsyncContent* async = nullptr;
    // Bit 0: the translated kind, fresh now, so nothing is sent.
    EXPECT_TRUE(storage.GetAsyncContent(110, 1, &async, &error));
    ASSERT_NE(async, nullptr);
    EXPECT_TRUE(async->IsReady());
    async->Release();
    std::string dump;
    storage.DumpCache(dump);
    EXPECT_EQ(dump.rfind("Local cache:\nn:110, ch:", 0), 0u) << dump;
    storage.SetContentOutOfDate2(110);
    // Without this the configuration read would find the still fresh "plain" bytes, since content
    // and configuration share a slot.
    storage.ClearCache();
    std::vector<uint8_t> config;
    storage.GetConfigContent(110, config);
    EXPECT_EQ(std::string(config.begin(), config.end()), "conf");
    // One request each for the content, the translated text and the configuration; the background
    // fetch added none.
    EXPECT_EQ(server_->Commands(), (std::vector<uint32_t>{10, 13, 10}));

    server_->Override([](const Sent&) { return Reply{"", "", "Сбой"}; });
    // Emptied again so that the reads really reach the failing server instead of a fresh copy.
    storage.ClearCache();
    storage.GetConfigContent(110, config);
    // This call has no way to return an error, so a failure shows as an emptied array; it still
    // held "conf" before.
    EXPECT_TRUE(config.empty());
    bytes = {1};
    EXPECT_FALSE(storage.GetContent(110, stamp, bytes, &error, sum));
    EXPECT_TRUE(bytes.empty());
    ASSERT_NE(error, nullptr);
    error->Release();
    stamp = 0;
    // The write fails here, and the null error pointer means the caller does not want the reason.
    EXPECT_FALSE(storage.SetContent(110, stamp, "x", 1, nullptr));
    uint32_t size = 0;
    EXPECT_EQ(storage.GetPrefetchParams(110, false, size, sum), 2);
    stamp = 9;
    // A prefetch brings its bytes with it, so it fills the cache even while the server refuses all
    // requests. The three bytes are then reported as a held copy.
    storage.ContentPrefetched(110, 110, false, stamp, "pre", 3);
    EXPECT_EQ(storage.GetPrefetchParams(110, false, size, sum), 1);
    EXPECT_EQ(size, 3u);
}

// ---------------------------------------------------------------------------------------------
// Threads

TEST_F(NodeContentCacheTest, ReadersAndInvalidatorsOnEightThreadsAgree) {
    // The sizes are 451 to 454, above the disk limit, so memory and file copies both take part.
    // They differ by node, so bytes handed out for the wrong node would fail the comparison.
    for (double id : {1, 2, 3, 4}) (*server_)[id].content = Pattern(450 + static_cast<size_t>(id), 'a');
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                const double id = 1 + (t + i) % 4;
                // Threads 3 and 7 invalidate, in turn one node and the whole cache, while the
                // other six read. With (t + i) % 4 the threads move through all four nodes and
                // keep meeting on the same ones.
                if (t % 4 == 3) {
                    if (i % 2)
                        cache_->SetContentOutOfDate(id);
                    else
                        cache_->Clear();
                    continue;
                }
                adt::MemoryBuffer out;
                kiv::IError* error = nullptr;
                // Whatever the timing, a read has to succeed with whole, right bytes: an
                // invalidation in the middle may cost another request but not show as an empty or
                // mixed content. Misses are counted in an atomic and checked after the join.
                if (!cache_->GetContent(&error, 1, nullptr, out, nullptr, id) ||
                    Text(out) != Pattern(450 + static_cast<size_t>(id), 'a'))
                    ++wrong;
                if (error) error->Release();
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(Errors(), 0);
}

}  // namespace
