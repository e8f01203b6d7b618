// The renewal of one sub-folder of the installation from content the server holds (the spelling
// dictionaries, for example): the folder's "version.no" and name go to the server with request
// 110, and a ZIP archive in the reply replaces the folder, the old one kept in the update's
// backup folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/ComBase.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kiv {

// The oldest server that answers request 110.
inline constexpr TVersionInfo kRenewalServerVersion{4, 12, 84, 0};

class TRenewal {
public:
    void Init(IKivoraSession* value) { session = ComPtr<IKivoraSession>(value); }

    // A value equal to the current folder changes nothing. Otherwise the trimmed value is kept, the
    // content, the request flag and the version are forgotten, and the folder's "version.no" is
    // read: text up to the first digit skipped, then numbers separated by full stops; a part that
    // is no number writes "Cannot parse version string: " + part at WARN and ends the reading.
    void SetFolder(const std::string& value);
    const std::string& Folder() const { return mFolder; }
    const std::vector<int32_t>& Version() const { return version; }

    // The server's reply to request 110 (tag 1 the folder in code page 1251, tag 2 per version
    // number), asked at most once; empty without a folder. A server error raises.
    const std::vector<uint8_t>& GetContent();

    // Replaces the folder with the unpacked content. False when the folder is no plain name, the
    // installation or the folder is not suitable for updates, another client renews in this
    // installation, the reply is empty, or a move fails (the old folder is then put back). The
    // folders that cannot be prepared raise.
    bool ApplyRenewal();
    // Raises "Сервер не поддерживает расширенное обновление" for a server below 4.12.84; else
    // SetFolder and ApplyRenewal.
    bool DoRenewal(const std::string& folder);

private:
    ComPtr<IKivoraSession> session;
    std::vector<uint8_t> mContent;
    std::vector<int32_t> version;
    std::string mFolder;
    bool requestExecuted = false;
};

// False, without a request, for a server below 4.12.84; else a TRenewal's ApplyRenewal of folder.
bool RenewFolder(IKivoraSession* session, const std::string& folder);

}  // namespace kiv
