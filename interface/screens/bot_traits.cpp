// The bot manager's traits and weapon-order panels: trait steps paid from the bot's points, the
// number controls and sliders, the held-key speed-up, the weapon list moved by keys or dragged by
// the pointer, their drawing, and the console command that tops out every saved bot.
#include "interface/screens/bot_manager.h"
#include "interface/screens/trait_cost.h"

#include "audio_input/menu_buttons.h"
#include "audio_input/mouse.h"
#include "core/console.h"
#include "core/timer.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "interface/screens/main_menu.h"
#include "interface/ui/menu_colors.h"
#include "player_weapons/player.h"
#include "player_weapons/weapon_core.h"

#include <cstdio>
#include <cstring>

namespace {

// Edits the traits and weapon order of the bot held in Bot_manager, from keys or the pointer, and
// draws both panels. Keys and number fields change the costed traits through trait_raise and
// trait_lower, which keep the bot's points in step, while the sliders write their free traits
// directly. Weapon moves reorder B.weapons, a working copy that reaches the bot only through
// menu_bot_manager_commit_weapons. Edits clear B.clean. The console command at the end works on
// the saved profile instead.
bot_manager_state& B = Bot_manager;

constexpr int32_t REPEAT_MS[3] = {300, 100, 50};
constexpr int32_t INSERTION_RGB[3] = {160, 96, 64};

// Points into the bot being edited, so writes take effect at once. Returns null for an unknown
// trait, which callers must test.
int32_t* trait_field(int32_t trait)
{
    bot_persona& p = B.bot.persona;
    switch (trait) {
    case BOT_TRAIT_HEALTH: return &p.life;
    case BOT_TRAIT_ACCURACY: return &p.accuracy;
    case BOT_TRAIT_AGILITY: return &p.reaction;
    case BOT_TRAIT_DAMAGE: return &p.damage_multiplier;
    case BOT_TRAIT_AGGRESSION: return &p.aggression;
    case BOT_TRAIT_CAMPING: return &p.camping;
    default: return nullptr;
    }
}

// The four costed traits come first in the enum, so their numbers also index B.numbers and
// B.number_values.
bool costed(int32_t trait) { return trait >= BOT_TRAIT_HEALTH && trait <= BOT_TRAIT_DAMAGE; }

// The level the cost table reads: health counts from 50.
int32_t trait_level(int32_t trait)
{
    const int32_t* v = trait_field(trait);
    if (!v) return 0;
    return trait == BOT_TRAIT_HEALTH ? *v - PROFILE_BOT_LIFE_MIN : *v;
}

// Clamped to the array size, so that a bad count in the bot cannot carry an index past the end of
// B.weapons.
int32_t weapon_count()
{
    const int32_t n = B.bot.persona.weapon_pref_count;
    return n < 0 ? 0 : n > BOT_WEAPON_PREFS ? BOT_WEAPON_PREFS : n;
}

// The trait is the field's position in B.numbers, so this handler may be set only on fields of
// that array.
void number_begin(ui_value_field* field)
{
    const int32_t i = static_cast<int32_t>(field - B.numbers);
    B.trait = i;
    B.number_values[i] = trait_value(i);
}

// Walks to the typed value one step at a time so that each step is paid for or refunded. It stops
// when a step is refused: typing 40 at 30 with points for five steps ends at 35, and typing 20 for
// health stops at the minimum of 50. The value reached is then written back for the field to show.
void number_changed(ui_value_field* field, int32_t value)
{
    const int32_t trait = static_cast<int32_t>(field - B.numbers);
    const int32_t target = value < 0 ? 0 : value > 99 ? 99 : value;
    B.clean = false;
    while (trait_value(trait) > target && trait_lower(trait)) {
    }
    while (trait_value(trait) < target && trait_raise(trait)) {
    }
    B.number_values[trait] = trait_value(trait);
}

// Maps the pointer to 0..100 across the slider, holding it to the ends when it leaves them. On a
// slider 81 pixels wide, pixel 40 gives 40 / 80 * 100 = 50.
void slider_set(bot_trait_slider* s, int32_t px)
{
    // The slider's virtual rectangle in screen pixels.
    int32_t left = s->x, top = s->y, width = s->w, height = s->h;
    gr_scale_coords(&left, &top, &width, &height, true);
    int32_t d = px - left;
    if (d < 0) d = 0;
    // The last pixel, not the width, stands for 100, so the right end can be reached.
    if (d > width - 1) d = width - 1;
    int32_t* v = trait_field(s->trait);
    // A width of 1 would divide by zero below.
    if (!v || width <= 1) return;
    *v = static_cast<int32_t>(static_cast<float>(d) / static_cast<float>(width - 1) * 100.0f);
    B.clean = false;
}

void swap_weapons(int32_t a, int32_t b)
{
    const int32_t t = B.weapons[a];
    B.weapons[a] = B.weapons[b];
    B.weapons[b] = t;
}

// The list row under a virtual y, and the row boundary nearest it.
int32_t entry_at(int32_t vy)
{
    int32_t row = (vy - B.list.y) / BOT_LIST_ROW;
    if (row < 0) row = 0;
    if (row > BOT_LIST_VISIBLE - 1) row = BOT_LIST_VISIBLE - 1;
    int32_t e = B.first_visible + row;
    const int32_t n = weapon_count();
    return e >= n ? n - 1 : e;
}

int32_t boundary_at(int32_t vy)
{
    // Half a row is added to round to the nearest boundary: from an unscrolled list, 60 below the
    // top gives 73 / 27 = 2 and 70 gives 83 / 27 = 3. Boundary b lies before entry b, and boundary
    // n lies after the last entry.
    int32_t b = B.first_visible + (vy - B.list.y + BOT_LIST_ROW / 2) / BOT_LIST_ROW;
    if (b < B.first_visible) b = B.first_visible;
    if (b > B.first_visible + BOT_LIST_VISIBLE) b = B.first_visible + BOT_LIST_VISIBLE;
    const int32_t n = weapon_count();
    return b > n ? n : b;
}

// Turns a screen pixel into the 448-high layout space by scaling the whole canvas and inverting
// the result. If the canvas covers 896 pixels from 0, pixel 300 becomes 150.
int32_t virtual_y(int32_t py)
{
    int32_t x = 0, y = 0, w = 512, h = 448;
    gr_scale_coords(&x, &y, &w, &h, true);
    return h > 0 ? (py - y) * 448 / h : py;
}

void scroll_window(int32_t step)
{
    const int32_t n = weapon_count();
    const int32_t first = B.first_visible + step;
    // Refuses a step past either end. With 17 weapons the first entry can reach 9; with eight or
    // fewer it stays at 0.
    if (first < 0 || first + BOT_LIST_VISIBLE > (n > BOT_LIST_VISIBLE ? n : BOT_LIST_VISIBLE)) return;
    B.first_visible = first;
    B.last_visible = first + BOT_LIST_VISIBLE - 1;
}

void draw_star(int32_t x, int32_t y)
{
    const int32_t star = B.star_bitmap;
    if (star < 0) return;
    int32_t w = 0, h = 0;
    bm_get_size(star, &w, &h);
    gr_bitmap_ex(star, x, y, 16, 16, 0, 0, w, h, false, false, GR_MODE_2D_BITMAP, true);
}

}  // namespace

const char* menu_bot_manager_weapon_name(int32_t type)
{
    if (type < 0 || type >= MENU_WEAPON_NAMES || !Menu_weapon_names[type]) return menu_localised(149, "");
    return Menu_weapon_names[type];
}

int32_t trait_value(int32_t trait)
{
    const int32_t* v = trait_field(trait);
    return v ? *v : 0;
}

// Takes one step up, or returns false with the trait and the points unchanged. Free traits stop at
// 100.
bool trait_raise(int32_t trait)
{
    int32_t* v = trait_field(trait);
    if (!v) return false;
    if (!costed(trait)) {
        if (*v >= 100) return false;
        ++*v;
        return true;
    }
    const int32_t cost = trait_step_cost(trait_level(trait));
    // A negative cost means there is no further step, which the panel shows as MAX.
    if (cost < 0 || cost > B.bot.points) return false;
    ++*v;
    B.bot.points -= cost;
    return true;
}

bool trait_lower(int32_t trait)
{
    int32_t* v = trait_field(trait);
    if (!v) return false;
    if (!costed(trait)) {
        if (*v <= 0) return false;
        --*v;
        return true;
    }
    // Taken before the decrement, as the refund depends on the old level.
    const int32_t level = trait_level(trait);
    if (level <= 0) return false;
    --*v;
    // This is the price trait_raise charged to reach the old level: going from 10 to 9 returns the
    // cost at 9. Raising and then lowering therefore leaves the points as they were.
    const int32_t refund = trait_step_cost(level - 1);
    B.bot.points += refund > 0 ? refund : 0;
    return true;
}

// Shortens the repeat interval the longer the button is held: 300 below 600, 100 from 600, and 50
// from 1200. The axis gets the same interval so the stick speeds up too.
void menu_bot_manager_repeat(int32_t controller, int32_t button)
{
    int32_t held = 0;
    if (!ctrl_button_held(controller, button, &held)) held = 0;
    const int32_t ms = held < 600 ? REPEAT_MS[0] : held < 1200 ? REPEAT_MS[1] : REPEAT_MS[2];
    ctrl_set_button_repeat(controller, button, ms);
    ctrl_set_axis_repeat(controller, ms);
}

// Without this, a fast interval left over from a long hold would still apply on the next trait.
void menu_bot_manager_restore_repeat(int32_t controller)
{
    ctrl_set_button_repeat(controller, MENU_BUTTON_LEFT, REPEAT_MS[0]);
    ctrl_set_button_repeat(controller, MENU_BUTTON_RIGHT, REPEAT_MS[0]);
    ctrl_set_axis_repeat(controller, REPEAT_MS[0]);
}

void menu_bot_manager_traits_input(int32_t controller)
{
    if (ctrl_button_repeat(controller, MENU_BUTTON_UP, false) || ctrl_button_repeat(controller, MENU_BUTTON_DOWN, false)) {
        const bool up = ctrl_button_held(controller, MENU_BUTTON_UP, nullptr);
        // Adding BOT_TRAITS - 1 steps back with wrapping: from 0, 5 % 6 is 5.
        B.trait = (B.trait + (up ? BOT_TRAITS - 1 : 1)) % BOT_TRAITS;
        menu_bot_manager_restore_repeat(controller);
        menu_play_sound(up ? MENU_SND_S_SCROLL_UP : MENU_SND_S_SCROLL_DOWN);
        return;
    }
    for (int32_t dir = 0; dir < 2; ++dir) {
        const int32_t button = dir == 0 ? MENU_BUTTON_LEFT : MENU_BUTTON_RIGHT;
        // The interval is set before the repeat is tested, so a long hold speeds up from this
        // frame on.
        if (ctrl_button_held(controller, button, nullptr)) menu_bot_manager_repeat(controller, button);
        if (!ctrl_button_repeat(controller, button, false) && !ctrl_stick_pushed(controller, 0, dir == 0 ? 2 : 3))
            continue;
        // A refused step, from lack of points or a trait at its limit, changes nothing and only
        // sounds the negative note.
        if (dir == 0 ? trait_lower(B.trait) : trait_raise(B.trait)) {
            B.clean = false;
            menu_play_sound(dir == 0 ? MENU_SND_S_SCROLL_UP : MENU_SND_S_SCROLL_DOWN);
        } else {
            menu_play_sound(MENU_SND_NEGATIVE);
        }
        // One step a frame; left is tried first and wins if both fire.
        return;
    }
    if (costed(B.trait) && ctrl_button_pressed(controller, MENU_BUTTON_SELECT, false))
        menu_bot_manager_open_number(B.trait);
}

void menu_bot_manager_open_number(int32_t trait)
{
    // Only the costed traits have a number field, so any other trait would index past B.numbers.
    if (!costed(trait)) return;
    valuefield_begin_edit(&B.numbers[trait]);
}

void menu_bot_manager_place_trait_controls()
{
    for (int32_t i = 0; i < 4; ++i) {
        ui_value_field& f = B.numbers[i];
        // The fields stand 26 apart, like the labels in menu_bot_manager_draw_traits, and 3 above
        // them. The range 0 to 99 matches the clamp in number_changed.
        valuefield_init(&f, 422, 158 + 26 * i, 50, 22, 0, 99, &B.number_values[i], 4);
        f.on_begin = number_begin;
        f.on_change = number_changed;
    }
}

void menu_bot_manager_follow_cursor()
{
    if (B.cursor < B.first_visible) B.first_visible = B.cursor;
    // Scrolls just far enough: cursor 10 with the window at 0 moves it to 10 - 7 = 3, showing 3 to
    // 10.
    if (B.cursor > B.first_visible + BOT_LIST_VISIBLE - 1) B.first_visible = B.cursor - (BOT_LIST_VISIBLE - 1);
    B.last_visible = B.first_visible + BOT_LIST_VISIBLE - 1;
}

void menu_bot_manager_commit_weapons()
{
    // Copies the whole array, including entries past the weapon count, so both arrays must have
    // the same size and element type.
    std::memcpy(B.bot.persona.weapon_prefs, B.weapons, sizeof B.weapons);
}

void menu_bot_manager_weapons_input(int32_t controller)
{
    const int32_t n = weapon_count();
    int mx = 0, my = 0, wheel = 0;
    mouse_get_pos(&mx, &my, &wheel);
    // The wheel moves the window and not the cursor, which may go out of view until the next up or
    // down key brings it back.
    if (wheel != 0) scroll_window(wheel > 0 ? -1 : 1);
    const bool up = ctrl_button_repeat(controller, MENU_BUTTON_UP, false);
    const bool down = !up && ctrl_button_repeat(controller, MENU_BUTTON_DOWN, false);
    if (up || down) {
        const int32_t next = B.cursor + (up ? -1 : 1);
        // The cursor does not wrap, and so a carried weapon cannot jump from one end of the list
        // to the other.
        if (next < 0 || next >= n) return;
        const int32_t sound = up ? MENU_SND_S_SCROLL_UP : MENU_SND_S_SCROLL_DOWN;
        // In move mode the weapon trades places with its neighbour and the cursor follows, so it
        // stays on the carried weapon.
        if (B.move_mode) {
            swap_weapons(B.cursor, next);
            B.clean = false;
            menu_play_sound(sound);
        }
        B.cursor = next;
        menu_bot_manager_follow_cursor();
        menu_play_sound(sound);
        return;
    }
    if (ctrl_button_pressed(controller, MENU_BUTTON_SELECT, false)) {
        // The first select picks the weapon up and the second drops it, and only the drop commits
        // the order to the bot.
        B.move_mode = !B.move_mode;
        if (!B.move_mode) {
            menu_bot_manager_commit_weapons();
            menu_play_sound(MENU_SND_S_SELECT);
        }
    }
}

bool bot_weapon_list::press(int32_t, int32_t py)
{
    if (weapon_count() <= 0) return false;
    B.drag_entry = entry_at(virtual_y(py));
    // Starting at the entry's own boundary means that a press released without a drag moves
    // nothing.
    B.drag_insert = B.drag_entry;
    B.drag_moved = false;
    B.drag_scrolled = false;
    B.cursor = B.drag_entry;
    if (B.selection == BOT_ROW_WEAPONS) B.editing = true;
    menu_play_sound(MENU_SND_SELECT);
    return true;
}

bool bot_weapon_list::drag(int32_t px, int32_t py)
{
    menu_bot_manager_weapons_drag(px, py);
    return true;
}

// Holding the pointer above or below the list scrolls a row at once and then one every
// BOT_SCROLL_MS. Coming back inside resets this, so leaving again scrolls at once.
void menu_bot_manager_weapons_drag(int32_t, int32_t py)
{
    if (B.drag_entry < 0) return;
    const int32_t vy = virtual_y(py);
    const int32_t n = weapon_count();
    // Unsigned, so the elapsed time tested below stays right if the counter wraps.
    const uint32_t now = static_cast<uint32_t>(timer_get(1000));
    const int32_t step = vy < B.list.y ? -1 : vy >= B.list.y + B.list.h ? 1 : 0;
    if (step == 0) {
        B.drag_scrolled = false;
    } else if (!B.drag_scrolled || now - B.drag_scroll_ms >= static_cast<uint32_t>(BOT_SCROLL_MS)) {
        const bool room = step < 0 ? B.first_visible > 0 : B.first_visible + BOT_LIST_VISIBLE < n;
        if (room) scroll_window(step);
        B.drag_scrolled = true;
        B.drag_scroll_ms = now;
    }
    // Computed after the scroll, as it depends on first_visible.
    B.drag_insert = boundary_at(vy);
    // The boundaries just before and just after the picked entry both leave the order as it is, so
    // neither counts as a move.
    if (B.drag_insert != B.drag_entry && B.drag_insert != B.drag_entry + 1) {
        B.drag_moved = true;
        B.move_mode = true;
    }
}

bool bot_weapon_list::release(int32_t, int32_t)
{
    if (B.drag_entry < 0) return false;
    const int32_t from = B.drag_entry;
    const int32_t insert = B.drag_insert;
    B.drag_entry = -1;
    if (insert != from && insert != from + 1) {
        // Taking the entry out shifts those after it up by one, hence the minus 1 on a move down:
        // entry 2 dropped at boundary 5 ends at index 4.
        const int32_t to = insert < from ? insert : insert - 1;
        // At most one of the two loops runs. Swapping neighbours along the way keeps the others in
        // order: C moved from 2 to 4 turns A B C D E into A B D E C.
        for (int32_t i = from; i < to; ++i) swap_weapons(i, i + 1);
        for (int32_t i = from; i > to; --i) swap_weapons(i, i - 1);
        B.cursor = to;
        menu_bot_manager_commit_weapons();
        B.clean = false;
        menu_play_sound(MENU_SND_SELECT);
    } else {
        menu_play_sound(MENU_SND_BACK);
    }
    menu_play_sound(MENU_SND_SELECT);
    B.move_mode = false;
    B.drag_moved = false;
    return false;
}

// Makes the slider's trait current and takes the value from the press itself, so a click without a
// drag is enough.
bool bot_trait_slider::press(int32_t px, int32_t)
{
    B.trait = trait;
    slider_set(this, px);
    return true;
}
bool bot_trait_slider::drag(int32_t px, int32_t)
{
    slider_set(this, px);
    return true;
}
// Nothing is left to do, as press and drag have already stored the value.
bool bot_trait_slider::release(int32_t, int32_t) { return false; }

void menu_bot_manager_draw_traits()
{
    menu_draw_anim_rect({231, 113, 265, 31}, {231, 113, 265, 31}, Ghosting_color, 0);
    menu_draw_box(231, 313, 265, 27, Ghosting_heavy_color, Ghosting_heavy_color);
    char text[48];
    menu_set_faded_color(Text_selected_color);
    menu_draw_text(259, 121, menu_localised(190, "Points to Distribute"), -1, GR_MODE_2D_BITMAP);
    std::snprintf(text, sizeof text, "%d", B.bot.points);
    menu_draw_text(468 - menu_text_width(text, -1), 121, text, -1, GR_MODE_2D_BITMAP);
    // Indexed by trait, so the order must follow the BOT_TRAIT_ constants.
    const struct {
        int32_t id;
        const char* text;
        int32_t y;
    } labels[BOT_TRAITS] = {{191, "Health", 161},           {192, "Accuracy", 187},      {193, "Agility", 213},
                            {625, "Damage Multiplier", 239}, {194, "Aggressiveness", 265}, {196, "Camping Tendency", 291}};
    if (B.editing) {
        const int32_t y = labels[B.trait].y;
        menu_draw_box(231, y - 6, 265, 27, Ghosting_heavy_color, Text_selected_color);
        menu_set_faded_color(Text_selected_color);
        draw_star(238, y - 2);
        draw_star(474, y - 2);
    }
    for (int32_t t = 0; t < BOT_TRAITS; ++t) {
        menu_set_faded_color(t == B.trait ? Text_selected_color : Text_unselected_color);
        menu_draw_text(259, labels[t].y, menu_localised(labels[t].id, labels[t].text), -1, GR_MODE_2D_BITMAP);
        if (costed(t)) {
            std::snprintf(text, sizeof text, "%d", trait_value(t));
            menu_draw_text(468 - menu_text_width(text, -1), labels[t].y, text, -1, GR_MODE_2D_BITMAP);
        } else {
            const int32_t h = menu_text_height("A", -1);
            // The bar is kept at least one pixel high, however small the font.
            menu_draw_progress_bar(391, labels[t].y + h / 4, 80, h / 2 > 0 ? h / 2 : 1,
                                   static_cast<float>(trait_value(t)), 100.0f);
        }
    }
    // Free traits show a cost of 0.
    int32_t cost = 0;
    if (costed(B.trait)) cost = trait_step_cost(trait_level(B.trait));
    if (cost < 0) std::snprintf(text, sizeof text, "%s%s", menu_localised(627, "Cost: "), menu_localised(712, "MAX"));
    else std::snprintf(text, sizeof text, "%s%d", menu_localised(627, "Cost: "), cost);
    // Centred by the width of a fixed sample, so the text does not shift as the cost gains or
    // loses a digit.
    const int32_t width = menu_text_width(menu_localised(626, "Cost: 20"), -1);
    menu_set_faded_color(Text_unselected_color);
    menu_draw_text(363 - width / 2, 319, text, -1, GR_MODE_2D_BITMAP);
    for (ui_value_field& f : B.numbers) f.render(false);
}

void menu_bot_manager_draw_weapons()
{
    const int32_t n = weapon_count();
    // The scroll bar moves the window's first entry only.
    B.last_visible = B.first_visible + BOT_LIST_VISIBLE - 1;
    // The wheel, the scroll bar or a drag can leave the cursor outside the window, and then no
    // highlight is drawn.
    if (B.editing && B.cursor >= B.first_visible && B.cursor <= B.last_visible) {
        const int32_t y = 143 + BOT_LIST_ROW * (B.cursor - B.first_visible);
        menu_draw_box(208, y - 6, 288, 27, Ghosting_heavy_color, Text_selected_color);
        menu_set_faded_color(B.move_mode ? Text_selected_color : Text_unselected_color);
        draw_star(215, y - 2);
        draw_star(475, y - 2);
    }
    for (int32_t e = B.first_visible; e <= B.last_visible && e < n; ++e) {
        const int32_t y = 143 + BOT_LIST_ROW * (e - B.first_visible);
        char number[8];
        std::snprintf(number, sizeof number, "%d", e + 1);
        menu_set_faded_color(B.move_mode && e == B.cursor ? Text_selected_color : Text_unselected_color);
        menu_draw_text(235, y, number, -1, GR_MODE_2D_BITMAP);
        // Read from the working order, so a move shows before it is committed.
        const int32_t type = B.weapons[e];
        // A type that is not valid gets no icon but still shows a name.
        const int32_t icon = weapon_type_valid(type) ? weapon_get_select_icon(type) : -1;
        if (icon >= 0) {
            int32_t w = 0, h = 0;
            bm_get_size(icon, &w, &h);
            menu_set_faded_rgba(255, 255, 255, 255);
            gr_bitmap_ex(icon, 251, y - 3, 80, 21, 0, 0, w, h, false, false, GR_MODE_2D_BITMAP, true);
        }
        menu_set_faded_color(Text_selected_color);
        menu_draw_text(330, y, menu_bot_manager_weapon_name(type), -1, GR_MODE_2D_BITMAP);
    }
    menu_set_faded_color(Text_selected_color);
    if (B.first_visible > 0) menu_draw_text(496, 118, "\xA9", -1, GR_MODE_2D_BITMAP);
    if (B.first_visible + BOT_LIST_VISIBLE < n) menu_draw_text(496, 354, "\xAA", -1, GR_MODE_2D_BITMAP);
    if (B.drag_entry >= 0 && B.drag_moved) {
        menu_set_faded_rgba(INSERTION_RGB[0], INSERTION_RGB[1], INSERTION_RGB[2], 255);
        // 137 is the top of the first row's box, 6 above its text. With the window at 3, boundary
        // 5 is drawn at 137 + 54 = 191.
        gr_rect(208, 137 + BOT_LIST_ROW * (B.drag_insert - B.first_visible), 288, 1, GR_MODE_2D_FLAT, true);
    }
    // An empty list still gives the scroll bar a total of 1, not zero.
    B.scroll.total = n > 0 ? n : 1;
    ui_scroll_bar_render(&B.scroll);
}

// Writes the saved bots directly, with no step costs. The bot in B.bot is a separate copy and
// keeps its values. Unused slots are skipped.
void bot_max_out_profile(player_profile* profile)
{
    if (!profile) return;
    for (profile_bot& b : profile->bots) {
        if (!profile_bot_in_use(&b)) continue;
        b.persona.life = PROFILE_BOT_LIFE_MAX;
        b.persona.accuracy = b.persona.reaction = b.persona.damage_multiplier = 100;
        b.points = 0;
    }
}

namespace {

void max_out_bots()
{
    if (!Console_run || !Main_player) return;
    bot_max_out_profile(&Profile_slots[0]);
}

console_command Cmd_max_out_bots;
// Initialising this pointer is what registers the command at start-up. The command object is
// defined above it because objects in one file are initialised in order.
[[maybe_unused]] console_command* const Cmd_max_out_bots_reg =
    console_register_command(&Cmd_max_out_bots, "max_out_bots", "maxes out the stats on the bots in your profile",
                             CONSOLE_KIND_COMMAND, max_out_bots);

}  // namespace
