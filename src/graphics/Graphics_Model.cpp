/*
 * Holds 3-D models as growable arrays of ModelCommand in the g_graphics.models slot table, draws
 * them through per-texture GraphicsRecorder recordings, and saves and loads them as text.
 * Model_Draw looks up the recording for its texture argument. If there is none, it builds one by
 * pointing the 3-D builder's recorder at it while every command replays through the immediate 3-D
 * calls. Either way, the recording is then replayed at the given position. Model_WordIsInteger
 * decides, for parsing and saving alike, which ModelWord union member each value word uses. Clear
 * drops the recordings together with the commands, and Model_Load clears the model before it
 * reads.
 */
#include "graphics/Graphics_Model.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/VCL.h"
#include "graphics/GraphicsRecorder.h"
#include "graphics/Graphics_3DShapes.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/TPageEntry.h"
#include "platform/GrowArray.h"
#include "platform/MemoryManager.h"
#include "platform/Numeric.h"
#include "support/LoadSave.h"

namespace {

// This version is written as the first line of a saved model. Model_Load checks that line against
// the text "100".
constexpr int32_t kModelVersion = 100;

// Whether a command of `code` writes vertices in the drawing colour.
bool TakesDrawingColour(int32_t code) {
  // Plain vertex commands and every shape (codes 10 to 15) colour their vertices with the drawing
  // colour; the coloured vertex commands carry a colour word of their own. Model_Draw uses this to
  // tell whether a recording depends on the drawing colour.
  switch (code) {
    case kModelVertex:
    case kModelVertexTexture:
    case kModelVertexNormal:
    case kModelVertexNormalTexture:
      return true;
    default:
      return code >= kModelBlock && code <= kModelFloor;
  }
}

// The texture id a recording made for the texture argument binds (-1 for none).
int32_t TextureIdOf(double texture) {
  // A texture id is used as it is. A page entry gives its texture page when that page exists, and
  // anything else gives -1.
  const TextureHandle handle = GR_Texture_Resolve(texture);
  if (handle.kind == TextureHandleKind::kTexture) return handle.id;
  if (handle.kind == TextureHandleKind::kEntry) {
    const int32_t page = TPageEntry_Read(handle.entry).texturePage;
    return GR_Texture_Exists(page) ? page : -1;
  }
  return -1;
}

// Replays one command through the immediate 3-D operations.
void Replay(const ModelCommand& c, double texture) {
  // Words are read as .i exactly where Model_WordIsInteger says so. The begin kind is a float word
  // and is rounded, and codes outside 0 to 15 do nothing.
  const ModelWord* w = c.words;
  switch (c.code) {
    case kModelBegin: GR_3D_PrimitiveBegin(num::RoundInt32(w[0].f), texture); break;
    case kModelEnd: GR_3D_PrimitiveEnd(); break;
    case kModelVertex: GR_3D_Vertex(w[0].f, w[1].f, w[2].f); break;
    case kModelVertexColour:
      GR_3D_VertexColour(w[0].f, w[1].f, w[2].f, static_cast<uint32_t>(w[3].i), w[4].f);
      break;
    case kModelVertexTexture: GR_3D_VertexTexture(w[0].f, w[1].f, w[2].f, w[3].f, w[4].f); break;
    case kModelVertexTextureColour:
      GR_3D_VertexTextureColour(w[0].f, w[1].f, w[2].f, w[3].f, w[4].f, static_cast<uint32_t>(w[5].i), w[6].f);
      break;
    case kModelVertexNormal: GR_3D_VertexNormal(w[0].f, w[1].f, w[2].f, w[3].f, w[4].f, w[5].f); break;
    case kModelVertexNormalColour:
      GR_3D_VertexNormalColour(w[0].f, w[1].f, w[2].f, w[3].f, w[4].f, w[5].f, static_cast<uint32_t>(w[6].i),
                               w[7].f);
      break;
    case kModelVertexNormalTexture:
      GR_3D_VertexNormalTexture(w[0].f, w[1].f, w[2].f, w[3].f, w[4].f, w[5].f, w[6].f, w[7].f);
      break;
    case kModelVertexNormalTextureColour:
      GR_3D_VertexNormalTextureColour(w[0].f, w[1].f, w[2].f, w[3].f, w[4].f, w[5].f, w[6].f, w[7].f,
                                      static_cast<uint32_t>(w[8].i), w[9].f);
      break;
    case kModelBlock:
      GR_3D_DrawBlock(w[0].f, w[1].f, w[2].f, w[3].f, w[4].f, w[5].f, texture, w[6].f, w[7].f);
      break;
    case kModelCylinder:
      GR_3D_DrawCylinder(w[0].f, w[1].f, w[2].f, w[3].f, w[4].f, w[5].f, texture, w[6].f, w[7].f, w[8].i != 0,
                         w[9].i);
      break;
    case kModelCone:
      GR_3D_DrawCone(w[0].f, w[1].f, w[2].f, w[3].f, w[4].f, w[5].f, texture, w[6].f, w[7].f, w[8].i != 0, w[9].i);
      break;
    case kModelEllipsoid:
      GR_3D_DrawEllipsoid(w[0].f, w[1].f, w[2].f, w[3].f, w[4].f, w[5].f, texture, w[6].f, w[7].f, w[8].i);
      break;
    case kModelWall:
      GR_3D_DrawWall(w[0].f, w[1].f, w[2].f, w[3].f, w[4].f, w[5].f, texture, w[6].f, w[7].f);
      break;
    case kModelFloor:
      GR_3D_DrawFloor(w[0].f, w[1].f, w[2].f, w[3].f, w[4].f, w[5].f, texture, w[6].f, w[7].f);
      break;
    default: break;
  }
}

// The next line of `text` from *at: leading CR, LF and NUL skipped; the line runs to the next of
// them or the end. False when only line ends are left.
bool NextLine(const char* text, int size, int* at, std::string* line) {
  int i = *at;
  while (i < size && (text[i] == '\r' || text[i] == '\n' || text[i] == '\0')) ++i;
  if (i >= size) {
    *at = i;
    return false;
  }
  const int start = i;
  while (i < size && text[i] != '\r' && text[i] != '\n' && text[i] != '\0') ++i;
  // Example: on "100\r\n5\r\n" from 0 this yields "100" with *at at 3; the next call skips "\r\n"
  // and yields "5".
  line->assign(text + start, static_cast<size_t>(i - start));
  *at = i;
  return true;
}

// A command line: the code, then up to ten numbers (the words after the first that does not
// read stay 0). False when the line does not start with a number.
bool ParseCommand(const std::string& line, ModelCommand* out) {
  const char* p = line.c_str();
  char* end = nullptr;
  errno = 0;
  const long code = std::strtol(p, &end, 10);
  // The record is reset only once a code is found, so words the line lacks are 0 and nothing
  // remains from the command parsed before. A line without a code leaves the record as it was.
  if (end == p) return false;
  *out = ModelCommand{};
  // strtol answers a long, which may be wider than int32, so the code is clamped into the int32
  // range.
  out->code = code < INT32_MIN ? INT32_MIN : code > INT32_MAX ? INT32_MAX : static_cast<int32_t>(code);
  p = end;
  for (int32_t word = 0; word < 10; ++word) {
    const float value = std::strtof(p, &end);
    if (end == p) break;
    p = end;
    // Integer words pass through strtof and are truncated, so a saved "  255.0000" reads back as
    // 255. For example, a code-11 line ending in "1 24" gives a closed cylinder of 24 steps.
    if (Model_WordIsInteger(out->code, word)) out->words[word].i = num::TruncInt32(value);
    else out->words[word].f = value;
  }
  return true;
}

void AppendNumber(std::string* text, double value) {
  char buffer[64];
  // Each word becomes a space followed by a ten-wide field with four decimals: 1.5 gives five
  // spaces and then "1.5000".
  std::snprintf(buffer, sizeof buffer, " %10.4f", value);
  *text += buffer;
}

}  // namespace

bool Model_WordIsInteger(int32_t code, int32_t word) {
  switch (code) {
    case kModelVertexColour: return word == 3;
    case kModelVertexTextureColour: return word == 5;
    case kModelVertexNormalColour: return word == 6;
    case kModelVertexNormalTextureColour: return word == 8;
    case kModelCylinder:
    case kModelCone: return word == 8 || word == 9;
    case kModelEllipsoid: return word == 8;
    default: return false;
  }
}

// ---- C3DModel ----

C3DModel::~C3DModel() {
  ClearRecordings();
  MemoryManager::Free(commands);
}

void C3DModel::Add(const ModelCommand& command) {
  Grow_Reserve(commands, commandCapacity, static_cast<int64_t>(commandCount) + 1, kGrowDoubling, 32);
  commands[commandCount++] = command;
}

void C3DModel::Clear() {
  ClearRecordings();
  MemoryManager::Free(commands);
  // The pointer and counts are reset so that the next Add allocates afresh rather than touching
  // the freed block.
  commands = nullptr;
  commandCount = commandCapacity = 0;
}

void C3DModel::ClearRecordings() {
  while (first != nullptr) {
    GraphicsRecorder* r = first;
    first = r->next;
    delete r;
  }
  last = nullptr;
  recordingCount = 0;
}

ModelTable::~ModelTable() {
  for (int32_t i = 0; i < length; ++i) delete slots[i];
  MemoryManager::Free(slots);
}

// ---- The table ----

int32_t Model_Create() {
  ModelTable& t = g_graphics.models;
  // Slots never move, so ids stay valid. The first slot emptied by Model_Destroy is reused before
  // the table grows by one.
  int32_t id = 0;
  while (id < t.length && t.slots[id] != nullptr) ++id;
  if (id == t.length) {
    Grow_Reserve(t.slots, t.capacity, static_cast<int64_t>(t.length) + 1, 16);
    ++t.length;
  }
  t.slots[id] = new C3DModel;
  return id;
}

C3DModel* Model_Get(int32_t id) {
  const ModelTable& t = g_graphics.models;
  return id >= 0 && id < t.length ? t.slots[id] : nullptr;
}

void Model_Destroy(int32_t id) {
  C3DModel* model = Model_Get(id);
  if (model == nullptr) return;
  delete model;
  g_graphics.models.slots[id] = nullptr;
}

void Model_Clear(int32_t id) {
  if (C3DModel* model = Model_Get(id)) model->Clear();
}

void Model_AddCommand(int32_t id, const ModelCommand& command) {
  if (C3DModel* model = Model_Get(id)) model->Add(command);
}

void Model_Draw(int32_t id, float x, float y, float z, double texture) {
  C3DModel* model = Model_Get(id);
  if (model == nullptr) return;
  // Bit 0 of the drawing colour is cleared, so colours that differ only in that bit share one
  // recording's tint.
  const uint32_t colour = g_graphics.primitives.drawColour & ~1u;
  GraphicsRecorder* r = model->first;
  while (r != nullptr && r->texture != texture) r = r->next;
  if (r != nullptr) {
    if (r->colourKey != colour) r->Recolour(colour);
  } else {
    r = new GraphicsRecorder;
    r->colourKey = colour;
    r->texture = texture;
    r->textureId = TextureIdOf(texture);
    r->previous = model->last;
    if (model->last != nullptr) model->last->next = r;
    else model->first = r;
    model->last = r;
    ++model->recordingCount;
    PrimitiveBuilder3D& builder = g_graphics.builder3D;
    // The builder's recorder is switched to the new recording for the replay and restored
    // afterwards, so whatever recorder was set before this call is set again before the recording
    // is drawn.
    GraphicsRecorder* const outer = builder.recorder;
    builder.recorder = r;
    bool tookColour = false;
    for (int32_t i = 0; i < model->commandCount; ++i) {
      Replay(model->commands[i], texture);
      tookColour = tookColour || TakesDrawingColour(model->commands[i].code);
    }
    builder.recorder = outer;
    // Key 0 marks a recording in which no vertex took the drawing colour.
    if (!tookColour) r->colourKey = 0;
  }
  r->Replay(x, y, z);
}

void Model_Save(int32_t id, const char* name) {
  const C3DModel* model = Model_Get(id);
  if (model == nullptr || name == nullptr) return;
  std::string text = std::to_string(kModelVersion) + "\r\n" + std::to_string(model->commandCount) + "\r\n";
  for (int32_t i = 0; i < model->commandCount; ++i) {
    const ModelCommand& c = model->commands[i];
    text += std::to_string(c.code);
    for (int32_t word = 0; word < 10; ++word) {
      // Integer words are written as the number they hold, through a double, so ParseCommand can
      // read them back.
      AppendNumber(&text, Model_WordIsInteger(c.code, word) ? static_cast<double>(c.words[word].i)
                                                            : static_cast<double>(c.words[word].f));
    }
    text += "\r\n";
  }
  LoadSave_WriteSaveFile(name, text.data(), static_cast<int>(text.size()));
}

int32_t Model_Load(int32_t id, const char* name) {
  if (name == nullptr) return 0;
  const bool inSaveArea = LoadSave_SaveFileExists(name);
  if (!inSaveArea && !LoadSave_GameFileExists(name)) {
    DebugConsole->Output("d3d_model_load - unable to find file %s\n", name);
    return 0;
  }
  C3DModel* model = Model_Get(id);
  // The answer depends only on the file being found. An invalid id still gives 1, and nothing is
  // read.
  if (model == nullptr) return 1;
  // The model is cleared before reading, so a failed read leaves it empty as well.
  model->Clear();
  int size = 0;
  char* text = static_cast<char*>(inSaveArea ? LoadSave_ReadSaveFile(name, &size) : LoadSave_ReadGameFile(name, &size));
  if (text == nullptr) return 1;
  int at = 0;
  std::string line;
  if (size > 0 && NextLine(text, size, &at, &line) && line == "100" && NextLine(text, size, &at, &line)) {
    // A count that does not parse, or is negative, adds nothing. Reading also stops when the text
    // runs out.
    const long count = std::strtol(line.c_str(), nullptr, 10);
    ModelCommand command;
    for (long i = 0; i < count && NextLine(text, size, &at, &line); ++i) {
      // A line that does not parse still uses up one of the `count` lines.
      if (ParseCommand(line, &command)) model->Add(command);
    }
  }
  MemoryManager::Free(text);
  return 1;
}

void Model_ReleaseBuffers() {
  const ModelTable& t = g_graphics.models;
  // Empty slots are skipped; every recording of every other model is visited.
  for (int32_t i = 0; i < t.length; ++i) {
    if (t.slots[i] == nullptr) continue;
    for (GraphicsRecorder* r = t.slots[i]->first; r != nullptr; r = r->next) r->ReleaseBuffers();
  }
}
