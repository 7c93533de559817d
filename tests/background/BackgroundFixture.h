// The fixture of the background tests: the resource fixture (testlib/ResourceFixtures.h).
#pragma once

#include "testlib/ResourceFixtures.h"

namespace backgroundtest {

using BackgroundTest = testsupport::ResourceTest;
using testsupport::Bytes;
using testsupport::PngOf;
using testsupport::RawTexture;

}  // namespace backgroundtest
