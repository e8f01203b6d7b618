// The network library's own text log. Every part of the library writes through WriteLogMessage
// (directly, through adt::LogMessage, or through the hooks of LogHook.h, which the library-wide
// writer takes over when the library starts). A line goes to the daily file (one file per day
// when a log tail is set, one file otherwise) and, for errors, DDL and DANGER lines, also to the
// side files ".err", ".ddl.log" and ".danger.log", which are cut to their last part when they grow
// too big. Files are written in UTF-8 and are open only while a line is appended, so other
// programs may read, copy or delete them at any time.
//
// One thread at a time writes the daily file; lines that other threads log meanwhile are queued
// in memory and written by that thread, which hands over only with an empty queue. A full queue
// holds its caller until the writer has taken the queue; only when the writer stays stuck (the
// disk does not answer) are lines dropped, and their number is written to the log once it moves
// again. Logging never throws.
#pragma once

#include <cstdint>
#include <string_view>

#include "kivnet/adt/core/StringBuilder.h"

namespace adt {

class String;

// What a writer may be given instead of the defaults (tests give small sizes and their clock).
struct LogWriterSettings {
    // A side file of at least this size is cut to its last sideFileKeep bytes before a line is
    // appended; 0 never cuts.
    uint64_t sideFileLimit = 10485760;
    uint32_t sideFileKeep = 1048576;
    // Without a log tail, the one file is emptied when it is bigger than this as the process
    // writes its first line.
    uint64_t singleFileLimit = 1073741824;
    // Bytes queued while another thread writes before a caller has to wait for room.
    uint32_t pendingLimit = 65536;
    // How long a caller waits for room in a full queue before its line is dropped.
    uint32_t queueWaitMs = 1000;
    // How long a file that another process is writing is tried again.
    uint32_t shareWaitMs = 1000;
    // The local time now as a date-time number; null: the system's clock.
    double (*clock)() noexcept = nullptr;
};

class LogWriter {
public:
    explicit LogWriter(const LogWriterSettings& settings = {});
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;
    ~LogWriter();

    // The file name without extension. While none is set, the template the host passed at
    // start-up serves, else the program's file name without its extension.
    void SetBase(const char* base);
    // Days of daily files to keep; 0: one file without a date. While none is set, the host's
    // log tail serves.
    void SetTail(int32_t days);
    // Shown after "ERR": "v" + client version + "/" + server version; set by the connection.
    void SetVersionText(const String& text);

    // Formats and writes one line. Only a failed allocation can leave it (std::bad_alloc).
    void SystemWriteLog(int level, std::string_view text);
    // One line of the given level to the error file only ("danger mutex" reports).
    void WriteErrorFileLine(int level, std::string_view text);
    // The crash path: the queued lines and then text as an error line, taking no lock it cannot
    // get soon and allocating nothing.
    void WriteCrash(std::string_view text) noexcept;

    // The daily file of a day (days since 1899-12-30), and the side file of a suffix.
    void DailyFileName(int32_t dayNumber, StringBuilder& out);
    void SideFileName(const char* suffix, StringBuilder& out);
    // Lines dropped so far because the queue stayed full.
    uint64_t DroppedLines() const noexcept;

private:
    struct State;
    State* state_;
};

// The library-wide writer, built with the library's static objects; it installs the log hooks.
LogWriter& LibraryLogWriter();

// The library's log entry point: to the library-wide writer once the library has started, to
// the standard error stream before.
void WriteLogMessage(int level, std::string_view text) noexcept;
void WriteLogMessage(int level, const char* text) noexcept;

// One log line collected piece by piece.
class LogMessage {
public:
    explicit LogMessage(int level) noexcept : level_(level) {}
    LogMessage(const LogMessage&) = delete;
    LogMessage& operator=(const LogMessage&) = delete;
    // Frees the text without writing it.
    ~LogMessage() = default;

    // Null or empty appends nothing.
    LogMessage& operator<<(const char* text) {
        text_.Append(text);
        return *this;
    }
    // Writes the text at the level when enabled, then empties it.
    void Flush() noexcept;

    bool Enabled() const noexcept { return enabled_; }
    void SetEnabled(bool enabled) noexcept { enabled_ = enabled; }
    int Level() const noexcept { return level_; }
    StringBuilder& Text() noexcept { return text_; }

private:
    bool enabled_ = true;
    int level_;
    StringBuilder text_;
};

}  // namespace adt
