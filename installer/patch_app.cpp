// The update flow, step by step as the user meets it.
#include "installer/patch_app.h"

#include "installer/patch_files.h"
#include "installer/version_check.h"
#include "platform/shell/shell.h"

#include <cstdio>

// Drives one update from start to finish and gives back the exit status. Each step feeds the next:
// extraction fills the temporary folder, whose version.dat supplies the version shown and later
// the comparison with the game folder. The checks come before patch_copy_files, so an early return
// leaves the game folder untouched.
CPatchApp theApp;

namespace {

constexpr const char* CAPTION = "Zanquore\xC2\xAE II patch";
constexpr const char* EXTRACT_ERROR =
    "Unable to extract files to temporary directory.  Make sure you have enough free hard drive space available";

bool ask(const char* text)
{
    return shell_message_box(SHELL_BOX_QUESTION, CAPTION, text);
}

patch_exit refuse(shell_box_kind kind, const char* text)
{
    shell_message_box(kind, CAPTION, text);
    return PATCH_EXIT_REFUSED;
}

}  // namespace

patch_exit CPatchApp::InitInstance()
{
    char temp_folder[PATCH_MAX_PATH] = "";
    char version[PATCH_MAX_PATH];
    char game_folder[PATCH_MAX_PATH];
    char program[PATCH_MAX_PATH];
    char text[PATCH_MAX_PATH];

    // The result is not tested here: a list that failed to load leaves its loaded flag false, and
    // patch_extract_files then refuses.
    patch_read_file_list();
    if (!patch_extract_files(temp_folder) || !patch_get_version_text(temp_folder, version))
        return refuse(SHELL_BOX_ERROR, EXTRACT_ERROR);

    std::snprintf(text, sizeof text, "Would you like to install the Zanquore\xC2\xAE II %s update?", version);
    if (!ask(text))
        return PATCH_EXIT_DECLINED;

    if (patch_find_running_program(program)) {
        std::snprintf(text, sizeof text, "Unable to apply patch.  Please make sure that %s is not running", program);
        return refuse(SHELL_BOX_WARNING, text);
    }

    // The folder test runs only after a location was read, since game_folder is unset until then.
    bool found = patch_get_install_location(game_folder) && patch_is_game_folder(game_folder);
    while (!found) {
        if (!ask("Unable to locate Zanquore\xC2\xAE II.  Would you like to browse for it?"))
            return PATCH_EXIT_DECLINED;
        if (!shell_browse_for_folder("Locate Zanquore\xC2\xAE II install path", game_folder, sizeof game_folder))
            return PATCH_EXIT_DECLINED;
        // A wrong pick asks again; a folder that passes, a No or a cancel ends the loop.
        found = patch_is_game_folder(game_folder);
    }

    // False also covers differing languages and an installed version that reads as 0, so those end
    // in this box too.
    if (!patch_is_newer_version(game_folder, temp_folder))
        return refuse(SHELL_BOX_WARNING,
                      "Your version of Zanquore\xC2\xAE II is up to date and does not need to be patched.");

    if (!patch_copy_files(game_folder))
        return refuse(SHELL_BOX_ERROR, "Unable to apply patch.  Make sure none of the Zanquore\xC2\xAE II files "
                                       "are in use and you have sufficient free hard drive space.");

    if (ask("Patch applied successfully.  Would you like to view the release notes?"))
        shell_open(game_folder, "readme.txt");
    return PATCH_EXIT_APPLIED;
}
