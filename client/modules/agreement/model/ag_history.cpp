/*
 * Reads and writes the history of a document's agreement, whose table holds both entries about the
 * document and entries about its subjects. TDocumentHistory::Load() reads the rows by date, keeps
 * those without a subject and hands the others to their subjects' own histories. A modified entry
 * is stored in two steps: StoreBase() opens the row and writes the common columns, then the
 * entry's own kind adds the rest. SaveAgreement() takes subjects, passed route arcs and document
 * entries, in that order, through one TSaver and its three table writers.
 */
#include "modules/agreement/model/ag_history.h"

#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "modules/agreement/model/ag_route.h"
#include "modules/agreement/model/ag_subjects.h"
#include "modules/agreement/model/ag_tableread.h"
#include "modules/agreement/model/md_agreement.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/text/Base64.h"
#include "rtl/tools/text/StringConversions.h"

namespace agreement {

using kiv::Exception;

namespace {

constexpr uint32_t kBlobValueRequest = 33;
// The identity's mode of a stored field value.
constexpr int32_t kBlobOfField = 1;

// These texts are data as well as messages: they are written to the comment column and compared
// letter for letter on load. They alone carry the automatic and restart marks, so a changed
// wording would make stored records lose those marks and, without an operation number, load as
// unknown.
const char* const kReceived = "Документ пришел в пункт маршрута";
const char* const kReceivedAuto = "Документ пришел в пункт маршрута автоматически";
const char* const kReceivedRestart = "Документ пришел в исходный пункт после перезапуска";
const char* const kSent = "Документ отправлен дальше по маршруту";
const char* const kSentAuto = "Документ отправлен дальше по маршруту автоматически";
const char* const kSentRestart = "Документ отправлен в исходный пункт после перезапуска";
const char* const kCommentsFixed = "Замечания исправлены";

// The operations directory's records for a document sent on, received, and comments fixed.
constexpr double kOpSent = 2, kOpReceived = 1, kOpCommentsFixed = 3;

const char kUtf8Bom[] = "\xEF\xBB\xBF";

// The format must hold exactly one floating-point conversion, such as %.0f, because a single
// double is passed. The result is cut at 255 bytes, and a Cyrillic letter takes two of them in
// UTF-8.
std::string Format(const char* format, double id) {
    char text[256];
    std::snprintf(text, sizeof text, format, id);
    return text;
}

// The value's bytes at the end (grown in place: GCC's optimiser takes an insert into a vector
// still empty for an overflow).
template <class T>
void Append(std::vector<uint8_t>& bytes, T value) {
    const size_t at = bytes.size();
    bytes.resize(at + sizeof(T));
    // The bytes go in the machine's own order, and T sets how many there are, so the type of an
    // argument is part of the layout: an int32_t adds 4 bytes, a double 8.
    std::memcpy(bytes.data() + at, &value, sizeof(T));
}

// The number of characters of a text as the history's columns count them.
int32_t CharCount(const std::string& text) { return static_cast<int32_t>(QString::fromUtf8(text).size()); }

// The 8-bit bytes a formatted comment keeps of a text: its 1251 bytes when 1251 holds it, else its
// UTF-8 after a byte-order mark, so that no character is lost.
std::vector<uint8_t> CommentBytes(const std::string& text) {
    // The round trip is the test: a character that 1251 lacks does not come back the same. "Да"
    // therefore gives two bytes, while "≤" gives six, three for the mark and three for its UTF-8.
    const std::string ansi = kiv::stringToCP1251(text);
    if (kiv::cp1251ToString(ansi) == text) return {ansi.begin(), ansi.end()};
    // Three bytes are taken explicitly because the array also holds the literal's closing zero,
    // which must not get into the comment.
    std::vector<uint8_t> bytes(kUtf8Bom, kUtf8Bom + 3);
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

std::string Base64Of(const std::vector<uint8_t>& bytes) { return kiv::EncodeBase64Bytes(bytes); }

std::string CurrentStack() {
    kiv::TCallStack stack;
    stack.Fill(1, nullptr);
    return stack.ToString();
}

// The columns of a history record being written; a column the writer will not take fails
// naming the field and the record.
class TRecordPut {
public:
    TRecordPut(kiv::IDbTableWriter* writer, double id) : writer_(writer), id_(id) {}
    void Number(int32_t field, double value) { Check(field, writer_->SetDouble(Col(field), value)); }
    void Integer(int32_t field, int32_t value) { Check(field, writer_->SetInt(Col(field), value)); }
    void Date(int32_t field, double value) { Check(field, writer_->SetDateTime(Col(field), value)); }
    void Null(int32_t field) { Check(field, writer_->SetNull(Col(field))); }
    void Text(int32_t field, const std::string& text) {
        Check(field, writer_->SetWideString(Col(field), QString::fromUtf8(text).toStdU16String()));
    }
    void Blob(int32_t field, const std::vector<uint8_t>& bytes) {
        Check(field, writer_->SetBlobBytes(Col(field), bytes));
    }

private:
    // Callers name columns by the field ids of the settings, while the writer's setters take
    // column indexes, so the id is translated on each call. The id itself is still passed to
    // Check() for the message.
    int32_t Col(int32_t field) { return writer_->IndexOfField(field); }
    void Check(int32_t field, bool done) {
        if (done) return;
        char text[160];
        std::snprintf(text, sizeof text, "Не удалось записать поле %d записи истории согласования %.0f", field, id_);
        throw Exception(text);
    }
    kiv::IDbTableWriter* writer_;
    double id_;
};

// Gives 0 when the writer has no metadata or no such column, and Store() takes 0 as no limit. The
// index starts at -1 so that a lookup that leaves it untouched counts as a missing column.
int32_t WriterMaxLength(kiv::IDbTableWriter* writer, int32_t field) {
    kiv::ComPtr<kiv::IDbRowsetMetadata> metadata;
    writer->GetMetadata(metadata.Put());
    if (!metadata) return 0;
    int32_t index = -1;
    metadata->IndexOfFieldID(field, index);
    return index < 0 ? 0 : metadata->GetFieldMaxLength(index);
}

bool IsBlank(const std::string& text) { return QString::fromUtf8(text).trimmed().isEmpty(); }

}  // namespace

// The order of the appends is the layout of the message: 4 bytes of mode, 8 of table, 8 of row and
// 4 of field, 24 in all with no padding. Reordering them or changing a parameter's type changes
// what is sent.
TBlobValueRequest FormattedCommentRequest(double table, double row, int32_t field) {
    TBlobValueRequest request;
    request.Header.RequestID = kBlobValueRequest;
    request.Header.NodeID = table;
    request.Header.SessionID = 0;
    Append(request.Data, kBlobOfField);
    Append(request.Data, table);
    Append(request.Data, row);
    Append(request.Data, field);
    return request;
}

THistoryEntry::THistoryEntry(TAgreementSettings* settings, TSubjectsDocument* document)
    : FDocument(document), FSettings(settings) {}

void THistoryEntry::SetID(double value) { Take(FID, value); }
void THistoryEntry::SetActionDate(double value) { Take(FActionDate, value); }
void THistoryEntry::SetActor(double value) { Take(FActor, value); }
void THistoryEntry::SetIteration(int32_t value) { Take(FIteration, value); }
void THistoryEntry::SetRouteNode(TRouteNode* value) { Take(FRouteNode, value); }
void THistoryEntry::SetContragent(double value) { Take(FContragent, value); }
void THistoryEntry::SetIsDeleted(bool value) { Take(FIsDeleted, value); }

// The reason becomes part of the format string, so it must contain no percent sign; the id fills
// the one conversion in the prefix.
void THistoryEntry::Fail(const char* what) const {
    throw Exception(Format((std::string("ОШИБКА! Некорректная запись в истории согласования %.0f, ") + what).c_str(), FID));
}

// Fills what both kinds of entry share; the derived Load() methods call it. Date, route node,
// person and iteration are required, and a missing one throws. Clearing the modified mark at the
// end keeps a freshly loaded entry from being written back until something changes it.
void THistoryEntry::Load(TAgreementTableRead& read) {
    const TAgreementHistory& h = FSettings->History;
    FID = read.RecordId();
    if (!read.Date(h.ActionDate.value, FActionDate)) Fail("нет даты операции");
    double node = 0;
    if (!read.Number(h.RouteNodeField.value, node)) Fail("нет узла согласования");
    if (!read.Number(h.PersonField.value, FActor)) Fail("нет пользователя");
    double iteration = 0;
    if (!read.Number(h.IterationField.value, iteration)) Fail("нет итерации");
    FIteration = static_cast<int32_t>(iteration);
    // The route has to be loaded before the history: with no document or no route the node stays
    // null and the load ends in the same exception as for an unknown node.
    TRoute* route = FDocument ? FDocument->Route() : nullptr;
    FRouteNode = route ? route->Nodes().FindNode(node) : nullptr;
    if (!FRouteNode) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "ОШИБКА! Некорректная запись в истории согласования %.0f,\r\nв маршруте не найден узел %.0f", FID,
                      node);
        throw Exception(text);
    }
    // The contragent is optional, so a record without one is accepted. In memory 0 stands for
    // none, and StoreBase() writes that 0 as null.
    read.Number(h.ContragentField.value, FContragent);
    FIsModified = false;
}

// Returns true when a row is open for the caller to add its own columns, and false when the entry
// was deleted and nothing more may be written. A deleted entry may lack a route node, as its
// columns are not written.
bool THistoryEntry::StoreBase(kiv::IDbTableWriter* writer) {
    if (!writer || !FSettings || !FDocument || (!FIsDeleted && !FRouteNode))
        throw Exception(Format("Запись истории согласования %.0f не может быть сохранена", FID));
    if (FIsDeleted) {
        // An entry created and deleted between two saves has no id and so no row to remove.
        if (FID != 0) writer->DeleteRow(FID);
        FIsModified = false;
        return false;
    }
    // An id of 0 marks an entry that has no row yet. The new id is kept in the entry, so that a
    // later save edits this row instead of adding a second one.
    if (FID == 0) {
        double id = 0;
        writer->GenerateRowId(id);
        if (id <= 0) throw Exception("Не удалось получить номер записи истории согласования");
        writer->AppendRow(id);
        FID = id;
    } else {
        writer->EditRow(FID);
    }
    const TAgreementHistory& h = FSettings->History;
    TRecordPut put(writer, FID);
    put.Number(h.DocumentField.value, FDocument->ID());
    put.Date(h.ActionDate.value, FActionDate);
    put.Number(h.RouteNodeField.value, FRouteNode->ID());
    put.Number(h.PersonField.value, FActor);
    put.Integer(h.IterationField.value, FIteration);
    if (FContragent == 0)
        put.Null(h.ContragentField.value);
    else
        put.Number(h.ContragentField.value, FContragent);
    FIsModified = false;
    return true;
}

void THistoryEntry::Store(kiv::IDbTableWriter* writer) {
    if (FIsModified) StoreBase(writer);
}

void THistoryEntry::GetActorNodeInfo(kiv::TKivNodeDrawInfo& info) const {
    const kiv::ComPtr<kiv::ITreeManipulator> tree =
        kiv::GetKernelComponent<kiv::ITreeManipulator>(FSettings->Kernel(), "metabase");
    if (!tree) throw Exception("Компонент \"metabase\" не найден");
    info = tree->GetNodeDrawInfo(FActor);
}

// ---- TDocumentHistoryEntry

void TDocumentHistoryEntry::SetOperation(TDocumentOperation value) { Take(FOperation, value); }
void TDocumentHistoryEntry::SetIsLastActionDate(bool value) { Take(FIsLastActionDate, value); }
void TDocumentHistoryEntry::SetSkipPoint(bool value) { Take(FSkipPoint, value); }
void TDocumentHistoryEntry::SetRestart(bool value) { Take(FRestart, value); }

// The operation number decides when its field is configured and filled; otherwise the comment text
// does. A record with operation 2 and the text of an automatic sending loads as doSent with
// FSkipPoint set, and so does one with the same text and no number.
void TDocumentHistoryEntry::Load(TAgreementTableRead& read) {
    const TAgreementHistory& h = FSettings->History;
    const std::string text = read.Text(h.CommentField.value);
    double v = 0;
    if (h.OperationField.value != 0 && read.Number(h.OperationField.value, v)) {
        // Either the fixed directory record or the one named in the settings is accepted. Store()
        // writes the fixed number.
        if (v == kOpSent || v == h.DocSent.value)
            FOperation = doSent;
        else if (v == kOpReceived || v == h.DocReceived.value)
            FOperation = doReceived;
        else
            FOperation = doUnknown;
    } else if (text == kReceived || text == kReceivedAuto || text == kReceivedRestart) {
        FOperation = doReceived;
    } else if (text == kSent || text == kSentAuto || text == kSentRestart) {
        FOperation = doSent;
    } else {
        FOperation = doUnknown;
    }
    // The operation number does not tell an automatic or restarted move from an ordinary one, so
    // both marks come from the text even when the number is present.
    FSkipPoint = text == kReceivedAuto || text == kSentAuto;
    FRestart = text == kReceivedRestart || text == kSentRestart;
    double actual = 0;
    // The configured field is tested first, so that field 0 is not read. A null counts as not
    // being the last action, just as 0 does.
    FIsLastActionDate = h.IsActualField.value != 0 && read.Number(h.IsActualField.value, actual) && actual != 0;
    THistoryEntry::Load(read);
}

void TDocumentHistoryEntry::Store(kiv::IDbTableWriter* writer) {
    if (!FIsModified || !StoreBase(writer)) return;
    const TAgreementHistory& h = FSettings->History;
    TRecordPut put(writer, FID);
    const bool operation = h.OperationField.value != 0;
    switch (FOperation) {
        case doSent:
            // Restart takes precedence over skipping: an entry with both marks is stored with the
            // restart text and loads back with FSkipPoint false.
            put.Text(h.CommentField.value, FRestart ? kSentRestart : FSkipPoint ? kSentAuto : kSent);
            if (operation) put.Number(h.OperationField.value, kOpSent);
            break;
        case doReceived:
            put.Text(h.CommentField.value, FRestart ? kReceivedRestart : FSkipPoint ? kReceivedAuto : kReceived);
            if (operation) put.Number(h.OperationField.value, kOpReceived);
            break;
        case doUnknown:
            // Nulls are the stored form of an unknown operation: with neither a number nor a known
            // text, Load() arrives at doUnknown again.
            put.Null(h.CommentField.value);
            if (operation) put.Null(h.OperationField.value);
            break;
    }
    // The mark is 1 here and 0 for a subject's entry. Loading does not depend on it; the presence
    // of a subject tells the two kinds apart.
    if (h.IsDocumentField.value != 0) put.Integer(h.IsDocumentField.value, 1);
    if (h.IsActualField.value != 0) put.Integer(h.IsActualField.value, FIsLastActionDate ? 1 : 0);
}

// ---- TSubjectHistoryEntry

void TSubjectHistoryEntry::SetSubject(TAgreementSubject* value) { Take(FSubject, value); }
void TSubjectHistoryEntry::SetComment(const std::string& value) { Take(FComment, value); }
void TSubjectHistoryEntry::SetCommentRaw(const std::vector<uint8_t>& value) {
    if (FCommentRaw == value) return;
    if (value.empty() && FSettings->CommentFmtMode())
        kiv::PutFmt(kiv::TLogLevel::INFO,
                    "!!! BLOB AGR(ID:%.0f): присваивается null-значение. Аргументы: %s\n%s", FID,
                    BlobArguments().c_str(), CurrentStack().c_str());
    FCommentRaw = value;
    // Drops any pending fetch. With the row id left in place, CommentRaw() would read the stored
    // bytes over the value just set.
    FCommentRawRowId = -1;
    FIsModified = true;
}

std::string TSubjectHistoryEntry::BlobArguments() const {
    return "FComment = " + FComment + "; FCommentRaw = " + Base64Of(FCommentRaw);
}

// Fetches the formatted comment on first use. A positive FCommentRawRowId means the bytes are
// still to be read from that row; otherwise the bytes in memory are the current ones. The returned
// reference is to the member itself, so its contents change with a later SetCommentRaw().
const std::vector<uint8_t>& TSubjectHistoryEntry::CommentRaw() {
    const TAgreementHistory& h = FSettings->History;
    if (FCommentRawRowId <= 0 || h.CommentFullField.value == 0) return FCommentRaw;
    const kiv::ComPtr<kiv::IKivoraSession> session =
        FSettings->Kernel() ? FSettings->Kernel()->GetKivoraSession() : nullptr;
    kiv::ComPtr<kiv::ISyncExecutor> executor;
    if (session) session->CreateSyncExecutor(executor.Put());
    if (!executor) throw Exception("Нет сеанса связи с сервером");
    const TBlobValueRequest request = FormattedCommentRequest(h.Table.value, FCommentRawRowId, h.CommentFullField.value);
    std::vector<uint8_t> bytes;
    kiv::ComPtr<kiv::IError> error;
    const bool done = executor->ExecuteBytes(request.Header, request.Data, bytes, error.Put());
    // A failed fetch keeps the row to fetch from, so that no save writes empty bytes over the
    // stored formatted comment.
    kiv::CheckError(error);
    if (!done) throw Exception(Format("Не удалось прочитать полный комментарий записи истории согласования %.0f", FID));
    if (bytes.empty() && FSettings->CommentFmtMode())
        kiv::PutFmt(kiv::TLogLevel::INFO,
                    "!!! BLOB AGR(ID:%.0f): прочитано null значение из BLOB поля. Аргументы: %s; Table = %.0f; "
                    "Row = %.0f; Field = %d\n%s",
                    FID, BlobArguments().c_str(), h.Table.value, FCommentRawRowId, h.CommentFullField.value,
                    CurrentStack().c_str());
    FCommentRaw = std::move(bytes);
    // Set after an empty answer too, so that a record without a formatted comment is asked for
    // once and not on each call.
    FCommentRawRowId = -1;
    return FCommentRaw;
}

// The document's subjects must be loaded first, because an entry whose subject is not found
// throws.
void TSubjectHistoryEntry::Load(TAgreementTableRead& read) {
    const TAgreementHistory& h = FSettings->History;
    FID = read.RecordId();
    double agreed = 0;
    // A null means no decision, 0 disagreement and any other number agreement. Store() writes
    // these back as null, 0 and 1.
    FOperation = !read.Number(h.AgreedField.value, agreed) ? soNone : agreed != 0 ? soAgreed : soDisagreed;
    // Only the row to fetch from is noted, so that loading a long history sends no separate
    // request for each formatted comment.
    if (h.CommentFullField.value != 0) FCommentRawRowId = FID;
    FComment = read.Text(h.CommentField.value);
    double subject = 0;
    TAgreementSubjectsHash* subjects = FDocument ? FDocument->Subjects() : nullptr;
    if (!read.Number(h.SubjectField.value, subject) || !subjects || !(FSubject = subjects->FindSubject(subject)))
        throw Exception(Format(
            "ОШИБКА! Некорректная запись в истории согласования, не найден предмет согласования %.0f", subject));
    // The common part has to come before the tests below: it sets FRouteNode, which the start node
    // test reads without a null check, and throws when there is no such node.
    THistoryEntry::Load(read);
    double operation = 0;
    // The number decides when present, and one that does not mean fixed comments leaves the
    // operation taken from the agreed field. Without a number the text alone is not enough, since
    // a user's comment could use the same words; the entry must also stand at a start node.
    if (h.OperationField.value != 0 && read.Number(h.OperationField.value, operation)) {
        if (operation == kOpCommentsFixed || operation == h.CommentsFixed.value) FOperation = soCommentsConsidered;
    } else if (FComment == kCommentsFixed && FRouteNode->NodeType() == FSettings->RouteNodes.StartNode.value) {
        FOperation = soCommentsConsidered;
    }
}

// Shortens the plain comment to the column's limit, first copying the whole text into the
// formatted comment if that is empty. With a limit of 5, "Согласен" leaves its 8 bytes of 1251 in
// FCommentRaw and "Согла" in FComment.
void TSubjectHistoryEntry::CutComment(int32_t maxChars) {
    kiv::PutFmt(kiv::TLogLevel::INFO,
                "!!! BLOB AGR(ID:%.0f): colSize  < Length(FComment): colSize = %d; Length(FComment)=%d; FComment = %s",
                FID, maxChars, CharCount(FComment), FComment.c_str());
    // This must precede the cut below, or only the shortened text would be copied. An existing
    // formatted comment is left as it is.
    if (CommentRaw().empty()) {
        FCommentRaw = CommentBytes(FComment);
        FCommentRawRowId = -1;
    }
    // The cut is made on QString characters, the same units CharCount() measures. Cutting the
    // UTF-8 bytes could split a Cyrillic letter in two.
    FComment = QString::fromUtf8(FComment).left(maxChars).toStdString();
    kiv::PutFmt(kiv::TLogLevel::INFO, "!!! BLOB AGR(ID:%.0f): new FComment = %s", FID, FComment.c_str());
}

void TSubjectHistoryEntry::Store(kiv::IDbTableWriter* writer) {
    if (!FIsModified) return;
    // The formatted comment is taken before the record is open: a fetch that fails writes nothing.
    const TAgreementHistory& h = FSettings->History;
    // Entries that will not write this column are left out: a deleted one, and one about fixed
    // comments, which stores only its set text.
    if (!FIsDeleted && FOperation != soCommentsConsidered && h.CommentFullField.value != 0) CommentRaw();
    if (!StoreBase(writer)) return;
    TRecordPut put(writer, FID);
    if (FOperation != soCommentsConsidered) {
        // The limit comes from the writer's metadata, so it can be read only now. A comment of
        // exactly maxChars characters is kept whole.
        const int32_t maxChars = WriterMaxLength(writer, h.CommentField.value);
        if (maxChars > 0 && CharCount(FComment) > maxChars) CutComment(maxChars);
        if (IsBlank(FComment))
            put.Null(h.CommentField.value);
        else
            put.Text(h.CommentField.value, FComment);
        if (h.CommentFullField.value != 0) {
            // The member is read directly, as any pending bytes were fetched before the row was
            // opened and CutComment() may have filled it since. Empty here therefore means there
            // is no formatted comment, not one still to be read.
            if (FCommentRaw.empty()) {
                kiv::PutFmt(kiv::TLogLevel::INFO,
                            "!!! BLOB AGR(ID:%.0f): записывается null значение в BLOB поле. Аргументы: FComment = %s; "
                            "FCommentRaw = nil; CommentFmtMode=%d",
                            FID, FComment.c_str(), FSettings->CommentFmtMode() ? 1 : 0);
                put.Null(h.CommentFullField.value);
            } else {
                put.Blob(h.CommentFullField.value, FCommentRaw);
            }
        } else {
            kiv::PutFmt(kiv::TLogLevel::INFO,
                        "!!! BLOB AGR(ID:%.0f): не удалось записать значение в BLOB поле. Причина: "
                        "FSettings.History.CommentFullField = %d; CommentFmtMode=%d",
                        FID, h.CommentFullField.value, FSettings->CommentFmtMode() ? 1 : 0);
        }
    }
    switch (FOperation) {
        case soNone: put.Null(h.AgreedField.value); break;
        case soAgreed: put.Integer(h.AgreedField.value, 1); break;
        case soDisagreed: put.Integer(h.AgreedField.value, 0); break;
        // Replaces the comment with the set text and adds the number where its field is
        // configured, which are the two signs Load() looks for. The agreed column is not touched
        // in this case.
        case soCommentsConsidered:
            put.Text(h.CommentField.value, kCommentsFixed);
            if (h.OperationField.value != 0) put.Number(h.OperationField.value, kOpCommentsFixed);
            break;
    }
    // A subject gets its id when its own record is stored, so subjects must be stored before their
    // entries; TSaver::StoreSubject() keeps that order.
    if (!FSubject || FSubject->ID() == 0)
        throw Exception(Format("Запись истории согласования %.0f без сохраненного предмета согласования", FID));
    put.Number(h.SubjectField.value, FSubject->ID());
    if (h.IsDocumentField.value != 0) put.Integer(h.IsDocumentField.value, 0);
}
void TSubjectHistoryEntry::SetOperation(TSubjectOperation value) { Take(FOperation, value); }

// An equal list sets neither mark, so assigning the same files again does not cause the entry to
// be written.
void TSubjectHistoryEntry::SetCommentFilesArr(const TCommentFilesArr& value) {
    if (FCommentFilesArr == value) return;
    FCommentFilesArr = value;
    FCommentFilesArrModified = true;
    FIsModified = true;
}

THistory::THistory(TAgreementSettings* settings, TSubjectsDocument* document)
    : FSettings(settings), FDocument(document) {}

// The list takes ownership. Entries are held by pointer, so addresses given out earlier stay valid
// when the list grows.
void THistory::Add(std::unique_ptr<THistoryEntry> entry) { FItems.push_back(std::move(entry)); }

THistoryEntry* THistory::FindEntry(int32_t I, const TRouteNode* node, double contragent) const {
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it) {
        THistoryEntry* entry = it->get();
        if (entry->IsDeleted()) continue;
        if (entry->Iteration() < I) break;
        if (entry->Iteration() == I && entry->RouteNode() == node && entry->Contragent() == contragent) return entry;
    }
    return nullptr;
}

THistoryEntry* THistory::GetEntry(int32_t I, TRouteNode* node, double contragent) {
    if (THistoryEntry* found = FindEntry(I, node, contragent)) return found;
    std::unique_ptr<THistoryEntry> entry = CreateEntry();
    entry->SetIteration(I);
    entry->SetRouteNode(node);
    entry->SetContragent(contragent);
    THistoryEntry* made = entry.get();
    Add(std::move(entry));
    return made;
}

// This override is what makes the shared GetEntry() produce entries of the subject kind.
std::unique_ptr<THistoryEntry> TSubjectHistory::CreateEntry() {
    return std::make_unique<TSubjectHistoryEntry>(FSettings, FDocument);
}

// ---- TSaver

TSaver::TSaver(TAgreementSettings* settings, kiv::IKivoraKernel* kernel, double documentID)
    : FSettings(settings), FKernel(kernel), FDocumentID(documentID) {
    // All three writers are opened at once, so a missing session or a table that cannot be opened
    // throws before any record is written.
    FSubjectsWriter = OpenWriter(settings->Subjects.Table.value);
    FHistoryWriter = OpenWriter(settings->History.Table.value);
    FPassedArcsWriter = OpenWriter(settings->PassedArcs.Table.value);
}

kiv::ComPtr<kiv::IDbTableWriter> TSaver::OpenWriter(double table) const {
    const kiv::ComPtr<kiv::IKivoraSession> session = FKernel ? FKernel->GetKivoraSession() : nullptr;
    if (!session) throw Exception("Нет сеанса связи с сервером");
    kiv::ComPtr<kiv::IDbTableWriter> writer;
    session->CreateTableWriter(table, writer.Put());
    if (!writer) throw Exception(Format("Не удалось открыть запись таблицы %.0f", table));
    return writer;
}

void TSaver::StoreSubject(TAgreementSubject* subject) {
    // The root's subtree, so that a child met before its root has its id before its entries name
    // it; records already written are not written again.
    TAgreementSubject* root = subject;
    while (root->Parent()) root = root->Parent();
    root->StoreRecord(FSubjectsWriter.Get());
    // Only this subject's own entries are written, although the records of its whole tree were
    // stored above. Entries of the other subjects follow when the caller passes those subjects.
    TSubjectHistory& entries = subject->History();
    for (int i = 0; i < entries.Count(); ++i) StoreHistoryEntry(entries.Item(i));
}

void TSaver::StoreHistoryEntry(THistoryEntry* entry) { entry->Store(FHistoryWriter.Get()); }

// Brings the arc's row in line with its passed mark. Passed without a row adds one, and not passed
// with a row deletes it. In the other two cases, such as an arc passed and then undone before a
// save, the table is already right and only the modified mark is cleared.
void TSaver::StorePassedArc(TRouteArc* arc) {
    if (!arc->IsPassedModified()) return;
    const TAgreementPassedRouteArcs& p = FSettings->PassedArcs;
    kiv::IDbTableWriter* writer = FPassedArcsWriter.Get();
    // An arc passed again while its record stands keeps that record.
    if (arc->IsPassed() && arc->PassedRecID() == 0) {
        double id = 0;
        writer->GenerateRowId(id);
        if (id <= 0) throw Exception("Не удалось получить номер записи пройденной дуги");
        writer->AppendRow(id);
        // The arc remembers its row, which is what a later save needs to delete it if the passing
        // is undone.
        arc->SetPassedRecID(id);
        TRecordPut put(writer, id);
        put.Number(p.DocumentField.value, FDocumentID);
        put.Number(p.RouteArcField.value, arc->ID());
    } else if (!arc->IsPassed() && arc->PassedRecID() != 0) {
        writer->DeleteRow(arc->PassedRecID());
        arc->SetPassedRecID(0);
    }
    arc->SetIsPassedModified(false);
}

void TSaver::NotifyDatamodel(kiv::IDatamodel* datamodel) {
    FPassedArcsWriter->NotifyDatamodel(datamodel);
    FSubjectsWriter->NotifyDatamodel(datamodel);
    FHistoryWriter->NotifyDatamodel(datamodel);
}

void TSaver::Commit() {
    for (kiv::IDbTableWriter* writer : {FSubjectsWriter.Get(), FHistoryWriter.Get()}) {
        kiv::ComPtr<kiv::IError> error;
        writer->Post(error.Put());
        kiv::CheckError(error);
    }
}

// The order of the steps matters. Subjects go first because their entries cannot be stored without
// a subject id, and the last-action marks are settled before the document's entries are stored, as
// settling them may modify entries.
void SaveAgreement(TSubjectsDocument& document, TDocumentHistory& history) {
    TAgreementSubjectsHash* subjects = document.Subjects();
    TRoute* route = document.Route();
    kiv::IDatamodel* datamodel = document.Datamodel();
    if (!subjects || !route || !datamodel)
        throw Exception(Format("Документ %.0f не может быть сохранен: не загружен или нет модели данных", document.ID()));
    TSaver saver(subjects->Settings(), subjects->Settings()->Kernel(), document.ID());
    // Deleted subjects are visited too, so that their entries marked as deleted still reach the
    // writer and have their rows removed.
    subjects->ForEachEvenDeleted([&](TAgreementSubject* subject) {
        saver.StoreSubject(subject);
        return false;
    });
    route->Arcs().ForEach([&](TRouteArc* arc) { saver.StorePassedArc(arc); });
    // Has to run before the loop below: an entry whose mark changes here becomes modified, and
    // only modified entries are written.
    history.UpdateLastActionDates();
    history.ForEach([&](THistoryEntry* entry) { saver.StoreHistoryEntry(entry); });
    saver.NotifyDatamodel(datamodel);
}

// ---- TDocumentHistory

std::unique_ptr<THistoryEntry> TDocumentHistory::CreateEntry() {
    return std::make_unique<TDocumentHistoryEntry>(FSettings, FDocument);
}

void TDocumentHistory::Load() {
    Clear();
    const TAgreementHistory& h = FSettings->History;
    TAgreementTableRead read(FSettings->Kernel(), FSettings, h.Table.value);
    read.Condition(h.DocumentField.value, kiv::cndEqual, FDocument->ID());
    // The server orders records of one moment by their ids, which no sort field can name.
    read.Sort(h.ActionDate.value, true);
    read.Open();
    while (read.Next()) {
        double subject = 0;
        // A row without a subject is about the document itself and stays in this list. The others
        // are moved to their subject's history, also in order of date.
        if (!read.Number(h.SubjectField.value, subject)) {
            auto entry = std::make_unique<TDocumentHistoryEntry>(FSettings, FDocument);
            entry->Load(read);
            Add(std::move(entry));
            continue;
        }
        auto entry = std::make_unique<TSubjectHistoryEntry>(FSettings, FDocument);
        entry->Load(read);
        // The owner is read before the entry is moved, since the moved pointer is empty
        // afterwards.
        TAgreementSubject* owner = entry->Subject();
        owner->History().Add(std::move(entry));
    }
    FMaxCommentChars = read.MaxLength(h.CommentField.value);
}

// Marks, for each route point, the latest entry of the highest iteration, provided it is a
// receipt. If the top iteration is 2 and a point has a receipt at 10.0 and a sending at 10.5, the
// sending is picked and nothing there is marked; a point with only a receipt at 11.0 gets the
// mark. Points without an entry in the top iteration lose theirs.
void TDocumentHistory::UpdateLastActionDates() {
    int32_t top = 1;
    ForEach([&](THistoryEntry* entry) { top = std::max(top, entry->Iteration()); });
    // The points in order of their first entry, each with its entries in list order.
    std::vector<std::pair<double, std::vector<TDocumentHistoryEntry*>>> groups;
    std::map<double, size_t> groupOf;
    ForEach([&](THistoryEntry* item) {
        // The cast relies on this list holding only document entries: Load() sends subject entries
        // elsewhere, and CreateEntry() makes the document kind.
        auto* entry = static_cast<TDocumentHistoryEntry*>(item);
        const double node = entry->RouteNode() ? entry->RouteNode()->ID() : 0;
        // The current size is the index the new group will have. For a point already seen,
        // emplace() changes nothing and returns the index stored earlier.
        const auto [at, added] = groupOf.emplace(node, groups.size());
        if (added) groups.emplace_back(node, std::vector<TDocumentHistoryEntry*>{});
        groups[at->second].second.push_back(entry);
    });
    for (auto& [node, entries] : groups) {
        TDocumentHistoryEntry* pick = nullptr;
        for (TDocumentHistoryEntry* entry : entries) {
            if (entry->Iteration() != top) continue;
            // At equal times a sending wins over a receipt whatever their order in the list, so a
            // point received and sent on in the same moment does not count as still holding the
            // document.
            if (!pick || entry->ActionDate() > pick->ActionDate() ||
                (entry->ActionDate() == pick->ActionDate() && entry->Operation() == doSent))
                pick = entry;
        }
        // Set once to its final value, so that only an entry whose mark changes is modified.
        for (TDocumentHistoryEntry* entry : entries)
            entry->SetIsLastActionDate(entry == pick && pick->Operation() == doReceived);
    }
}

}  // namespace agreement
