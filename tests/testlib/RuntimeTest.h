// The one fixture every test of runtime state derives from: the runtime is reset to a fresh
// process (Runtime_Reset) before each test and after it, so no test sees what another left and
// none needs to undo by hand what it changed. Fixtures that count memory-manager blocks take their
// count after RuntimeTest::SetUp and compare it before RuntimeTest::TearDown.
#pragma once

#include <gtest/gtest.h>

#include "code/Code_Function.h"
#include "run/Runtime_Reset.h"

namespace testsupport {

// A fresh process has no built-in function table either: the one a game's registration made,
// which a reset keeps for the next game of the process, is released too.
class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetToAFreshProcess(); }
  void TearDown() override { ResetToAFreshProcess(); }

 private:
  static void ResetToAFreshProcess() {
    FreeBuiltinFunctions();
    Runtime_Reset();
  }
};

}  // namespace testsupport
