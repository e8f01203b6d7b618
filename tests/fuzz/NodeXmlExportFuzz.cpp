// Arbitrary bytes exported as the content of a node of no known type (every item undefined or a
// common tag): no crash, no sanitizer report, and the XML made always parses.
#include <QByteArray>
#include <QXmlStreamReader>
#include <cstdint>
#include <span>

#include "rtl/core/nodes/NodeXML_Ext.h"
#include "rtl/tools/errors/Bugs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kiv::TXmlStringExporter ex(nullptr);
    try {
        ex.ExportNode(1, std::span<const uint8_t>(data, size));
    } catch (const kiv::Exception&) {
        __builtin_trap();  // every failure of the content is shown in the XML, never raised
    }
    QXmlStreamReader reader(QByteArray::fromStdString(ex.RawData));
    while (!reader.atEnd()) reader.readNext();
    if (reader.hasError()) __builtin_trap();
    return 0;
}
