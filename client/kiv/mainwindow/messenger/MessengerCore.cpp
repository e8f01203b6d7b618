/*
 * Keeps the messenger's state on the client and converts it to and from the tagged items of the
 * server and of the stored topic. The free functions only convert and select; TMessengerCore sends
 * requests through Execute and holds the results. A sent or received message goes to fMessages,
 * and when the window is freed StoreHistory moves these to fHistory, stores the newest and loads
 * them back. The client list fClients is filled on demand and emptied when a lookup misses, so
 * that it is requested again. Init must come first, because the requests and the history need its
 * kernel.
 */
#include "kiv/mainwindow/messenger/MessengerCore.h"

#include <QObject>
#include <algorithm>
#include <cstdio>
#include <exception>

#include "platform/ui/ImageList.h"
#include "rtl/core/users/Users.h"
#include "rtl/core/nodes/core_utils.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/dates/DateFunctions.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

// The stored form's items.
enum : TBinTag {
    // Stored histories contain these numbers, so changing one makes earlier messages unreadable; a
    // new item can be added, because the reader skips what it does not know.
    kHistBegin = 1,
    kHistIncoming = 2,
    kHistDate = 3,
    kHistUserId = 4,
    kHistText = 5,
    kHistEnd = 6,
    kHistLogin = 7,
};
// The items of a reply to 73.
enum : TBinTag {
    kClientBegin = 1,
    kClientEnd = 2,
    kClientUserId = 3,
    kClientNumber = 4,
    kClientLogin = 5,
    kClientSession = 14,
};
// The items of a pushed message and of the body of 75.
enum : TBinTag {
    kPushClientNumber = 7,
    kPushUserId = 8,
    kPushLogin = 9,
    kPushText = 10,
    kPushSession = 15,
    // The body of 75 uses 14 and 4 for session and client number, as the reply to 73 does, while a
    // push uses 15 and 7; only the text's 10 is common to push and body.
    kSendSession = 14,
    kSendClientNumber = 4,
};

// The image and name of a user whom the tree does not know.
constexpr int32_t kUnknownUserImage = 15;

// 8-bit text of the server or the stored form, bounded, as UTF-8.
std::string ReadText(TTaggedReader& reader) {
    if (reader.CurrentTagSize() > kMessengerMaxText)
        throw TaggedReaderException("Слишком длинный текст сообщения: " + std::to_string(reader.CurrentTagSize()));
    return AnsiToString(reader.GetAnsi());
}

bool PassesUsers(const TMessengerMessage& message, const std::vector<double>& userIds) {
    // An empty filter lets every message through. Otherwise one matching client is enough, and a
    // message sent to all, which is recorded without clients, does not pass.
    if (userIds.empty()) return true;
    for (const TMessengerClientInfo& client : message.Clients)
        if (std::find(userIds.begin(), userIds.end(), client.UserID) != userIds.end()) return true;
    return false;
}

bool IsZero(const TMessengerClientInfo& c) {
    return c.Login.empty() && c.UserID == 0 && c.obsolete_clientId == 0 && c.sessionID == 0;
}

}  // namespace

bool SameMessengerClient(const TMessengerClientInfo& client, int32_t clientId, double sessionId) {
    return client.obsolete_clientId == clientId || client.sessionID == sessionId;
}

std::vector<uint8_t> WriteMessengerHistory(const TMessengerMessageList& messages) {
    TMemoryTaggedWriter writer;
    for (const TMessengerMessage& m : messages) {
        writer.PutEmpty(kHistBegin);
        writer.PutEmptyIf(kHistIncoming, m.Incoming);
        writer.PutDouble(kHistDate, m.Date);
        for (const TMessengerClientInfo& c : m.Clients) {
            // One item is written per client, since the reader makes a new client of each: the
            // user id, or the login when there is no id. The client number and session id are not
            // stored.
            if (c.UserID != 0)
                writer.PutDouble(kHistUserId, c.UserID);
            else
                writer.PutAnsi(kHistLogin, StringToAnsi(c.Login));
        }
        writer.PutAnsi(kHistText, StringToAnsi(m.Message));
        writer.PutEmpty(kHistEnd);
    }
    return writer.ToByteArray();
}

TMessengerMessageList ReadMessengerHistory(const std::vector<uint8_t>& bytes) {
    TMessengerMessageList result;
    TMessengerMessage current;
    TMemoryTaggedReader reader(bytes.data(), bytes.size());
    try {
        while (TBinTag tag = reader.NextTag()) {
            switch (tag) {
                // Starting afresh keeps a message without the incoming item from inheriting the
                // flag, or the clients, of the one before.
                case kHistBegin: current = {}; break;
                case kHistIncoming: current.Incoming = true; break;
                case kHistDate: current.Date = reader.GetDouble(); break;
                case kHistUserId:
                case kHistLogin: {
                    if (current.Clients.size() >= kMessengerMaxClients)
                        throw TaggedReaderException("Слишком много адресатов сообщения");
                    TMessengerClientInfo client;
                    if (tag == kHistUserId)
                        client.UserID = reader.GetDouble();
                    else
                        client.Login = ReadText(reader);
                    current.Clients.push_back(std::move(client));
                    break;
                }
                case kHistText: current.Message = ReadText(reader); break;
                case kHistEnd:
                    if (result.size() >= kMessengerMaxHistory)
                        throw TaggedReaderException("Слишком много сообщений в истории");
                    // A message joins the result only here, so one cut off by damage is dropped
                    // whole while those before it stay.
                    result.push_back(current);
                    break;
                default: reader.Skip(); break;
            }
        }
    } catch (const std::exception& e) {
        Put(TLogLevel::WARN, std::string("Messenger: the stored history is damaged, the rest is dropped: ") + e.what());
    }
    return result;
}

TMessengerMessageList NewestMessengerMessages(const TMessengerMessageList& messages) {
    // With 150 messages the copy starts at index 49 and holds 101; with 101 or fewer it starts at
    // 0.
    const size_t from = messages.size() > kMessengerStoredMessages ? messages.size() - kMessengerStoredMessages : 0;
    return TMessengerMessageList(messages.begin() + static_cast<ptrdiff_t>(from), messages.end());
}

TMessengerRequest MessengerSendRequest(const std::string& text, const std::vector<int32_t>& clientIds,
                                       const std::vector<double>& sessionIds) {
    if (clientIds.size() != sessionIds.size())
        throw Exception("Messenger: the recipients' client numbers and session ids differ in number");
    if (clientIds.size() > kMessengerMaxClients)
        throw Exception("Слишком много адресатов сообщения: " + std::to_string(clientIds.size()));
    // A character 1251 lacks would reach the others as "?": the text is refused instead.
    const std::string ansi = AnsiNameBytes(text);
    TMessengerRequest request;
    if (clientIds.empty()) {
        request.code = kMessengerSendToAll;
        request.body.assign(ansi.begin(), ansi.end());
        return request;
    }
    request.code = kMessengerSendToClients;
    TMemoryTaggedWriter writer;
    // The items follow by kind: two recipients give 10, 14, 14, 4, 4. Both groups keep the order
    // of their arrays.
    writer.PutAnsi(kPushText, ansi);
    for (double session : sessionIds) writer.PutDouble(kSendSession, session);
    for (int32_t client : clientIds) writer.PutInt(kSendClientNumber, client);
    request.body = writer.ToByteArray();
    return request;
}

TMessengerClientList ReadMessengerClients(const std::vector<uint8_t>& reply, int32_t ownClient, double ownSession) {
    TMessengerClientList clients;
    TMessengerClientInfo client;
    TMemoryTaggedReader reader(reply.data(), reply.size());
    while (TBinTag tag = reader.NextTag()) {
        switch (tag) {
            case kClientBegin: client = {}; break;
            case kClientLogin: client.Login = ReadText(reader); break;
            case kClientUserId: client.UserID = reader.GetDouble(); break;
            case kClientNumber: client.obsolete_clientId = reader.GetInt(); break;
            case kClientSession: client.sessionID = reader.GetDouble(); break;
            case kClientEnd:
                if (client.obsolete_clientId != ownClient && client.sessionID != ownSession) clients.push_back(client);
                break;
            default: reader.Skip(); break;
        }
    }
    return clients;
}

bool IsMessengerPush(const std::vector<uint8_t>& data) {
    return TTaggedReader::ContainsTag(kPushClientNumber, data) || TTaggedReader::ContainsTag(kPushLogin, data);
}

TMessengerPush ReadMessengerPush(const std::vector<uint8_t>& data) {
    TMessengerPush push;
    TMemoryTaggedReader reader(data.data(), data.size());
    while (TBinTag tag = reader.NextTag()) {
        switch (tag) {
            case kPushClientNumber: push.sender.obsolete_clientId = reader.GetInt(); break;
            case kPushUserId: push.sender.UserID = reader.GetDouble(); break;
            case kPushLogin: push.sender.Login = ReadText(reader); break;
            case kPushText: push.text = ReadText(reader); break;
            case kPushSession: push.sender.sessionID = reader.GetDouble(); break;
            default: reader.Skip(); break;
        }
    }
    return push;
}

// ---------------------------------------------------------------------------------------------
// TMessengerCore

TMessengerCore::TMessengerCore(TTickSource tick) : fTick(std::move(tick)) {}

// Deleting the window in the body runs FormFreed while the kernel, the configuration and the
// message lists still exist; as members they are destroyed only after the body.
TMessengerCore::~TMessengerCore() {
    // The window goes with the engine, and what was said is stored as when it is closed.
    delete fMsgForm.data();
    QObject::disconnect(fFormWatch);
}

void TMessengerCore::Init(IKivoraKernel* krn) {
    KIV_ASSERT_MSG(krn, "client/kiv/im_core: no kernel");
    fKernel = ComPtr<IKivoraKernel>(krn);
    LoadHistory();
}

void TMessengerCore::LoadHistory() {
    fConfig.Reset();
    fHistory.clear();
    fConfig = fKernel->CreateConfiguration();
    // Without a configuration the history starts empty, and StoreHistory later keeps the messages
    // in memory only.
    if (!fConfig) return;
    fConfig->Load(configInstantMessageViewer);
    fHistory = ReadMessengerHistory(fConfig->GetTopic(kMessengerHistoryTopic));
}

void TMessengerCore::StoreHistory() {
    KIV_ASSERT_MSG(fKernel, "client/kiv/im_core: no kernel");
    // The messages of this run are moved over first, so they stay in memory even without a
    // configuration, and a second call cannot add them twice.
    fHistory.insert(fHistory.end(), fMessages.begin(), fMessages.end());
    fMessages.clear();
    if (!fConfig) return;
    fConfig->SetTopic(kMessengerHistoryTopic, WriteMessengerHistory(NewestMessengerMessages(fHistory)));
    fConfig->Store();
    // Loading back trims fHistory to what was stored: 101 old messages and 5 new ones make 106,
    // and the oldest 5 are gone afterwards.
    LoadHistory();
}

void TMessengerCore::FormFreed() {
    fMsgForm = nullptr;
    QObject::disconnect(fFormWatch);
    // This runs from the window's destructor through its destroyed signal, and an exception must
    // not escape from there; hence the catch of everything.
    try {
        StoreHistory();
    } catch (...) {
        // The window is already gone: nobody to show it to but the log.
        PutException();
    }
}

// Runs one request synchronously, with a new executor for each call. A missing session or executor
// and an error of the request are raised, so a returned reply, even an empty one, means success.
std::vector<uint8_t> TMessengerCore::Execute(const TMessengerRequest& request) {
    ComPtr<IKivoraSession> session = fKernel->GetKivoraSession();
    if (!session) throw Exception("Messenger: no session");
    ComPtr<ISyncExecutor> executor;
    session->CreateSyncExecutor(executor.Put());
    if (!executor) throw Exception("Messenger: the session gives no executor");
    TRequestHeader header;
    header.RequestID = request.code;
    std::vector<uint8_t> reply;
    ComPtr<IError> error;
    executor->ExecuteBytes(header, request.body, reply, error.Put());
    CheckError(error);
    return reply;
}

void TMessengerCore::GetClients(TMessengerClientList& clients) {
    // Only an empty list is fetched, and not again within 1000 ms of the last completed refresh,
    // so a list that stays empty does not cost a request per call. The unsigned difference stays
    // right when the clock wraps: from 0xFFFFFF00 to 0x00000200 is 768, still within the limit.
    if (fClients.empty() && (!fEverUpdated || static_cast<uint32_t>(fTick() - fLastUpd) > 1000)) RefreshClients();
    clients = fClients;
}

void TMessengerCore::RefreshClients() {
    KIV_ASSERT_MSG(fKernel, "client/kiv/im_core: no kernel");
    // Cleared before the request: if that raises, the list stays empty and the refresh time
    // unchanged, so a later GetClients may ask again.
    fClients.clear();
    ComPtr<IKivoraSession> session = fKernel->GetKivoraSession();
    int32_t ownClient = 0;
    double ownSession = 0;
    if (session) {
        session->GetLoginInfo(nullptr, nullptr, 0, &ownClient);
        session->GetSessionId(&ownSession);
    }
    const TMessengerClientList clients = ReadMessengerClients(Execute({kMessengerClients, {}}), ownClient, ownSession);
    for (const TMessengerClientInfo& client : clients) AddClient(client, false);
    fLastUpd = fTick();
    fEverUpdated = true;
    ClientsChanged();
}

void TMessengerCore::AddClient(const TMessengerClientInfo& client, bool checkDuplicate) {
    if (checkDuplicate)
        for (const TMessengerClientInfo& c : fClients)
            if (SameMessengerClient(c, client.obsolete_clientId, client.sessionID)) return;
    fClients.push_back(client);
    ClientsChanged();
}

void TMessengerCore::ClientsChanged() {
    if (fMsgForm) fMsgForm->ClientsNotify();
}

TMessengerClientInfoExt TMessengerCore::GetUserInfo(double userId) {
    KIV_ASSERT_MSG(fKernel, "client/kiv/im_core: no kernel");
    for (size_t i = 0; i < fInfCache.size(); ++i) {
        if (fInfCache[i].BaseInfo.UserID != userId) continue;
        // A hit changes places with the first entry, so users asked for repeatedly are found
        // early: in A, B, C a request for C leaves C, B, A.
        std::swap(fInfCache[i], fInfCache[0]);
        return fInfCache[0];
    }
    TMessengerClientInfoExt info;
    info.BaseInfo.UserID = userId;
    ComPtr<ITreeManipulator> tree = GetKernelComponent<ITreeManipulator>(fKernel.Get(), "metabase");
    TKivNodeInfo node;
    if (tree && tree->GetNodeInfo(userId, node, SetOf({tmUserInfo}))) {
        info.ImageID = node.ImageID;
        try {
            TUser user;
            user.Init(userId, fKernel.Get(), false);
            user.SetSkipLoadDisplayFields(true);
            // The user's own record: the default user's settings would name the group of all users.
            user.Load(-1);
            info.BaseInfo.Login = user.UserName();
            info.FullName = user.Data().m_fio;
        } catch (const std::exception& e) {
            // Only administrators and the users themselves may read a user's record: anyone else
            // knows the user by the node's name, and a message from that user is not lost.
            Put(TLogLevel::INFO, std::string("Messenger: the user's record is not read: ") + e.what());
            info.BaseInfo.Login = node.Text;
        }
        // The fallback with the node's name is cached too, so the record is not tried again; a
        // user missing from the tree is not cached and is looked up each time.
        fInfCache.push_back(info);
        return info;
    }
    char name[48];
    std::snprintf(name, sizeof name, "?[%.0f]", userId);
    info.ImageID = kUnknownUserImage;
    info.FullName = name;
    return info;
}

void TMessengerCore::FindClient(int32_t clientId, double sessionId, TMessengerClientInfoExt& info) {
    // The second pass is for a list that may be out of date: a miss in a filled list empties it,
    // so that GetClients can fetch anew. If the list was already empty, the search ends after one
    // pass. Within 1000 ms of the last refresh no request is made, and the second pass finds
    // nothing.
    for (int attempt = 0; attempt < 2; ++attempt) {
        info = {};
        if (clientId == 0 && sessionId == 0) return;
        const bool wasEmpty = fClients.empty();
        TMessengerClientList clients;
        GetClients(clients);
        for (const TMessengerClientInfo& client : clients) {
            if (!SameMessengerClient(client, clientId, sessionId)) continue;
            info = GetUserInfo(client.UserID);
            info.BaseInfo = client;
            return;
        }
        if (wasEmpty) return;
        fClients.clear();
    }
}

void TMessengerCore::FindClientEx(double userId, TMessengerClientInfoExt& info) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        info = {};
        if (userId == 0) return;
        // Filled before the search, so a user who is not connected still comes back with a name
        // and an image; the client number and session id then keep their defaults.
        info = GetUserInfo(userId);
        const bool wasEmpty = fClients.empty();
        TMessengerClientList clients;
        GetClients(clients);
        for (const TMessengerClientInfo& client : clients) {
            if (client.UserID != userId) continue;
            info.BaseInfo = client;
            return;
        }
        if (wasEmpty) return;
        fClients.clear();
    }
}

void TMessengerCore::GetMessages(const std::vector<double>& userIds, double since, TMessengerMessageList& list) {
    list.clear();
    // This searches the stored history only, the moment since included; messages not yet stored
    // come from GetMessagesEx.
    for (const TMessengerMessage& m : fHistory)
        if (m.Date >= since && PassesUsers(m, userIds)) list.push_back(m);
}

void TMessengerCore::GetMessagesEx(const std::vector<double>& userIds, TMessengerMessageList& list) {
    list.clear();
    for (const TMessengerMessage& m : fMessages)
        if (PassesUsers(m, userIds)) list.push_back(m);
}

bool TMessengerCore::SendMessage(const std::string& text, const std::vector<int32_t>& clientIds,
                                 const std::vector<double>& sessionIds) {
    KIV_ASSERT_MSG(fKernel, "client/kiv/im_core: no kernel");
    // A refused or failed request raises here, before anything is recorded as sent. Building it
    // has also compared the arrays' lengths, so sessionIds[i] below stays in range.
    Execute(MessengerSendRequest(text, clientIds, sessionIds));
    TMessengerMessage message;
    message.Message = text;
    message.Date = LocalNow();
    message.Incoming = false;
    for (size_t i = 0; i < clientIds.size(); ++i) {
        TMessengerClientInfoExt info;
        FindClient(clientIds[i], sessionIds[i], info);
        // A recipient who is not found is recorded as a blank client, so the number of recipients
        // is kept; a message to all is recorded with none.
        message.Clients.push_back(info.BaseInfo);
    }
    fMessages.push_back(std::move(message));
    return true;
}

bool TMessengerCore::ReceiveMessage(const std::vector<uint8_t>& data) {
    // False is returned only for data that is not the messenger's; true means taken, even when the
    // message is then dropped as malformed.
    if (!IsMessengerPush(data)) return false;
    TMessengerPush push;
    try {
        push = ReadMessengerPush(data);
    } catch (const std::exception& e) {
        // The messenger's, but unreadable: it goes no further.
        Put(TLogLevel::WARN, std::string("Messenger: a malformed pushed message is dropped: ") + e.what());
        return true;
    }
    TMessengerMessage message;
    message.Incoming = true;
    message.Date = LocalNow();
    message.Message = push.text;
    const TMessengerClientInfo& sender = push.sender;
    TMessengerClientInfo from = sender;
    if (sender.obsolete_clientId != 0 || sender.sessionID != 0) {
        TMessengerClientInfoExt info;
        FindClient(sender.obsolete_clientId, sender.sessionID, info);
        // A sender the list does not hold yet keeps what the server said of it.
        if (!IsZero(info.BaseInfo)) from = info.BaseInfo;
    }
    message.Clients = {from};
    // With a user id the push itself is enough for a list entry; without one the whole list is
    // requested again.
    if (sender.UserID != 0)
        AddClient(sender, true);
    else
        RefreshClients();
    // The message is recorded before the window is told, so GetMessagesEx already returns it by
    // then.
    fMessages.push_back(std::move(message));
    TMessengerForm* form = GetForm();
    form->show();
    form->MessageNotify(sender.obsolete_clientId, sender.sessionID);
    return true;
}

TMessengerForm* TMessengerCore::GetForm() {
    if (fMsgForm) return fMsgForm;
    TMessengerForm* form = nullptr;
    AppUi::CreateTopLevelForm(form);
    fMsgForm = form;
    // The connection has no receiver object by which Qt could cut it when the engine goes, so its
    // handle is kept for FormFreed and the destructor to do that.
    fFormWatch = QObject::connect(form, &QObject::destroyed, [this] { FormFreed(); });
    QObject* images = nullptr;
    if (fKernel) fKernel->GetImageList(images, size16x16);
    form->Init(this, dynamic_cast<platform::TImageList*>(images));
    return form;
}

ComPtr<IMessengerCore> NewMessengerCore(IKivoraKernel* kernel, TTickSource tick) {
    ComPtr<TMessengerCore> core(new TMessengerCore(std::move(tick)));
    core->Init(kernel);
    return ComPtr<IMessengerCore>(core.Get());
}

ComPtr<IMessengerUI> TMessengerCore::GetUI() { return ComPtr<IMessengerUI>(GetForm()); }

// Clears only the list in memory; the stored topic changes at the next StoreHistory, which then
// writes just the messages of this run.
void TMessengerCore::ClearHistory() { fHistory.clear(); }

ComPtr<IConfiguration> TMessengerCore::GetConfiguration() {
    // Here a configuration is required, while the history does without one. LoadHistory asks the
    // kernel for it again after a store, so a pointer kept by a caller can be an earlier one.
    KIV_ASSERT_MSG(fConfig, "client/kiv/im_core: no configuration");
    return fConfig;
}

}  // namespace kiv
