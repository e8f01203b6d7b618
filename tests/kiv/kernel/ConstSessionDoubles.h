// A session for the global constants' and the security manager's tests: node contents and replies
// by request code that the test scripts, every request recorded with its context.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "../../support/NullSyncExecutorOperations.h"
#include "../NodeDoubles.h"

namespace kiv::test {

struct TScriptedReply {
    std::vector<uint8_t> bytes;
    std::string error;  // not empty: the request fails with it
};

class TCodeScriptedSync : public kivtest::NullSyncExecutorOperations<TImplements<TInterfacedObject, ISyncExecutor>> {
public:
    std::map<uint32_t, TScriptedReply> replies;
    std::vector<TSentRequest> sent;
    std::vector<TExecutorContext> contexts;  // the context at each request
    TExecutorContext context;
    bool contextSet = false;

    int Count(uint32_t code) const {
        int n = 0;
        for (const TSentRequest& s : sent) n += s.code == code;
        return n;
    }
    void Execute(const TRequestHeader&, const void*, int32_t, IUnknown** result, IError** err) noexcept override {
        *result = nullptr;
        *err = nullptr;
        ADD_FAILURE() << "Execute";
    }
    bool ExecuteBytes(const TRequestHeader& header, const std::vector<uint8_t>& params, std::vector<uint8_t>& result,
                      IError** err) noexcept override {
        sent.push_back(Sent(header, params.data(), params.size()));
        contexts.push_back(context);
        *err = nullptr;
        const TScriptedReply& r = replies[header.RequestID];
        if (!r.error.empty()) {
            HandOut(new TTestError(r.error), err);
            return true;
        }
        result = r.bytes;
        return true;
    }
    void SetContext(const TExecutorContext* c) noexcept override {
        if (!c) return;
        context = *c;
        contextSet = true;
    }
};

class TContentStorage : public TRecordingStorage {
public:
    std::vector<uint8_t> content;
    std::string error;
    int reads = 0;
    bool GetContent(double nodeId, int64_t& stamp, std::vector<uint8_t>& bytes, IError** err,
                    uint32_t& checksum) noexcept override {
        ++reads;
        EXPECT_EQ(nodeId, 3);
        stamp = 0;
        checksum = 0;
        *err = nullptr;
        if (!error.empty()) {
            HandOut(new TTestError(error), err);
            return false;
        }
        bytes = content;
        return true;
    }
};

class TConstSession : public TScriptedSession {
public:
    ComPtr<TCodeScriptedSync> exec{new TCodeScriptedSync};
    ComPtr<TContentStorage> nodes{new TContentStorage};
    double userId = 40;
    std::string userName = "user";
    int32_t sessionType = 0;

    TConstSession() {
        sync = ComPtr<ISyncExecutor>(exec.Get());
        storage = ComPtr<INodesStorage>(nodes.Get());
    }
    void GetLoginInfo(double* id, char* name, int32_t size, int32_t*) noexcept override {
        if (id) *id = userId;
        if (name && size > 0) {
            const size_t n = std::min(userName.size(), static_cast<size_t>(size - 1));
            std::memcpy(name, userName.data(), n);
            name[n] = 0;
        }
    }
    int32_t GetSessionType() noexcept override { return sessionType; }
};

}  // namespace kiv::test
