// Bytes compared with a golden file under tests/fixtures; KIV_WRITE_GOLDEN=1 writes it instead, to
// be reviewed before it is committed.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <vector>

#include "TestPaths.h"

namespace kiv::test {

// Builds the fixture's path, then either overwrites that file with the given bytes or reads it
// whole and compares, so a different length fails just as a changed byte does. The outcome is
// returned, not reported, so the caller has to wrap the call in EXPECT_TRUE or ASSERT_TRUE.
inline ::testing::AssertionResult MatchesGoldenBytes(const std::vector<uint8_t>& bytes, const QString& fixture) {
    QFile golden(QString::fromStdString(kivtest::FixturesDir() + "/") + fixture);
    const QByteArray drawn(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    if (qEnvironmentVariable("KIV_WRITE_GOLDEN") == "1") {
        // A short write fails too, since write returns the count of bytes taken, or -1 on error.
        // Opening creates the file but not its folder, which must exist.
        if (!golden.open(QIODevice::WriteOnly) || golden.write(drawn) != drawn.size())
            return ::testing::AssertionFailure() << "cannot write " << fixture.toStdString();
        return ::testing::AssertionSuccess();
    }
    if (!golden.open(QIODevice::ReadOnly))
        return ::testing::AssertionFailure()
               << fixture.toStdString() << " is missing: KIV_WRITE_GOLDEN=1 writes the golden bytes to review";
    const QByteArray expected = golden.readAll();
    if (expected == drawn) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the bytes differ from " << fixture.toStdString() << ": "
                                         << drawn.toHex(' ').toStdString() << " vs "
                                         << expected.toHex(' ').toStdString();
}

}  // namespace kiv::test
