// The four attachment kinds a skin holds and the geometry they compute: texture coordinates,
// the corner offsets of region attachments, and world vertices (room coordinates: the
// skeleton's position is added) of every kind from the pose of Skeleton_Pose.h.
//
// Every kind starts with the common head (Attachment), so a pointer to a kind's record is a
// pointer to its head. Runtime records (Skeleton_Memory.h); the atlas region an attachment is
// made from is borrowed, so the atlas must outlive it. Main thread only.
#pragma once

#include <cstdint>

struct AtlasRegion;
struct Attachment;
struct Bone;
struct Slot;

enum AttachmentKind : int32_t {
  kAttachmentRegion = 0,       // "region"
  kAttachmentBoundingBox = 1,  // "boundingbox"
  kAttachmentMesh = 2,         // "mesh"
  kAttachmentSkinnedMesh = 3,  // "skinnedmesh"
};

struct AttachmentFunctions {
  void (*dispose)(Attachment* attachment);  // the kind's release of the whole record
};

struct Attachment {
  char* name;  // owned
  int32_t kind;
  const AttachmentFunctions* functions;
};

// A textured quad.
struct RegionAttachment {
  Attachment super;
  char* path;  // owned, or null: the atlas region it was made from
  float x, y;  // offset from the bone
  float scaleX, scaleY;  // 1 when created
  float rotation;        // degrees
  float width, height;   // size in bone space
  float r, g, b, a;      // 1 when created; kept, not used by drawing
  AtlasRegion* region;   // borrowed; its page gives the texture
  // The packed image inside its orig rectangle: offset from the left and bottom edges, packed
  // size, orig size.
  int32_t regionOffsetX, regionOffsetY;
  int32_t regionWidth, regionHeight;
  int32_t regionOriginalWidth, regionOriginalHeight;
  float offset[8];  // corners 1 to 4 as x, y pairs in bone space
  float uvs[8];     // texture coordinates of corners 1 to 4
};

// A deformable textured triangle mesh bound to one bone.
struct MeshAttachment {
  Attachment super;
  char* path;
  int32_t verticesCount;  // floats, two per vertex
  float* vertices;        // bone-space x, y pairs
  int32_t hullLength;     // kept, not used
  float* regionUVs;       // the mesh's own 0..1 coordinates, verticesCount floats
  float* uvs;             // page coordinates, computed (MeshAttachment_UpdateUVs)
  int32_t trianglesCount;
  int32_t* triangles;     // vertex indices, three per triangle
  float r, g, b, a;
  AtlasRegion* region;
  int32_t regionOffsetX, regionOffsetY;
  int32_t regionWidth, regionHeight;
  int32_t regionOriginalWidth, regionOriginalHeight;
  float regionU, regionV, regionU2, regionV2;
  int32_t regionRotate;
  int32_t edgesCount;
  int32_t* edges;  // kept, not used
  float width, height;
};

// A mesh whose vertices are weighted over several bones.
struct SkinnedMeshAttachment {
  Attachment super;
  char* path;
  int32_t bonesCount;
  int32_t* bones;  // per vertex: its bone count n, then n bone indices into the skeleton's bones
  int32_t weightsCount;
  float* weights;  // per (vertex, bone): x, y in that bone's space, and the weight
  int32_t trianglesCount;
  int32_t* triangles;
  int32_t uvsCount;  // floats, one pair per vertex
  float* regionUVs;
  float* uvs;
  int32_t hullLength;
  float r, g, b, a;
  AtlasRegion* region;
  int32_t regionOffsetX, regionOffsetY;
  int32_t regionWidth, regionHeight;
  int32_t regionOriginalWidth, regionOriginalHeight;
  float regionU, regionV, regionU2, regionV2;
  int32_t regionRotate;
  int32_t edgesCount;
  int32_t* edges;
  float width, height;
};

// An invisible polygon for hit testing.
struct BoundingBoxAttachment {
  Attachment super;
  int32_t verticesCount;  // floats
  float* vertices;        // the corners in order, bone-space x, y pairs
};

// Releases the attachment through its kind's dispose: the name and everything the kind owns
// (region: the path; bounding box: the vertices; meshes: path and every array). Null does
// nothing.
void Attachment_Dispose(Attachment* attachment);

// Records with a copy of the name, their kind set, colours and scales 1, the rest zero; null
// when the allocation fails.
RegionAttachment* RegionAttachment_Create(const char* name);
MeshAttachment* MeshAttachment_Create(const char* name);
SkinnedMeshAttachment* SkinnedMeshAttachment_Create(const char* name);
BoundingBoxAttachment* BoundingBoxAttachment_Create(const char* name);

// The texture coordinates of corners 1 to 4: (u, v2), (u, v), (u2, v), (u2, v2); rotated
// (stored turned by 90 degrees on the page): (u2, v2), (u, v2), (u, v), (u2, v).
void RegionAttachment_SetUVs(RegionAttachment* self, float u, float v, float u2, float v2, int32_t rotate);
// The corner offsets: the quad covers the packed image only, placed inside the orig rectangle,
// which is scaled to width × height, centred on (x, y) and rotated about it.
void RegionAttachment_UpdateOffset(RegionAttachment* self);
// The four corners transformed by the bone into room coordinates: 8 floats into `out`.
void RegionAttachment_ComputeWorldVertices(const RegionAttachment* self, const Bone* bone, float* out);

// Replaces the uvs by a new array (verticesCount / uvsCount floats) mapping the region uvs into
// the region's rectangle on the page. The old array is kept when the allocation fails.
void MeshAttachment_UpdateUVs(MeshAttachment* self);
void SkinnedMeshAttachment_UpdateUVs(SkinnedMeshAttachment* self);

// The mesh's vertices (the slot's deformed vertices when their count equals the mesh's, else
// its own) transformed by the slot's bone: verticesCount floats into `out`.
void MeshAttachment_ComputeWorldVertices(const MeshAttachment* self, const Slot* slot, float* out);
// Each vertex as the weighted sum over its bones (plus the slot's deformed offsets when it has
// any): at most uvsCount floats into `out`, one pair per vertex. A bone index outside the
// skeleton contributes nothing; the walk stops where the bones or weights arrays end, and
// deformed offsets past the slot's count count as 0.
void SkinnedMeshAttachment_ComputeWorldVertices(const SkinnedMeshAttachment* self, const Slot* slot, float* out);
// The polygon's corners transformed by the bone: verticesCount floats into `out`.
void BoundingBoxAttachment_ComputeWorldVertices(const BoundingBoxAttachment* self, const Bone* bone, float* out);
