// Controller .cfg text for fixtures.
#include "tools/kit/controller_cfg_writer.h"

#include <cstdio>

// Pads the bracketed name to 16 characters so that the next column lines up: "X" takes 4 with its
// brackets and space, plus 12 spaces. Names above 13 characters are not cut and push the column
// right.
static std::string padded_name(const std::string& name)
{
    std::string out = "[" + name + "] ";
    if (name.size() < 13) out.append(13 - name.size(), ' ');
    return out;
}

static std::string or_unused(const std::string& s) { return s.empty() ? "unused" : s; }

std::string kit_controller_cfg_text(const kit_controller_cfg& cfg)
{
    std::string out = "Settings for " + cfg.product + "\n";
    if (!cfg.axes.empty()) {
        out += "\nAxis settings:\n";
        for (const kit_cfg_axis& a : cfg.axes) {
            out += padded_name(a.name) + "[" + or_unused(a.function);
            // An unused axis writes no dead zone even when one is set, but its trackball mark and
            // extra text still follow.
            if (!a.function.empty() && a.deadzone > 0) {
                char dz[32];
                // Turns 1/10000 steps into a percentage with two decimals using integers only:
                // 1250 gives 12.50, and 5 gives 0.05 thanks to the zero padding.
                std::snprintf(dz, sizeof dz, ", deadzone=%d.%02d", a.deadzone / 100, a.deadzone % 100);
                out += dz;
            }
            if (a.trackball) out += ", trackball";
            // extra has to bring its own comma and space, as nothing is put between.
            out += a.extra + "]\n";
        }
    }
    if (!cfg.hats.empty()) {
        static const char* const words[4] = {"<UP>", "<RIGHT>", "<DOWN>", "<LEFT>"};
        out += "\nHat settings:\n";
        for (const kit_cfg_hat& h : cfg.hats) {
            for (int d = 0; d < 4; ++d) {
                std::string word = words[d];
                // The size test keeps the unsigned subtraction from wrapping. The longest word,
                // "<RIGHT>", has 7 characters, so at least one space comes before the bracket.
                word.append(word.size() < 8 ? 8 - word.size() : 0, ' ');
                out += padded_name(h.name) + word + "[" + or_unused(h.actions[d]) + "]\n";
            }
        }
    }
    if (!cfg.buttons.empty()) {
        out += "\nButton settings:\n";
        for (const kit_cfg_button& b : cfg.buttons) out += padded_name(b.name) + "[" + or_unused(b.action) + "]\n";
    }
    return out;
}

std::string kit_controller_cfg_file_name(const std::string& instance_name)
{
    std::string out;
    for (unsigned char c : instance_name) {
        // Plain ranges keep the result free of the locale. Each byte is judged alone, so a
        // two-byte UTF-8 letter gives two underscores, and "Pad (2)" becomes "Pad__2_.cfg".
        // Different names can end up with the same file name.
        bool keep = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        out += keep ? static_cast<char>(c) : '_';
    }
    return out + ".cfg";
}

bool kit_write_controller_cfg(const std::string& path, const kit_controller_cfg& cfg)
{
    // Unlike kit_write_file this makes no folders, so the target's folder must exist. Binary mode
    // keeps the bare LF line ends.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::string text = kit_controller_cfg_text(cfg);
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}
