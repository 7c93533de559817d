// The atlas reader (pages, regions, their optional lines, texture coordinates, failures) and the
// atlas attachment loader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/Skeleton_Atlas.h"
#include "animation/Skeleton_Attachment.h"
#include "animation/Skeleton_Memory.h"

namespace {

// Every texture callback: the page's name and path. The host's answer: a texture id and a size
// (100 × 100 unless a test says otherwise).
struct Textures {
  // One entry per load callback, formed as "<page name> at <path>".
  std::vector<std::string> calls;
  // The size each load callback writes into the page; a test can change it before parsing.
  int32_t width = 100, height = 100;
  // Counts the dispose callbacks, one per page that is disposed.
  int32_t disposed = 0;
};
// Reached by the captureless callbacks; set in SetUp and cleared in TearDown.
Textures* g_textures = nullptr;

class SkeletonAtlasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_textures = &m_textures;
    Atlas_SetTextureCallbacks(
        [](AtlasPage* page, const char* path) {
          g_textures->calls.push_back(std::string(page->name) + " at " + path);
          // Texture ids count the loads from 1, so the first page gets 1.
          page->textureId = static_cast<int32_t>(g_textures->calls.size());
          page->width = g_textures->width;
          page->height = g_textures->height;
        },
        [](AtlasPage*) { ++g_textures->disposed; });
  }
  void TearDown() override {
    // Disposes whatever atlas the last Parse left, then removes the callbacks so later tests start
    // without them.
    Atlas_Dispose(m_atlas);
    Atlas_SetTextureCallbacks(nullptr, nullptr);
    g_textures = nullptr;
  }
  // Parses the text by its length only, from a copy without a terminator.
  Atlas* Parse(const std::string& text, const char* folder = "") {
    m_bytes.assign(text.begin(), text.end());
    // Each parse replaces and frees the fixture's previous atlas, so m_atlas always owns the
    // latest result.
    Atlas_Dispose(m_atlas);
    m_atlas = ParseAtlas(m_bytes.data(), m_bytes.size(), folder, 0);
    return m_atlas;
  }

  Textures m_textures;
  std::vector<char> m_bytes;
  Atlas* m_atlas = nullptr;
};

// The region fields without a name line; callers put the region's name in front.
const char kRegion[] = "rotate: false\nxy: 10, 20\nsize: 30, 40\norig: 50, 60\noffset: 1, 2\nindex: -1\n";

TEST_F(SkeletonAtlasTest, ReadsPagesAndRegionsWithTheirFields) {
  // CRLF line ends, a leading blank line and indented region lines are all read. The folder "art"
  // is joined to the page name with a slash.
  Atlas* atlas = Parse("\r\nhero.png\r\nsize: 256, 128\r\nformat: RGBA8888\r\nfilter: Linear, MipMap\r\n"
                       "repeat: none\r\nhead\r\n  rotate: false\r\n  xy: 10, 20\r\n  size: 30, 40\r\n"
                       "  orig: 50, 60\r\n  offset: 1, 2\r\n  index: -1\r\n",
                       "art");
  ASSERT_NE(atlas, nullptr);
  AtlasPage* page = atlas->pages;
  ASSERT_NE(page, nullptr);
  EXPECT_STREQ(page->name, "hero.png");
  EXPECT_EQ(page->format, 6);
  EXPECT_EQ(page->minFilter, 1);
  EXPECT_EQ(page->magFilter, 6);  // "MipMap" is the start of the last name
  EXPECT_EQ(page->uWrap, kAtlasWrapNone);
  // The first and only load callback gave id 1.
  EXPECT_EQ(page->textureId, 1);
  EXPECT_EQ(m_textures.calls, std::vector<std::string>{"hero.png at art/hero.png"});
  AtlasRegion* head = Atlas_FindRegion(atlas, "head");
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->page, page);
  EXPECT_EQ(head->rotate, 0);
  EXPECT_EQ(std::vector<int32_t>({head->x, head->y, head->width, head->height}), std::vector<int32_t>({10, 20, 30, 40}));
  EXPECT_EQ(std::vector<int32_t>({head->originalWidth, head->originalHeight, head->offsetX, head->offsetY, head->index}),
            std::vector<int32_t>({50, 60, 1, 2, -1}));
  // The host's size (100 × 100), not the size line, divides the coordinates.
  EXPECT_EQ(std::vector<float>({head->u, head->v, head->u2, head->v2}), std::vector<float>({0.1f, 0.2f, 0.4f, 0.6f}));
  // There is no split line, so there are no splits.
  EXPECT_EQ(head->splits, nullptr);
  // The region lookup is case-sensitive.
  EXPECT_EQ(Atlas_FindRegion(atlas, "HEAD"), nullptr);
}

TEST_F(SkeletonAtlasTest, OptionalLinesAreKnownByTheirValueCounts) {
  // No size line: the first tuple of one value is the format. A rotated region swaps its size
  // in u2 and v2. A split and a pad come before orig, offset and index. The last line has no
  // line feed.
  Atlas* atlas = Parse(std::string("p.png\nformat: Alpha\nfilter: Nearest,Nearest\nrepeat: xy\n"
                                   "turned\nrotate: true\nxy: 0, 0\nsize: 10, 20\norig: 10, 20\noffset: 0, 0\nindex: 3\n"
                                   "nine\nrotate: false\nxy: 0, 0\nsize: 4, 4\nsplit: 1, 2, 3, 4\npad: 5, 6, 7, 8\n"
                                   "orig: 9, 9\noffset: 1, 1\nindex: 0"));
  ASSERT_NE(atlas, nullptr);
  // The one-value tuple "Alpha" is read as the format, which gives 0.
  EXPECT_EQ(atlas->pages->format, 0);
  EXPECT_EQ(atlas->pages->uWrap, kAtlasRepeat);  // "xy" starts with x: repeats along u only
  EXPECT_EQ(atlas->pages->vWrap, kAtlasClampToEdge);
  AtlasRegion* turned = Atlas_FindRegion(atlas, "turned");
  EXPECT_EQ(turned->rotate, 1);
  // Rotated, the size swaps: u2 = (0 + 20)/100 and v2 = (0 + 10)/100.
  EXPECT_EQ(turned->u2, 0.2f);
  EXPECT_EQ(turned->v2, 0.1f);
  AtlasRegion* nine = Atlas_FindRegion(atlas, "nine");
  ASSERT_NE(nine->splits, nullptr);
  ASSERT_NE(nine->pads, nullptr);
  EXPECT_EQ(std::vector<int32_t>(nine->splits, nine->splits + 4), std::vector<int32_t>({1, 2, 3, 4}));
  EXPECT_EQ(std::vector<int32_t>(nine->pads, nine->pads + 4), std::vector<int32_t>({5, 6, 7, 8}));
  // orig, offset and index are still read after the split and pad lines.
  EXPECT_EQ(std::vector<int32_t>({nine->originalWidth, nine->offsetX, nine->index}), std::vector<int32_t>({9, 1, 0}));
}

TEST_F(SkeletonAtlasTest, EnumerationsRepeatsAndOffsetsFollowTheTokenRules) {
  struct Case {
    const char* filter;
    int32_t min, mag;
  } filters[] = {{"Linear, MipMap", 1, 6}, {"MipMapNearestNearest, Nearest", 3, 0}, {"Cubic, Linear", -1, 1},
                 // One value: the second is what the tuple holds from before, here nothing yet, and
                 // the empty token starts every name.
                 {"Nearest", 0, 6}};
  for (const Case& c : filters) {
    // The page name is just "p", and each case re-parses from scratch.
    Parse(std::string("p\nformat: RGB\nfilter: ") + c.filter + "\nrepeat: none\n");
    ASSERT_NE(m_atlas, nullptr) << c.filter;
    EXPECT_EQ(m_atlas->pages->format, 6) << c.filter;  // "RGB" starts "RGBA8888", the last name
    EXPECT_EQ(m_atlas->pages->minFilter, c.min) << c.filter;
    EXPECT_EQ(m_atlas->pages->magFilter, c.mag) << c.filter;
  }
  struct Repeat {
    const char* value;
    int32_t u, v;
  } repeats[] = {{"none", 0, 0}, {"", 0, 0}, {"x", 2, 1}, {"y", 1, 2}, {"both", 2, 2}};
  for (const Repeat& r : repeats) {
    Parse(std::string("p\nformat: RGBA8888\nfilter: Linear, Linear\nrepeat: ") + r.value + "\n");
    ASSERT_NE(m_atlas, nullptr) << r.value;
    EXPECT_EQ(m_atlas->pages->uWrap, r.u) << r.value;
    EXPECT_EQ(m_atlas->pages->vWrap, r.v) << r.value;
  }
  // An offset line without a colon leaves the orig values; an empty rotate value counts as true.
  Parse("p\nformat: RGBA8888\nfilter: Linear, Linear\nrepeat: none\n"
        "r\nrotate:\nxy: 0, 0\nsize: 1, 1\norig: 7, 8\noffset 1, 1\nindex: 0\n");
  ASSERT_NE(m_atlas, nullptr);
  // Taken from orig 7 and 8, since the malformed offset line set nothing.
  EXPECT_EQ(m_atlas->regions->offsetX, 7);
  EXPECT_EQ(m_atlas->regions->offsetY, 8);
  EXPECT_EQ(m_atlas->regions->rotate, 1);
}

TEST_F(SkeletonAtlasTest, TwoPagesGetTheirOwnTexturesAndRegions) {
  const std::string header = "format: RGBA8888\nfilter: Linear, Linear\nrepeat: none\n";
  // A blank line ends the first page. The folder's trailing slash is not doubled in the joined
  // path.
  Atlas* atlas = Parse("one.png\n" + header + "a\n" + kRegion + "\ntwo.png\n" + header + "b\n" + kRegion, "folder/");
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(m_textures.calls, (std::vector<std::string>{"one.png at folder/one.png", "two.png at folder/two.png"}));
  ASSERT_NE(atlas->pages->next, nullptr);
  EXPECT_EQ(Atlas_FindRegion(atlas, "a")->page, atlas->pages);
  EXPECT_EQ(Atlas_FindRegion(atlas, "b")->page, atlas->pages->next);
  // Regions are listed in file order across pages: a, then b.
  EXPECT_EQ(atlas->regions->next, Atlas_FindRegion(atlas, "b"));
  Atlas_Dispose(atlas);
  // Cleared so TearDown does not dispose the atlas a second time.
  m_atlas = nullptr;
  // One dispose callback for each page's texture.
  EXPECT_EQ(m_textures.disposed, 2);
}

TEST_F(SkeletonAtlasTest, APageWithoutATextureGivesItsRegionsCoordinatesZero) {
  // A zero width stands for a failed load; the size line's 64 is not used.
  m_textures.width = 0;  // the host could not make the texture
  Atlas* atlas = Parse(std::string("p\nsize: 64, 64\nformat: RGBA8888\nfilter: Linear, Linear\nrepeat: none\nr\n") +
                       kRegion);
  ASSERT_NE(atlas, nullptr);
  const AtlasRegion* r = atlas->regions;
  // Every texture coordinate is zero.
  EXPECT_EQ(std::vector<float>({r->u, r->v, r->u2, r->v2}), std::vector<float>({0, 0, 0, 0}));
}

TEST_F(SkeletonAtlasTest, AMissingOrMalformedLineFailsTheWholeAtlas) {
  const std::string page = "p\nformat: RGBA8888\nfilter: Linear, Linear\nrepeat: none\n";
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"no format line", "p\n"},
      {"size line only", "p\nsize: 2, 2\n"},
      {"no filter line", "p\nformat: RGBA8888\n"},
      {"repeat without a colon", "p\nformat: RGBA8888\nfilter: Linear, Linear\nrepeat none\n"},
      {"xy of three values", page + "r\nrotate: false\nxy: 1, 2, 3\nsize: 1, 1\norig: 1, 1\noffset: 0, 0\nindex: 0\n"},
      {"size of one value", page + "r\nrotate: false\nxy: 1, 2\nsize: 1\norig: 1, 1\noffset: 0, 0\nindex: 0\n"},
      {"rotate without a colon", page + "r\nrotate false\nxy: 1, 2\nsize: 1, 1\norig: 1, 1\noffset: 0, 0\nindex: 0\n"},
      {"no index line", page + "r\nrotate: false\nxy: 1, 2\nsize: 1, 1\norig: 1, 1\noffset: 0, 0\n"},
      {"region cut short", page + "r\nrotate: false\n"},
  };
  // Each case on its own makes the parse return null rather than a partial atlas.
  for (const Case& c : cases) EXPECT_EQ(Parse(c.text), nullptr) << c.what;
  // Values far outside 32 bits are held at its edges; an empty text is an empty atlas.
  ASSERT_NE(Parse(page + "r\nrotate: false\nxy: 99999999999, 2\nsize: 2147483647, 1\norig: 1, 1\noffset: 0, 0\nindex: 0"),
            nullptr);
  EXPECT_EQ(m_atlas->regions->x, INT32_MAX);
  ASSERT_NE(Parse(""), nullptr);
  // The empty atlas exists but has no pages.
  EXPECT_EQ(m_atlas->pages, nullptr);
}

TEST_F(SkeletonAtlasTest, TheLoaderBindsAttachmentsToRegionsOrSaysWhyNot) {
  Atlas* atlas = Parse(std::string("p\nformat: RGBA8888\nfilter: Linear, Linear\nrepeat: none\nhead\n") + kRegion);
  ASSERT_NE(atlas, nullptr);
  AtlasAttachmentLoader* atlasLoader = AtlasAttachmentLoader_Create(atlas);
  // The generic loader base that the calls below go through.
  AttachmentLoader* loader = &atlasLoader->super;
  const AtlasRegion* head = atlas->regions;

  // The attachment's name is "face"; the region it binds is found by the path "head".
  Attachment* a = AttachmentLoader_NewAttachment(loader, nullptr, kAttachmentRegion, "face", "head");
  ASSERT_NE(a, nullptr);
  const RegionAttachment* region = reinterpret_cast<RegionAttachment*>(a);
  EXPECT_STREQ(a->name, "face");
  EXPECT_EQ(region->region, head);
  // Offset 1, 2, size 30 × 40 and orig 50 × 60, all copied from kRegion.
  EXPECT_EQ(std::vector<int32_t>({region->regionOffsetX, region->regionOffsetY, region->regionWidth,
                                  region->regionHeight, region->regionOriginalWidth, region->regionOriginalHeight}),
            std::vector<int32_t>({1, 2, 30, 40, 50, 60}));
  // The first corner pairs u with v2.
  EXPECT_EQ(region->uvs[0], head->u);
  EXPECT_EQ(region->uvs[1], head->v2);
  Attachment_Dispose(a);

  // Both mesh kinds bind the same region, each with its own region fields.
  for (int32_t kind : {kAttachmentMesh, kAttachmentSkinnedMesh}) {
    Attachment* mesh = AttachmentLoader_NewAttachment(loader, nullptr, kind, "m", "head");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->kind, kind);
    if (kind == kAttachmentMesh) {
      EXPECT_EQ(reinterpret_cast<MeshAttachment*>(mesh)->regionU2, head->u2);
      EXPECT_EQ(reinterpret_cast<MeshAttachment*>(mesh)->regionOriginalHeight, 60);
    } else {
      EXPECT_EQ(reinterpret_cast<SkinnedMeshAttachment*>(mesh)->regionV, head->v);
    }
    Attachment_Dispose(mesh);
  }
  // A bounding box needs no region, so an unknown path still succeeds.
  Attachment* box = AttachmentLoader_NewAttachment(loader, nullptr, kAttachmentBoundingBox, "box", "no such region");
  ASSERT_NE(box, nullptr);
  Attachment_Dispose(box);

  // A failure returns null and leaves its message in two parts, a fixed text and the offending
  // value.
  EXPECT_EQ(AttachmentLoader_NewAttachment(loader, nullptr, kAttachmentRegion, "x", "missing/path"), nullptr);
  EXPECT_STREQ(loader->error1, "Region not found: ");
  EXPECT_STREQ(loader->error2, "missing/path");
  // Kind 7 is not one of the attachment kinds handled above.
  EXPECT_EQ(AttachmentLoader_NewAttachment(loader, nullptr, 7, "x", "head"), nullptr);
  EXPECT_STREQ(loader->error1, "Unknown attachment type: ");
  EXPECT_STREQ(loader->error2, "7");
  // The next request clears the errors.
  Attachment* again = AttachmentLoader_NewAttachment(loader, nullptr, kAttachmentBoundingBox, "b", "b");
  // Cleared by the successful request.
  EXPECT_EQ(loader->error1, nullptr);
  Attachment_Dispose(again);
  AttachmentLoader_Dispose(loader);
}

}  // namespace
