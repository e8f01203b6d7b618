/*
 * Swaps one sub-folder of the installation for content fetched from the server. Both entry points,
 * DoRenewal and RenewFolder, check the server's version, then let SetFolder read the local version
 * and ApplyRenewal do the work. ApplyRenewal takes a lock, empties the work folders, gets the
 * archive through GetContent, unpacks it aside and exchanges the folders with two moves. The reply
 * is cached in the object until SetFolder changes the folder, and Init must have supplied the
 * session before a request is made.
 */
#include "kiv/update/renewal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <charconv>

#include "kiv/update/UpdateFiles.h"
#include "platform/posix/PosixCalls.h"
#include "platform/text/CodePages.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/tools/network/kivnet.h"

namespace kiv {

namespace {

constexpr size_t kVersionFileLimit = 4096;

std::string Trimmed(const std::string& text) {
    const char* blanks = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The file's text, read as the system reads its own text files: UTF-8 when it is valid UTF-8,
// else code page 1251; empty when the file is missing.
std::string ReadVersionFile(const std::string& path) {
    platform::UniqueFd fd = platform::OpenFile(path.c_str(), O_RDONLY, 0, platform::Links::Follow);
    if (!fd) return {};
    std::string bytes(kVersionFileLimit, '\0');
    const ssize_t n = platform::ReadFull(fd.Get(), bytes.data(), bytes.size());
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    // Without an output buffer the call serves only as a validity test; a negative result means
    // the bytes are not UTF-8.
    if (platform::MultiByteToWide(65001, bytes, nullptr, 0) < 0) bytes = cp1251ToString(bytes);
    return Trimmed(bytes);
}

// Numbers read before a bad part are kept: "v4.12.84" gives 4, 12, 84, while "4.12b.3" gives only
// 4. A trailing full stop leaves an empty part, and a number beyond int32_t fails as well; both
// end in the warning.
void ParseVersion(const std::string& text, std::vector<int32_t>& version) {
    const size_t digit = text.find_first_of("0123456789");
    if (digit == std::string::npos) return;
    size_t start = digit;
    while (true) {
        size_t end = text.find('.', start);
        if (end == std::string::npos) end = text.size();
        const std::string part = text.substr(start, end - start);
        int32_t number = 0;
        const auto [rest, error] = std::from_chars(part.data(), part.data() + part.size(), number);
        if (part.empty() || error != std::errc() || rest != part.data() + part.size()) {
            Put(TLogLevel::WARN, "Cannot parse version string: " + part);
            return;
        }
        version.push_back(number);
        if (end == text.size()) return;
        start = end + 1;
    }
}

// A name that stays one folder below the installation folder.
bool IsPlainFolderName(const std::string& name) {
    // The explicit length 3 keeps the NUL in the set; without it the string would end before it.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

bool ServerSupportsRenewal(IKivoraSession* session) {
    ComPtr<IConnection> connection;
    session->GetConnection(connection.Put());
    TVersionInfo server{};
    if (connection) connection->GetServerVersionInfo(server);
    return CompareVersions(server, kRenewalServerVersion) >= 0;
}

// The renewals of one installation one at a time: an exclusive flock on a file in the work
// folder, held for the whole swap and given up by the kernel when the process ends.
class TRenewalLock {
public:
    explicit TRenewalLock(const std::string& workFolder)
        : fd_(platform::OpenFile((workFolder + "renewal.lock").c_str(), O_RDWR | O_CREAT, 0600)) {
        // LOCK_NB makes a second client fail at once instead of waiting. A lock file that cannot
        // be opened also counts as not held.
        held_ = fd_ && platform::Lock(fd_.Get(), LOCK_EX | LOCK_NB) == 0;
    }
    bool Held() const { return held_; }

private:
    platform::UniqueFd fd_;
    bool held_ = false;
};

}  // namespace

void TRenewal::SetFolder(const std::string& value) {
    if (value == mFolder) return;
    mFolder = Trimmed(value);
    mContent.clear();
    requestExecuted = false;
    version.clear();
    // A name with a path in it is stored but never used to read a file; ApplyRenewal refuses it
    // later.
    if (mFolder.empty() || !IsPlainFolderName(mFolder)) return;
    ParseVersion(ReadVersionFile(GetModulePath() + mFolder + "/version.no"), version);
}

const std::vector<uint8_t>& TRenewal::GetContent() {
    if (requestExecuted || mFolder.empty()) return mContent;
    ComPtr<ISyncExecutor> executor;
    session->CreateSyncExecutor(executor.Put());
    KIV_ASSERT(executor);
    TMemoryTaggedWriter body;
    body.PutAnsi(1, StringToAnsi(mFolder));
    // Version 4.12.84 goes out as three tag 2 entries in that order; without a readable version
    // only the name is sent.
    for (int32_t number : version) body.PutInt(2, number);
    TRequestHeader header;
    header.RequestID = 110;
    header.NodeID = 0;
    header.SessionID = 0;
    ComPtr<IError> error;
    mContent.clear();
    executor->ExecuteBytes(header, body.ToByteArray(), mContent, error.Put());
    CheckError(error);
    // Set only after CheckError, so a request that raised can be repeated, while an empty reply is
    // remembered and not asked for again.
    requestExecuted = true;
    return mContent;
}

bool TRenewal::ApplyRenewal() {
    if (mFolder.empty()) return false;
    if (!IsPlainFolderName(mFolder)) {
        Put(TLogLevel::WARN, "update client: renewal refused for the folder name \"" + mFolder + "\"");
        return false;
    }
    const std::string install = GetModulePath();
    if (!IsFolderSuitableForUpdate(install) || !IsFolderSuitableForUpdate(install + mFolder)) return false;
    const std::string work = install + "AutoUpdate/";
    // Each call makes one level only, so parents come first, and the lock file needs the work
    // folder to exist.
    EnsureWritableFolder(work);
    EnsureWritableFolder(work + "Backup/");
    EnsureWritableFolder(work + "New/");
    EnsureWritableFolder(work + "New/" + mFolder);
    // Taken before the cleanup, which would otherwise delete what another client is just
    // unpacking.
    TRenewalLock lock(work);
    if (!lock.Held()) {
        Put(TLogLevel::WARN, "update client: the folder " + mFolder + " is being renewed by another client");
        return false;
    }
    const std::string backup = CleanupFolderOrCandidate(work + "Backup/", false, work, "Backup", true);
    const std::string fresh = CleanupFolderOrCandidate(work + "New/", true, work, "New", true);
    // This call also fills mContent for the unpacking below; an empty reply ends here with the
    // installed folder untouched.
    if (GetContent().empty()) return false;
    std::vector<std::string> names;
    UnpackNewClient(fresh + mFolder, mContent, names, nullptr);

    struct stat st {};
    // On a first installation there is no old folder, so both the backup and the undo are skipped.
    const bool hadFolder = lstat((install + mFolder).c_str(), &st) == 0;
    std::string error;
    if (hadFolder && !MoveClientFolder(install, backup, mFolder, error, true)) {
        Put(TLogLevel::WARN,
            "update client: the folder " + mFolder + " was not renewed: its backup failed (" + error + ")");
        return false;
    }
    // Between the two moves the installation lacks the folder, so a failure here brings the backup
    // back. The separate undo text keeps the errno of the failed install for the warning.
    if (!MoveClientFolder(fresh, install, mFolder, error, true)) {
        std::string undo;
        if (hadFolder && !MoveClientFolder(backup, install, mFolder, undo, true))
            Put(TLogLevel::ERROR, "update client: the folder " + mFolder + " stays in " + backup + " (" + undo + ")");
        Put(TLogLevel::WARN,
            "update client: the folder " + mFolder + " was not renewed: its install failed (" + error + ")");
        return false;
    }
    return true;
}

bool TRenewal::DoRenewal(const std::string& folder) {
    if (!ServerSupportsRenewal(session.Get())) throw Exception("Сервер не поддерживает расширенное обновление");
    SetFolder(folder);
    return ApplyRenewal();
}

// Works on a new TRenewal each time, so the version is read and the server asked afresh; unlike
// DoRenewal, an old server gives false instead of an exception.
bool RenewFolder(IKivoraSession* session, const std::string& folder) {
    if (!ServerSupportsRenewal(session)) return false;
    TRenewal renewal;
    renewal.Init(session);
    renewal.SetFolder(folder);
    return renewal.ApplyRenewal();
}

}  // namespace kiv
