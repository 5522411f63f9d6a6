// The bot manager: its rows and what they open, the slot list, the name and the model, the panel
// box that moves between the rows' panels, the prompts, the profile writes, and the drawing of
// everything but the traits and weapons panels.
#include "interface/screens/bot_manager.h"

#include "audio_input/keyboard.h"
#include "audio_input/menu_buttons.h"
#include "audio_input/mouse.h"
#include "core/game_state.h"
#include "core/strings.h"
#include "core/timer.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "interface/menu_screens.h"
#include "interface/popup.h"
#include "interface/save_location.h"
#include "interface/screens/main_menu.h"
#include "interface/screens/menu_backdrop.h"
#include "interface/screens/profile_stats.h"
#include "interface/ui/menu_colors.h"
#include "multiplayer/multi_table.h"
#include "player_weapons/player_settings.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

// Runs the bot manager as a four-phase screen: slide in, take input, slide out, then change the
// game state. One bot is edited as a working copy in B.bot, which reaches a slot of the profile
// only when it is saved; B.clean tells whether it has unsaved changes. Input either browses the
// rows or, while B.editing is set, goes to the selected row's panel. Questions and saves finish
// through callbacks, and input is ignored while a popup or a save is running.
bot_manager_state Bot_manager;

namespace {

bot_manager_state& B = Bot_manager;

const struct {
    int32_t id;
    const char* text;
} Row_texts[BOT_ROWS] = {{166, "New"},    {167, "Load"},  {740, "Delete"},  {168, "Save"}, {169, "Name"},
                         {170, "Model"},  {171, "Traits"}, {172, "Weapons"}, {173, "Stats"}};

// Indexed by row, in the same order as Row_texts. New has no panel, so its box has no size and a
// slide to or from it grows or shrinks the box.
const menu_rect Panel_rects[BOT_ROWS] = {{231, 113, 0, 0},   {231, 113, 265, 141}, {231, 113, 265, 141},
                                         {231, 113, 265, 141}, {231, 113, 265, 160}, {263, 113, 176, 261},
                                         {231, 150, 265, 190}, {208, 113, 288, 261}, {231, 178, 265, 130}};

// The manager works on profile slot 0 throughout.
player_profile& profile() { return Profile_slots[0]; }
// An empty name stands for the default profile. Bots cannot be saved to it, so the unsaved-changes
// questions are skipped for it too.
bool profile_named() { return profile().name[0] != '\0'; }

bool slot_used(int32_t slot) { return profile_bot_in_use(&profile().bots[slot]); }
bool any_slot_used()
{
    for (int32_t s = 0; s < PROFILE_BOTS; ++s)
        if (slot_used(s)) return true;
    return false;
}

// Cuts text that is too long, ends it with a zero and turns null into an empty string. The two
// buffers must not overlap, as snprintf does not allow it.
void copy_text(char* out, const char* text, size_t size)
{
    std::snprintf(out, size, "%s", text ? text : "");
}

// Only the yes answer has a callback; answering no leaves the screen's state as it was.
void ask(const char* title, const char* text, popup_callback yes)
{
    popup_show_yes_no(title, text, yes, nullptr, Ctrl_menu_controller, POPUP_BACK_ANSWERS_NO, 1);
}

void start_edit() { B.editing = true; }

bool model_unlocked(int32_t index)
{
    if (index < 0 || index >= Multi_character_count) return false;
    const multi_character& c = multi_characters[index];
    return profile_test_unlock(0, c.unlock[0], c.unlock[1], c.unlock[2]);
}

// Copies the character's looks and voice into the bot but leaves B.model and the bot's name alone,
// so callers set the index themselves. An index outside the table changes nothing.
void take_model(int32_t index)
{
    if (index < 0 || index >= Multi_character_count) return;
    const multi_character& c = multi_characters[index];
    bot_persona& p = B.bot.persona;
    copy_text(p.skin, c.skin, sizeof p.skin);
    copy_text(p.fast_skin, c.fast_skin, sizeof p.fast_skin);
    p.entity_class = c.entity_class;
    p.voice_persona = c.persona;
}

void show_no_slots(const char* text)
{
    popup_show_ok(menu_localised(713, "NO SLOTS"), text, nullptr, Ctrl_menu_controller, 0);
}

void select_first_slot(bool in_use)
{
    B.slot = menu_bot_manager_pick_slot(0, 1, in_use);
}

// Popup answers.
void new_bot_yes()
{
    if (menu_bot_manager_pick_slot(0, 1, false) < 0)
        return show_no_slots(menu_localised(714, "You have no empty bot slots. You must delete one before creating a new one."));
    menu_bot_manager_new_bot();
}
// Opens the slot list on the first used slot. The Load row is available only while some slot is in
// use, so there is one to find.
void load_yes()
{
    select_first_slot(true);
    start_edit();
}
void overwrite_yes()
{
    menu_bot_manager_write_slot(B.bot.slot);
    B.editing = false;
    menu_play_sound(MENU_SND_S_SELECT);
}
void delete_yes() { menu_bot_manager_delete_slot(); }
// Starts the slide out; act changes the game state once the slide has ended.
void leave_yes()
{
    B.phase = 2;
    B.phase_timer = 1;
    B.leave_action = BOT_LEAVE_BACK;
    menu_start_fade_out(BOT_FADE_MS);
}

// Called when the save has succeeded. At least one slot is now in use, so Load and Delete become
// available.
void written()
{
    B.clean = true;
    B.available[BOT_ROW_LOAD] = B.available[BOT_ROW_DELETE] = true;
}
// The slot in memory stays as it was: the bot keeps its unsaved mark.
void write_failed() {}

void after_delete_write() { menu_bot_manager_after_delete(); }

// Steps through the characters with wrap-around. The extra + n keeps the remainder from going
// negative: with 5 characters, index 0 and step -1 give (-1 + 5) % 5 = 4. Locked characters are
// not skipped; they are taken into the bot for the moment and turned down when the edit ends.
void step_model(int32_t step)
{
    const int32_t n = Multi_character_count;
    if (n <= 0) {
        menu_play_sound(MENU_SND_NEGATIVE);
        return;
    }
    B.model = ((B.model + step) % n + n) % n;
    take_model(B.model);
    // Set during input, after this frame's drawing, and counted down before the next one, so the
    // arrow is lit for four drawn frames.
    B.arrow_flash[step < 0 ? 0 : 1] = 5;
    B.clean = false;
    menu_play_sound(step < 0 ? MENU_SND_S_SCROLL_UP : MENU_SND_S_SCROLL_DOWN);
}

// Moves the typed text into the bot and gives the keys back, undoing the key_set_disabled(true)
// made when the name panel was opened. Leaving the edit without that call would keep them
// disabled.
void commit_name()
{
    copy_text(B.bot.persona.name, B.name, sizeof B.bot.persona.name);
    B.clean = false;
    B.editing = false;
    key_set_disabled(false);
}

// Puts the bot's own name back into the edit buffer. name_end points into that buffer and must be
// moved whenever the text is replaced.
void cancel_name()
{
    copy_text(B.name, B.bot.persona.name, sizeof B.name);
    B.name_end = B.name + std::strlen(B.name);
    B.editing = false;
    key_set_disabled(false);
}

// Up and down through the slots in use (Load, Delete) or free (Save).
void slot_list_input(int32_t controller, bool in_use)
{
    const bool up = ctrl_button_repeat(controller, MENU_BUTTON_UP, false);
    const bool down = !up && ctrl_button_repeat(controller, MENU_BUTTON_DOWN, false);
    if (up || down) {
        const int32_t from = B.slot < 0 ? 0 : B.slot;
        // The search begins at the neighbour and reaches the current slot last, so when no other
        // slot fits it returns the current one and nothing moves or sounds.
        const int32_t next = menu_bot_manager_pick_slot(from + (up ? -1 : 1), up ? -1 : 1, in_use);
        if (next >= 0 && next != B.slot) {
            B.slot = next;
            menu_play_sound(up ? MENU_SND_S_SCROLL_UP : MENU_SND_S_SCROLL_DOWN);
        }
    }
}

// Acts on a slot picked by key or by mouse, according to the selected row. Load takes effect at
// once, Delete asks first, and Save writes the slot and starts saving the profile.
void slot_chosen(int32_t slot)
{
    if (slot < 0 || slot >= PROFILE_BOTS) return;
    B.slot = slot;
    switch (B.selection) {
    case BOT_ROW_LOAD:
        menu_bot_manager_load_slot(slot);
        B.editing = false;
        menu_play_sound(MENU_SND_S_SELECT);
        break;
    case BOT_ROW_DELETE: {
        char text[POPUP_TEXT_MAX + 1];
        char number[12];
        // Slots count from 0 in the code and from 1 on the screen: slot 2 is shown as 3.
        string_fill(text, sizeof text,
                    menu_localised(841, "You are about to delete the bot named %s in slot %d. This will remove it "
                                        "from the current profile in memory. It will also remove it from the saved "
                                        "profile.  Are you sure?"),
                    {profile().bots[slot].persona.name, string_format_int(number, sizeof number, slot + 1)});
        ask(menu_localised(670, "DELETE BOT"), text, delete_yes);
        break;
    }
    case BOT_ROW_SAVE: menu_bot_manager_write_slot(slot); break;
    default: break;
    }
}

void edit_input(int32_t controller)
{
    switch (B.selection) {
    case BOT_ROW_LOAD:
    case BOT_ROW_DELETE:
    case BOT_ROW_SAVE: {
        // Load and Delete go through the used slots, Save through the free ones.
        const bool in_use = B.selection != BOT_ROW_SAVE;
        slot_list_input(controller, in_use);
        if (ctrl_button_pressed(controller, MENU_BUTTON_SELECT, false)) slot_chosen(B.slot);
        break;
    }
    case BOT_ROW_NAME: {
        const int32_t answer =
            menu_keyboard_input(controller, &B.key_row, &B.key_column, B.name, &B.name_end, BOT_NAME_MAX);
        if (answer == 2) commit_name();
        else if (answer == 1) cancel_name();
        // Returns early because the on-screen keyboard gives its own accept and cancel answers;
        // the general back test below must not end the edit a second time.
        return;
    }
    case BOT_ROW_MODEL: {
        int mx = 0, my = 0, wheel = 0;
        mouse_get_pos(&mx, &my, &wheel);
        if (ctrl_button_repeat(controller, MENU_BUTTON_LEFT, false) || wheel > 0) step_model(-1);
        else if (ctrl_button_repeat(controller, MENU_BUTTON_RIGHT, false) || wheel < 0) step_model(1);
        else if (ctrl_button_pressed(controller, MENU_BUTTON_SELECT, false)) {
            // Select confirms an unlocked character only. On a locked one the panel stays open.
            if (model_unlocked(B.model)) {
                B.editing = false;
                menu_play_sound(MENU_SND_S_SELECT);
            } else {
                menu_play_sound(MENU_SND_NEGATIVE);
            }
        }
        break;
    }
    case BOT_ROW_TRAITS: menu_bot_manager_traits_input(controller); break;
    case BOT_ROW_WEAPONS: menu_bot_manager_weapons_input(controller); break;
    default: break;
    }
    // The cases above may already have closed the panel, so back counts only while the edit is
    // still open.
    if (B.editing && ctrl_button_pressed(controller, MENU_BUTTON_BACK, false)) menu_bot_manager_end_edit();
}

// Leaves at once when the bot is saved or the profile has no name, since in the second case the
// bot could not be saved anyway.
void back_pressed()
{
    menu_play_sound(MENU_SND_BACK);
    if (B.clean || !profile_named()) return leave_yes();
    ask(menu_localised(217, "SAVE BOT"),
        menu_localised(218, "The bot currently loaded has not been saved.  Do you want to continue?"), leave_yes);
}

void browse_input(int32_t controller)
{
    int mx = 0, my = 0, wheel = 0;
    mouse_get_pos(&mx, &my, &wheel);
    const bool up = ctrl_button_repeat(controller, MENU_BUTTON_UP, false) || ctrl_stick_pushed(controller, 0, 0) ||
                    wheel > 0;
    const bool down = !up && (ctrl_button_repeat(controller, MENU_BUTTON_DOWN, false) ||
                              ctrl_stick_pushed(controller, 0, 1) || wheel < 0);
    if (up || down) {
        // Looks for the next available row with wrap-around; adding BOT_ROWS - 1 before the
        // remainder is one step up. After a full round the search is back at the selected row, so
        // when no other row is available the selection stays and no sound is played.
        int32_t row = B.selection;
        for (int32_t i = 0; i < BOT_ROWS; ++i) {
            row = (row + (up ? BOT_ROWS - 1 : 1)) % BOT_ROWS;
            if (B.available[row]) break;
        }
        if (row != B.selection) {
            menu_bot_manager_select_row(row);
            menu_play_sound(up ? MENU_SND_SCROLL_UP : MENU_SND_SCROLL_DOWN);
        }
        return;
    }
    if (ctrl_button_pressed(controller, MENU_BUTTON_SELECT, false)) return menu_bot_manager_activate();
    if (ctrl_button_pressed(controller, MENU_BUTTON_BACK, false)) back_pressed();
}

// Gives each control its place and its fixed index in B.controls. ui_dispatch_mouse reports that
// index and menu_bot_manager_mouse decodes it, so the BOT_CTRL_ ranges used here and there must
// agree. The areas also have to match the coordinates written out in the drawing functions.
void place_controls()
{
    for (int32_t r = 0; r < BOT_ROWS; ++r) {
        B.rows[r].x = 16;
        B.rows[r].y = 117 + 28 * r;
        B.rows[r].w = 174;
        B.rows[r].h = 29;
        B.controls[BOT_CTRL_ROWS + r] = &B.rows[r];
    }
    for (int32_t s = 0; s < PROFILE_BOTS; ++s) {
        B.slots[s].x = 231;
        // The same box as draw_slots marks: slot 2 has its top at 118 + 52 = 170, and there 124 +
        // 52 - 6 = 170.
        B.slots[s].y = 118 + 26 * s;
        B.slots[s].w = 265;
        B.slots[s].h = 27;
        B.controls[BOT_CTRL_SLOTS + s] = &B.slots[s];
    }
    ui_text_button_setup(&B.back, 6, 417, 0, menu_localised(28, "Back"), -1);
    B.controls[BOT_CTRL_BACK] = &B.back;
    for (int32_t a = 0; a < 2; ++a) {
        B.arrows[a].x = a == 0 ? 216 : 457;
        B.arrows[a].y = 228;
        B.arrows[a].w = B.arrows[a].h = 32;
        B.controls[BOT_CTRL_MODEL_LEFT + a] = &B.arrows[a];
    }
    B.list.x = 208;
    B.list.y = 137;
    B.list.w = 288;
    B.list.h = BOT_LIST_ROW * BOT_LIST_VISIBLE;
    B.controls[BOT_CTRL_WEAPONS] = &B.list;
    for (int32_t i = 0; i < 2; ++i) {
        B.sliders[i].trait = BOT_TRAIT_AGGRESSION + i;
        B.sliders[i].x = 391;
        B.sliders[i].y = i == 0 ? 269 : 295;
        B.sliders[i].w = 80;
        B.sliders[i].h = 9;
        B.controls[BOT_CTRL_AGGRESSION + i] = &B.sliders[i];
    }
    // The scroll bar is given the address of first_visible, so it shares the list's position with
    // the code that sets it here.
    ui_list_init(&B.scroll, 498, 122, 12, 248, BOT_LIST_VISIBLE, BOT_NEW_WEAPONS, &B.first_visible);
    B.controls[BOT_CTRL_SCROLL] = &B.scroll;
    menu_bot_manager_place_trait_controls();
    for (int32_t i = 0; i < 4; ++i) B.controls[BOT_CTRL_NUMBERS + i] = &B.numbers[i];
    for (int32_t t = 0; t < BOT_TRAITS; ++t) {
        B.trait_rows[t].x = 231;
        B.trait_rows[t].y = 155 + 26 * t;
        B.trait_rows[t].w = 265;
        B.trait_rows[t].h = 27;
        B.controls[BOT_CTRL_TRAITS + t] = &B.trait_rows[t];
    }
}

// Only the controls of the panel in view answer the pointer.
void enable_controls()
{
    // While the box is still moving, no slot, arrow, trait or weapon control is enabled, as the
    // panel's contents are not drawn yet either. The rows depend only on their own availability.
    const bool at_rest = B.panel_timers[B.selection] == 0;
    const int32_t row = B.selection;
    const bool slots = at_rest && (row == BOT_ROW_LOAD || row == BOT_ROW_DELETE || row == BOT_ROW_SAVE);
    for (ui_menu_item_area& s : B.slots) s.disabled = !slots;
    for (ui_menu_item_area& a : B.arrows) a.disabled = !(at_rest && row == BOT_ROW_MODEL);
    const bool traits = at_rest && row == BOT_ROW_TRAITS;
    for (bot_trait_slider& s : B.sliders) s.disabled = !traits;
    for (ui_value_field& f : B.numbers) f.disabled = !traits;
    for (ui_menu_item_area& t : B.trait_rows) t.disabled = !traits;
    const bool weapons = at_rest && row == BOT_ROW_WEAPONS;
    B.list.disabled = B.scroll.disabled = !weapons;
    for (int32_t r = 0; r < BOT_ROWS; ++r) B.rows[r].disabled = !B.available[r];
}

// Stretches the whole bitmap to the given size, optionally mirrored. A negative handle, meaning
// there is no bitmap, draws nothing.
void draw_bitmap_sized(int32_t bm, int32_t x, int32_t y, int32_t w, int32_t h, bool flip)
{
    if (bm < 0) return;
    int32_t bw = 0, bh = 0;
    bm_get_size(bm, &bw, &bh);
    gr_bitmap_ex(bm, x, y, w, h, 0, 0, bw, bh, flip, false, GR_MODE_2D_BITMAP, true);
}

void draw_star(int32_t x, int32_t y)
{
    if (B.star_bitmap < 0) return;
    draw_bitmap_sized(B.star_bitmap, x, y, 16, 16, false);
}

// v is how far the screen has slid out: 0 at rest, 1 fully gone. At 1 the left box has x = 16 -
// 190 = -174, exactly its width beyond the left edge, and the right box begins at 512.
void draw_header(float v)
{
    const int32_t left = static_cast<int32_t>(-256 * v);
    menu_draw_title(18 + left, 32, menu_localised(174, "BOT MANAGER"), Gr_font_title, -1.0f, false);
    menu_draw_anim_rect({static_cast<int32_t>(16 + (-174 - 16) * v), 76, 174, 30},
                        {static_cast<int32_t>(16 + (-174 - 16) * v), 76, 174, 30}, Ghosting_color, 0);
    menu_draw_anim_rect({static_cast<int32_t>(263 + (512 - 263) * v), 76, 176, 30},
                        {static_cast<int32_t>(263 + (512 - 263) * v), 76, 176, 30}, Ghosting_color, 0);
    if (v == 0) {
        char line[64];
        menu_set_faded_color(Text_selected_color);
        if (!profile_named()) std::snprintf(line, sizeof line, "%s", menu_localised(186, "Profile: Default"));
        else string_fill(line, sizeof line, menu_localised(187, "Profile: %s"), {profile().name});
        menu_draw_text(24, 84, line, -1, GR_MODE_2D_BITMAP);
        if (B.available[BOT_ROW_NAME])
            string_fill(line, sizeof line, menu_localised(189, "Bot: %s"), {B.bot.persona.name});
        else
            std::snprintf(line, sizeof line, "%s", menu_localised(188, "No Bot Loaded"));
        // Centred in the right box, whose middle is 263 + 176 / 2 = 351.
        menu_draw_text(351 - menu_text_width(line, -1) / 2, 84, line, -1, GR_MODE_2D_BITMAP);
    }
    if (B.editing) {
        const char* label = nullptr;
        if (B.selection == BOT_ROW_MODEL) label = menu_localised(433, "Change Model");
        else if (B.selection == BOT_ROW_TRAITS) label = menu_localised(434, "Change Value");
        else if (B.selection == BOT_ROW_WEAPONS && B.move_mode) label = menu_localised(436, "Move Weapon");
        if (label) {
            const char* glyph[1] = {"\xAD "};
            menu_button_bar(false, 18 + left, 0, 1, glyph, &label);
        }
    }
    // The button changes its label with its action: during an edit a click on it ends the edit
    // instead of leaving the screen.
    ui_text_button_set_text(&B.back, B.editing ? menu_localised(34, "Done") : menu_localised(28, "Back"));
    ui_text_button_place(&B.back, 6 + left, 417);
    B.back.render(false);
}

// The frame slides out to the left with the header's left box. The marker and its stars are drawn
// only at rest.
void draw_rows(float v)
{
    const int32_t left = static_cast<int32_t>((-174 - 16) * v);
    menu_draw_anim_rect({16 + left, 113, 174, 261}, {16 + left, 113, 174, 261}, Ghosting_color, 0);
    if (v == 0) {
        const int32_t r = B.selection;
        menu_draw_box(16, 116 + 28 * r, 174, 31, Ghosting_heavy_color, Text_selected_color);
        menu_set_faded_color(Text_unselected_color);
        draw_star(21, 124 + 28 * r);
        draw_star(170, 124 + 28 * r);
    }
    for (int32_t r = 0; r < BOT_ROWS; ++r) {
        if (r == B.selection) menu_set_faded_color(Text_title_color);
        else if (!B.available[r]) menu_set_faded_color(Text_disabled_color);
        else menu_set_faded_color(Text_menu_unsel_fg_color2);
        menu_draw_text(44 + left, 122 + 28 * r, menu_localised(Row_texts[r].id, Row_texts[r].text), -1,
                       GR_MODE_2D_BITMAP);
    }
}

void draw_slots()
{
    // The marker shows only during an edit; while browsing, the list is a plain preview.
    if (B.editing && B.slot >= 0) {
        const int32_t y = 124 + 26 * B.slot;
        menu_draw_box(231, y - 6, 265, 27, Ghosting_heavy_color, Text_selected_color);
        menu_set_faded_color(Text_selected_color);
        draw_star(238, y - 2);
        draw_star(468, y - 2);
    }
    for (int32_t s = 0; s < PROFILE_BOTS; ++s) {
        const int32_t y = 124 + 26 * s;
        menu_set_faded_color(B.editing && s == B.slot ? Text_selected_color : Text_unselected_color);
        char number[8];
        std::snprintf(number, sizeof number, "%d", s + 1);
        gr_string(262, y, number, -1, GR_MODE_2D_BITMAP, true);
        char name[BOT_PERSONA_TEXT + 1];
        copy_text(name, slot_used(s) ? profile().bots[s].persona.name : menu_localised(197, "EMPTY"), sizeof name);
        gr_string(334, y, name, -1, GR_MODE_2D_BITMAP, true);
    }
}

int32_t character_picture(int32_t index)
{
    return index >= 0 && index < Multi_character_count ? multi_characters[index].bot_image : -1;
}

// A locked character is shown as a padlock in place of its picture. One arrow bitmap serves both
// sides, mirrored for the right one.
void draw_model()
{
    for (int32_t a = 0; a < 2; ++a) {
        menu_set_faded_color(B.arrow_flash[a] > 0 ? Text_selected_color : Text_unselected_color);
        draw_bitmap_sized(B.arrow_bitmap, a == 0 ? 216 : 457, 228, 32, 32, a == 1);
    }
    if (model_unlocked(B.model)) {
        menu_set_faded_rgba(160, 160, 160, 255);
        draw_bitmap_sized(character_picture(B.model), 263, 116, 176, 255, false);
    } else {
        const int32_t padlock = bm_load("ex_padlock.tga");
        menu_set_faded_rgba(255, 255, 255, 255);
        draw_bitmap_sized(padlock, 263, 116, 176, 261, false);
    }
}

void draw_name()
{
    menu_keyboard_layout(247, 125, 24, 17, B.name, B.editing ? B.key_row : -1, B.key_column);
}

void draw_stats_hint()
{
    char text[256];
    string_fill(text, sizeof text, menu_localised(628, "Press %s to view stats."), {menu_localised(465, "Enter")});
    // Wrapped to 255 units, at most ten lines, the block centred about y 243.
    char lines[10][128];
    int32_t count = 0;
    const char* p = text;
    while (*p && count < 10) {
        // len grows one character at a time while fit remembers the last word end that was still
        // narrow enough. The width is tested before fit is updated, so the word that goes over the
        // limit moves to the next line.
        int32_t len = 0, fit = 0;
        while (p[len]) {
            ++len;
            char part[128];
            std::snprintf(part, sizeof part, "%.*s", len, p);
            if (menu_text_width(part, -1) > 255) break;
            if (p[len] == ' ' || p[len] == '\0') fit = len;
        }
        // No word end fitted, so a single long word is cut where it went over. Taking at least one
        // character also makes sure that the loop moves on.
        if (fit == 0) fit = len > 0 ? len : 1;
        std::snprintf(lines[count++], sizeof lines[0], "%.*s", fit, p);
        p += fit;
        while (*p == ' ') ++p;
    }
    // Each line takes 18 units: two lines start at 243 - 18 = 225, three at 243 - 27 = 216.
    const int32_t top = 243 - count * 18 / 2;
    menu_set_faded_color(Text_selected_color);
    for (int32_t i = 0; i < count; ++i)
        menu_draw_text(363 - menu_text_width(lines[i], -1) / 2, top + 18 * i, lines[i], -1, GR_MODE_2D_BITMAP);
}

// Picks the picture behind the panel: the alias bitmap for New, Load and Delete, and the bot's
// character for the other rows once a bot is loaded. The comparison depends on those three rows
// coming first in the row order.
void draw_picture()
{
    const int32_t row = B.selection;
    int32_t bm = -1;
    if (row <= BOT_ROW_DELETE) bm = B.alias_bitmap;
    else if (row != BOT_ROW_MODEL && B.available[BOT_ROW_NAME]) bm = character_picture(B.model);
    if (bm < 0) return;
    // Untinted: a black drawing colour would hide the picture in this renderer.
    menu_set_faded_rgba(255, 255, 255, 255);
    draw_bitmap_sized(bm, 263, 116, 176, 255, false);
}

void draw_panel(float v)
{
    menu_rect r = menu_bot_manager_panel_now();
    // Moves the box out to the right along with the screen: x 231 at v = 0.5 becomes 231 + 140.5,
    // cut to 371.
    if (v != 0) r.x = static_cast<int32_t>(r.x + (512 - r.x) * v);
    if (r.w > 0 && r.h > 0) menu_draw_anim_rect(r, r, Ghosting_color, 0);
    // The contents appear only when both the screen and the box are at rest.
    if (v != 0 || B.panel_timers[B.selection] != 0) return;
    switch (B.selection) {
    case BOT_ROW_LOAD:
    case BOT_ROW_DELETE:
    case BOT_ROW_SAVE: draw_slots(); break;
    case BOT_ROW_NAME: draw_name(); break;
    case BOT_ROW_MODEL: draw_model(); break;
    case BOT_ROW_TRAITS: menu_bot_manager_draw_traits(); break;
    case BOT_ROW_WEAPONS: menu_bot_manager_draw_weapons(); break;
    case BOT_ROW_STATS: draw_stats_hint(); break;
    default: break;
    }
}

// Carries out the leave chosen earlier. It is called on every frame of phase 3, so clearing
// leave_action at the end makes it act just once.
void act()
{
    // A number still being typed is committed first, so the statistics and the later save work
    // with its final value.
    if (Valuefield_editing) valuefield_commit(Valuefield_editing);
    if (B.leave_action == BOT_LEAVE_STATS) {
        profile_stats_mp mp{};
        for (int32_t i = 0; i < PROFILE_STATS_MP_WORDS; ++i) mp.words[i] = B.bot.persona.setup[i];
        menu_profile_stats_set(PROFILE_STATS_BOT, &profile(), &mp, B.bot.persona.name);
        B.active = false;
        // Pushed rather than set, so this screen is entered again afterwards with GS_PROFILE_STATS
        // as the previous state and keeps its bot.
        gamestate_push(GS_PROFILE_STATS, 0, 0);
    } else if (B.leave_action == BOT_LEAVE_BACK) {
        B.active = false;
        gamestate_set(GS_BOT_MATCH, false);
    }
    B.leave_action = 0;
}

}  // namespace

// Tests each slot once, beginning at from and wrapping in either direction, and returns -1 when
// none fits. With step 1 or -1, from may lie one outside the range: -1 becomes the last slot.
int32_t menu_bot_manager_pick_slot(int32_t from, int32_t step, bool in_use)
{
    for (int32_t i = 0; i < PROFILE_BOTS; ++i) {
        const int32_t s = ((from + step * i) % PROFILE_BOTS + PROFILE_BOTS) % PROFILE_BOTS;
        if (slot_used(s) == in_use) return s;
    }
    return -1;
}

// Needs both the class and the skin to match, the skin without regard to case. Without a match it
// returns 0, so the panel shows the first character while the bot keeps its own skin.
int32_t menu_bot_manager_find_model(int32_t entity_class, const char* skin)
{
    for (int32_t i = 0; i < Multi_character_count; ++i)
        if (multi_characters[i].entity_class == entity_class && strcasecmp(multi_characters[i].skin, skin) == 0)
            return i;
    return 0;
}

// Load and Delete depend on the slots, the rows from Name onwards on a loaded bot, and Save on
// both a loaded bot and a named profile.
void menu_bot_manager_update_rows(bool bot_loaded)
{
    B.available[BOT_ROW_NEW] = true;
    B.available[BOT_ROW_LOAD] = B.available[BOT_ROW_DELETE] = any_slot_used();
    B.available[BOT_ROW_SAVE] = bot_loaded && profile_named();
    for (int32_t r = BOT_ROW_NAME; r < BOT_ROWS; ++r) B.available[r] = bot_loaded;
}

menu_rect menu_bot_manager_panel_rect(int32_t row)
{
    return row >= 0 && row < BOT_ROWS ? Panel_rects[row] : menu_rect{231, 113, 0, 0};
}

// Blends from panel_from to the selected row's box as the timer falls from 1 to 0. Going from New
// to Load with 0.25 left, the width is 265 - 265 * 0.25 = 198 after cutting and the height 141 -
// 35.25 = 105.
menu_rect menu_bot_manager_panel_now()
{
    const menu_rect to = menu_bot_manager_panel_rect(B.selection);
    const float t = B.panel_timers[B.selection];
    if (t <= 0) return to;
    const menu_rect& f = B.panel_from;
    return {static_cast<int32_t>(to.x + (f.x - to.x) * t), static_cast<int32_t>(to.y + (f.y - to.y) * t),
            static_cast<int32_t>(to.w + (f.w - to.w) * t), static_cast<int32_t>(to.h + (f.h - to.h) * t)};
}

void menu_bot_manager_select_row(int32_t row)
{
    if (row < 0 || row >= BOT_ROWS || row == B.selection) return;
    // Must come before the selection and the timers change, since the current box is worked out
    // from both.
    B.panel_from = menu_bot_manager_panel_now();
    const float left = B.panel_timers[B.selection];
    B.panel_timers[B.selection] = 0;
    B.previous_selection = B.selection;
    B.selection = row;
    // A slide that interrupts another is shortened by what the old one had left: 0 left gives a
    // full slide, 0.25 left starts at 0.75.
    B.panel_timers[row] = 1 - left;
}

// Fills the working copy with a fresh bot using the first character and moves the selection to the
// Name row without opening it. With no characters loaded it returns false and leaves the current
// bot untouched.
bool menu_bot_manager_new_bot()
{
    if (Multi_character_count <= 0) {
        menu_play_sound(MENU_SND_NEGATIVE);
        return false;
    }
    profile_bot& b = B.bot;
    std::memset(&b, 0, sizeof b);
    bot_persona& p = b.persona;
    for (int32_t i = 0; i < BOT_NEW_WEAPONS; ++i) p.weapon_prefs[i] = Player_default_weapon_order[3 + i];
    p.weapon_pref_count = BOT_NEW_WEAPONS;
    B.model = 0;
    copy_text(p.name, multi_characters[0].screen_name, sizeof p.name);
    take_model(0);
    p.skill = 1;
    p.life = PROFILE_BOT_LIFE_MIN;
    b.points = 100;
    // No slot yet, so Save will open the list of free slots instead of asking to overwrite.
    b.slot = -1;
    // B.weapons is the list the weapons panel rearranges; it has to start equal to the bot's own
    // order, from which a cancelled move is restored.
    std::memcpy(B.weapons, p.weapon_prefs, sizeof B.weapons);
    B.cursor = B.first_visible = 0;
    B.last_visible = BOT_LIST_VISIBLE - 1;
    copy_text(B.name, p.name, sizeof B.name);
    B.name_end = B.name + std::strlen(B.name);
    menu_bot_manager_update_rows(true);
    // In a named profile the new bot counts as unsaved from the start, so replacing it or leaving
    // raises the question.
    B.clean = !profile_named();
    menu_bot_manager_select_row(BOT_ROW_NAME);
    return true;
}

// Works on a copy, so the sanitizing and all later edits leave the profile's slot alone until the
// bot is saved.
void menu_bot_manager_load_slot(int32_t slot)
{
    if (slot < 0 || slot >= PROFILE_BOTS) return;
    B.bot = profile().bots[slot];
    profile_bot_sanitize(&B.bot);
    bot_persona& p = B.bot.persona;
    copy_text(B.name, p.name, sizeof B.name);
    B.name_end = B.name + std::strlen(B.name);
    B.model = menu_bot_manager_find_model(p.entity_class, p.skin);
    std::memcpy(B.weapons, p.weapon_prefs, sizeof B.weapons);
    // Never less than 1, even for a bot with no weapon preferences.
    B.scroll.total = p.weapon_pref_count > 0 ? p.weapon_pref_count : 1;
    B.cursor = B.first_visible = 0;
    B.last_visible = BOT_LIST_VISIBLE - 1;
    menu_bot_manager_update_rows(true);
    B.clean = true;
}

// Fills the slot in memory and makes the profile the working one before saveloc_start, which takes
// its stamp records from the working profile. The save itself runs over the following frames, and
// B.clean is set only when written is called.
void menu_bot_manager_write_slot(int32_t slot)
{
    if (slot < 0 || slot >= PROFILE_BOTS) return;
    B.bot.slot = slot;
    profile().bots[slot] = B.bot;
    profile_set_working(&profile());
    saveloc_start(Profile_current_location, Ctrl_menu_controller, written, write_failed, profile().name, true);
}

void menu_bot_manager_delete_slot()
{
    const int32_t slot = B.slot;
    if (slot < 0 || slot >= PROFILE_BOTS) return;
    // If the deleted slot held the bot being edited, the bot stays loaded but loses its slot, so
    // the next Save asks for a free one.
    if (B.bot.slot == slot) B.bot.slot = -1;
    std::memset(&profile().bots[slot], 0, sizeof profile().bots[slot]);
    profile().bots[slot].slot = -1;
    profile_set_working(&profile());
    // The slot is already empty in memory whichever way the save ends, so success and failure
    // share one callback.
    saveloc_start(Profile_current_location, Ctrl_menu_controller, after_delete_write, after_delete_write,
                  profile().name, true);
}

// Keeps the list open on the first remaining bot so that several can be deleted in a row. After
// the last one it returns to New, because the Delete row is no longer available.
void menu_bot_manager_after_delete()
{
    const bool used = any_slot_used();
    B.available[BOT_ROW_LOAD] = B.available[BOT_ROW_DELETE] = used;
    if (used) {
        select_first_slot(true);
    } else {
        menu_bot_manager_select_row(BOT_ROW_NEW);
        B.editing = false;
    }
}

// Opens the selected row, by key or by mouse. New and Load would replace the working bot, so they
// ask first when it has unsaved changes.
void menu_bot_manager_activate()
{
    menu_play_sound(MENU_SND_SELECT);
    const bool unsaved = !B.clean && profile_named();
    switch (B.selection) {
    case BOT_ROW_NEW:
        if (unsaved)
            return ask(menu_localised(217, "SAVE BOT"),
                       menu_localised(218, "The bot currently loaded has not been saved.  Are you sure you want to "
                                           "continue?"),
                       new_bot_yes);
        return new_bot_yes();
    case BOT_ROW_LOAD:
        if (unsaved)
            return ask(menu_localised(217, "SAVE BOT"),
                       menu_localised(218, "The bot currently loaded has not been saved.  Are you sure you want to "
                                           "continue?"),
                       load_yes);
        return load_yes();
    case BOT_ROW_DELETE:
        select_first_slot(true);
        return start_edit();
    case BOT_ROW_SAVE:
        // A bot that already has a slot goes back into it after a question; only one without a
        // slot gets the list.
        if (B.bot.slot >= 0) {
            char text[POPUP_TEXT_MAX + 1];
            char number[12];
            string_fill(text, sizeof text,
                        menu_localised(842, "Are you sure you want to overwrite your existing bot in slot %d?"),
                        {string_format_int(number, sizeof number, B.bot.slot + 1)});
            return ask(menu_localised(217, "SAVE BOT"), text, overwrite_yes);
        }
        select_first_slot(false);
        if (B.slot < 0)
            return show_no_slots(menu_localised(714, "You have no empty bot slots.  You must delete one before saving a "
                                                     "new one."));
        return start_edit();
    case BOT_ROW_NAME:
        // Only the edit buffer is emptied. The bot keeps its name until commit_name, and
        // cancel_name copies it back.
        B.name[0] = '\0';
        B.name_end = B.name;
        // On the accept cell, so that Enter accepts what was typed.
        B.key_row = 3;
        B.key_column = 6;
        // The Enter that opened the keyboard is still queued: it must not accept at once.
        key_queue_remove(KEY_ENTER);
        key_queue_remove(KEY_PAD_ENTER);
        key_set_disabled(true);
        return start_edit();
    case BOT_ROW_MODEL:
        // Remembered so that menu_bot_manager_end_edit can go back to it if the edit ends on a
        // locked character.
        B.model_before = B.model;
        return start_edit();
    case BOT_ROW_TRAITS: return start_edit();
    case BOT_ROW_WEAPONS:
        B.cursor = B.first_visible;
        return start_edit();
    case BOT_ROW_STATS:
        B.phase = 2;
        B.phase_timer = 1;
        B.leave_action = BOT_LEAVE_STATS;
        menu_start_fade_out(BOT_FADE_MS);
        return;
    default: return;
    }
}

void menu_bot_manager_end_edit()
{
    switch (B.selection) {
    case BOT_ROW_NAME:
        menu_play_sound(MENU_SND_BACK);
        return cancel_name();
    case BOT_ROW_MODEL:
        if (!model_unlocked(B.model)) {
            B.model = B.model_before;
            take_model(B.model);
            menu_play_sound(MENU_SND_NEGATIVE);
        } else {
            menu_play_sound(MENU_SND_BACK);
        }
        break;
    case BOT_ROW_TRAITS:
        menu_bot_manager_restore_repeat(Ctrl_menu_controller);
        menu_play_sound(MENU_SND_BACK);
        break;
    case BOT_ROW_WEAPONS:
        // During a move, back undoes only the move and leaves the panel open; a second back closes
        // it.
        if (B.move_mode) {
            std::memcpy(B.weapons, B.bot.persona.weapon_prefs, sizeof B.weapons);
            B.move_mode = false;
            menu_play_sound(MENU_SND_BACK);
            return;
        }
        menu_play_sound(MENU_SND_BACK);
        break;
    default: menu_play_sound(MENU_SND_BACK); break;
    }
    B.editing = false;
}

// Returns true when a click was handled, which makes the caller skip the keys for this frame. The
// controls are enabled afresh first, so a click cannot reach a panel that is not showing.
bool menu_bot_manager_mouse()
{
    enable_controls();
    int32_t hover = -1;
    const int32_t clicked = ui_dispatch_mouse(B.controls, BOT_CONTROLS, &hover);
    if (clicked < 0) return false;
    if (clicked >= BOT_CTRL_TRAITS && clicked < int32_t{BOT_CTRL_TRAITS} + BOT_TRAITS) {
        B.trait = clicked - BOT_CTRL_TRAITS;
        return true;
    }
    if (clicked >= BOT_CTRL_ROWS && clicked < int32_t{BOT_CTRL_ROWS} + BOT_ROWS) {
        // The control index is used as the row number here, which needs BOT_CTRL_ROWS to be 0. A
        // click on an unavailable row is used up without effect.
        if (!B.available[clicked]) return true;
        if (B.editing) menu_bot_manager_end_edit();
        if (clicked != B.selection) {
            menu_play_sound(clicked > B.selection ? MENU_SND_SCROLL_DOWN : MENU_SND_SCROLL_UP);
            menu_bot_manager_select_row(clicked);
        }
        menu_bot_manager_activate();
        return true;
    }
    if (clicked == BOT_CTRL_BACK) {
        if (B.editing) {
            // Done accepts a typed name, whereas a click on another row ends the edit through
            // menu_bot_manager_end_edit and drops it.
            if (B.selection == BOT_ROW_NAME) commit_name();
            else menu_bot_manager_end_edit();
        } else {
            back_pressed();
        }
        return true;
    }
    // Another panel control: the row it belongs to is opened first.
    if (!B.editing && !(B.selection == BOT_ROW_SAVE && B.bot.slot >= 0)) menu_bot_manager_activate();
    // Save for a bot that has a slot is not opened above, as that would raise the overwrite
    // question; a click on a free slot then saves straight into it.
    if (clicked >= BOT_CTRL_SLOTS && clicked < BOT_CTRL_SLOTS + PROFILE_BOTS) {
        const int32_t slot = clicked - BOT_CTRL_SLOTS;
        // Load and Delete take used slots only, Save free ones only. Other clicks on the list do
        // nothing.
        if (slot_used(slot) == (B.selection != BOT_ROW_SAVE)) slot_chosen(slot);
    } else if (clicked == BOT_CTRL_MODEL_LEFT || clicked == BOT_CTRL_MODEL_RIGHT) {
        step_model(clicked == BOT_CTRL_MODEL_LEFT ? -1 : 1);
    }
    return true;
}

void menu_bot_manager_input(int32_t controller)
{
    if (popup_query(99) || saveloc_busy()) return;
    if (menu_bot_manager_mouse()) return;
    // An open number control takes the typed keys; Enter commits it and Escape restores it.
    if (Valuefield_editing) {
        textfield_edit_key(&Valuefield_editing->text);
        return;
    }
    if (B.editing) edit_input(controller);
    else browse_input(controller);
}

// Coming back from the statistics keeps the bot, its rows and its unsaved mark. From elsewhere the
// screen starts empty on the New row.
void menu_bot_manager_enter(int previous)
{
    menu_reset_input();
    B.phase = 0;
    B.phase_timer = 1;
    B.active = true;
    B.editing = false;
    B.move_mode = false;
    B.leave_action = 0;
    B.first_visible = 0;
    B.last_visible = BOT_LIST_VISIBLE - 1;
    B.arrow_flash[0] = B.arrow_flash[1] = 0;
    B.drag_entry = -1;
    B.star_bitmap = bm_load("star_32_w.tga");
    B.arrow_bitmap = bm_load("starrow_32.tga");
    B.alias_bitmap = bm_load("bot_alias.tga");
    place_controls();
    if (previous == GS_PROFILE_STATS) {
        menu_bot_manager_select_row(BOT_ROW_STATS);
    } else {
        std::memset(&B.bot, 0, sizeof B.bot);
        // Needed after the memset, since 0 is a valid slot number.
        B.bot.slot = -1;
        B.name[0] = '\0';
        B.name_end = B.name;
        menu_bot_manager_update_rows(false);
        B.clean = true;
        B.selection = B.previous_selection = BOT_ROW_NEW;
        B.slot = -1;
        B.trait = 0;
        B.model = 0;
        for (float& t : B.panel_timers) t = 0;
    }
    // Stops the slide that selecting the row may have started, so the panel is at rest once the
    // screen has slid in.
    for (float& t : B.panel_timers) t = 0;
    ui_dispatch_reset();
}

void menu_bot_manager_frame()
{
    menu_draw_backdrop(-1);
    menu_fade_step();
    if (B.active) {
        // Both slides run the timer from 1 to 0 in BOT_PANEL_SECONDS. Phase 0 leads to input in
        // phase 1 and phase 2 to act in phase 3; the panel's own timer runs only in phase 1.
        if (B.phase == 0 || B.phase == 2) {
            B.phase_timer -= Frametime / BOT_PANEL_SECONDS;
            if (B.phase_timer <= 0) {
                B.phase_timer = B.phase == 0 ? 1.0f : 0.0f;
                ++B.phase;
            }
        } else if (B.phase == 1) {
            float& t = B.panel_timers[B.selection];
            t -= Frametime / BOT_PANEL_SECONDS;
            if (t < 0) t = 0;
        }
    }
    for (int32_t& f : B.arrow_flash)
        if (f > 0) --f;
    // Falls from 1 to 0 on the way in and rises from 0 to 1 on the way out. Phase 3 holds it at 1,
    // so the screen stays out of view until the state changes.
    const float v = B.phase == 0 ? B.phase_timer : B.phase == 2 ? 1 - B.phase_timer : B.phase == 3 ? 1.0f : 0.0f;
    if (v == 0 && B.selection != BOT_ROW_MODEL) draw_picture();
    draw_header(v);
    draw_rows(v);
    draw_panel(v);
    if (saveloc_busy()) saveloc_process();
    popup_process();
    // Input comes after the drawing, the save and the popups, so what it changes is first drawn on
    // the next frame.
    if (B.phase == 1) menu_bot_manager_input(Ctrl_menu_controller);
    else if (B.phase == 3) act();
}
