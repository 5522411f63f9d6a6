// Floor installer/ (on core/): the update installer; asks nothing above.
// The update installer's one run: the seven boxes in their order, the folder search and the
// release notes. It has no window of its own and remembers nothing between runs.
#pragma once

// How a run ended, as the program's exit status.
enum patch_exit {
    PATCH_EXIT_APPLIED = 0,     // the files were replaced
    PATCH_EXIT_REFUSED = 1,     // an error or warning box ended the run
    PATCH_EXIT_DECLINED = 2,    // the user answered No or cancelled the browser
};

struct CPatchApp {
    // The whole update; returns how it ended.
    patch_exit InitInstance();
};

extern CPatchApp theApp;
