// Value fields of the menus (numbers and texts edited in place): the one being edited is
// committed when its screen is left, so no edit is lost with the screen.
#pragma once

struct valuefield;

extern valuefield* Valuefield_editing;   // null when none is edited
void valuefield_commit(valuefield* field);
