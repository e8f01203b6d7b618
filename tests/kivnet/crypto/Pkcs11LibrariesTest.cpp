#include "kivnet/crypto/Pkcs11Libraries.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/SoftHsmTokens.h"

namespace kivnet {
namespace {

// SoftHSM2's function list with C_FindObjects counted: how often and with what room.
CK_FUNCTION_LIST* g_softHsm = nullptr;
std::vector<CK_ULONG> g_findRoom;

CK_RV CountedFindObjects(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE* handles, CK_ULONG room, CK_ULONG* found) {
    g_findRoom.push_back(room);
    return g_softHsm->C_FindObjects(session, handles, room, found);
}

class Pkcs11LibrariesTest : public ::testing::Test {
protected:
    void SetUp() override {
        labels_ = tokens_.MakeTokens(1);
        ASSERT_EQ(labels_.size(), 1u);
        ASSERT_TRUE(folder_.SelfSigned("rsa", "/CN=rsa"));
        module_ = dlopen(kivtest::kSoftHsmModule, RTLD_NOW | RTLD_LOCAL);
        ASSERT_TRUE(module_);
        auto get = reinterpret_cast<CK_RV (*)(CK_FUNCTION_LIST**)>(dlsym(module_, "C_GetFunctionList"));
        ASSERT_EQ(get(&g_softHsm), CKR_OK);
        counted_ = *g_softHsm;
        counted_.C_FindObjects = &CountedFindObjects;
    }
    void TearDown() override {
        if (session_) counted_.C_CloseSession(session_);
        if (initialized_) counted_.C_Finalize(nullptr);
        if (module_) dlclose(module_);
    }
    void OpenSession() {
        ASSERT_EQ(counted_.C_Initialize(nullptr), CKR_OK);
        initialized_ = true;
        CK_SLOT_ID slots[2] = {};
        CK_ULONG count = 2;
        ASSERT_EQ(counted_.C_GetSlotList(CK_TRUE, slots, &count), CKR_OK);
        ASSERT_EQ(counted_.C_OpenSession(slots[0], CKF_SERIAL_SESSION, nullptr, nullptr, &session_), CKR_OK);
    }
    int FindById(const char* id, std::vector<CK_OBJECT_HANDLE>& handles) {
        CK_OBJECT_CLASS certificate = CKO_CERTIFICATE;
        CK_ATTRIBUTE search[] = {{CKA_CLASS, &certificate, sizeof certificate},
                                 {CKA_ID, const_cast<char*>(id), std::strlen(id)}};
        g_findRoom.clear();
        return Pkcs11FindObjects(&counted_, session_, search, 2, handles);
    }

    kivtest::OpenSslFolder folder_;
    kivtest::SoftHsmTokens tokens_{folder_};
    std::vector<std::string> labels_;
    void* module_ = nullptr;
    CK_FUNCTION_LIST counted_{};
    bool initialized_ = false;
    CK_SESSION_HANDLE session_ = 0;
};

TEST_F(Pkcs11LibrariesTest, FindObjectsGrowsItsRoomWhileFull) {
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(tokens_.Write(labels_[0], "rsa.der", "cert", "08"));
    ASSERT_TRUE(tokens_.Write(labels_[0], "rsa.der", "cert", "09"));
    OpenSession();
    std::vector<CK_OBJECT_HANDLE> handles{42};
    EXPECT_EQ(FindById("\x08", handles), 0);
    EXPECT_EQ(handles.size(), 8u);
    EXPECT_EQ(g_findRoom, (std::vector<CK_ULONG>{8, 8})) << "a second call with room for 8 more";
    EXPECT_EQ(FindById("\x09", handles), 0);
    EXPECT_EQ(handles.size(), 1u);
    EXPECT_EQ(g_findRoom, (std::vector<CK_ULONG>{8}));
    EXPECT_EQ(FindById("\x07", handles), 0);
    EXPECT_TRUE(handles.empty());
    // The search cannot start in a session that is not there: no C_FindObjects, no handles.
    const CK_SESSION_HANDLE open = session_;
    session_ = open + 1000;
    handles.assign(3, 1);
    EXPECT_EQ(FindById("\x08", handles), 1);
    EXPECT_EQ(handles.size(), 3u);
    EXPECT_TRUE(g_findRoom.empty());
    session_ = open;
}

TEST_F(Pkcs11LibrariesTest, LibraryFilesComeFromTheSettingsElseTheMakersDefaults) {
    EXPECT_EQ(Pkcs11LibraryFile(0), "/usr/lib/librtpkcs11ecp.so");
    EXPECT_EQ(Pkcs11LibraryFile(1), "/usr/lib/libjcPKCS11-2.so");
    kivtest::SoftHsmTokens::UseLibrary(1, "/opt/token/lib.so");
    EXPECT_EQ(Pkcs11LibraryFile(0), "/usr/lib/librtpkcs11ecp.so");
    EXPECT_EQ(Pkcs11LibraryFile(1), "/opt/token/lib.so");
    EXPECT_STREQ(Pkcs11TokenLibraries[0].extendedListName, "C_EX_GetFunctionListExtended");
    EXPECT_STREQ(Pkcs11TokenLibraries[1].extendedListName, "JC_GetFunctionList");
}

}  // namespace
}  // namespace kivnet
