// The silent self-update against kva on an installation of the test's own: the files swapped and
// the old ones kept in "Backup", through the archive or a redirect to two mirror folders (one
// missing); an archive signed by another key and one of another size than offered leave the
// installation as it was.
#include "UpdateClientKvaFixture.h"

namespace kiv {
namespace {

using test::UpdateClientKva;
using Bytes = std::vector<uint8_t>;

TEST_F(UpdateClientKva, TheSilentUpdateSwapsTheFilesAndKeepsTheOldOnes) {
    const Bytes block = Offer(*direct_);
    UpdateClient(session_.Get(), block, password_, true, seams_);
    ExpectNewInstallation();
    EXPECT_TRUE(AcquireUpdateMutex(install_));  // given up at the end
    ReleaseUpdateMutex();
    const std::string log = LogText();
    for (const char* line :
         {"update client: begin", "update client: sending request", "update client: unpack new client",
          "update client: backup current client", "update client: install new client"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(UpdateClientKva, ARedirectIsReadFromTheMirrorThatIsThere) {
    const Bytes block = Offer(*mirrored_);
    SetMirrorChooser([](size_t) { return size_t{0}; });  // the missing one first
    UpdateClient(session_.Get(), block, password_, true, seams_);
    ExpectNewInstallation();
    const std::string log = LogText();
    EXPECT_NE(log.find("update client: download from mirror: " + offers_->dir + "/missing/kiv.zip"), std::string::npos);
    EXPECT_NE(log.find("update client: download from mirror: " + offers_->dir + "/mirror/kiv.zip"), std::string::npos);
}

TEST_F(UpdateClientKva, RefusedArchivesLeaveTheInstallationAsItWas) {
    {
        const Bytes block = Offer(*stranger_);
        EXPECT_THROW(UpdateClient(session_.Get(), block, password_, true, seams_), Exception);
        ExpectOldInstallation();
        EXPECT_NE(LogText().find("update client: signature check failed"), std::string::npos);
    }
    {
        // The size the block announces is not the archive's.
        Bytes block = Offer(*direct_);
        TVersionRec rec;
        ReadVersionRec(block, rec, nullptr, nullptr);
        TMemoryTaggedWriter w;
        w.PutInt(1, rec.info.major);
        w.PutInt(2, rec.info.minor);
        w.PutInt(3, rec.info.release);
        w.PutInt(4, rec.fileSize + 1);
        w.PutBytes(10, rec.signature);
        EXPECT_THROW(UpdateClient(session_.Get(), w.ToByteArray(), password_, true, seams_), Exception);
        ExpectOldInstallation();
    }
    EXPECT_TRUE(started_.empty());
}

}  // namespace
}  // namespace kiv
