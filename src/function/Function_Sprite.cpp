// The sprite family of the resource built-ins. It holds font_set_cache_size, which stands among
// the sprite built-ins: the glyph cache has a fixed size, so it changes nothing.
#include "function/Function_Args.h"
#include "function/Function_Resource.h"

namespace {

// In registration order, which fixes the call numbers. font_set_cache_size (ind, max) does
// nothing; the result stays 0.
constexpr BuiltinSpec kFunctions[] = {
    BindCount<"font_set_cache_size", &Ignore>(2),
};

}  // namespace

void RegisterSpriteFunctions() { RegisterBuiltinTable(kFunctions); }
