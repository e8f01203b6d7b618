// The library's writers and readers of the tagged binary format: the same bytes as the runtime
// library's (an element is a short header {tag, length} for up to 240 bytes of data, else 255, tag
// and a 4-byte little-endian length; the stream signature is C9 06 "tio" 00 01 00; tag 0 ends a
// stream), so a stream written by either side is read by the other. Only byte-level elements
// exist here: callers encode doubles, fonts, colours and sets themselves.
//
// Everything a reader gets is outside input: a damaged or cut stream raises
// TaggedReaderException, and a reader never allocates more for an element than the bytes that
// actually arrived.
#pragma once

#include <cstdint>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/streams/Streams.h"

namespace adt {

class MemoryBuffer;
class String;
class WideString;
class MemoryTaggedWriter;
class TaggedWriter;

class TaggedReaderException : public IOException {
public:
    using IOException::IOException;
};

class TaggedWriterException : public IOException {
public:
    using IOException::IOException;
};

// An object that writes itself as one element of a tag stream.
class TaggedWritable {
public:
    virtual void WriteTagged(uint8_t tag, TaggedWriter& writer) = 0;

protected:
    ~TaggedWritable() = default;
};

class TaggedWriter {
public:
    TaggedWriter(const TaggedWriter&) = delete;
    TaggedWriter& operator=(const TaggedWriter&) = delete;
    // Frees the staging block; staged bytes are not flushed here (the writers that own a target
    // flush in their own destructors).
    virtual ~TaggedWriter();

    // The sink.
    virtual void WriteData(const void* data, uint32_t n) = 0;

    // One element; 2 GiB or more raises TaggedWriterException "Tag size too long".
    void WriteTag(uint8_t tag, const void* data, uint32_t len);
    void WriteInt(uint8_t tag, int32_t value);
    // A zero-terminated text without its terminator; null writes an empty element.
    void WriteString(uint8_t tag, const char* text);
    void WriteBuffer(uint8_t tag, const MemoryBuffer& buffer);
    // Everything the memory writer holds, as one element.
    void WriteNested(uint8_t tag, MemoryTaggedWriter& writer);
    // Pieces that fit the free staging space are staged; otherwise the staged bytes and the
    // pieces go to the sink in one gathered write.
    void WriteItems(const WriteItem* pieces, uint32_t count);
    // Hands the staged bytes to WriteData.
    void Flush();

    uint32_t Staged() const noexcept { return staged_; }

protected:
    // stagingCapacity 0: the writer stages nothing.
    explicit TaggedWriter(uint32_t stagingCapacity);

    // The gathered-write slot; by default WriteItemsDefault.
    virtual void WriteGathered(const WriteItem* pieces, uint32_t count) { WriteItemsDefault(pieces, count); }
    // WriteData for each piece in order.
    void WriteItemsDefault(const WriteItem* pieces, uint32_t count);
    // Flush for destructors: a failure of the sink is logged, never thrown.
    void FlushQuietly() noexcept;

    uint8_t* staging_ = nullptr;
    uint32_t staged_ = 0;
    uint32_t stagingCapacity_ = 0;
};

// Writes to an output stream through a 4,096-byte staging block; the gathered writes become the
// stream's WriteItems (one gathered send on a socket).
class StreamTaggedWriter : public TaggedWriter {
public:
    explicit StreamTaggedWriter(OutputStream& target);
    ~StreamTaggedWriter() override;

    void WriteData(const void* data, uint32_t n) override;

protected:
    void WriteGathered(const WriteItem* pieces, uint32_t count) override;

private:
    OutputStream* target_;
};

// Collects a stream in a heap block of its own.
class MemoryTaggedWriter : public TaggedWriter {
public:
    MemoryTaggedWriter() : TaggedWriter(0) {}
    ~MemoryTaggedWriter() override;

    void WriteData(const void* data, uint32_t n) override;

    const uint8_t* Data() const noexcept { return data_; }
    uint32_t Size() const noexcept { return size_; }
    uint32_t Capacity() const noexcept { return capacity_; }

private:
    uint8_t* data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
};

// Appends to a buffer it does not own.
class TaggedBufferWriter : public TaggedWriter {
public:
    explicit TaggedBufferWriter(MemoryBuffer& target) : TaggedWriter(0), target_(&target) {}
    ~TaggedBufferWriter() override;

    void WriteData(const void* data, uint32_t n) override;

private:
    MemoryBuffer* target_;
};

class TaggedReader {
public:
    TaggedReader(const TaggedReader&) = delete;
    TaggedReader& operator=(const TaggedReader&) = delete;
    virtual ~TaggedReader() = default;

    // Skips what is left of the current element and reads the next header; 0 at the end of the
    // data (or at an end element).
    uint8_t NextTag();
    // The signature element; anything else raises "Invalid tag stream format".
    void ReadStreamHeader();

    // The getters read the next header first when no element is current, check it (a failed
    // check leaves the element current, so NextTag skips it) and consume the element's data.
    // The data must be exactly n bytes, any tag.
    void ReadFixed(void* dest, uint32_t n);
    void ReadExpected(uint8_t tag, void* dest, uint32_t n);
    int32_t ReadInt(uint8_t tag);
    // An empty element is false; else exactly one byte, non-zero is true.
    bool ReadBool();
    // An empty element gives the shared empty text.
    void ReadString(String& result);
    void ReadString(uint8_t tag, String& result);
    // The buffer's size becomes the element's size.
    void ReadMemoryBuffer(uint8_t tag, MemoryBuffer& buffer);
    // Compact text, as UTF-16.
    void ReadWideString(WideString& result);
    // 07 0B and UTF-8 loses its marker; anything else is Windows-1251 and becomes UTF-8.
    void ReadUtf8String(String& result);

    // Discards n bytes of the data.
    void Skip(uint32_t n);
    // n bytes from the window and then the source; the data ending first raises
    // "Tag stream unexpected eof".
    void ReadRaw(void* dest, uint32_t n);

    uint8_t Tag() const noexcept { return tag_; }
    // Bytes already read from the source and not yet handed out.
    uint32_t Buffered() const noexcept { return windowLeft_; }
    uint32_t Size() const noexcept { return size_; }
    bool Ready() const noexcept { return ready_; }

protected:
    TaggedReader() = default;

    // Up to n bytes from the source past the window; 0 at the end.
    virtual uint32_t ReadData(void* dest, uint32_t n) = 0;
    // Makes the next bytes of the source the window (an empty window at the end).
    virtual void FillBuffer() = 0;
    // No window, no current element.
    void ResetState() noexcept;

    const uint8_t* window_ = nullptr;
    uint32_t windowLeft_ = 0;

private:
    void EnsureHeader();
    void CheckTag(uint8_t tag) const;
    void CheckSize(uint32_t n) const;
    // The current element's data into text, growing it only as the bytes arrive.
    void ReadText(String& text);
    uint32_t ReadSome(void* dest, uint32_t n);

    uint8_t tag_ = 0;
    uint32_t size_ = 0;
    bool ready_ = false;
};

// Reads an input stream through a 4,096-byte window.
class StreamTaggedReader : public TaggedReader {
public:
    explicit StreamTaggedReader(InputStream& source) noexcept : source_(&source) {}

protected:
    uint32_t ReadData(void* dest, uint32_t n) override;
    void FillBuffer() override;

private:
    InputStream* source_;
    uint8_t array_[4096];
};

// Reads streams that the caller writes into it: PrepareBuffer (n), write the n bytes, read.
class MemoryTaggedReader : public TaggedReader {
public:
    MemoryTaggedReader() noexcept = default;
    ~MemoryTaggedReader() override;

    // Room for a new stream of n bytes: a heap block of at least n bytes when there is one, the
    // array inside the reader up to 4,096 bytes, else a new block of exactly n bytes. The reader
    // starts over at the new stream.
    uint8_t* PrepareBuffer(uint32_t n);
    // Frees the heap block and empties the reader.
    void Clear() noexcept;

    bool HasHeapBlock() const noexcept { return block_ != nullptr; }

protected:
    uint32_t ReadData(void* dest, uint32_t n) override;
    void FillBuffer() override;

private:
    const uint8_t* Bytes() const noexcept { return block_ ? block_ : inside_; }

    uint8_t inside_[4096];
    uint8_t* block_ = nullptr;
    uint32_t blockCapacity_ = 0;
    uint32_t size_ = 0;
    uint32_t position_ = 0;
};

// Reads the bytes a buffer holds at construction (the buffer is not owned and must not change
// while the reader reads).
class TaggedBufferReader : public TaggedReader {
public:
    explicit TaggedBufferReader(const MemoryBuffer& buffer) noexcept;

protected:
    uint32_t ReadData(void* dest, uint32_t n) override;
    void FillBuffer() override;

private:
    const uint8_t* data_;
    uint32_t size_;
};

}  // namespace adt
