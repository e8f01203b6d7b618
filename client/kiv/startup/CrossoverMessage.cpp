/*
 * Packs and unpacks the hand-over message as a stream of tagged items. The writer puts the
 * signature first and the reader refuses a stream that begins otherwise. After it, known items are
 * appended as they come, so order and repeats are kept for the caller to judge.
 */
#include "kiv/startup/CrossoverMessage.h"

#include <exception>

namespace kiv {

bool ReadCrossoverMessage(const void* data, size_t size, std::vector<TCrossoverItem>& items) {
    items.clear();
    try {
        TMemoryTaggedReader reader(data, size);
        if (reader.NextTag() != TagKivoraMTDSignature) return false;
        for (TBinTag tag = reader.NextTag(); tag != TagEof; tag = reader.NextTag()) {
            TCrossoverItem item;
            item.tag = tag;
            switch (tag) {
                case CrossProgramTag:
                case CrossServerTag:
                case CrossActivationIdTag:
                case CrossLinkTag: item.text = reader.GetString(); break;
                case CrossNodeTag: item.number = reader.GetDouble(); break;
                case CrossDatasourceTag: item.number = reader.GetInt(); break;
                // Here continue advances the for loop, so an item with another tag is never pushed
                // and does not make the message fail.
                default: continue;
            }
            items.push_back(std::move(item));
        }
        return true;
    } catch (const std::exception&) {
        // Drops the items read before the failure, so a false result leaves an empty list.
        items.clear();
        return false;
    }
}

std::vector<uint8_t> WriteCrossoverMessage(const std::string& program, const std::string& server, double nodeId,
                                           int32_t datasourceId) {
    TMemoryTaggedWriter writer;
    writer.PutKivoraMTDSignature();
    writer.PutString(CrossProgramTag, program);
    writer.PutString(CrossServerTag, server);
    writer.PutDoubleIf(CrossNodeTag, nodeId, 0);
    writer.PutIntIf(CrossDatasourceTag, datasourceId, 0);
    return writer.ToByteArray();
}

}  // namespace kiv
