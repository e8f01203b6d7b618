// Blob-file transfers through the real network library against kva on loopback, into the file
// field of the demo table "Заказы" through a row double: only the pieces that differ travel, the
// download resumes and checks its target, and a cancel in each phase ends the transfer.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "../../../kiv/KvaSession.h"
#include "../../../support/NullRowOperations.h"
#include "../../../support/WaitingNotifyWindow.h"
#include "../../tools/CountedDouble.h"
#include "../../tools/QtApplication.h"
#include "rtl/gui/files/BlobFileIO.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {
namespace {

[[maybe_unused]] auto* const qtApplication =
    ::testing::AddGlobalTestEnvironment(new test::QtApplication<QCoreApplication>);

constexpr double kOrders = 101;
constexpr int32_t kFile = 9;
constexpr int64_t kPiece = kBlobPieceSize;

// The file field of one row of "Заказы"; the uploaded file it accepts becomes its value.
class RowDouble : public kivtest::NullRowOperations<test::CountedDouble<IDbRow>> {
public:
    double id = 2;
    std::vector<uint8_t> uploaded;
    int64_t uploadedSize = -1;
    int32_t GetState() noexcept override { return 2; }
    void GetID(double& v) noexcept override { v = id; }
    int32_t IndexOfField(int32_t field) noexcept override { return field == kFile ? 0 : -1; }
    bool SetBlobFile(int32_t, const std::vector<uint8_t>& checksum, int64_t size) noexcept override {
        uploaded = checksum;
        uploadedSize = size;
        return true;
    }
    int32_t GetColState(int32_t) noexcept override { return uploaded.empty() ? 0 : 4; }
    bool GetUploadedBlobFile(int32_t, std::vector<uint8_t>& checksum) noexcept override {
        checksum = uploaded;
        return !uploaded.empty();
    }
    bool GetBlobBytes(int32_t, std::vector<uint8_t>&, IError**) noexcept override { return false; }
    bool GetInt(int32_t, int32_t&, bool&) noexcept override { return false; }
    bool GetDouble(int32_t, double&, bool&) noexcept override { return false; }
    bool GetString(int32_t, char*, int32_t, bool&) noexcept override { return false; }
    bool GetUnicode(int32_t, char16_t*, int32_t, bool&) noexcept override { return false; }
};

std::string Pattern(int64_t size, char seed) {
    std::string s(static_cast<size_t>(size), '\0');
    for (int64_t i = 0; i < size; ++i) s[static_cast<size_t>(i)] = static_cast<char>(seed + (i * 7 + i / 4096) % 53);
    return s;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class BlobFileIOKva : public test::KvaSuite {
protected:
    static void SetUpTestSuite() {
        log_ = new test::TempLog;
        test::UseKvaTestLibrary(*log_);
        kva::test::KvaProcess::Settings settings;
        settings.arguments = {"--log-requests", "--test-commands"};
        kva_ = new kva::test::KvaProcess(settings);
        session_ = Login("user", kva::test::kUserPassword).Detach();
        // As the host's window does, the notify window lets a dropped connection be made again.
        window_ = ComPtr<INotifyWindow>(&waitingWindow_);
        if (session_) session_->SetNotifyWindow(window_.Get());
    }
    static void TearDownTestSuite() {
        if (session_) {
            session_->SetNotifyWindow(nullptr);
            session_->Release();
        }
        session_ = nullptr;
        window_ = ComPtr<INotifyWindow>();
        KvaSuite::TearDownTestSuite();
    }
    void SetUp() override {
        ASSERT_TRUE(session_);
        folder_ = log_->Dir() + "files" + std::to_string(++n_) + "/";
        std::filesystem::create_directories(folder_);
        TBlobFileIOEnvironment env;
        env.session = [] { return ComPtr<IKivoraSession>(session_); };
        env.onPiece = [this](int64_t offset, int64_t length) {
            std::lock_guard lock(mutex_);
            pieces_.emplace_back(offset, length);
            if (offset == dropAt_) DropConnection();
        };
        env.onPoll = [this](TBlobFileTask& task, int phase) {
            if (phase != cancelPhase_) return;
            cancelPressed_ = true;
            task.Cancel();
        };
        SetBlobFileIOEnvironment(env);
    }
    void TearDown() override { SetBlobFileIOEnvironment({}); }

    std::vector<std::pair<int64_t, int64_t>> TakePieces() {
        std::lock_guard lock(mutex_);
        return std::exchange(pieces_, {});
    }
    // kva closes the connection (its test command 60007); the session stays. Posted from the
    // sending thread while it reads a piece ahead, the close leaves right after the piece it sends.
    void DropConnection() {
        closer_ = ComPtr<IAsyncExecutor>();
        session_->CreateAsyncExecutor(closer_.Put());
        ASSERT_TRUE(closer_);
        TRequestHeader header;
        header.RequestID = 60007;
        header.NodeID = 0;
        header.SessionID = 0;
        closer_->Start(header, nullptr, 0);
    }
    static size_t Requests(uint32_t code) {
        return test::Count(kva_->Log(), "request " + std::to_string(code) + " node 101");
    }

    static inline IKivoraSession* session_ = nullptr;
    static inline kivtest::WaitingNotifyWindow waitingWindow_;
    static inline ComPtr<INotifyWindow> window_;
    static inline int n_ = 0;
    std::string folder_;
    int cancelPhase_ = -1;
    bool cancelPressed_ = false;  // the poll of cancelPhase_ came and pressed the cancel
    int64_t dropAt_ = -1;
    ComPtr<IAsyncExecutor> closer_;
    std::mutex mutex_;
    std::vector<std::pair<int64_t, int64_t>> pieces_;
};

TEST_F(BlobFileIOKva, OnlyThePiecesTheServerLacksTravel) {
    const std::string first = Pattern(2 * kPiece + 100, 'a');
    WriteFile(folder_ + "a.bin", first);
    ComPtr<RowDouble> row(new RowDouble);
    ASSERT_TRUE(LoadBlobFileFromFile(folder_ + "a.bin", row.Get(), kOrders, kFile));
    EXPECT_EQ(row->uploadedSize, static_cast<int64_t>(first.size()));
    EXPECT_EQ(TakePieces().size(), 3u);

    // The same file again: the query alone.
    const size_t queries = Requests(521), uploads = Requests(520);
    ASSERT_TRUE(LoadBlobFileFromFile(folder_ + "a.bin", row.Get(), kOrders, kFile));
    EXPECT_TRUE(TakePieces().empty());
    EXPECT_EQ(Requests(521), queries + 1);
    EXPECT_EQ(Requests(520), uploads);

    // A change in the second piece sends that piece alone.
    std::string second = first;
    second[kPiece + 10] ^= 1;
    WriteFile(folder_ + "b.bin", second);
    ASSERT_TRUE(LoadBlobFileFromFile(folder_ + "b.bin", row.Get(), kOrders, kFile));
    EXPECT_EQ(TakePieces(), (std::vector<std::pair<int64_t, int64_t>>{{kPiece, kPiece}}));

    // Its download to a target equal to it receives no data; to a target differing in its last
    // piece only that piece, and the target ends at the total size.
    WriteFile(folder_ + "same.bin", second);
    ASSERT_TRUE(SaveBlobFileToFile(folder_ + "same.bin", row.Get(), kOrders, kFile, 0));
    EXPECT_TRUE(TakePieces().empty());
    EXPECT_EQ(ReadFile(folder_ + "same.bin"), second);
    WriteFile(folder_ + "longer.bin", second.substr(0, 2 * kPiece) + std::string(5000, 'z'));
    ASSERT_TRUE(SaveBlobFileToFile(folder_ + "longer.bin", row.Get(), kOrders, kFile, 0));
    EXPECT_EQ(TakePieces(), (std::vector<std::pair<int64_t, int64_t>>{{2 * kPiece, 100}}));
    EXPECT_EQ(ReadFile(folder_ + "longer.bin"), second);
    // A new target comes by its ".!download" file, renamed at the end.
    ASSERT_TRUE(SaveBlobFileToFile(folder_ + "new.bin", row.Get(), kOrders, kFile, 0));
    EXPECT_EQ(ReadFile(folder_ + "new.bin"), second);
    EXPECT_FALSE(std::filesystem::exists(folder_ + "new.bin.!download"));
}

TEST_F(BlobFileIOKva, AnUploadCutByADroppedConnectionResumesWithTheMissingPieces) {
    const std::string file = Pattern(5 * kPiece, 'r');
    WriteFile(folder_ + "r.bin", file);
    ComPtr<RowDouble> row(new RowDouble);
    // The third piece is read while the second goes: the connection drops after two of five.
    dropAt_ = 2 * kPiece;
    bool first = false;
    std::string message;
    try {
        first = LoadBlobFileFromFile(folder_ + "r.bin", row.Get(), kOrders, kFile);
    } catch (const Exception& e) {
        message = e.Message();
    }
    dropAt_ = -1;
    EXPECT_FALSE(first) << "a cut upload is not reported as done";
    EXPECT_NE(message.find("Разрыв соединение с сервером"), std::string::npos) << message;
    EXPECT_EQ(row->uploadedSize, -1);
    TakePieces();

    ASSERT_TRUE(LoadBlobFileFromFile(folder_ + "r.bin", row.Get(), kOrders, kFile));
    EXPECT_EQ(TakePieces(), (std::vector<std::pair<int64_t, int64_t>>{
                                {2 * kPiece, kPiece}, {3 * kPiece, kPiece}, {4 * kPiece, kPiece}}));
    EXPECT_EQ(row->uploadedSize, static_cast<int64_t>(file.size()));
    ASSERT_TRUE(SaveBlobFileToFile(folder_ + "r-back.bin", row.Get(), kOrders, kFile, 0));
    EXPECT_TRUE(ReadFile(folder_ + "r-back.bin") == file);
}

TEST_F(BlobFileIOKva, AnEmptyFileHasNoPiecesAndAnEmptyFieldEmptiesTheTarget) {
    WriteFile(folder_ + "empty", "");
    ComPtr<RowDouble> row(new RowDouble);
    ASSERT_TRUE(LoadBlobFileFromFile(folder_ + "empty", row.Get(), kOrders, kFile));
    EXPECT_EQ(row->uploadedSize, 0);
    EXPECT_TRUE(TakePieces().empty());

    ComPtr<RowDouble> none(new RowDouble);
    none->id = 3;  // a row of "Заказы" without a file
    WriteFile(folder_ + "target.txt", "old content");
    ASSERT_TRUE(SaveBlobFileToFile(folder_ + "target.txt", none.Get(), kOrders, kFile, 0));
    EXPECT_EQ(ReadFile(folder_ + "target.txt"), "");
}

TEST_F(BlobFileIOKva, ATargetBesideItsDownloadFileIsRefusedBeforeAnyRequest) {
    WriteFile(folder_ + "t.doc", "x");
    WriteFile(folder_ + "t.doc.!download", "y");
    ComPtr<RowDouble> row(new RowDouble);
    const size_t downloads = Requests(522);
    try {
        SaveBlobFileToFile(folder_ + "t.doc", row.Get(), kOrders, kFile, 0);
        FAIL() << "no exception";
    } catch (const DetailedException& e) {
        EXPECT_EQ(e.Text(), "Ошибка сохранения файла");
        EXPECT_EQ(e.ExtraText(), "Найдены файл t.doc и файл загрузки t.doc.!download");
        EXPECT_EQ(e.Detailing(), folder_.substr(0, folder_.size() - 1));
    }
    EXPECT_EQ(Requests(522), downloads);
    // A link as the target is no file to write.
    std::filesystem::create_symlink(folder_ + "t.doc", folder_ + "link.doc");
    EXPECT_THROW(SaveBlobFileToFile(folder_ + "link.doc", row.Get(), kOrders, kFile, 0), Exception);
}

TEST_F(BlobFileIOKva, ACancelInEachPhaseEndsTheTransfer) {
    struct Case {
        int phase;
        bool upload;
        const char* text;
    };
    char fill = 'a';  // each try uploads a file the server has not seen
    for (const Case& c : {Case{0, true, "Прервано пользователем"}, Case{1, true, "прервано пользователем"},
                          Case{2, true, "прервано пользователем"}, Case{3, false, "прервано пользователем"}}) {
        // A short request can end before its phase is polled once (its caller's thread held off the
        // processor on a loaded machine): nobody pressed the cancel then, and the round is tried
        // again.
        bool pressed = false;
        for (int attempt = 0; attempt < 20 && !pressed; ++attempt) {
            WriteFile(folder_ + "c.bin", Pattern(2 * kPiece + 1, fill++));
            std::filesystem::remove(folder_ + "d.bin");
            cancelPhase_ = c.phase;
            cancelPressed_ = false;
            ComPtr<RowDouble> row(new RowDouble);
            std::string message;
            try {
                if (c.upload)
                    LoadBlobFileFromFile(folder_ + "c.bin", row.Get(), kOrders, kFile);
                else
                    SaveBlobFileToFile(folder_ + "d.bin", row.Get(), kOrders, kFile, 0);
            } catch (const Exception& e) {
                message = e.Message();
            }
            pressed = cancelPressed_;
            if (!pressed) continue;
            EXPECT_NE(message.find(c.text), std::string::npos) << "phase " << c.phase << ": " << message;
            EXPECT_EQ(row->uploadedSize, -1) << "phase " << c.phase;
        }
        EXPECT_TRUE(pressed) << "phase " << c.phase << " ended before its first poll every time";
    }
    EXPECT_TRUE(std::filesystem::exists(folder_ + "d.bin.!download")) << "kept for the next call";
    EXPECT_FALSE(std::filesystem::exists(folder_ + "d.bin"));
}

TEST(BlobFileNames, TheDownloadNameKeepsTheExtensionWithin259Characters) {
    const std::string target = "/tmp/" + std::string(245, 'n') + ".docx";
    ASSERT_EQ(target.size(), 255u);
    const std::string name = DownloadFileName(target);
    EXPECT_EQ(name.size(), 259u);
    EXPECT_EQ(name, target.substr(0, 244) + ".docx.!download");
    EXPECT_EQ(DownloadFileName("/tmp/a.txt"), "/tmp/a.txt.!download");
    std::string wide = "/tmp/";
    for (int i = 0; i < 250; ++i) wide += "ж";
    const std::string cut = DownloadFileName(wide + ".txt");
    EXPECT_TRUE(cut.ends_with(".txt.!download"));
    EXPECT_EQ(QString::fromStdString(cut).size(), 259) << "counted in characters";
}

TEST(BlobFileNames, SizeTextsAndFileSizes) {
    const std::vector<std::pair<int64_t, std::string>> cases = {
        {0, "0 байт"},
        {1023, "1023 байт"},
        {1024, "1 килобайт"},
        {1048575, "1023 килобайт"},
        {1048576, "1 мегабайт"},
        {1073741823, "1023 мегабайт"},
        {1073741824, "1 гигабайт"},
        {int64_t(5) << 40, "5120 гигабайт"},
    };
    for (const auto& [n, text] : cases) EXPECT_EQ(BlobSizeText(n), text) << n;
    EXPECT_EQ(GetFileSizeByName("/nonexistent/file"), -1);
    const std::string path = std::filesystem::temp_directory_path() / "kiv-blob-size-test";
    WriteFile(path, "12345");
    EXPECT_EQ(GetFileSizeByName(path), 5);
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace kiv
