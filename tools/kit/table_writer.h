// Text tables (.tbl), the start-up text files and console scripts, written as the game's
// parser reads them: CR-LF line ends (only '\r' counts lines), texts in double quotes on one
// line. Each *_text function returns the file's bytes; kit_write_text writes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A text in double quotes; a '"' or line break inside cannot be written and is replaced by '\''
// and ' ' (the parser has no escape for them).
std::string kit_tbl_quote(const std::string& text);
// "XSTR(" id ", " quoted text ")"
std::string kit_tbl_xstr(int32_t id, const std::string& text);

struct kit_string_entry {
    int32_t id;
    std::string english, german, french;
};
// "#Strings", one "#id En: Gr: Fr:" entry per string, "#End".
std::string kit_strings_table_text(const std::vector<kit_string_entry>& entries);
// One "$Tip:" per tip, then "#End".
std::string kit_tips_table_text(const std::vector<std::string>& tips);
// "#Zanquore $Ver major.minor $Build build" and the quoted description.
std::string kit_version_text(int32_t major, int32_t minor, int32_t build, const std::string& description);
// Lines as given, each ended by CR-LF (console scripts, perm_file_list.txt).
std::string kit_lines_text(const std::vector<std::string>& lines);

// Writes text with every line end made CR-LF (folders made as needed).
bool kit_write_text(const std::string& path, const std::string& text);
