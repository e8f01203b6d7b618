// The messenger's engine: the clients that the server reports as connected, sending a message to
// all of them or to chosen ones, the messages the server pushes to this client, the messages of
// this run and the stored history (the topic "history" of the messenger's per-user
// configuration), and the users' names and images. Its window (MessengerForm) is made on first
// need; freeing the window stores the history. GUI thread only.
#pragma once

#include <QMetaObject>
#include <QPointer>
#include <cstdint>
#include <string>
#include <vector>

#include "kiv/mainwindow/messenger/MessengerForm.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/collections/Caches.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

// Request codes of the messenger.
inline constexpr uint32_t kMessengerSendToAll = 72;
inline constexpr uint32_t kMessengerClients = 73;
inline constexpr uint32_t kMessengerSendToClients = 75;
// The topic of the stored history, and how many of the newest messages a store keeps.
inline constexpr const char* kMessengerHistoryTopic = "history";
inline constexpr size_t kMessengerStoredMessages = 101;
// Bounds of what is read from the server and the stored topic: texts, messages and clients per
// message beyond them are refused.
inline constexpr size_t kMessengerMaxText = 64 * 1024;
inline constexpr size_t kMessengerMaxHistory = 10000;
inline constexpr size_t kMessengerMaxClients = 1000;

// Two records are the same client when their client numbers or their session ids are equal.
bool SameMessengerClient(const TMessengerClientInfo& client, int32_t clientId, double sessionId);

// The stored form of the messages, in order.
std::vector<uint8_t> WriteMessengerHistory(const TMessengerMessageList& messages);
// The messages of a stored form. A damaged form gives the messages completed before the damage;
// the damage is logged.
TMessengerMessageList ReadMessengerHistory(const std::vector<uint8_t>& bytes);
// The messages a store keeps: the last kMessengerStoredMessages, in order.
TMessengerMessageList NewestMessengerMessages(const TMessengerMessageList& messages);

// A request of the messenger.
struct TMessengerRequest {
    uint32_t code = 0;
    std::vector<uint8_t> body;
};
// Sending text: to all (72, the raw 1251 text) when both arrays are empty, else to the clients of
// the parallel arrays (75). Raises EConvertError for a text that 1251 cannot hold and Exception
// for arrays of different lengths or more than kMessengerMaxClients entries.
TMessengerRequest MessengerSendRequest(const std::string& text, const std::vector<int32_t>& clientIds,
                                       const std::vector<double>& sessionIds);
// The connected clients of a reply to 73, without this client (its login number or session id).
TMessengerClientList ReadMessengerClients(const std::vector<uint8_t>& reply, int32_t ownClient, double ownSession);

// Whether a pushed message is the messenger's: its first item is 7 or 9.
bool IsMessengerPush(const std::vector<uint8_t>& data);
// A pushed message of the messenger: its sender and text. Raises for a malformed one.
struct TMessengerPush {
    TMessengerClientInfo sender;
    std::string text;
};
TMessengerPush ReadMessengerPush(const std::vector<uint8_t>& data);

class TMessengerCore final : public TImplements<TInterfacedObject, IMessengerCore> {
public:
    // tick: the millisecond clock of the refresh limit.
    explicit TMessengerCore(TTickSource tick = GetTickCount);

    // Keeps the kernel and loads the history; once, right after creation.
    void Init(IKivoraKernel* krn);

    // IMessengerCore
    void GetClients(TMessengerClientList& clients) override;
    void RefreshClients() override;
    void FindClient(int32_t clientId, double sessionId, TMessengerClientInfoExt& info) override;
    void FindClientEx(double userId, TMessengerClientInfoExt& info) override;
    void GetMessages(const std::vector<double>& userIds, double since, TMessengerMessageList& list) override;
    void GetMessagesEx(const std::vector<double>& userIds, TMessengerMessageList& list) override;
    bool SendMessage(const std::string& text, const std::vector<int32_t>& clientIds,
                     const std::vector<double>& sessionIds) override;
    bool ReceiveMessage(const std::vector<uint8_t>& data) override;
    ComPtr<IMessengerUI> GetUI() override;
    void ClearHistory() override;
    ComPtr<IConfiguration> GetConfiguration() override;

    // The window, when one exists.
    TMessengerForm* Form() const { return fMsgForm; }

private:
    ~TMessengerCore() override;

    TMessengerForm* GetForm();
    void LoadHistory();
    void StoreHistory();
    // The window is being freed: forget it and store the history.
    void FormFreed();
    void AddClient(const TMessengerClientInfo& client, bool checkDuplicate);
    TMessengerClientInfoExt GetUserInfo(double userId);
    void ClientsChanged();
    std::vector<uint8_t> Execute(const TMessengerRequest& request);

    ComPtr<IKivoraKernel> fKernel;
    TMessengerClientList fClients;
    TMessengerMessageList fHistory;
    TMessengerMessageList fMessages;
    QPointer<TMessengerForm> fMsgForm;
    QMetaObject::Connection fFormWatch;
    std::vector<TMessengerClientInfoExt> fInfCache;
    uint32_t fLastUpd = 0;
    bool fEverUpdated = false;
    ComPtr<IConfiguration> fConfig;
    TTickSource fTick;
};

// A new engine, initialised with the kernel: what the module "kernel" makes on first need.
ComPtr<IMessengerCore> NewMessengerCore(IKivoraKernel* kernel, TTickSource tick = GetTickCount);

}  // namespace kiv
