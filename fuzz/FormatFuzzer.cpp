// libFuzzer harness for the runtime's text and binary formats. The input's first byte chooses
// the format, the rest is the data:
//   0  a value record (ReadValueFromBuffer), written back when it reads
//   1  a saved variable list (CVariableList::Load), saved again
//   2  saved globals (LoadGlobalVariables), saved again
//   3  an INI text, parsed, looked up, changed and written back
//   4  a sequence of operations on a binary buffer of a chosen kind, size and alignment, through
//      the buffer's own operations and through the buffer built-ins (copies, fills, base64, the
//      rows a surface would take, copies out of a vertex buffer)
//   5  a sequence of operations on a memory stream
//   6  a container text: read into a stack, queue, list, priority queue and grid (legacy cells
//      when the next byte is odd) and into a map; each written back, reread, and the second
//      writing must equal the first
//   7  a saved game queued and applied to a live room (a current room with instances of two
//      objects and a stored room), then saved again
//   8  a JSON text: json_decode of it, json_encode of the tree, and the tree destroyed
//   9  the body of a secured map file behind a valid header: the map loaded, encoded, destroyed
//  10  a skeleton JSON text of exactly its length (no terminator): the tree walked with every
//      lookup, the error text read to its end, the tree released; then the text read as skeleton
//      data (attachments made without an atlas), posed, every animation played on two tracks
//      with mixing, and the bounds of the pose taken
//  11  an atlas text of exactly its length: pages (given a texture size from their names),
//      regions, and an attachment of every kind made from each region by the atlas loader
// Offsets, sizes, types and alignments are taken from the input unchanged, except the sizes
// that would make a buffer or stream grow or a wrap buffer repeat its bytes, which are kept
// below 1 MB (a big request is work a script asks for, not a fault).
#include <cstdio>
#include <cstring>
#include <vector>

#include "FuzzCommon.h"
#include "animation/Skeleton_Atlas.h"
#include "animation/Skeleton_Attachment.h"
#include "animation/Skeleton_Bounds.h"
#include "animation/Skeleton_Json.h"
#include "animation/Skeleton_Memory.h"
#include "animation/Skeleton_Pose.h"
#include "animation/Skeleton_Reader.h"
#include "animation/Skeleton_Tracks.h"
#include "support/IniFile.h"
#include "buffer/Buffer_Standard.h"
#include "code/Code_Function.h"
#include "code/VM_State.h"
#include "function/Function_Buffer.h"
#include "graphics/Buffer_Vertex.h"
#include "object/Object_Main.h"
#include "room/Room_Class.h"
#include "room/Room_Run.h"
#include "room/Room_SaveGame.h"
#include "room/Room_State.h"
#include "support/CStream.h"
#include "support/JsonConv.h"
#include "support/SecureSave.h"
#include "support/Support_Data_Structures.h"
#include "variable/ScriptValue.h"
#include "variable/Variable_Main.h"
#include "variable/Variable_Names.h"
#include "variable/Variable_State.h"

namespace {

constexpr char kFuzzMachineId[] = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

// A size that may make a buffer grow: its low 20 bits, with its sign.
int GrowSize(int32_t v) { return v < 0 ? -static_cast<int>(static_cast<uint32_t>(-static_cast<int64_t>(v)) & 0xFFFFF) : (v & 0xFFFFF); }

// What IBuffer's writes take: the 8-byte payload of a value, a real or a text pointer by type.
struct Payload {
  union {
    double real;
    const char* text;
  };
};

Payload MakePayload(fuzz::Input& in, int type, std::string& text) {
  Payload p{};
  if (type == BUFFER_STRING || type == BUFFER_TEXT) {
    text = in.Bytes(in.Byte());
    p.text = text.c_str();
  } else {
    p.real = in.Real();
  }
  return p;
}

void ValueRecord(const std::string& data) {
  Buffer_Standard buffer(static_cast<int>(data.size()), BUFFER_FIXED, 1);
  if (!data.empty()) std::memcpy(buffer.GetData(), data.data(), data.size());
  ScriptValue value;
  SetReal(&value, 0.0);
  if (ReadValueFromBuffer(&value, &buffer)) {
    Buffer_Standard out(0, BUFFER_GROW, 1);
    WriteValueToBuffer(&value, &out);
  }
  ReleaseValue(&value);
}

void VariableList(const std::string& data, bool globals) {
  Buffer_Standard buffer(static_cast<int>(data.size()), BUFFER_FIXED, 1);
  if (!data.empty()) std::memcpy(buffer.GetData(), data.data(), data.size());
  Buffer_Standard out(0, BUFFER_GROW, 1);
  if (globals) {
    if (LoadGlobalVariables(&buffer)) SaveGlobalVariables(&out);
  } else {
    CVariableList list;
    if (list.Load(&buffer)) list.Save(&out);
  }
}

// The world a saved game is applied to: room slot 0 current, with an instance of each of the two
// objects, and slot 1 a stored room holding one more.
void MakeLiveRoom() {
  Room_RunReset();
  Room_SetLastInstanceId(100000);
  g_room.run.rooms.SetCount(2);
  CRoom* current = new CRoom();
  g_room.run.rooms[0] = current;
  g_room.run.currentIndex = 0;
  g_room.run.current = current;
  current->AddInstance(1, 2, 0);
  current->AddInstance(3, 4, 1)->i_deactivated = 1;
  current->UpdateDeactivated();
  CRoom* stored = new CRoom();
  stored->m_Active.Insert(new CInstance(5, 6, 100009, 0, false));
  g_room.run.rooms[1] = stored;
}

// The buffers of a saved-game run, deleted when it ends, a fatal exit included.
struct SaveBuffers {
  int in = -1, out = -1;
  ~SaveBuffers() {
    DeleteBuffer(in);
    DeleteBuffer(out);
    g_room.savedGame = SavedGameQueue{};
    Room_RunReset();
  }
};

void SavedGame(const std::string& data) {
  MakeLiveRoom();
  SaveBuffers buffers;
  const int size = static_cast<int>(data.size());
  buffers.in = CreateBuffer(size, BUFFER_GROW, 1);
  GetBuffer(buffers.in)->LoadFromMemory(data.data(), size, 0, size, 0);
  if (!QueueLoadGameFromBuffer(buffers.in)) __builtin_trap();
  ApplyQueuedGameLoad();
  buffers.out = CreateBuffer(0, BUFFER_GROW, 1);
  SaveGameToBuffer(buffers.out);
}

void Ini(const std::string& data) {
  IniFile ini;
  ini.LoadFromString(data.c_str());
  ini.ReadString("a", "b", "");
  ini.ReadInt("section", "key", 7);
  ini.WriteString("new", "key", "value");
  ini.DeleteKey("a", "b");
  ini.DeleteSection("section");
  MemoryManager::Free(ini.WriteToString());
}

// Calls a built-in as compiled code calls it (the values are released afterwards); answers its
// result when it is a real, else -1.
double CallBuiltin(const char* name, std::initializer_list<ScriptValue> args) {
  int32_t number = -1;
  if (!FindFunctionIndex(name, &number)) {
    RegisterBufferFunctions();
    if (!FindFunctionIndex(name, &number)) __builtin_trap();
  }
  std::vector<ScriptValue> values(args);
  ScriptValue result{};
  g_VM.CurrentBuiltinName = g_VM.functions[number].name;
  g_VM.functions[number].func(&result, nullptr, nullptr, static_cast<int32_t>(values.size()), values.data());
  const double answer = result.Kind() == VALUE_REAL ? result.real : -1;
  ReleaseValue(&result);
  for (ScriptValue& v : values) ReleaseValue(&v);
  return answer;
}

ScriptValue Text(const std::string& text) {
  ScriptValue v{};
  SetString(&v, text.c_str());
  return v;
}

// The two buffers of a run, in the buffer table so that the built-ins reach them, and a vertex
// buffer; all go when the run ends, a fatal exit included.
struct TableBuffers {
  int a = -1, b = -1, vertices = -1;
  VertexFormat format{1 << 24, 4};
  ~TableBuffers() {
    DeleteBuffer(a);
    DeleteBuffer(b);
    VertexBuffer_Delete(vertices);
  }
};

// The rows a surface would take: when they are said to fit, every one lies inside the buffer.
void SurfaceRows(fuzz::Input& in, const IBuffer& buffer) {
  const int32_t width = in.Int() % 4097, height = in.Int() % 4097, offset = in.Int(), padding = in.Int();
  if (!Buffer_SurfaceRowsFit(width, height, offset, padding, buffer.m_Size)) return;
  const int64_t rowBytes = 4 * static_cast<int64_t>(width);
  for (int64_t r = 0; r < height; ++r) {
    const int64_t start = offset + r * (rowBytes + padding);
    if (start < 0 || start + rowBytes > buffer.m_Size) __builtin_trap();
  }
}

// The built-ins' regions between the two table buffers, and from the vertex buffer.
void BuiltinRegion(fuzz::Input& in, int op, const TableBuffers& t) {
  const double first = (in.Byte() & 1) ? t.a : t.b, second = first == t.a ? t.b : t.a;
  switch (op) {
    case 0:
      CallBuiltin("buffer_copy", {RealValue(first), RealValue(in.Int()), RealValue(GrowSize(in.Int())),
                                  RealValue(second), RealValue(GrowSize(in.Int()))});
      break;
    case 1:
      CallBuiltin("buffer_fill", {RealValue(first), RealValue(GrowSize(in.Int())), RealValue(in.Byte() % 16),
                                  RealValue(in.Real()), RealValue(GrowSize(in.Int()))});
      break;
    case 2: {
      CallBuiltin("buffer_base64_encode", {RealValue(first), RealValue(in.Int()), RealValue(GrowSize(in.Int()))});
      const std::string text = in.Bytes(in.Byte());
      CallBuiltin("buffer_base64_decode_ext", {RealValue(second), Text(text), RealValue(GrowSize(in.Int()))});
      break;
    }
    case 3:
      SurfaceRows(in, *GetBuffer(static_cast<int>(first)));
      break;
    case 4:
      CallBuiltin("buffer_copy_from_vertex_buffer", {RealValue(t.vertices), RealValue(in.Int()), RealValue(in.Int()),
                                                     RealValue(first), RealValue(GrowSize(in.Int()))});
      break;
    default: {
      const double made = CallBuiltin("buffer_create_from_vertex_buffer_ext",
                                      {RealValue(t.vertices), RealValue(in.Byte() % 5), RealValue(in.Int() % 1100),
                                       RealValue(in.Int()), RealValue(in.Int())});
      if (made >= 0) DeleteBuffer(static_cast<int>(made));
      break;
    }
  }
}

void BufferOps(fuzz::Input& in) {
  const int kind = in.Byte() % 5;
  const int size = GrowSize(in.Int());
  const int alignment = in.Int();
  TableBuffers table;
  table.a = AddBufferToTable(new Buffer_Standard(size, kind, alignment));
  table.b = AddBufferToTable(new Buffer_Standard(GrowSize(in.Int()), in.Byte() % 5, in.Int()));
  IBuffer& buffer = *GetBuffer(table.a);
  IBuffer& other = *GetBuffer(table.b);
  // A vertex buffer of 1 KB in a format of 1 to 64 bytes a vertex, with up to 255 vertices said
  // to be in it (more than the bytes hold, at times).
  table.vertices = VertexBuffer_Create(1024);
  VertexBuffer* vb = VertexBuffer_Get(table.vertices);
  table.format.stride = 1 + in.Byte() % 64;
  vb->format = &table.format;
  vb->vertexCount = in.Byte();
  for (int i = 0; i < 1024; ++i) vb->data[i] = static_cast<uint8_t>(i);
  ScriptValue value;
  SetReal(&value, 0.0);
  for (int step = 0; step < 256 && !in.Empty(); ++step) {
    std::string text;
    const int op = in.Byte() % 22;
    if (op >= 16) {
      BuiltinRegion(in, op - 16, table);
      continue;
    }
    switch (op) {
      case 0: {
        const int type = in.Byte() % 16;
        const Payload p = MakePayload(in, type, text);
        buffer.Write(type, &p);
        break;
      }
      case 1:
        buffer.Read(in.Byte() % 16, &value);
        break;
      case 2: {
        const int base = in.Byte() % 4;
        buffer.Seek(base, GrowSize(in.Int()));  // a write past the end grows a grow buffer
        break;
      }
      case 3: {
        const int offset = in.Int();
        buffer.Peek(offset, in.Byte() % 16, &value);
        break;
      }
      case 4: {
        const int offset = in.Int();
        const int type = in.Byte() % 16;
        const Payload p = MakePayload(in, type, text);
        buffer.Poke(offset, type, &p);
        break;
      }
      case 5:
        buffer.Resize(GrowSize(in.Int()));
        break;
      case 6: {
        const int src = in.Int(), count = GrowSize(in.Int()), dest = GrowSize(in.Int());
        if (in.Byte() & 1) {
          buffer.Copy(src, count, &other, dest);
        } else {
          other.Copy(src, count, &buffer, dest);
        }
        break;
      }
      case 7: {
        const int offset = GrowSize(in.Int()), count = GrowSize(in.Int());
        const int type = in.Byte() % 16;
        const Payload p = MakePayload(in, type, text);
        buffer.Fill(offset, count, type, &p, in.Int(), (in.Byte() & 1) != 0);
        break;
      }
      case 8: {
        const int offset = in.Int(), count = GrowSize(in.Int());  // a wrap buffer repeats itself
        buffer.Base64Encode(&value, offset, count);
        break;
      }
      case 9: {
        text = in.Bytes(in.Byte());
        const int offset = GrowSize(in.Int()), count = in.Int();
        buffer.Base64Decode(text.c_str(), offset, count);
        break;
      }
      case 10: {
        const int offset = in.Int(), count = GrowSize(in.Int());  // a wrap buffer repeats itself
        if (in.Byte() & 1) {
          buffer.Md5(&value, offset, count);
        } else {
          buffer.Sha1(&value, offset, count);
        }
        break;
      }
      case 11: {
        text = in.Bytes(in.Byte());
        const int src = in.Int(), count = GrowSize(in.Int()), dest = GrowSize(in.Int());
        buffer.LoadFromMemory(text.data(), static_cast<int>(text.size()), src, count, dest);
        break;
      }
      case 12: {
        uint8_t* region = nullptr;
        int length = 0;
        const int offset = in.Int(), count = GrowSize(in.Int());  // a wrap buffer repeats itself
        buffer.ExtractRegion(&region, &length, offset, count, (in.Byte() & 1) != 0);
        MemoryManager::Free(region);
        break;
      }
      case 13: {
        text = in.Bytes(in.Byte());
        const int each = in.Byte() % 9;
        buffer.WriteBytes(text.data(), each, each == 0 ? 0 : static_cast<int>(text.size()) / each);
        break;
      }
      case 14: {
        std::vector<uint8_t> target(4096);
        const int each = in.Byte() % 9;
        buffer.ReadBytes(target.data(), each, each == 0 ? 0 : static_cast<int>(target.size()) / each);
        break;
      }
      default:
        text = in.Bytes(in.Byte());
        buffer.WriteString(text.c_str());
        MemoryManager::Free(buffer.ReadString());
        break;
    }
  }
  ReleaseValue(&value);
}

void StreamOps(fuzz::Input& in) {
  CStream stream(GrowSize(in.Int()));
  CStream other(0);
  // A write at the end doubles a stream, so a run of them is stopped once the streams pass 1 MB.
  for (int step = 0; step < 256 && !in.Empty() && stream.GetSize() < (1 << 20) && other.GetSize() < (1 << 20);
       ++step) {
    std::string text;
    switch (in.Byte() % 12) {
      case 0: {
        const int32_t offset = GrowSize(in.Int());  // a write past the end grows the stream
        stream.Seek(offset, in.Byte() % 4);
        break;
      }
      case 1: {
        std::vector<uint8_t> target(4096);
        stream.ReadBuffer(target.data(), in.Int() % 4097);
        break;
      }
      case 2:
        text = in.Bytes(in.Byte());
        stream.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
        break;
      case 3:
        stream.ReadInteger();
        stream.ReadReal();
        stream.ReadBoolean();
        break;
      case 4:
        stream.WriteInteger(in.Int());
        stream.WriteReal(in.Real());
        stream.WriteBoolean(in.Byte() & 1);
        break;
      case 5:
        MemoryManager::Free(stream.ReadStringNew());
        break;
      case 6:
        text = in.Bytes(in.Byte());
        stream.WriteString(text.c_str());
        break;
      case 7:
        MemoryManager::Free(stream.WriteHexNew());
        break;
      case 8:
        text = in.Bytes(in.Byte());
        stream.ReadHex(text.c_str());
        break;
      case 9: {
        // A window lives only while its source keeps its bytes, so it is read and dropped at once.
        const bool borrow = (in.Byte() & 1) != 0;
        CStream window(0);
        CStream& target = borrow ? window : other;
        target.CopyFrom(&stream, GrowSize(in.Int()), borrow);
        MemoryManager::Free(target.WriteHexNew());
        target.ReadInteger();
        break;
      }
      case 10:
        delete stream.ReadStream();
        break;
      default:
        stream.SetPosition(GrowSize(in.Int()));
        break;
    }
  }
}

// Reads a text into a container, writes it, reads that into a fresh one and writes it again: the
// two writings must be the same text.
template <typename T, bool (*Read)(T*, const char*, bool), char* (*Write)(const T*), typename... A>
void RoundTrip(const std::string& text, bool legacy, A... make) {
  T first(make...);
  if (!Read(&first, text.c_str(), legacy)) return;
  char* written = Write(&first);
  T second(make...);
  Read(&second, written, false);
  char* again = Write(&second);
  if (std::strcmp(written, again) != 0) __builtin_trap();
  MemoryManager::Free(written);
  MemoryManager::Free(again);
}

bool ReadMap(CDS_Map* map, const char* text, bool) { return map->ReadText(text); }
char* WriteMap(const CDS_Map* map) { return map->WriteText(); }

void ContainerText(fuzz::Input& in) {
  const bool legacy = (in.Byte() & 1) != 0;
  const std::string text = in.Rest();  // stops at a NUL byte, as a script's text would
  RoundTrip<CDS_Stack, DsStack_ReadText, DsStack_WriteText>(text, legacy);
  RoundTrip<CDS_Queue, DsQueue_ReadText, DsQueue_WriteText>(text, legacy);
  RoundTrip<CDS_List, DsList_ReadText, DsList_WriteText>(text, legacy);
  RoundTrip<CDS_Priority, DsPriority_ReadText, DsPriority_WriteText>(text, legacy);
  RoundTrip<CDS_Grid, DsGrid_ReadText, DsGrid_WriteText>(text, legacy, 0, 0);
  RoundTrip<CDS_Map, ReadMap, WriteMap>(text, legacy);
}

// A decoded tree encoded as JSON, then destroyed with everything it marks.
void EncodeAndDestroy(int32_t index) {
  if (index < 0) return;
  std::string text;
  JsonConv_EncodeDsMap(index, &text);
  DsMap_Destroy(index);
}

void JsonText(const std::string& text) { EncodeAndDestroy(JsonConv_Decode(text.c_str())); }

void SecuredBody(const std::string& body) {
  const std::string file = SecureSaveHeader(kFuzzMachineId) + body;
  EncodeAndDestroy(SecureSave_Decode(file.data(), static_cast<int64_t>(file.size()), kFuzzMachineId));
}

// Visits every node below `node` with the lookups the skeleton reader makes.
void WalkSkeletonJson(Json* node, int depth) {
  for (Json* c = node; c != nullptr; c = c->next) {
    volatile float f = Json_GetFloat(node, c->name, 1.0f);
    volatile int32_t i = Json_GetInt(c, "x", 0);
    const char* text = Json_GetString(c, "name", nullptr);
    if (text != nullptr) (void)std::strlen(text);
    (void)f;
    (void)i;
    if (depth < 64) WalkSkeletonJson(c->child, depth + 1);
  }
}

// Makes every attachment kind without an atlas region.
Attachment* CreateWithoutRegion(AttachmentLoader*, Skin*, int32_t kind, const char* name, const char*) {
  switch (kind) {
    case kAttachmentRegion: return reinterpret_cast<Attachment*>(RegionAttachment_Create(name));
    case kAttachmentBoundingBox: return reinterpret_cast<Attachment*>(BoundingBoxAttachment_Create(name));
    case kAttachmentMesh: return reinterpret_cast<Attachment*>(MeshAttachment_Create(name));
    default: return reinterpret_cast<Attachment*>(SkinnedMeshAttachment_Create(name));
  }
}
void DisposeNothing(AttachmentLoader*) {}
constexpr AttachmentLoaderFunctions kLoaderWithoutRegions{CreateWithoutRegion, DisposeNothing};

// The text read as skeleton data; when it reads: every skin's attachments shown, every animation
// set on track 0 and queued on track 1 with mixes between them, and a few frames played, posed
// and bounded.
void PlaySkeleton(const std::vector<char>& bytes) {
  AttachmentLoader loader{nullptr, nullptr, &kLoaderWithoutRegions};
  SkeletonJson* reader = SkeletonJson_CreateWithLoader(&loader);
  SkeletonData* data = ReadSkeletonData(reader, bytes.data(), bytes.size());
  Skeleton* skeleton = data != nullptr ? Skeleton_Create(data) : nullptr;
  if (skeleton != nullptr) {
    AnimationStateData* mixes = AnimationStateData_Create(data);
    AnimationState* state = AnimationState_Create(mixes);
    SkeletonBounds* bounds = SkeletonBounds_Create();
    for (int32_t k = 0; k < data->skinsCount; ++k) Skeleton_SetSkin(skeleton, data->skins[k]);
    for (int32_t a = 0; a < data->animationsCount; ++a) {
      AnimationStateData_SetMix(mixes, data->animations[a], data->animations[(a + 1) % data->animationsCount], 0.3f);
      AnimationState_SetAnimation(state, 0, data->animations[a], a & 1);
      AnimationState_AddAnimation(state, 1, data->animations[a], 0, 0);
      for (int step = 0; step < 3; ++step) {
        AnimationState_Update(state, 0.25f);
        AnimationState_Apply(state, skeleton);
        Skeleton_UpdateWorldTransform(skeleton);
        SkeletonBounds_Update(bounds, skeleton, 1);
        (void)SkeletonBounds_ContainsPoint(bounds, 1, 1);
        (void)SkeletonBounds_IntersectsSegment(bounds, -5, -5, 5, 5);
      }
    }
    SkeletonBounds_Dispose(bounds);
    AnimationState_Dispose(state);
    AnimationStateData_Dispose(mixes);
  }
  Skeleton_Dispose(skeleton);
  SkeletonData_Dispose(data);
  SkeletonJson_Dispose(reader);
  Skel_Free(loader.error1);
  Skel_Free(loader.error2);
}

void SkeletonJsonText(const std::string& text) {
  // A block of exactly the text's length, so a read past it is caught.
  std::vector<char> bytes(text.begin(), text.end());
  Json* root = Json_Create(bytes.data(), bytes.size());
  if (root == nullptr) {
    const char* error = Json_GetError();
    volatile char sink = 0;
    for (size_t k = 0; error != nullptr && k < Json_GetErrorLength(); ++k) sink = static_cast<char>(sink ^ error[k]);
    return;
  }
  WalkSkeletonJson(root, 0);
  Json_Dispose(root);
  PlaySkeleton(bytes);
}

void AtlasText(const std::string& text) {
  std::vector<char> bytes(text.begin(), text.end());
  // Page sizes from the page names: some pages have no size.
  Atlas_SetTextureCallbacks(
      [](AtlasPage* page, const char*) {
        const size_t n = std::strlen(page->name);
        page->width = static_cast<int32_t>(n % 3) * 64;
        page->height = static_cast<int32_t>(n % 5) * 32;
      },
      nullptr);
  Atlas* atlas = ParseAtlas(bytes.data(), bytes.size(), "folder", 0);
  if (atlas != nullptr) {
    AtlasAttachmentLoader* loader = AtlasAttachmentLoader_Create(atlas);
    for (AtlasRegion* region = atlas->regions; region != nullptr; region = region->next) {
      for (int32_t kind = 0; kind < 5; ++kind) {
        Attachment* a = AttachmentLoader_NewAttachment(&loader->super, nullptr, kind, region->name, region->name);
        if (a != nullptr && a->kind == kAttachmentRegion) {
          RegionAttachment* r = reinterpret_cast<RegionAttachment*>(a);
          r->width = r->height = 32;
          RegionAttachment_UpdateOffset(r);
        }
        Attachment_Dispose(a);
      }
    }
    AttachmentLoader_Dispose(&loader->super);
  }
  Atlas_Dispose(atlas);
  Atlas_SetTextureCallbacks(nullptr, nullptr);
}

// ---- Seeds ----

void WriteSeed(const std::string& dir, const std::string& name, uint8_t format, const void* data, size_t size) {
  const std::string path = dir + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(&format, 1, 1, f);
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

void WriteSeed(const std::string& dir, const std::string& name, uint8_t format, const IBuffer& buffer) {
  WriteSeed(dir, name, format, buffer.GetData(), static_cast<size_t>(buffer.GetUsedSize()));
}

void WriteSeed(const std::string& dir, const std::string& name, uint8_t format, const std::string& bytes) {
  WriteSeed(dir, name, format, bytes.data(), bytes.size());
}

// A little-endian word, for the operation sequences.
std::string Word(int32_t v) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &v, 4);
  return s;
}

std::string RealBytes(double d) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &d, 8);
  return s;
}

// Writes the seed corpus with the runtime's own writers: values of every kind, variable lists
// with arrays, globals, INI texts as the tests use them, and operation sequences over each
// buffer kind and over a stream.
void WriteSeeds(const std::string& dir) {
  ScriptValue values[4];
  SetReal(&values[0], 2.5);
  SetString(&values[1], "text with \xC3\xA9");
  SetUndefined(&values[2]);
  SetReal(&values[3], 0.0);
  values[3].kind = VALUE_INT64;
  values[3].i64 = -1234567890123ll;
  for (int i = 0; i < 4; ++i) {
    Buffer_Standard b(0, BUFFER_GROW, 1);
    WriteValueToBuffer(&values[i], &b);
    WriteSeed(dir, "value-" + std::to_string(i), 0, b);
  }

  CVariableList list;
  const int32_t score = FindOrAddUserVariable("score"), name = FindOrAddUserVariable("name");
  list.Set(score, kWholeValueIndex, &values[0]);
  list.Set(name, kWholeValueIndex, &values[1]);
  list.Set(FindOrAddUserVariable("a"), 1 * 32000 + 2, &values[0]);  // a two-row array
  list.Set(FindOrAddUserVariable("a"), 0, &values[1]);
  {
    Buffer_Standard b(0, BUFFER_GROW, 1);
    list.Save(&b);
    WriteSeed(dir, "variables", 1, b);
    Buffer_Standard v(0, BUFFER_GROW, 1);
    CVariableList* array = &list;
    ScriptValue whole;
    SetReal(&whole, 0.0);
    array->Get(FindOrAddUserVariable("a"), kWholeValueIndex, &whole);
    WriteValueToBuffer(&whole, &v);
    WriteSeed(dir, "value-array", 0, v);
    ReleaseValue(&whole);
  }
  SetGlobalVariable(score, kWholeValueIndex, &values[0]);
  SetGlobalVariable(name, kWholeValueIndex, &values[1]);
  {
    Buffer_Standard b(0, BUFFER_GROW, 1);
    SaveGlobalVariables(&b);
    WriteSeed(dir, "globals", 2, b);
  }
  for (ScriptValue& v : values) ReleaseValue(&v);

  {
    MakeLiveRoom();
    // A short declared-globals table keeps the seed well inside the harness's input length.
    g_variable.declaredGlobals.SetLength(8);
    Buffer_Standard b(0, BUFFER_GROW, 1);
    SaveGame_Write(&b);
    WriteSeed(dir, "saved-game", 7, b);
    Room_RunReset();
  }

  const char* inis[] = {
      "[a]\r\nb=1\r\n",
      "; comment\n[section]\nkey = \"quoted value\" ; tail\nother='x'\n\n[a]\nb=two words\n",
      "key=before any section\n[ spaced ]\n = empty name\n[unterminated\nk=v",
  };
  for (size_t i = 0; i < sizeof(inis) / sizeof(inis[0]); ++i) WriteSeed(dir, "ini-" + std::to_string(i), 3, std::string(inis[i]));

  for (uint8_t kind = 0; kind < 5; ++kind) {
    std::string ops;
    ops += static_cast<char>(kind);
    ops += Word(16) + Word(4) + Word(8) + static_cast<char>(1) + Word(1);
    ops += std::string(1, 0) + static_cast<char>(BUFFER_S32) + RealBytes(-5);  // write
    ops += std::string(1, 0) + static_cast<char>(BUFFER_STRING) + static_cast<char>(3) + "abc";
    ops += std::string(1, 2) + static_cast<char>(0) + Word(0);                // seek to the start
    ops += std::string(1, 1) + static_cast<char>(BUFFER_S32);                 // read
    ops += std::string(1, 3) + Word(-3) + static_cast<char>(BUFFER_F64);      // peek before it
    ops += std::string(1, 4) + Word(14) + static_cast<char>(BUFFER_U16) + RealBytes(70000);
    ops += std::string(1, 5) + Word(64);                                      // resize
    ops += std::string(1, 6) + Word(2) + Word(100) + Word(-7) + static_cast<char>(1);
    ops += std::string(1, 7) + Word(3) + Word(40) + static_cast<char>(BUFFER_U8) + RealBytes(9) + Word(3) + '\1';
    ops += std::string(1, 8) + Word(0) + Word(-1);
    ops += std::string(1, 9) + static_cast<char>(4) + "QUJD" + Word(5) + Word(3);
    ops += std::string(1, 10) + Word(1) + Word(1 << 30) + '\0';
    ops += std::string(1, 12) + Word(-20) + Word(30) + '\1';
    WriteSeed(dir, "buffer-kind" + std::to_string(kind), 4, ops);
  }
  std::string stream = Word(8);
  stream += std::string(1, 4) + Word(42) + RealBytes(1.5) + '\1';
  stream += std::string(1, 6) + static_cast<char>(5) + "hello";
  stream += std::string(1, 0) + Word(0) + '\0';
  stream += std::string(1, 3) + std::string(1, 5) + std::string(1, 7);
  stream += std::string(1, 8) + static_cast<char>(8) + "0A0B0C0D";
  stream += std::string(1, 9) + Word(3) + '\0';
  stream += std::string(1, 10);
  WriteSeed(dir, "stream", 5, stream);

  // Container texts as the writers make them, each read in the current form and as legacy cells.
  std::vector<std::string> texts;
  auto keep = [&](char* text) {
    texts.emplace_back(text != nullptr ? text : "");
    MemoryManager::Free(text);
  };
  ScriptValue one = RealValue(1), half = RealValue(0.5), hi{}, array{}, marked = RealValue(0);
  SetString(&hi, "hi");
  SetValueElement(&array, &one, 0);
  SetValueElement(&array, &hi, 32000 + 1);
  marked.kind = 0x80000000u;
  {
    CDS_List list, empty, nested, owning;
    list.Add(&one);
    nested.Add(&array);
    owning.Add(&marked);
    keep(DsList_WriteText(&list));
    keep(DsList_WriteText(&empty));
    keep(DsList_WriteText(&nested));
    keep(DsList_WriteText(&owning));
    owning.RemoveAll();
  }
  {
    CDS_Stack stack;
    stack.Push(&hi);
    stack.Push(&half);
    keep(DsStack_WriteText(&stack));
    CDS_Queue queue;
    for (const ScriptValue* v : {&one, &hi, &half}) queue.Enqueue(v);
    queue.Dequeue();
    keep(DsQueue_WriteText(&queue));
    CDS_Priority priority;
    priority.Add(&hi, &one);
    priority.Add(&array, &half);
    keep(DsPriority_WriteText(&priority));
    CDS_Grid grid(2, 2);
    grid.SetCell(0, 0, &hi);
    grid.SetCell(1, 1, &half);
    keep(DsGrid_WriteText(&grid));
    CDS_Map map;
    map.Add(&hi, &one);
    map.Add(&one, &hi);
    map.Add(&half, &array);
    keep(map.WriteText());
  }
  for (ScriptValue* v : {&hi, &array}) ReleaseValue(v);
  WriteSeed(dir, "json-object", 8, std::string(R"({"a":1,"b":[1,2.5,"x",{"c":null},true],"d":{"e":[[]]}})"));
  WriteSeed(dir, "json-array", 8, std::string("[1,null,\"s\"]"));
  WriteSeed(dir, "json-words", 8, std::string("plain words"));
  WriteSeed(dir, "skeleton-json", 10,
            std::string(R"({"skeleton":{"hash":"h2"},"bones":[{"name":"root"},{"name":"a","parent":"root","x":1.5e1}],)"
                        R"("skins":{"default":{"s":{"r":{"width":"\u00e9\ud83d\ude00"}}}}} trailing)"));
  WriteSeed(dir, "skeleton-animated", 10,
            std::string(R"({"bones":[{"name":"root"},{"name":"a","parent":"root","length":5}],)"
                        R"("ik":[{"name":"k","bones":["a"],"target":"root"}],)"
                        R"("slots":[{"name":"s","bone":"a","attachment":"box"},{"name":"t","bone":"root"}],)"
                        R"("skins":{"default":{"s":{"box":{"type":"boundingbox","vertices":[0,0,9,0,9,9]},)"
                        R"("m":{"type":"mesh","vertices":[0,0,1,0,0,1],"uvs":[0,0,1,0,0,1],"triangles":[0,1,2]}},)"
                        R"("t":{"w":{"type":"skinnedmesh","uvs":[0,0],"vertices":[1,1,2,3,1],"triangles":[0,0,0]}}}},)"
                        R"("events":{"e":{"int":1}},"animations":{"go":{)"
                        R"("bones":{"a":{"rotate":[{"time":0,"angle":350,"curve":[0.2,0,0.8,1]},{"time":1,"angle":10}],)"
                        R"("translate":[{"time":0.5,"x":2,"curve":"stepped"},{"time":1}],"scale":[{"time":0,"x":2}]}},)"
                        R"("slots":{"s":{"color":[{"time":0,"color":"ff0000ff"}],"attachment":[{"time":0.5,"name":"m"}]}},)"
                        R"("ik":{"k":[{"time":0,"mix":0.5}]},"ffd":{"default":{"s":{"m":[{"time":0,"offset":1,"vertices":[1,2]}]},)"
                        R"("t":{"w":[{"time":0,"vertices":[1,1]}]}}},)"
                        R"("draworder":[{"time":0.2,"offsets":[{"slot":"s","offset":1}]}],"events":[{"time":0.1,"name":"e"}]}}})"));
  WriteSeed(dir, "atlas", 11,
            std::string("\nhero.png\nsize: 64, 64\nformat: RGBA8888\nfilter: Linear,MipMap\nrepeat: xy\n"
                        "head\n  rotate: true\n  xy: 2, 4\n  size: 10, 20\n  split: 1, 2, 3, 4\n  pad: 0, 0, 0, 0\n"
                        "  orig: 12, 22\n  offset: 1, 1\n  index: -1\n\ntwo.png\nformat: Alpha\nfilter: Nearest,Nearest\n"
                        "repeat: none\nbody\nrotate: false\nxy: 0, 0\nsize: 1, 1\norig: 1, 1\noffset: 0, 0\nindex: 0"));
  // The body of a secured file: base64 of {"k":[1,{"m":"v"}]} and its terminator.
  WriteSeed(dir, "secured-body", 9, std::string("eyJrIjpbMSx7Im0iOiJ2In1dfQA="));
  for (size_t i = 0; i < texts.size(); ++i) {
    for (char legacy : {'\0', '\1'}) {
      WriteSeed(dir, "container-" + std::to_string(i) + (legacy ? "-legacy" : ""), 6, std::string(1, legacy) + texts[i]);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Setup();
  InitGlobalVariables();
  // Names the saved lists may use.
  for (const char* name : {"score", "hp", "name", "a", "b"}) FindOrAddUserVariable(name);
  // Two objects for the instances of saved games.
  Object_Add();
  Object_Add();
  // With FUZZ_WRITE_SEEDS=folder the harness writes its seed corpus there and ends.
  if (const char* dir = getenv("FUZZ_WRITE_SEEDS")) {
    WriteSeeds(dir);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const uint8_t format = in.Byte();
  try {
    switch (format % 12) {
      case 0: ValueRecord(in.Rest()); break;
      case 1: VariableList(in.Rest(), false); break;
      case 2: VariableList(in.Rest(), true); break;
      case 3: Ini(in.Rest()); break;
      case 4: BufferOps(in); break;
      case 5: StreamOps(in); break;
      case 6: ContainerText(in); break;
      case 7: SavedGame(in.Rest()); break;
      case 8: JsonText(in.Rest()); break;
      case 9: SecuredBody(in.Rest()); break;
      case 10: SkeletonJsonText(in.Rest()); break;
      default: AtlasText(in.Rest()); break;
    }
  } catch (const fuzz::FatalExit&) {
  }
  return 0;
}
