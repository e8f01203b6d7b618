// A session of user 40 whose configuration of the given name (the tree window's by default) is
// node 90 among the user's children: a configuration loaded over it keeps its topics in memory, and
// the requests it sends are recorded.
#pragma once

#include "NodeDoubles.h"
#include "kiv/tree/nodes/RqExecutor.h"
#include "rtl/core/nodes/core_utils.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv::test {

class TConfigurationSession : public TConnectedSession {
public:
    explicit TConfigurationSession(const char* name = ".дерево метаданных") {
        userId = 40;
        TMemoryTaggedWriter reply;
        reply.PutDouble(1, 90);
        PutAnsiName(reply, 4, name);
        requests->reply = reply.ToByteArray();
        sync = requests;
    }
    ComPtr<TRecordingSync> requests{new TRecordingSync};
};

}  // namespace kiv::test
