// Blob files in checksummed pieces against kva on loopback: what kva holds of a file (521), the
// upload of the pieces it lacks (520) with the base of the session's last file and the pieces an
// interrupted upload kept, the download of the pieces the client lacks (522), and the refusals.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KvaSuite.h"
#include "TreeClient.h"
#include "agent/BlobFiles.h"

namespace kva::test {
namespace {

using Kind = Outcome::Kind;

constexpr double kOrders = 101, kCurrencies = 301;
constexpr int32_t kFile = 9, kNote = 3;
constexpr int32_t kPiece = 4;  // small pieces keep the uploads small

std::string I32(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

std::string UploadBody(const std::string& file, int32_t field = kFile, int32_t piece = kPiece) {
    return kivnet::EncodeItems(
        {{1, I64(static_cast<int64_t>(file.size()))}, {2, I32(piece)}, {3, BlobFiles::Sha1(file)}, {4, I32(field)}});
}

std::string Chunk(const std::string& file, int64_t offset, int64_t length = kPiece) {
    return kivnet::EncodeItems({{7, I64(offset)}, {6, file.substr(offset, length)}});
}

struct Query {
    std::optional<int64_t> size;
    std::optional<std::string> checksum;
    std::vector<std::string> pieces;
};

Query QueryOf(const Outcome& o) {
    Query q;
    for (const auto& [tag, data] : ItemsOf(o.data)) {
        if (tag == 1) q.size = As<int64_t>(data);
        if (tag == 3) q.checksum = data;
        if (tag == 5) q.pieces.push_back(data);
    }
    return q;
}

std::vector<std::string> PieceSums(const std::string& file) {
    std::vector<std::string> out;
    for (size_t at = 0; at < file.size(); at += kPiece) out.push_back(BlobFiles::Sha1(file.substr(at, kPiece)));
    return out;
}

class KvaBlobFiles : public KvaSuite {
protected:
    void SetUp() override {
        admin_ = std::make_unique<TreeClient>(*kva_, "admin");
        user_ = std::make_unique<TreeClient>(*kva_, "user");
    }
    Query Ask(TreeClient& c, const std::string& file) {
        const Outcome o = c.Call(521, kOrders, UploadBody(file));
        EXPECT_EQ(o.kind, Kind::Data) << o.error;
        return QueryOf(o);
    }
    // The download's total and the bytes of its items, written where their offsets say.
    static std::pair<int64_t, std::string> Downloaded(const Outcome& o, std::string local, int* dataItems = nullptr) {
        int64_t total = -1, offset = -1;
        for (const auto& [tag, data] : ItemsOf(o.data)) {
            if (tag == 1) total = As<int64_t>(data);
            if (tag == 7) offset = As<int64_t>(data);
            if (tag == 10) {
                if (local.size() < static_cast<size_t>(offset) + data.size()) local.resize(offset + data.size());
                local.replace(static_cast<size_t>(offset), data.size(), data);
                if (dataItems) ++*dataItems;
            }
        }
        if (total >= 0) local.resize(static_cast<size_t>(total));
        return {total, local};
    }
    std::unique_ptr<TreeClient> admin_, user_;
};

TEST_F(KvaBlobFiles, AnUploadStoresTheFileAndAChangedOneSendsOnlyItsChangedPiece) {
    const std::string first = "abcdefghij";
    Query q = Ask(*user_, first);
    EXPECT_EQ(q.size, 0);
    EXPECT_FALSE(q.checksum);
    EXPECT_TRUE(q.pieces.empty()) << "nothing stored by this session yet";

    const Outcome stored =
        user_->CallWithChunks(520, kOrders, UploadBody(first), {Chunk(first, 0), Chunk(first, 4), Chunk(first, 8, 2)});
    ASSERT_EQ(stored.kind, Kind::Empty) << stored.error;
    q = Ask(*user_, first);
    EXPECT_EQ(q.size, 10);
    EXPECT_EQ(q.checksum, BlobFiles::Sha1(first));
    EXPECT_EQ(q.pieces, PieceSums(first));

    // Another file of the field: the base is the session's last file, without its checksum.
    const std::string second = "abcdXfghij";
    q = Ask(*user_, second);
    EXPECT_EQ(q.size, 10);
    EXPECT_FALSE(q.checksum);
    EXPECT_EQ(q.pieces, PieceSums(first));
    const Outcome changed = user_->CallWithChunks(520, kOrders, UploadBody(second), {Chunk(second, 4)});
    ASSERT_EQ(changed.kind, Kind::Empty) << changed.error;
    EXPECT_EQ(Ask(*user_, second).checksum, BlobFiles::Sha1(second));

    // The stored file comes down whole to an empty local file, and not at all to an equal one.
    const std::string byChecksum = kivnet::EncodeItems({{4, I32(kFile)}, {3, BlobFiles::Sha1(second)}, {9, ""}});
    const Outcome whole = user_->Call(522, kOrders, byChecksum);
    ASSERT_EQ(whole.kind, Kind::Data) << whole.error;
    EXPECT_EQ(Downloaded(whole, {}), std::make_pair(int64_t(10), second));
    const std::string equal = kivnet::EncodeItems(
        {{4, I32(kFile)}, {3, BlobFiles::Sha1(second)}, {2, I32(10)}, {5, BlobFiles::Sha1(second)}});
    const Outcome none = user_->Call(522, kOrders, equal);
    EXPECT_EQ(ItemsOf(none.data).size(), 1u) << "the total alone";
}

// However an upload breaks off, the pieces that came before are stored (the transfer's one
// transaction), and the next upload sends only the rest.
TEST_F(KvaBlobFiles, AnInterruptedUploadKeepsItsPiecesForTheNextOne) {
    enum class End { Cancel, Dropped, PieceOffTheGrid };
    struct Case {
        const char* name;
        std::string file;  // 5 pieces, a file of its own for each case
        End end;
    };
    const std::vector<Case> cases = {
        {"cancelled", "0123456789ABCDEFGHIJ", End::Cancel},
        {"connection dropped", "KLMNOPQRSTUVWXYZabcd", End::Dropped},
        {"a piece off the grid", "efghijklmnopqrstuvwx", End::PieceOffTheGrid},
    };
    for (const Case& c : cases) {
        const std::string& file = c.file;
        // A session of its own: no file it stored before is the base of this one.
        TreeClient uploader(*kva_, "user");
        const std::vector<std::string> two = {Chunk(file, 0), Chunk(file, 4)};
        switch (c.end) {
            case End::Cancel: {
                const uint32_t number = uploader.SendWithChunks(520, kOrders, UploadBody(file), two, false);
                kivnet::WriteCancel(uploader.Raw().Writer(), number);
                uploader.Raw().Writer().Flush();
                break;
            }
            case End::Dropped: {
                auto leaving = std::make_unique<TreeClient>(*kva_, "user");
                leaving->SendWithChunks(520, kOrders, UploadBody(file), two, false);
                leaving.reset();
                break;
            }
            case End::PieceOffTheGrid: {
                std::vector<std::string> chunks = two;
                chunks.push_back(Chunk(file, 9));
                EXPECT_EQ(uploader.CallWithChunks(520, kOrders, UploadBody(file), chunks).error,
                          "Часть файла вне его границ")
                    << c.name;
                break;
            }
        }
        // The cancelled and the dropped transfer end on kva's side after their pieces were read.
        const std::vector<std::string> sums = PieceSums(file);
        const std::vector<std::string> kept = {sums[0], sums[1], "", "", ""};
        Query q;
        for (int i = 0; i < 2000 && q.pieces != kept; ++i) q = Ask(*admin_, file);
        EXPECT_EQ(q.pieces, kept) << c.name;
        EXPECT_FALSE(q.checksum) << c.name;
        // Ended early: refused, and the piece it brought is kept as well.
        EXPECT_EQ(uploader.CallWithChunks(520, kOrders, UploadBody(file), {Chunk(file, 8)}).error,
                  "Загрузка файла прервана")
            << c.name;
        EXPECT_EQ(Ask(uploader, file).pieces, (std::vector<std::string>{sums[0], sums[1], sums[2], "", ""})) << c.name;
        const Outcome rest = uploader.CallWithChunks(520, kOrders, UploadBody(file), {Chunk(file, 12), Chunk(file, 16)});
        ASSERT_EQ(rest.kind, Kind::Empty) << c.name << ": " << rest.error;
        EXPECT_EQ(Ask(uploader, file).checksum, BlobFiles::Sha1(file)) << c.name;
    }
}

// A piece sent twice in one upload: the second stands, and the whole file's check is made over the
// pieces as stored, not as first hashed.
TEST_F(KvaBlobFiles, APieceSentAgainReplacesTheFirst) {
    const std::string file = "ABCDEFGHIJ";
    const std::string wrong = "ABCxEFGHIJ";
    const Outcome o = user_->CallWithChunks(520, kOrders, UploadBody(file),
                                            {Chunk(wrong, 0), Chunk(file, 4), Chunk(file, 0), Chunk(file, 8, 2)});
    ASSERT_EQ(o.kind, Kind::Empty) << o.error;
    EXPECT_EQ(Ask(*user_, file).pieces, PieceSums(file));
    const std::string other = "abcdefghij";
    EXPECT_EQ(user_->CallWithChunks(520, kOrders, UploadBody(other),
                                    {Chunk(other, 0), Chunk(other, 4), Chunk(wrong, 4), Chunk(other, 8, 2)})
                  .error,
              "Контрольная сумма загруженного файла не совпадает");
    const Query dropped = Ask(*user_, other);
    EXPECT_FALSE(dropped.checksum);
    EXPECT_NE(dropped.pieces, PieceSums(other)) << "the file of a wrong whole checksum is dropped";
}

TEST_F(KvaBlobFiles, AnEmptyFileHasNoPieces) {
    const Outcome o = admin_->CallWithChunks(520, kOrders, UploadBody(""), {});
    ASSERT_EQ(o.kind, Kind::Empty) << o.error;
    const Query q = Ask(*admin_, "");
    EXPECT_EQ(q.size, 0);
    EXPECT_EQ(q.checksum, BlobFiles::Sha1(""));
    EXPECT_TRUE(q.pieces.empty());
}

TEST_F(KvaBlobFiles, RefusalsReachTheCaller) {
    const std::string file = "refused pieces";
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> chunks;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"off the grid", UploadBody(file), {Chunk(file, 3)}, "Часть файла вне его границ"},
        {"past the end",
         UploadBody(file),
         {kivnet::EncodeItems({{7, I64(16)}, {6, "xx"}})},
         "Часть файла вне его границ"},
        {"short piece", UploadBody(file), {Chunk(file, 0, 3)}, "Часть файла вне его границ"},
        {"wrong whole checksum",
         kivnet::EncodeItems({{1, I64(4)}, {2, I32(kPiece)}, {3, BlobFiles::Sha1("else")}, {4, I32(kFile)}}),
         {Chunk("abcd", 0)},
         "Контрольная сумма загруженного файла не совпадает"},
        {"no blob-file field", UploadBody(file, kNote), {}, "Неверный формат параметров запроса"},
        {"piece size 0", UploadBody(file, kFile, 0), {}, "Неверный формат параметров запроса"},
    };
    for (const Case& c : cases) {
        const Outcome o = admin_->CallWithChunks(520, kOrders, c.body, c.chunks);
        EXPECT_EQ(o.kind, Kind::Refused) << c.name;
        EXPECT_EQ(o.error, c.error) << c.name;
    }
    // "user" may read the reference books but not change them.
    EXPECT_EQ(user_->Call(521, kCurrencies, UploadBody(file)).error, "Недостаточно прав для операции над узлом 301");
    EXPECT_EQ(user_->CallWithChunks(520, kCurrencies, UploadBody(file), {}).error,
              "Недостаточно прав для операции над узлом 301");
}

TEST_F(KvaBlobFiles, ADownloadOfARowSendsOnlyThePiecesTheClientLacks) {
    // Row 2 keeps "файл 2" in its file field, row 3 none, row 1 only a length.
    const std::string value = "файл 2";
    auto byRow = [&](double row, const std::string& local) {
        std::string body = kivnet::EncodeItems({{4, I32(kFile)}, {8, D(row)}});
        if (local.empty())
            body += kivnet::EncodeItems({{9, ""}});
        else
            body += kivnet::EncodeItems({{2, I32(static_cast<int32_t>(local.size()))}, {5, BlobFiles::Sha1(local)}});
        return user_->Call(522, kOrders, body);
    };
    int items = 0;
    EXPECT_EQ(Downloaded(byRow(2, "other"), "other", &items), std::make_pair(int64_t(value.size()), value));
    EXPECT_EQ(items, 1);
    items = 0;
    EXPECT_EQ(Downloaded(byRow(2, value), value, &items), std::make_pair(int64_t(value.size()), value));
    EXPECT_EQ(items, 0);
    EXPECT_EQ(Downloaded(byRow(3, ""), "", &items).first, 0) << "no value";
    EXPECT_EQ(byRow(1, "").error, "Содержимое файла не хранится на сервере");
    EXPECT_EQ(byRow(999, "").error, "Запись не найдена");
    const std::string unknown = kivnet::EncodeItems({{4, I32(kFile)}, {3, BlobFiles::Sha1("never stored")}, {9, ""}});
    EXPECT_EQ(user_->Call(522, kOrders, unknown).error, "Файл не найден на сервере");
}

}  // namespace
}  // namespace kva::test
