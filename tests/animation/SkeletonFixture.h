// Shared by the skeleton animation tests: an attachment loader that needs no atlas, and a
// skeleton read from a JSON text with its pose, released together.
#pragma once

#include <string>

#include "animation/Skeleton_Animation.h"
#include "animation/Skeleton_Atlas.h"
#include "animation/Skeleton_Attachment.h"
#include "animation/Skeleton_Data.h"
#include "animation/Skeleton_Memory.h"
#include "animation/Skeleton_Pose.h"
#include "animation/Skeleton_Reader.h"

namespace skeleton_test {

// Makes every kind without a region; the path "missing" fails as the atlas loader does and the
// path "skip" answers null without an error.
inline Attachment* CreatePlain(AttachmentLoader* loader, Skin*, int32_t kind, const char* name, const char* path) {
  if (std::string(path) == "missing") {
    AttachmentLoader_SetError(loader, "Region not found: ", path);
    return nullptr;
  }
  if (std::string(path) == "skip") return nullptr;
  // Each record starts with its head, so a null record is a null head.
  switch (kind) {
    case kAttachmentRegion: return reinterpret_cast<Attachment*>(RegionAttachment_Create(name));
    case kAttachmentBoundingBox: return reinterpret_cast<Attachment*>(BoundingBoxAttachment_Create(name));
    case kAttachmentMesh: return reinterpret_cast<Attachment*>(MeshAttachment_Create(name));
    default: return reinterpret_cast<Attachment*>(SkinnedMeshAttachment_Create(name));
  }
}
inline void DisposePlain(AttachmentLoader*) {}
inline constexpr AttachmentLoaderFunctions kPlainLoader{CreatePlain, DisposePlain};

// A skeleton read from `json` (a text of exactly its length) and, when it reads, posed.
struct ReadSkeleton {
  explicit ReadSkeleton(const std::string& json) {
    loader.functions = &kPlainLoader;
    reader = SkeletonJson_CreateWithLoader(&loader);
    data = ReadSkeletonData(reader, json.data(), json.size());
    if (reader->error != nullptr) error = reader->error;
    if (data != nullptr) {
      skeleton = Skeleton_Create(data);
      Skeleton_UpdateWorldTransform(skeleton);
    }
  }
  ~ReadSkeleton() {
    Skeleton_Dispose(skeleton);
    SkeletonData_Dispose(data);
    SkeletonJson_Dispose(reader);
    Skel_Free(loader.error1);
    Skel_Free(loader.error2);
  }
  ReadSkeleton(const ReadSkeleton&) = delete;
  ReadSkeleton& operator=(const ReadSkeleton&) = delete;

  Animation* Find(const char* name) const { return SkeletonData_FindAnimation(data, name); }

  AttachmentLoader loader{};
  SkeletonJson* reader = nullptr;
  SkeletonData* data = nullptr;
  Skeleton* skeleton = nullptr;
  std::string error;
};

}  // namespace skeleton_test
