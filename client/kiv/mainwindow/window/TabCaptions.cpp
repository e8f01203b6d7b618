#include "kiv/mainwindow/window/TabCaptions.h"

#include <algorithm>

namespace kiv {

namespace {

const QString kEllipsis = QStringLiteral(".. ");
// At most this many characters are measured: a longer caption keeps its rest unmeasured.
constexpr int kMeasuredChars = 1024;
// The tab's text area: the rectangle less its edges, the close button and the image.
constexpr int kEdges = 28 + 16, kCloseButton = 16, kImage = 16;

QString Joined(const QString& full, int head, int from) { return full.left(head) + kEllipsis + full.mid(from); }

}  // namespace

QString AdaptTabCaption(const TCaptionTab& tab, const TTabRec& rec, const TCharWidths& widths) {
    const QString& full = tab.full;
    if (rec.c == rec.b) return full;
    const int w = tab.width - kEdges - (tab.pinned ? 0 : kCloseButton) - (tab.hasImage ? kImage : 0);
    const int n = std::min<int>(static_cast<int>(full.size()), kMeasuredChars);
    const std::vector<int> width = widths(full.left(n));
    const std::vector<int> dots = widths(kEllipsis);
    if (static_cast<int>(width.size()) < n || dots.size() < static_cast<size_t>(kEllipsis.size())) return full;
    int e = 0;
    for (int d : dots) e += d;
    int left = w;
    int h = 0;
    while (h != n && w / 2 + e < left) left -= width[static_cast<size_t>(h++)];
    if (h >= rec.c) return full;
    left -= e;
    for (int t = rec.c; t < n && left > 0; ++t) left -= width[static_cast<size_t>(t)];
    if (left <= 0) return Joined(full, h, rec.c);
    // Room is left: the tail takes in characters before the distinguishing one.
    int p = rec.c - 1;
    while (h < p && left > 0) left -= width[static_cast<size_t>(p--)];
    if (left < 0) ++p;
    if (h >= p) return full;
    return Joined(full, h, p);
}

void AdaptTabCaptions(std::vector<TCaptionTab>& tabs, const TCharWidths& widths) {
    std::vector<TTabRec> recs;
    for (size_t i = 0; i < tabs.size(); ++i) {
        if (tabs[i].keepFull)
            tabs[i].adapted = tabs[i].full;
        else
            recs.push_back(TTabRec{0, 0, static_cast<int>(i)});
    }
    auto text = [&](const TTabRec& r) -> const QString& { return tabs[static_cast<size_t>(r.tab)].full; };
    // Ordinal order of the UTF-16 units; a caption that ends first sorts first.
    std::sort(recs.begin(), recs.end(), [&](const TTabRec& a, const TTabRec& b) {
        return QStringView(text(a)).mid(a.c).compare(QStringView(text(b)).mid(b.c), Qt::CaseSensitive) < 0;
    });
    auto atEnd = [&](const TTabRec& r) { return r.c >= text(r).size(); };
    auto finish = [&](const TTabRec& r) {
        TCaptionTab& tab = tabs[static_cast<size_t>(r.tab)];
        tab.adapted = AdaptTabCaption(tab, r, widths);
    };
    // Every caption's c moves on while another caption shares the characters before it.
    while (!recs.empty()) {
        std::vector<TTabRec> rest;
        size_t i = 0;
        while (i < recs.size()) {
            if (atEnd(recs[i])) {
                finish(recs[i++]);
                continue;
            }
            size_t j = i + 1;
            while (j < recs.size() && !atEnd(recs[j]) && text(recs[j])[recs[j].c] == text(recs[i])[recs[i].c] &&
                   recs[j].c - recs[j].b == recs[i].c - recs[i].b)
                ++j;
            if (j - i == 1) {
                finish(recs[i]);
            } else {
                for (size_t k = i; k < j; ++k) {
                    ++recs[k].c;
                    rest.push_back(recs[k]);
                }
            }
            i = j;
        }
        recs = std::move(rest);
    }
}

}  // namespace kiv
