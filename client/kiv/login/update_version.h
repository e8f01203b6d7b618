// The client's self-update from the server it logs in to: the decision over the client-version
// block the connection was given at login, the update lock of an installation, and the update
// itself (request 69, the archive or a mirror redirect, its signature checked, the unpack, the
// backup and the install, the restart into the new client), silent or in the progress window.
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "kiv/login/FavRefProps.h"
#include "kiv/update/UpdateFiles.h"
#include "platform/secret/SecretString.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kiv {

struct TClientCommandLine;
class TAutoUpdateFrm;

// A decoded client-version block.
struct TVersionRec {
    TVersionInfo info{};                       // the offered version; the build stays 0
    std::vector<TVersionInfo> badVersionList;  // versions the server marks as bad
    int32_t fileSize = 0;                      // the archive's size, 0 when not announced
    std::vector<uint8_t> signature;            // the archive's Ed25519 signature (item 10)
};

// Tag numbers 0..31 as a set; the empty set stands for all tags.
class TVersionTags {
public:
    TVersionTags() = default;
    TVersionTags(std::initializer_list<int> tags) {
        for (int t : tags) bits_ |= 1u << t;
    }
    bool All() const { return bits_ == 0; }
    bool Has(uint32_t tag) const { return All() || (tag < 32 && (bits_ >> tag) & 1u); }

private:
    uint32_t bits_ = 0;
};

// Reads the block into rec (cleared first). Item 6 ends the reading at once: true, no rewrite.
// A tag outside tags is only copied to the rewrite when it is 1 to 5 or 8. Otherwise 1 to 4 are
// read and written back as integers, 7 (the bad versions: 1 starts an entry, 2 and 3 complete it)
// is read and dropped, 9 goes into description when one is asked (and then into the rewrite as an
// 8-bit text) or is copied, 10 is read and kept, 5 and 8 are copied, the rest is dropped. With
// rewrite, the block is replaced by the rewritten bytes. True when 1, 4, 6 or 7 was met.
bool ReadVersionRec(const std::vector<uint8_t>& data, TVersionRec& rec, std::vector<uint8_t>* rewrite,
                    std::string* description, TVersionTags tags = {});
// ReadVersionRec over items 1, 2, 3 and 9: the offered version and its description (may be nil).
bool ReadNewVersionInfo(const std::vector<uint8_t>& block, TVersionInfo& info, std::string* description);

// Whether the installation folder is updated from the connection's client-version block, which
// block receives as the decision rewrote it. Each refusal and the reason of an update are logged.
bool IsClientUpdateNeeded(IConnection* connection, std::vector<uint8_t>& block);
bool IsClientUpdateNeeded(IConnection* connection, std::vector<uint8_t>& block, const std::string& installFolder);

// The update lock of an installation folder: an exclusive flock on a file of the user's runtime
// folder named by the MD5 of the folder's upper-case path, released by the kernel when the process
// ends. One per process (asserted); false when another process holds it.
bool AcquireUpdateMutex(const std::string& folder);
void ReleaseUpdateMutex();
// Acquires the lock, or logs "Попытка запуска клиента во время его обновления." and ends the
// process normally.
void EnterUpdateLock(const std::string& folder);
// Enters the lock and gives it up at once.
void CheckFolderNotUpdating(const std::string& folder);
// CheckFolderNotUpdating on the installation folder: a start while an update runs ends there.
void CheckClientNotUpdating();
// The lock file of a folder (for the tests and the log).
std::string UpdateLockFile(const std::string& folder);

// What the update takes of the process; tests replace each. An empty member is the real one.
struct TUpdateClientSeams {
    std::string installFolder;  // empty: the program's folder
    // Starts the new client; its process id, or raises with the system's reason.
    std::function<int(const TClientCommandLine& line, std::string& password)> startClient;
    // Ends the process with the code (never returns in the real one).
    std::function<void(int code)> exitProcess;
    // Shows the progress window modally; its modal result.
    std::function<int(TAutoUpdateFrm& form)> showModal;
};

// Runs the update of block. After the new client started the process ends with 0 (1 when it
// could not be started). Returns when nothing was installed or, silent, after the install. Raises
// on a failure of the silent path and on one before the window opens; every move made is undone.
void UpdateClient(IKivoraSession* session, const std::vector<uint8_t>& block, const platform::SecretString& password,
                  bool silent, const TUpdateClientSeams& seams = {});

// The archive as it may be installed: the size announced (when it was) and the Ed25519 signature
// against the installation's public key. Logs "update client: signature check failed" and raises
// when the signature is missing or wrong; raises when the size differs.
void CheckUpdateArchive(const std::vector<uint8_t>& archive, const TVersionRec& rec,
                        const std::vector<uint8_t>& signature, const std::string& installFolder);
// The signature an answer carries: item 10 of a redirect block, else the block's own.
std::vector<uint8_t> RedirectSignature(const std::vector<uint8_t>& reply, const std::vector<uint8_t>& blockSignature);

// Undoes the install moves, then the backup moves, each announced in the log; a move that cannot
// be undone is logged and the others are still tried.
void RollbackUpdate(const TFileOperationList& installList, const TFileOperationList& backupList);

// "Обновление клиента было прервано в результате ошибки:", a line break and the message in
// double quotes with a full stop, in an error box.
void ShowUpdateError(const std::string& message);

}  // namespace kiv
