// 3-D models: recorded lists of the immediate 3-D drawing commands (graphics/Graphics_3DShapes.h),
// stored with their arguments so that a model is drawn many times, saved to a text file and
// loaded again.
//
// A model's first draw with a texture argument replays its commands into a new graphics recorder
// (graphics/GraphicsRecorder.h), which keeps the resulting triangles, lines and points in device
// vertex buffers; later draws with that argument reuse the recording, re-tinting it when the
// drawing colour changed. Commands appended after a draw reach that texture's recording only once
// the model is cleared or reloaded.
//
// Model table: g_graphics.models (graphics/Graphics_State.h) owns the models, each owns its
// commands and recordings. A model id is its slot; every operation with an id ignores ids outside
// the table and empty slots. Main thread only.
//
// Model text file, written with "\r\n" line ends and numbers in the C locale:
//   "100"                      the version
//   "<count>"                  the commands that follow
//   "<code>" + 10 x " %10.4f"  one line per command: the code, then its ten value words, integer
//                              words as the number they hold (a colour 255 as "  255.0000")
// Reading ends a line at CR, LF or NUL (the last line needs none) and skips empty lines. The
// count line is not trusted: the model holds the command lines actually read, at most `count`,
// and a line that does not start with a number is dropped.
#pragma once

#include <cstdint>

class GraphicsRecorder;

// Command codes, with their value words (unused words are 0; "i" words hold an int32, the others
// a float):
//   0 begin: kind             1 end                   2 vertex: x, y, z
//   3 + colour(i), alpha      4 + u, v                5 + u, v, colour(i), alpha
//   6 + nx, ny, nz            7 + nx, ny, nz, colour(i), alpha
//   8 + nx, ny, nz, u, v      9 + nx, ny, nz, u, v, colour(i), alpha
//   10 block, 14 wall, 15 floor: x1, y1, z1, x2, y2, z2, hrepeat, vrepeat
//   11 cylinder, 12 cone: the same, then closed(i, 1 or 0), steps(i)
//   13 ellipsoid: the same as the block, then steps(i)
enum ModelCode : int32_t {
  kModelBegin = 0,
  kModelEnd,
  kModelVertex,
  kModelVertexColour,
  kModelVertexTexture,
  kModelVertexTextureColour,
  kModelVertexNormal,
  kModelVertexNormalColour,
  kModelVertexNormalTexture,
  kModelVertexNormalTextureColour,
  kModelBlock,
  kModelCylinder,
  kModelCone,
  kModelEllipsoid,
  kModelWall,
  kModelFloor,
};

union ModelWord {
  float f;
  int32_t i;
};
inline ModelWord ModelReal(float f) {
  ModelWord w;
  w.f = f;
  return w;
}
inline ModelWord ModelInt(int32_t i) {
  ModelWord w;
  w.i = i;
  return w;
}

struct ModelCommand {
  int32_t code;
  ModelWord words[10];
};

// Whether value word `word` (0..9) of a command of `code` holds an integer.
bool Model_WordIsInteger(int32_t code, int32_t word);

class C3DModel {
 public:
  C3DModel() = default;
  ~C3DModel();  // frees the commands and the recordings
  C3DModel(const C3DModel&) = delete;
  C3DModel& operator=(const C3DModel&) = delete;

  // Appends a command; the array doubles (from 32) when full.
  void Add(const ModelCommand& command);
  // Forgets every command and recording.
  void Clear();
  // Frees every recording.
  void ClearRecordings();

  int32_t commandCount = 0;
  int32_t commandCapacity = 0;
  ModelCommand* commands = nullptr;  // memory-manager block
  GraphicsRecorder* first = nullptr;  // one recording per texture argument drawn with
  GraphicsRecorder* last = nullptr;
  int32_t recordingCount = 0;
};

struct ModelTable {
  C3DModel** slots = nullptr;  // memory-manager block; an empty slot is null
  int32_t length = 0;          // slots in use or emptied
  int32_t capacity = 0;        // grows by 16

  ModelTable() = default;
  ~ModelTable();
  ModelTable(const ModelTable&) = delete;
  ModelTable& operator=(const ModelTable&) = delete;
};

// A new empty model in the first empty slot, else at the end; its id.
int32_t Model_Create();
// Null for an id outside the table or an empty slot.
C3DModel* Model_Get(int32_t id);
void Model_Destroy(int32_t id);
void Model_Clear(int32_t id);
void Model_AddCommand(int32_t id, const ModelCommand& command);
// Draws the model at (x, y, z) with the texture argument (-1, a texture id or a page-entry
// handle): from its recording for that argument, made on the first such draw; a recording whose
// colour key differs from the drawing colour (bit 0 cleared) is re-tinted first. A recording in
// which no vertex took the drawing colour gets key 0.
void Model_Draw(int32_t id, float x, float y, float z, double texture);
// Writes the model file into the save area (missing directories made); nothing for an invalid
// id or a refused name.
void Model_Save(int32_t id, const char* name);
// Looks the name up in the save area, then in the game folder: 0 when neither has it (after
// "d3d_model_load - unable to find file %s\n" on the debug console), else 1. When found and the
// id is valid, the model is cleared and filled from the file; a version line other than "100"
// leaves it empty.
int32_t Model_Load(int32_t id, const char* name);
// Releases the device buffers of every recording (the device is going); they are built again
// at the next draw.
void Model_ReleaseBuffers();
