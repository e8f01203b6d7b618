/*
 * Turns the server's tagged trace of requests into TSSInspecting records, and orders, describes,
 * copies and files them. SSRequestParams encodes a query, and ReadSSInspectings splits the reply
 * into records, which Load and LoadContext decode. Each record also keeps its raw bytes in
 * content; WriteSrql writes those bytes back, and LoadSrqlFile reads them through the same
 * ReadSSInspectings, so a reply and a file share one format. Files are saved through
 * WriteFileReplacing, which puts the finished file in place by a rename. The tables at the end
 * give the captions of the client inspector's columns and the names of request codes.
 */
#include "rtl/inspect/rq_inspector_types.h"

#include <QWidget>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <utility>

#include "platform/posix/PosixCalls.h"
#include "platform/text/CodePages.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/network/kivnet.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/zip/ZipIO.h"

namespace kiv {

// Climbs from a widget through its parents to the nearest one that is a window. An object that is
// not a widget gives null even if its parent is one. A null argument gives null too, as
// qobject_cast accepts null, and that also ends the climb.
QWidget* FindCustomForm(QObject* component) {
    auto* widget = qobject_cast<QWidget*>(component);
    if (!widget) return nullptr;
    return widget->isWindow() ? widget : FindCustomForm(widget->parentWidget());
}


namespace {

// The same code stands in kRequestDescs as GetRequestMonitor.
constexpr uint32_t kRequestMonitor = 542;
// The tag of one record in the outer stream, used by both the reader and the writer.
// ReadSSInspectings skips other tags, so if the two sides differed, a file would load as an empty
// list without an error.
constexpr TBinTag kRecordTag = 8;
// Counted in UTF-16 units where the readme text is cut, and multiplied by 4 where the UTF-8 buffer
// for the name is sized.
constexpr size_t kMaxReadmeUserName = 1024;
// The most bytes of a ".sdata" entry read into memory.
constexpr int64_t kMaxSdataBytes = int64_t{64} << 20;

// A compact text of at most kMaxSSText bytes.
std::string BoundedString(TTaggedReader& r) {
    // The size is tested before the text is fetched, so an oversized item is refused without being
    // read. A text of exactly kMaxSSText bytes still passes.
    if (r.CurrentTagSize() > kMaxSSText)
        throw TaggedReaderException("Текст записи длиннее " + std::to_string(kMaxSSText) + " байт");
    return r.GetString();
}

// Takes the error number as an argument, because the calls that build the message may change
// errno.
[[noreturn]] void RaiseFileError(const std::string& what, const std::string& path, int error) {
    throw Exception(what + " " + path + ": " + std::strerror(error));
}

// A number as the texts show it: whole numbers without decimals.
std::string NumberText(double v) { return FloatToStr(v); }

}  // namespace

// The context is a flat run of items, not a nested one: tag 9 opens a new child context, and tags
// 10 to 15 fill the one opened last. The order of those items therefore matters, while the root's
// fields may stand anywhere. For example 9, 10, 11, 9, 14 gives two contexts, the first with
// childId and nodeId, the second with tableId. Tag 0 ends the run.
void TSSInspecting::LoadContext(TTaggedReader& r) {
    std::vector<TSSChildContext> contexts;
    for (TBinTag tag = r.NextTag(); tag != 0; tag = r.NextTag()) {
        // Taken anew for each item, since emplace_back may move the vector's elements and leave an
        // older pointer dangling.
        TSSChildContext* last = contexts.empty() ? nullptr : &contexts.back();
        switch (tag) {
            case 16: root.contextType = r.GetInt(); break;
            case 1: root.requestNo = r.GetInt(); break;
            case 2: root.requestType = r.GetInt(); break;
            case 3: root.sessionId = r.GetDouble(); break;
            case 4: root.ownerId = r.GetDouble(); break;
            case 5: root.uid = r.GetInt(); break;
            case 6: root.createTime = r.GetTime(); break;
            case 7: root.nodeId = r.GetDouble(); break;
            case 8: root.userId = r.GetDouble(); break;
            case 9:
                // Tested before the context is added, so a record may hold exactly kMaxSSContexts
                // of them and the next one fails the whole read.
                if (contexts.size() >= kMaxSSContexts)
                    throw TaggedReaderException("Больше " + std::to_string(kMaxSSContexts) + " контекстов в записи");
                contexts.emplace_back().childType = r.GetInt();
                break;
            // A context field before any context has none to go to.
            case 10: last ? void(last->childId = r.GetInt()) : r.Skip(); break;
            case 11: last ? void(last->nodeId = r.GetDouble()) : r.Skip(); break;
            case 12: last ? void(last->chanelId = r.GetDouble()) : r.Skip(); break;
            case 13: last ? void(last->replicaType = BoundedString(r)) : r.Skip(); break;
            case 14: last ? void(last->tableId = r.GetDouble()) : r.Skip(); break;
            case 15: last ? void(last->script = BoundedString(r)) : r.Skip(); break;
            default: r.Skip();
        }
    }
    // The contexts are built aside and stored only after the run was read to its end, so a failed
    // read leaves the old ones; the root's fields are set as they come. child is a copy of the
    // last context, so a later change to allContexts does not reach it.
    allContexts = std::move(contexts);
    child = allContexts.empty() ? TSSChildContext{} : allContexts.back();
}

// Reads the items in any order up to tag 0 and skips unknown tags. Fields are not reset first,
// apart from finished, so Load expects a fresh record, as ReadSSInspectings gives it.
void TSSInspecting::Load(TTaggedReader& r) {
    // A record without item 11 counts as finished; only an explicit false makes it a running one.
    finished = true;
    std::unique_ptr<TMemoryTaggedReader> nested;
    for (TBinTag tag = r.NextTag(); tag != 0; tag = r.NextTag()) {
        switch (tag) {
            case 1: itemNo = r.GetInt64(); break;
            case 2:
                r.GetStream(nested);
                LoadContext(*nested);
                break;
            case 3: sql = BoundedString(r); break;
            case 4: sqlInfo = BoundedString(r); break;
            case 5: comments = BoundedString(r); break;
            case 6: error = BoundedString(r); break;
            case 7: executeTime = r.GetInt(); break;
            case 8: closeTime = r.GetInt(); break;
            case 9: recordCount = r.GetInt64(); break;
            case 10: startTime = r.GetTime(); break;
            case 11: finished = r.GetBool(); break;
            default: r.Skip();
        }
    }
    // Derived after the loop, because the error and the finished mark may come in either order. An
    // error wins: a record with an error text gets 2 even if finished is false. Without an error,
    // a finished record gets 0 and a running one 1. The numbers are the indexes of SSStatusText.
    status = !error.empty() ? 2 : finished ? 0 : 1;
}

// The node of the last context but one, the one that encloses the child. With contexts whose nodes
// are 10, 20 and 30 the result is 20. With a single context it is that context's own node, as
// child is its copy.
double TSSInspecting::GetModuleID() const {
    return allContexts.size() >= 2 ? allContexts[allContexts.size() - 2].nodeId : child.nodeId;
}

// An id of 0 means none here, so the table's id stands in for a child without a node.
double TSSInspecting::GetNodeID() const { return child.nodeId != 0 ? child.nodeId : child.tableId; }

// Child type 6 is the replication of SSChildTypeText and puts its replica type and channel before
// the error. The script is only a fallback for an otherwise empty text, so it never shows for type
// 6. With replicaType "A", channel 12 and no error the result is "A [12] ". SSCompare sorts the
// comment column by this text.
std::string TSSInspecting::GetComments() const {
    std::string out;
    if (child.childType == 6) {
        char channel[64];
        // "%.0f" writes the id whole, without decimals or an exponent. snprintf cuts a number too
        // long for the buffer instead of overrunning it.
        std::snprintf(channel, sizeof channel, "%.0f", child.chanelId);
        out = child.replicaType + " [" + channel + "] ";
    }
    out += error;
    return out.empty() ? child.script : out;
}

// Joins the creation time, the root's note and one " => " part for each context that has something
// to show. A context of type 7 with node 15 adds " => Модуль nodeId: 15". Parts carry their own
// leading space, so the text starts with a space when there is no creation time.
std::string TSSInspecting::GetFullComment() const {
    std::string out;
    if (root.createTime != 0) out = "серверное время " + FormatDateTime("dd-mm-yyyy hh:nn:ss:zzz", root.createTime);
    if (!root.note.empty()) out += " note: " + root.note;
    for (const TSSChildContext& c : allContexts) {
        if (c.childId == 0 && c.nodeId == 0 && c.tableId == 0 && c.replicaType.empty() && c.script.empty()) continue;
        out += " => " + SSChildTypeText(c.childType);
        if (c.childId != 0) out += " id: " + std::to_string(c.childId);
        if (c.nodeId != 0) out += " nodeId: " + NumberText(c.nodeId);
        if (c.tableId != 0) out += " tableId: " + NumberText(c.tableId);
        if (!c.replicaType.empty()) out += " replicaType: " + c.replicaType;
        if (!c.script.empty()) out += " script: " + c.script;
    }
    return out;
}

// Compares the request number alone; the other fields of args play no part here and serve
// SSRequestParams. An empty rqNo accepts every record.
bool TSSInspecting::IsCorrespond(const TSSRqArgs& args) const {
    return args.rqNo.empty() || std::find(args.rqNo.begin(), args.rqNo.end(), root.requestNo) != args.rqNo.end();
}

std::string SSContextTypeText(int32_t contextType) {
    static const char* const kTexts[] = {"Request", "Server", "Job", "Login", "WEB"};
    return contextType >= 0 && contextType < 5 ? kTexts[contextType] : "Unknown";
}

// Type 0 gives an empty text, and a type outside the table gives its number, so an unknown type
// from a server still shows something that can be looked up.
std::string SSChildTypeText(int32_t childType) {
    static const char* const kTexts[] = {"",
                                         "Метка",
                                         "Callable statament",
                                         "SQL statament",
                                         "Источник",
                                         "Курсор источника",
                                         "Репликация",
                                         "Модуль",
                                         "Справочник",
                                         "Модель данных"};
    return childType >= 0 && childType < 10 ? kTexts[childType] : std::to_string(childType);
}

std::string SSStatusText(int32_t status) {
    static const char* const kTexts[] = {"Завершен", "Выполняется", "Ошибка"};
    return status >= 0 && status < 3 ? kTexts[status] : std::string();
}

const char* const SSRQ_COL_CAPTIONS[kSSInspectingColumnCount] = {
    "Номер",        "Запрос",  "Модуль", "Номер запроса",    "Создание запроса", "Узел запроса",  "Пользователь",
    "Сессия",       "Форма запроса",     "Источник запроса", "Компонент",        "  Создан",      "Время, мсек",
    "Записи, шт",   "Узел",    "ID компонента",              "Дополнительно",    "Контекст",      "*",
    "Время запуска"};

// Brings the columns to one numeric key, so SSCompare needs a single comparison for all of them.
// The ids and times are doubles already, and a double holds every 32-bit integer exactly. The
// comment column has no numeric key: its 0 would make all rows equal, so SSCompare handles it
// before coming here.
double SSSortKey(TSSInspectingColumn column, const TSSInspecting& item) {
    using C = TSSInspectingColumn;
    switch (column) {
        case C::sicItemNo: return static_cast<int32_t>(item.itemNo);
        case C::sicRqType: return item.root.requestType;
        case C::sicModule: return item.GetModuleID();
        case C::sicRqNo: return item.root.requestNo;
        case C::sicRqCreated: return item.root.createTime;
        case C::sicRqNode: return item.root.nodeId;
        case C::sicUser: return item.root.userId;
        case C::sicSession: return item.root.sessionId;
        case C::sicRqOwner: return item.root.ownerId;
        case C::sicRqUID: return item.root.uid;
        case C::sicComponentType: return item.child.childType;
        case C::sicCreated: return item.startTime;
        case C::sicTime: return item.closeTime;
        case C::sicRecordCount: return static_cast<int32_t>(item.recordCount);
        case C::sicNode: return item.GetNodeID();
        case C::sicID: return item.child.childId;
        case C::sicComment: return 0;
        case C::sicCtxType: return item.root.contextType;
        case C::sicStatus: return item.status;
        case C::sicExecuteTime: return item.executeTime;
    }
    return 0;
}

// Returns exactly -1, 0 or 1. string::compare may return any integer, and Sort negates the result
// for a reversed key, which would overflow for the smallest int. Comments are compared byte by
// byte, without regard to the language's alphabet or letter case.
int SSCompare(TSSInspectingColumn column, const TSSInspecting& a, const TSSInspecting& b) {
    if (column == TSSInspectingColumn::sicComment) {
        const int order = a.GetComments().compare(b.GetComments());
        return order < 0 ? -1 : order > 0 ? 1 : 0;
    }
    // The keys are compared and not subtracted: a difference of 0.5 between two times would become
    // 0 when turned into an int.
    const double x = SSSortKey(column, a), y = SSSortKey(column, b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// Without keys the records go by item number descending. The list is stored before sorting because
// the comparison reads it from there, and it stays as the order in force.
void TSSInpectingList::Sort(const TSSInspectingSortList& keys) {
    sortList = keys.empty() ? TSSInspectingSortList{{TSSInspectingColumn::sicItemNo, true}} : keys;
    const auto compare = [this](const TSSInspecting* a, const TSSInspecting* b) {
        for (const TSSInspectingSort& key : sortList) {
            const int order = SSCompare(key.col, *a, *b);
            // A key decides only when it tells the two apart, otherwise the next one is asked.
            // reverse flips its own key alone: with a reversed time, records of 30 and 20 msec
            // come in that order, while two of 20 msec still go by request number ascending.
            if (order != 0) return (key.reverse ? -order : order) < 0;
        }
        return a->root.requestNo < b->root.requestNo;
    };
    // Records equal in each key and in request number keep their former order, which is usual
    // here, as one request can own several records.
    std::stable_sort(items_.begin(), items_.end(), compare);
}

// Builds the HTML table and the plain text in one pass over the rows. Each row must have a cell
// for each column, as cells are indexed without a check. A comment column has no place in the
// text's grid: its value follows the row on a line of its own. In HTML it shares one cell with the
// row's first and second texts; without a comment column those two appear in the plain text only.
void BuildRowsCopy(const std::vector<TCopyColumn>& columns, const std::vector<TCopyRow>& rows,
                   const std::string& commentLabel, std::string& html, std::string& out) {
    const size_t cols = columns.size();
    // Widths in characters: the longest cell, the header in brackets among them, and 2.
    std::vector<qsizetype> width(cols);
    for (size_t c = 0; c < cols; ++c) {
        // Counted in QString characters, since a Cyrillic letter takes two bytes in UTF-8 and byte
        // counts would spoil the alignment. A caption of 6 characters needs 8 with its brackets;
        // with a longest cell of 12 the column becomes 12 + 2 = 14 wide.
        width[c] = QString::fromStdString(columns[c].caption).size() + 2;
        for (const TCopyRow& row : rows) width[c] = std::max(width[c], QString::fromStdString(row.cells[c]).size());
        width[c] += 2;
    }
    const auto escaped = [](const std::string& s) { return QString::fromStdString(s).toHtmlEscaped(); };
    QString text, table;
    table += QStringLiteral(
        "<TABLE style=\"BORDER-RIGHT: medium none; BORDER-TOP: medium none; BORDER-LEFT: medium none; "
        "BORDER-BOTTOM: medium none; BORDER-COLLAPSE: collapse; mso-border-alt: solid windowtext .5pt; "
        "mso-padding-alt: 0cm 5.4pt 0cm 5.4pt;mso-displayed-decimal-separator:\"\\,\";"
        "mso-displayed-thousand-separator:\" \";\" cellSpacing=0 cellPadding=0 border=1>");
    const QString cellEnd = QStringLiteral("</span></font></TD>");
    const QString font = QStringLiteral("<font face=\"Tahoma\" style=\"font-size:10.0pt\"><span>");
    table += QStringLiteral("<TR>");
    for (size_t c = 0; c < cols; ++c) {
        const QString caption = QString::fromStdString(columns[c].caption);
        table += QStringLiteral(
                     "<TD style=\"text-align:center;vertical-align:middle;width:1smm;border:solid windowtext "
                     ".5pt\">") +
                 font + caption.toHtmlEscaped() + cellEnd;
        // Padding goes on the left, and the 2 spare characters in the width keep neighbouring
        // columns apart even at the longest cell.
        if (!columns[c].comment) text += ("[" + caption + "]").rightJustified(width[c]);
    }
    table += QStringLiteral("</TR>");
    text += QStringLiteral("\r\n");
    for (const TCopyRow& row : rows) {
        table += QStringLiteral("<TR>");
        QString comment;
        for (size_t c = 0; c < cols; ++c) {
            const QString cell = QString::fromStdString(row.cells[c]);
            QString content = cell.toHtmlEscaped();
            if (columns[c].comment) {
                // Each text is escaped before the join, so the line breaks between them stay
                // markup while a "<" inside an SQL text does not become a tag. Empty texts are
                // left out and add no blank line.
                QStringList parts;
                for (const std::string* s : {&row.cells[c], &row.first, &row.second})
                    if (!s->empty()) parts << escaped(*s);
                content = parts.join(QStringLiteral("<br>"));
                comment = cell;
            } else {
                text += cell.rightJustified(width[c]);
            }
            table += QStringLiteral("<TD style=\"text-align:") +
                     (columns[c].comment ? QStringLiteral("center;") : QStringLiteral("left;")) +
                     QString::fromUtf8(columns[c].numberFormat) + QStringLiteral("white-space:nowrap;\">") + font +
                     content + cellEnd;
        }
        table += QStringLiteral("</TR>");
        text += QStringLiteral("\r\n");
        // The plain text takes the values unescaped, and an empty one adds no line at all.
        if (!comment.isEmpty()) text += QString::fromStdString(commentLabel) + ": " + comment + "\r\n";
        if (!row.first.empty()) text += QString::fromStdString(row.first) + "\r\n";
        if (!row.second.empty()) text += QString::fromStdString(row.second) + "\r\n";
    }
    table += QStringLiteral("</TABLE>");
    html = table.toStdString();
    out = text.toStdString();
}

// Walks the outer stream and hands each record's bytes to a reader of its own, so unknown items
// inside a record cannot upset the outer walk. Other outer items, such as the signature WriteSrql
// puts first, are skipped. Empty input gives an empty list, and without keep all records are
// taken. A bad record throws and no partial list is returned.
TSSInpectingList ReadSSInspectings(std::span<const uint8_t> bytes,
                                   const std::function<bool(const TSSInspecting&)>& keep) {
    TSSInpectingList list(true);
    TMemoryTaggedReader reader(bytes.data(), bytes.size());
    std::unique_ptr<TMemoryTaggedReader> nested;
    for (TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        if (tag != kRecordTag) {
            reader.Skip();
            continue;
        }
        reader.GetStream(nested);
        auto record = std::make_unique<TSSInspecting>();
        record->Load(*nested);
        // keep sees the decoded record before its bytes are copied, so a rejected one costs no
        // copy and is freed here.
        if (keep && !keep(*record)) continue;
        const std::span<const uint8_t> raw = nested->RawData();
        // A copy is needed because nested is used again for the next record. The bytes include
        // items Load does not know, so saving the record later loses nothing.
        record->content.assign(raw.begin(), raw.end());
        list.Add(std::move(record));
    }
    return list;
}

// A condition with several values is written as one item per value under the same tag: rqNo {5, 7}
// with nothing else set gives two items of tag 1. Empty lists and zero ids or times write nothing,
// which leaves that condition out.
std::vector<uint8_t> SSRequestParams(const TSSRqArgs& a) {
    TMemoryTaggedWriter w;
    for (const int32_t v : a.rqNo) w.PutInt(1, v);
    for (const int32_t v : a.rqType) w.PutInt(2, v);
    if (a.sessionId != 0) w.PutDouble(3, a.sessionId);
    for (const double v : a.userId) w.PutDouble(4, v);
    for (const double v : a.ownerId) w.PutDouble(9, v);
    for (const double v : a.nodeId) w.PutDouble(10, v);
    for (const int32_t v : a.uid) w.PutInt(5, v);
    if (a.startTime != 0) w.PutDouble(6, a.startTime);
    if (a.endTime != 0) w.PutDouble(7, a.endTime);
    // The unset mark is -1 and not 0, because 0 is a real context type, the "Request" of
    // SSContextTypeText.
    if (a.contextType != -1) w.PutInt(11, a.contextType);
    return w.ToByteArray();
}

// Waits for the server's reply on the calling thread. The conditions travel in the parameters, so
// the reply is read without a further test.
TSSInpectingList QuerySSInspectings(IKivoraSession& session, const TSSRqArgs& args) {
    const std::vector<uint8_t> reply = ExecuteSyncRequest(&session, kRequestMonitor, 0, SSRequestParams(args));
    return ReadSSInspectings(reply);
}

// Reads everything first and replaces the list last, so bytes that cannot be read leave the list
// as it was. The former records are replaced, not merged, and the new list has the order of the
// bytes: a sort has to be applied again.
void UpdateSSInspectingsFromContent(std::span<const uint8_t> bytes, const TSSRqArgs& scope, TSSInpectingList& list) {
    TSSInpectingList read = ReadSSInspectings(bytes, [&](const TSSInspecting& r) { return r.IsCorrespond(scope); });
    list = std::move(read);
}

// Without a session only the time is set and hasKernel keeps its default, so SrqlReadmeText
// follows that mark to leave out the user and version lines. Without a connection the mark is set
// all the same, and the lines appear with whatever defaults the fields have.
TSrqlReadme SrqlReadmeOf(IKivoraSession* session, double saveTime) {
    TSrqlReadme readme;
    readme.saveTime = saveTime;
    if (!session) return readme;
    readme.hasKernel = true;
    // Room for 1024 characters of up to 4 bytes in UTF-8 and the closing zero, 4097 bytes in all.
    // The zero fill makes the name an empty text if the session writes nothing into it.
    std::vector<char> name(kMaxReadmeUserName * 4 + 1, '\0');
    session->GetLoginInfo(nullptr, name.data(), static_cast<int32_t>(name.size()), nullptr);
    readme.userName = name.data();
    ComPtr<IConnection> connection;
    session->GetConnection(connection.Put());
    if (connection) {
        TConnectionInfo info;
        connection->GetConnectionInfo(info);
        readme.agentName = info.agentName;
        readme.serverVersion = info.serverVersion;
        readme.clientVersion = info.clientVersion;
    }
    return readme;
}

// The finished text is converted to code page 1251 as a whole, so the parts must still be UTF-8
// when they are joined. count is the number of records in the file, not of those in the shown
// list.
std::string SrqlReadmeText(const TSrqlReadme& readme, size_t count) {
    std::string text = FormatDateTime("dd-mm-yyyy hh:nn:ss", readme.saveTime);
    if (readme.hasKernel) {
        // The limit is applied in UTF-16 units, since cutting UTF-8 at a byte count could split a
        // letter. The buffer of 4097 bytes can bring up to 4096 Latin letters, of which 1024
        // remain.
        std::u16string user = platform::Utf8ToUtf16(readme.userName);
        if (user.size() > kMaxReadmeUserName) user.resize(kMaxReadmeUserName);
        text += "\r\nПользователь: " + platform::Utf16ToUtf8(user);
        text += "\r\nБД: " + readme.agentName;
        text += "\r\nВерсия сервера: " + readme.serverVersion;
        text += "\r\nВерсия клиента: " + readme.clientVersion;
    }
    text += "\r\nКоличество запросов: " + std::to_string(count);
    return stringToCP1251(text);
}

// With anySelected false nothing is selected and the whole list is saved; selected is then not
// called and may be empty. The result holds pointers into shown, in its order, so shown must stay
// alive and unchanged until the file is written.
std::vector<const TSSInspecting*> SavedSSInspectings(const TSSInpectingList& shown,
                                                     const std::function<bool(int64_t)>& selected,
                                                     bool anySelected) {
    std::vector<const TSSInspecting*> out;
    for (size_t i = 0; i < shown.Count(); ++i) {
        const TSSInspecting* r = shown.GetInspecting(i);
        if (!anySelected || selected(r->itemNo)) out.push_back(r);
    }
    return out;
}

// Writes the ".sdata" entry and then the readme. Records go out as the bytes they arrived in, so
// one that did not come through ReadSSInspectings needs its content filled first, or an empty
// record is written. No records still make a valid file with a count of 0.
void WriteSrql(TStream& out, std::span<const TSSInspecting* const> records, const TSrqlReadme& readme, bool testMode) {
    TZipWriter zip(&out, testMode);
    zip.NextEntry(".sdata", TCompressionLevel::CompressionDefault, -1);
    TMemoryTaggedWriter data;
    data.PutSignature();
    for (const TSSInspecting* r : records) data.PutBytes(kRecordTag, r->content);
    const std::vector<uint8_t> bytes = data.ToByteArray();
    zip.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    zip.NextEntry(".readme.txt", TCompressionLevel::CompressionDefault, -1);
    const std::string text = SrqlReadmeText(readme, records.size());
    zip.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    // Must come last: it completes the archive with the directory that ZIP readers look entries up
    // in.
    zip.Finish();
}

// Writes to a temporary file beside the target and renames it over the target when done. The
// rename replaces the name in one step, so a reader finds either the old file or the whole new
// one, and a failure in write leaves the old file untouched.
void WriteFileReplacing(const std::string& fileName, const std::function<void(TStream&)>& write) {
    const std::filesystem::path target(fileName);
    // The temporary file has to lie in the target's folder, because rename does not work across
    // file systems. A bare file name has no parent path and means the current folder.
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::random_device random;
    platform::UniqueFd fd;
    std::string temp;
    // Another name is tried only when the random one is already taken; a different error, such as
    // a missing folder or no permission, would repeat and ends the loop at once. errno then still
    // holds the reason for the message below.
    for (int attempt = 0; attempt < 16 && !fd; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08x.tmp", random());
        // For "a.srql" the name looks like ".a.srql.0012ab34.tmp"; the leading dot hides it from
        // ordinary listings.
        temp = (folder / ("." + target.filename().string() + suffix)).string();
        // O_EXCL makes the call fail on an existing file instead of opening it. Mode 0600 goes
        // along with the rename, so the saved file is readable by its owner alone, whatever mode
        // the replaced file had.
        fd = platform::OpenFile(temp.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600, platform::Links::NoFollow);
        if (!fd && errno != EEXIST) break;
    }
    if (!fd) RaiseFileError("Не удалось создать файл", fileName, errno);
    // Covers the writing and the rename alike: a failure in either removes the temporary file and
    // passes the error on.
    try {
        {
            // The inner block ends the stream, which took over the descriptor, before the rename
            // gives the file its final name.
            TFileStream stream(std::move(fd), temp);
            write(stream);
        }
        if (::rename(temp.c_str(), fileName.c_str()) != 0) RaiseFileError("Не удалось записать файл", fileName, errno);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
}

void SaveSrqlFile(const std::string& fileName, std::span<const TSSInspecting* const> records,
                  const TSrqlReadme& readme, bool testMode) {
    WriteFileReplacing(fileName, [&](TStream& out) { WriteSrql(out, records, readme, testMode); });
}

// The entry is looked up by name, so the order of entries in the archive does not matter and the
// readme is not needed. The list is assigned only after all records were read: a damaged file
// raises its error and leaves the list as it was.
void LoadSrqlFile(const std::string& fileName, TSSInpectingList& list) {
    TZipReader zip(fileName);
    const int64_t index = zip.IndexOfEntry(".sdata");
    if (index < 0) throw Exception("Файл \"" + fileName + "\" поврежден или не того типа.");
    list = ReadSSInspectings(ReadArchiveEntry(zip, index, kMaxSdataBytes, fileName));
}

// Reads one whole entry into memory. index must be valid, so callers test the result of
// IndexOfEntry first.
std::vector<uint8_t> ReadArchiveEntry(TZipReader& zip, int64_t index, int64_t limit, const std::string& fileName) {
    // The size the archive declares is tested before the buffer is allocated, so a huge declared
    // size costs no memory. A size equal to the limit passes; for ".sdata" that is 64 MiB, or
    // 67108864 bytes.
    if (zip.GetEntry(index).uncompressed_size > limit)
        throw TaggedReaderException("Данные файла \"" + fileName + "\" слишком велики");
    const std::unique_ptr<TStream> entry = zip.CreateContentStream(index);
    std::vector<uint8_t> bytes(static_cast<size_t>(zip.GetEntry(index).uncompressed_size));
    // Reads as many bytes as the buffer was sized for, so the entry cannot deliver more than the
    // tested size. An empty entry skips the call, and the result is an empty vector.
    if (!bytes.empty()) entry->ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    return bytes;
}

}  // namespace kiv

namespace kiv {

namespace {

// Indexed by the value of TInspectingColumn, so the rows must keep the order of that enum. A
// missing row gives no compile error: the array's size is fixed, and the entries at its end would
// just be left empty.
constexpr TInspectingColumnText kColumnTexts[kInspectingColumnCount] = {
    {"Номер", "Номер запроса", "номер: "},
    {"Тип", "Тип запрса", "запрос: "},
    {"Создан", "Время создания запроса", "создан: "},
    {"Время, мсек", "Время от создания до завершения запроса , мсек", "время: "},
    {"Записи, шт", "Количество полученных записей данных, шт", "записи: "},
    {"Форма", "Узел, в котором запрос был запущен", "форма: "},
    {"Узел", "Узел, по которму выполняется запрос", "узел: "},
    {"UID", "UID источника, в котором запрос был запущен", "uid: "},
    {"Отправлено байт", "Отправлено байт", "отправлено: "},
    {"Получено байт", "Получено байт", "получено: "},
    {"Дополнительно", "Дополнительная информация", "ошибка: "},
    {"Номер фрейма", "Номер фрейма создание/отправка/прием/заерешение", "фрейм: "},
    {"Отправка, мсек", "Клиентское время от создания до начала отправки запроса, мсек", "отправка: "},
    {"Выполнение, мсек", "Клиентское время от начала отправки до начала приёма запроса, мсек", "выполнение: "},
    {"Прием, мсек", "Клиентское время от начала приема до завершения запроса, мсек", "прием: "},
    {"Ожидание выполнения, мсек", "Серверное время от создания до начала выполнения запроса, мсек", "reading/poolling: "},
    {"Выполнение, мсек", "Серверное время от начала выполния до завершения запроса, мсек", "running: "},
    {"Простой, мсек", "Серверное время дополниетльных задержек в процессе выполнения запроса, мсек", "standing: "},
};

// Searched from the start by code, so the rows need no order, and the last ones indeed have none.
// The "\r" opening a description separates it from the name once GetRequestDesc joins them; the
// label 9001 has an empty description and so no separator.
constexpr TRequestDesc kRequestDescs[] = {
    {1, "GetNodeInfo", "\rСведения об узле"},
    {2, "AddNode", "\rДобавление узла"},
    {3, "DeleteNode", "\rУдаление узла"},
    {4, "ModifyNode", "\rИзменение узла"},
    {5, "GetNodeChildrenInfo", "\rСведения о дочерних узлах"},
    {6, "CopyNode", "\rКопирование узла"},
    {7, "EmptyTrash", "\rОчистка корзины"},
    {8, "RestoreNode", "\rВосстановление узла из корзины"},
    {10, "GetNodeContent", "\rПолучение содержимого узла"},
    {11, "SetNodeContent", "\rЗапись содержимого узла"},
    {13, "GetTranslatedNodeContent", "\rПолучение переведённого содержимого узла"},
    {14, "GetActualConstantsForUser", "\rДействующие константы пользователя"},
    {15, "GetInheritedConstantsForUser", "\rУнаследованные константы пользователя"},
    {16, "GetNodesDependency", "\rЗависимости узлов"},
    {18, "GetFindNodeByIdent", "\rПоиск узла по идентификатору"},
    {19, "RedistributeACL", "\rПерераспределение прав доступа"},
    {20, "TestDatabaseConnection", "\rПроверка подключения к базе данных"},
    {21, "GetDatabaseProps", "\rСвойства базы данных"},
    {23, "CheckSystemTables", "\rПроверка системных таблиц"},
    {24, "CreatePersonalSession", "\rОткрытие персональной сессии"},
    {25, "ClosePersonalSession", "\rЗакрытие персональной сессии"},
    {26, "DropTable", "\rУдаление таблицы"},
    {27, "DescribePhysicalTable", "\rОписание физической таблицы"},
    {28, "ExecuteStoredProcedure", "\rЗапуск сохраненной процедуры в субд"},
    {30, "GetRecordContent", "\rПолучение записи"},
    {31, "GetTableRecordsRef", "\rПолучение данных по таблице или поиску"},
    {32, "CommitRecords", "\rЗапись изменений данных"},
    {33, "GetBlobData", "\rПолучение двоичных данных поля"},
    {34, "GetDistinctValues", "\rРазличные значения поля"},
    {35, "CheckDeleteRow", "\rПроверка возможности удаления записи"},
    {36, "GetSQLText", "\rПолучение текста SQL"},
    {37, "FindMetatreeNode", "\rПоиск узла в дереве метаданных"},
    {45, "LinksLookupRight", "\rПоиск связанных записей справа"},
    {46, "LinksLookupLeft", "\rПоиск связанных записей слева"},
    {47, "MultiLinksLookupLeft", "\rПоиск множественных связей слева"},
    {51, "CommitTransaction", "\rПодтверждение транзакции"},
    {52, "RollbackTransaction", "\rОткат транзакции"},
    {63, "DownloadTableData", "\rВыгрузка данных таблицы"},
    {66, "DownloadNode", "\rВыгрузка узла"},
    {67, "UploadNode", "\rЗагрузка узла"},
    {69, "DownloadClient", "\rЗагрузка файлов клиента"},
    {70, "LockNode", "\rБлокировка узла"},
    {71, "UnlockNode", "\rСнятие блокировки узла"},
    {72, "SendBroadcastMessage", "\rРассылка сообщения всем"},
    {73, "GetActiveClientList", "\rСписок подключенных клиентов"},
    {75, "SendMessageToUsers", "\rСообщение пользователям"},
    {77, "GetGlobalDependency", "\rГлобальные зависимости"},
    {78, "GetServerInfo", "\rСведения о сервере"},
    {80, "ExecuteSql", "\rВыполнение SQL"},
    {81, "GlobalServerVariable", "\rГлобальная переменная сервера"},
    {82, "CalculateAccessMask", "\rРасчёт маски доступа"},
    {83, "ExecuteSearch", "\rВыполнение поиска"},
    {85, "GuiStyleOperation", "\rОперация со стилем интерфейса"},
    {86, "GetPhysicalTablesInfo", "\rСведения о физических таблицах"},
    {87, "CheckTableStructure", "\rПроверка структуры таблицы"},
    {88, "GetNodeContentIfModified", "\rПолучение содержимого узла с кешированием"},
    {90, "GetUserPermissions", "\rПрава пользователя"},
    {91, "RestructureIndices", "\rПерестроение индексов"},
    {93, "GetNodeHistory", "\rИстория узла"},
    {94, "RestoreDeletedNode", "\rВосстановление удалённого узла"},
    {95, "GetLogEntryAttrs", "\rАтрибуты записи журнала"},
    {96, "GenerateFieldValue", "\rГенерация значения поля"},
    {97, "GetDependentNodes", "\rЗависимые узлы"},
    {98, "ReplaceNodeDependencies", "\rЗамена зависимостей узла"},
    {99, "ExecuteSQLScriptNode", "\rВыполнение узла SQL-скрипта"},
    {100, "GetCachedBlobData", "\rПолучение двоичных данных с кешированием"},
    {101, "GetSqlForView", "\rSQL представления"},
    {102, "CheckFindNode", "\rПроверка узла поиска"},
    {103, "GetUserNodeInfo", "\rСведения об узле пользователя"},
    {104, "SendExchangeMessage", "\rСообщение обмена"},
    {106, "ChangeUserPassword", "\rСмена пароля пользователя"},
    {107, "GetNodeContentVersion", "\rВерсия содержимого узла"},
    {108, "AuditImport", "\rИмпорт аудита"},
    {109, "UpdateHistoryEntries", "\rОбновление записей истории"},
    {110, "DownloadRenewal", "\rЗагрузка обновления"},
    {111, "GetUserListFor", "\rСписок пользователей"},
    {112, "RegistrateAuditEvent", "\rРегистрация событий аудита"},
    {115, "GetUserNode", "\rУзел пользователя"},
    {116, "GetUserStartup", "\rСтартовые настройки пользователя"},
    {117, "TryReadUserNode", "\rПопытка чтения узла пользователя"},
    {118, "GetIDTemplate", "\rШаблон идентификатора"},
    {119, "RegistrateReplication", "\rРегистрация репликации"},
    {120, "GetRecordHistory", "\rИстория записи"},
    {121, "GetValHistory", "\rИстория значения"},
    {122, "GetHistoryItem", "\rЭлемент истории"},
    {123, "GetNodeChildsByUserAndPerms", "\rДочерние узлы по пользователю и правам"},
    {124, "GetUserAccessRightsHistory", "\rИстория прав пользователя"},
    {125, "TransformToQuery", "\rПреобразование в запрос"},
    {126, "RegSchemeEdit", "\rНачало правки схемы"},
    {127, "UnregSchemeEdit", "\rОкончание правки схемы"},
    {128, "CheckSchemeEdit", "\rПроверка правки схемы"},
    {130, "RevokeRoles", "\rОтзыв ролей"},
    {131, "QuickDBIndicesCheck", "\rБыстрая проверка индексов"},
    {132, "GetAuditInfo", "\rСведения аудита"},
    {133, "CheckConstraints", "\rПроверка ограничений"},
    {134, "SetUserConf", "\rЗапись настроек пользователя"},
    {135, "SendNotification", "\rОтправка уведомления"},
    {136, "GetSqlForTable", "\rSQL таблицы"},
    {200, "GenerateReport", "\rПостроение отчёта"},
    {501, "ServerTask", "\rСерверная задача"},
    {502, "ModifyScheme", "\rИзменение схемы"},
    {503, "GetSchemeUpdates", "\rОбновления схемы"},
    {504, "GetServerSideTableData", "\rЗапуск расчетной таблицы"},
    {505, "GetQuerySqlText", "\rТекст SQL запроса"},
    {506, "ExecuteQueryNode", "\rЗапуск узла запроса"},
    {507, "GetSchedInfo", "\rСведения о расписании"},
    {508, "GetDatabaseDrivers", "\rДрайверы баз данных"},
    {509, "OpenScheme", "\rОткрытие схемы"},
    {510, "GetSchemeSize", "\rРазмер схемы"},
    {511, "ExecuteReplication", "\rВыполнение репликации"},
    {512, "ApplyReplica", "\rПрименение реплики"},
    {513, "CheckReplicationChanel", "\rПроверка канала репликации"},
    {515, "GetLastReplicationSlice", "\rПоследний срез репликации"},
    {516, "GetReplicaNodes", "\rУзлы реплики"},
    {517, "SchemeShapesOrderedFormat", "\rПорядок фигур схемы"},
    {518, "GetMetadataNodeDifference", "\rРазличия узлов метаданных"},
    {519, "GetBlobFSNames", "\rИмена файлового хранилища"},
    {520, "UploadBlobFile", "\rЗагрузка файла в хранилище"},
    {521, "GetUploadBlobFileInfo", "\rСведения о загрузке файла"},
    {522, "DownloadBlobFile", "\rВыгрузка файла из хранилища"},
    {523, "BlobFSDiagnostics", "\rПроверка файлового хранилища"},
    {524, "BlobFSCleanup", "\rОчистка файлового хранилища"},
    {525, "BlobFileSize", "\rРазмер файла хранилища"},
    {526, "GetBarcode", "\rПолучение штрихкода"},
    {527, "RestoreNodeFromHistory", "\rВосстановление узла из истории"},
    {528, "GetBlobHeader", "\rЗаголовок двоичных данных"},
    {529, "GetMD5", "\rКонтрольная сумма MD5"},
    {530, "FindNonImportedTables", "\rПоиск неимпортированных таблиц"},
    {531, "CheckDatabaseCompatibility", "\rПроверка совместимости базы данных"},
    {532, "SendClientLogs", "\rОтправка журналов клиента"},
    {533, "TraceSql", "\rТрассировка SQL"},
    {534, "DataFilter", "\rФильтр данных"},
    {535, "NonImportedFields", "\rНеимпортированные поля"},
    {536, "DescribePhysicalTableIndices", "\rИндексы физической таблицы"},
    {537, "CreateUser", "\rСоздание пользователя"},
    {538, "ModifyUser", "\rИзменение пользователя"},
    {542, "GetRequestMonitor", "\rПолучеие трассы звпросов (.rql)"},
    {559, "SetEffectiveUser", "\rСмена действующего пользователя"},
    {560, "GetMultipleDistinctValues", "\rРазличные значения нескольких полей"},
    {558, "GetTickets", "\rПолучение билетов"},
    {137, "GetConfiguration", "\rЧтение конфигурации"},
    {138, "SetConfiguration", "\rЗапись конфигурации"},
    {557, "GetFonts", "\rПолучение шрифтов"},
    {555, "CheckSpelling", "\rПроверка орфографии"},
    {556, "GetSpellSuggest", "\rВарианты написания"},
    {552, "GetMultipleNodeContents_Obsolete", "\rСодержимое нескольких узлов (устарело)"},
    {553, "GetDirectoryRecordContents", "\rЗаписи справочника"},
    {554, "GetMultipleNodeContents", "\rСодержимое нескольких узлов"},
    {551, "GetAuditReplications", "\rРепликации аудита"},
    {563, "GetIcons", "\rПолучение иконок"},
    {564, "GetAllIconIds", "\rИдентификаторы всех иконок"},
    {568, "GetHelpContent", "\rПолучение справки"},
    {9001, "Метка", ""},
};
// Adding or removing a request means changing this count too, which catches a row lost or doubled
// by accident.
static_assert(std::size(kRequestDescs) == 153);

}  // namespace

// A value past the table gives the last column's texts instead of reading beyond the array. A
// negative one becomes a huge size_t by the cast and ends at the last row as well.
const TInspectingColumnText& InspectingColumnText(TInspectingColumn column) {
    return kColumnTexts[std::min<size_t>(static_cast<size_t>(column), kInspectingColumnCount - 1)];
}

// The span points at a constant table that lives as long as the program, so callers may keep it.
std::span<const TRequestDesc> RequestDescs() { return kRequestDescs; }

// Code 28 gives the name "ExecuteStoredProcedure", a "\r" and its description. A code without a
// row gives its number: 9002, which the table lacks, becomes "rq: 9002", so the result is never
// empty.
std::string GetRequestDesc(int32_t code) {
    for (const TRequestDesc& d : kRequestDescs)
        if (d.rq == code) return std::string(d.name) + d.desc;
    return "rq: " + std::to_string(code);
}

}  // namespace kiv
