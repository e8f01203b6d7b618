#include "rtl/tools/network/StreamAdapters.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/paths/UserFolders.h"
#include "platform/posix/PosixCalls.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

namespace {

[[noreturn]] void WrongMethod(const char* method) {
    throw EInputStream(std::string("Вызван неправильный метод объекта ") + method);
}

// The user's private temporary folder; one that is a link, someone else's or open to others is
// refused.
std::string UserTempFolder() {
    std::string folder = platform::UserTempFolder();
    if (folder.empty()) throw LastError("kiv-" + std::to_string(getuid()));
    return folder;
}

// Exclusive creation; a link in the last place is not followed.
platform::UniqueFd CreateNew(const std::string& name) {
    return platform::OpenFile(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600, platform::Links::NoFollow);
}

// Hands the new file's descriptor to the QFile, which closes it from then on; a file that the
// QFile cannot take is closed and removed.
void OpenOver(QFile& file, platform::UniqueFd fd, const std::string& name) {
    posix_fadvise(fd.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    if (!file.open(fd.Get(), QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        const int code = errno;
        fd.Reset();
        ::unlink(name.c_str());
        throw LastError(name, static_cast<uint32_t>(code ? code : EIO));
    }
    fd.Release();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TInputStream

// Opened for writing too, so that a write reaches writeData and fails there loudly instead of
// being refused quietly by the device.
TInputStream::TInputStream(ComPtr<IInputStream> stream) : stream(std::move(stream)) {
    open(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

bool TInputStream::seek(qint64) { WrongMethod("TInputStream.Seek"); }

qint64 TInputStream::pos() const { WrongMethod("TInputStream.Seek"); }

qint64 TInputStream::size() const { WrongMethod("TInputStream.Seek"); }

qint64 TInputStream::readData(char* data, qint64 maxSize) {
    if (!stream || maxSize <= 0) return 0;
    const int32_t count = static_cast<int32_t>(std::min<qint64>(maxSize, INT32_MAX));
    const int32_t got = stream->Read(data, count);
    return got > count ? -1 : got;
}

qint64 TInputStream::writeData(const char*, qint64) { WrongMethod("TInputStream.Write"); }

// ---------------------------------------------------------------------------------------------
// TTaggedInputStream

void TTaggedInputStream::SetStream(ComPtr<IInputStream> stream) {
    if (stream == this->stream) return;
    this->stream = std::move(stream);
    Reset();
}

size_t TTaggedInputStream::Read(void* dest, size_t size) {
    KIV_ASSERT(stream);
    const int32_t count = static_cast<int32_t>(std::min<size_t>(size, INT32_MAX));
    const int32_t got = stream->Read(dest, count);
    // A failed request answers -1; taking it for the end would pass a cut reply off as whole.
    if (got < 0 || got > count) throw EInputStream("Неизвестная ошибка чтения из потока TTaggedInputStream");
    return static_cast<size_t>(got);
}

void TTaggedInputStream::ReadBuffer() {
    m_buffer = buffer;
    m_buffer_size = Read(buffer, sizeof buffer);
}

// ---------------------------------------------------------------------------------------------
// TTaggedOutputStream

void TTaggedOutputStream::SetStream(ComPtr<IOutputStream> stream) {
    if (stream == this->stream) return;
    this->stream = std::move(stream);
    Reset();
}

void TTaggedOutputStream::Write(const void* data, size_t size) {
    KIV_ASSERT(stream);
    const auto* p = static_cast<const uint8_t*>(data);
    do {
        const int32_t piece = static_cast<int32_t>(std::min<size_t>(size, INT32_MAX));
        if (!stream->Write(p, piece)) throw EOutputStream("Неизвестная ошибка записи в поток TTaggedOutputStream");
        p += piece;
        size -= static_cast<size_t>(piece);
    } while (size > 0);
}

bool TTaggedOutputStream::CloseStream() {
    KIV_ASSERT(stream);
    return stream->Close();
}

// ---------------------------------------------------------------------------------------------
// TMemoryOutput

HRESULT TMemoryOutput::QueryInterface(const GUID& iid, void** out) noexcept {
    if (!out) return E_POINTER;
    if (iid == IUnknown::IID || iid == IOutputStream::IID) {
        *out = static_cast<IOutputStream*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

uint32_t TMemoryOutput::AddRef() noexcept { return static_cast<uint32_t>(++refCount); }

uint32_t TMemoryOutput::Release() noexcept {
    // An object released without a reference is left alone: whoever holds it uncounted may
    // still use it.
    if (!CheckRelease(refCount)) return 0;
    const int32_t n = --refCount;
    if (n == 0) delete this;
    return static_cast<uint32_t>(n);
}

bool TMemoryOutput::Write(const void* buf, int32_t buf_size) noexcept {
    if (buf_size <= 0) return true;
    if (!buf) return false;
    const size_t n = static_cast<size_t>(buf_size);
    try {
        if (buffer.size() - bufferSize < n) Grow(bufferSize + n);
    } catch (...) {
        return false;  // out of memory: nothing may leave an interface method
    }
    std::memcpy(buffer.data() + bufferSize, buf, n);
    bufferSize += n;
    return true;
}

bool TMemoryOutput::Close() noexcept {
    bufferSize = 0;
    std::vector<uint8_t>().swap(buffer);
    return true;
}

std::vector<uint8_t> TMemoryOutput::ToByteArray() {
    buffer.resize(bufferSize);
    return buffer;
}

void TMemoryOutput::Grow(size_t size) { buffer.resize(std::max(2 * buffer.size() + 1024, size)); }

// ---------------------------------------------------------------------------------------------
// TTempStream

TTempStream::TTempStream() {
    const std::string folder = UserTempFolder();
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> pick(0, 999999);
    // Creation is exclusive, so a name taken meanwhile just means another try.
    for (int attempt = 1;; ++attempt) {
        std::string name = folder + "/" + std::to_string(pick(random));
        platform::UniqueFd fd = CreateNew(name);
        if (fd) {
            OpenOver(*this, std::move(fd), name);
            fileName = std::move(name);
            return;
        }
        if (errno != EEXIST || attempt == 1000) throw LastError(name);
    }
}

TTempStream::TTempStream(std::string name) {
    platform::UniqueFd fd = CreateNew(name);
    if (!fd) throw LastError(name);
    OpenOver(*this, std::move(fd), name);
    fileName = std::move(name);
}

TTempStream::~TTempStream() {
    close();
    ::unlink(fileName.c_str());
}

}  // namespace kiv
