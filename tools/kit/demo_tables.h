// The demo's text tables: the start-up files (strings.tbl, tips_and_tricks.tbl, version.ver,
// perm_file_list.txt, gamestart.txt) from demo/ and the least tables of the modules read at
// start-up from demo/tables/, all added to the "Permanent_data" group with CR-LF line ends,
// and "tables.kpp", a packfile of the module tables.
#pragma once

struct kit_demo;

bool kit_demo_step_tables(kit_demo* demo);
