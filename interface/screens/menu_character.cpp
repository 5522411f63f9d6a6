// The menu character: loading a level-list record's character with its skin and props into the
// menu's memory groups, and the small lit scene it is drawn in.
#include "interface/screens/menu_character.h"

#include "core/cfile.h"
#include "core/memory.h"
#include "entities/entity_class.h"
#include "graphics/bitmap.h"
#include "graphics/gr_view.h"
#include "models/animation.h"
#include "models/character.h"
#include "models/mesh_queue.h"
#include "models/mesh_render.h"
#include "models/static_mesh.h"
#include "world/light.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Loads a level-list character, its skin and its props, and draws them in a small scene with its
// own lights. Loading resolves the record to an entity class, reads package, mesh and idle
// animation into a memory group, then fills one slot per prop. Drawing takes three steps in order:
// menu_character_render sets up camera, lights and ambient and opens the mesh queue,
// menu_model_draw queues models, and menu_scene_end draws the queue and restores the ambient. The
// scene's lights and the saved ambient are file-level, so one scene must end before the next
// begins.
mem_group Persistent_group{};
mem_group Temporary_group{};
mem_group Prop_groups[LEVELS_MAX_PROPS]{};

// Only the first Scene_light_count entries belong to the open scene.
int32_t Scene_lights[MENU_SCENE_LIGHTS] = {-1, -1};
int32_t Scene_light_count = 0;
float Saved_ambient[3] = {};

// A read that fails leaves the queue at once; one that never finishes would hold the load for
// ever, so the wait gives up once the queue has not moved for two seconds.
void service_queue()
{
    using clock = std::chrono::steady_clock;
    constexpr auto STALL = std::chrono::seconds(2);
    int32_t left = anim_queue_count();
    clock::time_point moved = clock::now();
    while (left > 0) {
        anim_queue_service();
        const int32_t now = anim_queue_count();
        // Only a count below the lowest seen so far restarts the two seconds. If it drops from 5
        // to 4 after 1.5 s, the wait may last until 3.5 s without another drop.
        if (now < left) {
            left = now;
            moved = clock::now();
        } else if (clock::now() - moved > STALL) {
            break;
        }
    }
}

bool file_exists(const char* name)
{
    cfile f;
    file_init(&f);
    const bool found = file_locate(&f, name);
    file_destroy(&f);
    return found;
}

// Cuts at the last dot only, so "a.b.zqm" becomes "a.b". A null name gives an empty string, and a
// long one is truncated to size.
void strip_extension(const char* name, char* out, size_t size)
{
    std::snprintf(out, size, "%s", name ? name : "");
    if (char* dot = std::strrchr(out, '.')) *dot = '\0';
}

// Takes a vector from the matrix's local axes to the space those axes are given in: {0, 0, 1}
// comes out as m.forward.
vector3 turned(const matrix3& m, const vector3& v)
{
    return {v.x * m.right.x + v.y * m.up.x + v.z * m.forward.x, v.x * m.right.y + v.y * m.up.y + v.z * m.forward.y,
            v.x * m.right.z + v.y * m.up.z + v.z * m.forward.z};
}

} // namespace

// Starts with the mesh's own package, so a mesh "guard.x" gives "guard_kcm.peg" with skin -1. A
// skin name found in the class, ignoring case, replaces it and sets its index; an unknown skin
// keeps the mesh package. A class index out of range leaves out empty.
void menu_character_package(int32_t class_index, const char* skin_name, char* out, int32_t size, int32_t* skin)
{
    *skin = -1;
    out[0] = '\0';
    if (class_index < 0 || class_index >= Entity_class_count) return;
    const entity_class& c = Entity_classes[class_index];
    char mesh[64];
    strip_extension(c.mesh_file, mesh, sizeof mesh);
    std::snprintf(out, static_cast<size_t>(size), "%s_kcm.peg", mesh);
    if (!skin_name || !skin_name[0]) return;
    const int32_t skins = c.skin_count < ENTITY_CLASS_MAX_SKINS ? c.skin_count : ENTITY_CLASS_MAX_SKINS;
    for (int32_t i = 0; i < skins; ++i) {
        if (strcasecmp(c.skins[i].name, skin_name) != 0) continue;
        std::snprintf(out, static_cast<size_t>(size), "%s", c.skins[i].name);
        *skin = i;
        return;
    }
}

character_instance* menu_character_instance(base_character* base, const char* idle)
{
    character_instance* ci = base ? character_instance_alloc(base) : nullptr;
    if (!ci) return nullptr;
    character_instance_stop_states(ci, true);
    character_instance_clear_actions(ci);
    if (idle && idle[0]) character_instance_set_weight(ci, idle, 1.0f, nullptr);
    // Blocks until the animation queue is empty or stalls, so an instance can be returned with
    // reads still outstanding.
    service_queue();
    return ci;
}

k3d_mesh* menu_mesh_load(const char* mesh_name, k3d_mesh** out, bool keep)
{
    char base[64], file[72];
    strip_extension(mesh_name, base, sizeof base);
    std::snprintf(file, sizeof file, "%s.zqm", base);
    // With keep the mesh goes into the current memory group, so the caller has to select one
    // first. An empty name or a missing file gives null.
    k3d_mesh* mesh = base[0] && file_exists(file) ? k3d_load(file, keep ? MEM_TYPE_GROUP : MEM_TYPE_ARENA_2, nullptr, 0, 0)
                                                  : nullptr;
    if (out) *out = mesh;
    return mesh;
}

int32_t menu_character_load(const char_display* record, base_character** base, character_instance** instance,
                            menu_prop_slot props[LEVELS_MAX_PROPS], bool keep)
{
    return menu_character_load_in(record, base, instance, props, keep ? &Persistent_group : &Temporary_group,
                                  keep ? Prop_groups : nullptr);
}

// Returns 0 with both pointers set, or -1 with both null. Passing prop_groups selects the keeping
// mode: the character's group is emptied before loading and each prop gets its own group. With
// null the group is added to as it stands, and props are not loaded into groups.
int32_t menu_character_load_in(const char_display* record, base_character** base, character_instance** instance,
                               menu_prop_slot props[LEVELS_MAX_PROPS], mem_group* group,
                               mem_group prop_groups[LEVELS_MAX_PROPS])
{
    const bool keep = prop_groups != nullptr;
    *base = nullptr;
    *instance = nullptr;
    // Clearing every slot first keeps a failed load, or a record with fewer props, from leaving
    // the previous character's meshes in them.
    if (props)
        for (int32_t i = 0; i < LEVELS_MAX_PROPS; ++i) props[i] = {nullptr, nullptr, -1, -1};
    if (!record) return -1;
    int32_t class_index = entity_class_lookup(record->type);
    if (class_index < 0 && strcasecmp(record->type, "Vovuv_MM") == 0) class_index = entity_class_lookup("Vovuv MM");
    // An unknown class loads nothing: there is no mesh to read.
    if (class_index < 0) return -1;
    const entity_class& c = Entity_classes[class_index];
    char package[64];
    int32_t skin = -1;
    menu_character_package(class_index, record->skin_name, package, sizeof package, &skin);
    if (!c.mesh_file[0] || !file_exists(c.mesh_file)) return -1;

    // Releasing ends the life of whatever was loaded into this group before, so pointers from an
    // earlier load must no longer be used. The checks above come first, so a record that fails
    // them leaves the group intact.
    if (keep) mem_group_release(group);
    mem_group_set_current(group);
    peg_load(package, nullptr, 0, -1, 0, MEM_TYPE_GROUP);
    base_character* b = character_load(c.mesh_file, 0, -1, MEM_TYPE_GROUP);
    if (b) character_set_skeleton(b, c.skeleton);
    character_instance* ci = b ? menu_character_instance(b, record->animation) : nullptr;
    // Reset before the failure check, so no path out of here leaves the group current. It stays
    // current until then because menu_character_instance also waits for the animation queue.
    mem_group_set_current(nullptr);
    if (!b || !ci) return -1;

    if (c.flags & ECF_NO_CHROME) ci->no_envmap = 1;
    if (c.flags & ECF_ALWAYS_COLOR_CYCLE) ci->color_cycling = 1;
    character_instance_apply_color_cycle(ci);
    character_set_anim_scale(b, c.anim_scale);
    bool listed = false;
    for (int32_t i = 0; i < b->package_count; ++i) listed = listed || strcasecmp(b->packages[i], package) == 0;
    // The skin's package is added to the character's list once; when the list is full it is left
    // out.
    if (!listed && b->package_count < CHARACTER_MAX_PACKAGES)
        std::snprintf(b->packages[b->package_count++], CHARACTER_PACKAGE_NAME_SIZE, "%s", package);
    if (skin >= 0) {
        const entity_class_skin& s = c.skins[skin];
        // A skin with 3 textures fills overrides 0 to 2 and sets the rest to -1.
        for (int32_t t = 0; t < CHARACTER_TEXTURE_OVERRIDES; ++t)
            ci->texture_overrides[t] = t < s.texture_count ? s.textures[t] : -1;
        ci->texture_override_on = 1;
    }

    const int32_t prop_count = record->prop_count < LEVELS_MAX_PROPS ? record->prop_count : LEVELS_MAX_PROPS;
    for (int32_t i = 0; props && i < prop_count; ++i) {
        const char_display_prop& prop = record->props[i];
        // Slots keep the record's numbering: an unnamed prop leaves its slot cleared instead of
        // moving later ones up.
        if (!prop.name[0]) continue;
        menu_prop_slot& slot = props[i];
        if (keep) {
            mem_group_release(&prop_groups[i]);
            mem_group_set_current(&prop_groups[i]);
            slot.group = &prop_groups[i];
        }
        menu_mesh_load(prop.name, &slot.mesh, keep);
        mem_group_set_current(nullptr);
        slot.tag = character_instance_find_tag(ci, prop.attach_point);
        if (slot.mesh) {
            char attach[48];
            std::snprintf(attach, sizeof attach, "attach %s", c.name);
            // A tag made for this class wins over the general one: for a class "guard" it is
            // "attach guard", then "attach". If neither exists, attach stays negative.
            slot.attach = k3d_find_tag(slot.mesh, attach);
            if (slot.attach < 0) slot.attach = k3d_find_tag(slot.mesh, "attach");
        }
    }
    *base = b;
    *instance = ci;
    // A prop mesh that can't be loaded does not fail the character; its slot just holds a null
    // mesh.
    return 0;
}

void menu_character_render(const menu_scene* scene)
{
    matrix3 view;
    matrix_from_forward(&view, &scene->camera_dir);
    gr_setup_3d(&view, &scene->camera_pos, scene->fov, true, 0, false, false);
    gr_reset_clip();
    // Must be read before the scene sets its own ambient below. A second call without
    // menu_scene_end would save the scene's ambient as the one to restore and lose track of the
    // first call's lights.
    light_get_ambient(&Saved_ambient[0], &Saved_ambient[1], &Saved_ambient[2]);
    const float k = scene->brightness;
    Scene_light_count = 0;
    const int32_t n = scene->light_count < MENU_SCENE_LIGHTS ? scene->light_count : MENU_SCENE_LIGHTS;
    for (int32_t i = 0; i < n; ++i) {
        const color& c = scene->light_color[i];
        // Brightness scales the light colour: a red of 255 at brightness 0.5 gives 0.5.
        const int32_t index = light_create_point(-1, &scene->light_pos[i], MENU_LIGHT_RADIUS, 1.0f, c.r / 255.0f * k,
                                                 c.g / 255.0f * k, c.b / 255.0f * k, 0, 0, 0);
        // A light that can't be created is skipped and the list stays packed, so a position in it
        // may differ from the scene's own light number.
        if (index < 0) continue;
        if (light* l = light_get(index)) light_list_append(l);
        Scene_lights[Scene_light_count++] = index;
    }
    light_set_ambient(scene->ambient[0] * k, scene->ambient[1] * k, scene->ambient[2] * k, 1);
    mesh_queue_begin();
}

void menu_model_draw(const menu_scene* scene, character_instance* instance, k3d_mesh* mesh)
{
    mesh_render_params params;
    mesh_render_params_init(&params);
    params.flags |= MENU_MODEL_FLAGS;
    // Brightness also fades the model itself; clamped to 0..1, 0.5 gives alpha 127.
    float b = scene->brightness < 0 ? 0 : scene->brightness > 1 ? 1 : scene->brightness;
    params.alpha = static_cast<int32_t>(255 * b);
    if (instance) character_instance_queue_render(instance, &scene->model_pos, &scene->model_orient, &params);
    if (mesh) k3d_queue_render(mesh, &scene->model_pos, &scene->model_orient, &params, -1);
}

void menu_scene_end(const menu_scene*)
{
    // The queue is drawn while the scene's lights and ambient are still in force; they are taken
    // down only afterwards.
    if (mesh_queue_level() >= 0) mesh_queue_draw();
    for (int32_t i = 0; i < Scene_light_count; ++i) {
        if (light* l = light_get(Scene_lights[i])) light_list_remove(l);
        light_release(Scene_lights[i]);
        Scene_lights[i] = -1;
    }
    Scene_light_count = 0;
    light_set_ambient(Saved_ambient[0], Saved_ambient[1], Saved_ambient[2], 1);
}

// Gives -1 for an index out of range, and for every index once the scene has ended.
int32_t menu_scene_light(int32_t index)
{
    return index >= 0 && index < Scene_light_count ? Scene_lights[index] : -1;
}

// Invalidates what menu_character_load put into these groups. A group a caller handed to
// menu_character_load_in is left alone.
void menu_character_release()
{
    mem_group_release(&Persistent_group);
    mem_group_release(&Temporary_group);
    for (mem_group& g : Prop_groups) mem_group_release(&g);
}

// Finds the model position that puts its local point p on the target point tp once the model is
// turned by to. With an unturned matrix, p {0, 1, 0} and tp {2, 3, 0} give {2, 2, 0}.
void menu_attach_pose(const vector3& p, const vector3& tp, const matrix3& to, vector3* position)
{
    const vector3 back = turned(to, {-p.x, -p.y, -p.z});
    *position = {tp.x + back.x, tp.y + back.y, tp.z + back.z};
}
