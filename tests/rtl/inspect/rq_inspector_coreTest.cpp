// The client request inspector's model against a scripted snapshot of the session's registry: the
// refresh with its special kinds and its calling order, the settings panel's records, the cell
// texts, the filters and the order, and the request file written and read back.
#include "rtl/inspect/rq_inspector_core.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>

#include "../../support/GoldenBytes.h"
#include "../../support/ScratchFolders.h"
#include "../TableMetadataDouble.h"
#include "../TreeDouble.h"
#include "InspectorDoubles.h"
#include "rtl/core/params/param_list.h"
#include "rtl/core/nodes/core_consts.h"
#include "rtl/core/nodes/core_utils.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/zip/ZipIO.h"

namespace kiv {
namespace {

using test::Bytes;
using test::InspectedKernel;
using test::InspectedSession;
using test::MonitorExecutor;
using test::NodeInfoTree;
using test::Rq;
using test::ScriptedInspector;
using Col = TInspectingColumn;
using Op = TInspectingFilterOp;

// Every field of a record, in its order.
auto Fields(const TRequestInspecting& r) {
    // make_tuple copies the values, so the tuple does not depend on the record it came from. The
    // round-trip test compares two records through this one tuple, which means a field dropped
    // from the list would no longer be compared there. Doubles are compared exactly.
    return std::make_tuple(r.requestNo, r.table, r.filter, r.owner, r.nodeId, r.id, r.no, r.crc, r.paramCrc, r.datamodel,
                           r.datasource, r.uid, r.createTime, r.startTime, r.startSend, r.endSend, r.startReceive,
                           r.endReceive, r.sended, r.received, r.recordCount, r.flags, r.cacheType, r.state, r.sendCount,
                           r.serverReadingTime, r.serverRunningTime, r.serverStandingTime, r.filterContentStamp,
                           r.ownerContentStamp);
}
// The record holds those fields and nothing else.
static_assert(std::tuple_size_v<decltype(Fields(TRequestInspecting{}))> == 30);

// Base fixture: a test scripts the registry through in_, runs a model method and compares the
// lists. The model's two clock callbacks return constants, so date texts and times can be written
// out as literals. The bytes and texts in the script are keyed by request number, not by position
// in a list.
class InspectorModel : public ::testing::Test {
protected:
    // Members are initialised in declaration order: in_ dereferences kernel_, and model_ takes a
    // pointer from it. Moving kernel_ below them would read a pointer that is not yet set.
    ComPtr<InspectedKernel> kernel_{new InspectedKernel};
    // Refers into the session that kernel_ holds, so a test must not replace that session or its
    // inspector while it still scripts through in_.
    ScriptedInspector& in_ = *kernel_->session->inspector;
    // The frame's clock: tick 1,000,000 at 45000.5 (2023-03-15 12:00).
    TRequestInspectorModel model_{ComPtr<IKivoraKernel>(kernel_.Get()), [] { return 1000000u; }, [] { return 45000.5; }};

    // Request numbers of the list on display, after filters and order. Comparing the result checks
    // which requests are shown and their sequence at once.
    std::vector<int32_t> Shown() const {
        std::vector<int32_t> out;
        for (size_t i = 0; i < model_.Shown().Count(); ++i) out.push_back(model_.Shown().GetInspecting(i)->data.requestNo);
        return out;
    }
    // The same for a given list, whatever is on display. The three state lists come out in the
    // order the registry gave them, `all` in display order.
    static std::vector<int32_t> Numbers(const TInpectingList& list) {
        std::vector<int32_t> out;
        for (size_t i = 0; i < list.Count(); ++i) out.push_back(list.GetInspecting(i)->data.requestNo);
        return out;
    }
    // Searches the three state lists and not `all`, so a request that the request filter keeps out
    // can be found too. It throws for an unknown number, which fails the test with that number
    // instead of following a null pointer. The reference is to an object that a later refresh may
    // fill with another request.
    const TInspecting& Item(int32_t no) const {
        for (const TInpectingList* l : {&model_.created, &model_.executed, &model_.ready})
            for (size_t i = 0; i < l->Count(); ++i)
                if (l->GetInspecting(i)->data.requestNo == no) return *l->GetInspecting(i);
        throw std::runtime_error("no request " + std::to_string(no));
    }
};

TEST_F(InspectorModel, TheRefreshReadsTheThreeListsWithItsSpecialCases) {
    // Rq takes the number and the code, then the creation and end ticks. Request 4 is created 296
    // ms before the 32-bit tick wraps and ends at tick 100, so it lasts 296 + 100 = 396 ms.
    TRequestInspecting audit = Rq(1, 112), kept = Rq(2, 112), executing = Rq(3, 31, 5000), wrapped = Rq(4, 31, 4294967000u, 100);
    // Both requests have code 112 and a node. They differ in the owner: 0 in the first, whose node
    // is then moved there, and 7 in the second, which has to keep both values.
    audit.nodeId = 5;
    kept.owner = 7;
    kept.nodeId = 8;
    // Started but not ended: subtracting 5000 from an end tick of 0 would wrap to a huge duration.
    // With these two stamps set, the four times checked below would show such a wrap.
    executing.startSend = 5010;
    executing.startReceive = 5020;
    executing.flags = rqflag::kParams;
    wrapped.flags = rqflag::kExtra | rqflag::kErrorText;
    TRequestInspecting other = Rq(5, 10, 10, 30), rejected = Rq(6, 10, 10, 1000);
    other.flags = rqflag::kNote;
    rejected.datamodel = 3;
    TRequestInspecting silent = Rq(7, 10, 1, 2);  // the session keeps a note, the flags say none
    // The index is the registry's state: 0 fills created, 1 executed and 2 ready.
    in_.lists[0] = {audit, kept};
    in_.lists[1] = {executing};
    in_.lists[2] = {wrapped, other, rejected, silent};
    in_.params[3] = {9, 9};
    in_.extra[4] = {4};
    // Each number gets an error and a note, so a text missing from a result means that the model
    // did not ask for it, not that the script had none.
    for (int32_t no = 1; no <= 7; ++no) {
        in_.errors[no] = "\xce\xf8\xe8\xe1\xea\xe0";  // "Ошибка" in code page 1251
        in_.notes[no] = "\xcf\xf0\xe8\xec\xe5\xf7\xe0\xed\xe8\xe5";  // "Примечание"
    }
    // The predicate returns true for requests to keep. It acts on `all` and on the totals, while
    // the state lists stay complete: request 6 is still in ready below.
    model_.SetRequestFilter([](int32_t datamodel, int32_t) { return datamodel != 3; });
    TUpdateInfo info;
    model_.UpdateData(&info);

    EXPECT_EQ(Numbers(model_.created), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(Numbers(model_.executed), (std::vector<int32_t>{3}));
    EXPECT_EQ(Numbers(model_.ready), (std::vector<int32_t>{4, 5, 6, 7}));
    EXPECT_EQ(Numbers(model_.all), (std::vector<int32_t>{7, 5, 4, 3, 2, 1})) << "datamodel 3 is kept out; shown, newest first";
    EXPECT_EQ(info.count, 6);
    // Request 4 gives 396, request 5 gives 30 - 10 = 20 and request 7 gives 2 - 1 = 1. The
    // unfinished requests 1, 2 and 3 add 0.
    EXPECT_EQ(info.total, 396 + 20 + 1) << "the rejected request's 990 ms are not counted";
    EXPECT_EQ(model_.nameTempl, "Учёт_склада_2");
    EXPECT_EQ(model_.caption, "Инспектор запросов");

    EXPECT_EQ(Item(1).data.owner, 5);
    EXPECT_EQ(Item(1).data.nodeId, 0) << "an audit event's node moves to the owner";
    EXPECT_EQ(Item(2).data.owner, 7);
    EXPECT_EQ(Item(2).data.nodeId, 8) << "an owner that is set stays";
    const TInspecting& ex = Item(3);
    EXPECT_EQ(ex.params, (Bytes{9, 9}));
    EXPECT_EQ(std::vector<uint32_t>({ex.Duration(), ex.ClientSendingTime(), ex.ClientRunningTime(), ex.ClientReceivingTime()}),
              std::vector<uint32_t>(4, 0))
        << "nothing runs while endReceive is 0";
    EXPECT_EQ(Item(4).Duration(), 396u) << "modulo 2^32";
    EXPECT_EQ(Item(4).extra, (Bytes{4}));
    EXPECT_EQ(Item(4).error, "Ошибка") << "converted from code page 1251";
    EXPECT_EQ(Item(5).note, "Примечание");
    EXPECT_EQ(Item(5).error, "");
    EXPECT_EQ(Item(7).note, "") << "no note without 0x20";
    for (int32_t no : {1, 2, 3}) EXPECT_EQ(Item(no).error, "Ошибка") << "unfinished: asked whatever the flags";

    // The calling order of the ten slots.
    const std::vector<std::string> expected = {
        "count 0", "get 0.0", "error 1", "get 0.1", "error 2", "count 1", "get 1.0", "params 3", "error 3", "count 2",
        "get 2.0", "extra 4", "error 4", "get 2.1", "note 5", "get 2.2", "get 2.3"};
    // Comparing the whole log also pins what is not asked: no note for requests 1 to 4, no
    // parameters for 4, and nothing after "get 2.2" and "get 2.3". The bytes and texts of one
    // request are fetched before the next request is read.
    EXPECT_EQ(in_.calls, expected);
}

TEST_F(InspectorModel, FileModeRefreshesNothingUntilRefreshRestoresTheClock) {
    in_.lists[2] = {Rq(1, 10, 1, 2)};
    model_.UpdateData(nullptr);
    // Puts the model by hand into the state that LoadFromFile leaves: the flag set and a clock
    // that is not the frame's. Refresh has to clear the flag before it reads, since UpdateData
    // does nothing while it is set, and must take the clock from the callbacks again.
    model_._fileMode = true;
    model_.tickTime = 5;
    model_.tickDateTime = 1;
    in_.lists[2].push_back(Rq(2, 10, 1, 2));
    model_.UpdateData(nullptr);
    EXPECT_EQ(model_.all.Count(), 1u) << "no refresh in file mode";
    model_.Refresh();
    EXPECT_FALSE(model_._fileMode);
    EXPECT_EQ(model_.tickTime, 1000000u);
    EXPECT_EQ(model_.tickDateTime, 45000.5);
    EXPECT_EQ(model_.all.Count(), 2u);
    model_.ClearData();
    EXPECT_EQ(kernel_->session->cleared, 1);

    // The text tests below build their models without a kernel, so a refresh and a clear have to
    // return quietly in that case.
    TRequestInspectorModel alone(nullptr);
    alone.UpdateData(nullptr);
    alone.ClearData();
    EXPECT_EQ(alone.all.Count(), 0u) << "no kernel, nothing";
}

TEST_F(InspectorModel, TheSettingsPanelSendsItsRecordAndRefreshesWhenTheSessionCleared) {
    // The record's order is rqLimit, allRq, allRqParams, memLimitInMegabytes. Here allRq is false
    // and allRqParams true, and the panel still opens with keepAll set, so allRq alone does not
    // decide it.
    kernel_->session->settings = {250, false, true, 32};
    const TInspectorSettingsPanel opened = model_.OpenSettings();
    EXPECT_EQ(opened.count, 250);
    EXPECT_EQ(opened.memory, 32);
    EXPECT_TRUE(opened.keepAll);

    struct Case {
        TInspectorSettingsPanel panel;
        TRqInspectorSettings sent;
    } cases[] = {
        {{true, 500, 64}, {-1, true, true, 0}},
        {{false, 500.9, 64.7}, {500, false, false, 64}},
    };
    // With keepAll set the panel's two numbers are dropped: the record gets -1 and 0 and both
    // flags are true. Without it both flags are false and the numbers lose their fraction, 500.9
    // becoming 500 and 64.7 becoming 64.
    for (const Case& c : cases) {
        model_.ApplySettings(c.panel);
        const TRqInspectorSettings& s = kernel_->session->sent;
        EXPECT_EQ(std::make_tuple(s.rqLimit, s.allRq, s.allRqParams, s.memLimitInMegabytes),
                  std::make_tuple(c.sent.rqLimit, c.sent.allRq, c.sent.allRqParams, c.sent.memLimitInMegabytes));
    }

    in_.lists[2] = {Rq(1, 10)};
    // A refresh begins by asking the inspector for counts, so a call log of unchanged length shows
    // that none took place.
    const size_t before = in_.calls.size();
    model_.ApplySettings({false, 1, 1});
    EXPECT_EQ(in_.calls.size(), before) << "no refresh when the session kept its registry";
    kernel_->session->clearsOnSettings = true;
    model_.ApplySettings({true, 0, 0});
    EXPECT_EQ(model_.all.Count(), 1u) << "a refresh after the session cleared";
}

// ---------------------------------------------------------------------------------------------

TEST(InspectorTexts, EveryColumnOfACraftedRequest) {
    TRequestInspectorModel model(nullptr, [] { return 1000u; }, [] { return 45000.5; });
    TInspecting a;
    TRequestInspecting& d = a.data;
    // The creation tick 2500 is 1500 ms after the model's tick 1000, which stands for 45000.5, so
    // the cell reads 12:00:01.500. The end is 1234567 ms later.
    d = Rq(12, 31, 1000 + 1500, 1000 + 1500 + 1234567);
    d.state = 2;
    d.recordCount = 42;
    d.owner = 300;
    d.table = 200;
    d.datasource = 5;
    d.uid = 7;
    d.sended = 1234;
    d.received = 9876543;
    // The client columns split the duration at these two stamps: 10 ms up to startSend, 20 up to
    // startReceive and 1234567 - 30 = 1234537 for the rest.
    d.startSend = d.createTime + 10;
    d.startReceive = d.createTime + 30;
    d.serverReadingTime = 4;
    d.serverRunningTime = 5000;
    // The number of launches, shown in front of the error text. The columns icSendCount and
    // icReceiveCount show the byte counts sended and received instead.
    d.sendCount = 3;
    a.error = "сбой";
    a.note = "заметка";
    // The frame cell is the creation frame, then the total and its parts: 20 - 10 = 10, made of 12
    // - 10 = 2 for sending and the rest. As receiveFrame is 0, the middle part runs up to
    // completeFrame, 20 - 12 = 8, and the last part is 0.
    a.createFrame = 10;
    a.sendFrame = 12;
    a.receiveFrame = 0;
    a.completeFrame = 20;
    const std::vector<std::pair<Col, std::string>> cells = {
        {Col::icRqNo, "12"},
        {Col::icRqType, "31"},
        {Col::icCreateTime, "15-03-2023 12:00:01.500"},
        {Col::icTime, "1 234 567"},
        {Col::icRecordCount, "42"},
        {Col::icOwner, "300"},
        {Col::icNode, "200"},
        {Col::icUID, "5(7)"},
        {Col::icSendCount, "1 234"},
        {Col::icReceiveCount, "9 876 543"},
        {Col::icError, "3 запуска. \r\nсбой\r\nзаметка"},
        {Col::icFrameNo, "10 10=2+8+0"},
        {Col::icClientSendingTime, "10"},
        {Col::icClientRunningTime, "20"},
        {Col::icClientReceivingTime, "1 234 537"},
        {Col::icServerReadingTime, "4"},
        {Col::icServerRunningTime, "5 000"},
        {Col::icServerStandingTime, ""},
    };
    // A higher column count without a row here stops the test, so a new column cannot slip through
    // without an expected text.
    ASSERT_EQ(cells.size(), kInspectingColumnCount);
    for (const auto& [column, text] : cells) EXPECT_EQ(model.InspectingToText(column, a), text) << model.GetColumnCaption(column);
    // rfind with position 0 can match at the very start alone, so this is a test of the prefix.
    // The remaining columns of the line are not pinned here.
    EXPECT_EQ(model.GetLineText(a).rfind("номер: 12; запрос: 31; создан: 15-03-2023 12:00:01.500; время: 1 234 567; ", 0), 0u);
    EXPECT_EQ(model.GetLineText(a).find("standing: "), std::string::npos) << "an empty cell is left out";

    // The mark after the number follows the state: 0, created, gets a star, 1, executing, an
    // exclamation mark, and the finished state 2 above had none.
    d.state = 0;
    EXPECT_EQ(model.InspectingToText(Col::icRqNo, a), "12 *");
    d.state = 1;
    EXPECT_EQ(model.InspectingToText(Col::icRqNo, a), "12 !");
    TInspecting root;
    // With no node set, code 5 reads as the root while code 10 leaves the cell empty, so the text
    // depends on the code as well as on the node.
    root.data = Rq(1, 5);
    EXPECT_EQ(model.InspectingToText(Col::icNode, root), "<root>");
    root.data.id = 10;
    EXPECT_EQ(model.InspectingToText(Col::icNode, root), "");
    TInspecting label;
    label.data = Rq(2, 9002);
    // For a label the receive column ignores this byte count. The note has 5 characters but takes
    // 10 bytes in UTF-8, so the expected 5 also shows that characters are counted.
    label.data.received = 99;
    label.note = "метка";
    EXPECT_EQ(model.InspectingToText(Col::icRqType, label), "Метка");
    EXPECT_EQ(model.InspectingToText(Col::icReceiveCount, label), "5") << "the note's length in characters";
    label.data.id = 9003;
    EXPECT_EQ(model.InspectingToText(Col::icRqType, label), "Параметры");
}

TEST(InspectorTexts, LaunchCountsAndUids) {
    TRequestInspectorModel model(nullptr);
    const std::pair<int32_t, std::string> launches[] = {
        {1, ""}, {2, "2 запуска. "}, {5, "5 запусков. "}, {11, "11 запусков. "}, {12, "12 запусков. "},
        {21, "21 запуск. "}, {22, "22 запуска. "}, {111, "111 запуск. "}, {20, "20 запусков. "}};
    // A single launch gives an empty cell. 2 and 22 share one form of the noun, while 11 and 12
    // take the same form as 5 and 20 although they end in 1 and 2.
    for (const auto& [count, text] : launches) {
        TInspecting a;
        a.data.sendCount = count;
        EXPECT_EQ(model.InspectingToText(Col::icError, a), text) << count;
    }
    struct Uid {
        int32_t datasource, uid;
        std::string name, text;
    } uids[] = {{0, 0, "", ""}, {5, 7, "", "5(7)"}, {5, 5, "", "5"}, {0, 0, "Склад", "[Склад]"}, {3, 0, "Склад", "3 [Склад]"}};
    // The uid appears in round brackets if it is set and differs from the data source: 5 and 7
    // give 5(7), 5 and 5 give 5, 3 and 0 give no brackets. A name is added in square brackets, and
    // stands alone when the source is 0.
    for (const Uid& u : uids) {
        TInspecting a;
        a.data.datasource = u.datasource;
        a.data.uid = u.uid;
        a.datasourceName = u.name;
        EXPECT_EQ(model.InspectingToText(Col::icUID, a), u.text) << u.datasource << "/" << u.uid;
    }
}

TEST(InspectorTexts, KindsHintsAndTheNodeContentSummary) {
    EXPECT_EQ(GetRequestDesc(4711), "rq: 4711");
    EXPECT_EQ(GetRequestDesc(542), "GetRequestMonitor\rПолучеие трассы звпросов (.rql)");
    EXPECT_EQ(GetRequestDesc(9001), "Метка");
    // The exact size is pinned, so adding or dropping a request kind means changing this number
    // too.
    EXPECT_EQ(RequestDescs().size(), 153u);
    // The texts in the table begin with the carriage return that parts them from the request's
    // name once the two are joined, as for 542 above. The label 9001 is exempt, its text being one
    // bare word.
    for (const TRequestDesc& d : RequestDescs())
        EXPECT_TRUE(d.rq == 9001 || d.desc[0] == '\r') << d.rq;

    TRequestInspectorModel model(nullptr);
    TInspecting audit;
    audit.data = Rq(1, 112);
    EXPECT_EQ(model.KindHint(audit), GetRequestDesc(112)) << "without a note the kind text alone";
    audit.note = "вход";
    EXPECT_EQ(model.KindHint(audit), GetRequestDesc(112) + "\rСобытие: вход");
    // For a label the note replaces the kind text, where for the audit event above it was added on
    // a line of its own.
    audit.data.id = 9001;
    EXPECT_EQ(model.KindHint(audit), "вход");

    TInspecting content;
    content.data = Rq(2, 88);
    TMemoryTaggedWriter w;
    w.PutInt(1, 255);
    w.PutInt(4, 10);
    content.params = w.ToByteArray();
    content.note = "x";
    // AfterLoad reads the parameter bytes and adds to the note, so both have to be set before the
    // call. Item 1 is written as eight hexadecimal digits, 255 giving 000000FF, and item 4 as a
    // decimal size.
    content.AfterLoad();
    EXPECT_EQ(content.note, "x, adler32: 000000FF ,size: 10");
}

TEST(InspectorTexts, TheServerLabelTakesItsContext) {
    TMemoryTaggedWriter context;
    // The context travels as a nested stream in item 1 of the parameters, ahead of the label's
    // text in item 2. Within it AfterLoad takes the parent request from item 1, the owner from 4,
    // the uid from 5 and the node from 7. The two node ids are doubles, the other numbers
    // integers.
    context.PutInt(16, 0);
    context.PutInt(1, 41);
    context.PutDouble(4, 300);
    context.PutInt(5, 9);
    context.PutDouble(7, 101);
    TMemoryTaggedWriter w;
    w.PutStream(1, context);
    w.PutString(2, "серверная метка");
    TInspecting label;
    label.data = Rq(5, 9002);
    label.params = w.ToByteArray();
    label.AfterLoad();
    EXPECT_EQ(label.parentRequestNo, 41);
    EXPECT_EQ(label.data.nodeId, 101);
    EXPECT_EQ(label.data.owner, 300);
    EXPECT_EQ(label.data.uid, 9);
    EXPECT_EQ(label.note, "серверная метка");
}

TEST(InspectorTexts, DatesAndContentStampsInAFixedZone) {
    EXPECT_EQ(DateTimeText(45000.5), "15-03-2023 12:00:00.000");
    // A number too large for a date is shown as question marks and the value, rather than raising
    // an error.
    EXPECT_EQ(DateTimeText(1e12), "???1000000000000");
    // The ticks are subtracted as doubles, not modulo 2^32 as for a duration: 100 against a base
    // of 4294967000 gives a date about 49.7 days before the base date, not 396 ms after it.
    EXPECT_EQ(TickToDateTime(100, 4294967000u, 10), 10 + (100.0 - 4294967000.0) / 86400000.0) << "both unsigned";

    const char* saved = std::getenv("TZ");
    // Copied at once, because setenv may invalidate the text that getenv returned. After this the
    // old pointer serves merely to tell whether the variable was set.
    const std::string old = saved ? saved : "";
    struct Zone {
        const char* tz;
        int32_t bias;
    } zones[] = {{"UTC0", 0}, {"MSK-3", -180}, {"CET-1CEST,M3.5.0,M10.5.0/3", -60}, {"EST5EDT,M3.2.0,M11.1.0", 300}};
    const int64_t summer = 1688212800;  // 2023-07-01 12:00 UTC: daylight time where there is any
    // The bias is in minutes and positive to the west: three hours east gives -180, five hours
    // west 300. On this July date the last two zones keep daylight time, where their actual
    // offsets would be -120 and 240, so the expected -60 and 300 show that it is left out.
    for (const Zone& z : zones) {
        setenv("TZ", z.tz, 1);
        // Makes the C library read the changed variable, without which the conversions could go on
        // using the previous zone.
        tzset();
        EXPECT_EQ(StandardBiasAt(summer), z.bias) << z.tz << ": the standard bias, in summer too";
    }
    // The zone belongs to the whole process, so it is put back for the tests that follow. A
    // variable that was not set is removed again, since an empty TZ is not the same as none.
    saved ? setenv("TZ", old.c_str(), 1) : unsetenv("TZ");
    tzset();
    // 2023-07-01 12:00 UTC at three hours east.
    EXPECT_EQ(DateTimeText(ContentStampToDateTime(summer * 1000, -180)), "01-07-2023 15:00:00.000");
}

// ---------------------------------------------------------------------------------------------

class InspectorFilters : public InspectorModel {
protected:
    // Scripts the registry first and then refreshes, as UpdateData reads whatever the script holds
    // at that moment. Unfinished requests go to the executing list. The created list is not
    // touched and stays empty in these tests.
    void Load(std::vector<TRequestInspecting> finished, std::vector<TRequestInspecting> unfinished = {}) {
        in_.lists[1] = std::move(unfinished);
        in_.lists[2] = std::move(finished);
        model_.UpdateData(nullptr);
    }
};

TEST_F(InspectorFilters, TheTogglesKeepTheirKinds) {
    // The label and the audit event have no ticks here, so their duration is 0 as well. They pass
    // both toggles by their code.
    Load({Rq(5, 112), Rq(6, 9001)}, {Rq(1, 31, 10), Rq(2, 10, 20)});
    model_.ToggleEmptyTimeFilter();
    EXPECT_EQ(Shown(), (std::vector<int32_t>{6, 5})) << "labels and audit events stay, unfinished requests go";
    model_.ToggleEmptyTimeFilter();
    model_.ToggleDataFilter();
    EXPECT_EQ(Shown(), (std::vector<int32_t>{6, 5, 1})) << "31 is a data request, 10 is not";
    model_.ToggleDataFilter();
    EXPECT_EQ(Shown(), (std::vector<int32_t>{6, 5, 2, 1}));
    // With no filter left, the displayed list is `all` itself and not a copy with the same
    // content.
    EXPECT_EQ(model_.list, &model_.all);
}

TEST_F(InspectorFilters, CapturedValuesAndConditions) {
    TRequestInspecting failed = Rq(4, 10, 1, 2);
    failed.flags = rqflag::kErrorText;
    in_.errors[4] = "\xce\xd8\xc8\xc1\xca\xc0 \xe7\xe0\xef\xf0\xee\xf1\xe0";  // "ОШИБКА запроса"
    Load({Rq(1, 31, 1, 101), Rq(2, 28, 1, 201), Rq(3, 10, 1, 301), failed});
    auto& type = model_.filter[static_cast<size_t>(Col::icRqType)];
    model_.current = 3;  // the request 1 in the default order
    model_.FilterByCurrent(Col::icRqType);
    model_.FilterByCurrent(Col::icRqType);
    EXPECT_EQ(type.number, (std::vector<double>{31})) << "31 twice keeps one value";
    // Index 2 is request 2, whose code is 28. Values captured in one column are alternatives: with
    // 31 and 28 in the entry, the requests of both codes are shown.
    model_.current = 2;
    model_.FilterByCurrent(Col::icRqType);
    EXPECT_EQ(type.number, (std::vector<double>{31, 28}));
    EXPECT_EQ(type.dataType, 2);
    model_.ApplyFilter();
    EXPECT_EQ(Shown(), (std::vector<int32_t>{2, 1}));
    EXPECT_TRUE(model_.filterInForce);

    // Passing -1 clears the columns without naming one. The loop below relies on this to start
    // each case with no condition left from the one before.
    model_.ClearFilter(true, -1);
    EXPECT_EQ(type, TInspectingFilterValue{}) << "cleared values";
    EXPECT_FALSE(model_.filterInForce);

    // Requests 1 to 4 last 100, 200, 300 and 1 ms. A comparison holds if one of the values
    // satisfies it: 200 and 300 exceed 100, while 100 itself does not, and all four are below 500.
    // With no values, equality passes nothing and inequality everything. A text search on the time
    // column passes nothing.
    struct Case {
        Col column;
        TInspectingFilterValue entry;
        std::vector<int32_t> shown;
    } cases[] = {
        {Col::icTime, {Op::ifoGrater, 2, {100, 500}, ""}, {3, 2}},
        {Col::icTime, {Op::ifoLess, 2, {100, 500}, ""}, {4, 3, 2, 1}},
        {Col::icTime, {Op::ifoEqual, 2, {}, ""}, {}},
        {Col::icTime, {Op::ifoNotEqual, 2, {}, ""}, {4, 3, 2, 1}},
        {Col::icTime, {Op::ifoLike, 2, {100}, ""}, {}},
        {Col::icError, {Op::ifoLike, 3, {}, "ошибка"}, {4}},
        {Col::icError, {Op::ifoNotLike, 3, {}, "ошибка"}, {3, 2, 1}},
        {Col::icError, {Op::ifoEqual, 3, {}, ""}, {3, 2, 1}},
        {Col::icError, {Op::ifoGrater, 3, {}, ""}, {}},
    };
    // The error cases run on the text column, where the lower-case search word finds the
    // upper-case error of request 4, so case is ignored. Equality with an empty text picks the
    // requests without an error, and a greater-than condition passes nothing on a text.
    for (const Case& c : cases) {
        model_.filter[static_cast<size_t>(c.column)] = c.entry;
        model_.ApplyFilter();
        EXPECT_EQ(Shown(), c.shown) << static_cast<int>(c.entry.cnd) << " on " << model_.GetColumnCaption(c.column);
        model_.ClearFilter(true, -1);
    }
}

TEST_F(InspectorFilters, AConditionOverNoRequestLeavesForce) {
    Load({});
    model_.filter[0] = {Op::ifoEqual, 2, {1}, ""};
    model_.ApplyFilter();
    EXPECT_FALSE(model_.filterInForce);
    EXPECT_EQ(model_.filter[0].number, (std::vector<double>{1})) << "the entry keeps its condition";
}

TEST_F(InspectorFilters, AvailableValuesAndNumberTexts) {
    // Created half a day, 43 200 000 ms, after the frame's tick, hence 45000.5 + 0.5 = 45001.0
    // below. The other two share creation tick 0, so three requests give two distinct dates.
    TRequestInspecting a = Rq(1, 31, 1000000 + 86400000u / 2), b = Rq(2, 31), c = Rq(3, 10);
    a.owner = 0;
    b.owner = 300;
    c.owner = 300;
    Load({a, b, c});
    model_.ToggleDataFilter();
    const std::vector<QVariant> owners = model_.GetAvailableValues(Col::icOwner);
    ASSERT_EQ(owners.size(), 2u) << "over all, not the shown ones";
    EXPECT_EQ(owners[0].toDouble(), 300) << "in the order of all: 3, 2, 1";
    EXPECT_TRUE(owners[1].isNull()) << "0 is null";
    const std::vector<QVariant> created = model_.GetAvailableValues(Col::icCreateTime);
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[0].toDouble(), 45000.5 - 1000000 / 86400000.0);
    EXPECT_EQ(created[1].toDouble(), 45001.0) << "a creation tick as a date-time";
    EXPECT_EQ(model_.PrepareFilterNumberValue(Col::icCreateTime, 1000000), "15-03-2023 12:00:00.000");
    EXPECT_EQ(model_.PrepareFilterNumberValue(Col::icOwner, 300), "300");
    // For the creation column the stored number is a tick: its fraction is dropped, and 1000000 is
    // the frame's own tick, giving exactly 45000.5. The owner column passes its number through
    // with the fraction.
    EXPECT_EQ(model_.GetFilterNumberValue(Col::icCreateTime, 1000000.7), 45000.5);
    EXPECT_EQ(model_.GetFilterNumberValue(Col::icOwner, 2.5), 2.5);
}

TEST_F(InspectorFilters, OrderByKeysAndHeaderClicks) {
    TRequestInspecting big = Rq(1, 31, 1, 301), small = Rq(2, 10, 1, 101), same = Rq(3, 5, 1, 301), far = Rq(4, 31, 1, 101);
    // These counts tell a 64-bit comparison from a 32-bit one. Cut to 32 bits, both 2^31 and 3 *
    // 2^31 leave the same pattern 0x80000000, which is negative when signed, so requests 1 and 3
    // would tie and come before request 2.
    big.sended = int64_t{1} << 31;
    small.sended = 1;
    same.sended = int64_t{3} << 31;
    far.sended = 0;
    Load({big, small, same, far});
    EXPECT_EQ(Shown(), (std::vector<int32_t>{4, 3, 2, 1})) << "the newest first";
    // A first click sorts by the column rising, and another click on it turns the order round.
    // Requests 2 and 4 last 100 ms, 1 and 3 last 300. Equal durations stay in rising number order
    // in both directions.
    model_.HeaderClick(Col::icTime, false);
    EXPECT_EQ(Shown(), (std::vector<int32_t>{2, 4, 1, 3})) << "the shortest first, ties by number";
    model_.HeaderClick(Col::icTime, false);
    EXPECT_EQ(Shown(), (std::vector<int32_t>{1, 3, 2, 4})) << "the longest first";
    model_.HeaderClick(Col::icTime, false);
    // The click before this one has turned the duration back to rising. Passing true adds a second
    // key instead of replacing the first: within 100 ms the codes 10 and 31 give 2, 4, and within
    // 300 ms the codes 5 and 31 give 3, 1.
    model_.HeaderClick(Col::icRqType, true);
    EXPECT_EQ(Shown(), (std::vector<int32_t>{2, 4, 3, 1})) << "by duration, then by code";
    model_.HeaderClick(Col::icRqType, true);
    EXPECT_EQ(Shown(), (std::vector<int32_t>{4, 2, 1, 3})) << "the second key flipped in place";
    EXPECT_EQ(model_.sortList.size(), 2u);
    model_.HeaderClick(Col::icSendCount, false);
    EXPECT_EQ(Shown(), (std::vector<int32_t>{4, 2, 1, 3})) << "byte counts beyond 2^31 by value";
    model_.current = 2;  // request 1
    // current is an index and not a request number, so ClearSort has to move it along: request 1
    // goes from place 2 to place 3.
    model_.ClearSort();
    EXPECT_EQ(Shown(), (std::vector<int32_t>{4, 3, 2, 1}));
    EXPECT_EQ(model_.current, 3) << "the current request stays current";
}

// The default order and the order by number over the orders a list can come in: already in order,
// the reverse (a refresh's usual case), mixed, and with two requests of one number, which keep the
// order they came in (turning round a list that is not strictly falling would swap them).
TEST(InspectorOrder, ByNumberWhateverOrderTheRequestsCameIn) {
    // An empty key list means the default order, newest first. The flag of a key is true for
    // falling. Codes are compared after the sort, because two requests of one number could not be
    // told apart by their numbers.
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> numberAndCode;  // in the order added
        TInspectingSortList keys;
        std::vector<int32_t> codes;  // after the sort
    } cases[] = {
        {"rising, the default", {{1, 11}, {2, 12}, {3, 13}}, {}, {13, 12, 11}},
        {"rising, by number", {{1, 11}, {2, 12}, {3, 13}}, {{Col::icRqNo, false}}, {11, 12, 13}},
        {"rising, by number falling", {{1, 11}, {2, 12}, {3, 13}}, {{Col::icRqNo, true}}, {13, 12, 11}},
        {"falling, the default", {{3, 13}, {2, 12}, {1, 11}}, {}, {13, 12, 11}},
        {"falling, by number", {{3, 13}, {2, 12}, {1, 11}}, {{Col::icRqNo, false}}, {11, 12, 13}},
        {"mixed", {{2, 12}, {3, 13}, {1, 11}}, {}, {13, 12, 11}},
        {"one number twice, rising", {{1, 11}, {2, 21}, {2, 22}, {3, 13}}, {}, {13, 21, 22, 11}},
        {"one number twice, falling", {{3, 13}, {2, 21}, {2, 22}, {1, 11}}, {{Col::icRqNo, false}}, {11, 21, 22, 13}},
        {"by code, falling", {{1, 13}, {2, 12}, {3, 11}}, {{Col::icRqType, false}}, {11, 12, 13}},
    };
    for (const Case& c : cases) {
        // owned keeps the requests alive, while shown, built with false, refers to them without
        // owning them. Sorting shown therefore leaves owned as it was, and a request is not freed
        // twice at the end of the pass.
        TInpectingList owned, shown(false);
        for (const auto& [no, code] : c.numberAndCode) {
            TInspecting& item = owned.AddNew();
            item.data = Rq(no, code);
            shown.Add(&item);
        }
        // In the rising case with number 2 twice, reversing the list outright would give 13, 22,
        // 21, 11. The expected 13, 21, 22, 11 needs the pair kept in its order of arrival.
        shown.Sort(c.keys);
        std::vector<int32_t> codes;
        for (size_t i = 0; i < shown.Count(); ++i) codes.push_back(shown.GetInspecting(i)->data.id);
        EXPECT_EQ(codes, c.codes) << c.what;
        // The input is now the sort's own result, so this covers the list that is already in order
        // for the given keys. Equal numbers must again not change places.
        shown.Sort(c.keys);
        codes.clear();
        for (size_t i = 0; i < shown.Count(); ++i) codes.push_back(shown.GetInspecting(i)->data.id);
        EXPECT_EQ(codes, c.codes) << c.what << ": sorted again";
    }
}

// A refresh reuses the requests of the one before; none of them keeps anything of its earlier
// request: bytes, texts, a data source's name, a label's parent, the frame numbers, the record.
TEST_F(InspectorModel, ARefreshKeepsNothingOfTheRequestsBeforeIt) {
    TRequestInspecting full = Rq(1, 10, 1, 2), second = Rq(2, 10, 1, 2);
    full.flags = rqflag::kParams | rqflag::kExtra | rqflag::kErrorText | rqflag::kNote;
    full.table = 5;
    in_.lists[0] = {Rq(7, 31)};
    in_.lists[2] = {full, second};
    in_.params[1] = {1, 2};
    in_.extra[1] = {3};
    in_.errors[1] = "e";
    in_.notes[1] = "n";
    in_.errors[7] = "x";
    model_.UpdateData(nullptr);
    // The scripted registry supplies none of these members, so the test sets them by hand.
    // Otherwise they would hold their defaults before the second refresh, and a missing reset
    // would go unnoticed.
    for (TInpectingList* list : {&model_.created, &model_.ready})
        for (size_t i = 0; i < list->Count(); ++i) {
            TInspecting& item = *list->GetInspecting(i);
            item.datasourceName = "Источник";
            item.parentRequestNo = 9;
            item.createFrame = item.sendFrame = item.receiveFrame = item.completeFrame = 4;
        }
    // Kept as an address to compare after the refresh. Request 1 is the first of the ready list,
    // and its object is expected to come back as request 3, the first one there next time.
    const TInspecting* before = &Item(1);
    ASSERT_EQ(before->params, (Bytes{1, 2}));

    in_.lists[0].clear();
    // Three finished requests follow two, so the refresh has to reuse objects and also provide one
    // more. They carry no flags, so neither bytes nor texts are asked for, and whatever is found
    // in them below would be left over.
    in_.lists[2] = {Rq(3, 31, 1, 2), Rq(4, 31, 1, 2), Rq(5, 31, 1, 2)};
    in_.errors.clear();
    model_.UpdateData(nullptr);
    EXPECT_EQ(Numbers(model_.all), (std::vector<int32_t>{5, 4, 3}));
    EXPECT_EQ(&Item(3), before) << "the request object is reused";
    for (int32_t no : {3, 4, 5}) {
        const TInspecting& item = Item(no);
        EXPECT_EQ(std::make_tuple(item.data.table, item.data.flags, item.data.id), std::make_tuple(0.0, 0, 31)) << no;
        EXPECT_TRUE(item.params.empty() && item.extra.empty()) << no;
        EXPECT_EQ(item.error + item.note + item.datasourceName, "") << no;
        EXPECT_EQ(std::make_tuple(item.parentRequestNo, item.createFrame, item.sendFrame, item.receiveFrame, item.completeFrame),
                  std::make_tuple(0, 0u, 0u, 0u, 0u))
            << no;
    }
}

// ---------------------------------------------------------------------------------------------

class InspectorParamTexts : public InspectorModel {
protected:
    // Builds one small set of nodes that the tests share: the tree gives their types and names,
    // the factory the fields of table 101, and the storage the contents in which a search, a query
    // and a calculated table name their table and parameters. The components are registered in the
    // kernel under the names by which the model looks them up.
    void SetUp() override {
        for (const auto& [id, type, name] : {std::tuple{101.0, 12, "Заказы"}, {201.0, 19, "Поиск заказов"},
                                             {301.0, 47, "Модуль"}, {302.0, 48, "Фонд"}, {303.0, 49, "Запрос сумм"},
                                             {304.0, 11, "Форма"}}) {
            TKivNodeInfo& info = tree_->nodes[id];
            info.NodeID = id;
            info.NodeTypeID = type;
            info.Text = name;
        }
        auto* orders = new test::MetadataDouble;
        orders->id = 101;
        orders->Add(5, "Сумма", 2);
        orders->Add(6, "Дата", 5);
        factory_->tables[101] = orders;
        kernel_->components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(tree_.Get()));
        kernel_->components["table_metadata"] = ComPtr<IUnknown>(static_cast<ITableFactory*>(factory_.Get()));
        kernel_->session->storage = storage_;
        // The search names the table after item 1 and keeps its parameters after 153.
        TParametersList list(nullptr, nullptr);
        PParamDescriptor period = list.Add(false);
        period->ID = 1;
        period->Caption = "Период";
        TMemoryTaggedWriter params;
        // The descriptor is filled before this call, as the stream receives what the list holds at
        // the time. The same bytes serve the search and the query below.
        list.Store(params);
        TMemoryTaggedWriter content;
        // An empty item says what the item after it means: 1 announces the table reference and 153
        // the parameter stream. The order of these calls is therefore part of the content.
        content.PutEmpty(1);
        content.PutDouble(TagNodeRef, 101);
        content.PutEmpty(153);
        content.PutStream(TagStream, params);
        storage_->contents[201] = content.ToByteArray();
        // The query keeps them inside its datamodel (the stream after 152); the calculated table
        // names its table after item 6.
        TMemoryTaggedWriter datamodel, query, calculated;
        datamodel.PutEmpty(153);
        datamodel.PutStream(TagStream, params);
        query.PutEmpty(1);
        query.PutDouble(TagNodeRef, 101);
        query.PutEmpty(152);
        query.PutStream(TagStream, datamodel);
        storage_->contents[303] = query.ToByteArray();
        // Here the reference after item 1 is a different node, 555. Reading this type the way a
        // search is read would miss table 101.
        calculated.PutEmpty(1);
        calculated.PutDouble(TagNodeRef, 555);
        calculated.PutEmpty(6);
        calculated.PutDouble(TagNodeRef, 101);
        storage_->contents[302] = calculated.ToByteArray();
    }
    // The parameter stream of the tests: two integers, an ignored one, an unknown one named by
    // its own caption, a null and a text.
    static Bytes ParameterStream() {
        // Item 1 opens a parameter by its id, and the items after it belong to that parameter
        // until the next item 1. Parameter 1 collects 3 and 4, parameter 2 is marked as ignored by
        // item 7, and parameter 10 brings its caption in item 14.
        TMemoryTaggedWriter w;
        w.PutInt(3, 99);  // before any parameter: ignored
        w.PutInt(1, 1);
        w.PutInt(3, 3);
        w.PutInt(3, 4);
        w.PutInt(1, 2);
        w.PutEmpty(7);
        w.PutInt(1, 10);
        w.PutString(14, "Свой");
        w.PutEmpty(2);
        w.PutAnsi(6, "abc");
        return w.ToByteArray();
    }
    // Loads one finished request and makes it current. The flag is set here because the model asks
    // for the parameter bytes of a request on that flag. As the request is the sole one in the
    // list, index 0 is certain to be it.
    void Show(TRequestInspecting record, Bytes params) {
        record.flags |= rqflag::kParams;
        in_.lists[2] = {record};
        in_.params[record.requestNo] = std::move(params);
        model_.UpdateData(nullptr);
        model_.current = 0;
    }

    ComPtr<NodeInfoTree> tree_{new NodeInfoTree};
    ComPtr<test::FactoryDouble> factory_{new test::FactoryDouble};
    ComPtr<test::ContentsStorageDouble> storage_{new test::ContentsStorageDouble};
};

TEST_F(InspectorParamTexts, TheParameterStreamInPaddedColumns) {
    const auto node = model_.CreateParametersList(201, 19);
    ASSERT_TRUE(node.table);
    EXPECT_EQ(node.table->GetTableID(), 101) << "the table after item 1";
    const Bytes bytes = ParameterStream();
    TMemoryTaggedReader r(bytes.data(), bytes.size());
    std::string text;
    // Columns are padded to the widest entry, counted in characters: [10] has four and two spaces
    // after it, so [1] gets three. The longest caption has 6 characters, 12 bytes in UTF-8, and
    // three spaces follow it. Integers are joined by a comma, and a text is put in quotes.
    model_.DataParamsToString(text, r, node.params.get());
    EXPECT_EQ(text,
              "\r\nПараметры: "
              "\r\n[1]   Период   3,4"
              "\r\n[2]   ???      <IGNORED>"
              "\r\n[10]  Свой     <NULL>,\"abc\"");

    const auto query = model_.CreateParametersList(303, 49);
    ASSERT_TRUE(query.params->Find(1)) << "the parameters inside the datamodel";
    EXPECT_EQ(query.params->Find(1)->Caption, "Период");
    const auto calculated = model_.CreateParametersList(302, 48);
    ASSERT_TRUE(calculated.table);
    EXPECT_EQ(calculated.table->GetTableID(), 101) << "the table after item 6";
    EXPECT_EQ(calculated.params->Count(), 0);

    storage_->contents.erase(201);
    EXPECT_THROW(model_.CreateParametersList(201, 19), Exception) << "the node content's error";
    EXPECT_FALSE(model_.CreateParametersList(304, 11).table) << "another type has no list";
}

TEST_F(InspectorParamTexts, ADataRequestBodyWithEveryPart) {
    TMemoryTaggedWriter body, links, fields, constants, params;
    const int32_t sort[3] = {5, 1, 1};
    body.PutRaw(12, sort, sizeof sort);
    // Packed by hand into 12 bytes, an eight-byte table id followed by a four-byte field number. A
    // struct of the same two members would usually be padded to 16 bytes and no longer match the
    // item.
    uint8_t path[12];
    const double pathTable = 102;
    const int32_t pathField = 7;
    std::memcpy(path, &pathTable, 8);
    std::memcpy(path + 8, &pathField, 4);
    body.PutRaw(13, path, sizeof path);
    // Item 10 names a field and the next item is its value. Field 6 is known to table 101 and
    // appears with its name, field 77 is not and appears by number alone. The empty item gives the
    // null.
    links.PutInt(10, 6);
    links.PutDouble(16, 45000.5);
    links.PutInt(10, 77);
    links.PutEmpty(12);
    body.PutStream(22, links);
    body.PutInt(23, 100);
    fields.PutInt(1, 5);
    fields.PutInt(1, 77);
    body.PutStream(29, fields);
    // Item 19 gives the id of a constant, and the values after it, a text and a number, are listed
    // on its line separated by a comma.
    constants.PutInt(19, 3);
    constants.PutAnsi(15, "x");
    constants.PutInt(1, 5);
    body.PutStream(32, constants);
    body.PutEmpty(45);
    body.PutEmpty(153);
    params.PutInt(1, 1);
    params.PutInt(3, 7);
    body.PutStream(TagStream, params);
    TInspecting item;
    item.data = Rq(1, 31);
    item.params = body.ToByteArray();
    EXPECT_EQ(model_.DataRequestParamsToString(item, 201, 19),
              "{"
              "\r\nПоле сортировки  по возрастанию:Сумма[5]->[102[7]"
              "\r\nЗначения по связи: \r\n  Поле Дата[6] = 15-03-2023 12:00:00.000\r\n  Поле [77] = <null>"
              "\r\nОграничение на количество записей: 100"
              "\r\nВозвращаемые поля: Сумма[5], [77]"
              "\r\nКлиентские глобальные константы: \r\n  [3]  = x, 5"
              "\r\nИнлайн поиск"
              "\r\nПараметры: \r\n[1]  Период   7"
              "\r\n}");
    // RequestParamsToString finds the node and its type by itself: node 201 has type 19 in the
    // tree, so it must give the same text as the call with both passed in.
    item.data.filter = 201;
    EXPECT_EQ(model_.RequestParamsToString(item), model_.DataRequestParamsToString(item, 201, 19));
    item.data.id = 10;
    EXPECT_EQ(model_.RequestParamsToString(item), "") << "not a data request";
    item.data = Rq(1, 31);
    item.data.table = 404;
    EXPECT_EQ(model_.RequestParamsToString(item), "") << "a node the tree does not know";
    EXPECT_EQ(tree_->asked.back(), 4u);
}

TEST_F(InspectorParamTexts, TheParametersCommandByNodeType) {
    TMemoryTaggedWriter body;
    body.PutInt(23, 5);
    const Bytes data = body.ToByteArray();
    // The node's type picks the word in front of its name. Type 11 has no word of its own and gets
    // the general one, as does a node that the tree does not know, whose name becomes question
    // marks.
    struct Case {
        double node;
        int32_t code;
        std::string caption;
    } cases[] = {
        {101, 10, "Таблица Заказы[101]"}, {201, 10, "Поиск Поиск заказов[201]"}, {301, 10, "Расчетный модуль Модуль[301]"},
        {302, 10, "Расчетная таблица Фонд[302]"}, {303, 10, "Запрос Запрос сумм[303]"}, {304, 10, "Узел Форма[304]"},
        {404, 10, "Узел ???[404]"},
    };
    for (const Case& c : cases) {
        TRequestInspecting r = Rq(1, c.code);
        r.nodeId = c.node;
        Show(r, data);
        std::string caption, text;
        model_.GetFilterParamText(caption, text);
        EXPECT_EQ(caption, c.caption);
        EXPECT_EQ(text, c.caption) << "no note, no error, not a data request";
    }
    EXPECT_EQ(tree_->asked.back(), 0u);

    TRequestInspecting request = Rq(2, 31, 1, 11);
    request.table = 101;
    request.flags = rqflag::kErrorText | rqflag::kNote;
    in_.errors[2] = "\xf1\xe1\xee\xe9";  // "сбой"
    in_.notes[2] = "x";
    Show(request, data);
    std::string caption, text;
    model_.GetFilterParamText(caption, text);
    // The parts come in a fixed order: caption, note, error, the request's line and the decoded
    // body. The line is taken from GetLineText, so a change in the column texts does not break
    // this test.
    EXPECT_EQ(text, "Таблица Заказы[101]\r\nДополнительно: x\r\nОшибка: сбой\r\nЗапрос " + model_.GetLineText(*model_.list->GetInspecting(0)) +
                        "\r\n{\r\nОграничение на количество записей: 5\r\n}");

    // A launch record gets its body decoded although it is not a data request. Its heading is made
    // of the type's name, the quoted node name, the id and the datamodel.
    TRequestInspecting launch = Rq(3, 9003);
    launch.nodeId = 303;
    launch.datamodel = 4;
    Show(launch, data);
    model_.GetFilterParamText(caption, text);
    EXPECT_EQ(text, "Параметры запуска " + GetNodeTypeName(49, 1) +
                        "\r\n\"Запрос сумм\" [303] (dm: 4)\r\n{\r\nОграничение на количество записей: 5\r\n}");

    TRequestInspecting root = Rq(4, 1);
    Show(root, data);
    // Both strings still hold the texts of the launch before this call, so the empty result shows
    // that GetFilterParamText clears them even when there is no node to describe.
    model_.GetFilterParamText(caption, text);
    EXPECT_EQ(caption + text, "") << "no node";
}

TEST_F(InspectorParamTexts, TheStoredProcedureText) {
    TMemoryTaggedWriter w;
    w.PutAnsi(1, "calc_total");
    w.PutString(5, "");
    w.PutInt(15, 1);
    // Item 16 starts a line with the direction, 1 as IN, 3 as IN OUT and 2 as OUT, and the name
    // and value written after it land on that line. That is why the last direction stands with
    // nothing behind it. The first parameter has no direction before it and an empty name, so it
    // continues the request's line as unnamed.
    w.PutInt(16, 1);
    w.PutString(5, "limit");
    w.PutInt(11, 10);
    w.PutInt(16, 3);
    w.PutString(5, "out");
    w.PutEmpty(10);
    w.PutInt(16, 2);
    TRequestInspecting r = Rq(5, 28, 1, 3);
    r.flags = rqflag::kNote;
    in_.notes[5] = "n";
    Show(r, w.ToByteArray());
    std::string caption, text;
    model_.GetFilterParamText(caption, text);
    EXPECT_EQ(caption, "Запуск сохраненной процедуры");
    EXPECT_EQ(text, "C\xd0\xbeхраненная процедура calc_total\r\nДополнительно: n\r\nЗапрос " +
                        model_.GetLineText(*model_.list->GetInspecting(0)) + " <unnamed>: " + getFieldTypeToString(1) +
                        "\r\nIN limit 10\r\nIN OUT out <null>\r\n OUT");
    EXPECT_EQ(text[0], 'C') << "a Latin C";
}

// ---------------------------------------------------------------------------------------------

// One request with every optional item, and one with none.
std::vector<TInspecting> FileRequests() {
    TInspecting full;
    TRequestInspecting& d = full.data;
    // The fields get values that differ from one another wherever possible, so two fields
    // exchanged in writing or reading would show up in the comparison.
    d = Rq(7, 31, 100, 400);
    d.table = 12.5;
    d.filter = 13;
    d.owner = 14;
    d.nodeId = 15;
    d.no = 16;
    d.crc = 0xFFFFFFFF;
    d.paramCrc = 18;
    d.datamodel = 19;
    d.datasource = 20;
    d.uid = 21;
    d.startTime = 110;
    d.startSend = 120;
    d.endSend = 130;
    d.startReceive = 140;
    // Needs more than 32 bits, so a count cut short on the way would come back as 0. The fraction
    // in table, the largest 32-bit crc and the negative content stamp likewise test the width and
    // the sign of their items.
    d.sended = int64_t{5} << 32;
    d.received = 23;
    d.recordCount = 24;
    d.flags = rqflag::kError | rqflag::kStatus | rqflag::kParams | rqflag::kExtra | rqflag::kErrorText | rqflag::kNote;
    d.cacheType = 25;
    d.state = 2;
    d.sendCount = 2;
    d.serverReadingTime = 26;
    d.serverRunningTime = 27;
    d.serverStandingTime = 28;
    d.filterContentStamp = 1700000000000;
    d.ownerContentStamp = -1;
    full.params = {1, 2, 3};
    full.extra = {4, 5};
    full.error = "ошибка";
    full.note = "заметка";
    TInspecting bare;
    // Created at tick 1 and still executing, so there is no end yet. The stored file gives it the
    // tick of the save instead, which the round trip checks.
    bare.data = Rq(8, 10, 1, 0);
    bare.data.state = 1;
    return {full, bare};
}

// The list owns its requests, so it gets copies. The caller's vector stays as it was and can serve
// as the expected values after a round trip.
TInpectingList ListOf(const std::vector<TInspecting>& items) {
    TInpectingList list;
    for (const TInspecting& i : items) list.Add(std::make_unique<TInspecting>(i));
    return list;
}

// Opens the archive anew for each call, so it sees the file as it is on disk at that moment. A
// missing entry gives a marker text, which keeps it apart from an entry that is present and empty.
std::string Entry(const std::string& file, const std::string& name) {
    TZipReader zip(file);
    const int64_t index = zip.IndexOfEntry(name);
    if (index < 0) return "<none>";
    const Bytes bytes = ReadArchiveEntry(zip, index, 1 << 20, file);
    return std::string(bytes.begin(), bytes.end());
}

class InspectorFiles : public InspectorModel {
protected:
    // The date comes first and the tick second, the reverse of the model's constructor. Tick 4000
    // also differs from the frame's 1000000, so a date text shows which of the two clocks was
    // used.
    const TRqlClock clock_{[] { return 45000.5; }, [] { return 4000u; }};
    test::ScratchFolder dir_;

    // Each call writes the same stored.rql, so a path returned earlier then names the newer
    // content. Finish completes the archive before the path is handed out for reading. An empty
    // predicate stores the whole list.
    std::string Store(const TInpectingList& list, const TIsSelectedRql& selected = {}, IKivoraSession* session = nullptr,
                      Bytes srql = {}) {
        const std::string file = dir_.Path("stored.rql");
        TZipWriter zip(file, true);
        StoreRQLToZip(list, zip, srql, selected, session, clock_);
        zip.Finish();
        return file;
    }
};

TEST_F(InspectorFiles, TheDataEntryByGoldenBytesAndTheReadme) {
    const TInpectingList list = ListOf(FileRequests());
    const std::string file = Store(list);
    const std::string data = Entry(file, ".data");
    EXPECT_TRUE(test::MatchesGoldenBytes(Bytes(data.begin(), data.end()), "inspect/rql-data.bin"));
    EXPECT_EQ(Entry(file, ".srql"), "<none>") << "no server data, no entry";
    EXPECT_EQ(Entry(file, ".readme.txt"), stringToCP1251("15-03-2023 12:00:00\r\nКоличество запросов: 2"));

    // The second record holds no optional item.
    TMemoryTaggedReader r(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    std::vector<std::vector<TBinTag>> tags;
    std::unique_ptr<TMemoryTaggedReader> nested;
    // NextTag returns 0 at the end of a stream. Items other than 1 are passed over, as those with
    // tag 1 are the request records. For each of them the tags are collected in the order they
    // were written.
    for (TBinTag tag = r.NextTag(); tag != 0; tag = r.NextTag()) {
        if (tag != 1) continue;
        r.GetStream(nested);
        tags.emplace_back();
        for (TBinTag t = nested->NextTag(); t != 0; t = nested->NextTag()) tags.back().push_back(t);
    }
    ASSERT_EQ(tags.size(), 2u);
    const std::vector<TBinTag> bare = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23, 25, 29, 30, 31};
    EXPECT_EQ(tags[1], bare);
    std::vector<TBinTag> full = bare;
    // The fuller record has these eight items more. Sorting the expected list works because the
    // items are written in rising tag order, which the comparison thereby checks as well.
    full.insert(full.end(), {22, 24, 26, 27, 28, 32, 37, 38});
    std::sort(full.begin(), full.end());
    EXPECT_EQ(tags[0], full);

    auto session = ComPtr<InspectedSession>(new InspectedSession);
    session->connection = ComPtr<test::ConnectionInfoDouble>(new test::ConnectionInfoDouble);
    session->connection->info.agentName = "kva-склад";
    session->connection->info.serverVersion = "4.2";
    session->connection->info.clientVersion = "7.1";
    // With a session the readme names the user, the database and both versions, lines that the
    // first file, stored without one, did not have. The given server bytes become the .srql entry
    // unchanged.
    Store(list, {}, session.Get(), {9, 9});
    EXPECT_EQ(Entry(dir_.Path("stored.rql"), ".readme.txt"),
              stringToCP1251("15-03-2023 12:00:00\r\nПользователь: user\r\nБД: kva-склад\r\nВерсия сервера: 4.2\r\n"
                             "Версия клиента: 7.1\r\nКоличество запросов: 2"));
    EXPECT_EQ(Entry(dir_.Path("stored.rql"), ".srql"), std::string("\x09\x09"));
    TZipReader zip(dir_.Path("stored.rql"));
    EXPECT_EQ(zip.GetEntry(0).name, ".srql");
    EXPECT_EQ(zip.GetEntry(2).name, ".readme.txt");
}

TEST_F(InspectorFiles, ARoundTripKeepsEveryStoredField) {
    const std::vector<TInspecting> items = FileRequests();
    const std::string file = Store(ListOf(items));
    // Loading fills ready with both requests, the executing one included, and takes over the clock
    // stored in the file. Times in the file are thus converted with the tick and date of its
    // saving.
    model_.LoadFromFile(file);
    EXPECT_TRUE(model_._fileMode);
    EXPECT_EQ(model_.caption, "Файл инспектора запросов - " + file);
    EXPECT_EQ(model_.tickTime, 4000u);
    EXPECT_EQ(model_.tickDateTime, 45000.5);
    ASSERT_EQ(model_.ready.Count(), 2u);
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        const TInspecting& back = *model_.ready.GetInspecting(i);
        TRequestInspecting expected = items[i].data;
        expected.sendCount = 0;  // not stored
        if (expected.state == 1) expected.endReceive = 4000;  // runs to the moment of saving
        EXPECT_EQ(Fields(back.data), Fields(expected));
        EXPECT_EQ(back.params, items[i].params);
        EXPECT_EQ(back.extra, items[i].extra);
        EXPECT_EQ(back.error, items[i].error);
        EXPECT_EQ(back.note, items[i].note);
    }
    // The end stored for the running request is the save's tick 4000, less its creation tick 1.
    EXPECT_EQ(model_.ready.GetInspecting(1)->Duration(), 3999u);
    EXPECT_EQ(model_.ready.GetInspecting(1)->data.flags, 0) << "no bits without their items";
}

TEST_F(InspectorFiles, ASecretRequestKeepsNoBytes) {
    std::vector<TInspecting> items = FileRequests();
    // Between the passes the code alone changes: the request goes in with parameters, extra bytes
    // and an error. For these four codes both byte blocks are gone after the round trip, while the
    // error text remains.
    for (int32_t code : {106, 139, 537, 538}) {
        items[0].data.id = code;
        model_.LoadFromFile(Store(ListOf(items)));
        const TInspecting& back = *model_.ready.GetInspecting(0);
        EXPECT_TRUE(back.params.empty() && back.extra.empty()) << code;
        EXPECT_EQ(back.error, "ошибка");
    }
}

TEST_F(InspectorFiles, SelectionClockAndBrokenFiles) {
    TInpectingList ten;
    for (int32_t no = 1; no <= 10; ++no) {
        auto item = std::make_unique<TInspecting>();
        // Created one day after the save's tick 4000, so with the file's clock it falls on
        // 16-03-2023. The model's own tick 1000000 would give another time.
        item->data = Rq(no, 10, 4000 + 86400000u, 1);
        ten.Add(std::move(item));
    }
    const std::string two = Store(ten, [](int32_t no) { return no == 3 || no == 8; });
    EXPECT_EQ(Entry(two, ".readme.txt"), stringToCP1251("15-03-2023 12:00:00\r\nКоличество запросов: 2"));
    model_.LoadFromFile(two);
    EXPECT_EQ(Shown(), (std::vector<int32_t>{8, 3}));
    EXPECT_EQ(model_.TimeToText(4000 + 86400000u), "16-03-2023 12:00:00.000") << "the file's clock";

    // Without 2 and 3 the loading frame's clock stays.
    TMemoryTaggedWriter data, record;
    record.PutInt(1, 5);
    // Item 13 holds the creation tick. It equals the tick that the model's callback returns, so it
    // has to read as exactly 45000.5.
    record.PutUint(13, 1000000);
    data.PutSignature();
    data.PutStream(1, record);
    TZipWriter bare(dir_.Path("bare.rql"), true);
    bare.NextEntry(".data", TCompressionLevel::CompressionDefault, 0);
    const Bytes bytes = data.ToByteArray();
    bare.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    bare.Finish();
    // A new model is needed, because model_ has already taken the clock of the file loaded above
    // and could not show which clock a file without one gets.
    TRequestInspectorModel fresh(nullptr, [] { return 1000000u; }, [] { return 45000.5; });
    fresh.LoadFromFile(dir_.Path("bare.rql"));
    EXPECT_EQ(fresh.TimeToText(1000000), "15-03-2023 12:00:00.000");

    // A file without ".data", and one with a record item of the wrong size: the requests stay.
    TZipWriter other(dir_.Path("other.rql"), true);
    other.NextEntry(".readme.txt", TCompressionLevel::CompressionDefault, 0);
    other.Finish();
    // Caught by hand and not with EXPECT_THROW, since the message with the file's path is checked
    // too. The failure inside the try block covers a load that raises nothing.
    try {
        model_.LoadFromFile(dir_.Path("other.rql"));
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Файл \"" + dir_.Path("other.rql") + "\" поврежден или не того типа.");
    }
    TMemoryTaggedWriter wrong, bad;
    bad.PutDouble(1, 5);  // the request number is four bytes
    wrong.PutStream(1, bad);
    TZipWriter broken(dir_.Path("broken.rql"), true);
    broken.NextEntry(".data", TCompressionLevel::CompressionDefault, 0);
    const Bytes wrongBytes = wrong.ToByteArray();
    broken.WriteBuffer(wrongBytes.data(), static_cast<int64_t>(wrongBytes.size()));
    broken.Finish();
    EXPECT_THROW(model_.LoadFromFile(dir_.Path("broken.rql")), TaggedReaderException);
    // Both failed loads leave the list and the file name of the last good one, so LoadFromFile
    // must not replace anything before the whole file has been read.
    EXPECT_EQ(Shown(), (std::vector<int32_t>{8, 3})) << "the frame keeps its requests";
    EXPECT_EQ(model_.srqlFileName, two);
}

TEST_F(InspectorFiles, TheSaveAsksTheServerDataOfSlowRequestsOnly) {
    TRequestInspecting slow = Rq(1, 31, 1, 5001), quick = Rq(2, 31, 1, 5000), label = Rq(3, 9001, 1, 90000),
                       audit = Rq(4, 112, 1, 90000);
    in_.lists[2] = {slow, quick, label, audit};
    model_.UpdateData(nullptr);
    TSaveRequestInspectorToFileArgs args;
    args.fileName = dir_.Path("saved.rql");
    args.srql = true;
    args.rqlTime = 5000;
    // The label and the audit event last 89999 ms each and are still left out, so they are
    // excluded by their code before the time limit matters.
    EXPECT_EQ(model_.ServerDataRequests(args), (std::vector<int32_t>{1})) << "5000 ms lasts at least 5000, 4999 does not";
    args.srql = false;
    args.allSrql = true;
    // allSrql drops the time limit, which brings in request 2 with its 4999 ms. The numbers follow
    // the display order, newest first.
    EXPECT_EQ(model_.ServerDataRequests(args), (std::vector<int32_t>{2, 1}));
    // A selection narrows both the question to the server and the file itself. With requests 3 and
    // 4 selected there is nothing to ask, yet the file is written and its readme counts two.
    model_.selectedRq = {3, 4};
    EXPECT_TRUE(model_.ServerDataRequests(args).empty()) << "labels and audit events only";
    model_.SaveToFile(args);
    EXPECT_TRUE(kernel_->session->executor->codes.empty()) << "nothing to ask";
    EXPECT_EQ(Entry(args.fileName, ".srql"), "<none>");
    EXPECT_EQ(Entry(args.fileName, ".readme.txt").substr(Entry(args.fileName, ".readme.txt").size() - 3), ": 2");

    model_.selectedRq.clear();
    model_.SaveToFile(args);
    EXPECT_EQ(kernel_->session->executor->codes, (std::vector<uint32_t>{542}));
    EXPECT_EQ(kernel_->session->executor->asked, RqlServerDataParams(std::vector<int32_t>{2, 1}, 777));
    EXPECT_EQ(Entry(args.fileName, ".srql"), std::string("\x01\x02\x03\x04\x05"));
    struct stat st {};
    // The file carries the parameters and texts of requests, so its rights are pinned to reading
    // and writing by the owner. The mask removes the bits for the file's type.
    ASSERT_EQ(stat(args.fileName.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    kernel_->session->executor->fail = true;
    args.fileName = dir_.Path("failed.rql");
    EXPECT_ANY_THROW(model_.SaveToFile(args));
    // The one entry is saved.rql from the save before. Counting the folder's entries, rather than
    // looking for failed.rql, would also reveal a temporary file under whatever name.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Dir()), {}), 1) << "no file, no temporary one";
}

}  // namespace
}  // namespace kiv
