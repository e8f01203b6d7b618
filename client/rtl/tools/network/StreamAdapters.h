// The network library's byte streams seen from the host: tagged readers and writers over them,
// a read-only device over an input stream, an output stream that collects bytes in memory, and
// a temporary file that deletes itself.
#pragma once

#include <QFile>
#include <QIODevice>
#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/net/Streams_intf.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

class EInputStream : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EInputStream"; }
};

class EOutputStream : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EOutputStream"; }
};

// A sequential, read-only device over an IInputStream. Writing, seeking and asking for the size
// or the position raise EInputStream.
class TInputStream : public QIODevice {
public:
    explicit TInputStream(ComPtr<IInputStream> stream = nullptr);
    void SetStream(ComPtr<IInputStream> stream) { this->stream = std::move(stream); }

    bool isSequential() const override { return true; }
    bool seek(qint64 pos) override;
    qint64 pos() const override;
    qint64 size() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    ComPtr<IInputStream> stream;
};

// Reads a tagged stream from an IInputStream; SetStream to another stream starts over.
class TTaggedInputStream : public TTaggedReader {
public:
    explicit TTaggedInputStream(ComPtr<IInputStream> stream = nullptr) : stream(std::move(stream)) {}
    void SetStream(ComPtr<IInputStream> stream);

    size_t Read(void* dest, size_t size) override;
    void ReadBuffer() override;

private:
    ComPtr<IInputStream> stream;
    TBufArray buffer;
};

// Writes a tagged stream into an IOutputStream. SetStream to another stream drops what is
// staged, so the caller flushes before it switches.
class TTaggedOutputStream : public TTaggedWriter {
public:
    explicit TTaggedOutputStream(ComPtr<IOutputStream> stream = nullptr) : stream(std::move(stream)) {}
    void SetStream(ComPtr<IOutputStream> stream);

    void Write(const void* data, size_t size) override;
    bool CloseStream();

private:
    ComPtr<IOutputStream> stream;
};

// An IOutputStream that collects the bytes in memory. Made with new, held by ComPtr; it frees
// itself at its last Release. Counted without atomics: one thread uses it.
class TMemoryOutput final : public IOutputStream {
public:
    TMemoryOutput() = default;

    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override;
    uint32_t Release() noexcept override;
    // Appends; nothing for a size of 0 or less.
    bool Write(const void* buf, int32_t buf_size) noexcept override;
    // Forgets the bytes.
    bool Close() noexcept override;

    std::vector<uint8_t> ToByteArray();
    // Makes the array max(2 x its length + 1,024, size) bytes long.
    void Grow(size_t size);
    // The length of the array, used or not.
    size_t Capacity() const { return buffer.size(); }

private:
    ~TMemoryOutput() = default;

    int32_t refCount = 0;
    std::vector<uint8_t> buffer;
    size_t bufferSize = 0;
};

// A temporary file, private to the user, that is deleted when the object is destroyed.
class TTempStream : public QFile {
public:
    // A new file with a free random name in the user's temporary folder.
    TTempStream();
    // Creates the named file, which must not exist yet; raises LastError when it cannot.
    explicit TTempStream(std::string fileName);
    ~TTempStream() override;

    const std::string& FileName() const { return fileName; }

private:
    std::string fileName;
};

}  // namespace kiv
