// The star buttons of a front-end screen as a read-back shows them: with the strip colours set
// apart (STRIP_COLOURS in gamestart.txt: the selected strip red, the others blue), the strips
// crossing one column of the window, top to bottom, and which of them is selected. The main
// menu's strips reach the right edge; a mirrored column's reach the left edge.
#pragma once

#include "outside.h"

#include <cstdlib>
#include <vector>

namespace e2e {

inline const char* const STRIP_COLOURS =
    "Text_menu_sel_bg_color 255 0 0 255\r\nText_menu_unsel_bg_color 0 0 255 255\r\n";

struct strip_column {
    std::vector<int> rows;  // the middle row of each strip
    std::vector<int> ends;  // where each strip ends inward, which moves while the buttons slide in
    std::vector<bool> selected;
    int chosen() const
    {
        for (size_t i = 0; i < selected.size(); ++i)
            if (selected[i]) return static_cast<int>(i);
        return -1;
    }
    int selected_count() const
    {
        int n = 0;
        for (bool b : selected) n += b;
        return n;
    }
};

// inward: -1 where the strips reach in from the right edge, 1 from the left.
inline strip_column strips_at_column(const picture& p, int x, int inward)
{
    enum kind { NONE, SELECTED, OTHER };
    auto at_xy = [&](int col, int y) {
        const uint32_t c = p.at(col, y);
        const int r = (c >> 16) & 0xFF, b = c & 0xFF;
        if (r > 180 && r > 2 * b) return SELECTED;
        if (b > 180 && b > 2 * r) return OTHER;
        return NONE;
    };
    auto at = [&](int y) { return at_xy(x, y); };
    strip_column out;
    int start = -1;
    kind current = NONE;
    for (int y = 0; y <= p.height; ++y) {
        const kind now = y < p.height ? at(y) : NONE;
        if (now != current) {
            if (current != NONE && y - start >= 8) {
                const int row = (start + y) / 2;
                int end = x;
                while (end + inward >= 0 && end + inward < p.width && at_xy(end + inward, row) == current)
                    end += inward;
                out.rows.push_back(row);
                out.ends.push_back(end);
                out.selected.push_back(current == SELECTED);
            }
            start = y;
            current = now;
        }
    }
    return out;
}

// Where a column's strips are crossed: near the right edge, or for a mirrored column a little in
// from the left edge (the selected strip stands out from it by a few pixels).
inline int strip_crossing_x(const picture& p, bool mirrored) { return mirrored ? p.width / 20 : p.width - 3; }
inline strip_column strips_of(const picture& p, bool mirrored)
{
    return strips_at_column(p, strip_crossing_x(p, mirrored), mirrored ? 1 : -1);
}

// A column of count strips, one of them selected (which may still be sliding in).
inline bool strips_shown(const picture& p, size_t count, bool mirrored)
{
    const strip_column s = strips_of(p, mirrored);
    return s.rows.size() == count && s.selected_count() == 1;
}

// The same strips in two read-backs: a strip's soft end over the moving backdrop shifts by a
// pixel, a slide moves it more.
inline bool same_strips(const strip_column& a, const strip_column& b)
{
    if (a.rows != b.rows || a.selected != b.selected) return false;
    for (size_t i = 0; i < a.ends.size(); ++i)
        if (std::abs(a.ends[i] - b.ends[i]) > 1) return false;
    return true;
}

}  // namespace e2e
