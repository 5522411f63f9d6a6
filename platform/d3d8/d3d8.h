// Our Direct3D-8-like device on OpenGL 2.1 (compatibility) through SDL2: the root object with
// its adapters, modes, formats and capabilities; the device on the game window with an
// off-screen back buffer presented scaled to the window; render, texture-stage and transform
// states kept as Direct3D keeps them; vertex and index buffers with reference counts; and the
// lost/reset cycle. Main thread only. Results are Direct3D codes: 0 is success.
#pragma once

#include <cstdint>

using d3d_result = int32_t;

constexpr d3d_result D3D_OK = 0;
constexpr d3d_result D3DERR_WRONGTEXTUREFORMAT = static_cast<int32_t>(0x88760818u);
constexpr d3d_result D3DERR_OUTOFVIDEOMEMORY = static_cast<int32_t>(0x8876017Cu);
constexpr d3d_result D3DERR_DEVICELOST = static_cast<int32_t>(0x88760868u);
constexpr d3d_result D3DERR_DEVICENOTRESET = static_cast<int32_t>(0x88760869u);
constexpr d3d_result D3DERR_NOTAVAILABLE = static_cast<int32_t>(0x8876086Au);
constexpr d3d_result D3DERR_INVALIDCALL = static_cast<int32_t>(0x8876086Cu);
constexpr d3d_result D3D_E_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);

constexpr uint32_t D3D_SDK_VERSION = 220;

// Formats.
constexpr int32_t D3DFMT_UNKNOWN = 0;
constexpr int32_t D3DFMT_R8G8B8 = 20;
constexpr int32_t D3DFMT_A8R8G8B8 = 21;
constexpr int32_t D3DFMT_X8R8G8B8 = 22;
constexpr int32_t D3DFMT_R5G6B5 = 23;
constexpr int32_t D3DFMT_X1R5G5B5 = 24;
constexpr int32_t D3DFMT_A1R5G5B5 = 25;
constexpr int32_t D3DFMT_A4R4G4B4 = 26;
constexpr int32_t D3DFMT_X4R4G4B4 = 30;
constexpr int32_t D3DFMT_P8 = 41;
constexpr int32_t D3DFMT_D32 = 71;
constexpr int32_t D3DFMT_D24S8 = 75;
constexpr int32_t D3DFMT_D16 = 80;
constexpr int32_t D3DFMT_INDEX16 = 101;
constexpr int32_t D3DFMT_INDEX32 = 102;

constexpr int32_t D3DDEVTYPE_HAL = 1;
constexpr int32_t D3DRTYPE_SURFACE = 1;
constexpr int32_t D3DRTYPE_TEXTURE = 3;
constexpr uint32_t D3DENUM_NO_WHQL_LEVEL = 2;

// Behaviour flags of device creation.
constexpr uint32_t D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr uint32_t D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;

// Present parameters.
constexpr int32_t D3DSWAPEFFECT_DISCARD = 1;
constexpr int32_t D3DSWAPEFFECT_FLIP = 2;
constexpr int32_t D3DSWAPEFFECT_COPY = 3;
constexpr uint32_t D3DPRESENT_INTERVAL_ONE = 1;
constexpr uint32_t D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;
constexpr uint32_t D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 1;
constexpr int32_t D3DMULTISAMPLE_NONE = 0;

// Usage, pools and lock flags.
constexpr uint32_t D3DUSAGE_RENDERTARGET = 0x1;
constexpr uint32_t D3DUSAGE_WRITEONLY = 0x8;
constexpr uint32_t D3DUSAGE_DONOTCLIP = 0x20;
constexpr uint32_t D3DUSAGE_DYNAMIC = 0x200;
constexpr int32_t D3DPOOL_DEFAULT = 0;
constexpr int32_t D3DPOOL_MANAGED = 1;
constexpr int32_t D3DPOOL_SYSTEMMEM = 2;
constexpr uint32_t D3DLOCK_READONLY = 0x10;
constexpr uint32_t D3DLOCK_NOOVERWRITE = 0x1000;
constexpr uint32_t D3DLOCK_DISCARD = 0x2000;

// Clear flags.
constexpr uint32_t D3DCLEAR_TARGET = 0x1;
constexpr uint32_t D3DCLEAR_ZBUFFER = 0x2;
constexpr uint32_t D3DCLEAR_STENCIL = 0x4;

// Primitive types.
constexpr int32_t D3DPT_POINTLIST = 1;
constexpr int32_t D3DPT_LINELIST = 2;
constexpr int32_t D3DPT_LINESTRIP = 3;
constexpr int32_t D3DPT_TRIANGLELIST = 4;
constexpr int32_t D3DPT_TRIANGLESTRIP = 5;
constexpr int32_t D3DPT_TRIANGLEFAN = 6;

// Flexible vertex format bits.
constexpr uint32_t D3DFVF_XYZ = 0x2;
constexpr uint32_t D3DFVF_XYZRHW = 0x4;
constexpr uint32_t D3DFVF_POSITION_MASK = 0xE;
constexpr uint32_t D3DFVF_NORMAL = 0x10;
constexpr uint32_t D3DFVF_PSIZE = 0x20;
constexpr uint32_t D3DFVF_DIFFUSE = 0x40;
constexpr uint32_t D3DFVF_SPECULAR = 0x80;
constexpr uint32_t D3DFVF_TEXCOUNT_MASK = 0xF00;
constexpr uint32_t D3DFVF_TEXCOUNT_SHIFT = 8;
constexpr uint32_t D3DFVF_TEX1 = 0x100;
constexpr uint32_t D3DFVF_TEX2 = 0x200;

// Transform states.
constexpr int32_t D3DTS_VIEW = 2;
constexpr int32_t D3DTS_PROJECTION = 3;
constexpr int32_t D3DTS_TEXTURE0 = 16;
constexpr int32_t D3DTS_WORLD = 256;
constexpr int32_t D3D_TRANSFORM_STATE_COUNT = 260;

// Render states.
constexpr int32_t D3DRS_ZENABLE = 7;
constexpr int32_t D3DRS_FILLMODE = 8;
constexpr int32_t D3DRS_SHADEMODE = 9;
constexpr int32_t D3DRS_ZWRITEENABLE = 14;
constexpr int32_t D3DRS_ALPHATESTENABLE = 15;
constexpr int32_t D3DRS_LASTPIXEL = 16;
constexpr int32_t D3DRS_SRCBLEND = 19;
constexpr int32_t D3DRS_DESTBLEND = 20;
constexpr int32_t D3DRS_CULLMODE = 22;
constexpr int32_t D3DRS_ZFUNC = 23;
constexpr int32_t D3DRS_ALPHAREF = 24;
constexpr int32_t D3DRS_ALPHAFUNC = 25;
constexpr int32_t D3DRS_DITHERENABLE = 26;
constexpr int32_t D3DRS_ALPHABLENDENABLE = 27;
constexpr int32_t D3DRS_FOGENABLE = 28;
constexpr int32_t D3DRS_SPECULARENABLE = 29;
constexpr int32_t D3DRS_FOGCOLOR = 34;
constexpr int32_t D3DRS_FOGTABLEMODE = 35;
constexpr int32_t D3DRS_FOGSTART = 36;
constexpr int32_t D3DRS_FOGEND = 37;
constexpr int32_t D3DRS_FOGDENSITY = 38;
constexpr int32_t D3DRS_ZBIAS = 47;
constexpr int32_t D3DRS_RANGEFOGENABLE = 48;
constexpr int32_t D3DRS_STENCILENABLE = 52;
constexpr int32_t D3DRS_STENCILFAIL = 53;
constexpr int32_t D3DRS_STENCILZFAIL = 54;
constexpr int32_t D3DRS_STENCILPASS = 55;
constexpr int32_t D3DRS_STENCILFUNC = 56;
constexpr int32_t D3DRS_STENCILREF = 57;
constexpr int32_t D3DRS_STENCILMASK = 58;
constexpr int32_t D3DRS_STENCILWRITEMASK = 59;
constexpr int32_t D3DRS_TEXTUREFACTOR = 60;
constexpr int32_t D3DRS_WRAP0 = 128;
constexpr int32_t D3DRS_CLIPPING = 136;
constexpr int32_t D3DRS_LIGHTING = 137;
constexpr int32_t D3DRS_AMBIENT = 139;
constexpr int32_t D3DRS_FOGVERTEXMODE = 140;
constexpr int32_t D3DRS_COLORVERTEX = 141;
constexpr int32_t D3DRS_LOCALVIEWER = 142;
constexpr int32_t D3DRS_NORMALIZENORMALS = 143;
constexpr int32_t D3DRS_DIFFUSEMATERIALSOURCE = 145;
constexpr int32_t D3DRS_SPECULARMATERIALSOURCE = 146;
constexpr int32_t D3DRS_AMBIENTMATERIALSOURCE = 147;
constexpr int32_t D3DRS_EMISSIVEMATERIALSOURCE = 148;
constexpr int32_t D3DRS_VERTEXBLEND = 151;
constexpr int32_t D3DRS_CLIPPLANEENABLE = 152;
constexpr int32_t D3DRS_POINTSIZE = 154;
constexpr int32_t D3DRS_POINTSIZE_MIN = 155;
constexpr int32_t D3DRS_POINTSPRITEENABLE = 156;
constexpr int32_t D3DRS_POINTSCALEENABLE = 157;
constexpr int32_t D3DRS_POINTSCALE_A = 158;
constexpr int32_t D3DRS_POINTSCALE_B = 159;
constexpr int32_t D3DRS_POINTSCALE_C = 160;
constexpr int32_t D3DRS_MULTISAMPLEANTIALIAS = 161;
constexpr int32_t D3DRS_MULTISAMPLEMASK = 162;
constexpr int32_t D3DRS_POINTSIZE_MAX = 166;
constexpr int32_t D3DRS_COLORWRITEENABLE = 168;
constexpr int32_t D3DRS_BLENDOP = 171;
constexpr int32_t D3D_RENDER_STATE_COUNT = 256;

// Render state values.
constexpr uint32_t D3DZB_FALSE = 0;
constexpr uint32_t D3DZB_TRUE = 1;
constexpr uint32_t D3DZB_USEW = 2;
constexpr uint32_t D3DFILL_POINT = 1;
constexpr uint32_t D3DFILL_WIREFRAME = 2;
constexpr uint32_t D3DFILL_SOLID = 3;
constexpr uint32_t D3DSHADE_FLAT = 1;
constexpr uint32_t D3DSHADE_GOURAUD = 2;
constexpr uint32_t D3DCULL_NONE = 1;
constexpr uint32_t D3DCULL_CW = 2;
constexpr uint32_t D3DCULL_CCW = 3;
constexpr uint32_t D3DCMP_NEVER = 1;
constexpr uint32_t D3DCMP_LESS = 2;
constexpr uint32_t D3DCMP_EQUAL = 3;
constexpr uint32_t D3DCMP_LESSEQUAL = 4;
constexpr uint32_t D3DCMP_GREATER = 5;
constexpr uint32_t D3DCMP_NOTEQUAL = 6;
constexpr uint32_t D3DCMP_GREATEREQUAL = 7;
constexpr uint32_t D3DCMP_ALWAYS = 8;
constexpr uint32_t D3DBLEND_ZERO = 1;
constexpr uint32_t D3DBLEND_ONE = 2;
constexpr uint32_t D3DBLEND_SRCCOLOR = 3;
constexpr uint32_t D3DBLEND_INVSRCCOLOR = 4;
constexpr uint32_t D3DBLEND_SRCALPHA = 5;
constexpr uint32_t D3DBLEND_INVSRCALPHA = 6;
constexpr uint32_t D3DBLEND_DESTALPHA = 7;
constexpr uint32_t D3DBLEND_INVDESTALPHA = 8;
constexpr uint32_t D3DBLEND_DESTCOLOR = 9;
constexpr uint32_t D3DBLEND_INVDESTCOLOR = 10;
constexpr uint32_t D3DBLEND_SRCALPHASAT = 11;
constexpr uint32_t D3DBLEND_BOTHSRCALPHA = 12;
constexpr uint32_t D3DBLEND_BOTHINVSRCALPHA = 13;
constexpr uint32_t D3DBLENDOP_ADD = 1;
constexpr uint32_t D3DBLENDOP_SUBTRACT = 2;
constexpr uint32_t D3DBLENDOP_REVSUBTRACT = 3;
constexpr uint32_t D3DBLENDOP_MIN = 4;
constexpr uint32_t D3DBLENDOP_MAX = 5;
constexpr uint32_t D3DFOG_NONE = 0;
constexpr uint32_t D3DFOG_LINEAR = 3;
constexpr uint32_t D3DMCS_MATERIAL = 0;
constexpr uint32_t D3DMCS_COLOR1 = 1;
constexpr uint32_t D3DMCS_COLOR2 = 2;

// Texture-stage states and values.
constexpr int32_t D3D_MAX_TEXTURE_STAGES = 8;
constexpr int32_t D3DTSS_COLOROP = 1;
constexpr int32_t D3DTSS_COLORARG1 = 2;
constexpr int32_t D3DTSS_COLORARG2 = 3;
constexpr int32_t D3DTSS_ALPHAOP = 4;
constexpr int32_t D3DTSS_ALPHAARG1 = 5;
constexpr int32_t D3DTSS_ALPHAARG2 = 6;
constexpr int32_t D3DTSS_TEXCOORDINDEX = 11;
constexpr uint32_t D3DTSS_TCI_CAMERASPACENORMAL = 0x10000;  // in the high word of TEXCOORDINDEX
constexpr int32_t D3DTSS_ADDRESSU = 13;
constexpr int32_t D3DTSS_ADDRESSV = 14;
constexpr int32_t D3DTSS_BORDERCOLOR = 15;
constexpr int32_t D3DTSS_MAGFILTER = 16;
constexpr int32_t D3DTSS_MINFILTER = 17;
constexpr int32_t D3DTSS_MIPFILTER = 18;
constexpr int32_t D3DTSS_MIPMAPLODBIAS = 19;
constexpr int32_t D3DTSS_MAXMIPLEVEL = 20;
constexpr int32_t D3DTSS_MAXANISOTROPY = 21;
constexpr int32_t D3DTSS_TEXTURETRANSFORMFLAGS = 24;
constexpr uint32_t D3DTTFF_DISABLE = 0;
constexpr uint32_t D3DTTFF_COUNT2 = 2;
constexpr int32_t D3DTSS_ADDRESSW = 25;
constexpr int32_t D3DTSS_COLORARG0 = 26;
constexpr int32_t D3DTSS_ALPHAARG0 = 27;
constexpr int32_t D3DTSS_RESULTARG = 28;
constexpr int32_t D3D_TEXTURE_STAGE_STATE_COUNT = 32;

constexpr uint32_t D3DTOP_DISABLE = 1;
constexpr uint32_t D3DTOP_SELECTARG1 = 2;
constexpr uint32_t D3DTOP_SELECTARG2 = 3;
constexpr uint32_t D3DTOP_MODULATE = 4;
constexpr uint32_t D3DTOP_MODULATE2X = 5;
constexpr uint32_t D3DTOP_MODULATE4X = 6;
constexpr uint32_t D3DTOP_ADD = 7;
constexpr uint32_t D3DTOP_ADDSIGNED = 8;
constexpr uint32_t D3DTOP_BLENDFACTORALPHA = 14;
constexpr uint32_t D3DTOP_MODULATEALPHA_ADDCOLOR = 18;
constexpr uint32_t D3DTOP_MODULATECOLOR_ADDALPHA = 19;
constexpr uint32_t D3DTOP_DOTPRODUCT3 = 24;
constexpr uint32_t D3DTA_DIFFUSE = 0;
constexpr uint32_t D3DTA_CURRENT = 1;
constexpr uint32_t D3DTA_TEXTURE = 2;
constexpr uint32_t D3DTA_TFACTOR = 3;
constexpr uint32_t D3DTA_SPECULAR = 4;
constexpr uint32_t D3DTADDRESS_WRAP = 1;
constexpr uint32_t D3DTADDRESS_MIRROR = 2;
constexpr uint32_t D3DTADDRESS_CLAMP = 3;
constexpr uint32_t D3DTADDRESS_BORDER = 4;
constexpr uint32_t D3DTEXF_NONE = 0;
constexpr uint32_t D3DTEXF_POINT = 1;
constexpr uint32_t D3DTEXF_LINEAR = 2;

// Capability bits the game tests.
constexpr uint32_t D3DCAPS2_NO2DDURING3DSCENE = 0x2;
constexpr uint32_t D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x10000;
constexpr uint32_t D3DPMISCCAPS_MASKZ = 0x2;
constexpr uint32_t D3DPMISCCAPS_CULLNONE = 0x10;
constexpr uint32_t D3DPMISCCAPS_CULLCW = 0x20;
constexpr uint32_t D3DPMISCCAPS_CULLCCW = 0x40;
constexpr uint32_t D3DPMISCCAPS_BLENDOP = 0x800;
constexpr uint32_t D3DPBLENDCAPS_ONE = 0x2;
constexpr uint32_t D3DPBLENDCAPS_SRCALPHA = 0x10;
constexpr uint32_t D3DPBLENDCAPS_INVSRCALPHA = 0x20;
constexpr uint32_t D3DPBLENDCAPS_DESTCOLOR = 0x100;
constexpr uint32_t D3DPBLENDCAPS_BOTHSRCALPHA = 0x800;
constexpr uint32_t D3DPBLENDCAPS_BOTHINVSRCALPHA = 0x1000;
constexpr uint32_t D3DPTEXTURECAPS_PERSPECTIVE = 0x1;
constexpr uint32_t D3DPTEXTURECAPS_POW2 = 0x2;
constexpr uint32_t D3DPTEXTURECAPS_ALPHA = 0x4;
constexpr uint32_t D3DPTEXTURECAPS_SQUAREONLY = 0x20;
constexpr uint32_t D3DPTEXTURECAPS_ALPHAPALETTE = 0x80;
constexpr uint32_t D3DPTEXTURECAPS_MIPMAP = 0x4000;
constexpr uint32_t D3DPTADDRESSCAPS_WRAP = 0x1;
constexpr uint32_t D3DPTADDRESSCAPS_MIRROR = 0x2;
constexpr uint32_t D3DPTADDRESSCAPS_CLAMP = 0x4;
constexpr uint32_t D3DPTADDRESSCAPS_BORDER = 0x8;
constexpr uint32_t D3DPTFILTERCAPS_MINFPOINT = 0x100;
constexpr uint32_t D3DPTFILTERCAPS_MINFLINEAR = 0x200;
constexpr uint32_t D3DPTFILTERCAPS_MIPFPOINT = 0x10000;
constexpr uint32_t D3DPTFILTERCAPS_MIPFLINEAR = 0x20000;
constexpr uint32_t D3DPTFILTERCAPS_MAGFPOINT = 0x1000000;
constexpr uint32_t D3DPTFILTERCAPS_MAGFLINEAR = 0x2000000;
constexpr uint32_t D3DPRASTERCAPS_DITHER = 0x1;
constexpr uint32_t D3DPRASTERCAPS_FOGVERTEX = 0x80;
constexpr uint32_t D3DPRASTERCAPS_FOGTABLE = 0x100;
constexpr uint32_t D3DPRASTERCAPS_MIPMAPLODBIAS = 0x2000;
constexpr uint32_t D3DPRASTERCAPS_ZBIAS = 0x4000;
constexpr uint32_t D3DPRASTERCAPS_FOGRANGE = 0x10000;
constexpr uint32_t D3DVTXPCAPS_TEXGEN = 0x1;
constexpr uint32_t D3DVTXPCAPS_DIRECTIONALLIGHTS = 0x8;
constexpr uint32_t D3DVTXPCAPS_POSITIONALLIGHTS = 0x10;
// Texture operation caps: bit (op - 1) for each D3DTOP_ value.
constexpr uint32_t D3DTEXOPCAPS_MODULATE = 0x8;
constexpr uint32_t D3DTEXOPCAPS_MODULATE2X = 0x10;
constexpr uint32_t D3DTEXOPCAPS_DOTPRODUCT3 = 0x800000;

struct d3d_adapter_identifier {
    char driver[512];
    char description[512];
    uint32_t driver_version_low;   // build in the low word, sub-version in the high
    uint32_t driver_version_high;  // version in the low word, product in the high
    uint32_t vendor_id;
    uint32_t device_id;
    uint32_t subsys_id;
    uint32_t revision;
    uint8_t device_identifier[16];
    uint32_t whql_level;
};

struct d3d_display_mode {
    uint32_t width;
    uint32_t height;
    uint32_t refresh_rate;
    int32_t format;
};

struct d3d_caps {
    int32_t device_type;
    uint32_t adapter_ordinal;
    uint32_t caps, caps2, caps3;
    uint32_t presentation_intervals;
    uint32_t cursor_caps;
    uint32_t dev_caps;
    uint32_t primitive_misc_caps;
    uint32_t raster_caps;
    uint32_t z_cmp_caps;
    uint32_t src_blend_caps;
    uint32_t dest_blend_caps;
    uint32_t alpha_cmp_caps;
    uint32_t shade_caps;
    uint32_t texture_caps;
    uint32_t texture_filter_caps;
    uint32_t cube_texture_filter_caps;
    uint32_t volume_texture_filter_caps;
    uint32_t texture_address_caps;
    uint32_t volume_texture_address_caps;
    uint32_t line_caps;
    uint32_t max_texture_width, max_texture_height;
    uint32_t max_volume_extent;
    uint32_t max_texture_repeat;
    uint32_t max_texture_aspect_ratio;
    uint32_t max_anisotropy;
    float max_vertex_w;
    float guard_band_left, guard_band_top, guard_band_right, guard_band_bottom;
    float extents_adjust;
    uint32_t stencil_caps;
    uint32_t fvf_caps;
    uint32_t texture_op_caps;
    uint32_t max_texture_blend_stages;
    uint32_t max_simultaneous_textures;
    uint32_t vertex_processing_caps;
    uint32_t max_active_lights;
    uint32_t max_user_clip_planes;
    uint32_t max_vertex_blend_matrices;
    uint32_t max_vertex_blend_matrix_index;
    float max_point_size;
    uint32_t max_primitive_count;
    uint32_t max_vertex_index;
    uint32_t max_streams;
    uint32_t max_stream_stride;
    uint32_t vertex_shader_version;
    uint32_t max_vertex_shader_const;
    uint32_t pixel_shader_version;
    float max_pixel_shader_value;
};

struct d3d_present_parameters {
    uint32_t back_buffer_width;
    uint32_t back_buffer_height;
    int32_t back_buffer_format;
    uint32_t back_buffer_count;
    int32_t multi_sample_type;
    int32_t swap_effect;
    void* device_window;            // the SDL window
    int32_t windowed;
    int32_t enable_auto_depth_stencil;
    int32_t auto_depth_stencil_format;
    uint32_t flags;
    uint32_t full_screen_refresh_rate;
    uint32_t full_screen_presentation_interval;
};

struct d3d_rect {
    int32_t left, top, right, bottom;
};

struct d3d_matrix {
    float m[4][4];  // row-vector convention: v' = v * m
};

struct d3d_viewport {
    uint32_t x, y, width, height;
    float min_z, max_z;
};

struct d3d_colorvalue {
    float r, g, b, a;
};

struct d3d_material {
    d3d_colorvalue diffuse, ambient, specular, emissive;
    float power;
};

constexpr int32_t D3DLIGHT_POINT = 1;
constexpr int32_t D3DLIGHT_SPOT = 2;
constexpr int32_t D3DLIGHT_DIRECTIONAL = 3;
constexpr int32_t D3D_MAX_ACTIVE_LIGHTS = 8;

struct d3d_light {
    int32_t type;                 // D3DLIGHT_*
    d3d_colorvalue diffuse, specular, ambient;
    float position[3], direction[3];
    float range, falloff;
    float attenuation0, attenuation1, attenuation2;
    float theta, phi;             // spot cone, radians
};

struct d3d_gamma_ramp {
    uint16_t red[256], green[256], blue[256];
};

struct d3d_palette_entry {
    uint8_t red, green, blue, flags;
};

struct d3d8_root;            // the Direct3D object
struct d3d8_device;
struct d3d8_vertex_buffer;
struct d3d8_index_buffer;

// The root object. Only D3D_SDK_VERSION is accepted; null when no OpenGL can be had.
d3d8_root* Direct3DCreate8(uint32_t sdk_version);
uint32_t d3d8_release(d3d8_root* d3d);
uint32_t d3d8_get_adapter_count(d3d8_root* d3d);
d3d_result d3d8_get_adapter_identifier(d3d8_root* d3d, uint32_t adapter, uint32_t flags,
                                       d3d_adapter_identifier* out);
uint32_t d3d8_get_adapter_mode_count(d3d8_root* d3d, uint32_t adapter);
d3d_result d3d8_enum_adapter_modes(d3d8_root* d3d, uint32_t adapter, uint32_t mode, d3d_display_mode* out);
d3d_result d3d8_get_adapter_display_mode(d3d8_root* d3d, uint32_t adapter, d3d_display_mode* out);
d3d_result d3d8_check_device_format(d3d8_root* d3d, uint32_t adapter, int32_t device_type, int32_t adapter_format,
                                    uint32_t usage, int32_t resource_type, int32_t check_format);
d3d_result d3d8_check_device_multisample_type(d3d8_root* d3d, uint32_t adapter, int32_t device_type,
                                              int32_t surface_format, int32_t windowed, int32_t type);
d3d_result d3d8_get_device_caps(d3d8_root* d3d, uint32_t adapter, int32_t device_type, d3d_caps* out);
d3d_result d3d8_create_device(d3d8_root* d3d, uint32_t adapter, int32_t device_type, void* focus_window,
                              uint32_t behaviour_flags, d3d_present_parameters* parameters,
                              d3d8_device** out);

// The device. A null device is refused (D3DERR_INVALIDCALL), never followed.
uint32_t d3d8_device_add_ref(d3d8_device* device);
uint32_t d3d8_device_release(d3d8_device* device);
d3d_result d3d8_device_test_cooperative_level(d3d8_device* device);
uint32_t d3d8_device_get_available_texture_mem(d3d8_device* device);
d3d_result d3d8_device_get_device_caps(d3d8_device* device, d3d_caps* out);
d3d_result d3d8_device_get_display_mode(d3d8_device* device, d3d_display_mode* out);
d3d_result d3d8_device_reset(d3d8_device* device, d3d_present_parameters* parameters);
d3d_result d3d8_device_present(d3d8_device* device, const d3d_rect* source, const d3d_rect* dest,
                               void* dest_window, const void* dirty_region);
d3d_result d3d8_device_begin_scene(d3d8_device* device);
d3d_result d3d8_device_end_scene(d3d8_device* device);
// Direct3D's rules: the write masks and scissor are ignored; the clear is clipped to the viewport.
d3d_result d3d8_device_clear(d3d8_device* device, uint32_t count, const d3d_rect* rects, uint32_t flags,
                             uint32_t color, float z, uint32_t stencil);
d3d_result d3d8_device_set_render_state(d3d8_device* device, int32_t state, uint32_t value);
d3d_result d3d8_device_get_render_state(d3d8_device* device, int32_t state, uint32_t* value);
d3d_result d3d8_device_set_texture_stage_state(d3d8_device* device, uint32_t stage, int32_t type, uint32_t value);
d3d_result d3d8_device_get_texture_stage_state(d3d8_device* device, uint32_t stage, int32_t type, uint32_t* value);
d3d_result d3d8_device_set_transform(d3d8_device* device, int32_t state, const d3d_matrix* matrix);
d3d_result d3d8_device_get_transform(d3d8_device* device, int32_t state, d3d_matrix* matrix);
d3d_result d3d8_device_set_viewport(d3d8_device* device, const d3d_viewport* viewport);
d3d_result d3d8_device_get_viewport(d3d8_device* device, d3d_viewport* viewport);
d3d_result d3d8_device_set_material(d3d8_device* device, const d3d_material* material);
d3d_result d3d8_device_get_material(d3d8_device* device, d3d_material* material);
// Fixed-function lights; slots past D3D_MAX_ACTIVE_LIGHTS are refused. Lighting applies to
// untransformed vertices that carry normals.
d3d_result d3d8_device_set_light(d3d8_device* device, uint32_t index, const d3d_light* light);
d3d_result d3d8_device_get_light(d3d8_device* device, uint32_t index, d3d_light* light);
d3d_result d3d8_device_light_enable(d3d8_device* device, uint32_t index, int32_t enable);
void d3d8_device_set_gamma_ramp(d3d8_device* device, uint32_t flags, const d3d_gamma_ramp* ramp);
void d3d8_device_get_gamma_ramp(d3d8_device* device, d3d_gamma_ramp* ramp);
d3d_result d3d8_device_set_palette_entries(d3d8_device* device, uint32_t palette, const d3d_palette_entry* entries);
d3d_result d3d8_device_get_palette_entries(d3d8_device* device, uint32_t palette, d3d_palette_entry* entries);

// Buffers. A new default-pool buffer holds a poison pattern, as a reset buffer may; none can be
// made while the device is lost or waits for its reset (D3DERR_DEVICELOST).
d3d_result d3d8_device_create_vertex_buffer(d3d8_device* device, uint32_t length, uint32_t usage, uint32_t fvf,
                                            int32_t pool, d3d8_vertex_buffer** out);
d3d_result d3d8_device_create_index_buffer(d3d8_device* device, uint32_t length, uint32_t usage, int32_t format,
                                           int32_t pool, d3d8_index_buffer** out);
uint32_t d3d8_vb_add_ref(d3d8_vertex_buffer* buffer);
uint32_t d3d8_vb_release(d3d8_vertex_buffer* buffer);
// Size 0 locks from offset to the end.
d3d_result d3d8_vb_lock(d3d8_vertex_buffer* buffer, uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags);
d3d_result d3d8_vb_unlock(d3d8_vertex_buffer* buffer);
uint32_t d3d8_ib_add_ref(d3d8_index_buffer* buffer);
uint32_t d3d8_ib_release(d3d8_index_buffer* buffer);
d3d_result d3d8_ib_lock(d3d8_index_buffer* buffer, uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags);
d3d_result d3d8_ib_unlock(d3d8_index_buffer* buffer);

// Streams and draws. Binding adds a reference that the device gives back on rebinding or reset.
d3d_result d3d8_device_set_stream_source(d3d8_device* device, uint32_t stream, d3d8_vertex_buffer* buffer,
                                         uint32_t stride);
d3d_result d3d8_device_set_indices(d3d8_device* device, d3d8_index_buffer* buffer, uint32_t base_vertex_index);
// Fixed-function only: the "shader" is an FVF code.
d3d_result d3d8_device_set_vertex_shader(d3d8_device* device, uint32_t fvf);
d3d_result d3d8_device_draw_indexed_primitive(d3d8_device* device, int32_t type, uint32_t min_index,
                                              uint32_t num_vertices, uint32_t start_index, uint32_t primitive_count);
d3d_result d3d8_device_draw_primitive(d3d8_device* device, int32_t type, uint32_t start_vertex,
                                      uint32_t primitive_count);

// Bytes per vertex of an FVF code (0 for codes the device cannot draw).
uint32_t d3d8_fvf_stride(uint32_t fvf);

// The window's client rectangle in client and in screen coordinates (GetClientRect and
// ClientToScreen).
void d3d8_window_client_rect(void* window, d3d_rect* client, d3d_rect* screen);
// Looks for a file in the current folder and then along PATH; on success the full name and the
// file's modification time.
bool d3d8_search_path(const char* file_name, char* found, uint32_t size, uint32_t* modified);

// Textures, surfaces and render targets. Every accepted format can be created (P8 and R8G8B8
// are refused by the format check, so none exists); a managed texture survives a reset, a
// default-pool one counts as alive for Reset while the application holds it. A lock hands out
// a staging copy of the level (rows top-down, the format's own layout) that the unlock uploads.
struct d3d8_texture;
struct d3d8_surface;

struct d3d_surface_desc {
    int32_t format;
    int32_t type;       // D3DRTYPE_SURFACE
    uint32_t usage;
    int32_t pool;
    uint32_t size;
    int32_t multi_sample_type;
    uint32_t width;
    uint32_t height;
};

struct d3d_locked_rect {
    int32_t pitch;
    void* bits;
};

struct d3d_point {
    int32_t x, y;
};

d3d_result d3d8_device_create_texture(d3d8_device* device, uint32_t width, uint32_t height, uint32_t levels,
                                      uint32_t usage, int32_t format, int32_t pool, d3d8_texture** out);
uint32_t d3d8_texture_add_ref(d3d8_texture* texture);
uint32_t d3d8_texture_release(d3d8_texture* texture);
uint32_t d3d8_texture_get_level_count(d3d8_texture* texture);
d3d_result d3d8_texture_get_level_desc(d3d8_texture* texture, uint32_t level, d3d_surface_desc* desc);
d3d_result d3d8_texture_get_surface_level(d3d8_texture* texture, uint32_t level, d3d8_surface** out);
// A null rectangle locks the whole level.
d3d_result d3d8_texture_lock_rect(d3d8_texture* texture, uint32_t level, d3d_locked_rect* locked,
                                  const d3d_rect* rect, uint32_t flags);
d3d_result d3d8_texture_unlock_rect(d3d8_texture* texture, uint32_t level);

uint32_t d3d8_surface_add_ref(d3d8_surface* surface);
uint32_t d3d8_surface_release(d3d8_surface* surface);
d3d_result d3d8_surface_get_desc(d3d8_surface* surface, d3d_surface_desc* desc);
// Back-buffer and render-target surfaces read back on lock and write back on unlock.
d3d_result d3d8_surface_lock_rect(d3d8_surface* surface, d3d_locked_rect* locked, const d3d_rect* rect,
                                  uint32_t flags);
d3d_result d3d8_surface_unlock_rect(d3d8_surface* surface);

// Binds a texture to a stage (adds a reference, given back on rebinding or reset). A stage
// whose operation reads its texture while none is bound samples one fixed texel:
// D3D8_NULL_TEXEL, opaque white, so that "no texture" keeps the vertex colour.
constexpr uint32_t D3D8_NULL_TEXEL = 0xFFFFFFFFu;
d3d_result d3d8_device_set_texture(d3d8_device* device, uint32_t stage, d3d8_texture* texture);
d3d_result d3d8_device_get_texture(d3d8_device* device, uint32_t stage, d3d8_texture** out);
d3d_result d3d8_device_get_render_target(d3d8_device* device, d3d8_surface** out);
d3d_result d3d8_device_get_depth_stencil_surface(d3d8_device* device, d3d8_surface** out);
// target: the back buffer or level 0 of a RENDERTARGET texture; null keeps the current one.
// The viewport becomes the whole target.
d3d_result d3d8_device_set_render_target(d3d8_device* device, d3d8_surface* target, d3d8_surface* depth);
// No rectangles copies the whole source to the same place of the destination.
d3d_result d3d8_device_copy_rects(d3d8_device* device, d3d8_surface* source, const d3d_rect* rects, uint32_t count,
                                  d3d8_surface* destination, const d3d_point* points);
// Palettes are storage only: the current number is recorded (no paletted texture exists).
d3d_result d3d8_device_set_current_texture_palette(d3d8_device* device, uint32_t palette);
d3d_result d3d8_device_get_current_texture_palette(d3d8_device* device, uint32_t* palette);
// Bytes per pixel of a texture format, 0 for formats no texture can have.
uint32_t d3d8_format_bytes(int32_t format);
