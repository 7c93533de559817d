// The skeleton JSON reader: turns a skeleton description in JSON (Skeleton_Json.h) into a
// SkeletonData with its bones, IK constraints, slots, skins and attachments, events and
// animations. Attachments are made through an attachment loader (Skeleton_Atlas.h), normally the
// atlas loader, which binds them to atlas regions.
//
// Keys are looked up ignoring ASCII letter case; fixed words (timeline kinds, "default",
// attachment types) match exactly. The reader checks every count and index the document gives
// against what it refers to, so an inconsistent document fails with an error instead of leaving
// a record that would read or write outside an array. Errors are "message" followed by the
// detail, cut to 255 characters. An error inside one animation drops only that animation.
//
// Runtime records (Skeleton_Memory.h). Main thread only (the JSON parser's error position is
// process-wide).
#pragma once

#include <cstddef>
#include <cstdint>

struct Atlas;
struct AttachmentLoader;
struct Json;
struct SkeletonData;

struct SkeletonJson {
  float scale;  // multiplies lengths and positions; 1
  AttachmentLoader* attachmentLoader;
  char* error;  // owned: the last error, or null
  int32_t ownsLoader;
};

// A reader over a new atlas attachment loader for `atlas` (borrowed), which it owns; scale 1.
// Null when an allocation fails.
SkeletonJson* SkeletonJson_Create(Atlas* atlas);
// A reader using `loader` without owning it; scale 1.
SkeletonJson* SkeletonJson_CreateWithLoader(AttachmentLoader* loader);
// Disposes the loader when owned, the error text and the reader. Null does nothing.
void SkeletonJson_Dispose(SkeletonJson* self);
// Replaces the error with `message` followed by `detail` (null reads as empty), cut to 255
// characters.
void SkeletonJson_SetError(SkeletonJson* self, const char* message, const char* detail);

// Reads `length` bytes of JSON text (up to a 0 byte when one comes first). Answers the data, or
// null with the error set; an animation that fails sets the error and is left out while the
// data is still answered.
SkeletonData* ReadSkeletonData(SkeletonJson* self, const char* text, size_t length);
// Reads the file whole (Util_ReadFile) and then its text; "Unable to read skeleton file: " with
// the path when it cannot be read.
SkeletonData* ReadSkeletonFile(SkeletonJson* self, const char* path);
// Reads the animation object `root` (named by its member name) into a new animation appended to
// `data` (whose animation array has room). 0 with the error set when it fails; the animation is
// then disposed and not appended.
int32_t ReadAnimation(SkeletonJson* self, Json* root, SkeletonData* data);
