/*
 * Decides which commands an inspected request offers, asks for its SQL text and reads the reply,
 * looks into the tagged streams it carried, and runs it again in a form. The functions keep no
 * state between calls; each works on the request, node or stream it is given. The SQL text takes
 * two steps that must agree: SqlTextRequest picks the code to ask with, and SqlTextOfReply needs
 * that code to find the text. RunDataRequest ties RunCaption, LoadDataParams and FormsModule
 * together. A tag of 0 ends each stream walk.
 */
#include "rtl/inspect/rq_commands.h"

#include "platform/text/CodePages.h"
#include "rtl/core/modules/OfferedServices.h"
#include "rtl/core/nodes/core_utils.h"
#include "rtl/core/params/param_list.h"
#include "rtl/intf/kernel/NodeTypes.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/tools/text/ID.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {

bool IsFullAccess(IKivoraKernel* kernel) {
    if (!kernel) kernel = QuorvelKernel.Get();
    return kernel && kernel->GetUserUiSettings().adminRole;
}

// Three of the four states need fullAccess; params only mirrors the request's own flag. The SQL
// console is judged by the code: a stored procedure needs a kernel and a new enough server, so
// version 0x05020000, or 0 without a session, leaves it off, while records and queries need
// parameters instead.
TRequestCommandStates RequestCommandStates(const TInspecting* r, bool hasKernel, uint32_t serverVersion,
                                           bool fullAccess, bool serverData) {
    TRequestCommandStates s;
    if (!r) return s;
    const int32_t code = r->data.id;
    const bool params = (r->data.flags & rqflag::kParams) != 0;
    s.params = params;
    if (code == rqcode::kStoredProc)
        s.sqlConsole = hasKernel && serverVersion >= kStoredProcTextVersion && fullAccess;
    else if (code == rqcode::kRecords || code == rqcode::kQuery)
        s.sqlConsole = params && fullAccess;
    s.serverRequests = serverData && fullAccess;
    // A stored procedure can run even when the server is too old for the console, and so can a
    // calculated request, which never gets the console. Records and queries run just when their
    // console is offered.
    s.run = (s.sqlConsole || code == rqcode::kStoredProc || code == rqcode::kCalculated) && fullAccess;
    return s;
}

// The reply has to be read with the RequestID set here, not with r's code: SqlTextOfReply given
// kQuery instead of kQueryText would match no item and return an empty text.
std::optional<TSqlTextRequest> SqlTextRequest(const TInspecting& r, double node) {
    TSqlTextRequest q;
    q.header.SessionID = -1;
    switch (r.data.id) {
        case rqcode::kStoredProc: {
            q.header.RequestID = rqcode::kStoredProc;
            TMemoryTaggedWriter w;
            TMemoryTaggedReader items(r.params.data(), r.params.size());
            // The items are written anew in their order and under their tags, because one more
            // item has to follow the last of them.
            for (TBinTag tag = items.NextTag(); tag != 0; tag = items.NextTag()) w.PutBytes(tag, items.GetBytes());
            w.PutEmpty(22);
            q.body = w.ToByteArray();
            return q;
        }
        case rqcode::kRecords:
            q.header.RequestID = rqcode::kRecordsText;
            break;
        case rqcode::kQuery:
            q.header.RequestID = rqcode::kQueryText;
            q.header.NodeID = node;
            break;
        default:
            return std::nullopt;
    }
    q.body = r.params;
    return q;
}

// The first matching item wins even if its text is empty, since found closes the search, not the
// text. Item 2 of a query reply is closed by its own text, so an empty one lets a later one
// through.
std::string SqlTextOfReply(uint32_t askedCode, const std::vector<uint8_t>& reply) {
    std::string text, second;
    bool found = false;
    TMemoryTaggedReader r(reply.data(), reply.size());
    for (TBinTag tag = r.NextTag(); tag != 0; tag = r.NextTag()) {
        if (askedCode == rqcode::kStoredProc && tag == 22 && !found) {
            text = r.GetString();
            found = true;
        } else if (askedCode == rqcode::kRecordsText && tag == 25 && !found) {
            text = AnsiToString(r.GetAnsi());
            found = true;
        } else if (askedCode == rqcode::kQueryText && tag == 1 && !found) {
            text = AnsiToString(r.GetAnsi());
            found = true;
        } else if (askedCode == rqcode::kQueryText && tag == 2 && second.empty()) {
            second = AnsiToString(r.GetAnsi());
        }
    }
    if (!second.empty()) text += "\r\n" + second;
    return text;
}

// An item 14 without bytes yields an empty vector, which differs from nothing, the result when
// there is no such item.
std::optional<std::vector<uint8_t>> StoredNodeContent(const TInspecting& r) {
    TMemoryTaggedReader items(r.params.data(), r.params.size());
    for (TBinTag tag = items.NextTag(); tag != 0; tag = items.NextTag())
        if (tag == 14) return items.GetBytes();
    return std::nullopt;
}

std::optional<std::string> FormDatasourceName(const std::vector<uint8_t>& content, int32_t uid) {
    TMemoryTaggedReader items(content.data(), content.size());
    TBinTag tag = items.NextTag();
    while (tag != 0 && tag != 152) tag = items.NextTag();
    // The item after 152 is taken whatever its tag is; a 152 at the very end means no sources.
    if (tag == 0 || items.NextTag() == 0) return std::nullopt;
    const std::vector<uint8_t> sources = items.GetBytes();
    TMemoryTaggedReader entries(sources.data(), sources.size());
    int32_t id = 0;
    std::string name;
    // An entry is judged only at its end item, when id and name have been read in either order.
    // With uid 9, the items 1=7, 5=A, 3, 1=9, 5=B, 3 fail on 7 at the first end and return B at
    // the second.
    for (tag = entries.NextTag(); tag != 0; tag = entries.NextTag()) {
        if (tag == 1) {
            id = entries.GetInt();
        } else if (tag == 5) {
            name = AnsiToString(entries.GetAnsi());
        } else if (tag == 3) {
            if (id == uid) return name;
            // Reset so that an entry lacking an id or a name does not inherit the previous one's;
            // a missing id then compares as 0.
            id = 0;
            name.clear();
        }
    }
    return std::nullopt;
}

// The pointers must not be null. Repeats are kept: two requests with parent 12 give 12 twice.
std::vector<int32_t> ServerRequestNumbers(const std::vector<const TInspecting*>& requests) {
    std::vector<int32_t> numbers;
    numbers.reserve(requests.size());
    for (const TInspecting* r : requests) numbers.push_back(r->parentRequestNo != 0 ? r->parentRequestNo : r->data.requestNo);
    return numbers;
}

// RunDataRequest stops silently when there is no caption, so this switch also decides which node
// types can be run.
std::optional<std::string> RunCaption(const TKivNodeInfo& info, double node) {
    const char* kind = nullptr;
    switch (info.NodeTypeID) {
        case nodetype::kTable: kind = "Таблица "; break;
        case nodetype::kSearch: kind = "Поиск "; break;
        case nodetype::kCalculatedTable: kind = "Расчетная таблица "; break;
        case nodetype::kQuery: kind = "Запрос "; break;
        default: return std::nullopt;
    }
    return kind + info.Text + "[" + FormatID(node) + "]";
}

void LoadDataParams(const TParametersList& templ, TParametersList& target, TTaggedReader& reader) {
    TParamDescriptor* current = nullptr;
    TSingleValues values;
    // Hands the collected values to the parameter they belong to and empties the buffer for the
    // next one. Without a current parameter they are dropped.
    const auto store = [&] {
        if (current) current->ParamVal = std::move(values);
        values.clear();
    };
    for (TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        if (tag == 1) {
            store();
            const int32_t id = reader.GetInt();
            const TParamDescriptor* known = templ.Find(id);
            // Cleared before the lookup's result is tested, so that the items after an unknown id
            // are skipped instead of landing on the parameter before it.
            current = nullptr;
            if (!known) continue;
            current = target.Find(id);
            if (!current) {
                current = target.Add(false);
                current->ID = id;
            }
            // An id met again, in this stream or a later one read into the same target, replaces
            // the earlier values instead of adding to them.
            current->ParamVal.clear();
            current->DataType = known->DataType;
            current->Format = known->Format;
            current->ParamIgnore = false;
            continue;
        }
        if (!current) {
            reader.Skip();
            continue;
        }
        TSingleValue v;
        // A break leads to the push below and adds a value; a continue changes only the parameter.
        // So 1=5, 3=10, 3=20, 1=6, 7 gives parameter 5 the values 10 and 20, and parameter 6 no
        // values and the ignored mark. A null adds v as constructed.
        switch (tag) {
            case 2: reader.Skip(); break;
            case 3: v.fromInt(reader.GetInt()); break;
            case 4: v.fromDouble(reader.GetDouble()); break;
            case 5:
            case 8: v.fromDate(reader.GetDouble()); break;
            case 6: v.fromString(AnsiToString(reader.GetAnsi())); break;
            case 11: {
                std::u16string text;
                reader.GetUnicode(text);
                v.fromString(platform::Utf16ToUtf8(text));
                break;
            }
            case 10: v.fromBinary(reader.GetBytes()); break;
            case 7:
                reader.Skip();
                current->ParamIgnore = true;
                continue;
            case 12: current->Func = static_cast<TDateTimeFunction>(reader.GetByte()); continue;
            case 13: current->Constant = reader.GetInt(); continue;
            default: reader.Skip(); continue;
        }
        values.push_back(std::move(v));
    }
    // The last parameter has no following id to store its values.
    store();
}

bool RunModulesAnswer(IKivoraKernel* kernel) {
    return OfferedModule<IDataNodeFormSaver>(kernel, "forms") && OfferedModule<IObjectLauncher>(kernel, "forms");
}

namespace {
// The module "forms" as T; its absence is the run's failure.
template <class T>
ComPtr<T> FormsModule(IKivoraKernel* kernel) {
    ComPtr<T> module = GetKernelModule<T>(kernel, "forms");
    if (!module) throw Exception("Компонент \"forms\" недоступен в этой сборке");
    return module;
}
}  // namespace

// A request that cannot be run returns silently, while a missing "forms" module raises. The order
// matters: the caption and mayRun come before anything is built.
void RunDataRequest(const TRequestInspectorModel& model, ITreeManipulator* tree, const TInspecting& r,
                    const std::function<bool()>& mayRun) {
    IKivoraKernel* kernel = model.kernel.Get();
    if (!kernel || !tree || (r.data.flags & rqflag::kParams) == 0 || r.data.table == 0) return;
    // 1. The node the form shows and its caption.
    const double node = r.data.filter != 0 ? r.data.filter : r.data.table;
    TKivNodeInfo info;
    if (!tree->GetNodeInfo(node, info, 1u << tmDoExcept)) return;
    const std::optional<std::string> caption = RunCaption(info, node);
    if (!caption || (mayRun && !mayRun())) return;
    // 2.
    const ComPtr<IDataNodeFormSaver> saver = FormsModule<IDataNodeFormSaver>(kernel);
    // The data-model component is made ready for the form before it runs.
    GetKernelComponent<IDatamodelFactory>(kernel, "datamodel");
    TParametersList values(nullptr, model.kernel);
    TMemoryTaggedWriter form;
    // 3. The parameter values r carried, read by the node's own parameters, and the fields it
    // returned.
    std::vector<uint8_t> fields;
    std::optional<TRequestInspectorModel::TNodeParameters> own;
    TMemoryTaggedReader items(r.params.data(), r.params.size());
    for (TBinTag tag = items.NextTag(); tag != 0; tag = items.NextTag()) {
        if (tag == 15 || tag == 36) {
            const std::vector<uint8_t> stream = items.GetBytes();
            // Made at most once, and only when a parameter stream turns up; both kinds of stream
            // are read by the same template.
            if (!own) own.emplace(model.CreateParametersList(node, info.NodeTypeID));
            if (own->params->Count() == 0) continue;
            TMemoryTaggedReader reader(stream.data(), stream.size());
            LoadDataParams(*own->params, values, reader);
        } else if (tag == 29) {
            fields = items.GetBytes();
        } else {
            items.Skip();
        }
    }
    // 4.
    ComPtr<IParameters> parameters;
    std::vector<int32_t> paramIds;
    if (values.Count() > 0) {
        if (const ComPtr<IParametersFactory> manager =
                GetKernelComponent<IParametersFactory>(kernel, "parameter_manager"))
            manager->CreateParametersFromList(values, parameters);
        // The form gets parameter ids only when the object holding their values exists; otherwise
        // it is saved with no ids and launched with a null parameters pointer.
        if (parameters)
            for (int i = 0; i < values.Count(); ++i) paramIds.push_back(values.GetItem(i)->ID);
    }
    // 5. and 6.
    saver->SaveDataNodeForm(*caption, fields, 0, kRunFormKind, paramIds, form, 0, node);
    // The bytes are taken after the saver has filled form, and the launcher reads the form back
    // from them.
    const std::vector<uint8_t> bytes = form.ToByteArray();
    TMemoryTaggedReader stored(bytes.data(), bytes.size());
    FormsModule<IObjectLauncher>(kernel)->LaunchStoredObject(*caption, stored, kRunLaunchMode, parameters.Get(), node);
}

}  // namespace kiv
