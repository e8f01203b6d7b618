/*
 * Records call stacks when exceptions are constructed, turns exceptions and stacks into log text,
 * and checks suspect pointers before they are used. An Exception constructor captures raw return
 * addresses through TCallStack::Fill; they are resolved to names only when ToString asks Location
 * for them. UserStackFrame pushes a note on a per-thread stack, Fill copies those notes, and
 * ToString puts each beside the call whose return address it carries. Frames are picked by
 * counting calls, so the functions that count are kept from being inlined, and a new call layer
 * between them shifts the result. The pointer checks go from address range to kernel probes to
 * type name and raise EInternalBug.
 */
#include "rtl/tools/errors/Bugs.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <sys/uio.h>
#include <unistd.h>

#include <QObject>
#include <QString>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/text/CodePages.h"
#include "rtl/tools/errors/ElfSymbols.h"

namespace kiv {

namespace {

// Atomic because a thread may be formatting a stack while another sets the provider.
std::atomic<TLocationInformationProc> gLocationProvider{nullptr};

std::string Hex8(const void* p) {
    char buf[24];
    // Eight digits are the least, not the most: a 64-bit address such as 7F0012345678 is printed
    // in full.
    std::snprintf(buf, sizeof buf, "%08" PRIXPTR, reinterpret_cast<uintptr_t>(p));
    return buf;
}

// Stops at the first zero or at the capacity, so a fixed array filled to its last element needs no
// terminator.
std::string FromUtf16(const char16_t* s, std::size_t capacity) {
    std::size_t n = 0;
    while (n < capacity && s[n]) ++n;
    return QString::fromUtf16(s, static_cast<qsizetype>(n)).toStdString();
}

// " module.proc(unit:line)" from the provider; else " module+0xoffset" from the dynamic
// linker, followed by " (function)" when the linker knows the function's name; else " ?".
std::string Location(const void* addr) {
    if (TLocationInformation info; FindLocationInformation(addr, info)) {
        std::string module = FromUtf16(info.module_name, std::size(info.module_name));
        // Only the bare module name is shown: "/opt/libx.so" becomes "libx".
        if (auto slash = module.find_last_of("/\\"); slash != std::string::npos) module.erase(0, slash + 1);
        if (auto dot = module.rfind('.'); dot != std::string::npos) module.erase(dot);
        return " " + module + "." + FromUtf16(info.proc_name, std::size(info.proc_name)) + "(" +
               FromUtf16(info.unit_name, std::size(info.unit_name)) + ":" + std::to_string(info.line_no) + ")";
    }
    Dl_info dl;
    if (dladdr(addr, &dl) && dl.dli_fname && dl.dli_fbase) {
        const char* name = std::strrchr(dl.dli_fname, '/');
        char buf[64];
        // The distance from the load base stays the same between runs of one binary, while the
        // address itself changes with each randomised load.
        std::snprintf(buf, sizeof buf, "+0x%" PRIXPTR,
                      reinterpret_cast<uintptr_t>(addr) - reinterpret_cast<uintptr_t>(dl.dli_fbase));
        std::string text = " " + std::string(name ? name + 1 : dl.dli_fname) + buf;
        // A return address may already belong to the next function: the call itself names it.
        // The linker knows only exported functions; the file's own symbol table names the rest.
        const char* at = static_cast<const char*>(addr) - 1;
        Dl_info call;
        link_map* map = nullptr;
        std::string symbol;
        if (dladdr1(at, &call, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP)) {
            // The link map of the main program has an empty name, so its symbols are read through
            // /proc/self/exe. Subtracting l_addr turns the running address into the one the file's
            // symbol table uses.
            if (call.dli_sname)
                symbol = call.dli_sname;
            else if (map)
                symbol = ElfFunctionAt(map->l_name && *map->l_name ? map->l_name : "/proc/self/exe",
                                       reinterpret_cast<uintptr_t>(at) - map->l_addr);
        }
        if (!symbol.empty()) {
            int status = 0;
            // Fails for names that are not mangled, such as those of C functions, and the symbol
            // is then shown as it is. The result comes from malloc, hence the free below, which
            // accepts null.
            char* demangled = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
            text += " (" + (status == 0 && demangled ? std::string(demangled) : symbol) + ")";
            std::free(demangled);
        }
        return text;
    }
    return " ?";
}

// ---------------------------------------------------------------------------------------------
// User frames, one stack per thread: an exception raised on a worker thread neither races with
// the GUI thread's frames nor shows them.

class TStacker final : public IUnknown {
public:
    // Offers no interface at all: the object serves only as a counted handle to a pushed frame.
    HRESULT QueryInterface(const GUID&, void** out) noexcept override {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() noexcept override { return count_.Increment(); }
    uint32_t Release() noexcept override;

    // Oldest frame first. Release removes the last entry whichever handle is let go, so handles
    // must be released in the reverse order of their making. An extra AddRef brings no entry of
    // its own, yet its Release takes one away.
    std::vector<TUserStackEntry> entries;

private:
    RefCount count_;
};

TStacker& Stacker() {
    // Handles point into this thread's own object, so they must be released on the thread that
    // made them, before it ends.
    thread_local TStacker stacker;
    return stacker;
}

uint32_t TStacker::Release() noexcept {
    // Release may not throw: an unbalanced release is logged as the failed assertion it is.
    if (count_.Value() == 0 || entries.empty()) {
        try {
            // This throws, and the catch below logs it; an exception leaving a noexcept function
            // would end the program.
            detail::AssertionFailed("user frame released too often", __FILE__, __LINE__);
        } catch (const std::exception& e) {
            PutException(e);
        }
        return 0;
    }
    // Entry and count go down together. The object lives in thread storage, so a count of 0
    // deletes nothing.
    entries.pop_back();
    return count_.Decrement();
}

// Return addresses up the chain: out[0] is `own`, the return address of the routine asking,
// then its caller's and so on. Anchoring at `own` leaves out the unwinder's frames, which differ
// when a sanitizer wraps backtrace(). Answers how many were stored.
int Frames(std::vector<void*>& out, const void* own) {
    // Room for the frames above `own`, which are dropped, so that a full request can still be met.
    constexpr int kSlack = 4;
    std::vector<void*> raw(out.size() + kSlack);
    const int n = backtrace(raw.data(), static_cast<int>(raw.size()));
    int skip = 0;
    while (skip < kSlack && skip < n && raw[static_cast<std::size_t>(skip)] != own) ++skip;
    if (skip == kSlack || skip == n) skip = 1;  // not found: backtrace's usual first entry
    // With out of size 3, n at 7 and `own` found at index 2, this gives min(5, 3) = 3. An empty
    // backtrace has n 0 and skip 1, and the outer max turns -1 into 0.
    const int count = std::max(0, std::min(n - skip, static_cast<int>(out.size())));
    std::copy_n(raw.begin() + skip, count, out.begin());
    return count;
}

// The return address of the routine that called the caller of this function.
__attribute__((noinline)) const void* ReturnAddressOfCallersCaller() {
    std::vector<void*> frames(3);
    int n = Frames(frames, __builtin_return_address(0));
    // frames[0] lies in UserStackFrame, frames[1] in the function that called it, and frames[2] is
    // where that function will return to. ToString looks for this last address.
    return n > 2 ? frames[2] : nullptr;
}

ComPtr<IUnknown> PushUserFrame(const void* addr, std::string text) {
    TStacker& s = Stacker();
    // The entry goes in before the handle is made, because Release expects an entry for each count
    // it takes back.
    s.entries.push_back({addr, std::move(text)});
    return ComPtr<IUnknown>(&s);
}

// ---------------------------------------------------------------------------------------------
// Memory probes. The kernel reads for us, so an unmapped address gives an error, not a fault.

constexpr uintptr_t kFirstMiB = 1048576;
// User addresses have 47 bits on x86-64 with four-level page tables, so valid ones lie below this
// value.
constexpr uintptr_t kUserSpaceTop = uintptr_t(1) << 47;

// Copies n bytes from p; false when any of them is not readable.
bool SafeRead(const void* p, void* out, std::size_t n) {
    iovec local{out, n};
    iovec remote{const_cast<void*>(p), n};
    // A read that runs into an unmapped page may transfer fewer bytes, so only the full count is a
    // success.
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(n);
}

// One byte of every page of [p, p + size).
bool IsReadable(const void* p, std::size_t size) {
    const uintptr_t begin = reinterpret_cast<uintptr_t>(p);
    if (size == 0) return true;
    // A size that wraps round the top of the address space would make the loop below end at once.
    if (begin + size < begin) return false;
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    char sink;
    // After the first byte the probe moves to page starts. With pages of 4096 bytes, a block of
    // 0x20 bytes at 0x200FF0 is probed at 0x200FF0 and at 0x201000.
    for (uintptr_t at = begin; at < begin + size; at = (at & ~(page - 1)) + page)
        if (!SafeRead(reinterpret_cast<const void*>(at), &sink, 1)) return false;
    return SafeRead(reinterpret_cast<const void*>(begin + size - 1), &sink, 1);
}

// The mappings of /proc/self/maps cover [p, p + size) contiguously, all writable.
bool IsWritable(const void* p, std::size_t size) {
    uintptr_t at = reinterpret_cast<uintptr_t>(p);
    const uintptr_t end = at + size;
    if (end < at) return false;
    // Reading the map tells about write access without a trial write, which would disturb the
    // memory. If the map cannot be opened, the block counts as not writable.
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps) return false;
    char line[1024];
    while (at < end && std::fgets(line, sizeof line, maps)) {
        unsigned long lo = 0, hi = 0;
        char perms[5] = {};
        // The kernel lists mappings by rising address, so one pass is enough. For [0x5000, 0x7000)
        // with mappings 5000-6000 and 6000-8000, at moves to 0x6000 and then 0x8000, which covers
        // the end. After a gap no later line can contain at, so it stays below end and the answer
        // is false.
        if (std::sscanf(line, "%lx-%lx %4s", &lo, &hi, perms) == 3 && lo <= at && at < hi) {
            if (perms[0] != 'r' || perms[1] != 'w') break;
            at = hi;
        }
    }
    std::fclose(maps);
    return at >= end;
}

// A cheap first filter that turns away null and small integers mistaken for pointers, before the
// kernel is asked. It says nothing about whether the address is mapped.
bool InUserRange(uintptr_t a) { return a > kFirstMiB && a < kUserSpaceTop; }

[[noreturn]] void Bug(std::string_view text) { throw EInternalBug(std::string(text)); }

// Tells a name from random bytes by its characters: "3Foo" and "*3Foo" pass, an empty name or a
// lone "*" does not.
bool PlausibleMangledName(const char* name, std::size_t n) {
    std::size_t i = name[0] == '*' ? 1 : 0;  // GCC marks types of internal linkage so
    if (i >= n || name[i] == 0) return false;
    for (; i < n && name[i]; ++i) {
        // isalnum is undefined for negative values, which a plain char above 127 may have.
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (!(std::isalnum(c) || c == '_' || c == '$' || c == '.')) return false;
    }
    return true;
}

// The mangled type name behind a vtable (Itanium layout: the slot before the address point
// holds the type information, whose second word is its name), checked step by step.
std::string CheckedMangledName(const void* vtable, std::string_view text) {
    if (!InUserRange(reinterpret_cast<uintptr_t>(vtable))) Bug(text);
    const void* vtableHead[2];
    // Reads the two words just before the address point; the second of them is the type
    // information pointer.
    if (!SafeRead(static_cast<const char*>(vtable) - sizeof vtableHead, vtableHead, sizeof vtableHead)) Bug(text);
    const void* typeInfo = vtableHead[1];
    const void* words[2];
    if (!InUserRange(reinterpret_cast<uintptr_t>(typeInfo)) || !SafeRead(typeInfo, words, sizeof words)) Bug(text);
    // Zero-filled and read to at most 255 bytes, so it stays terminated. A longer name is cut
    // there and still accepted.
    char name[256] = {};
    const char* src = static_cast<const char*>(words[1]);
    if (!InUserRange(reinterpret_cast<uintptr_t>(src))) Bug(text);
    // Read as far as it is readable; a name may end just before an unmapped page.
    std::size_t got = 0;
    while (got < sizeof name - 1 && SafeRead(src + got, name + got, 1) && name[got]) ++got;
    // If not even the first byte could be read, got is 0 and the name is refused here.
    if (!PlausibleMangledName(name, got)) Bug(text);
    return std::string(name, got);
}

std::string Demangle(const char* mangled) {
    // The star is not part of the mangled name, and the demangler would reject it.
    if (*mangled == '*') ++mangled;
    int status = 0;
    char* d = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string r = status == 0 && d ? d : mangled;
    std::free(d);
    return r;
}

std::string Trim(std::string_view s) {
    const char* ws = " \t\r\n\v\f";
    auto b = s.find_first_not_of(ws);
    // Text made only of white space has no first character to keep; past this point the search for
    // the last one cannot fail.
    if (b == std::string_view::npos) return {};
    return std::string(s.substr(b, s.find_last_not_of(ws) - b + 1));
}

// Source paths in messages start at the project's own folders.
std::string_view SourcePath(const char* file) {
    // "/home/build/client/rtl/a.cpp" becomes "client/rtl/a.cpp"; a path with neither folder is
    // kept whole.
    std::string_view f(file);
    for (std::string_view root : {"/client/", "/tests/"})
        if (auto p = f.find(root); p != std::string_view::npos) return f.substr(p + 1);
    return f;
}

// The whole text must be a number in range. "16" gives 16, while "", "16a", " 16" and
// "99999999999" give def, since from_chars skips no blanks and reports overflow.
int32_t ToIntDef(std::string_view s, int32_t def) {
    int32_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size() && !s.empty() ? v : def;
}

// Capital letters are not accepted and reach the assertion like any other wrong character.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    KIV_ASSERT_MSG(false, std::string("invalid hexadecimal digit '") + c + "'");
    return 0;
}

// Pairs of lower-case hexadecimal digits to bytes; an odd last digit is ignored. The bytes are
// text in the system's ANSI code page.
std::string HexDecode(std::string_view hex) {
    // "4142" gives the bytes 0x41 and 0x42, that is "AB".
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(HexValue(hex[i]) * 16 + HexValue(hex[i + 1]));
    // The first call, without a buffer, asks only for the length; a negative answer is taken as 0,
    // because as a size it would become huge.
    std::u16string wide(static_cast<std::size_t>(std::max(platform::MultiByteToWide(1251, bytes, nullptr, 0), 0)),
                        u'\0');
    platform::MultiByteToWide(1251, bytes, wide.data(), static_cast<int>(wide.size()));
    return platform::Utf16ToUtf8(wide);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void SetLocationInformationProc(TLocationInformationProc provider) { gLocationProvider.store(provider); }

bool FindLocationInformation(const void* addr, TLocationInformation& info) {
    // Loaded once, so that the pointer tested is the pointer called even if another thread
    // replaces it in between.
    const TLocationInformationProc provider = gLocationProvider.load();
    return provider && provider(addr, info);
}

// Must remain a real call: __builtin_return_address(0) below has to be the address in Fill's
// caller, or exclude counts from the wrong frame.
__attribute__((noinline)) void TCallStack::Fill(int exclude, const void* exceptionAddress) {
    addr = exceptionAddress;
    // The first null marks the end of the list for ToString, so entries of an earlier filling must
    // not remain.
    std::fill(std::begin(items), std::end(items), nullptr);
    if (exclude < 0) exclude = 0;
    // frames[k] is the return address of frame k; frame 0 is Fill's own.
    std::vector<void*> frames(static_cast<std::size_t>(kMaxItems + exclude));
    int n = Frames(frames, __builtin_return_address(0));
    int count = 0;
    // With exclude 2, items[0] takes frames[2]; the list ends at kMaxItems or where the stack
    // does.
    for (int k = exclude; k < n && count < kMaxItems; ++k) items[count++] = frames[static_cast<std::size_t>(k)];
    const auto& entries = Stacker().entries;
    // Turned round to run innermost first like items, which lets ToString walk both lists in step.
    user.assign(entries.rbegin(), entries.rend());
}

// Frame 0 is the return address into the caller of GetFrame, and each higher number lies one call
// further out. A negative number, or one beyond the stack's depth, gives null.
__attribute__((noinline)) const void* TCallStack::GetFrame(int n) {
    if (n < 0) return nullptr;
    std::vector<void*> frames(static_cast<std::size_t>(n + 1));
    int got = Frames(frames, __builtin_return_address(0));
    return n < got ? frames[static_cast<std::size_t>(n)] : nullptr;
}

std::string TCallStack::ToString() const {
    // Without a single frame there is nothing to resolve, so a fixed placeholder stands for the
    // stack.
    if (!items[0]) return "\r\n[????????]";
    std::string s;
    if (addr) s = " exception in: [" + Hex8(addr) + "]" + Location(addr) + "\r\n";
    std::size_t match = 0;
    for (int i = 0; i < kMaxItems && items[i]; ++i) {
        if (i > 0) s += "\r\n";
        // A return address points behind its call, possibly at the next source line or function;
        // one byte back lies within the call itself.
        s += "\tat [" + Hex8(items[i]) + "]" + Location(static_cast<const char*>(items[i]) - 1);
        // A user frame carries the return address of the function that pushed it, and for the
        // function running at items[i] that is items[i + 1].
        if (i + 1 < kMaxItems && items[i + 1]) {
            // Starts from the last match instead of 0, since outer calls can only belong to
            // entries further on.
            for (std::size_t j = match; j < user.size(); ++j)
                if (user[j].addr == items[i + 1]) {
                    s += " {" + user[j].text + "}";
                    match = j;
                    break;
                }
        }
    }
    return s;
}

// ---------------------------------------------------------------------------------------------

namespace {
// The stack of the code that made the exception: frame 0 is Fill, 1 this function, 2 the
// exception's constructor.
__attribute__((noinline)) std::shared_ptr<const TCallStack> CaptureStack() noexcept {
    try {
        auto s = std::make_shared<TCallStack>();
        // Leaves out the addresses inside this function and inside Exception's constructor, so the
        // list starts at the code that called that constructor. For a derived class this may be
        // the derived constructor.
        s->Fill(2, nullptr);
        s->addr = s->items[0];
        return s;
    } catch (...) {
        // The stack is an extra: when it cannot be captured, for instance for lack of memory, the
        // exception is still made and StackTrace gives an empty text.
        return nullptr;
    }
}
}  // namespace

Exception::Exception(std::string message) : message_(std::move(message)), stack_(CaptureStack()) {}

Exception::Exception(std::string message, std::exception_ptr cause)
    : message_(std::move(message)), inner_(std::move(cause)), stack_(CaptureStack()) {}

std::string Exception::StackTrace() const { return stack_ ? stack_->ToString() : std::string(); }

void detail::AssertionFailed(std::string_view what, const char* file, int line) {
    throw EAssertionFailed(std::string(what) + " (" + std::string(SourcePath(file)) + ", line " + std::to_string(line) +
                           ")");
}

DetailedException::DetailedException(std::string text, std::string extraText, std::string detailing)
    : Exception(std::string()) {
    SetParts(std::move(text), std::move(extraText), std::move(detailing));
}

void DetailedException::SetParts(std::string text, std::string extraText, std::string detailing) {
    // Put together before the parts are moved away below. Parts "A", "B" and "C" give three lines;
    // an empty extra or detailing part leaves no empty line.
    std::string message = text;
    if (!extraText.empty()) message += "\n" + extraText;
    if (!detailing.empty()) message += "\n" + detailing;
    SetMessage(std::move(message));
    mText = std::move(text);
    mExtraText = std::move(extraText);
    mDetailing = std::move(detailing);
}

// The marker travels as extra text and so also becomes part of the message, where
// IsSilentException can find it without knowing the type.
SilentException::SilentException(std::string text, std::string detailing)
    : DetailedException(std::move(text), std::string(kSilentMarker), std::move(detailing)) {}

SilentUserCancelException::SilentUserCancelException() : SilentException("Запрос отменен пользователем") {}

SilentUserCancelException::SilentUserCancelException(std::string text, std::string detailing)
    : SilentException(std::move(text), std::move(detailing)) {}

// A text that starts with the prefix carries coded fields: "$@app&4142|5|43" gives text "AB", type
// 5 and detailing "C". Other texts are taken as they are. The base starts out empty because its
// parts are known only after decoding.
ScriptException::ScriptException(std::string text, std::string extraText, std::string detailing)
    : DetailedException(std::string()) {
    constexpr std::string_view kAppPrefix = "$@app&";
    if (text.starts_with(kAppPrefix)) {
        _type = 16;
        std::string rest = Trim(std::string_view(text).substr(kAppPrefix.size()));
        if (auto bar = rest.find('|'); bar != std::string::npos) {
            std::string tail = rest.substr(bar + 1);
            rest.erase(bar);
            if (auto bar2 = tail.find('|'); bar2 != std::string::npos) {
                // A type field that is not a number falls back to 16, the same value as when the
                // field is absent.
                _type = ToIntDef(std::string_view(tail).substr(0, bar2), 16);
                // Detailing carried inside the text replaces the argument of the same name.
                detailing = HexDecode(std::string_view(tail).substr(bar2 + 1));
            } else {
                _type = ToIntDef(tail, 16);
            }
        }
        text = HexDecode(rest);
    }
    SetParts(std::move(text), std::move(extraText), std::move(detailing));
}

ScriptException ScriptException::CreateFromError(const TScriptErrorInfo& error) {
    return ScriptException(error.message, error.extraText, FormatDetailing(error));
}

std::string ScriptException::FormatDetailing(const TScriptErrorInfo& error) {
    // With neither a file nor a line there is no position to add. Otherwise the position follows
    // the detailing on lines of its own, such as "file:a.js ", "line:3 x = 1 " and "token:x".
    if (error.fileName.empty() && error.line == 0) return error.detailing;
    std::string s = error.detailing;
    if (!s.empty()) s += "\n";
    return s + "file:" + error.fileName + " \nline:" + std::to_string(error.line) + " " + error.sourceLine +
           " \ntoken:" + error.token;
}

// Reads errno now, so nothing that can change it may run between the failed call and this
// constructor.
LastError::LastError(std::string msg) : LastError(std::move(msg), static_cast<uint32_t>(errno)) {}

LastError::LastError(std::string msg, uint32_t code) : Exception(std::string()), _code(code) {
    char buf[1024];
    // This is the GNU form, which may return a fixed text and leave buf untouched, so only the
    // returned pointer is used.
    const char* text = strerror_r(static_cast<int>(code), buf, sizeof buf);
    // Code 2 with "open x" gives "open x [2]No such file or directory"; trimming removes the
    // leading blank when msg is empty.
    SetMessage(Trim(msg + " [" + std::to_string(code) + "]" + text));
}

bool IsSilentException(const std::exception& e) noexcept {
    if (dynamic_cast<const SilentException*>(&e)) return true;
    // Also recognises a silent error that was wrapped in another type, as long as its message went
    // along.
    if (std::string_view(e.what()).find(kSilentMarker) != std::string_view::npos) return true;
    auto* d = dynamic_cast<const DetailedException*>(&e);
    return d && d->ExtraText().find(kSilentMarker) != std::string::npos;
}

namespace {
// A cause chain longer than this is cut: an exception made its own cause would never end.
constexpr int kMaxCauses = 32;

// Declared ahead because the two overloads call each other along a cause chain.
std::string ExceptionText(const std::exception_ptr& e, int depth);

std::string ExceptionText(const std::exception& e, int depth) {
    std::string s;
    std::exception_ptr cause;
    if (auto* k = dynamic_cast<const Exception*>(&e)) {
        s = std::string(k->ClassName()) + ": " + k->Message() + "\r\n" + k->StackTrace();
        cause = k->InnerException();
    } else {
        s = TypeName(typeid(e)) + ": " + e.what() + "\r\n";
        // Standard exceptions keep a cause only when thrown through std::throw_with_nested, which
        // adds this base class.
        if (auto* nested = dynamic_cast<const std::nested_exception*>(&e)) cause = nested->nested_ptr();
    }
    // The outermost exception has depth 0, so at most 32 causes follow it.
    if (cause && depth < kMaxCauses) s += "\r\ncaused by " + ExceptionText(cause, depth + 1);
    return s;
}

std::string ExceptionText(const std::exception_ptr& e, int depth) {
    if (!e) return {};
    // An exception_ptr cannot be looked into directly; throwing it again and catching it by type
    // is the way to reach the object.
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return ExceptionText(x, depth);
    } catch (const char* text) {
        return std::string("const char*: ") + (text ? text : "");
    } catch (const std::string& text) {
        return "std::string: " + text;
    } catch (...) {
        // Names the type of a thrown object that is none of the above: a thrown 5 gives "int: ".
        // The type can be null for an exception from another language's runtime.
        const std::type_info* t = abi::__cxa_current_exception_type();
        return (t ? TypeName(*t) : std::string("?")) + ": ";
    }
}
}  // namespace

std::string exception2string(const std::exception& e) { return ExceptionText(e, 0); }
std::string exception2string(const std::exception_ptr& e) { return ExceptionText(e, 0); }

// ---------------------------------------------------------------------------------------------

__attribute__((noinline)) ComPtr<IUnknown> UserStackFrame(const QObject* object, std::string_view text) {
    // Has to be called straight from here, as the helper counts calls outwards from its own
    // caller.
    const void* addr = ReturnAddressOfCallersCaller();
    if (!object) return PushUserFrame(addr, std::string(text));
    // A named object gives a text like "QWidget[name:main].Open", an unnamed one "QWidget.Open".
    std::string s = object->metaObject()->className();
    if (QString name = object->objectName(); !name.isEmpty()) s += "[name:" + name.toStdString() + "]";
    return PushUserFrame(addr, s + "." + std::string(text));
}

__attribute__((noinline)) ComPtr<IUnknown> UserStackFrame(std::string_view text) {
    // Does the work itself instead of calling the other overload, which would add a call and shift
    // the address found.
    return PushUserFrame(ReturnAddressOfCallersCaller(), std::string(text));
}

std::string UserCallStack() {
    std::string s;
    // Oldest frame first, the reverse of the order in TCallStack::user.
    for (const auto& e : Stacker().entries) s += e.text + "\r\n";
    return s;
}

__attribute__((noinline)) void WriteCallStackToLog(std::string_view title, TLogLevel level) {
    TCallStack stack;
    // Leaves out the address inside this function, so the log starts at its caller. With a null
    // exception address ToString writes no "exception in" line.
    stack.Fill(1, nullptr);
    Put(level, std::string(title) + "\r\n" + stack.ToString());
}

// ---------------------------------------------------------------------------------------------

std::string TypeName(const std::type_info& type) { return Demangle(type.name()); }

// Gives "nil", "QWidget" or "QWidget[main]". It calls into the object, so the pointer must be null
// or point to a living one.
std::string DescribeObject(const QObject* object) {
    if (!object) return "nil";
    std::string s = object->metaObject()->className();
    if (QString name = object->objectName(); !name.isEmpty()) s += "[" + name.toStdString() + "]";
    return s;
}

// Compares numbers only and never touches the memory, so true does not mean that the address is
// mapped.
bool IsProcessPrivateMemory(const void* p) noexcept {
    auto a = reinterpret_cast<uintptr_t>(p);
    return a >= kFirstMiB && a < kUserSpaceTop;
}

// The condition describes the bug itself: true raises, the reverse of an assertion.
void CheckBug(bool condition, std::string_view text) {
    if (condition) Bug(text);
}

void CheckReadMem(const void* p, std::size_t size, std::string_view text) {
    // The range test comes first and also applies to a size of 0, for which IsReadable alone would
    // accept any pointer.
    if (!InUserRange(reinterpret_cast<uintptr_t>(p)) || !IsReadable(p, size)) Bug(text);
}

void CheckMem(const void* p, std::size_t size, std::string_view text) {
    // Goes first because the writable test checks no address range of its own.
    CheckReadMem(p, size, text);
    if (!IsWritable(p, size)) Bug(text);
}

void CheckClass(const void* vtable, std::string_view text) {
    // Whatever goes wrong inside, the caller sees EInternalBug: one raised by the checks passes
    // through unchanged, and anything else, such as a lack of memory, becomes one with the same
    // text.
    try {
        CheckedMangledName(vtable, text);
    } catch (const EInternalBug&) {
        throw;
    } catch (...) {
        Bug(text);
    }
}

void detail::CheckObj(const void* object, std::size_t size, std::string_view text) {
    CheckBug(object == nullptr, text);
    const void* vtable = nullptr;
    CheckReadMem(object, sizeof vtable, text);
    // In the Itanium layout a polymorphic object begins with its vtable pointer, so this word
    // leads to the type. It was found readable just above.
    std::memcpy(&vtable, object, sizeof vtable);
    std::string name;
    try {
        name = CheckedMangledName(vtable, text);
    } catch (const EInternalBug&) {
        throw;
    } catch (...) {
        Bug(text);
    }
    // The full size is checked only once the type is known, so the message can name it, as in
    // "text: Foo invalid".
    CheckMem(object, size, std::string(text) + ": " + Demangle(name.c_str()) + " invalid");
}

std::string AssertNoRefsMessage(int refCount, std::string_view objectDescription) {
    // An empty text means no references. Any other count is reported, a negative one included: 2
    // gives "Foo has 2 referer".
    if (refCount == 0) return {};
    return std::string(objectDescription) + " has " + std::to_string(refCount) + " referer";
}

void AssertNoRefs(int refCount, std::string_view objectDescription) {
    if (refCount != 0) throw AssertNoRefsException(AssertNoRefsMessage(refCount, objectDescription));
}

}  // namespace kiv
