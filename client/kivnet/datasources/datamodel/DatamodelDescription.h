// The datamodel description: the tagged stream that lists a datamodel's sources, each as its kind
// (tag 3), its master's uid (tag 2) and then its own settings elements.
#pragma once

#include <cstdint>

namespace kivnet {

class Datamodel;

class DatamodelDescription {
public:
    // Makes and places the sources the bytes describe. A source whose settings reader fails is
    // disabled with its dependants and its text goes to the datamodel's load errors; a malformed
    // stream throws the tagged reader's exception, the sources read so far staying in place.
    static void Read(Datamodel& datamodel, const void* data, uint32_t size);
};

}  // namespace kivnet
