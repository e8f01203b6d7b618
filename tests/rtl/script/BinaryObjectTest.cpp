/*
 * Drives the binary object mostly as scripts see it: each test runs script text against an object
 * published as bin and compares the returned text, then looks at the bytes and the position from
 * the C++ side. Covered are reads and writes at the position, comparison, Base64 and file access
 * limited to the user's folders. Two further tests use no script and check the host interface and
 * the member list given to reflection.
 */
#include "rtl/script/BinaryObject.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "../../support/ScratchFolders.h"
#include "ScriptRun.h"

namespace kiv {
namespace {

using Bytes = std::vector<uint8_t>;

ComPtr<TScriptBinaryObject> Binary(const Bytes& bytes = {}) { return ComPtr<TScriptBinaryObject>(new TScriptBinaryObject(bytes)); }

// Publishes one object to the scripts under the name bin. It is a member initialised before SetUp
// runs, and each test gets a fresh fixture, so bytes and position do not carry over between tests.
class BinaryObjectScriptTest : public test::ScriptRun {
protected:
    void SetUp() override {
        test::ScriptRun::SetUp();
        Publish("bin", bin.Get());
    }
    ComPtr<TScriptBinaryObject> bin = Binary();
};

TEST_F(BinaryObjectScriptTest, ReadsAndWritesLittleEndianAtThePosition) {
    // A failing script is expected to leave a definite state too, so each case gives the bytes and
    // the position afterwards as well as the result.
    struct Case {
        Bytes before;
        const char* script;
        std::string result;
        Bytes after;
        int32_t pos;
    };
    const std::string outside = "error: Чтение за границами бинарного объекта";
    // The bytes 1, 2, 3, 4 read as 0x04030201, which is 67305985. A failed read does not move:
    // readInt32 on 3 bytes stays at 0. Seeking past the end is allowed, and the next write fills
    // the gap with zeros, so seek(10) and one byte make 11 bytes. Seeking to -1 is accepted too,
    // and only the read or write after it fails. 2147483648 is one more than an int32 holds, so
    // that seek is refused and the position stays 1. writeByte keeps the low 8 bits: 0x1FF is
    // stored as 0xFF.
    const Case cases[] = {
        {{1, 2, 3, 4}, "bin.readInt32()", "67305985", {1, 2, 3, 4}, 4},
        {{1, 2, 3, 4}, "bin.readInt32(), bin.readByte()", outside, {1, 2, 3, 4}, 4},
        {{0xFF, 0xFF, 0xFF, 0xFF}, "bin.readInt32()", "-1", {0xFF, 0xFF, 0xFF, 0xFF}, 4},
        {{0xFF, 0xFF, 0xFF, 0xFF}, "bin.readUInt32()", "4294967295", {0xFF, 0xFF, 0xFF, 0xFF}, 4},
        {{0xFE, 0xFF, 0x80}, "[bin.readInt16(), bin.readByte(), bin.eof]", "-2,128,true", {0xFE, 0xFF, 0x80}, 3},
        {{1, 2, 3}, "bin.readInt32()", outside, {1, 2, 3}, 0},
        {{1, 2, 3}, "bin.seek(-1), bin.readByte()", outside, {1, 2, 3}, -1},
        {{}, "bin.seek(10), bin.writeByte(7), bin.pos", "11", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7}, 11},
        {{}, "bin.writeInt16(-2), bin.size", "2", {0xFE, 0xFF}, 2},
        {{9, 9, 9, 9, 9}, "bin.seek(1), bin.writeInt32(0x01020304), bin.eof", "true", {9, 4, 3, 2, 1}, 5},
        {{}, "bin.writeUInt32(-1), bin.writeByte(0x1FF), bin.size", "5", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 5},
        {{}, "bin.writeSingle(0.1), bin.seek(0), bin.readSingle() == Math.fround(0.1)", "true",
         {0xCD, 0xCC, 0xCC, 0x3D}, 4},
        {{}, "bin.writeDouble(1.5), bin.seek(0), bin.readDouble()", "1.5", {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, 8},
        {{1, 2, 3, 4}, "bin.isBigEndian = true, [bin.isBigEndian, bin.readInt32()]", "true,67305985", {1, 2, 3, 4}, 4},
        {{1, 2}, "bin.seek(-1), bin.writeByte(5)", "error: Запись за границами бинарного объекта", {1, 2}, -1},
        {{1, 2}, "bin.seek(1), bin.seek(2147483648)", "error: Позиция вне границ бинарного объекта", {1, 2}, 1},
        {{1, 2}, "bin.seek(1), bin.clear(), [bin.size, bin.pos, bin.eof]", "0,0,true", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // All cases share one object, so its state is reset each time. The position needs its own
        // reset because replacing the bytes does not move it, and some cases end at -1.
        bin->SetRawData(c.before);
        bin->Seek(0);
        bin->SetIsBigEndian(false);
        EXPECT_EQ(Run(c.script), c.result);
        EXPECT_EQ(bin->GetRawData(), c.after);
        EXPECT_EQ(bin->Pos(), c.pos);
    }
}

TEST_F(BinaryObjectScriptTest, EqualsTakesBinaryObjectsOnly) {
    // The shorter object is a prefix of bin and the other one differs only in its last byte, so
    // neither comparing the common part nor comparing lengths is enough.
    ComPtr<TScriptBinaryObject> same = Binary({1, 2, 3}), shorter = Binary({1, 2}), other = Binary({1, 2, 4});
    Publish("same", same.Get());
    Publish("shorter", shorter.Get());
    Publish("other", other.Get());
    bin->SetRawData(Bytes{1, 2, 3});
    // With no arguments the answer is true, and with several each has to match: same, other gives
    // false. Errors count arguments from 1, and undefined is reported as null.
    const std::pair<const char*, const char*> cases[] = {
        {"bin.equals()", "true"},
        {"bin.equals(same)", "true"},
        {"bin.isEqual(same, bin)", "true"},
        {"bin.equals(shorter)", "false"},
        {"bin.equals(same, other)", "false"},
        {"bin.equals(null)", "error: Argument:1 is null"},
        {"bin.equals(same, undefined)", "error: Argument:2 is null"},
        {"bin.equals(same, 5)", "error: Argument:2 is not a binary object"},
        {"bin.isEqual({})", "error: Argument:1 is not a binary object"},
    };
    for (const auto& [script, result] : cases) {
        SCOPED_TRACE(script);
        EXPECT_EQ(Run(script), result);
    }
}

TEST_F(BinaryObjectScriptTest, Base64HasMimeLinesWithNothingAfterTheLast) {
    // 57 bytes are 19 groups of three and give 19 * 4 = 76 characters, exactly one full MIME line,
    // which must not be followed by a line break.
    bin->SetRawData(Bytes(57, 0xAB));
    const std::string line = Run("bin.toBase64()");
    EXPECT_EQ(line.size(), 76u);
    EXPECT_EQ(line.substr(0, 4), "q6ur");
    bin->SetRawData(Bytes(58, 0xAB));
    // The 58th byte starts a second line: a single 0xAB becomes qw with two padding signs.
    EXPECT_EQ(Run("bin.toBase64()"), line + "\r\nqw==");
    bin->SetRawData(Bytes{});
    EXPECT_EQ(Run("bin.toBase64()"), "");
}

TEST_F(BinaryObjectScriptTest, FilesAreLoadedAndSavedInsideTheUsersFoldersOnly) {
    test::ScratchFolder scratch;
    // The variables are pointed into the scratch folder before the first script runs, so the
    // folders open to scripts are the ones made here and not those of the person running the test.
    setenv("HOME", scratch.Folder("home").c_str(), 1);
    setenv("TMPDIR", scratch.Folder("tmp").c_str(), 1);
    setenv("XDG_CACHE_HOME", scratch.Folder("cache").c_str(), 1);
    scratch.Folder("outside");
    scratch.Write("outside/target", {5, 5});
    // The link lies inside home but leads outside, so checking the path text alone would let it
    // through.
    ASSERT_EQ(::symlink(scratch.Path("outside/target").c_str(), scratch.Path("home/link").c_str()), 0);
    // Opening a FIFO normally waits for the other end, so the object has to refuse it without
    // blocking.
    ASSERT_EQ(::mkfifo(scratch.Path("home/fifo").c_str(), 0600), 0);
    const std::string home = scratch.Path("home/");

    bin->SetRawData(Bytes{1, 2, 3});
    EXPECT_EQ(Run("bin.saveToFile('" + home + "data.bin')"), "true");
    EXPECT_EQ(scratch.Read("home/data.bin"), (Bytes{1, 2, 3}));
    // Different content is set before loading, so the bytes 1, 2, 3 can only come from the file.
    bin->SetRawData(Bytes{9});
    // Spaces around the name are ignored. Loading keeps the position, so after seek(2) the next
    // byte read is the third one, 3.
    EXPECT_EQ(Run("bin.seek(2), bin.loadFromFile(' " + home + "data.bin '), [bin.pos, bin.readByte()]"), "2,3");
    // An empty or missing name is not an error but returns false, and the 3 loaded bytes stay.
    EXPECT_EQ(Run("[bin.loadFromFile(), bin.loadFromFile('  '), bin.saveToFile(''), bin.size]"), "false,false,false,3");

    // Four ways out of the allowed folders or away from regular files: a direct path, a link, a
    // FIFO and a path climbing up with two dots. The error repeats the path as the script gave it.
    for (const std::string& path : {scratch.Path("outside/new"), home + "link", home + "fifo", home + "../outside/new"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Run("bin.saveToFile('" + path + "')"), "error: Доступ к файлу запрещен: " + path);
        EXPECT_EQ(Run("bin.loadFromFile('" + path + "')"), "error: Доступ к файлу запрещен: " + path);
        EXPECT_EQ(bin->GetRawData(), (Bytes{1, 2, 3}));
    }
    EXPECT_FALSE(std::filesystem::exists(scratch.Path("outside/new")));
    EXPECT_EQ(scratch.Read("outside/target"), (Bytes{5, 5}));
    // A missing file in an allowed folder gives a different error from a forbidden one. Only the
    // beginning of the message is compared, and a failed load keeps the old content.
    EXPECT_EQ(Run("bin.loadFromFile('" + home + "none')").rfind("error: Cannot open file", 0), 0u);
    EXPECT_EQ(bin->GetRawData(), (Bytes{1, 2, 3}));
}

TEST(BinaryObjectTest, HostCodeSeesTheContentThroughItsInterface) {
    const uint8_t raw[] = {4, 5, 6};
    ComPtr<TScriptBinaryObject> made(new TScriptBinaryObject(raw, sizeof raw));
    ComPtr<IScriptBinaryObject> face;
    ASSERT_EQ(made->QueryInterface(IScriptBinaryObject::IID, reinterpret_cast<void**>(face.Put())), S_OK);
    EXPECT_EQ(face->GetScriptObject(), static_cast<TJsGcObject*>(made.Get()));
    // Starts at -1 so that a call that does not store the size is noticed.
    int32_t size = -1;
    const uint8_t* data = face->GetData(size);
    ASSERT_EQ(size, 3);
    EXPECT_EQ(Bytes(data, data + size), (Bytes{4, 5, 6}));
    made->Seek(2);
    face->SetRawData(Bytes{});
    // Replacing the content leaves the position alone even when it now lies beyond the end, here 2
    // with no bytes left.
    EXPECT_EQ(made->Pos(), 2);
    data = face->GetData(size);
    // Empty content still yields a usable pointer, so callers have to go by the size and not by
    // null.
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(face->GetRawData().empty());
}

TEST(BinaryObjectTest, ReflectionNamesTheMembersInScriptForm) {
    // Records only members announced with a type name. Those announced with a provider or an
    // object, and bulk fields, are dropped, as are a method's other details, so the list below
    // covers names, types and order alone.
    struct Consumer : TImplements<TInterfacedObject, IReflectionConsumer> {
        std::vector<std::string> seen;
        void AddProperty(const std::string& name, const std::string& type) override { seen.push_back(name + ":" + type); }
        void AddProperty(const std::string&, IReflectionProvider*) override {}
        void AddProperty(const std::string&, QObject*) override {}
        void AddMethod(const std::string& name, const std::string&, const std::string& type) override {
            seen.push_back(name + "():" + type);
        }
        void AddMethod(const std::string&, const std::string&, IReflectionProvider*) override {}
        void AddBulkFields(const TFieldInfo*, int32_t) override {}
        TScriptType GetScriptType() override { return {}; }
    };
    ComPtr<Consumer> consumer(new Consumer);
    TScriptBinaryObject::Reflection(consumer.Get());
    EXPECT_EQ(consumer->seen,
              (std::vector<std::string>{"isBigEndian:Boolean", "eof:Boolean", "size:Integer", "readInt32():Integer",
                                        "readUInt32():Integer", "readInt16():Integer", "readByte():Integer",
                                        "readSingle():Number", "readDouble():Number"}));
}

}  // namespace
}  // namespace kiv
