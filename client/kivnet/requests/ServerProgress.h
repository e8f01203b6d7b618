// The server's progress of a long request: nested tasks (captions, instructions, texts, result
// texts, progress values), log lines and messages, as the server sends them in tagged blocks
// while it runs the request, and the hand-over of what changed to the host's task window. Every
// change is stamped with a state version, so the host is given only what it has not seen. The
// owner guards an object with its request data lock.
#pragma once

#include <cstdint>
#include <vector>

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/memory/Heap.h"

namespace adt {
class MemoryBuffer;
class StringBuilder;
}  // namespace adt

namespace kivnet {

class ServerProgress {
public:
    static constexpr uint32_t kMaxServerMessages = 100;

    struct Task {
        int32_t createdVersion = 0;
        int32_t changedVersion = 0;
        int32_t captionVersion = 0;
        adt::String caption;
        int32_t instructionVersion = 0;
        adt::String instruction;
        int32_t textVersion = 0;
        adt::String text;
        int32_t resultTextVersion = 0;
        adt::String resultText;
        uint32_t minimum = 0;
        uint32_t maximum = 100;
        uint32_t position = 0;
        uint32_t value7 = 0;
    };

    // Applies one block of the request with this node id. Tags 1, 2, 8, 16 replace the caption,
    // text, instruction, result text of the innermost task; 4 to 7 its four values; 11 opens a
    // task, 12 closes one; 3 is a log line for the host; 9 and 10 go to the error and server-log
    // lists; 14 is a server message (kept up to 100, and logged); 13 and 15 go to the request
    // monitor; other tags are skipped. A block cut inside an item raises "Tag stream unexpected
    // eof" with what came before applied.
    void Apply(const void* block, uint32_t size, double nodeId);
    // Appends the changes since the last hand-over as tagged items (no stream header): 12 for
    // each level to leave, 11 for each new task, 1, 8, 2, 16 for changed texts (all texts with a
    // negative knownDepth), always 7, 4, 5, 6; then one 3 per pending log line, which are dropped.
    void Deliver(adt::MemoryBuffer& out, int32_t knownDepth);
    // The server messages, joined without separator.
    void AppendServerMessages(adt::StringBuilder& out) const;

    int32_t StateVersion() const noexcept { return stateVersion_; }
    int32_t DeliveredVersion() const noexcept { return deliveredVersion_; }
    const std::vector<Task, adt::HeapAllocator<Task>>& Tasks() const noexcept { return tasks_; }
    size_t PendingLogLines() const noexcept { return logLines_.size(); }
    size_t ServerMessageCount() const noexcept { return serverMessages_.size(); }

private:
    int32_t stateVersion_ = 0;
    int32_t deliveredVersion_ = 0;
    std::vector<Task, adt::HeapAllocator<Task>> tasks_;
    std::vector<adt::String, adt::HeapAllocator<adt::String>> logLines_;
    std::vector<adt::String, adt::HeapAllocator<adt::String>> serverMessages_;
};

}  // namespace kivnet
