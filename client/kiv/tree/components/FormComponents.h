// What the main program's form components share: the forms host (designer, inspector, form run
// time) places them on forms, stores them in the form's tagged content and rebuilds run-time
// objects from it through the factories the metabase module hands out by type number. Each kind
// has a factory, a design-time class that the inspector edits and that writes the stored form, and
// a run-time class that reacts to the user and to scripts. The components find the form's
// services through their owner (the form); everything runs on the GUI thread.
#pragma once

#include <QObject>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "rtl/core/nodes/NodeXML_Ext.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/script/velmora_intf.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

// A factory given an environment of another type: an assertion failure, nothing is made.
void CheckComponentType(const TCreationEnv& env, int32_t typeId);

// Scripts call a published method "__Name" of a run-time component as "name", whatever the
// letter case. A published method is a Q_INVOKABLE taking the call's arguments (kiv::IArguments*).
// False when the component publishes no method of that name.
bool CallScriptMethod(QObject* component, std::string_view scriptName, IArguments* args);

// Runs a component's script event through the IScriptExecutor of its owner (the form), with no
// arguments: sender the component, source the script, name the event's. False when the owner
// answers no IScriptExecutor; errors of the script pass to the caller.
bool RunScriptEvent(QObject* component, const std::string& source, const std::string& name);

// 8-bit texts of the stored forms (descriptions, scripts) are Windows-1251 bytes; inside they are
// UTF-8.
void PutStoredText(TTaggedWriter& writer, TBinTag tag, const std::string& text);
std::string GetStoredText(TTaggedReader& reader);

// The XML routine of an enumeration stored as a 32-bit integer: its name, or the exporter's
// comment for a value beyond the list.
template <const std::span<const char* const>& Names>
void ttNamedEnum(const TTagDef& def, TTaggedReader& reader, TXmlBuilder& xml, TXmlExporter&) {
    xml.Put(def.Name, EnumToStr(reader.GetInt(), Names), "");
}

}  // namespace kiv
