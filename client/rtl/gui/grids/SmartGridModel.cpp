/*
 * Turns column measures into widths through stateless functions that share nothing but the vectors
 * passed in. NormalizeProportions makes the weights sum to 1, ProportionalWidths spreads a client
 * width over them, and DragProportions goes the other way, from one dragged pixel width back to a
 * full set of proportions.
 */
#include "rtl/gui/grids/SmartGridModel.h"

#include <algorithm>
#include <cmath>

namespace kiv {

void NormalizeProportions(std::vector<double>& p) {
    double sum = 0;
    for (double v : p) sum += v;
    // A sum of zero, as for an empty vector, leaves the values alone and avoids a division by
    // zero.
    if (sum > 0)
        for (double& v : p) v /= sum;
}

int32_t MeasuredColumnWidth(int32_t col, int32_t fixedRows, int32_t rowCount,
                            const std::function<int32_t(int32_t row, int32_t col)>& measure) {
    int64_t sum = 0, n = 0;
    for (int32_t r = fixedRows; r < rowCount; ++r) {
        const int32_t m = measure(r, col);
        // Rows measuring zero or less stay out of the mean: 10, 0 and 21 give 31 / 2 = 15, so 19
        // with the margin.
        if (m > 0) sum += m, ++n;
    }
    int32_t value = static_cast<int32_t>(n ? sum / n : 0) + 4;
    int32_t header = 0;
    for (int32_t r = 0; r < fixedRows && r < rowCount; ++r) header = std::max(header, measure(r, col));
    return std::max(value, header + 4);
}

std::vector<int32_t> ProportionalWidths(const std::vector<double>& p, const std::vector<int32_t>& widths,
                                        const std::vector<int32_t>& fixedColumns, int32_t clientWidth,
                                        int32_t lineWidth, int32_t defaultWidth) {
    std::vector<int32_t> out = widths;
    const auto n = static_cast<int32_t>(std::min(p.size(), widths.size()));
    double available = clientWidth, total = 1;
    auto isFixed = [&](int32_t c) {
        return std::find(fixedColumns.begin(), fixedColumns.end(), c) != fixedColumns.end();
    };
    for (int32_t c = 0; c < n; ++c)
        if (isFixed(c)) {
            // Example: 400 pixels, lines of 1 and proportions 0.25, 0.25, 0.5 with column 0 fixed
            // at 99 leave 300 pixels and a total of 0.75; the others get 100 - 1 = 99 and 200 - 1
            // = 199.
            available -= widths[static_cast<size_t>(c)] + lineWidth;
            total -= p[static_cast<size_t>(c)];
        }
    for (int32_t c = 0; c < n; ++c) {
        if (isFixed(c)) continue;
        // Fixed columns holding every proportion leave nothing to share.
        const double share = total > 0 ? std::trunc(available * p[static_cast<size_t>(c)] / total) : 0;
        out[static_cast<size_t>(c)] = std::max(static_cast<int32_t>(share) - lineWidth, defaultWidth);
    }
    return out;
}

void DragProportions(std::vector<double>& p, int32_t col, int32_t width, int32_t clientWidth) {
    const auto n = static_cast<int32_t>(p.size());
    if (col < 0 || col >= n || clientWidth <= 0) return;
    p[static_cast<size_t>(col)] = static_cast<double>(width) / clientWidth;
    if (col < n - 1) {
        double L = 0, R = 0;
        for (int32_t c = 0; c <= col; ++c) L += p[static_cast<size_t>(c)];
        for (int32_t c = col + 1; c < n; ++c) R += p[static_cast<size_t>(c)];
        // With 0.5, 0.25, 0.25 and column 0 dragged to 300 of 400, L is 0.75 and R is 0.5, so the
        // later two become 0.125 each; with R at 0 they share the rest equally.
        for (int32_t c = col + 1; c < n; ++c)
            p[static_cast<size_t>(c)] = R > 0 ? p[static_cast<size_t>(c)] * (1 - L) / R : (1 - L) / (n - col - 1);
    } else if (n > 1) {
        double L = 0;
        for (int32_t c = 0; c < col; ++c) L += p[static_cast<size_t>(c)];
        const double rest = 1 - p[static_cast<size_t>(col)];
        for (int32_t c = 0; c < col; ++c)
            p[static_cast<size_t>(c)] = L > 0 ? p[static_cast<size_t>(c)] * rest / L : rest / (n - 1);
    }
    NormalizeProportions(p);
}

}  // namespace kiv
