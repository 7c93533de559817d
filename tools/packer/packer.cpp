// The game packer: turns a game folder into a game data file.
//
//   packer FOLDER OUTPUT [-debuggerport PORT]
//
// -debuggerport puts PORT in the header as the port a game built for debugging listens on (the
// header's default otherwise).
//
// FOLDER holds "game.json", the manifest, and the source files, PNG images and sounds it names
// (paths relative to the folder). The manifest:
//
//   {
//     "name": "mygame",                         the game's name (default: the folder's name)
//     "window": {"width": 800, "height": 480},  the window's size
//     "steam_app_id": 480,                      the store app id in the header (0 none)
//     "debug": false,                           built for debugging: the game waits for the
//                                               debugger on its port before its first room
//     "options": {"full_screen": false, "resizable": false, "borderless": false,
//                 "keep_aspect": false, "interpolate": false, "vsync": true, "show_cursor": true,
//                 "window_colour": 16777215, "alt_enter_full_screen": true,
//                 "freeze_when_inactive": false, "every_error_aborts": false,
//                 "unset_variable_errors": false, "new_audio": false},
//     "audio_groups": ["main", "level1"],
//     "sounds": [ {"name": "coin", "file": "coin.wav", "kind": "wav", "gain": 1.0, "group": "main"} ],
//     "scripts": [ {"name": "add", "file": "add.script"} ],
//     "shaders": [ {"name": "tint", "vertex": "tint.vsh", "pixel": "tint.psh", "kind": 1,
//                   "attributes": ["in_Position", "in_Colour"]} ],
//     "extensions": [ {"name": "native", "folder": "native", "files": [
//                       {"file": "native.dll", "kind": "library", "init": "", "final": "",
//                        "functions": [ {"name": "native_add", "external": "add", "id": 0,
//                                        "arguments": ["real", "real"], "returns": "real",
//                                        "convention": "cdecl"} ]} ]} ],
//     "sprites": [ {"name": "ball", "frames": ["ball0.png", "ball1.png"],
//                   "xorigin": 8, "yorigin": 8, "precise": true,
//                   "bbox_mode": "automatic", "bbox": [0, 0, 15, 15],
//                   "transparent": true, "smooth": false, "preload": true} ],
//     "backgrounds": [ {"name": "sky", "file": "sky.png",
//                       "transparent": false, "smooth": false, "preload": false} ],
//     "paths": [ {"name": "patrol", "kind": "smooth", "closed": false, "precision": 4,
//                 "points": [[0, 0, 100], [64, 0, 50], [64, 64]]} ],
//     "fonts": [ {"name": "main_font", "file": "DejaVuSans.ttf", "size": 12, "bold": false,
//                 "italic": false, "first": 32, "last": 127},
//                {"name": "pixel_font", "sheet": "font.png", "chars": " !ABC", "cell": [12, 18],
//                 "spacing": 1, "size": 12, "bold": false, "italic": false} ],
//     "objects": [ {"name": "player", "sprite": "ball", "mask": "ball", "depth": 0,
//                   "visible": true, "solid": false, "persistent": false, "parent": "actor",
//                   "events": {"create": "player_create.script", "step": "player_step.script"},
//                   "physics": {"shape": "box", "density": 0.5, "restitution": 0.1, "friction": 0.2,
//                               "group": 0, "linear_damping": 0.1, "angular_damping": 0.1,
//                               "sensor": false, "awake": true, "kinematic": false,
//                               "points": [[0, 0], [16, 0], [16, 16], [0, 16]]}} ],
//     "rooms": [ {"name": "room_first", "width": 640, "height": 480, "speed": 30,
//                 "persistent": false, "code": "room_first.script",
//                 "physics": {"gravity_x": 0, "gravity_y": 10, "pixels_to_metres": 0.1},
//                 "colour": 12632256, "show_colour": true, "views_enabled": false,
//                 "views": [ {"visible": true, "xview": 0, "yview": 0, "wview": 640, "hview": 480,
//                             "xport": 0, "yport": 0, "wport": 640, "hport": 480,
//                             "hborder": 32, "vborder": 32, "hspeed": -1, "vspeed": -1,
//                             "object": "player"} ],
//                 "tiles": [ {"background": "tiles", "x": 0, "y": 0, "left": 0, "top": 0,
//                             "width": 16, "height": 16, "depth": 1000000,
//                             "xscale": 1, "yscale": 1} ],
//                 "backgrounds": [ {"background": "sky", "visible": true, "foreground": false,
//                                   "x": 0, "y": 0, "htiled": true, "vtiled": true,
//                                   "hspeed": 0, "vspeed": 0, "stretch": false} ],
//                 "instances": [ {"object": "player", "x": 32, "y": 48, "code": "p1.script",
//                                 "xscale": 1, "yscale": 1, "angle": 0}]} ]
//   }
//
// Every field but "name", "frames", "file", a sheet font's "chars" and "cell", and an instance's
// "object" and a tile's "background" may be left out; the
// defaults are the values shown, except "xorigin" and "yorigin" (0), "precise" (false), "parent", "sprite" and "mask"
// (none), "bbox_mode" ("automatic") and "bbox" (only read, and then required, in "manual" mode).
// A field the packer does not know is refused, so a misspelt one never goes unnoticed.
//
// Extensions: packages of files, each file a "library" (a shared library the game folder holds
// beside the game file), "none" (no code here) or "script"; "external" is the library's symbol
// (default: the function's name), "id" the function's global id (default: its place among all
// the functions of the manifest, counted from 0), "arguments" and "returns" are "real" or
// "string", "convention" is "cdecl" or "stdcall". Only the records are written: the game file
// carries no script text and no constants.
//
// Sprites: a sprite with "skeleton" (a skeleton JSON file) is a skeleton sprite made from that
// file, the ".atlas" file beside it and the atlas's page image; it has no frames. Otherwise the
// frames are PNG images of one size, in order. "bbox_mode" is "automatic" (the
// smallest box holding every pixel of any frame whose alpha is above 0; a sprite whose frames
// are all transparent gets left = width - 1, top = height - 1, right 0, bottom 0), "full" (the
// whole frame) or "manual" ("bbox" as [left, top, right, bottom], inclusive frame pixels). In
// the other modes a sprite that is not transparent gets the whole frame. A precise sprite gets
// one collision mask per frame: a pixel is solid when its alpha is above 0. An imprecise sprite
// has no masks, so its collisions are those of its box.
//
// Fonts: a TrueType file rendered by FreeType at "size" points into one image of glyphs, which
// becomes a page font: characters "first" to "last" (0 to 65535) that the file maps, and always
// the space, each a rectangle from the top of the line to its lowest pixel row, white with the
// glyph's coverage as alpha; the character table is the identity. "bold" and "italic" are only
// recorded.
//
// A font is either a TrueType "file" or a glyph "sheet" (a PNG image), never both. A sheet holds
// the characters of "chars" (printable ASCII, each once) in cells of "cell" [width, height]
// pixels, left to right and then down; each glyph is its cell narrowed to the columns holding a
// pixel with alpha above 0 (an empty cell keeps half its width), as tall as the cell, and
// advances by its width plus "spacing". The colours of the sheet are kept.
//
// Physics: a room with "physics" has a physics world (whole-number gravity, metres per pixel);
// an object with "physics" gets a body in such a room. Its "shape" points are pixels relative to
// the instance: a circle's first point is its centre and the second's x its radius; a box or
// polygon lists its corners clockwise on the screen.
//
// Rooms: "colour" is the room's colour as a number (blue, green, red bytes from the top);
// "views" lists at most 8 views in order (a port is as large as its view unless given; "object"
// names the object the view follows); "views_enabled" turns them on. "tiles" are rectangles of a
// background placed in the room at a depth, given ids in order from 10000001.
//
// Backgrounds: one PNG image each. A room lists at most 8 background slots in order; a slot
// without "background" holds none.
//
// Images: every image (sprite frame, background, font) becomes one texture-page entry, numbered
// in manifest order (sprite frames first, then backgrounds, then fonts), placed whole on a
// texture page.
// Pages are at most 1024 x 1024 pixels; an image larger than that in either side (up to 4096,
// the largest texture the runner makes) gets a page of its own. Images are placed on shelves,
// tallest first (then widest, then in manifest order), left to right with a gap of one
// transparent pixel; each page is as large as what it holds and is stored as a PNG image.
//
// Options: "full_screen" starts the game full screen; "resizable" lets the player resize the
// window and "borderless" gives it no frame; "keep_aspect" keeps the game's aspect ratio when the
// window has another shape (the picture is scaled whole, with bars of the window colour beside
// it), else the picture is stretched over the window; "interpolate" draws scaled images with
// linear filtering; "vsync" waits for the vertical blank; "show_cursor" shows the mouse cursor;
// "window_colour" is the colour around the game's picture (as a room's "colour");
// "alt_enter_full_screen" lets Alt+Enter switch full screen; "freeze_when_inactive" stops the
// game while its window is not active; "every_error_aborts" ends the game at any run-time error;
// "unset_variable_errors" makes reading a variable never set an error; "new_audio" is described
// with the sounds.
//
// Sounds: "kind" is "wav" (a WAV file, kept in memory), "ogg" (Ogg Vorbis kept in memory and
// decoded while it plays), "ogg_decoded" (Ogg Vorbis decoded whole when it is prepared) or
// "ogg_streamed" (an Ogg Vorbis file beside the game, played from the file without being loaded:
// it is written beside OUTPUT under the sound's file name with the extension ".ogg"). The file of
// an Ogg kind is an Ogg Vorbis file, or a WAV file that the packer encodes with oggenc (from
// vorbis-tools) at its default quality with the fixed serial number 1, so the same WAV always
// gives the same bytes; "gain" (0 to 1000) is its volume; "group" names one of "audio_groups" (default: the
// first). The first audio group is group 0, whose sounds are kept in the game file; each other
// group N gets a file of its own, "audiogroupN.dat", written beside OUTPUT, which the game loads
// when it asks for the group. Without "audio_groups" the game has no group table and every sound
// is kept in the game file. The option "new_audio" makes the game play its sounds through the
// audio engine rather than the legacy sound player; without it the sound table is written in the
// legacy layout (every sound preloaded). "mp3" and "midi" are music for the legacy player: an MP3
// file, or a WAV file that the packer encodes with lame at 128 kbit/s, written beside OUTPUT as
// NAME.mp3; the game names it NAME.mp3, or NAME.mid for "midi" (a MIDI piece plays from the MP3
// of the same name).
//
// A game has at least one room. Rooms are played in manifest order; instance ids are given in
// order from 100001. An instance's angle is in degrees, counter-clockwise.
// A path's kind is "straight" (the default) or "smooth"; it is closed unless "closed" is false;
// its precision is 0..8 (default 4); each point is x, y and an optional speed (default 100).
//
// Event keys: "create", "destroy", "alarm0".."alarm11", "begin_step", "step", "end_step",
// "draw", "outside", "boundary", "game_start", "game_end", "room_start", "room_end",
// "animation_end", "end_of_path", "user0".."user15", "collision_OBJECT" (a collision with the
// object of that name or its children), or "KIND_NUMBER" with two decimal numbers.
// Scripts, events and creation code are written as source text, which the runner compiles when
// it prepares the game. The packer compiles each file first, with the runtime's compiler on the
// packed game, and refuses a folder whose code does not compile ("FILE:LINE:COLUMN: MESSAGE").
//
// The same folder always gives the same bytes. Every error names the file and the field that
// is wrong (a JSON error in game.json its line and column) and the packer exits with status 1,
// leaving no game file behind (the output and the group files are written under NAME.partial and
// renamed once all are complete). A UTF-8 byte-order mark at the start of game.json is skipped.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <json-c/json.h>
#include <png.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <cctype>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "code/Code_Constant.h"
#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "extension/Extension_Main.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/PNG_Writer.h"
#include "room/Instance_Variables.h"
#include "run/Run_Hooks.h"
#include "run/Runtime_Reset.h"
#include "runner/GameData.h"
#include "support/GameHeader.h"
#include "testlib/GameDataBuilder.h"
#include "variable/Variable_Main.h"

namespace fs = std::filesystem;
using testsupport::GameDataBuilder;

namespace {

struct PackError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A source file of the game's code: its name in the folder and its text.
struct SourceFile {
  std::string file;
  std::string text;
};

// A sound of the manifest, as its sound-chunk entry and its bytes in the audio block of its group.
struct PackedSound {
  std::string name;
  std::string file;
  std::string extension;  // with its '.'
  int32_t kind = 0;
  float gain = 1.0f;
  int32_t group = 0;
  int32_t entry = 0;  // its index in its group's audio block; -1 for a file beside the game
  std::string bytes;
};

// What the packer keeps while it reads one manifest.
struct PackerState {
  // The keys of each manifest object that were looked up; every other key is refused.
  std::map<const json_object*, std::set<std::string>> keysRead;
  // Every script, event and creation code read, in manifest order, each file once.
  std::vector<SourceFile> sources;
  // The sounds, in manifest order.
  std::vector<PackedSound> sounds;
  // The file of each audio group above 0 ("audiogroupN.dat"), written beside the game file.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> groupFiles;
  // The files of the streamed sounds, written beside the game file under these names.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> streamedFiles;
  // -debuggerport: the debugger port of the header (0: the header's default).
  int32_t debuggerPort = 0;
};
PackerState g_Packer;

std::string ReadText(const fs::path& folder, const std::string& name) {
  const fs::path path = folder / name;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw PackError("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw PackError("cannot read " + path.string());
  return text.str();
}

// ReadText with the manifest field that names the file in its message.
std::string ReadSource(const fs::path& folder, const std::string& name, const std::string& field) {
  try {
    return ReadText(folder, name);
  } catch (const PackError& e) {
    throw PackError(field + ": " + e.what());
  }
}

// ReadSource for a file of code, which is kept to be compiled once the game is packed.
std::string ReadCode(const fs::path& folder, const std::string& name, const std::string& field) {
  std::string text = ReadSource(folder, name, field);
  const auto known = [&name](const SourceFile& source) { return source.file == name; };
  if (std::none_of(g_Packer.sources.begin(), g_Packer.sources.end(), known)) g_Packer.sources.push_back({name, text});
  return text;
}

json_object* Member(json_object* object, const char* key) {
  g_Packer.keysRead[object].insert(key);
  json_object* value = nullptr;
  return json_object_object_get_ex(object, key, &value) ? value : nullptr;
}

std::string Text(json_object* object, const char* key, const std::string& what, const char* fallback = nullptr) {
  json_object* value = Member(object, key);
  if (value == nullptr) {
    if (fallback != nullptr) return fallback;
    throw PackError(what + ": \"" + key + "\" is missing");
  }
  if (!json_object_is_type(value, json_type_string)) throw PackError(what + ": \"" + key + "\" must be a text");
  return json_object_get_string(value);
}

int32_t IntValue(json_object* value, const std::string& field) {
  if (!json_object_is_type(value, json_type_int)) throw PackError(field + " must be a whole number");
  const int64_t number = json_object_get_int64(value);
  if (number < INT32_MIN || number > INT32_MAX) throw PackError(field + " is out of range");
  return static_cast<int32_t>(number);
}

int32_t Int(json_object* object, const char* key, const std::string& what, int32_t fallback) {
  json_object* value = Member(object, key);
  if (value == nullptr) return fallback;
  return IntValue(value, what + ": \"" + key + "\"");
}

double Real(json_object* object, const char* key, const std::string& what, double fallback) {
  json_object* value = Member(object, key);
  if (value == nullptr) return fallback;
  if (!json_object_is_type(value, json_type_int) && !json_object_is_type(value, json_type_double)) {
    throw PackError(what + ": \"" + key + "\" must be a number");
  }
  return json_object_get_double(value);
}

bool Flag(json_object* object, const char* key, const std::string& what, bool fallback) {
  json_object* value = Member(object, key);
  if (value == nullptr) return fallback;
  if (!json_object_is_type(value, json_type_boolean)) throw PackError(what + ": \"" + key + "\" must be true or false");
  return json_object_get_boolean(value) != 0;
}

// The array under `key` (none: empty), its items of the given type.
std::vector<json_object*> List(json_object* object, const char* key, const std::string& what, json_type type,
                               const char* typeName) {
  std::vector<json_object*> items;
  json_object* value = Member(object, key);
  if (value == nullptr) return items;
  if (!json_object_is_type(value, json_type_array)) throw PackError(what + ": \"" + key + "\" must be a list");
  for (size_t i = 0; i < json_object_array_length(value); ++i) {
    json_object* item = json_object_array_get_idx(value, i);
    if (!json_object_is_type(item, type))
      throw PackError(what + ": every entry of \"" + key + "\" must be " + typeName);
    items.push_back(item);
  }
  return items;
}

// The array of objects under `key` (none: empty).
std::vector<json_object*> Array(json_object* object, const char* key, const std::string& what) {
  return List(object, key, what, json_type_object, "an object");
}

// Refuses the first key of `object` (and of the objects inside the values that were read) that
// was never looked up.
void CheckKeysRead(json_object* object, const std::string& what) {
  const auto found = g_Packer.keysRead.find(object);
  json_object_object_foreach(object, key, value) {
    if (found == g_Packer.keysRead.end() || found->second.count(key) == 0) {
      throw PackError(what + ": unknown field \"" + key + "\"");
    }
    const std::string field = what + ": \"" + key + "\"";
    if (json_object_is_type(value, json_type_object)) {
      CheckKeysRead(value, field);
    } else if (json_object_is_type(value, json_type_array)) {
      for (size_t i = 0; i < json_object_array_length(value); ++i) {
        json_object* item = json_object_array_get_idx(value, i);
        if (!json_object_is_type(item, json_type_object)) continue;
        std::string itemWhat = field + "[" + std::to_string(i) + "]";
        json_object* itemName = nullptr;
        if (json_object_object_get_ex(item, "name", &itemName) && json_object_is_type(itemName, json_type_string)) {
          itemWhat += " (" + std::string(json_object_get_string(itemName)) + ")";
        }
        CheckKeysRead(item, itemWhat);
      }
    }
  }
}

// A decimal number that is all of `text`, within 0..limit.
bool ReadNumber(const std::string& text, int32_t limit, int32_t* out) {
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  *out = std::stoi(text);
  return *out <= limit;
}

// The event kind and number an event key names.
bool EventOfKey(const std::string& key, int32_t* kind, int32_t* number) {
  static const std::map<std::string, std::pair<int32_t, int32_t>> named = {
      {"create", {0, 0}},      {"destroy", {1, 0}},       {"step", {3, 0}},        {"begin_step", {3, 1}},
      {"end_step", {3, 2}},    {"draw", {8, 0}},          {"outside", {7, 0}},     {"boundary", {7, 1}},
      {"game_start", {7, 2}},  {"game_end", {7, 3}},      {"room_start", {7, 4}},  {"room_end", {7, 5}},
      {"animation_end", {7, 7}}, {"end_of_path", {7, 8}},
  };
  if (auto found = named.find(key); found != named.end()) {
    *kind = found->second.first;
    *number = found->second.second;
    return true;
  }
  if (key.rfind("alarm", 0) == 0 && ReadNumber(key.substr(5), 11, number)) {
    *kind = 2;
    return true;
  }
  if (key.rfind("user", 0) == 0 && ReadNumber(key.substr(4), 15, number)) {
    *kind = 7;
    *number += 10;
    return true;
  }
  const size_t cut = key.find('_');
  return cut != std::string::npos && ReadNumber(key.substr(0, cut), 11, kind) &&
         ReadNumber(key.substr(cut + 1), 255, number);
}

// ---- Images and texture pages ---------------------------------------------------------------

// The largest side of an image: the largest texture the runner makes.
constexpr int32_t kMaxImageSide = 4096;
// The largest side of a page that holds more than one image.
constexpr int32_t kPageSide = 1024;
// Transparent pixels between two images on a page.
constexpr int32_t kImageGap = 1;

// Decoded pixels: width x height RGBA, rows top first.
struct Image {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgba;
  uint8_t Alpha(int32_t x, int32_t y) const {
    return rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4 + 3];
  }
};

// The PNG image `name` of the folder; `field` names the manifest field that names it.
Image ReadImage(const fs::path& folder, const std::string& name, const std::string& field) {
  const std::string bytes = ReadSource(folder, name, field);
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0) {
    const std::string message = png.message;
    png_image_free(&png);
    throw PackError(field + ": " + name + " cannot be decoded as a PNG image (" + message + ")");
  }
  if (png.width < 1 || png.height < 1 || png.width > kMaxImageSide || png.height > kMaxImageSide) {
    const std::string size = std::to_string(png.width) + " x " + std::to_string(png.height);
    png_image_free(&png);
    throw PackError(field + ": " + name + " is " + size + " pixels; no side may be above " +
                    std::to_string(kMaxImageSide));
  }
  png.format = PNG_FORMAT_RGBA;
  Image image;
  image.width = static_cast<int32_t>(png.width);
  image.height = static_cast<int32_t>(png.height);
  image.rgba.resize(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) == 0) {
    const std::string message = png.message;
    png_image_free(&png);
    throw PackError(field + ": " + name + " cannot be decoded as a PNG image (" + message + ")");
  }
  png_image_free(&png);
  return image;
}

// The texture pages of the game: each image added is one texture-page entry covering the whole
// image (see the top of the file for where images are placed).
class TexturePages {
 public:
  // Adds an image; answers its texture-page entry index.
  int32_t Add(Image image) {
    m_images.push_back(std::move(image));
    m_laidOut = false;
    return static_cast<int32_t>(m_images.size() - 1);
  }
  int32_t Count() const { return static_cast<int32_t>(m_images.size()); }

  // Places every image on a page (again after an Add).
  void Layout() {
    if (m_laidOut) return;
    m_entries.assign(m_images.size(), {});
    m_pages.clear();
    m_openPage = -1;
    std::vector<size_t> order(m_images.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) {
      if (m_images[a].height != m_images[b].height) return m_images[a].height > m_images[b].height;
      return m_images[a].width > m_images[b].width;
    });
    // The page being filled: its shelf's top and height, and where the next image goes.
    int32_t shelfTop = 0, shelfHeight = 0, nextX = 0;
    bool open = false;
    for (size_t index : order) {
      const Image& image = m_images[index];
      int32_t x = 0, y = 0;
      if (image.width > kPageSide || image.height > kPageSide) {
        m_pages.push_back({image.width, image.height});  // a page of its own; the open page stays open
        Place(index, static_cast<int32_t>(m_pages.size() - 1), 0, 0);
        continue;
      }
      if (open && nextX + image.width > kPageSide) {  // the next shelf
        shelfTop += shelfHeight + kImageGap;
        shelfHeight = 0;
        nextX = 0;
      }
      if (!open || shelfTop + image.height > kPageSide) {  // a new page
        m_pages.push_back({0, 0});
        m_openPage = static_cast<int32_t>(m_pages.size() - 1);
        shelfTop = shelfHeight = nextX = 0;
        open = true;
      }
      x = nextX;
      y = shelfTop;
      nextX += image.width + kImageGap;
      shelfHeight = std::max(shelfHeight, image.height);
      PageSize& page = m_pages[static_cast<size_t>(m_openPage)];
      page.width = std::max(page.width, x + image.width);
      page.height = std::max(page.height, y + image.height);
      Place(index, m_openPage, x, y);
    }
    m_laidOut = true;
  }

  // The texture-page entry of an image (after Layout).
  const testsupport::TPageEntryFields& Entry(int32_t index) const { return m_entries.at(static_cast<size_t>(index)); }

  // The texture-page and texture chunks (nothing without images).
  void Write(GameDataBuilder& builder) {
    if (m_images.empty()) return;
    Layout();
    if (m_pages.size() > INT16_MAX) throw PackError("the images need more than 32767 texture pages");
    std::vector<testsupport::TextureEntry> textures;
    for (size_t p = 0; p < m_pages.size(); ++p) {
      const PageSize& size = m_pages[p];
      std::vector<uint8_t> pixels(static_cast<size_t>(size.width) * static_cast<size_t>(size.height) * 4, 0);
      for (size_t i = 0; i < m_images.size(); ++i) {
        const testsupport::TPageEntryFields& e = m_entries[i];
        if (static_cast<size_t>(e.page) != p) continue;
        const Image& image = m_images[i];
        const size_t rowBytes = static_cast<size_t>(image.width) * 4;
        for (int32_t row = 0; row < image.height; ++row) {
          const size_t pageRow = static_cast<size_t>(e.y) + static_cast<size_t>(row);
          const size_t at = (pageRow * static_cast<size_t>(size.width) + static_cast<size_t>(e.x)) * 4;
          std::memcpy(&pixels[at], &image.rgba[static_cast<size_t>(row) * rowBytes], rowBytes);
        }
      }
      testsupport::TextureEntry texture;
      const PngEncodeResult result = Graphics_EncodePNG(
          pixels.data(), size.width, size.height,
          [](void* context, const uint8_t* bytes, size_t length) {
            auto* out = static_cast<std::vector<uint8_t>*>(context);
            out->insert(out->end(), bytes, bytes + length);
            return true;
          },
          &texture.image);
      if (result != PngEncodeResult::Written)
        throw PackError("texture page " + std::to_string(p) + " cannot be encoded");
      textures.push_back(std::move(texture));
    }
    builder.Tpag(m_entries).Txtr(textures);
  }

 private:
  struct PageSize {
    int32_t width;
    int32_t height;
  };
  void Place(size_t index, int32_t page, int32_t x, int32_t y) {
    const Image& image = m_images[index];
    testsupport::TPageEntryFields& e = m_entries[index];
    e.x = static_cast<int16_t>(x);
    e.y = static_cast<int16_t>(y);
    e.width = e.cropWidth = e.frameWidth = static_cast<int16_t>(image.width);
    e.height = e.cropHeight = e.frameHeight = static_cast<int16_t>(image.height);
    e.xOffset = e.yOffset = 0;
    e.page = static_cast<int16_t>(page);
  }

  std::vector<Image> m_images;
  std::vector<testsupport::TPageEntryFields> m_entries;
  std::vector<PageSize> m_pages;
  int32_t m_openPage = -1;
  bool m_laidOut = false;
};

// ---- Sounds and audio groups -----------------------------------------------------------------

// The sound kinds of the manifest and the kind words they are written as.
struct SoundKind {
  const char* key;
  int32_t word;
  const char* extension;
  const char* magic;  // the first bytes of such a file
  const char* describes;
};
constexpr int32_t kStreamedKind = 100;
constexpr int32_t kMusicKind = 1;
constexpr SoundKind kSoundKinds[] = {
    {"wav", 0, ".wav", "RIFF", "a WAV file"},
    {"mp3", kMusicKind, ".mp3", "", "an MP3 or WAV file"},
    {"midi", kMusicKind, ".mid", "", "an MP3 or WAV file"},
    {"ogg", 102, ".ogg", "OggS", "an Ogg Vorbis or WAV file"},
    {"ogg_decoded", 103, ".ogg", "OggS", "an Ogg Vorbis or WAV file"},
    {"ogg_streamed", kStreamedKind, ".ogg", "OggS", "an Ogg Vorbis or WAV file"},
};

bool IsWave(const std::string& bytes) {
  return bytes.size() >= 12 && bytes.compare(0, 4, "RIFF") == 0 && bytes.compare(8, 4, "WAVE") == 0;
}

// True for the first bytes of an MP3 file: an ID3 tag or a frame sync.
bool IsMp3(const std::string& bytes) {
  return (bytes.size() >= 3 && bytes.compare(0, 3, "ID3") == 0) ||
         (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF && (static_cast<uint8_t>(bytes[1]) & 0xE0) == 0xE0);
}

// The WAV file encoded by `encoder` (oggenc or lame, quietly) into "sound" + `extension` of a
// temporary folder, run without a shell; the encoded bytes, or empty.
std::string Encode(const fs::path& wav, const std::string& what, const char* encoder, const char* extension) {
  char folder[] = "/tmp/packer-enc-XXXXXX";
  if (mkdtemp(folder) == nullptr) throw PackError(what + ": no temporary folder for " + encoder);
  const std::string out = std::string(folder) + "/sound" + extension;
  const std::string in = wav.string();
  const bool ogg = std::strcmp(encoder, "oggenc") == 0;
  const char* oggArgs[] = {"oggenc", "-Q", "-s", "1", "-o", out.c_str(), in.c_str(), nullptr};
  const char* lameArgs[] = {"lame", "--quiet", "-b", "128", in.c_str(), out.c_str(), nullptr};
  const char** argv = ogg ? oggArgs : lameArgs;
  pid_t pid = 0;
  int status = -1;
  // The encoder's own messages are not the packer's: its standard error goes nowhere.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (posix_spawnp(&pid, encoder, &actions, nullptr, const_cast<char* const*>(argv), environ) == 0) {
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  std::string bytes;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    std::ifstream file(out, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return bytes;
}

// The WAV file encoded as Ogg Vorbis by oggenc (quiet, serial number 1).
std::string EncodeOgg(const fs::path& wav, const std::string& what) {
  std::string bytes = Encode(wav, what, "oggenc", ".ogg");
  if (bytes.compare(0, 4, "OggS") != 0) {
    throw PackError(what + ": oggenc could not encode " + wav.string() + " (it comes with vorbis-tools)");
  }
  return bytes;
}

// The WAV file encoded as MP3 by lame (quiet, 128 kbit/s).
std::string EncodeMp3(const fs::path& wav, const std::string& what) {
  std::string bytes = Encode(wav, what, "lame", ".mp3");
  if (!IsMp3(bytes)) throw PackError(what + ": lame could not encode " + wav.string() + " (scripts/install-deps adds it)");
  return bytes;
}

// The audio block of one group ("AUDO"): a count, an offset per sound, and each sound as its byte
// length and its bytes (padded to a whole word). Labels are "audo:GROUP:ENTRY".
// `empty` entries with no data (offset 0) follow: the legacy layout's entries of the sounds
// played from files beside the game.
void WriteAudioBlock(testsupport::ByteWriter& w, const std::vector<PackedSound>& sounds, int32_t group, int32_t empty = 0) {
  std::vector<std::string> labels;
  for (const PackedSound& sound : sounds) {
    if (sound.group == group && sound.entry >= 0) labels.push_back("audo:" + std::to_string(group) + ":" + std::to_string(sound.entry));
  }
  labels.insert(labels.end(), static_cast<size_t>(empty), "");
  w.Table(labels);
  for (const PackedSound& sound : sounds) {
    if (sound.group != group || sound.entry < 0) continue;
    w.Label("audo:" + std::to_string(group) + ":" + std::to_string(sound.entry));
    w.U32(static_cast<uint32_t>(sound.bytes.size()));
    w.Raw(sound.bytes.data(), sound.bytes.size());
    w.Zeros((4 - sound.bytes.size() % 4) % 4);
  }
}

// ---- Resources --------------------------------------------------------------------------------

// Names in manifest order, each defined once; `kind` says what they name in messages.
class NameIndex {
 public:
  explicit NameIndex(std::string kind) : m_kind(std::move(kind)) {}
  void Define(const std::string& name, const std::string& what) {
    if (!m_index.emplace(name, static_cast<int32_t>(m_index.size())).second) {
      throw PackError(what + ": " + m_kind + " " + name + " is defined twice");
    }
  }
  // The index of `name`, or -1.
  int32_t Index(const std::string& name) const {
    const auto found = m_index.find(name);
    return found == m_index.end() ? -1 : found->second;
  }
  // The index of the name under `key` of `object`; `fallback` when the key is absent.
  int32_t Find(json_object* object, const char* key, const std::string& what, int32_t fallback) const {
    if (Member(object, key) == nullptr) return fallback;
    const std::string name = Text(object, key, what);
    const auto found = m_index.find(name);
    if (found == m_index.end()) throw PackError(what + ": \"" + key + "\": " + name + " is no " + m_kind);
    return found->second;
  }

 private:
  std::string m_kind;
  std::map<std::string, int32_t> m_index;
};

// A sound of the manifest with its file's bytes; the file must begin as its kind says. Its entry
// in its group's audio block is numbered by the caller.
PackedSound ReadSound(json_object* entry, const fs::path& folder, const std::string& what, const NameIndex& groups) {
  PackedSound sound;
  sound.name = Text(entry, "name", what);
  sound.file = Text(entry, "file", what);
  const std::string kind = Text(entry, "kind", what, "wav");
  const SoundKind* found = nullptr;
  for (const SoundKind& k : kSoundKinds) {
    if (kind == k.key) found = &k;
  }
  if (found == nullptr) {
    throw PackError(what + ": \"kind\" must be \"wav\", \"ogg\", \"ogg_decoded\", \"ogg_streamed\", \"mp3\" or \"midi\"");
  }
  sound.kind = found->word;
  sound.extension = found->extension;
  sound.bytes = ReadSource(folder, sound.file, what + ": \"file\"");
  if (found->word == kMusicKind) {
    // Music plays from an MP3 file beside the game ("x.mid" from "x.mp3"); the game names the
    // file by the sound's extension.
    if (IsWave(sound.bytes)) sound.bytes = EncodeMp3(folder / sound.file, what + ": \"file\"");
    if (!IsMp3(sound.bytes)) throw PackError(what + ": \"file\": " + sound.file + " is not " + found->describes);
    const fs::path base = fs::path(sound.file).filename();
    g_Packer.streamedFiles.push_back(
        {fs::path(base).replace_extension(".mp3").string(), std::vector<uint8_t>(sound.bytes.begin(), sound.bytes.end())});
    sound.file = fs::path(base).replace_extension(found->extension).string();
    sound.bytes.clear();
    sound.entry = -1;
    sound.gain = static_cast<float>(Real(entry, "gain", what, 1.0));
    if (!(sound.gain >= 0 && sound.gain <= 1000)) throw PackError(what + ": \"gain\" must be 0 to 1000");
    sound.group = groups.Find(entry, "group", what, 0);
    return sound;
  }
  const bool wav = found->word == 0;
  if (!wav && IsWave(sound.bytes)) sound.bytes = EncodeOgg(folder / sound.file, what + ": \"file\"");
  if (sound.bytes.size() < (wav ? 12u : 4u) || sound.bytes.compare(0, 4, found->magic) != 0 ||
      (wav && sound.bytes.compare(8, 4, "WAVE") != 0)) {
    throw PackError(what + ": \"file\": " + sound.file + " is not " + found->describes);
  }
  if (found->word == kStreamedKind) {
    // Played from its own file: the game names the file, the audio block holds nothing of it.
    sound.file = fs::path(sound.file).filename().replace_extension(".ogg").string();
    g_Packer.streamedFiles.push_back({sound.file, std::vector<uint8_t>(sound.bytes.begin(), sound.bytes.end())});
    sound.bytes.clear();
    sound.entry = -1;
  }
  if (sound.bytes.size() > UINT32_MAX / 2) throw PackError(what + ": \"file\": " + sound.file + " is too large");
  const double gain = Real(entry, "gain", what, 1.0);
  if (!(gain >= 0 && gain <= 1000)) throw PackError(what + ": \"gain\" must be 0 to 1000");
  sound.gain = static_cast<float>(gain);
  sound.group = groups.Find(entry, "group", what, 0);
  return sound;
}

// A page font rendered from a TrueType file of the folder; its glyph image joins the pages.
testsupport::FontEntry ReadFont(json_object* entry, const fs::path& folder, const std::string& what,
                                TexturePages& pages) {
  testsupport::FontEntry font;
  font.name = Text(entry, "name", what);
  const std::string file = Text(entry, "file", what);
  const std::string bytes = ReadSource(folder, file, what + ": \"file\"");
  font.size = Int(entry, "size", what, 12);
  font.bold = Flag(entry, "bold", what, false);
  font.italic = Flag(entry, "italic", what, false);
  const int32_t first = Int(entry, "first", what, 32), last = Int(entry, "last", what, 127);
  if (first < 0 || last > 65535 || first > last) {
    throw PackError(what + ": \"first\" and \"last\" must be characters 0 to 65535, first not above last");
  }
  if (font.size < 1 || font.size > 1000) throw PackError(what + ": \"size\" must be 1 to 1000 points");
  font.firstWord = static_cast<uint32_t>(first);
  font.last = last;

  struct FreeType {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~FreeType() {
      if (face != nullptr) FT_Done_Face(face);
      if (library != nullptr) FT_Done_FreeType(library);
    }
  } ft;
  if (FT_Init_FreeType(&ft.library) != 0) throw PackError(what + ": FreeType cannot start");
  if (FT_New_Memory_Face(ft.library, reinterpret_cast<const FT_Byte*>(bytes.data()), static_cast<FT_Long>(bytes.size()),
                         0, &ft.face) != 0 ||
      FT_Select_Charmap(ft.face, FT_ENCODING_UNICODE) != 0) {
    throw PackError(what + ": \"file\": " + file + " is not a TrueType font with a Unicode character map");
  }
  if (FT_Set_Char_Size(ft.face, 0, static_cast<FT_F26Dot6>(font.size) * 64, 0, 0) != 0) {
    throw PackError(what + ": \"size\": " + file + " cannot be set to " + std::to_string(font.size) + " points");
  }
  font.faceName = ft.face->family_name != nullptr ? ft.face->family_name : file;
  const int32_t ascender = static_cast<int32_t>((ft.face->size->metrics.ascender + 63) >> 6);

  // Each glyph's bitmap, placed from the top of the line, on shelves of at most kPageSide.
  struct Rendered {
    testsupport::FontGlyphFields glyph;
    int32_t top = 0;  // the bitmap's first row inside the rectangle
    std::vector<uint8_t> alpha;
    int32_t rows = 0, columns = 0;
  };
  std::vector<Rendered> glyphs;
  std::vector<int32_t> codes;
  if (first > 32 || last < 32) codes.push_back(32);
  for (int32_t c = first; c <= last; ++c) codes.push_back(c);
  for (const int32_t c : codes) {
    if (c != 32 && FT_Get_Char_Index(ft.face, static_cast<FT_ULong>(c)) == 0) continue;
    if (FT_Load_Char(ft.face, static_cast<FT_ULong>(c), FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot slot = ft.face->glyph;
    const FT_Bitmap& b = slot->bitmap;
    Rendered r;
    r.columns = static_cast<int32_t>(b.width);
    r.rows = static_cast<int32_t>(b.rows);
    r.top = std::max(0, ascender - slot->bitmap_top);
    r.alpha.resize(static_cast<size_t>(r.columns) * static_cast<size_t>(r.rows));
    for (int32_t y = 0; y < r.rows; ++y) {
      const uint8_t* row = b.buffer + static_cast<ptrdiff_t>(y) * b.pitch;
      for (int32_t x = 0; x < r.columns; ++x) {
        const uint8_t a = b.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x >> 3] >> (7 - (x & 7)) & 1) ? 255 : 0)
                                                              : row[x];
        r.alpha[static_cast<size_t>(y) * static_cast<size_t>(r.columns) + static_cast<size_t>(x)] = a;
      }
    }
    r.glyph.character = static_cast<uint16_t>(c);
    r.glyph.width = static_cast<int16_t>(r.columns);
    r.glyph.height = static_cast<int16_t>(r.rows > 0 ? r.top + r.rows : 0);
    r.glyph.advance = static_cast<int16_t>((slot->advance.x + 63) >> 6);
    r.glyph.offset = static_cast<int16_t>(slot->bitmap_left);
    glyphs.push_back(std::move(r));
  }
  int32_t x = 0, y = 0, shelf = 0, width = 1;
  for (Rendered& r : glyphs) {
    if (x > 0 && x + r.glyph.width > kPageSide) {
      x = 0;
      y += shelf + kImageGap;
      shelf = 0;
    }
    r.glyph.x = static_cast<int16_t>(x);
    r.glyph.y = static_cast<int16_t>(y);
    x += r.glyph.width + kImageGap;
    width = std::max(width, x);
    shelf = std::max<int32_t>(shelf, r.glyph.height);
  }
  const int32_t height = std::max(1, y + shelf);
  if (width > kMaxImageSide || height > kMaxImageSide) {
    throw PackError(what + ": the glyphs need an image of " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels; no side may be above " + std::to_string(kMaxImageSide));
  }
  Image image;
  image.width = width;
  image.height = height;
  image.rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
  for (size_t i = 0; i < image.rgba.size(); i += 4) image.rgba[i] = image.rgba[i + 1] = image.rgba[i + 2] = 255;
  for (const Rendered& r : glyphs) {
    for (int32_t gy = 0; gy < r.rows; ++gy) {
      for (int32_t gx = 0; gx < r.columns; ++gx) {
        const size_t at = (static_cast<size_t>(r.glyph.y + r.top + gy) * static_cast<size_t>(width) +
                           static_cast<size_t>(r.glyph.x + gx)) * 4;
        image.rgba[at + 3] = r.alpha[static_cast<size_t>(gy) * static_cast<size_t>(r.columns) + static_cast<size_t>(gx)];
      }
    }
    font.glyphs.push_back(r.glyph);
  }
  font.tpag = pages.Add(std::move(image));
  return font;
}

// A page font drawn in a sheet of the folder: "chars" lists its characters in sheet order, one
// per cell of "cell" [width, height] pixels, the cells left to right and then down. Each glyph is
// its cell narrowed to the columns that hold a pixel with alpha above 0 (an empty cell keeps half
// its width), as tall as the cell; its advance is that width plus "spacing".
testsupport::FontEntry ReadSheetFont(json_object* entry, const fs::path& folder, const std::string& what,
                                     TexturePages& pages) {
  testsupport::FontEntry font;
  font.name = Text(entry, "name", what);
  const std::string file = Text(entry, "sheet", what);
  Image sheet = ReadImage(folder, file, what + ": \"sheet\"");
  font.faceName = file;
  font.size = Int(entry, "size", what, 12);
  font.bold = Flag(entry, "bold", what, false);
  font.italic = Flag(entry, "italic", what, false);
  const int32_t spacing = Int(entry, "spacing", what, 1);
  if (spacing < 0 || spacing > 256) throw PackError(what + ": \"spacing\" must be 0 to 256 pixels");
  const std::string chars = Text(entry, "chars", what);
  if (chars.empty()) throw PackError(what + ": \"chars\" must list at least one character");
  json_object* cell = Member(entry, "cell");
  if (cell == nullptr) throw PackError(what + ": \"cell\" is missing");
  if (!json_object_is_type(cell, json_type_array) || json_object_array_length(cell) != 2) {
    throw PackError(what + ": \"cell\" must be a list of two whole numbers: width, height");
  }
  const int32_t cellW = IntValue(json_object_array_get_idx(cell, 0), what + ": \"cell\"");
  const int32_t cellH = IntValue(json_object_array_get_idx(cell, 1), what + ": \"cell\"");
  if (cellW < 1 || cellH < 1 || cellW > sheet.width || cellH > sheet.height) {
    throw PackError(what + ": \"cell\": " + std::to_string(cellW) + " x " + std::to_string(cellH) +
                    " does not fit in " + file);
  }
  const int32_t columns = sheet.width / cellW, rows = sheet.height / cellH;
  std::set<uint16_t> seen;
  for (size_t i = 0; i < chars.size(); ++i) {
    const auto c = static_cast<unsigned char>(chars[i]);
    if (c < 32 || c > 126) throw PackError(what + ": \"chars\": character " + std::to_string(i) + " is not printable ASCII");
    if (!seen.insert(c).second) throw PackError(what + ": \"chars\": " + std::string(1, static_cast<char>(c)) + " is listed twice");
    const int32_t index = static_cast<int32_t>(i);
    if (index / columns >= rows) {
      throw PackError(what + ": \"chars\": " + file + " has cells for " + std::to_string(columns * rows) +
                      " characters, not " + std::to_string(chars.size()));
    }
    const int32_t x0 = index % columns * cellW, y0 = index / columns * cellH;
    int32_t left = cellW, right = -1;
    for (int32_t y = 0; y < cellH; ++y) {
      for (int32_t x = 0; x < cellW; ++x) {
        if (sheet.Alpha(x0 + x, y0 + y) == 0) continue;
        left = std::min(left, x), right = std::max(right, x);
      }
    }
    if (right < 0) left = 0, right = std::max(1, cellW / 2) - 1;
    testsupport::FontGlyphFields glyph;
    glyph.character = c;
    glyph.x = static_cast<int16_t>(x0 + left);
    glyph.y = static_cast<int16_t>(y0);
    glyph.width = static_cast<int16_t>(right - left + 1);
    glyph.height = static_cast<int16_t>(cellH);
    glyph.advance = static_cast<int16_t>(right - left + 1 + spacing);
    glyph.offset = 0;
    font.glyphs.push_back(glyph);
  }
  std::sort(font.glyphs.begin(), font.glyphs.end(),
            [](const auto& a, const auto& b) { return a.character < b.character; });
  font.firstWord = font.glyphs.front().character;
  font.last = font.glyphs.back().character;
  font.tpag = pages.Add(std::move(sheet));
  return font;
}

// The texts of a skeleton sprite as the game data holds them: each byte plus a key that starts
// at 73 and becomes k × (k + 1) mod 256 after each byte.
std::string ScrambleText(const std::string& text) {
  std::string out(text.size(), '\0');
  uint8_t key = 73;
  for (size_t i = 0; i < text.size(); ++i) {
    out[i] = static_cast<char>(static_cast<uint8_t>(static_cast<uint8_t>(text[i]) + key));
    key = static_cast<uint8_t>(key * (key + 1));
  }
  return out;
}

// A skeleton sprite: "skeleton" names the JSON file; the atlas is the file beside it with the
// extension ".atlas", and its first line names the page image (a PNG beside the atlas), whose
// size is the page size.
testsupport::SpriteEntry ReadSkeletonSprite(json_object* entry, const fs::path& folder, const std::string& what) {
  testsupport::SpriteEntry sprite;
  sprite.name = Text(entry, "name", what);
  const std::string file = Text(entry, "skeleton", what);
  const std::string atlasFile = fs::path(file).replace_extension(".atlas").string();
  const std::string json = ReadSource(folder, file, what + ": \"skeleton\"");
  const std::string atlas = ReadSource(folder, atlasFile, what + ": \"skeleton\"");
  std::istringstream lines(atlas);
  std::string page;
  while (page.empty() && std::getline(lines, page)) {
    while (!page.empty() && std::isspace(static_cast<unsigned char>(page.back()))) page.pop_back();
  }
  if (page.empty()) throw PackError(what + ": " + atlasFile + " names no page image");
  const std::string pageFile = (fs::path(atlasFile).parent_path() / page).string();
  const Image image = ReadImage(folder, pageFile, what + ": the atlas page");
  const std::string png = ReadSource(folder, pageFile, what + ": the atlas page");
  sprite.kind = 2;
  sprite.json = ScrambleText(json);
  sprite.atlas = ScrambleText(atlas);
  sprite.image.assign(png.begin(), png.end());
  sprite.pageWidth = static_cast<uint32_t>(image.width);
  sprite.pageHeight = static_cast<uint32_t>(image.height);
  return sprite;
}

testsupport::SpriteEntry ReadSprite(json_object* entry, const fs::path& folder, const std::string& what,
                                    TexturePages& pages) {
  if (Member(entry, "skeleton") != nullptr) return ReadSkeletonSprite(entry, folder, what);
  testsupport::SpriteEntry sprite;
  sprite.name = Text(entry, "name", what);
  const std::vector<json_object*> files = List(entry, "frames", what, json_type_string, "a file name");
  if (Member(entry, "frames") == nullptr) throw PackError(what + ": \"frames\" is missing");
  if (files.empty()) throw PackError(what + ": \"frames\" must name at least one image");
  std::vector<Image> frames;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string file = json_object_get_string(files[i]);
    Image image = ReadImage(folder, file, what + ": \"frames\"");
    if (i > 0 && (image.width != frames[0].width || image.height != frames[0].height)) {
      throw PackError(what + ": \"frames\": " + file + " is " + std::to_string(image.width) + " x " +
                      std::to_string(image.height) + " pixels, the first frame " + std::to_string(frames[0].width) +
                      " x " + std::to_string(frames[0].height));
    }
    frames.push_back(std::move(image));
  }
  const int32_t w = frames[0].width, h = frames[0].height;
  sprite.width = w;
  sprite.height = h;
  sprite.xOrigin = Int(entry, "xorigin", what, 0);
  sprite.yOrigin = Int(entry, "yorigin", what, 0);
  const bool transparent = Flag(entry, "transparent", what, true);
  sprite.transparent = transparent;
  sprite.smooth = Flag(entry, "smooth", what, false);
  sprite.preload = Flag(entry, "preload", what, true);
  const bool precise = Flag(entry, "precise", what, false);
  sprite.precise = precise;

  const std::string mode = Text(entry, "bbox_mode", what, "automatic");
  int32_t left = 0, top = 0, right = w - 1, bottom = h - 1;
  if (mode == "automatic") {
    sprite.bboxMode = 0;
    if (transparent) {
      left = w - 1, top = h - 1, right = 0, bottom = 0;
      for (const Image& frame : frames) {
        for (int32_t y = 0; y < h; ++y) {
          for (int32_t x = 0; x < w; ++x) {
            if (frame.Alpha(x, y) == 0) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
          }
        }
      }
    }
  } else if (mode == "full") {
    sprite.bboxMode = 1;
  } else if (mode == "manual") {
    sprite.bboxMode = 2;
    json_object* box = Member(entry, "bbox");
    if (box == nullptr) throw PackError(what + ": \"bbox\" is missing (\"bbox_mode\" is \"manual\")");
    if (!json_object_is_type(box, json_type_array) || json_object_array_length(box) != 4) {
      throw PackError(what + ": \"bbox\" must be a list of four whole numbers: left, top, right, bottom");
    }
    left = IntValue(json_object_array_get_idx(box, 0), what + ": \"bbox\"");
    top = IntValue(json_object_array_get_idx(box, 1), what + ": \"bbox\"");
    right = IntValue(json_object_array_get_idx(box, 2), what + ": \"bbox\"");
    bottom = IntValue(json_object_array_get_idx(box, 3), what + ": \"bbox\"");
  } else {
    throw PackError(what + ": \"bbox_mode\" must be \"automatic\", \"full\" or \"manual\"");
  }
  sprite.left = left, sprite.top = top, sprite.right = right, sprite.bottom = bottom;

  for (Image& frame : frames) {
    if (precise) {
      std::vector<uint8_t> mask(static_cast<size_t>(w) * static_cast<size_t>(h));
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x)
          mask[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = frame.Alpha(x, y) != 0;
      }
      sprite.masks.push_back(std::move(mask));
    }
    sprite.frames.push_back(pages.Add(std::move(frame)));
  }
  return sprite;
}

testsupport::RoomBackgroundEntry ReadRoomBackground(json_object* item, const std::string& what,
                                                    const NameIndex& backgrounds) {
  testsupport::RoomBackgroundEntry slot;
  slot.index = backgrounds.Find(item, "background", what, -1);
  slot.visible = Flag(item, "visible", what, true);
  slot.foreground = Flag(item, "foreground", what, false);
  slot.x = Int(item, "x", what, 0);
  slot.y = Int(item, "y", what, 0);
  slot.htiled = Flag(item, "htiled", what, true);
  slot.vtiled = Flag(item, "vtiled", what, true);
  slot.hspeed = Int(item, "hspeed", what, 0);
  slot.vspeed = Int(item, "vspeed", what, 0);
  slot.stretch = Flag(item, "stretch", what, false);
  return slot;
}

testsupport::RoomViewEntry ReadRoomView(json_object* item, const std::string& what, const NameIndex& objects) {
  testsupport::RoomViewEntry view;
  view.visible = Flag(item, "visible", what, true);
  view.xview = Int(item, "xview", what, 0);
  view.yview = Int(item, "yview", what, 0);
  view.wview = Int(item, "wview", what, 640);
  view.hview = Int(item, "hview", what, 480);
  view.xport = Int(item, "xport", what, 0);
  view.yport = Int(item, "yport", what, 0);
  view.wport = Int(item, "wport", what, view.wview);
  view.hport = Int(item, "hport", what, view.hview);
  view.hborder = Int(item, "hborder", what, 32);
  view.vborder = Int(item, "vborder", what, 32);
  view.hspeed = Int(item, "hspeed", what, -1);
  view.vspeed = Int(item, "vspeed", what, -1);
  view.object = objects.Find(item, "object", what, -1);
  if (view.wview < 1 || view.hview < 1 || view.wport < 1 || view.hport < 1) {
    throw PackError(what + ": a view and its port must be at least one pixel wide and high");
  }
  return view;
}

// The manifest's paths, numbered in manifest order.
// The [x, y] pairs of the list under `key` (none: empty).
std::vector<std::pair<float, float>> PointPairs(json_object* object, const char* key, const std::string& what) {
  std::vector<std::pair<float, float>> pairs;
  json_object* points = Member(object, key);
  if (points != nullptr && !json_object_is_type(points, json_type_array)) {
    throw PackError(what + ": \"" + key + "\" must be a list");
  }
  for (size_t i = 0; points != nullptr && i < json_object_array_length(points); ++i) {
    json_object* point = json_object_array_get_idx(points, i);
    if (!json_object_is_type(point, json_type_array) || json_object_array_length(point) != 2) {
      throw PackError(what + ": every point must be [x, y]");
    }
    float values[2] = {0, 0};
    for (size_t k = 0; k < 2; ++k) {
      json_object* number = json_object_array_get_idx(point, k);
      if (!json_object_is_type(number, json_type_int) && !json_object_is_type(number, json_type_double)) {
        throw PackError(what + ": point " + std::to_string(i) + " must hold numbers");
      }
      values[k] = static_cast<float>(json_object_get_double(number));
    }
    pairs.emplace_back(values[0], values[1]);
  }
  return pairs;
}

// An object's "physics" settings, when given: the object then takes part in a physics room.
void ReadObjectPhysics(json_object* entry, const std::string& what, testsupport::ObjectEntry* object) {
  json_object* physics = Member(entry, "physics");
  if (physics == nullptr) return;
  if (!json_object_is_type(physics, json_type_object)) throw PackError(what + ": \"physics\" must be an object");
  const std::string where = what + ": \"physics\"";
  object->physics = true;
  object->sensor = Flag(physics, "sensor", where, false);
  const std::string shape = Text(physics, "shape", where, "box");
  if (shape == "circle") {
    object->shape = 0;
  } else if (shape == "box") {
    object->shape = 1;
  } else if (shape == "polygon") {
    object->shape = 2;
  } else {
    throw PackError(where + ": \"shape\" must be \"circle\", \"box\" or \"polygon\"");
  }
  object->density = static_cast<float>(Real(physics, "density", where, 0.5));
  object->restitution = static_cast<float>(Real(physics, "restitution", where, 0.1));
  object->group = Int(physics, "group", where, 0);
  object->linearDamping = static_cast<float>(Real(physics, "linear_damping", where, 0.1));
  object->angularDamping = static_cast<float>(Real(physics, "angular_damping", where, 0.1));
  object->friction = static_cast<float>(Real(physics, "friction", where, 0.2));
  object->awake = Flag(physics, "awake", where, true);
  object->kinematic = Flag(physics, "kinematic", where, false);
  object->points = PointPairs(physics, "points", where);
}

// A room's "physics" settings, when given: the room then has a physics world.
void ReadRoomPhysics(json_object* entry, const std::string& what, testsupport::RoomEntry* room) {
  json_object* physics = Member(entry, "physics");
  if (physics == nullptr) return;
  if (!json_object_is_type(physics, json_type_object)) throw PackError(what + ": \"physics\" must be an object");
  const std::string where = what + ": \"physics\"";
  room->physics = true;
  room->gravityX = static_cast<float>(Int(physics, "gravity_x", where, 0));
  room->gravityY = static_cast<float>(Int(physics, "gravity_y", where, 10));
  room->pixelsToMetres = static_cast<float>(Real(physics, "pixels_to_metres", where, 0.1));
}

std::vector<testsupport::PathEntry> Paths(json_object* manifest) {
  std::vector<testsupport::PathEntry> paths;
  for (json_object* entry : Array(manifest, "paths", "game.json")) {
    testsupport::PathEntry path;
    const std::string what = "path " + Text(entry, "name", "a path");
    path.name = Text(entry, "name", what);
    const std::string kind = Text(entry, "kind", what, "straight");
    if (kind != "straight" && kind != "smooth") throw PackError(what + ": \"kind\" must be \"straight\" or \"smooth\"");
    path.kind = kind == "smooth" ? 1 : 0;
    path.closed = Flag(entry, "closed", what, true) ? 1 : 0;
    path.precision = Int(entry, "precision", what, 4);
    if (path.precision < 0 || path.precision > 8) throw PackError(what + ": \"precision\" must lie in 0..8");
    json_object* points = Member(entry, "points");
    if (points != nullptr && !json_object_is_type(points, json_type_array)) throw PackError(what + ": \"points\" must be a list");
    for (size_t i = 0; points != nullptr && i < json_object_array_length(points); ++i) {
      json_object* point = json_object_array_get_idx(points, i);
      const size_t count = json_object_is_type(point, json_type_array) ? json_object_array_length(point) : 0;
      if (count != 2 && count != 3) throw PackError(what + ": every point must be [x, y] or [x, y, speed]");
      float values[3] = {0, 0, 100};
      for (size_t k = 0; k < count; ++k) {
        json_object* number = json_object_array_get_idx(point, k);
        if (!json_object_is_type(number, json_type_int) && !json_object_is_type(number, json_type_double)) {
          throw PackError(what + ": point " + std::to_string(i) + " must hold numbers");
        }
        values[k] = static_cast<float>(json_object_get_double(number));
      }
      path.points.push_back({values[0], values[1], values[2]});
    }
    paths.push_back(path);
  }
  return paths;
}

// An argument or return kind: 1 string, 2 real.
int32_t ExtensionKind(json_object* value, const std::string& what) {
  const std::string kind = json_object_is_type(value, json_type_string) ? json_object_get_string(value) : "";
  if (kind == "real") return 2;
  if (kind == "string") return 1;
  throw PackError(what + " must be \"real\" or \"string\"");
}

std::vector<testsupport::ExtensionPackageEntry> Extensions(json_object* manifest) {
  std::vector<testsupport::ExtensionPackageEntry> packages;
  int32_t nextId = 0;
  for (json_object* entry : Array(manifest, "extensions", "game.json")) {
    testsupport::ExtensionPackageEntry package;
    const std::string what = "game.json: extension " + Text(entry, "name", "game.json: an extension");
    package.name = Text(entry, "name", what);
    package.folder = Text(entry, "folder", what, package.name.c_str());
    for (json_object* fileEntry : Array(entry, "files", what)) {
      testsupport::ExtensionFileEntry file;
      const std::string fileWhat = what + ": file " + Text(fileEntry, "file", what + ": a file");
      file.fileName = Text(fileEntry, "file", fileWhat);
      const std::string kind = Text(fileEntry, "kind", fileWhat, "library");
      if (kind == "library") {
        file.kind = 1;
      } else if (kind == "script") {
        file.kind = 2;
      } else if (kind == "none") {
        file.kind = 4;
      } else {
        throw PackError(fileWhat + ": \"kind\" must be \"library\", \"script\" or \"none\"");
      }
      file.init = Text(fileEntry, "init", fileWhat, "");
      file.final = Text(fileEntry, "final", fileWhat, "");
      for (json_object* functionEntry : Array(fileEntry, "functions", fileWhat)) {
        testsupport::ExtensionFunctionEntry function;
        const std::string functionWhat = fileWhat + ": function " + Text(functionEntry, "name", fileWhat + ": a function");
        function.name = Text(functionEntry, "name", functionWhat);
        function.externalName = Text(functionEntry, "external", functionWhat, function.name.c_str());
        function.id = Int(functionEntry, "id", functionWhat, nextId);
        if (function.id < 0 || function.id > 100000) throw PackError(functionWhat + ": \"id\" must lie in 0..100000");
        ++nextId;
        for (json_object* kindEntry : List(functionEntry, "arguments", functionWhat, json_type_string, "a text")) {
          function.argumentKinds.push_back(ExtensionKind(kindEntry, functionWhat + ": an argument"));
        }
        json_object* returns = Member(functionEntry, "returns");
        function.returnKind = returns != nullptr ? ExtensionKind(returns, functionWhat + ": \"returns\"") : 2;
        const std::string convention = Text(functionEntry, "convention", functionWhat, "cdecl");
        if (convention != "cdecl" && convention != "stdcall") {
          throw PackError(functionWhat + ": \"convention\" must be \"cdecl\" or \"stdcall\"");
        }
        function.convention = convention == "cdecl" ? 12 : 0;
        file.functions.push_back(function);
      }
      package.files.push_back(file);
    }
    packages.push_back(package);
  }
  return packages;
}

// "game.json:LINE:COLUMN" for the byte at `offset` of `text` (both counted from 1, a column in
// characters).
std::string ManifestPlace(const std::string& text, size_t offset) {
  int32_t line = 1, column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++line;
      column = 1;
    } else if ((c & 0xC0) != 0x80) {  // not a UTF-8 continuation byte
      ++column;
    }
  }
  return "game.json:" + std::to_string(line) + ":" + std::to_string(column);
}

// The manifest's one JSON value (the caller releases it). A UTF-8 byte-order mark in front is
// skipped; an error names the line and column where the parser stopped and says what it expected.
json_object* ParseManifest(std::string text) {
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  if (text.size() > INT32_MAX) throw PackError("game.json is too large");
  json_tokener* tokener = json_tokener_new();
  if (tokener == nullptr) throw PackError("game.json: out of memory");
  json_object* manifest = json_tokener_parse_ex(tokener, text.c_str(), static_cast<int>(text.size()));
  json_tokener_error error = json_tokener_get_error(tokener);
  size_t end = json_tokener_get_parse_end(tokener);
  json_tokener_free(tokener);
  if (manifest == nullptr) {
    if (error == json_tokener_continue || error == json_tokener_success) {  // the text ended inside the value
      error = json_tokener_error_parse_eof;
      end = text.size();
    }
    throw PackError(ManifestPlace(text, end) + ": " + json_tokener_error_desc(error));
  }
  const size_t rest = text.find_first_not_of(" \t\r\n", end);
  if (rest != std::string::npos) {
    json_object_put(manifest);
    throw PackError(ManifestPlace(text, rest) + ": text after the end of the manifest");
  }
  return manifest;
}

// The game's options under "options" (see the top of the file): the window's start-up flags go
// into the header's option bits, the rest into the options chunk.
testsupport::GameOptions ReadOptions(json_object* manifest, uint32_t* optionBits) {
  struct HeaderFlag {
    const char* key;
    uint32_t bit;
    bool fallback;
  };
  static const HeaderFlag kWindowFlags[] = {
      {"full_screen", kHeaderFullScreen, false},    {"vsync", kGraphicsVsync, true},
      {"interpolate", kGraphicsInterpolate, false}, {"keep_aspect", kGraphicsKeepAspect, false},
      {"show_cursor", kHeaderShowCursor, true},     {"resizable", kHeaderResizable, false},
      {"borderless", kHeaderBorderless, false},
  };
  testsupport::GameOptions options;
  json_object* given = Member(manifest, "options");
  if (given != nullptr && !json_object_is_type(given, json_type_object)) {
    throw PackError("game.json: \"options\" must be an object");
  }
  // Without "options" an empty object answers, so every option keeps its default.
  struct Release {
    json_object* object;
    ~Release() { json_object_put(object); }
  } release{given != nullptr ? json_object_get(given) : json_object_new_object()};
  json_object* object = release.object;
  const std::string what = "game.json: \"options\"";
  *optionBits = 0;
  for (const HeaderFlag& flag : kWindowFlags) {
    if (Flag(object, flag.key, what, flag.fallback)) *optionBits |= flag.bit;
  }
  options.fullScreen = (*optionBits & kHeaderFullScreen) != 0;
  options.cursorShown = (*optionBits & kHeaderShowCursor) != 0;
  const int32_t colour = Int(object, "window_colour", what, options.windowColour);
  if (colour < 0 || colour > 0xFFFFFF) {
    throw PackError(what + ": \"window_colour\" must be a colour 0 to 16777215 (blue, green, red bytes)");
  }
  options.windowColour = colour;
  options.altEnter = Flag(object, "alt_enter_full_screen", what, options.altEnter);
  options.freezeInactive = Flag(object, "freeze_when_inactive", what, options.freezeInactive);
  options.errorsAbort = Flag(object, "every_error_aborts", what, options.errorsAbort);
  options.uninitialisedVariables = Flag(object, "unset_variable_errors", what, options.uninitialisedVariables);
  options.newAudio = Flag(object, "new_audio", what, false);
  return options;
}

GameDataBuilder Pack(const fs::path& folder, int32_t debuggerPort) {
  g_Packer = PackerState();
  g_Packer.debuggerPort = debuggerPort;
  json_object* manifest = ParseManifest(ReadText(folder, "game.json"));
  struct Release {
    json_object* object;
    ~Release() { json_object_put(object); }
  } release{manifest};
  if (!json_object_is_type(manifest, json_type_object)) throw PackError("game.json must hold one object");

  const std::string name = Text(manifest, "name", "game.json", fs::absolute(folder).lexically_normal().parent_path().filename().string().c_str());

  const std::vector<testsupport::PathEntry> paths = Paths(manifest);
  const std::vector<testsupport::ExtensionPackageEntry> extensions = Extensions(manifest);

  std::vector<testsupport::ScriptEntry> scripts;
  for (json_object* entry : Array(manifest, "scripts", "game.json")) {
    testsupport::ScriptEntry script;
    script.name = Text(entry, "name", "game.json: a script");
    const std::string what = "game.json: script " + *script.name;
    script.text = ReadCode(folder, Text(entry, "file", what), what + ": \"file\"");
    scripts.push_back(script);
  }

  std::vector<testsupport::ShaderEntry> shaders;
  for (json_object* entry : Array(manifest, "shaders", "game.json")) {
    testsupport::ShaderEntry shader;
    shader.name = Text(entry, "name", "game.json: a shader");
    const std::string what = "game.json: shader " + *shader.name;
    shader.vertex = ReadSource(folder, Text(entry, "vertex", what), what + ": \"vertex\"");
    shader.pixel = ReadSource(folder, Text(entry, "pixel", what), what + ": \"pixel\"");
    const int32_t kind = Int(entry, "kind", what, 1);
    if (kind < 0) throw PackError(what + ": \"kind\" must not be negative");
    shader.kind = static_cast<uint32_t>(kind);
    for (json_object* name : List(entry, "attributes", what, json_type_string, "a text")) {
      shader.attributes.push_back(json_object_get_string(name));
    }
    shaders.push_back(shader);
  }

  TexturePages pages;
  NameIndex spriteIndex("sprite");
  std::vector<testsupport::SpriteEntry> sprites;
  for (json_object* entry : Array(manifest, "sprites", "game.json")) {
    const std::string what = "game.json: sprite " + Text(entry, "name", "game.json: a sprite");
    spriteIndex.Define(Text(entry, "name", what), "game.json");
    sprites.push_back(ReadSprite(entry, folder, what, pages));
  }

  NameIndex backgroundIndex("background");
  std::vector<testsupport::BackgroundEntry> backgrounds;
  for (json_object* entry : Array(manifest, "backgrounds", "game.json")) {
    testsupport::BackgroundEntry background;
    const std::string what = "game.json: background " + Text(entry, "name", "game.json: a background");
    background.name = Text(entry, "name", what);
    backgroundIndex.Define(*background.name, "game.json");
    background.transparent = Flag(entry, "transparent", what, false);
    background.smooth = Flag(entry, "smooth", what, false);
    background.preload = Flag(entry, "preload", what, false);
    background.tpag = pages.Add(ReadImage(folder, Text(entry, "file", what), what + ": \"file\""));
    backgrounds.push_back(background);
  }

  NameIndex fontIndex("font");
  std::vector<testsupport::FontEntry> fonts;
  for (json_object* entry : Array(manifest, "fonts", "game.json")) {
    const std::string what = "game.json: font " + Text(entry, "name", "game.json: a font");
    fontIndex.Define(Text(entry, "name", what), "game.json");
    if (Member(entry, "sheet") != nullptr) {
      if (Member(entry, "file") != nullptr) throw PackError(what + ": give either \"file\" or \"sheet\", not both");
      fonts.push_back(ReadSheetFont(entry, folder, what, pages));
    } else {
      fonts.push_back(ReadFont(entry, folder, what, pages));
    }
  }

  // Audio groups are numbered in manifest order, the first (group 0) kept in the game file; the
  // sounds of each group are numbered in manifest order in its audio block.
  NameIndex groupIndex("audio group");
  const std::vector<json_object*> groupNames = List(manifest, "audio_groups", "game.json", json_type_string, "a name");
  for (json_object* group : groupNames) groupIndex.Define(json_object_get_string(group), "game.json");
  NameIndex soundIndex("sound");
  std::vector<int32_t> groupSounds(std::max<size_t>(1, groupNames.size()), 0);
  for (json_object* entry : Array(manifest, "sounds", "game.json")) {
    const std::string what = "game.json: sound " + Text(entry, "name", "game.json: a sound");
    soundIndex.Define(Text(entry, "name", what), "game.json");
    PackedSound sound = ReadSound(entry, folder, what, groupIndex);
    if (sound.entry == 0) sound.entry = groupSounds[static_cast<size_t>(sound.group)]++;
    g_Packer.sounds.push_back(std::move(sound));
  }
  const std::vector<PackedSound>& sounds = g_Packer.sounds;

  // Objects are numbered in manifest order; a parent is named.
  const std::vector<json_object*> objectEntries = Array(manifest, "objects", "game.json");
  NameIndex objectIndex("object");
  for (json_object* entry : objectEntries) objectIndex.Define(Text(entry, "name", "game.json: an object"), "game.json");
  std::vector<testsupport::ObjectEntry> objects;
  for (json_object* entry : objectEntries) {
    testsupport::ObjectEntry object;
    const std::string what = "game.json: object " + Text(entry, "name", "game.json: an object");
    object.name = Text(entry, "name", what);
    object.spriteWord = spriteIndex.Find(entry, "sprite", what, -1);
    object.mask = spriteIndex.Find(entry, "mask", what, -1);
    object.depth = Int(entry, "depth", what, 0);
    object.visible = Flag(entry, "visible", what, true);
    object.solid = Flag(entry, "solid", what, false);
    object.persistent = Flag(entry, "persistent", what, false);
    object.parent = objectIndex.Find(entry, "parent", what, -1);
    ReadObjectPhysics(entry, what, &object);
    if (json_object* events = Member(entry, "events")) {
      if (!json_object_is_type(events, json_type_object)) throw PackError(what + ": \"events\" must be an object");
      json_object_object_foreach(events, key, value) {
        g_Packer.keysRead[events].insert(key);
        int32_t kind = 0, number = 0;
        const std::string collision = "collision_";
        if (std::string(key).rfind(collision, 0) == 0) {
          kind = 4;
          number = objectIndex.Index(std::string(key).substr(collision.size()));
          if (number < 0) throw PackError(what + ": event " + key + ": " + (key + collision.size()) + " is no object");
        } else if (!EventOfKey(key, &kind, &number)) {
          throw PackError(what + ": no event is called \"" + key + "\"");
        }
        if (!json_object_is_type(value, json_type_string)) throw PackError(what + ": event " + key + " must name a file");
        testsupport::ObjectEvent event;
        event.number = number;
        event.code.text = ReadCode(folder, json_object_get_string(value), what + ": event " + key);
        object.events[kind].push_back(event);
      }
    }
    objects.push_back(object);
  }

  std::vector<testsupport::RoomEntry> rooms;
  int32_t nextId = 100001;
  int32_t nextTileId = 10000001;
  for (json_object* entry : Array(manifest, "rooms", "game.json")) {
    testsupport::RoomEntry room;
    const std::string what = "game.json: room " + Text(entry, "name", "game.json: a room");
    room.name = Text(entry, "name", what);
    room.width = Int(entry, "width", what, 640);
    room.height = Int(entry, "height", what, 480);
    room.speed = Int(entry, "speed", what, 30);
    room.persistent = Flag(entry, "persistent", what, false);
    ReadRoomPhysics(entry, what, &room);
    room.codeWord = 0;  // the file holds no compiled code: 0 is no creation code
    if (Member(entry, "code") != nullptr)
      room.codeText = ReadCode(folder, Text(entry, "code", what), what + ": \"code\"");
    const std::vector<json_object*> slots = Array(entry, "backgrounds", what);
    if (slots.size() > room.backgrounds->size()) throw PackError(what + ": \"backgrounds\" lists more than 8 slots");
    for (size_t i = 0; i < slots.size(); ++i) {
      (*room.backgrounds)[i] =
          ReadRoomBackground(slots[i], what + ": background slot " + std::to_string(i), backgroundIndex);
    }
    if (Member(entry, "colour") != nullptr) {
      const int32_t colour = Int(entry, "colour", what, 0);
      if (colour < 0 || colour > 0xFFFFFF) throw PackError(what + ": \"colour\" must be a colour 0 to 16777215 (blue, green, red bytes)");
      room.colour = static_cast<uint32_t>(colour);
    }
    room.showColour = Flag(entry, "show_colour", what, true);
    if (Flag(entry, "views_enabled", what, false)) room.flags |= 1u;
    const std::vector<json_object*> views = Array(entry, "views", what);
    if (views.size() > room.views->size()) throw PackError(what + ": \"views\" lists more than 8 views");
    for (size_t i = 0; i < views.size(); ++i) {
      (*room.views)[i] = ReadRoomView(views[i], what + ": view " + std::to_string(i), objectIndex);
    }
    std::vector<testsupport::RoomTileEntry> tiles;
    for (json_object* item : Array(entry, "tiles", what)) {
      const std::string tileWhat = what + ": tile " + std::to_string(tiles.size());
      testsupport::RoomTileEntry tile;
      tile.background = backgroundIndex.Find(item, "background", tileWhat, -2);
      if (tile.background == -2) throw PackError(tileWhat + ": \"background\" is missing");
      tile.x = Int(item, "x", tileWhat, 0);
      tile.y = Int(item, "y", tileWhat, 0);
      tile.left = Int(item, "left", tileWhat, 0);
      tile.top = Int(item, "top", tileWhat, 0);
      tile.width = Int(item, "width", tileWhat, 16);
      tile.height = Int(item, "height", tileWhat, 16);
      tile.depth = Int(item, "depth", tileWhat, 1000000);
      tile.xscale = static_cast<float>(Real(item, "xscale", tileWhat, 1.0));
      tile.yscale = static_cast<float>(Real(item, "yscale", tileWhat, 1.0));
      if (tile.left < 0 || tile.top < 0 || tile.width < 1 || tile.height < 1) {
        throw PackError(tileWhat + ": \"left\", \"top\", \"width\" and \"height\" must mark a part of the background");
      }
      tile.id = nextTileId++;
      tiles.push_back(tile);
    }
    room.tiles = tiles;
    std::vector<testsupport::RoomInstanceEntry> instances;
    for (json_object* item : Array(entry, "instances", what)) {
      testsupport::RoomInstanceEntry instance;
      instance.object = objectIndex.Find(item, "object", what + ": an instance", -2);
      if (instance.object == -2) throw PackError(what + ": an instance: \"object\" is missing");
      instance.x = Int(item, "x", what, 0);
      instance.y = Int(item, "y", what, 0);
      instance.xscale = static_cast<float>(Real(item, "xscale", what + ": an instance", 1.0));
      instance.yscale = static_cast<float>(Real(item, "yscale", what + ": an instance", 1.0));
      instance.angle = static_cast<float>(Real(item, "angle", what + ": an instance", 0.0));
      instance.id = nextId++;
      instance.codeWord = 0;
      if (Member(item, "code") != nullptr)
        instance.codeText = ReadCode(folder, Text(item, "code", what), what + ": an instance: \"code\"");
      instances.push_back(instance);
    }
    room.instances = instances;
    rooms.push_back(room);
  }


  GameDataBuilder builder;
  testsupport::GameHeader header;
  for (size_t i = 0; i < rooms.size(); ++i) header.roomOrder.push_back(static_cast<int32_t>(i));
  header.lastInstanceId = nextId - 1;
  // The window: as given, else 800 x 480.
  int32_t windowWidth = header.windowWidth, windowHeight = header.windowHeight;
  if (json_object* window = Member(manifest, "window")) {
    if (!json_object_is_type(window, json_type_object)) throw PackError("game.json: \"window\" must be an object");
    windowWidth = Int(window, "width", "game.json: \"window\"", windowWidth);
    windowHeight = Int(window, "height", "game.json: \"window\"", windowHeight);
  }
  if (windowWidth < 1 || windowHeight < 1 || windowWidth > 8192 || windowHeight > 8192) {
    throw PackError("game.json: the window must be 1 to 8192 pixels wide and high");
  }
  header.windowWidth = windowWidth;
  header.windowHeight = windowHeight;
  const int32_t appId = Int(manifest, "steam_app_id", "game.json", 0);
  if (appId < 0) throw PackError("game.json: \"steam_app_id\" must be 0 or more");
  header.steamAppId = static_cast<uint32_t>(appId);
  // Bit 0 of the debug flags: built without debugging.
  header.debugFlags = Flag(manifest, "debug", "game.json", false) ? 0 : 1;
  if (g_Packer.debuggerPort > 0) header.debuggerPort = g_Packer.debuggerPort;
  const testsupport::GameOptions options = ReadOptions(manifest, &header.optionBits);
  CheckKeysRead(manifest, "game.json");
  if (rooms.empty()) throw PackError("a game needs at least one room");
  header.name = name;
  header.projectName = name;
  header.displayName = name;
  builder.Gen8(header);
  builder.OptnNew(options);
  if (!extensions.empty()) builder.Extn(extensions);
  // Without the audio engine the legacy layout: word 28 is the preload flag (every sound is
  // prepared at the start) and the sounds played from files beside the game get audio entries
  // with no data after the others.
  const bool legacy = !options.newAudio;
  int32_t besideEntries = 0;
  std::vector<int32_t> audioEntries;
  for (const PackedSound& sound : sounds) {
    audioEntries.push_back(sound.entry >= 0 || !legacy ? sound.entry : groupSounds[0] + besideEntries++);
  }
  if (!sounds.empty()) {
    builder.Chunk("SOND", [&sounds, &audioEntries, legacy](testsupport::ByteWriter& w) {
      std::vector<std::string> labels;
      for (size_t i = 0; i < sounds.size(); ++i) labels.push_back("sond:" + std::to_string(i));
      w.Table(labels);
      for (size_t i = 0; i < sounds.size(); ++i) {
        const PackedSound& sound = sounds[i];
        uint32_t gain = 0;
        std::memcpy(&gain, &sound.gain, 4);
        w.Label(labels[i]).Name(sound.name).I32(sound.kind).Name(sound.extension).Name(sound.file);
        // effects, gain, pan (0.0), group or preload, audio entry
        w.U32(0).U32(gain).U32(0).I32(legacy ? 1 : sound.group).I32(audioEntries[i]);
      }
    });
  }
  if (!groupNames.empty()) {
    builder.Chunk("AGRP", [&groupNames](testsupport::ByteWriter& w) {
      std::vector<std::string> labels;
      for (size_t i = 0; i < groupNames.size(); ++i) labels.push_back("agrp:" + std::to_string(i));
      w.Table(labels);
      for (size_t i = 0; i < groupNames.size(); ++i) w.Label(labels[i]).Name(json_object_get_string(groupNames[i]));
    });
  }
  pages.Write(builder);
  if (!sprites.empty()) builder.Sprt(sprites);
  if (!backgrounds.empty()) builder.Bgnd(backgrounds);
  if (!paths.empty()) builder.Path(paths);
  if (!fonts.empty()) builder.Font(fonts);
  if (!scripts.empty()) builder.Scpt(scripts);
  if (!shaders.empty()) builder.Shdr(shaders);
  if (!objects.empty()) builder.Objt(objects);
  if (!rooms.empty()) builder.Room(rooms);
  builder.Strg();
  if (!sounds.empty()) {
    builder.Chunk("AUDO", [&sounds, besideEntries](testsupport::ByteWriter& w) { WriteAudioBlock(w, sounds, 0, besideEntries); });
  }
  for (size_t g = 1; g < groupNames.size(); ++g) {
    GameDataBuilder file;
    file.Chunk("AUDO", [&sounds, g](testsupport::ByteWriter& w) { WriteAudioBlock(w, sounds, static_cast<int32_t>(g)); });
    g_Packer.groupFiles.push_back({"audiogroup" + std::to_string(g) + ".dat", file.Build()});
  }
  return builder;
}

// "LINE:COLUMN: MESSAGE" from the compiler's report of a program that does not compile
// ("Error in code at line LINE:\n   the line\n\nat position COLUMN: MESSAGE"); the report
// itself when it has another shape.
std::string CompilerMessage(const char* report) {
  const std::string text = report != nullptr ? report : "the compiler gave no reason";
  const std::string positionMark = "\n\nat position ";
  int line = 0;
  const size_t at = text.find(positionMark);
  if (std::sscanf(text.c_str(), "Error in code at line %d:", &line) != 1 || at == std::string::npos) return text;
  const size_t column = at + positionMark.size();
  const size_t message = text.find(": ", column);
  if (message == std::string::npos) return text;
  return std::to_string(line) + ":" + text.substr(column, message - column) + ": " + text.substr(message + 2);
}

// Loads the packed game into the runtime as the runner does, prepares its extension packages
// and compiles every source file of it with the runtime's compiler, in manifest order; the first that does not compile is refused
// with the file's name and the compiler's line, column and message. The runtime is reset after.
void CompileSources(const std::vector<uint8_t>& game, const std::vector<SourceFile>& sources) {
  struct ResetAfter {
    ~ResetAfter() {
      GameData_Free();
      Runtime_Reset();
    }
  } reset;
  RegisterBuiltinConstants();
  InitBuiltinVariables();
  if (!GameData_LoadImage(game.data(), game.size()) || !GameData_ScanHeader() || !LoadGameData()) {
    throw PackError("the packed game cannot be loaded by the runtime");
  }
  // The extension functions' names and ids (their libraries are not beside the game yet).
  if (!Extension_Prepare()) throw PackError("the packed game's extensions cannot be prepared");
  InitGlobalVariables();
  for (const SourceFile& source : sources) {
    CCode code(source.text.c_str(), false);
    if (!code.Compile(source.file.c_str())) throw PackError(source.file + ":" + CompilerMessage(Code_GetLastError()));
  }
}

// Writes each file whole under a temporary name, then renames them all: a failed write leaves
// none of them.
void WriteFiles(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
  std::vector<std::string> partials;
  const auto removePartials = [&partials] {
    for (const std::string& partial : partials) std::remove(partial.c_str());
  };
  for (const auto& [output, bytes] : files) {
    const std::string partial = output + ".partial";
    FILE* file = std::fopen(partial.c_str(), "wb");
    if (file == nullptr) {
      removePartials();
      throw PackError("cannot write " + partial);
    }
    partials.push_back(partial);
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    written = std::fclose(file) == 0 && written;
    if (!written) {
      removePartials();
      throw PackError("cannot write " + output);
    }
  }
  for (size_t i = 0; i < files.size(); ++i) {
    if (std::rename(partials[i].c_str(), files[i].first.c_str()) != 0) {
      for (size_t j = 0; j < i; ++j) std::remove(files[j].first.c_str());
      removePartials();
      throw PackError("cannot write " + files[i].first);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The runtime that compiles the code shows no window: a message it shows goes to standard error.
  setenv("RUNNER_HEADLESS", "1", 1);
  Run_InstallHooks();
  const bool withPort = argc == 5 && std::strcmp(argv[3], "-debuggerport") == 0;
  if (argc != 3 && !withPort) {
    std::fprintf(stderr, "usage: packer FOLDER OUTPUT [-debuggerport PORT]\n");
    return 1;
  }
  int32_t debuggerPort = 0;
  if (withPort) {
    debuggerPort = std::atoi(argv[4]);
    if (debuggerPort < 1 || debuggerPort > 65535) {
      std::fprintf(stderr, "packer: the debugger port must be 1 to 65535\n");
      return 1;
    }
  }
  try {
    const GameDataBuilder builder = Pack(argv[1], debuggerPort);
    const std::vector<uint8_t> game = builder.Build();
    CompileSources(game, g_Packer.sources);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {{argv[2], game}};
    const fs::path beside = fs::path(argv[2]).parent_path();
    for (auto& [name, bytes] : g_Packer.groupFiles) files.push_back({(beside / name).string(), std::move(bytes)});
    for (auto& [name, bytes] : g_Packer.streamedFiles) files.push_back({(beside / name).string(), std::move(bytes)});
    WriteFiles(files);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "packer: %s\n", e.what());
    return 1;
  }
  return 0;
}
