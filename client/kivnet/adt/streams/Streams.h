// The byte streams of the base library. Requests and results of the session are input streams;
// files, sockets and the compression streams implement them, and the tag streams read and write
// through them. A stream belongs to one thread at a time.
#pragma once

#include <cstdint>

namespace adt {

class MemoryBuffer;

class InputStream {
public:
    // Copies at most n bytes into dest; 0 at the end of the data.
    virtual uint32_t Read(void* dest, uint32_t n) = 0;
    // Bytes readable without waiting.
    virtual uint32_t Available();
    // Reads and discards n bytes, fewer when the data ends first.
    virtual void Skip(uint32_t n);
    virtual ~InputStream() = default;
};

// One piece of a gathered write: the length comes first, then the bytes, as in a socket
// library's buffer descriptor.
struct WriteItem {
    uint32_t length;
    const void* data;
};

class OutputStream {
public:
    virtual void Write(const void* data, uint32_t n) = 0;
    // Writes the pieces in order.
    virtual void WriteItems(const WriteItem* pieces, uint32_t count);
    virtual void Flush() {}
    virtual ~OutputStream() = default;
};

class SeekableInputStream : public InputStream {
public:
    virtual uint64_t GetSize() = 0;
    // To a position from the start.
    virtual void Seek(uint64_t position) = 0;
    virtual void SeekToEnd() = 0;

    // GetSize for callers that keep 32-bit sizes; 4 GiB or more raises adt::Exception
    // "size too big <size>".
    uint32_t GetSize32();
};

class SeekableOutputStream : public OutputStream {
public:
    virtual uint64_t GetSize() = 0;
    virtual void Seek(uint64_t position) = 0;
};

// Appends to a buffer it does not own.
class MemoryOutputStream : public OutputStream {
public:
    explicit MemoryOutputStream(MemoryBuffer& target) noexcept : target_(&target) {}

    void Write(const void* data, uint32_t n) override;

private:
    MemoryBuffer* target_;
};

// Reads a buffer it does not own; the position may be moved past the end, where reads give 0.
class SeekableMemoryInputStream : public SeekableInputStream {
public:
    explicit SeekableMemoryInputStream(const MemoryBuffer& source) noexcept : source_(&source) {}

    uint32_t Read(void* dest, uint32_t n) override;
    uint64_t GetSize() override;
    void Seek(uint64_t position) override { position_ = position; }
    void SeekToEnd() override;

    uint64_t Position() const noexcept { return position_; }

private:
    const MemoryBuffer* source_;
    uint64_t position_ = 0;
};

}  // namespace adt
