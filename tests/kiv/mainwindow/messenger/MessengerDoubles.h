// The messenger's neighbours for tests without a server: a session whose requests are recorded
// and answered by code, a kernel that hands it out with one in-memory configuration (which so
// keeps its topics from one engine to the next, as the server would), and a tree that knows no
// user; and where a user clicks in the window's list of clients.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../../rtl/KernelDouble.h"
#include "../../../rtl/TreeDouble.h"
#include "../../../support/NullSessionOperations.h"
#include "../../../support/NullSyncExecutorOperations.h"
#include "../../../support/TopicsConfiguration.h"
#include "kiv/mainwindow/messenger/MessengerCore.h"
#include "kiv/mainwindow/messenger/MessengerForm.h"
#include "rtl/core/modules/TextError.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv::test {

struct TMessengerRequestSeen {
    uint32_t code;
    std::vector<uint8_t> body;
};

class TMessengerSession : public kivtest::NullSessionOperations<TImplements<TInterfacedObject, IKivoraSession>> {
public:
    int32_t ownClient = 5;
    double ownSession = 50;
    std::vector<TMessengerRequestSeen> requests;
    std::map<uint32_t, std::vector<uint8_t>> replies;
    std::map<uint32_t, std::string> failures;

    size_t Count(uint32_t code) const {
        size_t n = 0;
        for (const TMessengerRequestSeen& r : requests) n += r.code == code;
        return n;
    }
    void CreateSyncExecutor(ISyncExecutor** out) noexcept override {
        *out = new TExecutor(*this);
        (*out)->AddRef();
    }
    void GetLoginInfo(double*, char*, int32_t, int32_t* value) noexcept override {
        if (value) *value = ownClient;
    }
    void GetSessionId(double* id) noexcept override { *id = ownSession; }

private:
    class TExecutor final : public kivtest::NullSyncExecutorOperations<TImplements<TInterfacedObject, ISyncExecutor>> {
    public:
        explicit TExecutor(TMessengerSession& s) : s_(s) {}
        void Execute(const TRequestHeader&, const void*, int32_t, IUnknown**, IError**) noexcept override {}
        bool ExecuteBytes(const TRequestHeader& h, const std::vector<uint8_t>& body, std::vector<uint8_t>& result,
                          IError** error) noexcept override {
            s_.requests.push_back({h.RequestID, body});
            *error = nullptr;
            result.clear();
            if (auto f = s_.failures.find(h.RequestID); f != s_.failures.end()) {
                *error = ErrorOfException(Exception(f->second)).Detach();
                return false;
            }
            if (auto r = s_.replies.find(h.RequestID); r != s_.replies.end()) result = r->second;
            return true;
        }

    private:
        TMessengerSession& s_;
    };
};

// A tree that knows no node; it counts what it was asked.
class TNoUsersTree : public TTreeDouble {
public:
    std::vector<double> asked;
    bool GetNodeInfo(double id, TKivNodeInfo&, tmOptions) override {
        asked.push_back(id);
        return false;
    }
};

class TMessengerKernel : public TKernelDouble {
public:
    ComPtr<TMessengerSession> session{new TMessengerSession};
    ComPtr<TTopicsConfiguration> config{new TTopicsConfiguration};
    ComPtr<TNoUsersTree> tree{new TNoUsersTree};
    TMessengerKernel() { components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(tree.Get())); }
    ComPtr<IKivoraSession> GetKivoraSession() override { return session; }
    ComPtr<IConfiguration> CreateConfiguration() override { return config; }
};

// A client record of a reply to 73.
struct TListedClient {
    const char* login;
    double userId;
    int32_t client;
    double session;
};
inline std::vector<uint8_t> ClientsReply(const std::vector<TListedClient>& clients) {
    TMemoryTaggedWriter w;
    for (const TListedClient& c : clients) {
        w.PutEmpty(1);
        w.PutAnsi(5, std::string_view(c.login));
        w.PutDouble(3, c.userId);
        w.PutInt(4, c.client);
        w.PutDouble(14, c.session);
        w.PutEmpty(2);
    }
    return w.ToByteArray();
}

// A pushed message of the messenger from that sender.
inline std::vector<uint8_t> PushFrom(const TListedClient& sender, const std::string& text1251) {
    TMemoryTaggedWriter w;
    w.PutInt(7, sender.client);
    w.PutDouble(8, sender.userId);
    w.PutAnsi(9, std::string_view(sender.login));
    w.PutAnsi(10, std::string_view(text1251));
    w.PutDouble(15, sender.session);
    return w.ToByteArray();
}

// The row of the window's list of clients that shows the client of that login; -1 when none.
inline int ClientRow(TMessengerForm& form, const std::string& login) {
    TTreeGrid* grid = form.Clients();
    for (int row = 0; row < grid->Model().RowCount(); ++row)
        if (auto* node = dynamic_cast<TClientNode*>(grid->GetTreeNode(row));
            node && node->ClientInfo().BaseInfo.Login == login)
            return row;
    return -1;
}
// A point of the list's viewport on that row's check box, and one on its text.
inline QPoint ClientCheckBox(TMessengerForm& form, int row) {
    const QRect image = form.Clients()->GetTreeImageRect(row);
    return {image.left() + TGridNodeCheck::kImageWidth / 2, image.center().y()};
}
inline QPoint ClientText(TMessengerForm& form, int row) { return form.Clients()->GetTreeTextRect(row).center(); }

}  // namespace kiv::test
