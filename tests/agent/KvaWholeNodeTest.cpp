// kva's whole-node requests through the wire: a node as a whole (66) and its write into a node the
// session just made (67), as the tree's paste from another database uses them; the kept content
// versions that a copy (6) may take; and the node search's size and date filters (37).
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "KvaUsersSuite.h"

namespace kva::test {
namespace {

using Kind = Outcome::Kind;
using Items = std::vector<std::pair<uint8_t, std::string>>;

constexpr double kProjects = 100, kOrdersTable = 101, kForm = 102, kNested = 105, kDemoDatabase = 400;
constexpr int32_t kFolderType = 0, kFormType = 11, kTableType = 12;

double NowDays() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count()) /
               86400000.0 +
           25569.0;
}

std::string I(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

std::string Encode(const Items& items) {
    std::string out;
    for (const auto& [tag, data] : items) out += kivnet::EncodeItems({{tag, data}});
    return out;
}

std::string Header(double id, double parent, int32_t type) { return D(id) + D(parent) + I(type) + I(0); }

class KvaWholeNodeTest : public KvaUsersSuite {
protected:
    static double Add(TreeClient& c, int32_t type, double parent, const std::string& name) {
        const Outcome o = c.Call(2, 0, Body({{2, I(type)}, {3, D(parent)}, {4, Ansi(name)}}));
        EXPECT_EQ(o.kind, Kind::Data) << o.error;
        return As<double>(Item(o.data, 1).value_or(std::string()));
    }
    // A type-12 node holding two references (to the demo database and to no node) and a text.
    static double TableWithReferences(TreeClient& c, double parent) {
        const double id = Add(c, kTableType, parent, "Связанная таблица");
        const std::string refs = Encode({{20, D(kDemoDatabase)}, {20, D(999)}, {23, Ansi("заметка")}});
        const Outcome o =
            c.Call(67, id, Encode({{2, Encode({{3, Ansi("Связанная таблица")}, {14, refs}})}, {70, "carried"}}));
        EXPECT_EQ(o.kind, Kind::Empty) << o.error;
        return id;
    }
};

TEST_F(KvaWholeNodeTest, DemoTableAsAWhole) {
    const Outcome o = admin_->Call(66, kOrdersTable);
    ASSERT_EQ(o.kind, Kind::Data) << o.error;
    const Items items = ItemsOf(o.data);
    ASSERT_EQ(items.size(), 3u);
    // 1 {101, 100, type 12, 0}; 2 {3 "Таблица заказов", 9 image 65, 8 style 0, 16 action 0}; 3 the content.
    EXPECT_EQ(Hex(o.data.substr(0, 26 + 37)),
              "0118"
              "0000000000405940"
              "0000000000005940"
              "0c000000"
              "00000000"
              "0223"
              "030fd2e0e1ebe8f6e020e7e0eae0e7eee2"
              "090441000000"
              "080400000000"
              "100400000000");
    EXPECT_EQ(items[2].first, 3);
    EXPECT_EQ(items[2].second, admin_->Call(10, kOrdersTable).data);
}

TEST_F(KvaWholeNodeTest, TypeTwelveNodeKeepsItsReferencesAndCarriedItems) {
    const double id = TableWithReferences(*admin_, kProjects);
    const Outcome o = admin_->Call(66, id);
    ASSERT_EQ(o.kind, Kind::Data) << o.error;
    const std::string name = Ansi("Связанная таблица");
    EXPECT_EQ(Hex(o.data), Hex(kivnet::EncodeItems({{1, Header(id, kProjects, kTableType)}})) +
                               "023e"
                               "0311" +
                               Hex(name) +
                               "080400000000"
                               "100400000000"
                               "0e1d"
                               "1408"
                               "0000000000007940"
                               "1408"
                               "0000000000388f40"
                               "1707" +
                               Hex(Ansi("заметка")) + "4607" + Hex("carried") + "0300");
}

TEST_F(KvaWholeNodeTest, SubtreeUploadedUnderAnotherParentReadsTheSame) {
    const double top = Add(*admin_, kFolderType, kProjects, "Выгрузка");
    const double form = Add(*admin_, kFormType, top, "Форма выгрузки");
    ASSERT_EQ(admin_->Call(11, form, "form content").kind, Kind::Data);
    ASSERT_EQ(admin_->Call(4, form, Body({{13, "form-id"}, {12, Ansi("Описание")}, {16, I(3)}})).kind, Kind::Empty);
    const double inner = Add(*admin_, kFolderType, top, "Внутренняя");
    TableWithReferences(*admin_, inner);
    // The source in preorder, as the clipboard renders it.
    std::vector<std::string> source;
    std::vector<double> walk{top};
    while (!walk.empty()) {
        const double id = walk.front();
        walk.erase(walk.begin());
        source.push_back(admin_->Call(66, id).data);
        const std::vector<double> children = RecordIds(admin_->Call(5, id).data);
        walk.insert(walk.begin(), children.begin(), children.end());
    }
    ASSERT_EQ(source.size(), 4u);

    const double target = Add(*admin_, kFolderType, kProjects, "Приёмник");
    std::map<double, double> made;
    std::vector<std::pair<double, std::string>> expected;  // new node, its expected whole bytes
    for (const std::string& whole : source) {
        const Items items = ItemsOf(whole);
        ASSERT_EQ(items.front().first, 1);
        const double oldId = As<double>(items.front().second.substr(0, 8));
        const double oldParent = As<double>(items.front().second.substr(8, 8));
        const int32_t type = As<int32_t>(items.front().second.substr(16, 4));
        const double parent = made.count(oldParent) ? made[oldParent] : target;
        Items rest(items.begin() + 1, items.end());
        std::string name;
        for (auto& [tag, data] : rest) {
            if (tag != 2) continue;
            Items props = ItemsOf(data);
            for (auto& [ptag, pdata] : props) {
                if (ptag == 3) name = pdata;
                if (ptag != 14 || type != kTableType) continue;
                Items refs = ItemsOf(pdata);
                for (auto& [rtag, rdata] : refs) {
                    if (rtag == 23) rdata.clear();
                    if (rtag != 20) continue;
                    const Outcome info = admin_->Call(1, As<double>(rdata));
                    const bool database = info.kind == Kind::Data && As<int32_t>(*Item(info.data, 2)) == 10;
                    if (!database) rdata = D(0);
                }
                pdata = Encode(refs);
            }
            data = Encode(props);
        }
        const Outcome created = admin_->Call(2, 0, Body({{2, I(type)}, {3, D(parent)}, {4, name}}));
        ASSERT_EQ(created.kind, Kind::Data) << created.error;
        const double id = As<double>(*Item(created.data, 1));
        made[oldId] = id;
        const std::string body = Encode(rest);
        ASSERT_EQ(admin_->Call(67, id, body).kind, Kind::Empty) << Hex(body);
        expected.emplace_back(id, kivnet::EncodeItems({{1, Header(id, parent, type)}}) + body);
    }
    for (const auto& [id, bytes] : expected) EXPECT_EQ(Hex(admin_->Call(66, id).data), Hex(bytes)) << id;
}

TEST_F(KvaWholeNodeTest, WholeNodeWriteNeedsTheSessionThatMadeTheNode) {
    const double id = Add(*user_, kFormType, kProjects, "Узел пользователя");
    // Another session of the same user, and a demo node nobody made in this run.
    TreeClient other(*kva_, "user");
    EXPECT_EQ(other.Call(67, id, Encode({{3, "x"}})).error,
              "Узел " + std::to_string(static_cast<int64_t>(id)) + " создан не в этом сеансе");
    EXPECT_EQ(admin_->Call(67, kForm, Encode({{3, "x"}})).error, "Узел 102 создан не в этом сеансе");
    EXPECT_EQ(user_->Call(67, id, Encode({{3, "mine"}})).kind, Kind::Empty);
    EXPECT_EQ(user_->Call(10, id).data, "mine");
}

TEST_F(KvaWholeNodeTest, MalformedWholeNodeBodiesAreErrors) {
    const double id = Add(*admin_, kFormType, kProjects, "Узел для ошибок");
    const std::string bad = "Неверный формат параметров запроса";
    struct Case {
        const char* what;
        std::string body;
        std::string error;
    } cases[] = {
        {"a tag-1 header", Encode({{1, Header(id, kProjects, kFormType)}, {3, "x"}}), bad},
        {"a truncated item", std::string("\x03\x10", 2) + "short", bad},
        {"a wrong-sized image", Encode({{2, Encode({{9, "ab"}})}}), bad},
        {"a wrong-sized style", Encode({{2, Encode({{8, "abcdefgh"}})}}), bad},
        {"a truncated property block", Encode({{2, std::string("\x03\x20", 2)}}), bad},
        {"an over-long name", Encode({{2, Encode({{3, std::string(5000, 'a')}})}}),
         "Слишком длинный текст в параметрах запроса"},
        {"carried items beyond 1 MiB", Encode({{70, std::string((1 << 20) + 1, 'c')}}),
         "Слишком много данных узла в параметрах запроса (больше 1 МиБ)"},
        {"carried properties beyond 1 MiB", Encode({{2, Encode({{14, std::string((1 << 20) + 1, 'c')}})}}),
         "Слишком много данных узла в параметрах запроса (больше 1 МиБ)"},
    };
    const std::string before = admin_->Call(66, id).data;
    for (const Case& c : cases) {
        const Outcome o = admin_->Call(67, id, c.body);
        EXPECT_EQ(o.kind, Kind::Refused) << c.what;
        EXPECT_EQ(o.error, c.error) << c.what;
    }
    EXPECT_EQ(Hex(admin_->Call(66, id).data), Hex(before));
    EXPECT_EQ(admin_->Call(66, 1e300).error, "Узел не найден");
}

TEST_F(KvaWholeNodeTest, EachRequestFollowsTheRightsOfItsUser) {
    const double userNode = Add(*user_, kFormType, kProjects, "Узел с правами");
    const double adminOnly = Add(*admin_, kFormType, kProjects, "Узел администратора");
    // The user reads, writes and exports under the projects; 201 is hidden from him.
    struct Case {
        const char* what;
        uint32_t code;
        double node;
        std::string body;
        Kind kind;
        std::string error;
    } cases[] = {
        {"66 of a readable node", 66, kForm, "", Kind::Data, ""},
        {"66 of a hidden node", 66, 201, "", Kind::Refused, "Узел 201 не найден"},
        {"67 of his node", 67, userNode, Encode({{2, Encode({{3, Ansi("Новое имя")}})}}), Kind::Empty, ""},
        {"67 of another session's node", 67, adminOnly, Encode({{3, "x"}}), Kind::Refused,
         "Узел " + std::to_string(static_cast<int64_t>(adminOnly)) + " создан не в этом сеансе"},
        {"6 with an unknown version", 6, kForm, Body({{3, D(kNested)}, {4, Ansi("Копия")}, {26, D(12345)}}),
         Kind::Refused, "Неверный формат параметров запроса"},
        {"37 with size and dates", 37, kProjects,
         Body({{57, ""}, {2, ""}, {55, I(1)}, {6, I(0)}, {60, I(7)}, {53, D(1)}, {59, ""}}), Kind::Data, ""},
    };
    for (const Case& c : cases) {
        const Outcome o = user_->Call(c.code, c.node, c.body);
        EXPECT_EQ(o.kind, c.kind) << c.what << ": " << o.error;
        EXPECT_EQ(o.error, c.error) << c.what;
    }
    // In the session that made it, a node whose rename or data right the user lost takes no
    // properties and no content; reading it as a whole needs only view and export.
    const double denied = Add(*user_, kFormType, kProjects, "Без права записи");
    const std::string refusal =
        "Недостаточно прав для операции над узлом " + std::to_string(static_cast<int64_t>(denied));
    ASSERT_EQ(admin_->Call(19, denied, Body({{5, D(40) + U(0) + U(0x40000000)}})).kind, Kind::Empty);
    EXPECT_EQ(user_->Call(67, denied, Encode({{2, Encode({{3, "x"}})}})).error, refusal);
    EXPECT_EQ(user_->Call(67, denied, Encode({{70, "kept"}})).error, refusal);
    ASSERT_EQ(admin_->Call(19, denied, Body({{5, D(40) + U(0) + U(0x4000000)}})).kind, Kind::Empty);
    EXPECT_EQ(user_->Call(67, denied, Encode({{3, "data"}})).error, refusal);
    EXPECT_EQ(user_->Call(66, denied).kind, Kind::Data);
    ASSERT_EQ(admin_->Call(19, denied, Body({{5, D(40) + U(0) + U(0x80000000)}})).kind, Kind::Empty);
    EXPECT_EQ(user_->Call(66, denied).error, refusal);
}

TEST_F(KvaWholeNodeTest, ReplacedContentsAreKeptForACopy) {
    const double id = Add(*admin_, kFormType, kProjects, "Версии");
    for (int i = 0; i < 23; ++i) ASSERT_EQ(admin_->Call(11, id, "v" + std::to_string(i)).kind, Kind::Data);
    const Outcome listed = admin_->Call(60014, id);
    ASSERT_EQ(listed.kind, Kind::Data) << listed.error;
    std::vector<double> versions;
    for (const auto& [tag, data] : ItemsOf(listed.data)) {
        if (tag == 1) versions.push_back(As<double>(data));
        if (tag == 3) {
            EXPECT_EQ(As<double>(data), 30);
        }
    }
    // 22 contents were replaced; the newest 20 stay, newest first.
    ASSERT_EQ(versions.size(), 20u);
    const Outcome copy = admin_->Call(6, id, Body({{3, D(kNested)}, {4, Ansi("Копия версии")}, {26, D(versions[0])}}));
    ASSERT_EQ(copy.kind, Kind::Data) << copy.error;
    EXPECT_EQ(admin_->Call(10, As<double>(*Item(copy.data, 1))).data, "v21");
    const Outcome oldest = admin_->Call(6, id, Body({{3, D(kNested)}, {4, Ansi("Старейшая")}, {26, D(versions[19])}}));
    EXPECT_EQ(admin_->Call(10, As<double>(*Item(oldest.data, 1))).data, "v2");
    const Outcome plain = admin_->Call(6, id, Body({{3, D(kNested)}, {4, Ansi("Текущая")}, {26, D(0)}}));
    EXPECT_EQ(admin_->Call(10, As<double>(*Item(plain.data, 1))).data, "v22");
    // A version of another node is no version of this one.
    EXPECT_EQ(admin_->Call(6, kForm, Body({{3, D(kNested)}, {26, D(versions[0])}})).error,
              "Неверный формат параметров запроса");
    // The user may read the node's contents, so he lists its versions too; a hidden node is unknown.
    EXPECT_EQ(user_->Call(60014, id).kind, Kind::Data);
    EXPECT_EQ(user_->Call(60014, 201).error, "Узел 201 не найден");
}

TEST_F(KvaWholeNodeTest, SearchFiltersBySizeAndDate) {
    const double before = NowDays();
    const double folder = Add(*admin_, kFolderType, kProjects, "Поиск по размеру");
    const double small = Add(*admin_, kFormType, folder, "Маленький");
    const double big = Add(*admin_, kFormType, folder, "Большой");
    ASSERT_EQ(admin_->Call(11, small, std::string(10, 's')).kind, Kind::Data);
    ASSERT_EQ(admin_->Call(11, big, std::string(1000, 'b')).kind, Kind::Data);
    const double written = NowDays();
    auto find = [&](const std::string& extra) {
        return RecordIds(admin_->Call(37, folder, Body({{57, ""}, {2, ""}}) + extra + Body({{59, ""}})).data);
    };
    using Ids = std::vector<double>;
    EXPECT_EQ(find(Body({{55, I(-1)}, {6, I(10)}})), (Ids{small}));
    EXPECT_EQ(find(Body({{55, I(1)}, {6, I(11)}})), (Ids{big}));
    EXPECT_EQ(find(Body({{55, I(0)}, {6, I(1000)}})), (Ids{big}));
    EXPECT_EQ(find(Body({{55, I(-99999)}, {6, I(5)}})), (Ids{small, big}));
    // Created within the period; content changed after the folder was made; nothing in the future.
    EXPECT_EQ(find(Body({{60, I(1)}, {53, D(before)}, {54, D(written)}})), (Ids{small, big}));
    EXPECT_EQ(find(Body({{60, I(1)}, {53, D(written + 1)}})), Ids{});
    EXPECT_EQ(find(Body({{60, I(1)}, {53, D(before - 2)}, {54, D(before - 1)}})), Ids{});
    EXPECT_EQ(admin_->Call(37, folder, Body({{55, I(1)}})).error, "Неверный формат параметров запроса");
    EXPECT_EQ(admin_->Call(37, folder, Body({{60, I(1)}, {53, "abc"}})).error, "Неверный формат параметров запроса");
}

TEST_F(KvaWholeNodeTest, PatternFoldsCyrillicCase) {
    using Ids = std::vector<double>;
    const auto found = [&](const std::string& pattern) {
        return RecordIds(
            admin_->Call(37, kProjects, Body({{68, ""}, {4, Ansi(pattern)}, {57, ""}, {2, I(kTableType)}, {59, ""}}))
                .data);
    };
    EXPECT_EQ(found("^таблица ЗАКАЗОВ$"), (Ids{kOrdersTable}));
    EXPECT_EQ(found("^ПОЗИЦИ."), (Ids{107}));
    EXPECT_EQ(found("ё"), Ids{});
}

}  // namespace
}  // namespace kva::test
