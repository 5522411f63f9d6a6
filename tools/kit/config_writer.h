// "Name = value" settings files (zq2_config.ini, paths.ini), written with CR-LF line ends.
#pragma once

#include <string>
#include <vector>

struct kit_ini_line {
    std::string name;  // empty: a comment line holding value
    std::string value; // written as given: numbers bare, texts quoted by kit_ini_text
};

std::string kit_ini_text(const std::string& text); // the value in double quotes
std::string kit_ini_bytes(const std::vector<kit_ini_line>& lines);
bool kit_write_ini(const std::string& path, const std::vector<kit_ini_line>& lines);
// Copies a text source with its line ends made CR-LF.
bool kit_copy_text_crlf(const std::string& from, const std::string& to);
