/*
 * Decides whether the server's version block calls for an update and carries the update out under
 * a lock on the installation folder. IsClientUpdateNeeded reads the block through ReadVersionRec
 * and leaves it rewritten for UpdateClient, which sends it back as the body of the request.
 * UpdateClient then stages the new files, backs up the current ones, installs and restarts, either
 * by itself or through the progress window. The silent path records its file moves in lists, from
 * which RollbackUpdate restores the old client after a failure. The lock is one descriptor shared
 * by the whole process.
 */
#include "kiv/login/update_version.h"

#include <fcntl.h>
#include <sys/file.h>

#include <QCryptographicHash>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "kiv/login/AutoUpdateForm.h"
#include "kiv/login/ClientVersion.h"
#include "kiv/login/LoginConnect.h"
#include "kiv/startup/ClientLauncher.h"
#include "kiv/startup/KivStandalone.h"
#include "kiv/startup/cvar.h"
#include "kiv/update/ClientCommandLine.h"
#include "kiv/update/MirrorDownload.h"
#include "kiv/update/UpdateFiles.h"
#include "kiv/update/UpdateSignature.h"
#include "platform/posix/PosixCalls.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/files/PathUtils.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/tools/network/kivnet.h"

namespace kiv {

namespace {

constexpr uint32_t kUpdateRequest = 69;

// The one update lock of the process.
platform::UniqueFd& HeldLock() {
    static platform::UniqueFd fd;
    return fd;
}

std::string VersionText(const TVersionInfo& v) {
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.release);
}

// The build number is left out, because the server's block carries only major, minor and release.
bool SameRelease(const TVersionInfo& a, const TVersionInfo& b) {
    return a.major == b.major && a.minor == b.minor && a.release == b.release;
}

// Items 2 and 3 belong to the entry opened by the last item 1: 1=2, 2=5, 3=1, 1=3 gives 2.5.1 and
// a second entry with major 3. Before the first item 1 the list is empty and back() would be
// undefined, hence the checks.
void ReadBadVersions(const std::vector<uint8_t>& nested, std::vector<TVersionInfo>& list) {
    TMemoryTaggedReader reader(nested.data(), nested.size());
    while (TBinTag tag = reader.NextTag()) {
        if (tag == 1) {
            list.emplace_back();
            list.back().major = reader.GetInt();
        } else if (tag == 2 && !list.empty()) {
            list.back().minor = reader.GetInt();
        } else if (tag == 3 && !list.empty()) {
            list.back().release = reader.GetInt();
        }
    }
}

// Folders come with or without the final slash; "/opt/app" and "/opt/app/" both give "/opt/app/",
// so names can be appended directly.
std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// Releases the lock whatever leaves the update.
struct TLockRelease {
    ~TLockRelease() { ReleaseUpdateMutex(); }
};

}  // namespace

// Collects the rewrite in a separate writer while reading and assigns it only after the last item.
// That is why data and rewrite may be the same vector, as IsClientUpdateNeeded passes them. The
// result tells whether the block said anything of use, not whether it offers a newer version.
bool ReadVersionRec(const std::vector<uint8_t>& data, TVersionRec& rec, std::vector<uint8_t>* rewrite,
                    std::string* description, TVersionTags tags) {
    rec = {};
    bool answer = false;
    TMemoryTaggedWriter out;
    TMemoryTaggedReader reader(data.data(), data.size());
    while (TBinTag tag = reader.NextTag()) {
        // Tested before the filter, so item 6 counts whatever tags are asked for. rec keeps what
        // was read up to here.
        if (tag == 6) return true;
        // Items that were not asked for never set the answer, even 1, 4 and 7.
        if (!tags.Has(tag)) {
            if ((tag >= 1 && tag <= 5) || tag == 8) out.PutBytes(tag, reader.GetBytes());
            continue;
        }
        switch (tag) {
            case 1:
                rec.info.major = reader.GetInt();
                out.PutInt(tag, rec.info.major);
                answer = true;
                break;
            case 2:
                rec.info.minor = reader.GetInt();
                out.PutInt(tag, rec.info.minor);
                break;
            case 3:
                rec.info.release = reader.GetInt();
                out.PutInt(tag, rec.info.release);
                break;
            case 4:
                rec.fileSize = reader.GetInt();
                out.PutInt(tag, rec.fileSize);
                answer = true;
                break;
            // Not written to out, so the list of bad versions is missing from the block that later
            // goes back with the request.
            case 7:
                ReadBadVersions(reader.GetBytes(), rec.badVersionList);
                answer = true;
                break;
            case 9:
                // A description that was decoded for the caller has to be encoded again for the
                // rewrite; otherwise the bytes pass through undecoded.
                if (description) {
                    *description = reader.GetString();
                    if (rewrite) out.PutAnsi(tag, StringToAnsi(*description));
                } else {
                    out.PutBytes(tag, reader.GetBytes());
                }
                break;
            case 10:
                rec.signature = reader.GetBytes();
                out.PutBytes(tag, rec.signature);
                break;
            case 5:
            case 8: out.PutBytes(tag, reader.GetBytes()); break;
            default: break;  // NextTag skips what is left of it
        }
    }
    if (rewrite) *rewrite = out.ToByteArray();
    return answer;
}

// Since 4 and 7 are filtered out, the result is true only when item 1 or 6 was met. The
// description is emptied first, so a block without item 9 leaves no old text behind.
bool ReadNewVersionInfo(const std::vector<uint8_t>& block, TVersionInfo& info, std::string* description) {
    TVersionRec rec;
    if (description) description->clear();
    const bool answer = ReadVersionRec(block, rec, nullptr, description, {1, 2, 3, 9});
    info = rec.info;
    return answer;
}

bool IsClientUpdateNeeded(IConnection* connection, std::vector<uint8_t>& block) {
    return IsClientUpdateNeeded(connection, block, GetModulePath());
}

// The local reasons to refuse come first, and block is untouched when one of them applies. After
// that it holds the server's answer.
bool IsClientUpdateNeeded(IConnection* connection, std::vector<uint8_t>& block, const std::string& installFolder) {
    if (AnotherClientRunning()) {
        Put(TLogLevel::INFO, "update client: running another client, the update will not be executed");
        return false;
    }
    if (application.auto_update.int_val == 0) {
        Put(TLogLevel::INFO, "update client: auto update client is disabled, the update will not be executed");
        return false;
    }
    if (!IsFolderSuitableForUpdate(installFolder)) {
        Put(TLogLevel::INFO, "update client: folder \"" + installFolder +
                                 "\"  is not suitable for client updates, the update will not be executed");
        return false;
    }
    block.clear();
    connection->GetClientVersionInfo(block);
    TVersionRec rec;
    try {
        ReadVersionRec(block, rec, &block, nullptr);
    } catch (const std::exception& e) {
        // A block the server spoilt offers nothing; the login goes on with this client.
        Put(TLogLevel::WARN, std::string("update client: the client-version block cannot be read: ") + e.what());
        return false;
    }
    // Major 0 is what remains when no item 1 was read, which includes a block that starts with
    // item 6.
    if (rec.info.major == 0) {
        Put(TLogLevel::INFO, "update client: server does not contain updates, the update will not be executed");
        return false;
    }
    // Checked before the versions are compared: a client marked bad is replaced even when the
    // offered version is older than its own.
    for (const TVersionInfo& bad : rec.badVersionList) {
        if (SameRelease(bad, OwnClientVersion())) {
            Put(TLogLevel::INFO, "update client: the version " + VersionText(OwnClientVersion()) +
                                     " is marked bad, update will be made");
            return true;
        }
    }
    if (CompareVersions(OwnClientVersion(), rec.info) >= 0) return false;
    Put(TLogLevel::INFO, "update client: new version " + VersionText(rec.info) + " is available, update will be made");
    return true;
}

// Upper case and forward slashes make different spellings share one lock: "C:\App" and "c:/app"
// both hash as "C:/APP". The hash also turns a path of any length into a valid file name.
std::string UpdateLockFile(const std::string& folder) {
    const QByteArray name = QString::fromStdString(folder).toUpper().replace('\\', '/').toUtf8();
    const QByteArray md5 = QCryptographicHash::hash(name, QCryptographicHash::Md5).toHex();
    return RuntimeFolder() + "/update-" + md5.toStdString() + ".lock";
}

bool AcquireUpdateMutex(const std::string& folder) {
    KIV_ASSERT(!HeldLock());
    const std::string file = UpdateLockFile(folder);
    platform::UniqueFd fd = platform::OpenFile(file.c_str(), O_RDWR | O_CREAT, 0600);
    // LOCK_NB makes a lock held elsewhere fail at once instead of waiting. On failure the local
    // descriptor closes and HeldLock stays empty; a file that cannot be opened gives false as
    // well. The lock counts, not the file, which may stay behind.
    if (!fd || platform::Lock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return false;
    HeldLock() = std::move(fd);
    return true;
}

void ReleaseUpdateMutex() { HeldLock() = platform::UniqueFd(); }

void EnterUpdateLock(const std::string& folder) {
    if (AcquireUpdateMutex(folder)) return;
    Put(TLogLevel::INFO, "Попытка запуска клиента во время его обновления.");
    std::exit(EXIT_SUCCESS);
}

void CheckFolderNotUpdating(const std::string& folder) {
    EnterUpdateLock(folder);
    ReleaseUpdateMutex();
}

void CheckClientNotUpdating() { CheckFolderNotUpdating(GetModulePath()); }

// A reply that starts with the tagged-data signature is a redirect block; anything else is the
// archive itself. If item 10 occurs more than once, the last one wins.
std::vector<uint8_t> RedirectSignature(const std::vector<uint8_t>& reply, const std::vector<uint8_t>& blockSignature) {
    if (!TTaggedReader::ContainsSignature(reply)) return blockSignature;
    std::vector<uint8_t> signature = blockSignature;
    TMemoryTaggedReader reader(reply.data(), reply.size());
    while (TBinTag tag = reader.NextTag())
        if (tag == 10) signature = reader.GetBytes();
    return signature;
}

// A size of 0 or less skips only the size check, and testing it first keeps a negative number from
// turning into a huge size_t. The signature is checked in every case.
void CheckUpdateArchive(const std::vector<uint8_t>& archive, const TVersionRec& rec,
                        const std::vector<uint8_t>& signature, const std::string& installFolder) {
    if (rec.fileSize > 0 && archive.size() != static_cast<size_t>(rec.fileSize)) {
        Put(TLogLevel::ERROR, "update client: archive size check failed: " + std::to_string(archive.size()) +
                                  " bytes instead of " + std::to_string(rec.fileSize));
        throw Exception("Размер архива обновления не совпадает с объявленным сервером");
    }
    if (!VerifyUpdateSignature(archive, signature, WithSlash(installFolder) + kUpdateKeyFileName)) {
        Put(TLogLevel::ERROR, "update client: signature check failed");
        throw Exception("Подпись архива обновления не подтверждена");
    }
}

// Prepares the folders under AutoUpdate, then fetches and installs, silently here or through the
// form. Both paths meet at restart: false returns to the caller, true starts the new client and
// ends the process. The lock is held from before the folders are touched until just before that
// start, and TLockRelease frees it on an early return or an exception.
void UpdateClient(IKivoraSession* session, const std::vector<uint8_t>& block, const platform::SecretString& password,
                  bool silent, const TUpdateClientSeams& seams) {
    if (IsNonInteractiveMode()) silent = true;
    const std::string root = WithSlash(seams.installFolder.empty() ? GetModulePath() : seams.installFolder);
    EnterUpdateLock(root);
    bool restart = false;
    {
        TLockRelease release;
        Put(TLogLevel::INFO, "update client: begin");
        CleanupFolder(GetTempKivCachePath(), true);
        TVersionRec rec;
        ReadVersionRec(block, rec, nullptr, nullptr);

        const std::string work = root + "AutoUpdate/";
        const std::string fresh = work + "New/";
        char staging[64];
        std::snprintf(staging, sizeof staging, "%d-%d-%d/", rec.info.major, rec.info.minor, rec.info.release);
        // Parents are made before their children. Version 2.5.1 is staged in
        // AutoUpdate/New/2-5-1/.
        EnsureWritableFolder(work);
        EnsureWritableFolder(work + "Backup/");
        EnsureWritableFolder(fresh);
        EnsureWritableFolder(fresh + staging);
        // The returned paths, not the ones asked for, are used from here on.
        const std::string backup = CleanupFolderOrCandidate(work + "Backup/", false, work, "Backup", false);
        const std::string target = CleanupFolderOrCandidate(fresh + staging, true, work, "New", false);

        Put(TLogLevel::INFO, "update client: sending request");
        TMemoryTaggedWriter body = TMemoryTaggedWriter::FromExistingTaggedData(block);
        body.PutEmpty(8);
        const std::vector<uint8_t> bytes = body.ToByteArray();
        TRequestHeader header;
        header.RequestID = kUpdateRequest;
        header.NodeID = 0;
        header.SessionID = -1;

        if (silent) {
            // Declared outside the try so that the handler can see which moves were made.
            TFileOperationList backupList, installList;
            try {
                ComPtr<ISyncExecutor> executor;
                session->CreateSyncExecutor(executor.Put());
                KIV_ASSERT(executor);
                std::vector<uint8_t> archive;
                ComPtr<IError> error;
                executor->ExecuteBytes(header, bytes, archive, error.Put());
                CheckError(error);
                // Must be read before the swap below, which replaces the redirect block with the
                // downloaded archive.
                const std::vector<uint8_t> signature = RedirectSignature(archive, rec.signature);
                if (TTaggedReader::ContainsSignature(archive)) {
                    std::vector<uint8_t> downloaded;
                    DownloadFromMirror(archive, {}, downloaded);
                    // No client file has been moved yet, so there is nothing to undo.
                    if (downloaded.empty()) return;
                    archive.swap(downloaded);
                }
                // Comes before the unpack, so an archive that fails the check never reaches the
                // staging folder.
                CheckUpdateArchive(archive, rec, signature, root);
                Put(TLogLevel::INFO, "update client: unpack new client");
                std::vector<std::string> names;
                UnpackNewClient(target, archive, names, nullptr);
                Put(TLogLevel::INFO, "update client: backup current client");
                // The current files move away before the new ones move in, and each step fills its
                // own list. names, filled by the unpack, limits the install to what the archive
                // contained.
                MoveClientFilesGuarded(root, backup, ClientBackupFiles, backupList, nullptr, silent);
                DeleteObsoleteClientFiles(root);
                Put(TLogLevel::INFO, "update client: install new client");
                MoveClientFilesGuarded(target, root, names, installList, nullptr, silent);
            } catch (const std::exception& e) {
                Put(TLogLevel::INFO, std::string("update client error: ") + e.what());
                // RollbackUpdate catches the exceptions of its own steps, so the throw below
                // passes on the original error.
                RollbackUpdate(installList, backupList);
                throw;
            }
            // Without a user the new files are in place, but this process goes on and the caller
            // decides what follows.
            restart = !IsNonInteractiveMode();
        } else {
            ComPtr<IAsyncExecutor> executor;
            session->CreateAsyncExecutor(executor.Put());
            KIV_ASSERT(executor);
            TAutoUpdateFrm form;
            // The form gets its paths and the executor before the request starts, so it is ready
            // when answers arrive.
            form.Init(executor.Get(), rec.fileSize, root, backup, target, rec);
            executor->Start(header, bytes.data(), static_cast<int32_t>(bytes.size()));
            Put(TLogLevel::INFO, "update client: show progress form");
            const int result = seams.showModal ? seams.showModal(form) : form.exec();
            restart = result == TAutoUpdateFrm::mrOk;
        }
        if (!restart) return;
        Put(TLogLevel::INFO, "update client: restarting");
        ComPtr<IConnection> connection;
        session->GetConnection(connection.Put());
        TClientCommandLine line = BuildUpdateRestartCommandLine(connection.Get());
        // Keeps the program's file name but takes it from the updated folder: "/old/client"
        // becomes root + "client".
        line.program = root + std::filesystem::path(line.program).filename().string();
        // The new client may check this lock as it starts and would end at once if it were still
        // held. std::exit does not run the destructor of release, so the lock is given up by hand;
        // a second release does no harm.
        ReleaseUpdateMutex();
        std::string secret(password.View());
        int code = EXIT_SUCCESS;
        try {
            if (seams.startClient)
                seams.startClient(line, secret);
            else
                StartClientWithPasswordPipe(line.program, line.arguments, secret);
        } catch (const std::exception& e) {
            Put(TLogLevel::INFO, std::string("update client CreateProcess error: ") + e.what());
            code = EXIT_FAILURE;
        }
        if (seams.exitProcess)
            seams.exitProcess(code);
        else
            std::exit(code);
    }
}

// The order matters: the installed files have to leave their places before the old ones can
// return. Each list has its own try, so a failure in the first does not keep the second from being
// undone.
void RollbackUpdate(const TFileOperationList& installList, const TFileOperationList& backupList) {
    const auto undo = [](const char* line, const TFileOperationList& list) {
        Put(TLogLevel::INFO, line);
        try {
            RollbackFileOperations(list);
        } catch (const std::exception& e) {
            Put(TLogLevel::ERROR, std::string("update client: undo failed: ") + e.what());
        }
    };
    undo("update client: undo install new client", installList);
    undo("update client: undo backup current client", backupList);
}

void ShowUpdateError(const std::string& message) {
    AppUi::AlertError("Обновление клиента было прервано в результате ошибки:\r\"" + message + "\".");
}

}  // namespace kiv
