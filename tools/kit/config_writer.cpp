// Settings-file writer.
#include "tools/kit/config_writer.h"

#include "tools/kit/byte_writer.h"

// Adds the outer quotes only: a quote or backslash inside the text is not escaped.
std::string kit_ini_text(const std::string& text)
{
    return "\"" + text + "\"";
}

std::string kit_ini_bytes(const std::vector<kit_ini_line>& lines)
{
    std::string out;
    for (const kit_ini_line& l : lines) {
        // An entry with name "Width" and value "640" gives "Width = 640"; without the name it
        // gives "; 640".
        if (l.name.empty())
            out += "; " + l.value + "\r\n";
        else
            out += l.name + " = " + l.value + "\r\n";
    }
    return out;
}

bool kit_write_ini(const std::string& path, const std::vector<kit_ini_line>& lines)
{
    std::string text = kit_ini_bytes(lines);
    return kit_write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// The source is read whole and closed before the target is opened, so a missing source leaves an
// existing target untouched, and both paths may name the same file.
bool kit_copy_text_crlf(const std::string& from, const std::string& to)
{
    std::vector<uint8_t> data;
    if (!kit_read_file(from, &data))
        return false;
    std::string text = kit_crlf(std::string(data.begin(), data.end()));
    return kit_write_file(to, std::vector<uint8_t>(text.begin(), text.end()));
}
