// Whole files between the local disk and a blob-file field of a table row, in pieces of 4 MiB with
// SHA-1 checksums, so that only what differs travels: an upload sends only the pieces the server
// lacks (nothing when it holds the same file), a download tells the server the checksums of the
// pieces the local file has and resumes an interrupted download from its ".!download" file. Both
// run as a cancellable task with progress and a speed line, on the GUI thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "rtl/core/tasks/Tasks.h"
#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/streams/Streams.h"

namespace kiv {

inline constexpr int32_t kBlobPieceSize = 4194304;

struct TChunkHash {
    int64_t position = 0;
    std::vector<uint8_t> hash;
};
using TChunkHashCache = std::vector<TChunkHash>;
using TServerChunkHash = std::vector<std::vector<uint8_t>>;

class TBlobFileTask;

// What the transfers take from their surroundings; tests replace it. Empty members take the
// defaults.
struct TBlobFileIOEnvironment {
    std::function<uint32_t()> tickCount;                  // the system tick count in milliseconds
    std::function<ComPtr<IKivoraSession>()> session;      // the kernel's session
    std::function<ComPtr<ITaskListener>()> taskListener;  // the kernel's wait window
    // The largest total a download takes.
    int64_t downloadLimit = int64_t(64) << 30;
    // Bytes free on the file system of an open file; empty: statvfs.
    std::function<int64_t(int fd)> freeSpace;
    // Called at every poll of a transfer with its task (a test presses the cancel button there);
    // phases: 0 checksums, 1 the server's checksums, 2 the upload, 3 the download.
    std::function<void(TBlobFileTask& task, int phase)> onPoll;
    // Called with the offset and length of every piece an upload hands out (on the network
    // library's sending thread) and of every data item a download writes.
    std::function<void(int64_t offset, int64_t length)> onPiece;
};
void SetBlobFileIOEnvironment(TBlobFileIOEnvironment environment);

// Uploads the file into the row's field; true when the row accepted the file.
bool LoadBlobFileFromFile(const std::string& fileName, IDbRow* row, double nodeId, int32_t fieldId);
// Downloads the field into the file, or into the open file descriptor fileHandle when it is not 0;
// true when done.
bool SaveBlobFileToFile(const std::string& fileName, IDbRow* row, double nodeId, int32_t fieldId, int fileHandle);
// The file's size, or -1 when it cannot be opened for reading or measured.
int64_t GetFileSizeByName(const std::string& fileName);
// The ".!download" file of a target; longer than 259 characters, the target's path is cut so that
// the cut path, its extension and ".!download" make 259.
std::string DownloadFileName(const std::string& target);
// "N байт", "N килобайт", "N мегабайт" or "N гигабайт", whole numbers rounded down.
std::string BlobSizeText(int64_t bytes);

// The task of one transfer: its cancel button cancels the running request too and sets the
// caller's cancel flag.
class TBlobFileTask : public TTask {
public:
    TBlobFileTask(ComPtr<ITaskListener> listener, ComPtr<IAsyncExecutor> executor, std::atomic<bool>* isCanceled);
    void SetExecutor(ComPtr<IAsyncExecutor> executor) { _exec = std::move(executor); }
    void Cancel() override;

private:
    ComPtr<IAsyncExecutor> _exec;
    std::atomic<bool>* isCanceled;
};

// The source of an upload's pieces, asked by the network library's sending thread: skips the
// pieces whose checksum the server holds, and hands out each other one as {7 offset, 6 bytes}.
// The file stream and the piece buffer are the container's alone once the upload starts.
class TUploadChunks final : public IChunkContainer {
public:
    TUploadChunks(ComPtr<IKivoraSession> session, TStream* fileStream, TServerChunkHash serverChunkHash,
                  TChunkHashCache chunkHashCache, std::vector<uint8_t>* chunk);

    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return ++refs_; }
    uint32_t Release() noexcept override;

    bool NextChunk(std::vector<uint8_t>& resultChunk, IError** error) noexcept override;
    // Drops the session and the file; later calls hand out nothing.
    void Close();
    double GetTransferSize();
    // Bytes per second: 0 before the first piece or when no time has passed.
    int64_t GetSpeed();
    void SetCanceled(bool canceled);
    bool Canceled();
    // The pieces examined so far.
    int64_t Index() const { return index.load(); }

private:
    ~TUploadChunks() = default;

    std::atomic<uint32_t> refs_{0};
    std::mutex Locker;
    bool _canceled = false;
    bool started = false;
    uint32_t startTime = 0;
    double transferSize = 0;
    ComPtr<IKivoraSession> session;
    TStream* fileStream;
    TServerChunkHash serverChunkHash;
    std::atomic<int64_t> index{0};
    std::vector<uint8_t>* chunk;
    TChunkHashCache chunkHashCache;
    size_t chunkNo = 0;
};

}  // namespace kiv
