#!/usr/bin/env python3
"""Checks a screenshot of the whole X screen (an xwd dump) at the places that kiv's DEBUG line
"tree painted: ..." names: the pinned tree tab at the strip's left with its caption drawn, caption
pixels in the rows of the root and its first-level nodes, nothing but the grid's background in the
band below the last row, and the current row filled in the logged colour (its most common one).
  check-tree-pixels.py LOG SCREEN.xwd [MIN_ROWS]
LOG holds the line (the last one is taken). Prints what it checked; exits 1 on the first failure."""
import collections
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwd2png  # noqa: E402

INK = 10  # pixels of another colour that make a caption drawn


def rect(text):
    if text == "none":
        return None
    x, y, w, h = (int(v) for v in text.split(","))
    return x, y, w, h


def colour(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


def pixels(image, r, origin):
    x, y, w, h = r
    ox, oy = origin
    for py in range(oy + y, oy + y + h):
        for px in range(ox + x, ox + x + w):
            if not (0 <= px < image.width and 0 <= py < image.height):
                raise SystemExit("check-tree-pixels: %s lies off the screen" % (r,))
            yield image.pixel(px, py)


def main():
    log, screen = sys.argv[1], sys.argv[2]
    min_rows = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    lines = [l for l in open(log, encoding="utf-8", errors="replace") if "DEBUG tree painted: " in l]
    if not lines:
        raise SystemExit("check-tree-pixels: the log holds no line of the painted tree")
    words = collections.defaultdict(list)
    for key, value in re.findall(r"(\w+)=(\S+)", lines[-1].split("tree painted: ", 1)[1]):
        words[key].append(value)
    image = xwd2png.read(screen)
    wx, wy, _, _ = rect(words["window"][0])
    origin = (wx, wy)
    failures = []

    def check(ok, what):
        print(("ok    " if ok else "FAIL  ") + what)
        if not ok:
            failures.append(what)

    # The tree's tab: pinned, at the strip's left, its caption drawn on the tab's own colour.
    strip, tab = rect(words["strip"][0]), rect(words["tab"][0])
    check(strip is not None and tab is not None, "the tree is a tab of a main window's strip")
    if strip and tab:
        check(words["pinned"] == ["1"], "the tree tab is pinned")
        check(tab[0] == strip[0], "the tree tab starts at the strip's left (x %d)" % strip[0])
        seen = collections.Counter(pixels(image, tab, origin))
        back = seen.most_common(1)[0][0]
        ink = sum(n for p, n in seen.items() if sum(p) + 180 < sum(back))
        check(ink >= INK, "the tree tab's caption is drawn (%d dark pixels on %s)" % (ink, back))

    # The rows: the grid's background with a caption's pixels on it; the current row is filled.
    background = colour(words["background"][0])
    current = rect(words["current"][0])
    rows = [rect(r) for r in words["row"]]
    check(len(rows) >= min_rows, "%d rows of the root and its first-level nodes (at least %d)" % (len(rows), min_rows))
    for r in rows:
        seen = collections.Counter(pixels(image, r, origin))
        fill = background if r != current else colour(words["color"][0])
        ink = sum(n for p, n in seen.items() if p != fill)
        check(seen.most_common(1)[0][0] == fill and ink >= INK,
              "row at y %d: caption pixels (%d) on %s" % (r[1], ink, "#%02x%02x%02x" % fill))
    if current:
        seen = collections.Counter(pixels(image, current, origin))
        fill = colour(words["color"][0])
        check(seen.most_common(1)[0][0] == fill, "the current row at y %d is filled in %s (%d of %d pixels)" %
              (current[1], words["color"][0], seen[fill], current[2] * current[3]))
    else:
        check(False, "the current row is shown")

    below = rect(words["below"][0])
    check(below is not None, "there is room below the last row")
    if below:
        stray = sum(1 for p in pixels(image, below, origin) if p != background)
        check(stray == 0, "nothing below the last row (%d stray pixels)" % stray)
    if failures:
        sys.exit(1)


if __name__ == "__main__":
    main()
