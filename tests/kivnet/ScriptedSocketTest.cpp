#include "ScriptedSocket.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest-spi.h>

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/streams/TaggedStreams.h"

namespace {

using kivtest::ScriptedSocket;
using Steps = std::vector<ScriptedSocket::Step>;

std::string ReadOnce(ScriptedSocket& s, uint32_t size) {
    std::string buffer(size, '\0');
    buffer.resize(s.Read(buffer.data(), size));
    return buffer;
}

TEST(ScriptedSocketTest, ReadsHandOutEachStepNoMoreThanAskedAndKeepTheRest) {
    struct Case {
        const char* name;
        Steps steps;
        uint32_t bufferSize;
        std::vector<std::string> reads;  // what each call answers, in order
        bool allDone;                    // after those calls
    };
    const std::vector<Case> cases = {
        {"a step longer than the buffer", {ScriptedSocket::Read("abcdef")}, 4, {"abcd", "ef"}, true},
        {"short reads never join steps",
         {ScriptedSocket::Read("ab"), ScriptedSocket::Read("cd")},
         10,
         {"ab", "cd"},
         true},
        {"a closed peer answers 0 from then on",
         {ScriptedSocket::Read("x"), ScriptedSocket::Closed()},
         8,
         {"x", "", ""},
         true},
        {"a step half read is not done", {ScriptedSocket::Read("abc")}, 2, {"ab"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSocket s(c.steps);
        for (const std::string& expected : c.reads) EXPECT_EQ(ReadOnce(s, c.bufferSize), expected);
        EXPECT_EQ(s.AllDone(), c.allDone);
    }
}

TEST(ScriptedSocketTest, AvailableIsWhatIsLeftOfTheCurrentReadStep) {
    ScriptedSocket s({ScriptedSocket::Read("abcde"), ScriptedSocket::Write("w")});
    EXPECT_EQ(s.Available(), 5u);
    ReadOnce(s, 2);
    EXPECT_EQ(s.Available(), 3u);
    ReadOnce(s, 3);
    EXPECT_EQ(s.Available(), 0u) << "a write is due";
}

TEST(ScriptedSocketTest, ReadInPiecesCutsTheBytesIntoShortReads) {
    const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7};
    ScriptedSocket s(ScriptedSocket::ReadInPieces(bytes, 3));
    EXPECT_EQ(ReadOnce(s, 100), std::string("\1\2\3"));
    EXPECT_EQ(ReadOnce(s, 100), std::string("\4\5\6"));
    EXPECT_EQ(ReadOnce(s, 100), std::string("\7"));
    EXPECT_TRUE(s.AllDone());
}

TEST(ScriptedSocketTest, WrittenBytesMatchTheScriptHoweverTheyAreCut) {
    struct Case {
        const char* name;
        Steps steps;
        std::vector<std::string> writes;
    };
    const std::vector<Case> cases = {
        {"one step in three calls", {ScriptedSocket::Write("hello world")}, {"hel", "lo w", "orld"}},
        {"one call over two steps", {ScriptedSocket::Write("ab"), ScriptedSocket::Write("cd")}, {"abcd"}},
        {"an empty write between", {ScriptedSocket::Write("ab")}, {"a", "", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSocket s(c.steps);
        for (const std::string& w : c.writes) s.Write(w.data(), static_cast<uint32_t>(w.size()));
        EXPECT_TRUE(s.AllDone());
    }
}

TEST(ScriptedSocketTest, ErrorStepsRaiseTheSocketErrorOfTheirCodeWhereTheyStand) {
    ScriptedSocket s({ScriptedSocket::Read("ab"), ScriptedSocket::ReadError(10054), ScriptedSocket::Write("ok"),
                      ScriptedSocket::WriteError(10053)});
    EXPECT_EQ(ReadOnce(s, 10), "ab");
    try {
        ReadOnce(s, 10);
        ADD_FAILURE() << "the read error was not raised";
    } catch (const adt::SocketException& e) {
        EXPECT_EQ(e.Code(), 10054u);
        EXPECT_NE(std::string(e.what()).find("Connection reset by peer"), std::string::npos) << e.what();
    }
    // The error used its step up: the write after it goes on, and the write error strikes after
    // the bytes that come before it.
    try {
        s.Write("okay", 4);
        ADD_FAILURE() << "the write error was not raised";
    } catch (const adt::SocketException& e) {
        EXPECT_EQ(e.Code(), 10053u);
    }
    EXPECT_TRUE(s.AllDone());
}

TEST(ScriptedSocketTest, ACallThatDoesNotFitTheScriptFailsTheTestAndStopsTheCaller) {
    struct Case {
        const char* name;
        Steps steps;
        std::function<void(ScriptedSocket&)> call;
        const char* failure;
    };
    const std::vector<Case> cases = {
        {"a read where a write is due",
         {ScriptedSocket::Write("x")},
         [](ScriptedSocket& s) { ReadOnce(s, 1); },
         "a read where the script has a write"},
        {"a write where a read is due",
         {ScriptedSocket::Read("x")},
         [](ScriptedSocket& s) { s.Write("x", 1); },
         "a write where the script has a read"},
        {"other bytes", {ScriptedSocket::Write("abc")}, [](ScriptedSocket& s) { s.Write("abd", 3); }, "at byte 0"},
        {"a read past the end", {}, [](ScriptedSocket& s) { ReadOnce(s, 1); }, "after the end of the script"},
        {"a write past the end",
         {ScriptedSocket::Write("a")},
         [](ScriptedSocket& s) { s.Write("ab", 2); },
         "after the end of the script"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSocket s(c.steps);
        EXPECT_NONFATAL_FAILURE(EXPECT_THROW(c.call(s), adt::Exception), c.failure);
    }
}

// The double in the place it is made for: the tag streams over a connection.
std::vector<uint8_t> TaggedBytes() {
    adt::MemoryTaggedWriter w;
    w.WriteInt(1, 0x01020304);
    w.WriteString(2, "scripted");
    w.WriteTag(3, std::string(600, 'z').data(), 600);
    return std::vector<uint8_t>(w.Data(), w.Data() + w.Size());
}

TEST(ScriptedSocketTest, TheTagReaderReadsAStreamThatArrivesInShortReads) {
    for (size_t piece : {size_t(1), size_t(5), size_t(4096)}) {
        SCOPED_TRACE(piece);
        Steps steps = ScriptedSocket::ReadInPieces(TaggedBytes(), piece);
        steps.push_back(ScriptedSocket::Closed());
        ScriptedSocket s(steps);
        adt::StreamTaggedReader r(s);
        EXPECT_EQ(r.ReadInt(1), 0x01020304);
        adt::String text;
        r.ReadString(2, text);
        EXPECT_STREQ(text.c_str(), "scripted");
        EXPECT_EQ(r.NextTag(), 3);
        EXPECT_EQ(r.Size(), 600u);
        EXPECT_EQ(r.NextTag(), 0);
        EXPECT_TRUE(s.AllDone());
    }
}

TEST(ScriptedSocketTest, AConnectionResetInsideAnElementReachesTheTagReadersCaller) {
    const std::vector<uint8_t> bytes = TaggedBytes();
    // The integer element whole, then four bytes of the string element, then the reset.
    ScriptedSocket s({ScriptedSocket::Read(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 6)),
                      ScriptedSocket::Read(std::vector<uint8_t>(bytes.begin() + 6, bytes.begin() + 10)),
                      ScriptedSocket::ReadError(10054)});
    adt::StreamTaggedReader r(s);
    adt::String text;
    try {
        EXPECT_EQ(r.ReadInt(1), 0x01020304);
        r.ReadString(2, text);
        ADD_FAILURE() << "the reset was not raised";
    } catch (const adt::SocketException& e) {
        EXPECT_EQ(e.Code(), 10054u);
    }
    EXPECT_TRUE(s.AllDone());
}

TEST(ScriptedSocketTest, TheTagWriterSendsTheScriptedBytesAndReportsAFailedSend) {
    const std::vector<uint8_t> bytes = TaggedBytes();
    {
        ScriptedSocket s({ScriptedSocket::Write(bytes)});
        adt::StreamTaggedWriter w(s);
        w.WriteInt(1, 0x01020304);
        w.WriteString(2, "scripted");
        w.WriteTag(3, std::string(600, 'z').data(), 600);
        w.Flush();
        EXPECT_TRUE(s.AllDone());
    }
    {
        ScriptedSocket s({ScriptedSocket::WriteError(10053)});
        adt::StreamTaggedWriter w(s);
        w.WriteInt(1, 7);
        EXPECT_EQ(s.Calls(), 0) << "staged, not yet sent";
        try {
            w.Flush();
            ADD_FAILURE() << "the failed send was not raised";
        } catch (const adt::SocketException& e) {
            EXPECT_EQ(e.Code(), 10053u);
        }
    }
}

}  // namespace
