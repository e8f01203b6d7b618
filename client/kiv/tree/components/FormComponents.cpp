/*
 * Gives form components their common plumbing: a type check for factories, a lookup of script
 * methods through Qt's meta-object, the hand-over of event scripts to the owner's executor, and
 * the conversion of stored texts. Nothing here keeps state, so a result depends on the arguments
 * and, for events, on the component's parent at the time of the call.
 */
#include "kiv/tree/components/FormComponents.h"

#include <QMetaMethod>

#include "rtl/core/objects/CoreObjects.h"
#include "rtl/intf/script/runtime_intf.h"
#include "rtl/intf/script/script_intf.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {

void CheckComponentType(const TCreationEnv& env, int32_t typeId) {
    KIV_ASSERT_MSG(env.header.type_id == typeId, "env.header.type_id = " + std::to_string(env.header.type_id) +
                                                     ", expected " + std::to_string(typeId));
}

bool CallScriptMethod(QObject* component, std::string_view scriptName, IArguments* args) {
    if (!component || scriptName.empty()) return false;
    const QString wanted = QString::fromUtf8(scriptName.data(), static_cast<qsizetype>(scriptName.size()));
    const QMetaObject* meta = component->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        const QByteArray name = method.name();
        // Signals, slots and methods with another number of parameters are passed over, so the
        // single Q_ARG below matches what is invoked.
        if (method.methodType() != QMetaMethod::Method || !name.startsWith("__") || method.parameterCount() != 1)
            continue;
        // The two underscores are cut off before comparing, so "send" and "SEND" both find __Send.
        if (QString::fromLatin1(name.mid(2)).compare(wanted, Qt::CaseInsensitive) != 0) continue;
        return method.invoke(component, Qt::DirectConnection, Q_ARG(kiv::IArguments*, args));
    }
    return false;
}

bool RunScriptEvent(QObject* component, const std::string& source, const std::string& name) {
    const ComPtr<IScriptExecutor> executor = QueryObject<IScriptExecutor>(component ? component->parent() : nullptr);
    if (!executor) return false;
    TScriptEvent event;
    event.sender = component;
    event.source = source;
    event.name = name;
    executor->ExecuteEvent(event, {});
    return true;
}

void PutStoredText(TTaggedWriter& writer, TBinTag tag, const std::string& text) {
    writer.PutAnsi(tag, StringToAnsi(text));
}

std::string GetStoredText(TTaggedReader& reader) { return AnsiToString(reader.GetAnsi()); }

}  // namespace kiv
