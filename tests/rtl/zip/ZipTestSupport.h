// What the stream and archive suites share: reading a stream to its end, an expected error, and
// outside tools (gzip, unzip, python3) run with arguments as a list, never through a shell; a
// tool that is not installed fails the test.
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "rtl/tools/streams/Streams.h"

namespace kivtest {

struct ToolResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline bool HaveTool(const char* name) { return !QStandardPaths::findExecutable(name).isEmpty(); }

inline ToolResult RunTool(const QString& program, const QStringList& args, const std::string& input = {}) {
    QProcess p;
    p.start(program, args);
    ToolResult r;
    if (!p.waitForStarted(10000)) return r;
    if (!input.empty()) p.write(input.data(), static_cast<qint64>(input.size()));
    p.closeWriteChannel();
    p.waitForFinished(60000);
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    const QByteArray out = p.readAllStandardOutput(), err = p.readAllStandardError();
    r.out.assign(out.constData(), static_cast<size_t>(out.size()));
    r.err.assign(err.constData(), static_cast<size_t>(err.size()));
    return r;
}

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Everything a stream gives, read in pieces.
inline std::vector<uint8_t> ReadAll(kiv::TStream& s, size_t piece = 4000) {
    std::vector<uint8_t> out, buf(piece);
    for (;;) {
        const int64_t n = s.Read(buf.data(), static_cast<int64_t>(buf.size()));
        if (n == 0) return out;
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    }
}

// f raises E with that message.
template <class E, class F>
void ExpectRaises(F&& f, const std::string& message) {
    try {
        f();
        ADD_FAILURE() << "nothing raised, expected " << message;
    } catch (const E& e) {
        EXPECT_EQ(e.Message(), message);
    }
}

#define KIV_NEED_TOOL(name) \
    ASSERT_TRUE(::kivtest::HaveTool(name)) << name << " is not installed (scripts/setup installs it)"

}  // namespace kivtest
