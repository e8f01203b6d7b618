/*
 * Runs each transfer as asynchronous requests that the calling thread polls until they end. An
 * upload hashes the local file whole and piece by piece and compares this with the server's answer
 * to request 521; on a difference it starts request 520, for which TUploadChunks supplies the
 * missing pieces. A download writes bytes the row already holds straight to the file, or else
 * describes the local content in request 522 and lets DownloadReply check and write the answer
 * part by part. TransferTasks joins a request to its progress task and cancel flag, and the task
 * has to know the current executor for a cancel to reach it. Failures leave as exceptions, so the
 * row takes the new hash, or the finished file its final name, only after the requests have
 * succeeded.
 */
#include "rtl/gui/files/BlobFileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/text/CodePages.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/collections/Caches.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/gui/files/ExtDef.h"
#include "rtl/tools/network/StreamAdapters.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

constexpr int64_t kLoadLimit = 67108864;
constexpr int32_t kProgressMax = 1000;
// A tenth of the bar, 100 of 1000. In an upload the local checksums fill 0 to 100, the server's
// checksums 100 to 200, and the sending 200 to 1000.
constexpr int32_t kProgressD = kProgressMax / 10;
constexpr int32_t kPollMs = 30;
constexpr uint32_t kSpeedLineMs = 600;
// Counted in UTF-16 units, because DownloadFileName converts the path before it measures it.
constexpr size_t kMaxDownloadName = 259;
constexpr const char* kCancelled = "Прервано пользователем";
constexpr const char* kBadReply = "Неверный ответ сервера при загрузке файла";

// The values reach onPoll as plain integers, so they have to agree with the phase numbers
// documented there.
enum Phase { kChecksums = 0, kServerChecksums = 1, kUploading = 2, kDownloading = 3 };

// Created on first use and shared by all transfers. The network library's sending thread reads it
// as well, without a lock, so replace the environment only while no transfer runs.
TBlobFileIOEnvironment& Env() {
    static TBlobFileIOEnvironment env;
    return env;
}

// The count may wrap around; callers subtract two readings as uint32_t, which still gives the
// right distance: 10 - 4294967290 is 16 ms.
uint32_t Now() { return Env().tickCount ? Env().tickCount() : GetTickCount(); }

// Null when there is neither a replacement nor a kernel; both transfers then return false instead
// of throwing.
ComPtr<IKivoraSession> Session() {
    if (Env().session) return Env().session();
    return QuorvelKernel ? QuorvelKernel->GetKivoraSession() : nullptr;
}

ComPtr<ITaskListener> Listener() {
    if (Env().taskListener) return Env().taskListener();
    ComPtr<ITaskListener> listener;
    if (QuorvelKernel) QuorvelKernel->TaskListener(listener.Put());
    return listener;
}

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Throws instead of returning null, so callers use the encoder without a check; NewExecutor keeps
// the same rule.
ComPtr<ICheckSumEncoder> Sha1Encoder(IKivoraSession* session) {
    ComPtr<ICheckSumEncoder> encoder;
    session->CreateSHA1Encoder(encoder.Put());
    if (!encoder) throw Exception("SHA-1 недоступен");
    return encoder;
}

ComPtr<IAsyncExecutor> NewExecutor(IKivoraSession* session) {
    ComPtr<IAsyncExecutor> executor;
    session->CreateAsyncExecutor(executor.Put());
    if (!executor) throw Exception("Нет исполнителя запросов");
    return executor;
}

// One transfer's task list over its TBlobFileTask.
struct TransferTasks {
    // The factory captures this and hands out the address of canceled, so the object has to stay
    // where it was built.
    explicit TransferTasks(ComPtr<IAsyncExecutor> executor)
        : tasks(nullptr,
                [this, executor] { return std::make_unique<TBlobFileTask>(Listener(), executor, &canceled); }) {}
    TBlobFileTask& Task() { return *static_cast<TBlobFileTask*>(tasks.Root()); }
    // Serves the local hashing loops, where no request is running whose error could end the work.
    // The flag is read after Idle and onPoll, so a cancel made during either stops the transfer in
    // the same step.
    void CheckCancel(Phase phase) {
        Task().Idle();
        if (Env().onPoll) Env().onPoll(Task(), phase);
        if (canceled) throw Exception(kCancelled);
    }
    void ProcessState(IAsyncExecutor* executor) {
        std::vector<uint8_t> state;
        executor->GetServerRequestState(state, tasks.Count());
        if (!state.empty()) tasks.ProcessRequestState(state);
    }

    // Declared before tasks and therefore destroyed after them, because the task keeps a pointer
    // to this flag.
    std::atomic<bool> canceled{false};
    TTasks tasks;
};

// Every reply part waiting to be taken, handed to read.
void TakeParts(IAsyncExecutor* executor, const std::function<void(TTaggedReader&)>& read) {
    // Attach takes over the reference that WaitChunkRequest returned, without adding another. Each
    // part gets a reader of its own, so whatever must survive from one part to the next has to
    // live in the state behind read, as total and offset do in DownloadReply.
    while (executor->NeedsChunk()) {
        IInputStream* raw = nullptr;
        executor->WaitChunkRequest(&raw);
        ComPtr<IInputStream> part = ComPtr<IInputStream>::Attach(raw);
        if (!part) break;
        TTaggedInputStream reader(part);
        read(reader);
    }
}

// Polls a running request every 30 ms, reading its parts as they come, then raises its error or
// reads its result.
void RunRequest(IAsyncExecutor* executor, TransferTasks& t, Phase phase, const std::function<void()>& onPoll,
                const std::function<void(TTaggedReader&)>& read) {
    // A cancel does not leave this loop by itself: it cancels the executor, and the loop ends when
    // the state is no longer 1.
    while (executor->GetState() == 1) {
        t.Task().Idle();
        if (Env().onPoll) Env().onPoll(t.Task(), phase);
        t.ProcessState(executor);
        if (onPoll) onPoll();
        if (read) TakeParts(executor, read);
        executor->Wait(kPollMs);
    }
    // Parts and states can arrive between the last poll and the end of the request, so both are
    // drained once more before the result is taken.
    t.ProcessState(executor);
    if (read) TakeParts(executor, read);
    ComPtr<IUnknown> result;
    ComPtr<IError> error;
    executor->GetResult(result.Put(), error.Put());
    // Raised before the result is looked at, so the result of a failed request is never read as
    // data.
    CheckError(error);
    // The upload passes no reader and needs only the absence of an error. With a reader, a result
    // stream is treated as one last part.
    if (!read || !result) return;
    if (ComPtr<IInputStream> stream = result.As<IInputStream>()) {
        TTaggedInputStream reader(stream);
        read(reader);
    }
}

// The body is passed as a pointer and a size; both callers keep the writer alive until RunRequest
// has returned.
void Start(IAsyncExecutor* executor, uint32_t request, double nodeId, TMemoryTaggedWriter& body) {
    TRequestHeader header;
    header.RequestID = request;
    header.NodeID = nodeId;
    header.SessionID = 0;
    executor->Start(header, body.Memory(), static_cast<int32_t>(body.MemorySize()));
}

// A file descriptor closed with the object.
struct Fd {
    int fd = -1;
    // False for a descriptor that the caller passed in, which must stay open after the transfer.
    bool owned = true;
    ~Fd() {
        if (owned && fd >= 0) ::close(fd);
    }
};

std::string Formatted(const char* format, const std::string& name) {
    char text[4096];
    std::snprintf(text, sizeof text, format, name.c_str());
    return text;
}

[[noreturn]] void RaiseCannotOpen(const std::string& name) {
    throw Exception(Formatted("Невозможно открыть файл \"%s\"", name));
}

// A regular file that is no link, or nothing; anything else cannot be written.
bool ExistsAsFile(const std::string& path, const std::string& target) {
    // lstat looks at a link itself rather than at its destination, so a link is refused here. Only
    // ENOENT counts as absent; another failure, such as a folder that may not be searched, raises
    // the error under the target's name, even when the path checked is the download file.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return false;
        RaiseCannotOpen(target);
    }
    if (!S_ISREG(st.st_mode)) RaiseCannotOpen(target);
    return true;
}

// Keeps other clients from writing the same file while this one does.
void LockForWriting(int fd, const std::string& target) {
    // Start and length stay zero, which covers the whole file however far it grows. The lock
    // belongs to the open file description, so closing another descriptor of the same file in this
    // process does not drop it, and F_OFD_SETLK fails at once instead of waiting for the holder.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return;
    if (errno == EAGAIN || errno == EACCES)
        throw Exception("Ошибка сохранения файла. Файл \"" + target + "\" занят другим процессом");
    RaiseCannotOpen(target);
}

// pwrite may store less than asked, so the loop continues behind what was written. A result of 0
// counts as a failure, since retrying it could loop forever. The descriptor's own position does
// not move.
void WriteAt(int fd, const void* data, size_t size, int64_t offset) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, p, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw Exception(std::string("Ошибка записи файла: ") + std::strerror(errno));
        p += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
}

void SetEnd(int fd, int64_t size) {
    if (::ftruncate(fd, size) != 0) throw Exception(std::string("Ошибка записи файла: ") + std::strerror(errno));
}

// When the space cannot be measured the answer is the largest number, so the size check passes and
// a full disk shows up as a write error instead.
int64_t FreeSpace(int fd) {
    if (Env().freeSpace) return Env().freeSpace(fd);
    struct statvfs st {};
    if (::fstatvfs(fd, &st) != 0) return INT64_MAX;
    return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
}

// A file that cannot be measured counts as empty, and the download then asks for the whole
// content.
int64_t FdSize(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

// What a download's reply parts say, checked before anything is written.
struct DownloadReply {
    // SaveBlobFileToFile fills this struct by position, so the order of the members up to task
    // matters.
    int fd;
    int64_t startSize;
    uint32_t start;
    int64_t total = -1;
    int64_t offset = -1;  // the last item 7, taken by its item 10
    TBlobFileTask* task;
    std::vector<uint8_t> data = {};  // the data of the current item 10

    // Called once per reply part, with total and offset kept between calls. The total (1) has to
    // come before a position (7) or a count (11), and each data item (10) needs its own position
    // before it.
    void Read(TTaggedReader& r) {
        for (TBinTag tag = r.NextTag(); tag != 0; tag = r.NextTag()) {
            switch (tag) {
                case 1: {
                    const int64_t v = r.GetInt64();
                    // Only the growth needs free space: a total of 10 MiB over a local file of 8
                    // MiB needs 2 MiB.
                    if (v < 0 || v > Env().downloadLimit || v - startSize > FreeSpace(fd)) throw Exception(kBadReply);
                    total = v;
                    // From here the position is a percentage; until now the maximum was the local
                    // size in bytes.
                    task->SetProgressMax(100);
                    break;
                }
                case 7:
                    offset = r.GetInt64();
                    if (total < 0 || offset < 0 || offset > total) throw Exception(kBadReply);
                    break;
                case 10: {
                    // Checked by its announced size before it is read, into the one buffer of the
                    // download (an item of 1 MiB allocated and freed each time cost more than its write).
                    const uint32_t size = r.CurrentTagSize();
                    // Subtracting cannot overflow, as offset lies between 0 and total. With total
                    // 10 and offset 8, an item of 3 bytes is refused because only 2 fit.
                    if (offset < 0 || static_cast<int64_t>(size) > total - offset) throw Exception(kBadReply);
                    data.resize(size);
                    r.GetRaw(data.data(), size);
                    WriteAt(fd, data.data(), size, offset);
                    if (Env().onPiece) Env().onPiece(offset, static_cast<int64_t>(size));
                    Progress(offset, static_cast<int64_t>(size));
                    // A position serves one data item; a second item without a new position is
                    // refused by the check above.
                    offset = -1;
                    break;
                }
                case 11: {
                    // Moves only the progress and the speed line; nothing is written to the file.
                    const int64_t count = r.GetInt64();
                    if (total < 0 || count < 0 || count > total) throw Exception(kBadReply);
                    Progress(0, count);
                    break;
                }
                default: r.Skip(); break;
            }
        }
    }
    // The speed is rounded to the nearest byte: reaching 4194304 bytes after 1500 ms gives 2796203
    // a second, shown as 2 megabytes. A total or an elapsed time of 0 gives 0 instead of a
    // division by zero.
    void Progress(int64_t at, int64_t length) {
        task->SetProgressPos(total > 0 ? static_cast<int32_t>((at + length) * 100 / total) : 0);
        const uint32_t elapsed = Now() - start;
        const int64_t speed = elapsed ? ((at + length) * 1000 + elapsed / 2) / elapsed : 0;
        task->SetText(BlobSizeText(speed) + "/сек");
    }
};

}  // namespace

// Replaces every member at once, so those left empty in the new environment return to their
// defaults.
void SetBlobFileIOEnvironment(TBlobFileIOEnvironment environment) { Env() = std::move(environment); }

std::string BlobSizeText(int64_t n) {
    if (n < 1024) return std::to_string(n) + " байт";
    if (n < 1048576) return std::to_string(n / 1024) + " килобайт";
    if (n >= 1073741824) return std::to_string(n / 1073741824) + " гигабайт";
    return std::to_string(n / 1048576) + " мегабайт";
}

int64_t GetFileSizeByName(const std::string& fileName) {
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    const int rc = ::fstat(fd, &st);
    ::close(fd);
    return rc == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// The suffix has 10 units, so a path of up to 249 gets it appended unchanged. A path of 300 units
// ending in ".pdf" is split into 296 and 4, the first part is cut to 259 - 14 = 245, and 245 + 4 +
// 10 makes 259. The same target always gives the same name, which is how an interrupted download
// is found again.
std::string DownloadFileName(const std::string& target) {
    static constexpr std::u16string_view kSuffix = u".!download";
    std::u16string path = platform::Utf8ToUtf16(target);
    if (path.size() + kSuffix.size() <= kMaxDownloadName) return target + ".!download";
    const size_t slash = path.find_last_of(u'/');
    const size_t dot = path.find_last_of(u'.');
    std::u16string ext;
    // A dot before the last slash belongs to a folder name and is no extension.
    if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) {
        ext = path.substr(dot);
        path.resize(dot);
    }
    // The inner minimum keeps the unsigned subtraction from wrapping when the extension alone uses
    // up the length; keep is then 0.
    const size_t keep = kMaxDownloadName - std::min(kMaxDownloadName, ext.size() + kSuffix.size());
    if (path.size() > keep) path.resize(keep);
    return platform::Utf16ToUtf8(path + ext + std::u16string(kSuffix));
}

TBlobFileTask::TBlobFileTask(ComPtr<ITaskListener> listener, ComPtr<IAsyncExecutor> executor,
                             std::atomic<bool>* canceled)
    : TTask(TTaskType::ttServer, std::move(listener)), _exec(std::move(executor)), isCanceled(canceled) {
    SetHideCancel(false);
}

// Both signals are needed: cancelling the request ends RunRequest, while the flag stops the
// hashing loops, which run without a request, and is passed on to TUploadChunks.
void TBlobFileTask::Cancel() {
    TTask::Cancel();
    if (_exec) _exec->Cancel("прервано пользователем");
    if (isCanceled) *isCanceled = true;
}

// The stream and the buffer are borrowed, not owned; the caller has to keep them alive while
// pieces are being handed out.
TUploadChunks::TUploadChunks(ComPtr<IKivoraSession> s, TStream* stream, TServerChunkHash server, TChunkHashCache cache,
                             std::vector<uint8_t>* buffer)
    : session(std::move(s)),
      fileStream(stream),
      serverChunkHash(std::move(server)),
      chunk(buffer),
      chunkHashCache(std::move(cache)) {}

HRESULT TUploadChunks::QueryInterface(const GUID& iid, void** out) noexcept {
    if (iid == IUnknown::IID) {
        *out = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// The count starts at 0, so a new container has to go into a ComPtr at once. The result is taken
// from the local copy, because the object may be gone by then.
uint32_t TUploadChunks::Release() noexcept {
    const uint32_t n = --refs_;
    if (n == 0) delete this;
    return n;
}

// Picks the next piece under the lock, then reads and packs it without the lock, so the polling
// thread's questions about size and speed need not wait for the disk. False without an error means
// there is nothing more to send, or a cancel or Close; false with an error means the read failed.
bool TUploadChunks::NextChunk(std::vector<uint8_t>& resultChunk, IError** error) noexcept {
    resultChunk.clear();
    ComPtr<IKivoraSession> s;
    size_t piece = 0;
    {
        std::lock_guard lock(Locker);
        if (!session) return false;
        // This extra reference keeps the session usable for CreateError even if Close drops the
        // member meanwhile.
        s = session;
        if (!started) {
            started = true;
            startTime = Now();
        }
        for (;;) {
            if (_canceled || chunkNo >= chunkHashCache.size()) return false;
            piece = chunkNo++;
            // Skipped pieces count too, so the progress also advances over what the server already
            // has.
            index = static_cast<int64_t>(chunkNo);
            // The server's list may be shorter than the local one: with 3 server hashes and 5
            // local pieces, the first 3 are compared and the last 2 are always sent. A hash that
            // is not the 20 bytes of a SHA-1 never counts as held.
            const bool held = piece < serverChunkHash.size() && serverChunkHash[piece].size() == 20 &&
                              serverChunkHash[piece] == chunkHashCache[piece].hash;
            if (!held) break;
        }
    }
    // The method is noexcept, so an exception that left it would end the program; each one caught
    // here is returned as an error object instead.
    try {
        fileStream->SetPosition(chunkHashCache[piece].position);
        const int64_t n = fileStream->Read(chunk->data(), static_cast<int64_t>(chunk->size()));
        if (n < 0) throw Exception("Ошибка чтения файла");
        TMemoryTaggedWriter writer;
        writer.PutInt64(7, chunkHashCache[piece].position);
        writer.PutRaw(6, chunk->data(), static_cast<size_t>(n));
        resultChunk = writer.ToByteArray();
        if (Env().onPiece) Env().onPiece(chunkHashCache[piece].position, n);
        std::lock_guard lock(Locker);
        // Counted only once the piece is packed, so skipped and failed pieces do not raise the
        // size or the speed.
        transferSize += static_cast<double>(n);
        return true;
    } catch (const Exception& e) {
        s->CreateError(e.Message(), {}, e.StackTrace(), error);
    } catch (const std::exception& e) {
        s->CreateError(e.what(), {}, {}, error);
    }
    return false;
}

// With the session gone, the next NextChunk stops before it touches the stream.
void TUploadChunks::Close() {
    std::lock_guard lock(Locker);
    session.Reset();
    fileStream = nullptr;
}

double TUploadChunks::GetTransferSize() {
    std::lock_guard lock(Locker);
    return transferSize;
}

int64_t TUploadChunks::GetSpeed() {
    std::lock_guard lock(Locker);
    if (!started) return 0;
    const uint32_t elapsed = Now() - startTime;
    if (elapsed == 0) return 0;
    // Adding 0.5 before the cast rounds to the nearest byte: 3000 bytes in 700 ms give 4286 a
    // second.
    return static_cast<int64_t>(transferSize * 1000 / elapsed + 0.5);
}

void TUploadChunks::SetCanceled(bool canceled) {
    std::lock_guard lock(Locker);
    _canceled = canceled;
}

bool TUploadChunks::Canceled() {
    std::lock_guard lock(Locker);
    return _canceled;
}

// Returns false without a row or a session, and otherwise what the row answers to SetBlobFile;
// failures and a cancel are thrown. The row is not changed before one of the two calls to
// SetBlobFile.
bool LoadBlobFileFromFile(const std::string& fileName, IDbRow* row, double nodeId, int32_t fieldId) {
    if (!row) return false;
    const int32_t column = row->IndexOfField(fieldId);
    std::unique_ptr<TFileLoader> loader = TFileLoader::Create(fileName, kLoadLimit);
    ComPtr<IKivoraSession> session = Session();
    if (!session) return false;
    ComPtr<ICheckSumEncoder> whole = Sha1Encoder(session.Get());
    // A second encoder is needed because this one is reset for each piece while the other runs on
    // over the whole file.
    ComPtr<ICheckSumEncoder> pieceSum = Sha1Encoder(session.Get());
    ComPtr<IAsyncExecutor> executor = NewExecutor(session.Get());
    TransferTasks t(executor);
    TBlobFileTask& task = t.Task();
    task.SetCaption("Загрузка файла " + FileNameOf(fileName));
    task.SetText(fileName);
    task.SetProgressMax(kProgressMax);
    task.SetInstruction("Вычисление контрольной суммы");
    task.Activate(0);

    TStream& stream = loader->Stream();
    const int64_t size = stream.Size();
    // Rounded up: 10000000 bytes make 3 pieces, the last one of 1611392 bytes. An empty file has 0
    // pieces, and the divisions by this number below have to be guarded or unreachable in that
    // case.
    const int64_t pieces = (size + kBlobPieceSize - 1) / kBlobPieceSize;
    std::vector<uint8_t> buffer(size > 0 ? kBlobPieceSize : 0);
    TChunkHashCache cache;
    for (int64_t offset = 0;;) {
        const int64_t n = buffer.empty() ? 0 : stream.Read(buffer.data(), kBlobPieceSize);
        if (n <= 0) break;
        whole->Update(buffer.data(), static_cast<int32_t>(n));
        pieceSum->Reset();
        pieceSum->Update(buffer.data(), static_cast<int32_t>(n));
        TChunkHash hash{offset, {}};
        pieceSum->GetResult(hash.hash);
        cache.push_back(std::move(hash));
        offset += n;
        // After 2 of 3 pieces this is 2 * 100 / 3 = 66.
        task.SetProgressPos(static_cast<int32_t>(static_cast<int64_t>(cache.size()) * kProgressD / pieces));
        t.CheckCancel(kChecksums);
    }
    std::vector<uint8_t> fileHash;
    whole->GetResult(fileHash);

    // The same body starts both the checksum request and the upload request.
    TMemoryTaggedWriter body;
    body.PutInt64(1, size);
    body.PutInt(2, kBlobPieceSize);
    body.PutBytes(3, fileHash);
    body.PutInt(4, fieldId);
    task.SetInstruction("Получение контрольной суммы");
    executor = NewExecutor(session.Get());
    // Each request has its own executor. The task gets it before the start, because Cancel would
    // otherwise address the previous one.
    task.SetExecutor(executor);
    executor->SetOptions(1);
    Start(executor.Get(), 521, nodeId, body);
    TServerChunkHash server;
    std::vector<uint8_t> serverFileHash;
    int64_t serverPieces = 0;
    RunRequest(executor.Get(), t, kServerChecksums, {}, [&](TTaggedReader& r) {
        for (TBinTag tag = r.NextTag(); tag != 0; tag = r.NextTag()) {
            switch (tag) {
                case 1: r.GetInt64(); break;
                case 3: serverFileHash = r.GetBytes(); break;
                case 5: {
                    std::vector<uint8_t> hash = r.GetBytes();
                    // Hashes beyond the local pieces are counted but not stored: with 3 local and
                    // 5 server pieces, 3 are kept and the differing count still rules out a match.
                    if (serverPieces < pieces) server.push_back(std::move(hash));
                    ++serverPieces;
                    if (pieces > 0)
                        task.SetProgressPos(
                            static_cast<int32_t>(kProgressD + std::min(serverPieces, pieces) * kProgressD / pieces));
                    break;
                }
                default: r.Skip(); break;
            }
        }
    });
    // A cancel can arrive when the request has already ended without an error; without this check
    // the transfer would go on to change the row.
    if (t.canceled) throw Exception(kCancelled);
    // The row takes the hash and the size without any content being sent. Both the number of
    // pieces and the hash of the whole file have to agree.
    if (serverPieces == pieces && serverFileHash == fileHash) return row->SetBlobFile(column, fileHash, size);

    task.SetInstruction("Загрузка файла ");
    executor = NewExecutor(session.Get());
    task.SetExecutor(executor);
    // Hands the stream and the buffer to the container: the sending thread reads them from now on.
    ComPtr<TUploadChunks> chunks(new TUploadChunks(session, &stream, std::move(server), cache, &buffer));
    // Set before the start, so the pieces are available as soon as the request begins to send.
    executor->SetChunkContainer(chunks.Get());
    Start(executor.Get(), 520, nodeId, body);
    uint32_t lastLine = Now();
    try {
        RunRequest(executor.Get(), t, kUploading,
                   [&] {
                       if (Now() - lastLine > kSpeedLineMs) {
                           lastLine = Now();
                           task.SetText(BlobSizeText(static_cast<int64_t>(chunks->GetTransferSize())) + ", " +
                                        BlobSizeText(chunks->GetSpeed()) + "/сек");
                       }
                       // Passes the cancel on to the sending thread, which then hands out no
                       // further piece.
                       chunks->SetCanceled(t.canceled);
                       // Sending uses the last 800 steps: 3 of 4 pieces examined give 3 * 800 / 4
                       // + 200 = 800. An empty file has no pieces to divide by.
                       if (pieces > 0)
                           task.SetProgressPos(static_cast<int32_t>(
                               chunks->Index() * (kProgressMax - 2 * kProgressD) / pieces + 2 * kProgressD));
                   },
                   {});
    } catch (...) {
        // The stream and the buffer are locals of this function, while the container may still be
        // referenced elsewhere, so it has to let go of the file before the exception leaves.
        chunks->Close();
        throw;
    }
    chunks->Close();
    loader->Check();
    return row->SetBlobFile(column, fileHash, size);
}

// A fileHandle of 0 selects the file by name. A given descriptor is written directly: it is not
// locked, closed or renamed here. Without a session, a row or the field the result is false; other
// failures throw, and an unfinished download file then stays for a later call to resume.
bool SaveBlobFileToFile(const std::string& fileName, IDbRow* row, double nodeId, int32_t fieldId, int fileHandle) {
    ComPtr<IKivoraSession> session = Session();
    if (!session || !row) return false;
    double rowId = 0;
    row->GetID(rowId);
    const int32_t column = row->IndexOfField(fieldId);
    if (column < 0) return false;

    Fd file;
    std::string download;
    bool targetExisted = false;
    if (fileHandle != 0) {
        file.fd = fileHandle;
        file.owned = false;
    } else {
        download = DownloadFileName(fileName);
        targetExisted = ExistsAsFile(fileName, fileName);
        const bool downloadExists = ExistsAsFile(download, fileName);
        // With both files present it is unclear which one to continue, so neither is touched.
        if (targetExisted && downloadExists)
            throw DetailedException("Ошибка сохранения файла",
                                    "Найдены файл " + FileNameOf(fileName) + " и файл загрузки " + FileNameOf(download),
                                    FolderOf(fileName));
        // A download file alone is resumed, and an existing target alone is updated in place. With
        // neither, a new download file is created; O_EXCL makes this fail if someone else created
        // it since the check.
        if (downloadExists)
            file.fd = ::open(download.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        else if (targetExisted)
            file.fd = ::open(fileName.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        else
            file.fd = ::open(download.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file.fd < 0) RaiseCannotOpen(fileName);
        LockForWriting(file.fd, fileName);
    }

    std::vector<uint8_t> bytes;
    ComPtr<IError> error;
    const bool held = row->GetBlobBytes(column, bytes, error.Put());
    CheckError(error);
    if (held) {
        if (!bytes.empty()) WriteAt(file.fd, bytes.data(), bytes.size(), 0);
        // Cuts off what is left of longer old content: 40 new bytes over 100 old ones leave a file
        // of 40.
        SetEnd(file.fd, static_cast<int64_t>(bytes.size()));
    } else {
        TMemoryTaggedWriter body;
        body.PutInt(4, fieldId);
        std::vector<uint8_t> uploaded;
        // The content is asked for by its uploaded hash when the column has one in this state, and
        // by the row's ID otherwise.
        if (row->GetColState(column) == 4 && row->GetUploadedBlobFile(column, uploaded))
            body.PutBytes(3, uploaded);
        else
            body.PutDouble(8, rowId);
        const int64_t localSize = FdSize(file.fd);
        ComPtr<IAsyncExecutor> executor = NewExecutor(session.Get());
        TransferTasks t(executor);
        TBlobFileTask& task = t.Task();
        // With nothing local to compare, item 9 takes the place of the list of checksums.
        if (localSize == 0) {
            body.PutEmpty(9);
        } else {
            task.SetCaption("Сохранение поля в файл");
            task.SetText(fileName);
            task.SetProgressMax(static_cast<int32_t>(std::min<int64_t>(localSize, INT32_MAX)));
            task.SetInstruction("Вычисление контрольной суммы");
            task.Activate(0);
            ComPtr<ICheckSumEncoder> pieceSum = Sha1Encoder(session.Get());
            std::vector<uint8_t> buffer(kBlobPieceSize);
            // Each piece is described by its length and then its hash: 5000000 local bytes give
            // entries of 4194304 and 805696. If the file ends early, the list just stops there.
            for (int64_t offset = 0; offset < localSize;) {
                const ssize_t n = ::pread(file.fd, buffer.data(), buffer.size(), offset);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                pieceSum->Reset();
                pieceSum->Update(buffer.data(), static_cast<int32_t>(n));
                std::vector<uint8_t> hash;
                pieceSum->GetResult(hash);
                body.PutInt(2, static_cast<int32_t>(n));
                body.PutBytes(5, hash);
                offset += n;
                task.SetProgressPos(static_cast<int32_t>(std::min<int64_t>(offset, INT32_MAX)));
                t.CheckCancel(kChecksums);
            }
        }
        task.Activate(0);
        task.SetInstruction("Сохранение");
        task.SetProgressPos(0);
        executor->SetOptions(1);
        Start(executor.Get(), 522, nodeId, body);
        DownloadReply reply{file.fd, localSize, Now(), -1, -1, &task};
        RunRequest(executor.Get(), t, kDownloading, {}, [&](TTaggedReader& r) { reply.Read(r); });
        // The total stays -1 when the reply never gave one, and the file must not be resized to
        // that.
        if (reply.total < 0) throw Exception(kBadReply);
        // Data items only overwrite or extend the file, so a local file longer than the field is
        // shortened here, after all parts have been written.
        SetEnd(file.fd, reply.total);
    }
    if (file.owned) {
        ::close(file.fd);
        // Keeps the destructor from closing the same number again, which by then could belong to
        // another file.
        file.fd = -1;
    }
    // Only content built up in the download file needs its final name; until this step an
    // incomplete file is visible only under the download name.
    if (fileHandle == 0 && !targetExisted && ::rename(download.c_str(), fileName.c_str()) != 0)
        RaiseCannotOpen(fileName);
    return true;
}

}  // namespace kiv
