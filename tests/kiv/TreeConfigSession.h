// A session of user 40 whose tree-window configuration is node 90 among the user's children: a
// configuration loaded over it keeps its topics in memory.
#pragma once

#include "NodeDoubles.h"
#include "kiv/RqExecutor.h"
#include "rtl/tools/TaggedIO.h"

namespace kiv::test {

class TConfigurationSession : public TScriptedSession {
public:
    TConfigurationSession() {
        auto* children = new TRecordingSync;
        TMemoryTaggedWriter reply;
        reply.PutDouble(1, 90);
        PutAnsiName(reply, 4, ".дерево метаданных");
        children->reply = reply.ToByteArray();
        sync = ComPtr<ISyncExecutor>(children);
    }
    void GetLoginInfo(double* id, char*, int32_t, int32_t*) noexcept override {
        if (id) *id = 40;
    }
};

}  // namespace kiv::test
