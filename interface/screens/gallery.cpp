// The gallery menu: concept art or one of the model viewer's four kinds.
#include "interface/screens/gallery.h"

#include "core/game_state.h"
#include "interface/menu_screens.h"
#include "interface/screens/main_menu.h"
#include "interface/screens/movies.h"
#include "interface/screens/viewer.h"

extras_list Gallery_menu;
int32_t Gallery_choice = -1;

namespace {

const extras_label Gallery_labels[GALLERY_ITEMS] = {
    {36, "CONCEPT ART"}, {37, "CHARACTERS"}, {38, "ENEMIES"}, {39, "FRIENDS"}, {40, "WEAPONS"}};

} // namespace

void menu_gallery_enter(int previous)
{
    extras_list& m = Gallery_menu;
    menu_reset_input();
    extras_list_setup(&m, Gallery_labels, GALLERY_ITEMS);
    if (previous == GS_MODEL_VIEWER) {
        // The range check turns -1 and EXTRAS_LIST_BACK, which are both possible values, into the
        // first item.
        m.focus = Gallery_choice >= 0 && Gallery_choice < GALLERY_ITEMS ? Gallery_choice : 0;
    } else if (previous == GS_MOVIE_BROWSER) {
        m.focus = 0;
    } else {
        m.focus = 0;
        Gallery_choice = -1;
    }
}

void menu_gallery_frame()
{
    extras_list& m = Gallery_menu;
    if (gamestate_current() != GS_GALLERY) return;
    const int32_t before = m.pattern.phase;
    const bool act = extras_list_frame(&m, menu_localised(21, "GALLERY"), false);
    // The phase from before the call shows the one frame in which the list goes from active to
    // fading out. The action is copied then and used when act comes later.
    if (before == SCREEN_ACTIVE && m.pattern.phase == SCREEN_FADE_OUT) Gallery_choice = m.pattern.action;
    if (!act) return;
    if (Gallery_choice == 0) {
        menu_movies_set_mode(MOVIES_MODE_CONCEPTS, m.labels[0]);
        gamestate_push(GS_MOVIE_BROWSER, 1, 0);
    } else if (Gallery_choice >= 1 && Gallery_choice < GALLERY_ITEMS) {
        // The item's index, 1 to 4, is also the viewer's kind, so reordering Gallery_labels would
        // open the wrong models.
        Viewer_kind = Gallery_choice;
        gamestate_push(GS_MODEL_VIEWER, 1, 0);
    } else {
        // Back is 6, outside the item range, and so lands here.
        gamestate_pop();
    }
}
