// The ZIP writer and reader: golden archives built from the record layouts, round trips, the
// archives of zip and Python's zipfile both ways, name code pages, damaged archives, the entry
// streams' seeks and checks, and an archive of 65,536 entries.
#include "rtl/zip/ZipIO.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../../support/TestPaths.h"
#include "ZipTestSupport.h"

namespace kiv {
namespace {

using kivtest::ExpectRaises;
using kivtest::ReadAll;
using Bytes = std::vector<uint8_t>;

// Gives repeatable data: Pattern(100, 7) starts 3, 10, 17. As 251 is prime, the bytes repeat after
// 251 places for the factors used here, so longer inputs give deflate something to shorten.
Bytes Pattern(size_t n, unsigned k) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * k + 3) % 251);
    return b;
}

// Values stay below 32, so five bits of each byte vary: deflate can shorten the data, but not to
// almost nothing. The standard fixes the sequence of mt19937, so one seed gives the same bytes
// everywhere.
Bytes Random(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(gen() % 32);
    return b;
}

Bytes Fixture(const char* name) { return kivtest::ReadFileBytes(kivtest::FixturesDir() + "/zip/" + name); }

struct Item {
    std::string name;
    Bytes data;
};

Bytes Write(const std::vector<Item>& items, bool oldFormat, bool testMode, TCompressionLevel level, double time = 0) {
    TMemoryStream out;
    TZipWriter w(&out, testMode);
    w.SetOldFormat(oldFormat);
    // A 129-byte item arrives as 77 and 52 bytes, passing 128 inside the second write. An empty
    // item skips the inner loop, so NextEntry alone must create its entry.
    for (const Item& i : items) {
        w.NextEntry(i.name, level, time);
        // In uneven pieces, so that the first-write buffer is crossed inside a write.
        for (size_t at = 0; at < i.data.size(); at += 77)
            EXPECT_EQ(w.Write(i.data.data() + at, static_cast<int64_t>(std::min<size_t>(77, i.data.size() - at))),
                      static_cast<int64_t>(std::min<size_t>(77, i.data.size() - at)));
    }
    w.Finish();
    return out.Bytes();
}

// The sizes lie on both sides of the writer's limit: up to 128 bytes an entry is stored as it is,
// from 129 it is deflated. The last name is not ASCII, which brings the name encoding into the
// golden bytes.
const std::vector<Item> kGoldenItems = {
    {"empty.txt", {}},
    {"hundred.bin", Pattern(100, 7)},
    {"deflated.bin", Pattern(129, 1)},
    {"дата.txt", {0xAE, 0xE2, 0xE7, 0xF1, 0xE2, 0x20, 0xA7, 0xA0, 0x20, 0xAA, 0xA2, 0xA0, 0xE0, 0xE2, 0xA0, 0xAB}},
};

TEST(ZipWriterTest, TestModeArchivesMatchTheGoldenBytes) {
    for (const bool old : {false, true}) {
        const Bytes first = Write(kGoldenItems, old, true, TCompressionLevel::CompressionMax, 45000.5);
        const Bytes second = Write(kGoldenItems, old, true, TCompressionLevel::CompressionMax, 12345.25);
        // Two different times must give the same bytes: test mode keeps the caller's time out of
        // the archive, otherwise no fixture could match.
        EXPECT_EQ(first, second) << old;
        EXPECT_EQ(first, Fixture(old ? "testmode_old.zip" : "testmode.zip")) << old;
    }
}

TEST(ZipWriterTest, AnArchiveWithoutEntriesIsTheEndRecordAlone) {
    const Bytes empty = Write({}, false, false, TCompressionLevel::CompressionDefault);
    EXPECT_EQ(empty.size(), 22u);
    EXPECT_EQ(empty, Fixture("empty.zip"));
}

TEST(ZipWriterTest, ErrorsOfAWriteOnlyStream) {
    TMemoryStream out;
    TZipWriter w(&out, false);
    ExpectRaises<EZipError>([&] { w.Write("a", 1); }, "Не задан входной файл");
    w.NextEntry("a", TCompressionLevel::CompressionDefault, 0);
    EXPECT_EQ(w.Write("a", 1), 1);
    char b[2];
    ExpectRaises<EZipError>([&] { w.Read(b, 1); }, "Операция чтения не поддерживается");
    ExpectRaises<EZipError>([&] { w.Seek(0, TSeekOrigin::soCurrent); }, "Операция Seek не поддерживается");
    w.Finish();
    ExpectRaises<EZipError>([&] { w.Write("a", 1); }, "Не задан входной файл");
}

TEST(ZipWriterTest, EntryNamesAndDosTimes) {
    struct NameCase {
        const char* in;
        const char* out;
    };
    for (const NameCase c :
         {NameCase{"", ""}, NameCase{"a*b?c\\d/e", "a_b_c_d/e"}, NameCase{"отчёт?.txt", "отчёт_.txt"}})
        EXPECT_EQ(TZipWriter::ConvertToEntryName(c.in), c.out);
    struct TimeCase {
        double dateTime;
        uint16_t date, time;
    };
    // 2024-03-15 13:45:37 is day 45366; 1980-01-01 00:00:00 is day 29221; the zero date-time.
    const double t = 45366 + (13 * 3600 + 45 * 60 + 37) / 86400.0;
    // The date packs year - 1980, month and day into 7, 4 and 5 bits; the time packs hours,
    // minutes and seconds / 2, so 37 seconds become 18. Day 0 is 30 December 1899: 1899 - 1980 =
    // -81 wraps to 47 in seven bits, and 47 * 512 + 12 * 32 + 30 = 0x5F9E.
    for (const TimeCase c : {TimeCase{t, 44 * 512 + 3 * 32 + 15, 13 * 2048 + 45 * 32 + 18}, TimeCase{29221, 33, 0},
                             TimeCase{0, 0x5F9E, 0}}) {
        EXPECT_EQ(TZipWriter::Date2DOS(c.dateTime), c.date) << c.dateTime;
        EXPECT_EQ(TZipWriter::Time2DOS(c.dateTime), c.time) << c.dateTime;
    }
}

TEST(ZipReaderTest, DosDateTimes) {
    struct Case {
        uint16_t date, time;
        double expected;
    };
    // A date that does not exist gives the fixed day -3650, an impossible time gives midnight of
    // the right date, and nothing is raised.
    const Case cases[] = {
        {44 * 512 + 3 * 32 + 15, 13 * 2048 + 45 * 32 + 18, 45366 + (13 * 3600 + 45 * 60 + 36) / 86400.0},
        {33, 31, 29221},                     // 62 seconds become 0
        {44 * 512 + 2 * 32 + 30, 0, -3650},  // 30 February: 1 January 1890
        {44 * 512 + 13 * 32 + 1, 0, -3650},  // month 13
        {33, 24 * 2048, 29221},              // hour 24: midnight
        {0x5F9E, 0, 46751},                  // the test-mode date read back: 30 December 2027
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(TZipReader::DOSToDateTime(c.date, c.time), c.expected, 1e-9) << c.date << " " << c.time;
    }
}

TEST(ZipRoundTripTest, NamesSizesTimesAndDataComeBack) {
    const double t = 45366 + (13 * 3600 + 45 * 60 + 37) / 86400.0;
    const std::vector<Item> items = {
        {"empty", {}},
        {"one", {42}},
        {"dir/exactly128", Pattern(128, 3)},
        {"Кириллица/129.bin", Pattern(129, 5)},
        {"big", Random(300000, 1)},
        {"same-name", {1}},
        {"same-name", {2}},
    };
    for (const bool old : {false, true})
        for (const TCompressionLevel level :
             {TCompressionLevel::CompressionNone, TCompressionLevel::CompressionDefault}) {
            const Bytes zip = Write(items, old, false, level, t);
            TZipReader r;
            r.OpenMemory(zip);
            ASSERT_EQ(r.EntryCount(), static_cast<int64_t>(items.size()));
            EXPECT_FALSE(r.UseZip64());
            for (size_t i = 0; i < items.size(); ++i) {
                const TZipEntry& e = r.GetEntry(static_cast<int64_t>(i));
                EXPECT_EQ(e.name, items[i].name);
                EXPECT_EQ(e.uncompressed_size, static_cast<int64_t>(items[i].data.size()));
                // Size and level decide together: at the default level 128 bytes stay stored and
                // 129 are deflated, while CompressionNone stores all the items.
                EXPECT_EQ(e.compressed, level != TCompressionLevel::CompressionNone && items[i].data.size() > 128) << i;
                // DOS times keep even seconds: 37 comes back as 36, so a difference of up to two
                // seconds is allowed once days are scaled to seconds.
                EXPECT_LE(std::fabs(e.time - t) * 86400, 2.0);
                auto s = r.CreateContentStream(static_cast<int64_t>(i));
                EXPECT_EQ(ReadAll(*s), items[i].data) << items[i].name;
            }
            EXPECT_EQ(r.IndexOfEntry("same-name"), 5);  // the first of two
            EXPECT_EQ(r.IndexOfEntry("Same-name"), -1);
            EXPECT_EQ(r.IndexOfEntry("big"), 4);
            EXPECT_EQ(r.GetEntryByName("one").uncompressed_size, 1);
            ExpectRaises<Exception>([&] { r.GetEntryByName("absent"); }, "Не найден \"absent\" в архиве");
            ExpectRaises<Exception>([&] { r.CreateContentStreamByName("ONE"); }, "Не найден \"ONE\" в архиве");
        }
}

TEST(ZipRoundTripTest, ANegativeTimeIsNow) {
    TMemoryStream out;
    TZipWriter w(&out, false);
    w.NextEntry("now", TCompressionLevel::CompressionDefault, -1);
    w.Finish();
    TZipReader r;
    r.OpenMemory(out.Bytes());
    // Taken after the writing, so the clock may have moved on; the limit of 120 seconds covers
    // this and a lost odd second. Local time is used, since a DOS stamp has no time zone.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0: for March 2024 they hold 124 and 2, which give
    // the fields 44 and 3.
    const double dosNow = TZipReader::DOSToDateTime(
        static_cast<uint16_t>(((local.tm_year - 80) & 127) * 512 + (local.tm_mon + 1) * 32 + local.tm_mday),
        static_cast<uint16_t>(local.tm_hour * 2048 + local.tm_min * 32 + local.tm_sec / 2));
    EXPECT_LE(std::fabs(r.GetEntry(0).time - dosNow) * 86400, 120.0);
}

// ---------------------------------------------------------------------------------------------
// Other tools

TEST(ZipInteropTest, UnzipAndPythonAcceptOurArchives) {
    KIV_NEED_TOOL("unzip");
    KIV_NEED_TOOL("python3");
    QTemporaryDir dir;
    const std::vector<Item> items = {{"a.txt", Pattern(10, 1)}, {"sub/b.bin", Random(200000, 2)}, {"empty", {}}};
    for (const bool old : {false, true}) {
        const std::string path = dir.filePath(old ? "old.zip" : "new.zip").toStdString();
        kivtest::WriteFileBytes(path, Write(items, old, false, TCompressionLevel::CompressionDefault, 45366.5));
        const kivtest::ToolResult t = kivtest::RunTool("unzip", {"-t", QString::fromStdString(path)});
        EXPECT_EQ(t.exitCode, 0) << t.out << t.err;
        // testzip returns None when no entry fails its CRC check. The printed text is then
        // compared whole, so names, sizes, checksums, times and the order of entries are checked
        // in one go.
        const kivtest::ToolResult p = kivtest::RunTool(
            "python3", {"-c",
                        "import sys, zipfile, zlib\n"
                        "z = zipfile.ZipFile(sys.argv[1])\n"
                        "assert z.testzip() is None\n"
                        "for i in z.infolist(): print(i.filename, i.file_size, zlib.crc32(z.read(i)), i.date_time)\n",
                        QString::fromStdString(path)});
        EXPECT_EQ(p.exitCode, 0) << p.err;
        const uint32_t crc =
            static_cast<uint32_t>(::crc32(0, items[1].data.data(), static_cast<uInt>(items[1].data.size())));
        EXPECT_EQ(p.out, "a.txt 10 " + std::to_string(::crc32(0, items[0].data.data(), 10)) +
                             " (2024, 3, 15, 12, 0, 0)\nsub/b.bin 200000 " + std::to_string(crc) +
                             " (2024, 3, 15, 12, 0, 0)\nempty 0 0 (2024, 3, 15, 12, 0, 0)\n");
    }
}

TEST(ZipInteropTest, WeReadTheArchivesOfPythonAndZip) {
    KIV_NEED_TOOL("python3");
    KIV_NEED_TOOL("zip");
    QTemporaryDir dir;
    const std::string py = dir.filePath("py.zip").toStdString();
    // Host 3, UTF-8 names (bit 11), entry comments and, written to an unseekable stream, data
    // descriptors (bit 3) with zeros in the local headers.
    const kivtest::ToolResult made = kivtest::RunTool(
        "python3", {"-c",
                    "import sys, zipfile\n"
                    "class Pipe:\n"
                    "    def __init__(s, f): s.f = f; s.n = 0\n"
                    "    def write(s, b): s.n += len(b); return s.f.write(b)\n"
                    "    def tell(s): raise OSError('unseekable')\n"
                    "    def flush(s): s.f.flush()\n"
                    "with open(sys.argv[1], 'wb') as f:\n"
                    "    with zipfile.ZipFile(Pipe(f), 'w', zipfile.ZIP_DEFLATED) as z:\n"
                    "        i = zipfile.ZipInfo('Отчёт.txt', (2023, 5, 6, 7, 8, 10)); i.comment = b'first comment'\n"
                    "        i.compress_type = zipfile.ZIP_DEFLATED\n"
                    "        z.writestr(i, 'строка ' * 1000)\n"
                    "        i = zipfile.ZipInfo('plain.bin', (2023, 5, 6, 7, 8, 12)); i.comment = b'second'\n"
                    "        z.writestr(i, bytes(range(256)))\n",
                    QString::fromStdString(py)});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // plain.bin is stored although the archive is opened for deflating: writestr goes by the
    // ZipInfo, whose default method is stored. Thus a data descriptor is tried after a deflated
    // and after a stored entry. With zeros in the local headers, the reader has to take the sizes
    // and the CRC from elsewhere, such as the directory.
    TZipReader r(py);
    ASSERT_EQ(r.EntryCount(), 2);
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "строка ";
    auto s = r.CreateContentStreamByName("Отчёт.txt");
    const Bytes got = ReadAll(*s);
    EXPECT_EQ(std::string(got.begin(), got.end()), text);
    EXPECT_NEAR(r.GetEntry(0).time, TZipReader::DOSToDateTime(43 * 512 + 5 * 32 + 6, 7 * 2048 + 8 * 32 + 5), 1e-9);
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
    auto plain = r.CreateContentStreamByName("plain.bin");
    EXPECT_EQ(ReadAll(*plain), all);

    // zip packing its standard input writes a data descriptor too.
    const std::string z = dir.filePath("z.zip").toStdString();
    const kivtest::ToolResult zipped =
        kivtest::RunTool("zip", {"-q", QString::fromStdString(z), "-"}, std::string(5000, 'q'));
    ASSERT_EQ(zipped.exitCode, 0) << zipped.err;
    TZipReader rz(z);
    ASSERT_EQ(rz.EntryCount(), 1);
    EXPECT_EQ(rz.GetEntry(0).name, "-");
    auto zs = rz.CreateContentStream(0);
    EXPECT_EQ(ReadAll(*zs), Bytes(5000, 'q'));
}

// ---------------------------------------------------------------------------------------------
// Archives built by hand

struct RawEntry {
    Bytes name;
    Bytes data;
    // The high byte is the host system, the low byte the version times ten: 20 is host 0, MS-DOS,
    // with version 2.0. The reader's choice of code page for the name depends on it.
    uint16_t madeBy = 20;
    uint16_t flags = 0;
    uint32_t external = 0x20;
    // 8 makes Build deflate the data. With another value the bytes are written as they are under
    // that number, so an entry with an unsupported method can be made too.
    uint16_t method = 0;
    std::string comment;
};

RawEntry E(Bytes name, Bytes data, uint16_t method = 0, std::string comment = {}) {
    RawEntry e;
    e.name = std::move(name);
    e.data = std::move(data);
    e.method = method;
    e.comment = std::move(comment);
    return e;
}

// Appends the value's memory as it lies, which gives the ZIP byte order on a little-endian
// machine: 0x04034B50 becomes 50 4B 03 04. Callers name the type because it fixes the field width;
// a bare 20 would be an int and take four bytes instead of two.
template <class T>
void Put(Bytes& b, T v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    b.insert(b.end(), p, p + sizeof v);
}

Bytes RawDeflate(const Bytes& in) {
    // Negative window bits ask zlib for a raw stream without its header and checksum, the form
    // that ZIP entries hold.
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // The output has room for the worst case, so one deflate call with Z_FINISH is enough;
    // total_out then cuts the buffer to the real length.
    Bytes out(deflateBound(&z, in.size()));
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Writes the local header and data of an entry to one buffer and its directory record to another
// in the same pass, then joins them. Both headers therefore agree, and a test that wants a damaged
// archive changes single bytes afterwards. Entries get no extra field.
Bytes Build(const std::vector<RawEntry>& entries, const std::string& archiveComment = {}) {
    Bytes out, dir;
    for (const RawEntry& e : entries) {
        const Bytes body = e.method == 8 ? RawDeflate(e.data) : e.data;
        const uint32_t crc = static_cast<uint32_t>(::crc32(0, e.data.data(), static_cast<uInt>(e.data.size())));
        // Taken before the header is appended, because the directory must point at the local
        // signature and not at the data.
        const auto offset = static_cast<uint32_t>(out.size());
        Put<uint32_t>(out, 0x04034B50);
        Put<uint16_t>(out, 20);
        Put<uint16_t>(out, e.flags);
        Put<uint16_t>(out, e.method);
        Put<uint16_t>(out, 0);
        Put<uint16_t>(out, 33);
        Put<uint32_t>(out, crc);
        Put<uint32_t>(out, static_cast<uint32_t>(body.size()));
        Put<uint32_t>(out, static_cast<uint32_t>(e.data.size()));
        Put<uint16_t>(out, static_cast<uint16_t>(e.name.size()));
        Put<uint16_t>(out, 0);
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.insert(out.end(), body.begin(), body.end());
        Put<uint32_t>(dir, 0x02014B50);
        Put<uint16_t>(dir, e.madeBy);
        Put<uint16_t>(dir, 20);
        Put<uint16_t>(dir, e.flags);
        Put<uint16_t>(dir, e.method);
        Put<uint16_t>(dir, 0);
        Put<uint16_t>(dir, 33);
        Put<uint32_t>(dir, crc);
        Put<uint32_t>(dir, static_cast<uint32_t>(body.size()));
        Put<uint32_t>(dir, static_cast<uint32_t>(e.data.size()));
        Put<uint16_t>(dir, static_cast<uint16_t>(e.name.size()));
        Put<uint16_t>(dir, 0);
        Put<uint16_t>(dir, static_cast<uint16_t>(e.comment.size()));
        Put<uint16_t>(dir, 0);
        Put<uint16_t>(dir, 0);
        Put<uint32_t>(dir, e.external);
        Put<uint32_t>(dir, offset);
        dir.insert(dir.end(), e.name.begin(), e.name.end());
        dir.insert(dir.end(), e.comment.begin(), e.comment.end());
    }
    const auto start = static_cast<uint32_t>(out.size());
    out.insert(out.end(), dir.begin(), dir.end());
    Put<uint32_t>(out, 0x06054B50);
    // One 32-bit zero fills the two 16-bit disk numbers. The entry count follows twice, for this
    // disk and for the whole archive.
    Put<uint32_t>(out, 0);
    Put<uint16_t>(out, static_cast<uint16_t>(entries.size()));
    Put<uint16_t>(out, static_cast<uint16_t>(entries.size()));
    Put<uint32_t>(out, static_cast<uint32_t>(dir.size()));
    Put<uint32_t>(out, start);
    Put<uint16_t>(out, static_cast<uint16_t>(archiveComment.size()));
    out.insert(out.end(), archiveComment.begin(), archiveComment.end());
    return out;
}

TEST(ZipReaderTest, NameCodePageByHostAndVersion) {
    // "Дом" in code page 866 and in 1251.
    const Bytes oem{0x84, 0xAE, 0xAC}, ansi{0xC4, 0xEE, 0xEC};
    struct Case {
        uint16_t madeBy;
        uint32_t external;
        uint16_t flags;
        Bytes name;
    };
    // In madeBy, 0x0B32 reads as host 0x0B and version 0x32 = 50, that is 5.0. The second and
    // third cases share host and attributes, so the version alone decides between 1251 and 866. In
    // the last case bit 11 overrules the Unix host, and the name is read as UTF-8.
    const Case cases[] = {
        {0x0014, 0x20, 0, oem},                                      // MS-DOS
        {0x0019, 0x81A40000, 0, ansi},                               // MS-DOS, version 2.5 with Unix attributes
        {0x0014, 0x81A40000, 0, oem},                                // MS-DOS, version 2.0 with them
        {0x0614, 0, 0, oem},                                         // HPFS
        {0x0B32, 0, 0, oem},                                         // NTFS, version 5.0
        {0x0B14, 0, 0, ansi},                                        // NTFS, version 2.0
        {0x0314, 0, 0, ansi},                                        // Unix
        {0x0314, 0, 1 << 11, {0xD0, 0x94, 0xD0, 0xBE, 0xD0, 0xBC}},  // UTF-8
    };
    std::vector<RawEntry> entries;
    for (const Case& c : cases) entries.push_back({c.name, {1, 2}, c.madeBy, c.flags, c.external, 0, ""});
    TZipReader r;
    r.OpenMemory(Build(entries));
    ASSERT_EQ(r.EntryCount(), static_cast<int64_t>(std::size(cases)));
    for (int64_t i = 0; i < r.EntryCount(); ++i) EXPECT_EQ(r.GetEntry(i).name, "Дом") << i;
}

TEST(ZipReaderTest, EntryCommentsDoNotDisturbTheNextEntry) {
    TZipReader r;
    // The length of the first directory record includes its comment; a reader that left it out
    // would look for the second signature inside the comment text.
    r.OpenMemory(Build({E({'a'}, Pattern(300, 3), 8, "a comment of the first"), E({'b'}, {9, 8, 7})}));
    ASSERT_EQ(r.EntryCount(), 2);
    EXPECT_EQ(r.GetEntry(1).name, "b");
    auto s = r.CreateContentStream(1);
    EXPECT_EQ(ReadAll(*s), (Bytes{9, 8, 7}));
}

TEST(ZipReaderTest, DamagedArchivesAreRefused) {
    const Bytes good = Build({E({'a'}, Pattern(50, 1)), E({'b'}, Pattern(300, 2), 8)});
    // The directory lies right before the 22-byte end record and has two records of 46 bytes plus
    // a one-letter name, so it starts 22 + 94 bytes before the end.
    const size_t dirStart = good.size() - 22 - (46 + 1) * 2;
    auto patched = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        Bytes b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    struct Case {
        const char* what;
        Bytes zip;
        const char* message;
    };
    // Within a directory record the compressed size is at 20, the name length at 28 and the local
    // header offset at 42. Counted back from the end of the archive, the total count is at 12 and
    // the directory offset at 6. The patched count 0x1000 asks for 4096 records where two exist.
    // The cases must fail in OpenMemory, so local headers and data bounds are checked on opening,
    // not at the first read.
    const Case cases[] = {
        {"an archive comment", Build({E({'a'}, {1})}, "comment"), "Файл поврежден: не найдена сигнатура EOCD"},
        {"shorter than the end record", Bytes(good.end() - 21, good.end()),
         "Файл поврежден: не найдена сигнатура EOCD"},
        {"nothing at all", Bytes{}, "Файл поврежден: не найдена сигнатура EOCD"},
        {"count 0xFFFF without ZIP64", patched(good.size() - 12, {0xFF, 0xFF}),
         "Файл поврежден: не найдена сигнатура Z64EOCDL"},
        {"a directory signature", patched(dirStart, {0x50, 0x4B, 0x01, 0x03}),
         "Файл поврежден: не найдена сигнатура CFH"},
        {"a local signature", patched(0, {0x50, 0x4B, 0x03, 0x05}), "Файл поврежден: не найдена сигнатура LFH."},
        {"a directory beyond the file", patched(good.size() - 6, {0xFF, 0xFF, 0xFF, 0x7F}),
         "Файл поврежден: каталог EOCD за пределами файла"},
        {"more entries than the directory holds", patched(good.size() - 12, {0x00, 0x10}),
         "Файл поврежден: неверное число записей EOCD"},
        {"a name running past the directory", patched(dirStart + 28, {0xFF, 0x7F}),
         "Файл поврежден: запись CFH за пределами каталога"},
        {"a local header offset past the data", patched(dirStart + 42, {0xFF, 0xFF, 0xFF, 0x00}),
         "Файл поврежден: не найдена сигнатура LFH."},
        {"a size past the data", patched(dirStart + 20, {0xFF, 0xFF, 0xFF, 0x00}),
         "Файл поврежден: данные LFH за пределами файла"},
    };
    for (const Case& c : cases) {
        TZipReader r;
        // Handlers are tried in order, so an EZipError is reported as a failure before the second
        // one can accept it: damage found on opening has to raise a type other than EZipError.
        try {
            r.OpenMemory(c.zip);
            ADD_FAILURE() << c.what;
        } catch (const EZipError& e) {
            ADD_FAILURE() << c.what << ": " << e.Message();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message) << c.what;
        }
    }
    TZipReader method;
    ExpectRaises<EZipError>(
        [&] {
            method.OpenMemory(Build({E({'m'}, {1, 2, 3}, 12)}));
        },
        "Неизвестный метод компресии.");
}

// The archive with its directory CRC-32 of entry `index` altered.
Bytes WithCrcFlipped(Bytes zip, int index) {
    TZipReader r;
    r.OpenMemory(zip);
    size_t pos = zip.size() - 22;
    uint32_t dir;
    std::memcpy(&dir, &zip[pos + 16], 4);
    pos = dir;
    // A record is 46 bytes plus name and extra field. Just the low byte of the name length is
    // read, and the comment is not counted, so callers must pass names shorter than 256 bytes and
    // entries without comments.
    for (int i = 0; i < index; ++i) pos += 46 + zip[pos + 28] + zip[pos + 30] + 256 * zip[pos + 31];
    // The CRC-32 is at 16 in the directory record. The local header keeps its value, so the raise
    // expected by the caller shows that the reader goes by the directory.
    zip[pos + 16] ^= 1;
    return zip;
}

TEST(ZipReaderTest, ACrcThatDoesNotMatchRaisesAtTheLastByte) {
    const Bytes big = Random(200000, 3), small = Pattern(60, 9);
    const Bytes zip = Write({{"big", big}, {"small", small}}, false, false, TCompressionLevel::CompressionDefault);
    // The first entry is deflated and the second, with 60 bytes, stored, so both ways of reading
    // are checked. The bytes before the last must still be delivered, as the sum is complete only
    // at the end.
    for (int index : {0, 1}) {
        const Bytes& data = index == 0 ? big : small;
        TZipReader r;
        r.OpenMemory(WithCrcFlipped(zip, index));
        auto s = r.CreateContentStream(index);
        Bytes head(data.size() - 1);
        EXPECT_EQ(s->Read(head.data(), static_cast<int64_t>(head.size())), static_cast<int64_t>(head.size()));
        EXPECT_EQ(head, Bytes(data.begin(), data.end() - 1));
        uint8_t last;
        ExpectRaises<EZipError>([&] { s->Read(&last, 1); }, "Несовпадение контрольной суммы, файл поврежден.");
    }
}

TEST(ZipReaderTest, ADeflatedEntryShorterThanItsSizeRaisesTheCrcText) {
    Bytes zip = Write({{"e", Random(1000, 4)}}, true, false, TCompressionLevel::CompressionDefault);
    TZipReader probe;
    probe.OpenMemory(zip);
    ASSERT_TRUE(probe.GetEntry(0).compressed);
    uint32_t dir;
    std::memcpy(&dir, &zip[zip.size() - 22 + 16], 4);
    // 1000 is 0x03E8, so raising the low byte gives 1001 without a carry. The deflate stream still
    // ends after 1000 bytes, and the read must raise instead of returning a short count.
    zip[dir + 24] += 1;  // the directory's uncompressed size one byte more
    TZipReader r;
    r.OpenMemory(zip);
    auto s = r.CreateContentStream(0);
    Bytes b(2000);
    ExpectRaises<EZipError>([&] { s->Read(b.data(), 2000); }, "Несовпадение контрольной суммы, файл поврежден.");
}

TEST(ZipContentStreamTest, StoredEntrySeeks) {
    const Bytes ten = Pattern(10, 1);
    const Bytes zip = Write({{"empty", {}}, {"ten", ten}}, false, false, TCompressionLevel::CompressionNone);
    TZipReader r;
    r.OpenMemory(zip);
    uint8_t b[20];
    auto empty = r.CreateContentStream(0);
    EXPECT_EQ(empty->Seek(0, TSeekOrigin::soBeginning), 0);
    EXPECT_EQ(empty->Read(b, 20), 0);
    auto s = r.CreateContentStream(1);
    EXPECT_EQ(s->Size(), 10);
    struct Case {
        int64_t offset;
        int64_t reads;  // bytes read there
    };
    // Offsets go back and forth, since a stored entry can be entered at any byte. The end itself
    // is a valid place: seeking to 10 works and reads nothing, while 11 raises. From 3, a request
    // for 20 bytes gives the remaining 7.
    for (const Case c : {Case{10, 0}, Case{3, 7}, Case{0, 10}, Case{9, 1}}) {
        EXPECT_EQ(s->Seek(c.offset, TSeekOrigin::soBeginning), c.offset);
        EXPECT_EQ(s->Read(b, 20), c.reads);
        EXPECT_EQ(Bytes(b, b + c.reads), Bytes(ten.begin() + c.offset, ten.end()));
    }
    ExpectRaises<EZipError>([&] { s->Seek(11, TSeekOrigin::soBeginning); }, "Неверная операция позиционирования");
    ExpectRaises<EZipError>([&] { s->Seek(-1, TSeekOrigin::soBeginning); }, "Неверная операция позиционирования");
    EXPECT_THROW(s->Seek(0, TSeekOrigin::soCurrent), EStreamError);
    EXPECT_THROW(s->Seek(0, TSeekOrigin::soEnd), EStreamError);
    ExpectRaises<EZipError>([&] { s->Write(b, 1); }, "Операция записи не поддерживается");
}

TEST(ZipContentStreamTest, ReadingAnEntryLeavesTheArchivePositionAlone) {
    const Bytes pa = Pattern(500, 1), pb = Pattern(500, 2);
    const Bytes zip = Write({{"a", pa}, {"b", pb}}, false, false, TCompressionLevel::CompressionDefault);
    TZipReader r;
    r.OpenMemory(zip);
    // Both streams read through one reader, so each has to find its own place again before
    // reading; otherwise the second read of one entry would continue in the bytes of the other.
    // 500 bytes are over the limit of 128, so both entries are deflated.
    auto a = r.CreateContentStream(0);
    auto b = r.CreateContentStream(1);
    uint8_t x[250], y[250];
    // Interleaved reads of two entries over one archive stream.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(a->Read(x, 250), 250);
        EXPECT_EQ(b->Read(y, 250), 250);
        EXPECT_EQ(Bytes(x, x + 250), Bytes(pa.begin() + 250 * i, pa.begin() + 250 * (i + 1)));
        EXPECT_EQ(Bytes(y, y + 250), Bytes(pb.begin() + 250 * i, pb.begin() + 250 * (i + 1)));
    }
}

TEST(ZipContentStreamTest, DeflatedEntrySeeks) {
    const Bytes data = Random(200000, 5);
    const Bytes zip = Write({{"d", data}}, false, false, TCompressionLevel::CompressionDefault);
    TZipReader r;
    r.OpenMemory(zip);
    auto s = r.CreateContentStream(0);
    EXPECT_EQ(s->Size(), 200000);
    EXPECT_EQ(s->Seek(0, TSeekOrigin::soEnd), 200000);  // the size query does not move
    uint8_t b[100];
    EXPECT_EQ(s->Read(b, 100), 100);  // 100 delivered, the rest of the piece held back
    EXPECT_EQ(s->Seek(0, TSeekOrigin::soCurrent), 100);
    // From the beginning, a deflated entry accepts just the place it is already at: 100 works
    // here, while 0 and 70201 raise later at position 70200. Moving forward goes through
    // soCurrent, which has to unpack the bytes it passes: 100 + 70000 = 70100.
    EXPECT_EQ(s->Seek(100, TSeekOrigin::soBeginning), 100);
    EXPECT_EQ(s->Seek(70000, TSeekOrigin::soCurrent), 70100);
    EXPECT_EQ(s->Read(b, 100), 100);
    EXPECT_EQ(Bytes(b, b + 100), Bytes(data.begin() + 70100, data.begin() + 70200));
    ExpectRaises<EZipError>([&] { s->Seek(1, TSeekOrigin::soEnd); }, "Неверная операция позиционирования");
    ExpectRaises<EZipError>([&] { s->Seek(0, TSeekOrigin::soBeginning); }, "Неверная операция позиционирования");
    ExpectRaises<EZipError>([&] { s->Seek(70201, TSeekOrigin::soBeginning); }, "Неверная операция позиционирования");
    // A step back from the current position raises a different type from the refusals above. None
    // of the failed seeks may move the stream: the next read continues at 70200 and returns 200000
    // - 70200 = 129800 bytes.
    EXPECT_THROW(s->Seek(-1, TSeekOrigin::soCurrent), EDecompressionError);
    // A large read goes straight into the caller's buffer and ends at the entry's size.
    Bytes rest(200000);
    EXPECT_EQ(s->Read(rest.data(), 200000), 200000 - 70200);
    EXPECT_EQ(Bytes(rest.begin(), rest.begin() + (200000 - 70200)), Bytes(data.begin() + 70200, data.end()));
    EXPECT_EQ(s->Read(b, 100), 0);
}

TEST(ZipReaderTest, SafeEntryNames) {
    struct Case {
        const char* name;
        bool safe;
    };
    // Two dots are refused as a whole part between slashes, not inside a name, so a..b/c passes
    // and dir/.. does not. A leading slash, a drive letter, a backslash and the empty name are
    // refused as well.
    for (const Case c :
         {Case{"a.txt", true}, Case{"dir/sub/a.txt", true}, Case{"a..b/c", true}, Case{"..", false},
          Case{"../a", false}, Case{"dir/../../a", false}, Case{"dir/..", false}, Case{"/etc/passwd", false},
          Case{"C:/x", false}, Case{"c:x", false}, Case{"dir\\a", false}, Case{"", false}})
        EXPECT_EQ(TZipReader::IsSafeEntryName(c.name), c.safe) << c.name;
}

TEST(Zip64Test, SixtyFiveThousandFiveHundredThirtySixEntries) {
    // One more than 16 bits can count. 0xFFFF in the end record is the sign to look for the real
    // count in the ZIP64 record.
    constexpr int kCount = 65536;
    TMemoryStream out;
    {
        TZipWriter w(&out, true);
        for (int i = 0; i < kCount; ++i) {
            w.NextEntry(std::to_string(i), TCompressionLevel::CompressionDefault, 0);
            // The byte is i modulo 256, so entries 65534 and 65535 hold 254 and 255, and a mix-up
            // of entries near the limit shows in the data.
            const uint8_t b = static_cast<uint8_t>(i);
            w.Write(&b, 1);
        }
        w.Finish();
    }
    const Bytes& zip = out.Bytes();
    // The end record says 0xFFFF; the ZIP64 record before its locator holds the real count.
    const size_t end = zip.size() - 22;
    EXPECT_EQ(zip[end + 10] | zip[end + 11] << 8, 0xFFFF);
    // The locator is the 20 bytes before the end record and keeps the offset of the ZIP64 record
    // at 8. That record takes 56 bytes without extra data and stands right before the locator,
    // with the total count at 32.
    uint64_t recordAt, total;
    std::memcpy(&recordAt, &zip[end - 20 + 8], 8);
    EXPECT_EQ(zip[end - 20 + 16], 1);  // total_number_of_disks
    ASSERT_EQ(recordAt, end - 20 - 56);
    std::memcpy(&total, &zip[recordAt + 32], 8);
    EXPECT_EQ(total, static_cast<uint64_t>(kCount));
    TZipReader r;
    r.OpenMemory(zip);
    EXPECT_TRUE(r.UseZip64());
    ASSERT_EQ(r.EntryCount(), kCount);
    for (int i : {0, 65534, 65535}) {
        EXPECT_EQ(r.IndexOfEntry(std::to_string(i)), i);
        auto s = r.CreateContentStream(i);
        EXPECT_EQ(ReadAll(*s), Bytes{static_cast<uint8_t>(i)});
    }
}

}  // namespace
}  // namespace kiv
