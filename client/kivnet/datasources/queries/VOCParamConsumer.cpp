/*
 * Collects parameters into a list in which only the newest entry may lack a value: the next Add,
 * BeginParam or Entries removes it unless MarkValue was called first.
 */
#include "kivnet/datasources/queries/VOCParamConsumer.h"

namespace kivnet {

ParamEntry& VOCParamConsumer::Add(int32_t paramId) {
    DropUnmarked();
    ParamEntry& entry = entries_.AddParam();
    entry.id = paramId;
    return entry;
}

void VOCParamConsumer::DropUnmarked() {
    if (!marked_) entries_.RemoveLast();
    marked_ = true;
}

ParamEntry& VOCParamConsumer::BeginParam(int32_t paramId) {
    ParamEntry& entry = Add(paramId);
    marked_ = false;
    return entry;
}

ParamList& VOCParamConsumer::Entries() {
    DropUnmarked();
    return entries_;
}

}  // namespace kivnet
