// Just enough of a VT100 to replay what vesk sends a terminal: cursor
// position, erase display, SGR colours, UTF-8 text with autowrap. Any other
// sequence or control byte is recorded in `unexpected`, so a test sees it.
//
//   vt_model vt;          // 25 x 80, blank, cursor at the top left
//   vt.feed(bytes);
//   vt.at(4, 2).glyph;    // "H"; vt.row, vt.col: where the cursor ended
//
// With line_controls, carriage return, line feed and tab move the cursor as
// a terminal does (for plain text a program writes beside its painting);
// without, they count as unexpected, as the painter never sends them.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

struct vt_model {
    struct cell {
        std::string glyph = " ";
        int fg = -1, bg = -1;  // -1: the terminal's default
    };
    int rows, cols;
    std::vector<cell> grid;
    int row = 0, col = 0;
    int fg = -1, bg = -1;
    std::string unexpected;
    bool line_controls = false;

    vt_model(int r = 25, int c = 80) : rows(r), cols(c), grid(static_cast<std::size_t>(r * c)) {}
    const cell& at(int r, int c) const { return grid[static_cast<std::size_t>(r * cols + c)]; }
    // The glyphs of len cells from (r, c) on.
    std::string text(int r, int c, int len) const {
        std::string out;
        for (int i = c; i < c + len && i < cols; ++i) out += at(r, i).glyph;
        return out;
    }

    void feed(const std::string& s) {
        std::size_t i = 0;
        while (i < s.size()) {
            unsigned char b = static_cast<unsigned char>(s[i]);
            if (b == 0x1B) {
                std::size_t j = i + 1;
                if (j >= s.size() || s[j] != '[') {
                    unexpected += "ESC";
                    ++i;
                    continue;
                }
                ++j;
                std::string params;
                while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';' || s[j] == '?'))
                    params += s[j++];
                if (j >= s.size()) break;
                control(params, s[j]);
                i = j + 1;
                continue;
            }
            std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            if (b < 0x20 && line_controls && (b == '\r' || b == '\n' || b == '\t')) {
                if (b == '\r') col = 0;
                if (b == '\n' && row < rows - 1) ++row;
                if (b == '\t') col = std::min(col / 8 * 8 + 8, cols - 1);
                ++i;
                continue;
            }
            if (b < 0x20) {
                unexpected += "C0:" + std::to_string(b) + " ";
                ++i;
                continue;
            }
            if (col >= cols) {  // pending wrap
                col = 0;
                if (row < rows - 1) ++row;
            }
            cell& c = grid[static_cast<std::size_t>(row * cols + col)];
            c.glyph = s.substr(i, n);
            c.fg = fg;
            c.bg = bg;
            ++col;
            i += n;
        }
    }

    void control(const std::string& params, char final) {
        std::vector<int> p;
        if (params.find('?') != std::string::npos) {
            unexpected += "CSI" + params + final + " ";
            return;
        }
        std::size_t start = 0;
        while (start <= params.size()) {
            std::size_t semi = params.find(';', start);
            std::string part = params.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
            p.push_back(part.empty() ? -1 : std::atoi(part.c_str()));
            if (semi == std::string::npos) break;
            start = semi + 1;
        }
        if (final == 'H') {
            row = std::min(std::max(p.size() > 0 && p[0] > 0 ? p[0] - 1 : 0, 0), rows - 1);
            col = std::min(std::max(p.size() > 1 && p[1] > 0 ? p[1] - 1 : 0, 0), cols - 1);
        } else if (final == 'J' && p.size() == 1 && p[0] == 2) {
            for (auto& c : grid) c = cell{" ", fg, bg};
        } else if (final == 'm') {
            for (int v : p) {
                if (v <= 0) fg = bg = -1;
                else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) fg = v;
                else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) bg = v;
                else unexpected += "SGR" + std::to_string(v) + " ";
            }
        } else {
            unexpected += "CSI" + params + final + " ";
        }
    }
};
