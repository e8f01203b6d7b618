/*
 * Hands out counted memory over the C heap, optionally records each operation in a trace file, and
 * turns the figures into text reports. Managers are entered in a registry under its mutex;
 * GetMemoryUsages copies their counters, and the reports join them with the heap state and, under
 * memory pressure, with the kernel's figures. Both state sources are replaceable function
 * pointers. GetMemoryUsages takes the registry's mutex, so it must not be called with that mutex
 * held. When the static installation object is destroyed, it withdraws its report and flushes the
 * traces.
 */
#include "rtl/tools/debug/ExpMM.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/posix/PosixCalls.h"
#include "rtl/intf/net/ExpMM_intf.h"
#include "rtl/tools/errors/SysLog.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KIV_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KIV_SANITIZED_ALLOCATOR 1
#endif
#endif
#ifndef KIV_SANITIZED_ALLOCATOR
// The nested test above is needed because a preprocessor without __has_feature could not parse it
// in the same condition.
#define KIV_SANITIZED_ALLOCATOR 0
#endif

#if KIV_SANITIZED_ALLOCATOR
// The sanitizers' allocator statistics (their runtime provides them).
extern "C" {
size_t __sanitizer_get_current_allocated_bytes();
size_t __sanitizer_get_heap_size();
size_t __sanitizer_get_free_bytes();
}
#endif

namespace kiv {

// An optional hook: while it is null, ScriptsBytes counts the scripts as 0 bytes.
TGetAllScriptsMemoryUsage GetAllScriptsMemoryUsage = nullptr;

namespace {

// Available memory under this share of the total is scarce.
constexpr int64_t kScarcePercent = 5;
// In bytes; it holds 7281 events of the longest form, 9 bytes, before a flush is due.
constexpr uint32_t kTraceBuffer = 65536;

class Base : public IMemoryManager {
public:
    // Answers for IUnknown alone; the manager's own interface comes from the functions that create
    // it.
    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override {
        *out = iid == IUnknown::IID ? static_cast<IUnknown*>(this) : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    // Never freed through its references: a manager lives until the process ends.
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
    // Defined further down, after the heap state it needs; it reports the whole process's
    // allocation, not this manager's.
    int32_t GetAllocatedTotal() noexcept override;
};

// Counts live blocks and their usable sizes, which may exceed the sizes asked for. Adding and
// subtracting both use the heap's own figure for the block, so the counters balance without a
// header of their own. A block must go back through the manager that gave it, or the counters of
// both drift.
class TMemoryManager final : public Base {
public:
    explicit TMemoryManager(std::string name) : name_(std::move(name)) {}

    // A negative size gives null. A size of 0 still goes to malloc, and the block that glibc
    // returns for it is counted like another.
    void* GetMem(int32_t size) noexcept override {
        return size < 0 ? nullptr : Counted(std::malloc(static_cast<size_t>(size)));
    }
    void* AllocMem(int32_t size) noexcept override {
        return size < 0 ? nullptr : Counted(std::calloc(1, static_cast<size_t>(size)));
    }
    void* ReallocMem(void* p, int32_t size) noexcept override {
        if (size < 0) return nullptr;
        // Must be read before realloc, after which the old address may no longer be valid.
        const int64_t old = BlockSize(p);
        // Freed through FreeMem so that the counters follow. A null result therefore means either
        // a released block or a failure, depending on the size passed.
        if (size == 0) {
            FreeMem(p);
            return nullptr;
        }
        void* q = std::realloc(p, static_cast<size_t>(size));
        // A failed resize leaves p as it was, and so the counters.
        if (!q) return nullptr;
        // The difference may be negative and relies on unsigned wrap-around: shrinking from 4096
        // to 1024 usable bytes adds 4294964224, which modulo 2^32 is the same as taking away 3072.
        used_.fetch_add(static_cast<uint32_t>(BlockSize(q) - old), std::memory_order_relaxed);
        // Only a resize from null creates a block; the others keep the count.
        if (!p) count_.fetch_add(1, std::memory_order_relaxed);
        return q;
    }
    void FreeMem(void* p) noexcept override {
        if (p) {
            // The size has to be taken while the block is still allocated.
            used_.fetch_sub(static_cast<uint32_t>(BlockSize(p)), std::memory_order_relaxed);
            count_.fetch_sub(1, std::memory_order_relaxed);
        }
        std::free(p);
    }
    int32_t GetMemSize(void* p) noexcept override { return p ? static_cast<int32_t>(BlockSize(p)) : -1; }

    // The two counters are loaded separately, so under concurrent use the bytes and the count may
    // belong to slightly different moments.
    TMemoryUsage Usage() const {
        return {name_, used_.load(std::memory_order_relaxed), count_.load(std::memory_order_relaxed)};
    }

private:
    static int64_t BlockSize(void* p) noexcept { return p ? static_cast<int64_t>(malloc_usable_size(p)) : 0; }
    void* Counted(void* p) noexcept {
        if (p) {
            used_.fetch_add(static_cast<uint32_t>(BlockSize(p)), std::memory_order_relaxed);
            count_.fetch_add(1, std::memory_order_relaxed);
        }
        return p;
    }

    const std::string name_;
    std::atomic<uint32_t> used_{0};
    std::atomic<uint32_t> count_{0};
};

// Records every operation of a wrapped manager. Each block carries its number in a header in
// front of the caller's address; the header is 16 bytes so that blocks keep the heap's alignment
// (the number takes its first 4).
class TTracedMemoryManager final : public Base {
public:
    static constexpr size_t kHeader = 16;

    // The first write puts a counter of 0 into the file's first 4 bytes, which reserves them:
    // events are appended behind it and later counters overwrite it in place.
    TTracedMemoryManager(IMemoryManager* wrapped, std::string fileName)
        : wrapped_(wrapped), fileName_(std::move(fileName)), file_(OpenTrace(fileName_, O_WRONLY | O_CREAT | O_TRUNC)) {
        WriteCounter(file_.Get());
    }

    void* GetMem(int32_t size) noexcept override {
        return Fits(size) ? Numbered(1, size, wrapped_->GetMem(size + int32_t{kHeader})) : nullptr;
    }
    void* AllocMem(int32_t size) noexcept override {
        return Fits(size) ? Numbered(2, size, wrapped_->AllocMem(size + int32_t{kHeader})) : nullptr;
    }
    void* ReallocMem(void* p, int32_t size) noexcept override {
        if (!Fits(size)) return nullptr;
        // A resize from null is a new block and gets a new number, but is recorded as kind 3.
        if (!p) return Numbered(3, size, wrapped_->ReallocMem(nullptr, size + int32_t{kHeader}));
        auto* header = static_cast<char*>(p) - kHeader;
        // Read before the resize, which may move the header. The heap copies it along with the
        // data, so the block keeps its number for life.
        const uint32_t number = NumberOf(header);
        void* q = wrapped_->ReallocMem(header, size + int32_t{kHeader});
        if (!q) return nullptr;
        Event(3, number, size, true);
        return static_cast<char*>(q) + kHeader;
    }
    void FreeMem(void* p) noexcept override {
        if (!p) {
            wrapped_->FreeMem(nullptr);
            return;
        }
        auto* header = static_cast<char*>(p) - kHeader;
        // Recorded before the release: the number lives inside the block, and afterwards the
        // memory may already belong to another thread.
        Event(5, NumberOf(header), 0, false);
        wrapped_->FreeMem(header);
    }
    int32_t GetMemSize(void* p) noexcept override {
        if (!p) return wrapped_->GetMemSize(nullptr);
        auto* header = static_cast<char*>(p) - kHeader;
        Event(7, NumberOf(header), 0, false);
        // The header is taken off again so that the caller sees only the part behind its own
        // address.
        return wrapped_->GetMemSize(header) - int32_t{kHeader};
    }

    // Writes out what is buffered and gives up the file, but leaves the manager usable: later
    // events take the slower path in Event. A second call does nothing.
    void Close() noexcept {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) return;
        closed_ = true;
        Flush();
        file_.Reset();
    }

private:
    // The upper limit keeps the size plus the header within int32_t: the largest size that fits is
    // 2147483631, and with 16 more it is exactly INT32_MAX.
    static bool Fits(int32_t size) noexcept { return size >= 0 && size <= INT32_MAX - int32_t{kHeader}; }

    static uint32_t NumberOf(const char* header) noexcept {
        uint32_t number;
        // Copied bytewise rather than read through a cast pointer, which would break the aliasing
        // rules.
        std::memcpy(&number, header, 4);
        return number;
    }

    // A block that came back gets the next number in its header; nothing is written for nil.
    void* Numbered(uint8_t kind, int32_t size, void* block) noexcept {
        if (!block) return nullptr;
        // Numbers start at 0, so the counter is also the count of numbers given out. It is taken
        // outside the lock, so events of different threads may reach the file out of number order.
        const uint32_t number = counter_.fetch_add(1, std::memory_order_relaxed);
        std::memcpy(block, &number, 4);
        Event(kind, number, size, true);
        return static_cast<char*>(block) + kHeader;
    }

    // An event is one byte of kind, four of block number and, where there is a size, four of size,
    // little-endian. The first GetMem(100) gives 01 00 00 00 00 64 00 00 00. The kind alone tells
    // a reader whether 5 or 9 bytes follow one another.
    void Event(uint8_t kind, uint32_t number, int32_t size, bool withSize) noexcept {
        uint8_t event[9];
        event[0] = kind;
        PutLittleEndian(event + 1, number);
        const uint32_t length = withSize ? 9 : 5;
        if (withSize) PutLittleEndian(event + 5, static_cast<uint32_t>(size));
        std::lock_guard<std::mutex> lock(mutex_);
        // Opened without O_TRUNC, so the events written before closing stay, and without O_CREAT,
        // so a trace removed meanwhile is not made anew.
        if (closed_) {
            // Straight into the file, which is opened for this one event.
            const platform::UniqueFd fd = OpenTrace(fileName_, O_WRONLY);
            WriteCounter(fd.Get());
            WriteAtEnd(fd.Get(), event, length);
            return;
        }
        // Flushing before the copy keeps the event within the buffer and undivided between two
        // flushes.
        if (filled_ + length > kTraceBuffer) Flush();
        std::memcpy(buffer_ + filled_, event, length);
        filled_ += length;
    }

    // The caller holds mutex_. The buffer is emptied even when the writes fail, so a full disk
    // costs events but never blocks the allocating program.
    void Flush() noexcept {
        WriteCounter(file_.Get());
        WriteAtEnd(file_.Get(), buffer_, filled_);
        filled_ = 0;
    }

    // The caller names the file; it is taken as named, a link included.
    static platform::UniqueFd OpenTrace(const std::string& name, int flags) noexcept {
        return platform::OpenFile(name.c_str(), flags, 0600, platform::Links::Follow);
    }

    // The trace is a diagnostic: a file that cannot be written loses events, nothing else.
    void WriteCounter(int fd) noexcept {
        uint8_t bytes[4];
        PutLittleEndian(bytes, counter_.load(std::memory_order_relaxed));
        if (fd >= 0) platform::WriteAllAt(fd, bytes, 4, 0);
    }

    static void WriteAtEnd(int fd, const uint8_t* data, size_t length) noexcept {
        // The seek is needed since the descriptor's position is not kept at the end between
        // writes.
        if (fd >= 0 && ::lseek(fd, 0, SEEK_END) >= 0) platform::WriteAll(fd, data, length);
    }

    static void PutLittleEndian(uint8_t* out, uint32_t v) noexcept {
        for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
    }

    IMemoryManager* const wrapped_;
    // Declared before file_ because members are initialised in declaration order and file_ is
    // opened with this name.
    const std::string fileName_;
    std::mutex mutex_;
    platform::UniqueFd file_;
    bool closed_ = false;
    std::atomic<uint32_t> counter_{0};
    uint32_t filled_ = 0;
    uint8_t buffer_[kTraceBuffer];
};

// The registries never shrink and are never destroyed: other libraries may call their managers
// until the very end of the process.
struct Registries {
    std::mutex mutex;
    std::vector<TMemoryManager*> managers;
    std::vector<TTracedMemoryManager*> traced;
};

// Built on first use, so static initialisers elsewhere can create managers whatever the order in
// which they run.
Registries& Registry() {
    static auto* registries = new Registries;
    return *registries;
}

TProcessHeapState ProcessHeap() {
    TProcessHeapState state;
#if KIV_SANITIZED_ALLOCATOR
    // The sanitizer's allocator stands in for the C library's, whose arena may never have been set
    // up: its statistics would read through a null top chunk.
    const auto allocated = static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
    const auto heap = static_cast<int64_t>(__sanitizer_get_heap_size());
    state.allocated = allocated;
    state.reserved = heap;
    state.overhead = std::max<int64_t>(0, heap - allocated - static_cast<int64_t>(__sanitizer_get_free_bytes()));
#else
    const struct mallinfo2 info = mallinfo2();
    // Large blocks that glibc maps directly lie outside its arenas, so hblkhd is added to both the
    // allocated and the reserved figure.
    state.allocated = static_cast<int64_t>(info.uordblks + info.hblkhd);
    state.reserved = static_cast<int64_t>(info.arena + info.hblkhd);
    state.overhead = std::max<int64_t>(0, static_cast<int64_t>(info.arena) - static_cast<int64_t>(info.uordblks) -
                                              static_cast<int64_t>(info.fordblks));
#endif
    // The heap statistics give no count of live blocks, so this is the sum over the registered
    // managers; blocks allocated past them are missing from it.
    for (const TMemoryUsage& usage : GetMemoryUsages()) state.blocks += usage.count;
    return state;
}

std::atomic<TProcessHeapStateSource> heapSource{&ProcessHeap};

// The first number after "name:" in a "/proc" file of "name: value kB" lines, in bytes; 0 when
// it is not there.
int64_t ProcKilobytes(const std::string& text, std::string_view name) {
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line(text.data() + at, end - at);
        // The colon must follow at once, so a longer key that merely begins with the name does not
        // match. The length test comes first and keeps the index inside the line.
        if (line.size() > name.size() && line.substr(0, name.size()) == name && line[name.size()] == ':') {
            std::string_view rest = line.substr(name.size() + 1);
            while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
            int64_t value = 0;
            std::from_chars(rest.data(), rest.data() + rest.size(), value);
            // The kernel's kB are 1024 bytes: "MemTotal:   16 kB" gives 16384. Without digits the
            // value stays 0.
            return value * 1024;
        }
        at = end + 1;
    }
    return 0;
}

// A small file of the kernel's whole; empty when it cannot be read.
std::string ReadSmallFile(const std::string& path) {
    platform::UniqueFd fd = platform::OpenFile(path.c_str(), O_RDONLY, 0, platform::Links::Follow);
    if (!fd) return {};
    // A fixed buffer, because files under /proc report a size of 0; what lies beyond 8192 bytes is
    // cut off.
    char buffer[8192];
    const ssize_t n = platform::ReadFull(fd.Get(), buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

int64_t NumberOf(const std::string& text, int64_t otherwise) {
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text without leading digits gives the substitute: "max" becomes -1 for memory.high, while
    // "1048576" followed by a line break reads as 1048576.
    return error == std::errc() && end != text.data() ? value : otherwise;
}

}  // namespace

TSystemMemoryState ReadSystemMemoryState() {
    TSystemMemoryState state;
    const std::string meminfo = ReadSmallFile("/proc/meminfo");
    state.total = ProcKilobytes(meminfo, "MemTotal");
    state.available = ProcKilobytes(meminfo, "MemAvailable");
    const std::string status = ReadSmallFile("/proc/self/status");
    state.resident = ProcKilobytes(status, "VmRSS");
    state.swapped = ProcKilobytes(status, "VmSwap");
    // The unified hierarchy's line "0::/path"; memory.high "max" sets no limit.
    const std::string cgroup = ReadSmallFile("/proc/self/cgroup");
    if (const size_t at = cgroup.find("0::/"); at != std::string::npos && (at == 0 || cgroup[at - 1] == '\n')) {
        // Keeps the slash: "0::/user.slice" gives "/user.slice". When no line break follows,
        // substr limits the huge length to the end of the text.
        std::string path = cgroup.substr(at + 3, cgroup.find('\n', at) - at - 3);
        // A group outside the process's cgroup namespace is shown with "..", which names no folder
        // below the mount; the cgroup figures then keep their defaults.
        if (path.find("..") == std::string::npos) {
            const std::string folder = "/sys/fs/cgroup" + (path == "/" ? std::string() : path) + "/";
            state.cgroupHigh = NumberOf(ReadSmallFile(folder + "memory.high"), -1);
            state.cgroupCurrent = NumberOf(ReadSmallFile(folder + "memory.current"), 0);
        }
    }
    return state;
}

namespace {

std::atomic<TSystemMemoryStateSource> systemSource{&ReadSystemMemoryState};

TProcessHeapState HeapState() { return heapSource.load()(); }

uint32_t ScriptsBytes() { return GetAllScriptsMemoryUsage ? GetAllScriptsMemoryUsage() : 0; }

// A whole number, rounded half away from zero, with blanks between the thousands when asked.
std::string Number(double value, bool thousands) {
    const auto n = static_cast<long long>(std::llround(value));
    std::string digits = std::to_string(n < 0 ? -n : n);
    if (thousands)
        for (size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, 1, ' ');
    return n < 0 ? "-" + digits : digits;
}

std::string Kilo(double bytes, bool thousands) { return Number(bytes / 1024, thousands); }

// Items of the one-line report, each cut at the room that is left.
class OneLineReport {
public:
    OneLineReport(char* buffer, size_t size, char separator) : buffer_(buffer), size_(size), separator_(separator) {}

    // False when the report has ended.
    bool Add(const std::string& item) {
        // Writes a separator before each item but the first, then as much of the item as fits. An
        // item that exactly fills the buffer also returns false, since nothing could follow. No
        // terminating zero is written, so callers must use Length.
        if (length_ > 0) {
            if (length_ >= size_) return false;
            buffer_[length_++] = separator_;
            if (length_ >= size_) return false;
        }
        const size_t n = std::min(item.size(), size_ - length_);
        std::memcpy(buffer_ + length_, item.data(), n);
        length_ += n;
        return length_ < size_;
    }
    size_t Length() const { return length_; }
    // Takes the first length characters of the buffer as items written already.
    void Skip(size_t length) { length_ = std::min(length, size_); }

private:
    char* buffer_;
    size_t size_;
    char separator_;
    size_t length_ = 0;
};

// Builds the line from the total, one item per manager in order of creation, and the memory
// reserved from the system. It returns the characters written, at most size, and stops early once
// the buffer is full.
size_t WriteOneLine(char* buffer, size_t size, char separator, bool thousands) {
    const TProcessHeapState state = HeapState();
    OneLineReport report(buffer, size, separator);
    const auto num = [thousands](double v) { return Number(v, thousands); };
    const auto kilo = [thousands](double v) { return Kilo(v, thousands); };
    if (!report.Add("total: " + kilo(double(state.allocated)) + "k/" + num(double(state.blocks))))
        return report.Length();
    for (const TMemoryUsage& usage : GetMemoryUsages()) {
        std::string item;
        if (usage.name == "js") {
            const uint32_t scripts = ScriptsBytes();
            // The subtraction is done in double: the scripts' figure is read at another moment
            // than the manager's, and a larger one gives a negative number instead of wrapping.
            item = usage.name + ": " + kilo(scripts) + (thousands ? " + " : "+") + kilo(double(usage.used) - scripts) +
                   "k/" + num(usage.count);
        } else {
            item = usage.name + ": " + kilo(usage.used) + "k/" + num(usage.count);
        }
        if (!report.Add(item)) return report.Length();
    }
    report.Add("os: " + kilo(double(state.reserved)) + "k");
    return report.Length();
}

std::string PressureReportText() {
    char buffer[1025];
    const int n = IsMemoryPressuredReport(buffer, sizeof buffer);
    return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

// Installs the pressure report into the client log while the library is loaded.
struct Installation {
    Installation() {
        // Takes the place only when it is free, and the destructor clears only its own entry, so a
        // report installed by someone else survives both.
        if (!GetMemoryPressureReport()) SetMemoryPressureReport(&PressureReportText);
    }
    ~Installation() {
        if (GetMemoryPressureReport() == &PressureReportText) SetMemoryPressureReport(nullptr);
        // Buffered events would otherwise be lost at exit; managers used after this point write
        // each event straight to the file.
        CloseTracedMemoryManagers();
    }
} installation;

// Called by the clients on any thread; gathering the figures allocates, and nothing may reach
// the client.
int32_t Base::GetAllocatedTotal() noexcept {
    try {
        return static_cast<int32_t>(MemoryManager_Usage());
    } catch (...) {
        // The failure is logged here and the client gets 0.
        PutException();
        return 0;
    }
}

}  // namespace

// The registry keeps the manager for good. The name labels its row in the reports, where "js" also
// gets the split into scripts and the rest; equal names are not merged.
IMemoryManager* CreateMemoryManager(const std::string& name) {
    auto* manager = new TMemoryManager(name);
    Registries& r = Registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.managers.push_back(manager);
    return manager;
}

// Wraps the manager and records into fileName with ".heaptrace" appended. Addresses from the
// wrapper lie 16 bytes behind the wrapped manager's, so its blocks must be resized and freed
// through the wrapper alone. The wrapped manager's counters include the headers.
IMemoryManager* TracedMemoryManager(IMemoryManager* manager, const std::string& fileName) {
    auto* traced = new TTracedMemoryManager(manager, fileName + ".heaptrace");
    manager->AddRef();
    Registries& r = Registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.traced.push_back(traced);
    return traced;
}

void CloseTracedMemoryManagers() {
    Registries& r = Registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Takes each trace's mutex while holding the registry's. Recording an event must therefore
    // never take the registry's mutex, or the two orders could deadlock.
    for (TTracedMemoryManager* traced : r.traced) traced->Close();
}

// Returns a copy, so the reports can format it after the lock is released while managers go on
// counting.
std::vector<TMemoryUsage> GetMemoryUsages() {
    Registries& r = Registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::vector<TMemoryUsage> usages;
    usages.reserve(r.managers.size());
    for (const TMemoryManager* manager : r.managers) usages.push_back(manager->Usage());
    return usages;
}

// Null puts the built-in source back, so HeapState can call the pointer without a test.
void SetProcessHeapStateSource(TProcessHeapStateSource source) { heapSource.store(source ? source : &ProcessHeap); }

int64_t MemoryManager_Usage() { return HeapState().allocated; }

int64_t GetMemoryUsageNumber() { return HeapState().allocated; }

std::string GetMemoryUsageForStatusbar() {
    const TProcessHeapState state = HeapState();
    // to_chars, not printf: the figure keeps its "." whatever locale the GUI has set.
    char text[32];
    // In units of 1048576 bytes with three decimals: 1572864 gives "1.500". A 64-bit byte count
    // needs at most 13 digits before the point, so 32 characters are enough.
    const auto end = std::to_chars(text, text + sizeof text, double(state.allocated + state.overhead) / 1048576,
                                   std::chars_format::fixed, 3);
    return std::string(text, end.ptr);
}

std::string GetMemoryUsageString(char separator) {
    char buffer[1024];
    return std::string(buffer, WriteOneLine(buffer, sizeof buffer - 1, separator, true));
}

void SetSystemMemoryStateSource(TSystemMemoryStateSource source) {
    systemSource.store(source ? source : &ReadSystemMemoryState);
}

// Returns 0 and leaves the buffer alone when memory is not short; otherwise returns the report's
// length, without a terminating zero.
int IsMemoryPressuredReport(char* buffer, uint32_t size) {
    const TSystemMemoryState system = systemSource.load()();
    // A total of 0 means the figure could not be read and counts as no shortage. The products
    // avoid a rounded percentage: of 1000, 49 available is scarce (4900 < 5000) and 50 is not.
    const bool fewAvailable = system.total > 0 && system.available * 100 < system.total * kScarcePercent;
    // A negative limit stands for none.
    const bool overHigh = system.cgroupHigh >= 0 && system.cgroupCurrent > system.cgroupHigh;
    if (!fewAvailable && !overHigh) return 0;
    size_t length = WriteOneLine(buffer, size, ' ', false);
    OneLineReport report(buffer, size, ' ');
    // The heap's line is there already: the process's sizes and the reason follow it.
    report.Skip(length);
    // The chain ends at the first item that fills the buffer. When both conditions hold, only the
    // available share is given as the reason.
    if (report.Add("rss: " + Kilo(double(system.resident), false) + "k") &&
        report.Add("swap: " + Kilo(double(system.swapped), false) + "k")) {
        if (fewAvailable)
            report.Add("available: " + Number(double(system.available) * 100 / double(system.total), false) + "% of " +
                       Kilo(double(system.total), false) + "k");
        else
            report.Add("cgroup: " + Kilo(double(system.cgroupCurrent), false) + "k over memory.high " +
                       Kilo(double(system.cgroupHigh), false) + "k");
    }
    length = report.Length();
    return static_cast<int>(length);
}

std::string GetMemoryUsageDetailedString() {
    const TProcessHeapState state = HeapState();
    double bytes = double(state.allocated);
    double blocks = double(state.blocks);
    std::string text = "Зарезервировано у ОС:\t" + Kilo(double(state.reserved), true) + "k\n";
    text += "Используется приложением:\t" + Kilo(bytes, true) + "k / " + Number(blocks, true) + " блоков, из них:\n";
    for (const TMemoryUsage& usage : GetMemoryUsages()) {
        if (usage.name == "js") {
            const uint32_t scripts = ScriptsBytes();
            text += " " + usage.name + ":\t" + Kilo(scripts, true) + "+" + Kilo(double(usage.used) - scripts, true) +
                    "k\t/ " + Number(usage.count, true) + " блоков\n";
        } else {
            text +=
                " " + usage.name + ":\t" + Kilo(usage.used, true) + "k\t/ " + Number(usage.count, true) + " блоков\n";
        }
        // What the managers do not account for remains for the last row. The state and the
        // counters are read one after the other, so double lets a small negative rest show as such
        // instead of wrapping.
        bytes -= usage.used;
        blocks -= usage.count;
    }
    text += " pas:\t" + Kilo(bytes, true) + "k\t/ " + Number(blocks, true) + " блоков\n";
    return text;
}

}  // namespace kiv
