// Icons drawn by the rasteriser for the svg suites: straight RGBA, four bytes a pixel.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SvgTestSupport.h"
#include "kivnet/svg/SvgRender.h"

namespace kivtest {

inline kivnet::SvgRasterizer* NewRasterizer() { return kivnet::SvgNewRasterizer(); }

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    int Alpha(int x, int y) const { return At(x, y)[3]; }
    // The alpha of one row, left to right.
    std::vector<int> AlphaRow(int y) const {
        std::vector<int> row;
        for (int x = 0; x < width; ++x) row.push_back(Alpha(x, y));
        return row;
    }
    std::vector<int> AlphaColumn(int x) const {
        std::vector<int> column;
        for (int y = 0; y < height; ++y) column.push_back(Alpha(x, y));
        return column;
    }
    std::vector<int> Color(int x, int y) const { return {At(x, y)[0], At(x, y)[1], At(x, y)[2], At(x, y)[3]}; }
};

inline Pixels Rasterize(const kivnet::SvgImage* image, int width, int height, float scale,
                        const kivnet::SvgColorStates* states = nullptr, kivnet::SvgRasterizer* rasterizer = nullptr) {
    Pixels p;
    p.width = width;
    p.height = height;
    p.rgba.assign(size_t(width) * size_t(height) * 4, 0xAB);  // old bytes the call must clear
    kivnet::SvgRasterizerPtr own(rasterizer ? nullptr : NewRasterizer());
    kivnet::SvgRasterizer* target = rasterizer ? rasterizer : own.Get();
    if (!target) return p;  // no memory for the rasteriser: the old bytes stay
    kivnet::SvgRasterize(target, image, 0, 0, scale, p.rgba.data(), width, height,
                         width * 4, states);
    return p;
}

inline Pixels Render(const std::string& text, int width, int height, float scale = 1,
                     const kivnet::SvgColorStates* states = nullptr) {
    kivnet::SvgImageOwner image(ParseSvg(text));
    return Rasterize(image.Get(), width, height, scale, states);
}

// A fixture file's bytes; empty when it cannot be read.
inline std::string ReadFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace kivtest
