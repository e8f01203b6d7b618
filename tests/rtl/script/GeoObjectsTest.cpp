/*
 * Checks how geometries are read from container bytes, written back and changed by scripts.
 * Expected bytes come from hex fixtures, from the Wkb builder and from a Python script that writes
 * its own geometries. The plain tests pass such bytes to CreateGeometryObject, mostly wrapped by
 * Container, and compare what WKBData gives back. The script tests publish live objects under
 * names, run table rows in order on those same objects, and then compare the bytes of one of them.
 */
#include "rtl/script/GeoObjects.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>

#include "../../support/TestPaths.h"
#include "ScriptRun.h"

namespace kiv {
namespace {

using Bytes = std::vector<uint8_t>;

// Takes two digits per byte, so "01E6" gives 0x01 and 0xE6. The i + 1 test drops a lone last
// digit, and std::stoi throws when a pair holds no number.
Bytes FromHex(const std::string& hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Reads one unbroken run of digits, since >> stops at white space. A fixture that cannot be opened
// gives empty bytes, not an error, so a test notices only through its own checks, such as the size
// of 21.
Bytes Golden(const std::string& name) {
    std::ifstream in(kivtest::FixturesDir() + "/wkb/" + name + ".hex");
    std::string hex;
    in >> hex;
    return FromHex(hex);
}

// The container of a geometry field around the bytes (short items only).
Bytes Container(const Bytes& wkb) {
    // The eighth byte is the size, 21 for a plain point. It holds at most 255, so the deep nesting
    // cases below spell out a longer header with a four-byte size instead.
    Bytes out = {1, 4, 3, 0, 0, 0, 2, static_cast<uint8_t>(wkb.size())};
    out.insert(out.end(), wkb.begin(), wkb.end());
    return out;
}

// Little-endian well-known binary spelt out by the test.
struct Wkb {
    Bytes bytes;
    Wkb& Byte(uint8_t b) {
        bytes.push_back(b);
        return *this;
    }
    Wkb& Word(uint32_t w) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
        return *this;
    }
    Wkb& Number(double d) {
        uint8_t raw[8];
        // Copies the double as it lies in memory, which agrees with the order mark 1 from Head on
        // a little-endian host.
        std::memcpy(raw, &d, 8);
        bytes.insert(bytes.end(), raw, raw + 8);
        return *this;
    }
    Wkb& Head(uint32_t type) { return Byte(1).Word(type); }
    Wkb& Raw(const Bytes& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
};

// A measured collection of measured points whose measures are those given.
Bytes MeasuredCollection(std::initializer_list<double> measures) {
    Wkb w;
    w.Head(kGeoHasM | gkCollection).Word(static_cast<uint32_t>(measures.size()));
    for (double m : measures) w.Head(kGeoHasM | gkPoint).Number(0).Number(0).Number(m);
    return w.bytes;
}

// A value that is accepted, or that gives null, yields an empty string. No text in the table of
// malformed values is empty, so a missing error shows as a mismatch.
std::string ErrorOf(const Bytes& container) {
    try {
        CreateGeometryObject(container);
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

std::map<std::string, Bytes> PythonGeometries() {
    std::map<std::string, Bytes> out;
    const std::string command = "python3 " + kivtest::FixturesDir() + "/wkb/ewkb.py";
    FILE* pipe = ::popen(command.c_str(), "r");
    // A pipe that fails to open and a script that prints nothing both end in an empty map, which
    // the caller's count of 7 turns into a failure.
    if (!pipe) return out;
    char name[64], hex[4096];
    while (std::fscanf(pipe, "%63s %4095s", name, hex) == 2) out[name] = FromHex(hex);
    ::pclose(pipe);
    return out;
}

TEST(GeoObjectsTest, ThePointOneTwoAndItsContainerHaveTheirGoldenBytes) {
    const Bytes wkb = Golden("point12"), container = Golden("point12_container");
    ASSERT_EQ(wkb.size(), 21u);
    EXPECT_EQ(Container(wkb), container);
    ComPtr<TGeoObject> point = CreateGeometryObject(container);
    ASSERT_TRUE(point);
    EXPECT_EQ(point->GeoType(), 1u);
    const TRec& ords = dynamic_cast<TGeoPoint&>(*point).Ords();
    EXPECT_EQ(ords.X, 1);
    EXPECT_EQ(ords.Y, 2);
    EXPECT_EQ(point->WKBData(), wkb);
    EXPECT_EQ(point->RawData(), container);
    // Big-endian input is written back little-endian.
    ComPtr<TGeoObject> fromBigEndian = CreateGeometryObject(Container(Golden("point12_be")));
    ASSERT_TRUE(fromBigEndian);
    EXPECT_EQ(fromBigEndian->WKBData(), wkb);
}

TEST(GeoObjectsTest, TheSridFlagIsWrittenExactlyWhenThereIsAnSrid) {
    const Bytes withSrid = Golden("point12_srid4326");
    ComPtr<TGeoObject> point = CreateGeometryObject(Container(withSrid));
    ASSERT_TRUE(point);
    EXPECT_EQ(point->Srid(), 4326u);
    EXPECT_EQ(point->WKBData(), withSrid);
    // After the order mark comes the type word 0x20000001, flag plus point, low byte first, and
    // then the SRID: 4326 is 0x10E6, hence E6 10 00 00.
    EXPECT_EQ(Bytes(withSrid.begin() + 1, withSrid.begin() + 9), (Bytes{0x01, 0, 0, 0x20, 0xE6, 0x10, 0, 0}));
    // A type word that carries the flag without an SRID loses the flag.
    ComPtr<TGeoObject> flagOnly = NewGeometryObject(kGeoHasSrid | gkPoint, 0);
    // The SRID here is 0, so the type word is plain 1 and the coordinates follow it at once, with
    // no SRID word between them.
    EXPECT_EQ(flagOnly->WKBData(), Wkb().Head(gkPoint).Number(0).Number(0).bytes);
}

TEST(GeoObjectsTest, ExtendedGeometriesOfAnIndependentWriterReadAndWriteBackTheSame) {
    const auto geometries = PythonGeometries();
    ASSERT_EQ(geometries.size(), 7u) << "python3 with ewkb.py is needed";
    for (const auto& [name, wkb] : geometries) {
        SCOPED_TRACE(name);
        ComPtr<TGeoObject> geometry = CreateGeometryObject(Container(wkb));
        ASSERT_TRUE(geometry);
        EXPECT_EQ(geometry->WKBData(), wkb);
        EXPECT_EQ(CreateGeometryObject(geometry->RawData())->WKBData(), wkb);
    }
    ComPtr<TGeoObject> line = CreateGeometryObject(Container(geometries.at("line_zm")));
    auto& zm = dynamic_cast<TGeoLineString&>(*line);
    ASSERT_EQ(zm.Points().size(), 2u);
    EXPECT_EQ(zm.Points()[1].Z, 6);
    EXPECT_EQ(zm.Points()[1].M, 7.5);
    // GeoType keeps the dimension flags beside the base kind, whereas the script property type
    // gives a bare 2 for such a line in the script test below.
    EXPECT_EQ(zm.GeoType(), kGeoHasZ | kGeoHasM | gkLineString);
    auto nested = CreateGeometryObject(Container(geometries.at("nested")));
    auto& outer = dynamic_cast<TGeoCollection&>(*nested);
    ASSERT_EQ(outer.Count(), 2);
    EXPECT_EQ(dynamic_cast<TGeoCollection&>(*outer.Item(1)->GetSelf()).Count(), 2);
}

TEST(GeoObjectsTest, MalformedValuesRaiseTheirTexts) {
    const Bytes point = Golden("point12");
    Bytes truncated = point;
    truncated.resize(15);
    Bytes twoRings = Wkb().Head(gkPolygon).Word(2).bytes;
    Bytes deep = point;
    // Each turn puts a 9-byte collection head (mark, type, count of 1) around the last value.
    // After 65 turns the 21-byte point has grown to 606 bytes and one level too many.
    for (int i = 0; i < 65; ++i) deep = Wkb().Head(gkCollection).Word(1).Raw(deep).bytes;
    // The counts 0x80000000 and 0x7FFFFFFF have nothing behind them and must end in the short-data
    // text, whatever the sign bit says. A member marked big-endian inside a little-endian
    // collection is refused, although a big-endian point on its own is read.
    const std::pair<Bytes, std::string> cases[] = {
        {{0, 0}, "Недостаточно данных"},
        {{1, 4, 2, 0, 0, 0, 2, 1, 1}, "Неподдерживаемый формат геометрических данных"},
        {{1, 4, 3, 0, 0, 0, 2, 0}, "Пустая геометрия"},
        {Container({2, 1, 0, 0, 0}), "Неподдерживаемый порядок(2) байт"},
        {Container(Wkb().Head(1001).Number(1).Number(2).Number(3).bytes), "Неподдерживаемый тип(1001) геометрии"},
        {Container(Wkb().Head(4).Word(0).bytes), "Неподдерживаемый тип(4) геометрии"},
        {Container(Wkb().Head(6).Word(0).bytes), "Неподдерживаемый тип(6) геометрии"},
        {Container(twoRings), "rings"},
        {Container(Wkb().Head(gkCollection).Word(1).Raw({0, 0, 0, 0, 1}).bytes), "Неверный порядок байт"},
        {Container(Wkb().Head(gkLineString).Word(0x80000000u).bytes), "Недостаточно данных"},
        {Container(Wkb().Head(gkCollection).Word(0x7FFFFFFFu).bytes), "Недостаточно данных"},
        {Container(truncated), "Недостаточно данных"},
        {Container(Wkb().Head(gkMultiLineString).Word(1).Raw(point).bytes), "is not line string"},
        {Container(MeasuredCollection({0, 10, 5})), "Значения пикетов не монотонны"},
        {Wkb{{1, 4, 3, 0, 0, 0, 0xFF, 2}}.Word(static_cast<uint32_t>(deep.size())).Raw(deep).bytes,
         "Слишком глубокая вложенность геометрии"},
    };
    for (const auto& [bytes, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ErrorOf(bytes), text);
    }
    // 64 levels are read.
    const Bytes levels64(deep.begin() + 9, deep.end());
    // Cutting the outermost 9 bytes leaves 64 collections around the point, 597 bytes, so this and
    // the last table row pin both sides of the limit.
    EXPECT_TRUE(CreateGeometryObject(
        Wkb{{1, 4, 3, 0, 0, 0, 0xFF, 2}}.Word(static_cast<uint32_t>(levels64.size())).Raw(levels64).bytes));
    // No bytes, or a header that ends after six, give null without an error, unlike {0, 0} in the
    // table, which raises.
    EXPECT_FALSE(CreateGeometryObject(Bytes{}));
    EXPECT_FALSE(CreateGeometryObject(Bytes{1, 4, 3, 0, 0, 0}));
}

TEST(GeoObjectsTest, MeasuredCollectionsKeepOneDirectionOnceTheyHaveOne) {
    // The first list spells out its type so that the others can take it. The run 0, 10, 10, 5 is
    // read although it rises and later falls, with equal neighbours in between; 0, 10, 5 is
    // refused in the table above.
    for (auto measures : {std::initializer_list<double>{0, 10, 20}, {20, 10, 0}, {0, 10, 10, 5}, {5, 5, 5}}) {
        const Bytes wkb = MeasuredCollection(measures);
        ComPtr<TGeoObject> collection = CreateGeometryObject(Container(wkb));
        ASSERT_TRUE(collection);
        EXPECT_EQ(collection->WKBData(), wkb);
        EXPECT_EQ(collection->GetLastMeasure(), *(measures.end() - 1));
    }
}

class GeoObjectsScriptTest : public test::ScriptRun {};

TEST_F(GeoObjectsScriptTest, LineStringsTakePointsByTheirFlags) {
    ComPtr<TGeoObject> zm = NewGeometryObject(kGeoHasZ | kGeoHasM | gkLineString, 0);
    ComPtr<TGeoObject> m = NewGeometryObject(kGeoHasM | gkLineString, 0);
    ComPtr<TGeoObject> flat = NewGeometryObject(gkLineString, 0);
    Publish("zm", zm.Get());
    Publish("m", m.Get());
    Publish("flat", flat.Get());
    // Rows depend on earlier ones: flat.x(0, 7) needs the point added two rows before. A third
    // argument is the measure on m, so its z stays 0, while flat drops both extras. Setting z on
    // flat later does stick, but setting m there raises. With one argument the accessors read,
    // with two they write.
    const std::pair<const char*, const char*> cases[] = {
        {"zm.addPoint(1, 2, 3, 4), [zm.length, zm.x(0), zm.y(0), zm.z(0), zm.m(0), zm.type]", "1,1,2,3,4,2"},
        {"m.addPoint(1, 2, 5), [m.z(0), m.m(0)]", "0,5"},
        {"flat.addPoint(1, 2, 3, 4), [flat.z(0), flat.m(0)]", "0,0"},
        {"flat.x(0, 7), flat.z(0, 8), [flat.x(0), flat.z(0)]", "7,8"},
        {"flat.m(0, 1)", "error: not LRS geometry"},
        {"flat.x()", "error: idx expected"},
        {"flat.x(1)", "error: idx out of range"},
        {"flat.y(-1, 3)", "error: idx out of range"},
        {"m.m(0, 9), m.m(0)", "9"},
    };
    for (const auto& [script, result] : cases) {
        SCOPED_TRACE(script);
        EXPECT_EQ(Run(script), result);
    }
    EXPECT_EQ(zm->WKBData(),
              Wkb().Head(kGeoHasZ | kGeoHasM | gkLineString).Word(1).Number(1).Number(2).Number(3).Number(4).bytes);
}

TEST_F(GeoObjectsScriptTest, CollectionsTakeMembersOfTheirDimensionInMeasureOrder) {
    ComPtr<TGeoObject> measured = NewGeometryObject(kGeoHasM | gkCollection, 0);
    ComPtr<TGeoObject> lines = NewGeometryObject(gkMultiLineString, 0);
    ComPtr<TGeoObject> plain = NewGeometryObject(gkCollection, 0);
    Publish("measured", measured.Get());
    Publish("lines", lines.Get());
    Publish("plain", plain.Get());
    std::vector<ComPtr<TGeoObject>> points;
    for (double m : {0.0, 10.0, 5.0, 20.0}) {
        points.push_back(
            CreateGeometryObject(Container(Wkb().Head(kGeoHasM | gkPoint).Number(0).Number(0).Number(m).bytes)));
        // The cast to int makes a name that scripts can use: 5.0 becomes p5, where std::to_string
        // on the double would give p5.000000.
        Publish(("p" + std::to_string(static_cast<int>(m))).c_str(), points.back().Get());
    }
    ComPtr<TGeoObject> line = NewGeometryObject(gkLineString, 0),
                       point = CreateGeometryObject(Golden("point12_container"));
    Publish("line", line.Get());
    Publish("point", point.Get());
    // Order matters here too. p5 is refused after 0 and 10, and p20 then lands at index 2, so a
    // refused member takes no place. The same line may be added twice and counts twice. In the
    // last row the measure set on point reads back although its type stays 1.
    const std::pair<const char*, const char*> cases[] = {
        {"measured.addGeometry(p0), measured.addGeometry(p10), measured.count", "2"},
        {"measured.addGeometry(p5)", "error: Значения пикетов не монотонны"},
        {"measured.addGeometry(p20), [measured.count, measured.geometry(2).m, measured.geometry(1).m]", "3,20,10"},
        {"measured.addGeometry()", "error: one argument expected"},
        {"measured.addGeometry(point)", "error: argument dimension is wrong"},
        {"plain.addGeometry(5)", "error: is not geometry"},
        {"plain.addGeometry(plain)", "error: Геометрия не может содержать саму себя"},
        {"lines.addLine(point)", "error: is not line string"},
        {"lines.addLine(line), lines.addGeometry(line), [lines.count, lines.line(1).length, lines.type]", "2,0,5"},
        {"plain.addGeometry(lines), plain.addGeometry(point), plain.geometry(1).y", "2"},
        {"plain.geometry(2)", "error: idx out of range"},
        {"point.x = 5, point.m = 3, [point.x, point.y, point.m, point.type]", "5,2,3,1"},
    };
    for (const auto& [script, result] : cases) {
        SCOPED_TRACE(script);
        EXPECT_EQ(Run(script), result);
    }
    EXPECT_EQ(measured->WKBData(), MeasuredCollection({0, 10, 20}));
}

}  // namespace
}  // namespace kiv
