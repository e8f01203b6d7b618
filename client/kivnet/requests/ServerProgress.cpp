/*
 * Apply reads a tagged block from the server into a stack of tasks, giving each block a number and
 * stamping what it changes; Deliver later compares the stamps with the number last handed over and
 * writes the differences for the host. Log lines wait in a list until the next Deliver, while
 * errors, server log records and monitor items are passed on at once. Nothing here locks, so Apply
 * and Deliver on one object must not overlap.
 */
#include "kivnet/requests/ServerProgress.h"

#include <algorithm>

#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/requests/AsyncErrorList.h"
#include "kivnet/requests/RequestMonitor.h"

namespace kivnet {
namespace {

// Reads a block the caller keeps, in one window.
class BlockReader final : public adt::TaggedReader {
public:
    BlockReader(const void* data, uint32_t size) noexcept : data_(static_cast<const uint8_t*>(data)), size_(size) {}

protected:
    uint32_t ReadData(void*, uint32_t) override { return 0; }
    // The first fill offers the whole block and sets the size to 0, so a second one gives an empty
    // window instead of the same bytes again.
    void FillBuffer() override {
        window_ = data_;
        windowLeft_ = size_;
        size_ = 0;
    }

private:
    const uint8_t* data_;
    uint32_t size_;
};

// The stamps are set only after the read, so an item that is cut off raises before it counts as a
// change.
void ReplaceText(adt::TaggedReader& reader, adt::String& text, int32_t& version, ServerProgress::Task& task,
                 int32_t v) {
    reader.ReadString(text);
    version = v;
    task.changedVersion = v;
}

// Lowest byte first on every machine: 10 27 00 00 in hex gives 10000. The value needs no stamp of
// its own because Deliver writes all four for each task it visits.
void ReadValue(adt::TaggedReader& reader, uint32_t& value, ServerProgress::Task& task, int32_t v) {
    uint8_t bytes[4];
    reader.ReadFixed(bytes, 4);
    value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    task.changedVersion = v;
}

void PutListed(AsyncErrorList& list, const adt::String& text, double nodeId) {
    if (text.IsEmpty()) return;
    list.Put(text.c_str());
    list.SetFirstNodeId(nodeId);
}

void WriteText(adt::TaggedWriter& writer, uint8_t tag, const adt::String& text) {
    writer.WriteTag(tag, text.c_str(), text.Length());
}

}  // namespace

void ServerProgress::Apply(const void* block, uint32_t size, double nodeId) {
    const int32_t v = ++stateVersion_;
    if (tasks_.empty()) {
        // Stamped as already delivered, since the host is taken to have the top level open. With
        // nothing handed over yet it is created at 0, a caption in block 1 gets 1, and Deliver
        // sends that caption without a tag 11.
        Task top;
        top.createdVersion = top.changedVersion = top.captionVersion = top.instructionVersion = top.textVersion =
            top.resultTextVersion = deliveredVersion_;
        tasks_.push_back(top);
    }
    BlockReader reader(block, size);
    adt::String text;
    while (const uint8_t tag = reader.NextTag()) {
        // A pop may leave no task; the next item then refers to a fresh top level.
        if (tasks_.empty() && tag != 11 && tag != 12) {
            // Created with this block's number, so this one does reach the host as a new task. Tag
            // 11 is left out above because it opens a task itself, tag 12 because nothing is left
            // to close.
            Task top;
            top.createdVersion = top.changedVersion = v;
            tasks_.push_back(top);
        }
        switch (tag) {
            case 1: ReplaceText(reader, tasks_.back().caption, tasks_.back().captionVersion, tasks_.back(), v); break;
            case 2: ReplaceText(reader, tasks_.back().text, tasks_.back().textVersion, tasks_.back(), v); break;
            case 8:
                ReplaceText(reader, tasks_.back().instruction, tasks_.back().instructionVersion, tasks_.back(), v);
                break;
            case 16:
                ReplaceText(reader, tasks_.back().resultText, tasks_.back().resultTextVersion, tasks_.back(), v);
                break;
            case 4: ReadValue(reader, tasks_.back().minimum, tasks_.back(), v); break;
            case 5: ReadValue(reader, tasks_.back().maximum, tasks_.back(), v); break;
            case 6: ReadValue(reader, tasks_.back().position, tasks_.back(), v); break;
            case 7: ReadValue(reader, tasks_.back().value7, tasks_.back(), v); break;
            case 11: {
                // The four texts are stamped as well, so the host gets them even when they stay
                // empty.
                Task task;
                task.createdVersion = task.changedVersion = task.captionVersion = task.instructionVersion =
                    task.textVersion = task.resultTextVersion = v;
                tasks_.push_back(task);
                break;
            }
            case 12:
                if (!tasks_.empty()) tasks_.pop_back();
                break;
            case 3:
                reader.ReadString(text);
                logLines_.push_back(text);
                break;
            case 9:
                reader.ReadString(text);
                PutListed(AsyncErrors(), text, nodeId);
                break;
            case 10:
                reader.ReadString(text);
                PutListed(ServerLogRecords(), text, nodeId);
                break;
            case 14:
                reader.ReadString(text);
                if (serverMessages_.size() < kMaxServerMessages) serverMessages_.push_back(text);
                adt::LogWrite(adt::kLogInfo, text.View());
                break;
            case 13:
            case 15:
                // Without a monitor the item stays unread and is passed over like an unknown tag.
                if (RequestMonitor* monitor = CurrentRequestMonitor()) {
                    adt::MemoryBuffer data;
                    data.SetSize(reader.Size());
                    if (reader.Size()) reader.ReadRaw(data.Data(), reader.Size());
                    monitor->ServerProgressItem(tag, data.Data(), data.Size());
                }
                break;
            default: break;
        }
    }
}

void ServerProgress::Deliver(adt::MemoryBuffer& out, int32_t knownDepth) {
    adt::TaggedBufferWriter writer(out);
    const int32_t known = deliveredVersion_;
    size_t first = 0;
    bool changed = true;
    // Skips the outer tasks that have not changed. With A unchanged, B changed but known and
    // knownDepth 3, one task is skipped, B raises the count to 2, and one 12 closes the host's
    // third level. Were B new, the count would stay 1 and two 12s would go out before its 11.
    if (knownDepth >= 0) {
        int32_t count = 0;
        while (first < tasks_.size() && tasks_[first].changedVersion <= known) {
            ++first;
            ++count;
        }
        changed = first < tasks_.size();
        if (changed) {
            if (tasks_[first].createdVersion <= known) ++count;
            for (int32_t i = count; i < knownDepth; ++i) writer.WriteTag(12, nullptr, 0);
        }
    }
    if (changed) {
        int32_t largest = known;
        const bool all = knownDepth < 0;
        // Items change only the innermost task, so each task deeper than a changed one was opened
        // after that change and gets its own 11.
        for (size_t i = first; i < tasks_.size(); ++i) {
            const Task& task = tasks_[i];
            if (task.createdVersion > known) writer.WriteTag(11, nullptr, 0);
            if (all || task.captionVersion > known) WriteText(writer, 1, task.caption);
            if (all || task.instructionVersion > known) WriteText(writer, 8, task.instruction);
            if (all || task.textVersion > known) WriteText(writer, 2, task.text);
            if (all || task.resultTextVersion > known) WriteText(writer, 16, task.resultText);
            writer.WriteInt(7, static_cast<int32_t>(task.value7));
            writer.WriteInt(4, static_cast<int32_t>(task.minimum));
            writer.WriteInt(5, static_cast<int32_t>(task.maximum));
            writer.WriteInt(6, static_cast<int32_t>(task.position));
            largest = std::max(largest, task.changedVersion);
        }
        deliveredVersion_ = largest;
    }
    // Log lines have no version; dropping them once written keeps them from going out twice.
    for (const adt::String& line : logLines_) WriteText(writer, 3, line);
    logLines_.clear();
    writer.Flush();
}

void ServerProgress::AppendServerMessages(adt::StringBuilder& out) const {
    for (const adt::String& message : serverMessages_) out.Append(message);
}

}  // namespace kivnet
