// The session as the request inspector meets it: a scripted snapshot of the registry with the
// calls made of it, a 542 executor with fixed answers, the settings the session keeps and gets,
// and a kernel that hands out that session.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "../../support/NullSyncExecutorOperations.h"
#include "../KernelDouble.h"
#include "../SessionDouble.h"
#include "../TreeDouble.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kiv::test {

using Bytes = std::vector<uint8_t>;

// A kernel whose user has the administrator's role while admin is set.
template <class Base = TKernelDouble>
class RoleKernel : public Base {
public:
    bool admin = false;
    TUserUiSettings GetUserUiSettings() override {
        TUserUiSettings s;
        s.adminRole = admin;
        return s;
    }
};

// The session's snapshot: three lists and what it keeps by request, with the calls made of it.
class ScriptedInspector final : public TImplements<TInterfacedObject, IRequestInspector> {
public:
    std::vector<TRequestInspecting> lists[3];
    std::map<int32_t, Bytes> params, extra;
    std::map<int32_t, std::string> errors, notes;  // code page 1251
    std::vector<std::string> calls;

    int32_t GetCreatedCount() noexcept override { return Count(0); }
    void GetCreated(int32_t i, TRequestInspecting& r) noexcept override { Get(0, i, r); }
    int32_t GetExecutedCount() noexcept override { return Count(1); }
    void GetExecuted(int32_t i, TRequestInspecting& r) noexcept override { Get(1, i, r); }
    int32_t GetReadyCount() noexcept override { return Count(2); }
    void GetReady(int32_t i, TRequestInspecting& r) noexcept override { Get(2, i, r); }
    bool GetParams(int32_t no, Bytes& b) noexcept override { return Find("params", params, no, b); }
    bool GetExtraParams(int32_t no, Bytes& b) noexcept override { return Find("extra", extra, no, b); }
    bool GetMessage(int32_t no, std::string& t) noexcept override { return Find("error", errors, no, t); }
    bool GetNote(int32_t no, std::string& t) noexcept override { return Find("note", notes, no, t); }

private:
    int32_t Count(int list) {
        calls.push_back("count " + std::to_string(list));
        return static_cast<int32_t>(lists[list].size());
    }
    void Get(int list, int32_t i, TRequestInspecting& r) {
        calls.push_back("get " + std::to_string(list) + "." + std::to_string(i));
        if (i >= 0 && static_cast<size_t>(i) < lists[list].size()) {
            r = lists[list][static_cast<size_t>(i)];
            r.state = list;
        }
    }
    template <class M, class V>
    bool Find(const char* what, const M& map, int32_t no, V& value) {
        calls.push_back(std::string(what) + " " + std::to_string(no));
        const auto it = map.find(no);
        if (it == map.end()) return false;
        value = it->second;
        return true;
    }
};

// Answers 542 with fixed bytes (or an error) and keeps what it was asked.
class MonitorExecutor : public kivtest::NullSyncExecutorOperations<TImplements<TInterfacedObject, ISyncExecutor>> {
public:
    void Execute(const TRequestHeader&, const void*, int32_t, IUnknown**, IError**) noexcept override {}
    bool ExecuteBytes(const TRequestHeader& header, const Bytes& p, Bytes& result, IError** error) noexcept override {
        codes.push_back(header.RequestID);
        asked = p;
        if (fail) {
            *error = ComPtr<IError>(new ErrorDouble).Detach();
            return false;
        }
        result = reply;
        return true;
    }
    void SetNote(const std::string&) noexcept override {}
    Bytes reply{1, 2, 3, 4, 5};
    bool fail = false;
    std::vector<uint32_t> codes;
    Bytes asked;
};

class InspectedSession : public SessionDouble {
public:
    ComPtr<ScriptedInspector> inspector{new ScriptedInspector};
    ComPtr<MonitorExecutor> executor{new MonitorExecutor};
    TRqInspectorSettings settings, sent;
    bool clearsOnSettings = false;
    int cleared = 0;

    void GetRequestInspector(IRequestInspector** out) noexcept override {
        *out = inspector.Get();
        inspector->AddRef();
    }
    void ClearRequestInspector() noexcept override { ++cleared; }
    void GetRequestInspectorSettings(TRqInspectorSettings& s) noexcept override { s = settings; }
    bool SetRequestInspectorSettings(const TRqInspectorSettings& s) noexcept override {
        sent = s;
        return clearsOnSettings;
    }
    void GetSessionId(double* id) noexcept override { *id = 777; }
    void CreateSyncExecutor(ISyncExecutor** out) noexcept override {
        *out = executor.Get();
        executor->AddRef();
    }
};

class InspectedKernel : public TKernelDouble {
public:
    ComPtr<InspectedSession> session{new InspectedSession};
    ComPtr<IKivoraSession> GetKivoraSession() override { return ComPtr<IKivoraSession>(session.Get()); }
    std::string GetCaptionPrefix() override { return "Учёт склада 2"; }
};

// The tree's node details by id; an id it lacks fails.
class NodeInfoTree : public TTreeDouble {
public:
    std::map<double, TKivNodeInfo> nodes;
    std::vector<tmOptions> asked;
    bool GetNodeInfo(double id, TKivNodeInfo& info, tmOptions options) override {
        asked.push_back(options);
        const auto it = nodes.find(id);
        if (it == nodes.end()) return false;
        info = it->second;
        return true;
    }
};

// A form or report designer's locator: the node texts and data sources it was asked to open.
class RecordingLocator final : public TImplements<TInterfacedObject, IDesignDatasourceLocator> {
public:
    std::vector<std::pair<std::string, int32_t>> located;
    void LocateNodeDatasource(const TKivNodeInfo& info, int32_t id) override { located.push_back({info.Text, id}); }
    void LocateNodeObject(const TKivNodeInfo&, int32_t) override {}
};

// A record with its number, code and the two ticks of its duration.
inline TRequestInspecting Rq(int32_t no, int32_t id, uint32_t create = 0, uint32_t end = 0) {
    TRequestInspecting r;
    r.requestNo = no;
    r.id = id;
    r.createTime = create;
    r.endReceive = end;
    return r;
}

}  // namespace kiv::test
