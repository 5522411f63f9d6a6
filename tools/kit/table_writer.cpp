// Writers of the text tables, start-up files and console scripts.
#include "tools/kit/table_writer.h"

#include "tools/kit/byte_writer.h"

#include <filesystem>

std::string kit_tbl_quote(const std::string& text)
{
    // Each character yields exactly one character, so a CR-LF inside the text becomes two spaces
    // and the length changes only by the outer quotes.
    std::string out = "\"";
    for (char c : text)
        out += c == '"' ? '\'' : (c == '\r' || c == '\n') ? ' ' : c;
    return out + "\"";
}

std::string kit_tbl_xstr(int32_t id, const std::string& text)
{
    return "XSTR(" + std::to_string(id) + ", " + kit_tbl_quote(text) + ")";
}

std::string kit_strings_table_text(const std::vector<kit_string_entry>& entries)
{
    std::string out = "#Strings\r\n\r\n";
    for (const kit_string_entry& e : entries) {
        out += "#" + std::to_string(e.id) + "\r\n";
        out += "En: " + kit_tbl_quote(e.english) + "\r\n";
        // An empty translation falls back to the English text, so an entry carries a filled "Gr:"
        // and "Fr:" whenever its English is not empty.
        out += "Gr: " + kit_tbl_quote(e.german.empty() ? e.english : e.german) + "\r\n";
        out += "Fr: " + kit_tbl_quote(e.french.empty() ? e.english : e.french) + "\r\n\r\n";
    }
    return out + "#End\r\n";
}

std::string kit_tips_table_text(const std::vector<std::string>& tips)
{
    // An empty list still yields the closing "#End".
    std::string out;
    for (const std::string& tip : tips)
        out += "$Tip: " + kit_tbl_quote(tip) + "\r\n";
    return out + "#End\r\n";
}

std::string kit_version_text(int32_t major, int32_t minor, int32_t build, const std::string& description)
{
    return "#Zanquore\r\n$Ver " + std::to_string(major) + "." + std::to_string(minor) + "\r\n$Build " +
           std::to_string(build) + "\r\n" + kit_tbl_quote(description) + "\r\n";
}

std::string kit_lines_text(const std::vector<std::string>& lines)
{
    // Lines are neither quoted nor checked here, so a line break inside an element would make an
    // extra line.
    std::string out;
    for (const std::string& line : lines)
        out += line + "\r\n";
    return out;
}

bool kit_write_text(const std::string& path, const std::string& text)
{
    std::error_code ec;
    // A bare file name has an empty parent, and there is no folder to make for it. The error code
    // keeps create_directories from throwing; the result returned is that of the write alone.
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent, ec);
    std::string crlf = kit_crlf(text);
    return kit_write_file(path, std::vector<uint8_t>(crlf.begin(), crlf.end()));
}
