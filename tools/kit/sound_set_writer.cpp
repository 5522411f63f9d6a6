#include "tools/kit/sound_set_writer.h"

#include <cstdio>

#include "tools/kit/table_writer.h"

namespace {

std::string number(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}

struct demo_set {
    const char* name;
    const char* file;
    float seconds;
    float frequency;
    const char* material = "";
    float amplitude = 0.0f;  // 0: the default for a tone or a noise
};

// Short tones for the interface and the player, noise for the thuds and launches.
const demo_set Demo_sets[] = {
    {"Negative Beep", "negative_beep.wav", 0.15f, 220.0f},
    // The menus' sounds, each a pitch of its own so a listener can tell which played.
    {"Menu Select", "menu_select.wav", 0.08f, 784.0f},
    {"Menu Back", "menu_back.wav", 0.08f, 349.23f},
    {"Menu Scroll Up", "menu_scroll_up.wav", 0.05f, 1396.91f},
    {"Menu Scroll Down", "menu_scroll_down.wav", 0.05f, 1244.51f},
    {"SMenu Select", "smenu_select.wav", 0.06f, 932.33f},
    {"SMenu Scroll Up", "smenu_scroll_up.wav", 0.04f, 1864.66f},
    {"SMenu Scroll Down", "smenu_scroll_down.wav", 0.04f, 1661.22f},
    {"Button Pressed", "button_pressed.wav", 0.08f, 1320.0f},
    {"Corpse Thud", "corpse_thud.wav", 0.2f, 0.0f},
    {"Glock Fire", "glock_fire.wav", 0.12f, 0.0f},
    {"Grab Fence", "grab_fence.wav", 0.15f, 0.0f},
    {"Pad Launch", "pad_launch.wav", 0.4f, 0.0f},
    {"Grenade Select", "grenade_select.wav", 0.1f, 990.0f},
    {"Exposure Damage", "exposure_damage.wav", 0.25f, 140.0f},
    {"Alarm", "alarm.wav", 0.5f, 740.0f},
    {"Alarm Loop", "alarm_loop.wav", 1.0f, 660.0f},
    // Cues restarted for as long as their state lasts: soft, under the rest of the mix.
    {"Recover Health", "recover_health.wav", 0.3f, 523.25f, "", 0.05f},
    {"Low Health", "low_health.wav", 0.3f, 110.0f, "", 0.05f},
    {"Karma Good", "karma_good.wav", 0.3f, 880.0f},
    {"Karma Bad", "karma_bad.wav", 0.3f, 185.0f},
    {"Health", "health.wav", 0.25f, 659.25f},
    {"Night Vision On", "night_vision_on.wav", 0.2f, 1760.0f},
    {"Night Vision Off", "night_vision_off.wav", 0.2f, 1174.66f},
    {"Camera Change", "camera_change.wav", 0.1f, 587.33f},
    // The objectives' notices: a rising step for news, a bright one for success, a low one for failure.
    {"Objective Update", "objective_update.wav", 0.2f, 698.46f},
    {"Objective Complete", "objective_complete.wav", 0.3f, 1046.5f},
    {"Objective Bonus", "objective_bonus.wav", 0.3f, 1318.51f},
    {"Objective Fail", "objective_fail.wav", 0.4f, 155.56f},
    // The human body's sound set (entity_sounds.tbl): a step per floor material of the demo (the
    // walls' "Rock", the floors' "Tile", the ceilings' "Panel") and one for wading.
    {"Step Rock", "step_rock.wav", 0.06f, 0.0f, "default"},
    {"Step Tile", "step_tile.wav", 0.05f, 0.0f, "rock"},
    {"Step Panel", "step_panel.wav", 0.05f, 0.0f, "metal"},
    {"Step Wade", "step_wade.wav", 0.12f, 0.0f, "water"},
    {"Step Climb", "step_climb.wav", 0.05f, 0.0f},
    {"Step Crawl", "step_crawl.wav", 0.08f, 0.0f},
    {"Land Tile", "land_tile.wav", 0.12f, 0.0f, "rock"},
    {"Land Rock", "land_rock.wav", 0.12f, 0.0f, "default"},
    {"Body Jump", "body_jump.wav", 0.1f, 0.0f},
    {"Body Squash", "body_squash.wav", 0.3f, 0.0f},
    {"Body Impact Death", "body_impact_death.wav", 0.3f, 0.0f},
    // The guard persona's voice lines (personas.tbl): a tone each, so that a listener can tell
    // them apart.
    {"Guard Alert", "guard_alert.wav", 0.5f, 620.0f},
    {"Guard Timeout", "guard_timeout.wav", 0.6f, 415.0f},
    {"Guard Pain", "guard_pain.wav", 0.3f, 310.0f},
    {"Guard Death", "guard_death.wav", 0.7f, 196.0f},
    {"Guard Fall Scream", "guard_fall_scream.wav", 0.8f, 880.0f},
    {"Guard Throw Grenade", "guard_throw_grenade.wav", 0.4f, 523.0f},
    {"Guard Grenade Alert", "guard_grenade_alert.wav", 0.4f, 740.0f},
    // The range dummies' death cry (personas.tbl "dummy"), apart from the weapons' tones.
    {"Dummy Death", "dummy_death.wav", 0.4f, 480.0f},
    {"Weapon Pickup", "weapon_pickup.wav", 0.12f, 440.0f},
    {"Powerup Respawn", "powerup_respawn.wav", 0.3f, 1046.5f},
    {"Mine Lock", "mine_lock.wav", 0.2f, 1567.98f},
    // The bang of the demo's blasts (effects.tbl "big_boom" and "Demo Blast").
    {"Demo Blast", "demo_blast.wav", 0.6f, 0.0f},
    // Breaking glass: a high ring a listener can pick out of the shot before it.
    {"Glass Smash", "glass_smash.wav", 0.5f, 2637.02f},
    // The carve's boom (in air and under water) and its rocks landing.
    {"Carvex", "carvex_boom.wav", 0.8f, 0.0f},
    {"Carvex Underwater", "carvex_boom_water.wav", 0.9f, 70.0f},
    {"Rock Impact", "rock_impact.wav", 0.07f, 0.0f},
    // A lightning arc's crackle, and the thunder after a flash of sky lightning.
    {"Bolt Arc", "bolt_arc.wav", 0.35f, 0.0f},
    {"Sky Lightning", "sky_lightning.wav", 1.5f, 0.0f},
    // The flag game's rows: the rules call the announcer, so these stay quiet noise.
    {"Flag Capture", "flag_capture.wav", 0.3f, 0.0f},
    {"Flag Pickup", "flag_pickup.wav", 0.2f, 0.0f},
    {"Flag Respawn", "flag_respawn.wav", 0.2f, 0.0f},
    {"Flag Return", "flag_return.wav", 0.3f, 0.0f},
    {"Flag Steal", "flag_steal.wav", 0.3f, 0.0f},
    // The match's powerups, the bag and the crowd of regime: bursts of noise.
    {"Dmg Amp Pickup", "dmg_amp_pickup.wav", 0.3f, 0.0f},
    {"Invulnerable Pickup", "invulnerable_pickup.wav", 0.3f, 0.0f},
    {"Leech Pickup", "leech_pickup.wav", 0.3f, 0.0f},
    {"Super Health Pickup", "super_health_pickup.wav", 0.3f, 0.0f},
    {"Slowmo Up", "slowmo_up.wav", 0.4f, 0.0f},
    {"Slowmo Down", "slowmo_down.wav", 0.4f, 0.0f},
    {"Bag Stolen", "bag_stolen.wav", 0.3f, 0.0f},
    {"Bag Dropped", "bag_dropped.wav", 0.3f, 0.0f},
    {"crowd boo", "crowd_boo.wav", 1.0f, 0.0f},
    {"crowd cheer", "crowd_cheer.wav", 1.0f, 0.0f},
};

} // namespace

std::string kit_sound_set_table_text(const std::vector<kit_sound_set>& sets)
{
    std::string out = "#Start\r\n";
    for (const kit_sound_set& s : sets) {
        out += "$Name: " + kit_tbl_quote(s.name) + "\r\n";
        if (s.write_count)
            out += "$Sounds: " + std::to_string(s.sounds.size()) + "\r\n";
        if (!s.material.empty())
            out += "$Material: " + kit_tbl_quote(s.material) + "\r\n";
        for (const kit_sound_set_sound& sound : s.sounds)
            out += "$Sound: " + kit_tbl_quote(sound.file) + " " + number(sound.min_distance) + " " +
                   number(sound.volume) + " " + number(sound.rolloff) + "\r\n";
        out += "\r\n";
    }
    return out + "#End\r\n";
}

std::vector<kit_sound_set> kit_demo_foley_sets()
{
    std::vector<kit_sound_set> sets;
    for (const demo_set& d : Demo_sets)
        sets.push_back({d.name, d.material, false, {{d.file}}});
    return sets;
}

std::vector<kit_demo_sound_file> kit_demo_foley_sounds()
{
    std::vector<kit_demo_sound_file> files;
    for (const demo_set& d : Demo_sets)
        files.push_back({d.file, d.seconds, d.frequency, d.amplitude});
    return files;
}
