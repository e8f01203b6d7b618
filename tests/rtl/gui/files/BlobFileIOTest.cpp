// A download's reply parts from a scripted server: data that would land outside the announced file,
// a total no disk could hold, and the file the valid parts make.
#include "rtl/gui/files/BlobFileIO.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../tools/CountedDouble.h"
#include "../../tools/QtApplication.h"
#include "ScriptedTransfer.h"
#include "rtl/intf/net/Streams_intf.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {
namespace {

// Registered while statics are initialised, before the tests run. GoogleTest owns the environment,
// and the variable exists only to make that call.
[[maybe_unused]] auto* const qtApplication =
    ::testing::AddGlobalTestEnvironment(new test::QtApplication<QCoreApplication>);

std::vector<uint8_t> Total(int64_t total) {
    TMemoryTaggedWriter w;
    w.PutInt64(1, total);
    return w.ToByteArray();
}
// Writes the offset under tag 7 and the bytes under tag 10. Without the offset the part does not
// say where its bytes belong, which must be refused.
std::vector<uint8_t> Data(int64_t offset, const std::string& data, bool withOffset = true) {
    TMemoryTaggedWriter w;
    if (withOffset) w.PutInt64(7, offset);
    w.PutRaw(10, data.data(), data.size());
    return w.ToByteArray();
}

struct Case {
    const char* name;
    std::vector<std::vector<uint8_t>> parts;
    bool fails;
    std::string content;  // of the ".!download" file after a failure, of the target after success
};

TEST(BlobFileDownloadFaults, ServerDataNeverWritesOutsideTheAnnouncedFile) {
    // With a total of 5, "abc" at 0 and "de" at 3 fill the file exactly, while "xyz" at 3 would
    // end at 6. The total of 2000 exceeds the 1000 bytes of free space reported below.
    const std::vector<Case> cases = {
        {"valid", {Total(5), Data(0, "abc"), Data(3, "de")}, false, "abcde"},
        {"data without its offset", {Total(5), Data(0, "abc"), Data(0, "xx", false)}, true, "abc"},
        {"offset past the total", {Total(5), Data(6, "x")}, true, ""},
        {"data past the total", {Total(5), Data(3, "xyz")}, true, ""},
        {"data before the total", {Data(0, "abc")}, true, ""},
        {"a total of 2^62", {Total(int64_t(1) << 62), Data(0, "abc")}, true, ""},
        {"a total above the free space", {Total(2000), Data(0, "abc")}, true, ""},
        {"no total at all", {}, true, ""},
        {"an empty field", {Total(0)}, false, ""},
    };
    // The process id keeps runs going on at the same time out of each other's folder.
    const std::string folder = std::filesystem::temp_directory_path() / ("kiv-blob-faults-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    for (const Case& c : cases) {
        ComPtr<test::ScriptedSession> session(new test::ScriptedSession);
        session->executor->parts = c.parts;
        TBlobFileIOEnvironment env;
        env.session = [&] { return ComPtr<IKivoraSession>(session); };
        env.freeSpace = [](int) { return int64_t(1000); };
        SetBlobFileIOEnvironment(env);
        const std::string target = folder + "/" + c.name;
        ComPtr<test::ScriptedRow> row(new test::ScriptedRow);
        std::string message;
        try {
            // A failure is expected to throw, so the message decides the outcome: if a bad reply
            // were accepted, it would stay empty and the check below would fail.
            EXPECT_TRUE(SaveBlobFileToFile(target, row.Get(), 101, 9, 0)) << c.name;
        } catch (const Exception& e) {
            message = e.Message();
        }
        EXPECT_EQ(session->executor->started, 522u) << c.name;
        if (c.fails) {
            EXPECT_EQ(message, "Неверный ответ сервера при загрузке файла") << c.name;
            EXPECT_FALSE(std::filesystem::exists(target)) << c.name;
            // A file that cannot be opened reads as empty, so "" covers both an empty download
            // file and none. In the second case the "abc" accepted before the bad part stays.
            std::ifstream in(target + ".!download", std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.content) << c.name;
        } else {
            EXPECT_EQ(message, "") << c.name;
            std::ifstream in(target, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.content) << c.name;
        }
    }
    // The last environment refers to a session that ended with its round, so it is replaced before
    // anything else can use it.
    SetBlobFileIOEnvironment({});
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kiv
