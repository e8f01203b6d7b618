/*
 * Checks the texts used in error reports, the lookup of a module's exports and the path of the
 * running program. Several of the functions read errno themselves, so the tests set it right
 * before the call. Known codes give fixed Russian messages, while an unknown one such as 9999 has
 * no message and leaves just what surrounds it.
 */
#include "kivnet/adt/core/ErrorTexts.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "kivnet/adt/core/AdtException.h"

namespace {

TEST(ErrorTextsTest, HexForms) {
    struct Case {
        uint32_t value;
        const char* text;
    } cases[] = {{0, "0x00000000"}, {26, "0x0000001a"}, {0xFFFFFFFFu, "0xffffffff"}};
    for (const Case& c : cases) {
        adt::String s;
        adt::FormatHex32(s, c.value);
        EXPECT_STREQ(s.c_str(), c.text);
    }
    // The last byte is written first, as for a little-endian number: 78 56 34 12 gives 0x12345678.
    // With no bytes only the prefix is left, and the pointer may be null.
    const unsigned char bytes[] = {0x78, 0x56, 0x34, 0x12};
    adt::String s;
    adt::FormatHexBytes(s, bytes, 4);
    EXPECT_STREQ(s.c_str(), "0x12345678");
    const unsigned char pair[] = {0x01, 0x02};
    adt::FormatHexBytes(s, pair, 2);
    EXPECT_STREQ(s.c_str(), "0x0201");
    adt::FormatHexBytes(s, nullptr, 0);
    EXPECT_STREQ(s.c_str(), "0x");
}

TEST(ErrorTextsTest, LastErrorCodeAppended) {
    adt::String out;
    errno = 5;
    adt::AppendLastErrorCode(out, "Open");
    EXPECT_STREQ(out.c_str(), "Open, код ошибки = 5 (0x00000005)");
    // With errno at zero no code is added. The output still holds the earlier result, so the call
    // replaces its content rather than adding to it.
    errno = 0;
    adt::AppendLastErrorCode(out, "Open");
    EXPECT_STREQ(out.c_str(), "Open");
}

TEST(ErrorTextsTest, SystemErrorText) {
    adt::String out;
    errno = EACCES;
    adt::SystemErrorText(out, "Open");
    EXPECT_STREQ(out.c_str(), "Open Отказано в доступе. (код ошибки=13, hex=0x0000000d)");
    errno = 9999;
    adt::SystemErrorText(out, "Open");
    EXPECT_STREQ(out.c_str(), "Open (код ошибки=9999, hex=0x0000270f)");
    errno = ENOENT;
    // A null prefix counts as empty, but the blank that separates it from the message stays.
    adt::SystemErrorText(out, nullptr);
    EXPECT_STREQ(out.c_str(), " Не удается найти указанный файл. (код ошибки=2, hex=0x00000002)");

    adt::FormatSystemMessage(out, ECONNREFUSED);
    EXPECT_STREQ(out.c_str(), "Подключение не установлено, т.к. конечный компьютер отверг запрос на подключение.");
    adt::FormatSystemMessage(out, 9999);
    EXPECT_TRUE(out.IsEmpty());
    errno = ETIMEDOUT;
    adt::LastErrorMessage(out);
    EXPECT_STREQ(out.c_str(), "Превышено время ожидания.");
}

TEST(ErrorTextsTest, ExportsOfALoadedModule) {
    // RTLD_NOLOAD finds the library only if it is already loaded, yet still takes a reference,
    // which dlclose gives back.
    void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(libc, nullptr);
    EXPECT_EQ(adt::GetProcAddressOrThrow(libc, "strlen"), dlsym(libc, "strlen"));
    try {
        adt::GetProcAddressOrThrow(libc, "no_such_export_here");
        FAIL();
    } catch (const adt::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("no_such_export_here"), std::string::npos) << e.what();
    }
    dlclose(libc);
}

TEST(ErrorTextsTest, ProgramFileName) {
    char buffer[4096];
    const size_t n = adt::GetProgramFileName(buffer, sizeof buffer);
    EXPECT_EQ(n, std::strlen(buffer));
    const std::string path(buffer);
    EXPECT_EQ(path.front(), '/');
    // The expected name is that of the test binary, so renaming the build target means changing it
    // here.
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "kivnet_adt_core_ErrorTextsTest");

    // Five bytes hold four characters and the closing zero. The result counts what was written,
    // not the full length of the path.
    char small[5];
    EXPECT_EQ(adt::GetProgramFileName(small, sizeof small), 4u);
    EXPECT_EQ(std::string(small), path.substr(0, 4));
}

}  // namespace
