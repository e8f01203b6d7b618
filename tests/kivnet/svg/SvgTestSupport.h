// Icons parsed from test texts, and the walks the svg suites share.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../CountingMemoryManager.h"
#include "kivnet/svg/SvgParser.h"

namespace kivtest {

// The parser cuts its text in place: each parse works on a copy of its own.
inline kivnet::SvgImage* ParseSvg(const std::string& text, float dpi = 96) {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back(0);
    return kivnet::SvgParse(buffer.data(), dpi);
}

inline std::vector<const kivnet::SvgShape*> ShapesOf(const kivnet::SvgImage* image) {
    std::vector<const kivnet::SvgShape*> shapes;
    for (const kivnet::SvgShape* s = image ? image->shapes : nullptr; s; s = s->next) shapes.push_back(s);
    return shapes;
}

// A shape's paths in document order (the record keeps them newest first).
inline std::vector<const kivnet::SvgPath*> PathsOf(const kivnet::SvgShape* shape) {
    std::vector<const kivnet::SvgPath*> paths;
    for (const kivnet::SvgPath* p = shape->paths; p; p = p->next) paths.insert(paths.begin(), p);
    return paths;
}

// An icon inside a 100 x 100 view box drawn at 100 x 100, so that lengths are not scaled.
inline std::string InBox(const std::string& body) {
    return "<svg width=\"100\" height=\"100\" viewBox=\"0 0 100 100\">" + body + "</svg>";
}

inline uint32_t Red(uint32_t c) { return c & 0xFF; }
inline uint32_t Green(uint32_t c) { return (c >> 8) & 0xFF; }
inline uint32_t Blue(uint32_t c) { return (c >> 16) & 0xFF; }
inline uint32_t Alpha(uint32_t c) { return c >> 24; }

}  // namespace kivtest
