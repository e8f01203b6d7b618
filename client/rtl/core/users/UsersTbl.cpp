#include "rtl/core/users/UsersTbl.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <span>
#include <string>

#include "rtl/core/users/Users.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {

namespace {

constexpr TBinTag kTableItem = 1;
constexpr TBinTag kRoleItem = 2;
constexpr TBinTag kFieldItem = 3;
constexpr TBinTag kFlagItem = 4;

enum TCheck { kRequired, kOptional, kNotChecked };

struct TRoleRule {
    int role;             // -1: a name without a role of its own
    const char* name;     // for GetSupportedDataTypes
    const char* display;  // in the check's messages
    TCheck check;
    std::vector<int32_t> types;
};

struct TTexts {
    const char* notFound;   // + display name
    const char* wrongType;  // after "(" + display name
    const char* notSet;     // + display name
};

template <class D>
struct TLayout {
    double D::*table;
    std::span<int32_t D::*const> fields;  // by role number
    std::span<const uint8_t> writeOrder;
    bool D::*flag;                     // item 4; null for none
    bool D::*primaryKey;               // set from the field of role 0; null for none
    std::span<const TRoleRule> rules;  // the checked ones in the order of the check
    TTexts texts;
};

// Field types.
constexpr int32_t kKey = -1, kInteger = 1, kFloat = 2, kString = 3, kDateTime = 4, kReference = 6, kBoolean = 7,
                  kBlob = 8, kNode = 10;
// What a role holding a row id allows.
const std::vector<int32_t> kIdTypes = {kKey, kFloat, kReference, kNode};

int32_t TUsersTableDesc::*const kUsersFields[] = {
    &TUsersTableDesc::_id,
    &TUsersTableDesc::_login,
    &TUsersTableDesc::_group,
    &TUsersTableDesc::_settings,
    &TUsersTableDesc::_locked,
    &TUsersTableDesc::_FIO,
    &TUsersTableDesc::_isValid,
    &TUsersTableDesc::_icon,
    &TUsersTableDesc::_phone,
    &TUsersTableDesc::_email,
    &TUsersTableDesc::_cardId,
    &TUsersTableDesc::_deleted,
    &TUsersTableDesc::_serviceAccount,
    &TUsersTableDesc::_activeDirectory,
    &TUsersTableDesc::_inheritedStartup,
    &TUsersTableDesc::_rootNode,
    &TUsersTableDesc::_startNode,
    &TUsersTableDesc::_startAction,
    &TUsersTableDesc::_startScript,
    &TUsersTableDesc::_startWebNode,
    &TUsersTableDesc::_serverManaged,
    &TUsersTableDesc::_serverManagedEndDate,
};
constexpr uint8_t kUsersOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
const TRoleRule kUsersRules[] = {
    {utfID, "Id", "ID", kRequired, kIdTypes},
    {utfLogin, "Login", "Имя", kRequired, {kString}},
    {utfGroup, "Group", "Группа", kRequired, {kNode}},
    {utfSettings, "Settings", "Настройки", kRequired, {kBlob}},
    {utfLocked, "Locked", "Пользователь заблокирован", kRequired, {kBoolean}},
    {utfFIO, "FIO", "Ф.И.О.", kOptional, {kString}},
    {utfIcon, "Icon", "Рисунок", kOptional, {kInteger, kFloat}},
    {utfPhone, "Phone", "Телефон", kOptional, {kString}},
    {utfEmail, "EMail", "e-mail", kOptional, {kString}},
    {utfIsValid, "IsValid", "", kNotChecked, {kBoolean}},
    {utfCardID, "CardID", "CARD ID", kOptional, kIdTypes},
    {utfDeleted, "Deleted", "Пользователь удален", kOptional, {kBoolean}},
    {utfServiceAccount, "ServiceAccount", "Служебная учетная запись", kOptional, {kBoolean}},
    {utfActiveDirectory, "ActiveDirectory", "Признак доменной аутентификации", kOptional, {kBoolean}},
    {utfInheritedStartup, "InheritedStartup", "Признак наследования стартовых настроек", kOptional, {kBoolean}},
    {utfRootNode, "RootNode", "Корневой узел", kOptional, {kNode}},
    {utfStartNode, "StartNode", "Стартовый узел", kOptional, {kNode}},
    {utfStartAction, "StartAction", "Действие для стартового узла", kOptional, {kInteger, kFloat}},
    {utfStartScript, "StartScript", "Стартовый сценарий", kOptional, {kNode}},
    {utfStartWebNode, "StartWebNode", "Стартовый узел (web)", kOptional, {kNode}},
    {utfServerManaged, "ServerManaged", "", kNotChecked, {kBoolean}},
    {utfServerManagedEndDate, "ServerManagedEndDate", "", kNotChecked, {kDateTime}},
};
const TLayout<TUsersTableDesc> kUsers = {
    &TUsersTableDesc::_usersTable,
    kUsersFields,
    kUsersOrder,
    &TUsersTableDesc::_useUsersTable,
    &TUsersTableDesc::_idIsPrimaryKey,
    kUsersRules,
    {"В сруктуре таблицы пользователей не найдено поле ", ") таблицы пользователей имеет неверный тип",
     "В таблице пользователей не настроено поле "},
};

int32_t TRolesTableDesc::*const kRolesFields[] = {&TRolesTableDesc::_userId, &TRolesTableDesc::_roleId};
constexpr uint8_t kRolesOrder[] = {0, 1};
const TRoleRule kRolesRules[] = {
    {rtfUserID, "UserId", "Пользователь", kRequired, kIdTypes},
    {rtfRoleID, "RoleId", "Роль", kRequired, {kNode}},
};
const TLayout<TRolesTableDesc> kRoles = {
    &TRolesTableDesc::_rolesTable,
    kRolesFields,
    kRolesOrder,
    &TRolesTableDesc::_useRolesTable,
    nullptr,
    kRolesRules,
    {"В сруктуре таблицы ролей пользователей не найдено поле ", ") таблицы ролей пользователей имеет неверный тип",
     "В таблице ролей пользователей не настроено поле "},
};

int32_t TReceivingNodesTableDesc::*const kReceivingFields[] = {&TReceivingNodesTableDesc::_receivingNodeId,
                                                               &TReceivingNodesTableDesc::_caption,
                                                               &TReceivingNodesTableDesc::_reseivingUser};
constexpr uint8_t kReceivingOrder[] = {0, 2, 1};
const TRoleRule kReceivingRules[] = {
    {rntdCaption, "Caption", "Заголовок", kRequired, {kString}},
    {rntdReceivingUser, "UserId", "Принимающий пользователь", kRequired, kIdTypes},
    {rntdReceivingNode, "RecivingNodesId", "", kNotChecked, kIdTypes},
    {-1, "TableId", "", kNotChecked, kIdTypes},
};
const TLayout<TReceivingNodesTableDesc> kReceiving = {
    &TReceivingNodesTableDesc::_receivingNodesTable,
    kReceivingFields,
    kReceivingOrder,
    nullptr,
    nullptr,
    kReceivingRules,
    {"В структуре таблицы узлов приема не найдено поле ", ") таблицы узлов приема имеет неверный тип",
     "В таблице узлов приема не настроено поле "},
};

int32_t TReplicationChannelsTableDesc::*const kChannelsFields[] = {
    &TReplicationChannelsTableDesc::_channelId,     &TReplicationChannelsTableDesc::_caption,
    &TReplicationChannelsTableDesc::_receivingNode, &TReplicationChannelsTableDesc::_reverseReceivingNode,
    &TReplicationChannelsTableDesc::_remoteServer,  &TReplicationChannelsTableDesc::_remoteAgent,
    &TReplicationChannelsTableDesc::_remoteLogin,   &TReplicationChannelsTableDesc::_remotePassword};
constexpr uint8_t kChannelsOrder[] = {0, 2, 3, 1, 4, 5, 6, 7};
const TRoleRule kChannelsRules[] = {
    {rctdCaption, "Caption", "Заголовок", kRequired, {kString}},
    {rctdReceivingNode, "RecivingNodeReplication", "Узел приема", kRequired, kIdTypes},
    {rctdReverseReceivingNode, "ReverseReceivingNode", "Обратный узел приема", kRequired, kIdTypes},
    {rctdRemoteServer, "RemoteServer", "Удаленный сервер", kRequired, {kString}},
    {rctdRemoteAgent, "RemoteAgent", "Удаленный агент", kRequired, {kString}},
    {rctdRemoteLogin, "RemoteLogin", "Удаленный логин", kRequired, {kString}},
    {rctdRemotePassword, "RemotePassword", "Удаленный пароль", kRequired, {kString}},
    {rctdChannelId, "ChannelId", "", kNotChecked, kIdTypes},
    {-1, "TableId", "", kNotChecked, kIdTypes},
};
const TLayout<TReplicationChannelsTableDesc> kChannels = {
    &TReplicationChannelsTableDesc::_replicationChannelsTable,
    kChannelsFields,
    kChannelsOrder,
    nullptr,
    nullptr,
    kChannelsRules,
    {"В структуре таблицы каналов репликации не найдено поле ", ") таблицы каналов репликации имеет неверный тип",
     "В таблице каналов репликации не настроено поле "},
};

// A table id as a whole number: fixed notation up to 16 significant digits, else scientific.
std::string TableIdText(double id) {
    char buffer[64];
    const bool fixed = std::fabs(id) < 1e16;
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, id,
                                 fixed ? std::chars_format::fixed : std::chars_format::scientific, fixed ? 0 : 15);
    return std::string(buffer, r.ptr);
}

}  // namespace

struct TServerTableDesc::TOps {
    static void PutRole(int role, int32_t fieldId, TTaggedWriter& writer) {
        if (fieldId == 0) return;
        writer.PutInt(kRoleItem, role);
        writer.PutInt(kFieldItem, fieldId);
    }

    template <class D>
    static void Load(D& desc, const TLayout<D>& layout, TTaggedReader& reader) {
        while (const TBinTag tag = reader.NextTag()) {
            switch (tag) {
                case kTableItem:
                    reader.NextTag();
                    desc.*layout.table = reader.GetDouble(TagNodeRef);
                    break;
                case kRoleItem: {
                    const int32_t role = reader.GetInt();
                    reader.NextTag();
                    const int32_t fieldId = reader.GetInt(kFieldItem);
                    if (role >= 0 && static_cast<size_t>(role) < layout.fields.size())
                        desc.*layout.fields[static_cast<size_t>(role)] = fieldId;
                    break;
                }
                case kFlagItem:
                    if (layout.flag) desc.*layout.flag = reader.GetBool();
                    break;
                default: break;
            }
        }
    }

    template <class D>
    static void StoreAs(D& desc, const TLayout<D>& layout, TBinTag tag, TTaggedWriter& writer) {
        const double table = desc.*layout.table;
        if (table == 0) return;
        TMemoryTaggedWriter block;
        block.PutNodeRefIf(kTableItem, table);
        for (const uint8_t role : layout.writeOrder) PutRole(role, desc.*layout.fields[role], block);
        if (layout.flag) block.PutBool(kFlagItem, desc.*layout.flag);
        writer.PutNonEmptyStreamAs(tag, block);
    }

    template <class D>
    static bool CheckTable(D& desc, const TLayout<D>& layout, IKivoraKernel* kernel) {
        const double table = desc.*layout.table;
        if (table == 0) return false;
        // A kernel without the component raises its own error here.
        const ComPtr<ITableFactory> factory = GetKernelComponent<ITableFactory>(kernel, "table_metadata");
        KIV_ASSERT(factory);
        ComPtr<ITableMetadata> metadata;
        factory->GetTableMetadata(metadata.Put(), table);
        // Without metadata the table has no fields to find.
        std::string name;
        double id = table;
        if (metadata) {
            metadata->GetTableName(name);
            id = metadata->GetTableID();
        }
        const std::string where = " (таблица: " + name + "[" + TableIdText(id) + "])";
        const TTexts& texts = layout.texts;
        for (const TRoleRule& rule : layout.rules) {
            if (rule.check == kNotChecked) continue;
            const int32_t fieldId = desc.*layout.fields[static_cast<size_t>(rule.role)];
            if (fieldId == 0) {
                if (rule.check == kRequired) throw Exception(texts.notSet + std::string(rule.display) + where);
                continue;
            }
            TFieldDescriptor field;
            if (!metadata || !metadata->GetFieldByID(fieldId, field))
                throw Exception(texts.notFound + std::string(rule.display) + where);
            if (rule.role == 0 && layout.primaryKey) desc.*layout.primaryKey = field.PrimaryKey;
            if (std::find(rule.types.begin(), rule.types.end(), field.DataType) == rule.types.end())
                throw Exception("Поле " + field.Name + "(" + rule.display + texts.wrongType + where);
        }
        return true;
    }

    template <class D>
    static void GetSupportedDataTypes(const TLayout<D>& layout, std::string_view propName,
                                      std::vector<int32_t>& dataTypes) {
        for (const TRoleRule& rule : layout.rules) {
            if (propName == rule.name) {
                dataTypes = rule.types;
                return;
            }
        }
    }

    template <class D>
    static std::vector<int32_t> Resolve(D& desc, const TLayout<D>& layout, TTableRowFields& row) {
        KIV_ASSERT(row.GetTableID() == desc.*layout.table);
        std::vector<int32_t> columns(layout.fields.size(), -1);
        std::function<int32_t(int32_t)> indexOfFieldID;
        for (size_t role = 0; role < layout.fields.size(); ++role) {
            const int32_t fieldId = desc.*layout.fields[role];
            if (fieldId == 0) continue;
            if (!indexOfFieldID) {
                indexOfFieldID = row.GetMetadata();
                KIV_ASSERT(indexOfFieldID);
            }
            columns[role] = indexOfFieldID(fieldId);
        }
        return columns;
    }
};

void TServerTableDesc::LoadFromNode(IKivoraKernel*) {}

void TServerTableDesc::LoadFromServerNode(IKivoraKernel* kernel, TBinTag tag) {
    const ComPtr<IKivoraSession> session = kernel->GetKivoraSession();
    KIV_ASSERT(session);
    const std::vector<uint8_t> content = ServerSettingsContent(session.Get());
    TMemoryTaggedReader reader(content.data(), content.size());
    while (const TBinTag t = reader.NextTag()) {
        if (t != tag) continue;
        if (!reader.NextTag()) return;
        std::unique_ptr<TMemoryTaggedReader> block;
        reader.GetStream(block);
        Load(*block);
        return;
    }
}

void TServerTableDesc::PutField(TUsersTableField role, int32_t fieldId, TTaggedWriter& writer) {
    TOps::PutRole(role, fieldId, writer);
}
void TServerTableDesc::PutField(TRolesTableField role, int32_t fieldId, TTaggedWriter& writer) {
    TOps::PutRole(role, fieldId, writer);
}
void TServerTableDesc::PutField(TReceivingNodesTableField role, int32_t fieldId, TTaggedWriter& writer) {
    TOps::PutRole(role, fieldId, writer);
}
void TServerTableDesc::PutField(TReplicationChannelsTableField role, int32_t fieldId, TTaggedWriter& writer) {
    TOps::PutRole(role, fieldId, writer);
}

namespace {

template <class D>
struct TLayoutOf;
template <>
struct TLayoutOf<TUsersTableDesc> {
    static const TLayout<TUsersTableDesc>& Layout() { return kUsers; }
    static constexpr TBinTag kTag = kUsersTableDescTag;
};
template <>
struct TLayoutOf<TRolesTableDesc> {
    static const TLayout<TRolesTableDesc>& Layout() { return kRoles; }
    static constexpr TBinTag kTag = kRolesTableDescTag;
};
template <>
struct TLayoutOf<TReceivingNodesTableDesc> {
    static const TLayout<TReceivingNodesTableDesc>& Layout() { return kReceiving; }
    static constexpr TBinTag kTag = kReceivingNodesTableDescTag;
};
template <>
struct TLayoutOf<TReplicationChannelsTableDesc> {
    static const TLayout<TReplicationChannelsTableDesc>& Layout() { return kChannels; }
    static constexpr TBinTag kTag = kReplicationChannelsTableDescTag;
};

}  // namespace

template <class D>
void TTableDesc<D>::Load(TTaggedReader& reader) {
    TOps::Load(static_cast<D&>(*this), TLayoutOf<D>::Layout(), reader);
}
template <class D>
void TTableDesc<D>::LoadFromNode(IKivoraKernel* kernel) {
    LoadFromServerNode(kernel, TLayoutOf<D>::kTag);
}
template <class D>
void TTableDesc<D>::StoreAs(TBinTag tag, TTaggedWriter& writer) {
    TOps::StoreAs(static_cast<D&>(*this), TLayoutOf<D>::Layout(), tag, writer);
}
template <class D>
bool TTableDesc<D>::CheckTable(IKivoraKernel* kernel) {
    return TOps::CheckTable(static_cast<D&>(*this), TLayoutOf<D>::Layout(), kernel);
}
template <class D>
void TTableDesc<D>::GetSupportedDataTypes(std::string_view propName, std::vector<int32_t>& dataTypes) const {
    TOps::GetSupportedDataTypes(TLayoutOf<D>::Layout(), propName, dataTypes);
}
template <class D>
std::vector<int32_t> TTableDesc<D>::Resolve(TTableRowFields& row) {
    return TOps::Resolve(static_cast<D&>(*this), TLayoutOf<D>::Layout(), row);
}

template class TTableDesc<TUsersTableDesc>;
template class TTableDesc<TRolesTableDesc>;
template class TTableDesc<TReceivingNodesTableDesc>;
template class TTableDesc<TReplicationChannelsTableDesc>;

}  // namespace kiv
