// The installer's packer and its version file: resources appended to a built zq2patch in the
// layout platform/shell/resources.h reads, and version.dat with its comment block. A name or
// type written "#N" is the number N.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct kit_resource {
    std::string type;   // "EXE" for the installer's files
    std::string name;
    std::vector<uint8_t> bytes;
};

// The list resource's text: the names in order, CR LF between them and none after the last.
std::vector<uint8_t> kit_patch_file_list(const std::vector<std::string>& names);
// The stub's own bytes: a stub that already carries resources is cut back to where they start.
size_t kit_patch_stub_size(const std::vector<uint8_t>& stub);
// stub + payloads + directory + trailer; false (with error) for a name or type that cannot be
// stored.
bool kit_patch_pack(const std::vector<uint8_t>& stub, const std::vector<kit_resource>& resources,
                    std::vector<uint8_t>* out, std::string* error);
// Runs the packer on files: the output keeps the stub's mode. With list_file empty and
// with_list set, the list resource names the resources in order.
bool kit_patch_pack_files(const std::string& stub_path, const std::string& out_path,
                          const std::vector<kit_resource>& resources, bool with_list,
                          const std::string& list_file, std::string* error);

// Eleven ';' comment lines on the format and the language codes, then the version line;
// CR LF line ends.
std::string kit_version_dat(const std::string& version_line);

// "zqkit patch STUB OUT [--type T] [--list FILE | --no-list] NAME=FILE..." (--type applies to
// the names after it) and "zqkit version-dat LINE OUT"; argv starts at the command word.
int kit_patch_command(int argc, char** argv);
int kit_version_dat_command(int argc, char** argv);

struct kit_demo;
// The demo step that writes version.dat ("01 00 00 ENG") and readme.txt beside the program.
bool kit_demo_step_patch_files(kit_demo* demo);
