// Every way of running code reports the same call tree to the profiler: the machine's general
// handlers, its fast paths word by word, its decoded steps, and the tree interpreter. Built-in
// calls are kind-0 regions, runs of compiled code and script entries kind-1 regions.
#include <string>

#include "TreeExecSupport.h"
#include "code/Code_CodeGen.h"
#include "debug/Profiler.h"

namespace {

using namespace treetest;

enum class Way { General, Words, Decoded, Tree };

// "name×calls{children}" for every node under `index`, in creation order.
std::string Describe(const ProfilerState& p, int32_t index) {
  std::string text;
  for (int32_t child = p.nodes[index].firstChild; child >= 0; child = p.nodes[child].nextSibling) {
    const ProfileNode& node = p.nodes[child];
    const int32_t kind = static_cast<int32_t>(node.key >> 28), id = static_cast<int32_t>(node.key & 0x0FFFFFFF);
    const char* name = nullptr;
    if (kind == kProfileKindBuiltin) GetBuiltinFunctionInfo(id, &name, nullptr, nullptr);
    if (kind == kProfileKindCode) name = Code_ProfileName(id);
    text += std::string(name != nullptr ? name : "gone") + "x" + std::to_string(node.calls);
    const std::string inner = Describe(p, child);
    if (!inner.empty()) text += "{" + inner + "}";
    text += " ";
  }
  return text;
}

class ProfilerPaths : public TreeExecTest, public ::testing::WithParamInterface<Way> {
 protected:
  void TearDown() override {
    CProfiler::Shutdown();
    TreeExecTest::TearDown();
  }
};

TEST_P(ProfilerPaths, GiveTheSameCallTree) {
  const Way way = GetParam();
  g_VM.UseVM = way != Way::Tree;
  g_VM.fastPaths = way != Way::General;
  g_VM.decodedSteps = way == Way::Decoded;
  Code_SetGeneratorHook(CodeGen_GenerateForEntry);
  AddScripts({{"alpha", "nan(); return argument0 + 1"},
              {"beta", "nan(); nan(); return alpha(argument0)"},
              {"gamma", "if (argument0 <= 0) return alpha(0); return gamma(argument0 - 1) + 1"}});

  CProfiler::Init(nullptr, 0);
  CProfiler::SetEnabled(true);
  CProfiler::BeginFrame();
  const Outcome outcome = Run("var s; s = 0; repeat (3) { s += alpha(1); s += beta(2) } return s + gamma(2) * 100");
  CProfiler::EndFrame();
  EXPECT_EQ(outcome.value, "315");
  // The program ran from a code entry that is gone now.
  EXPECT_EQ(Describe(CProfiler::State(), 0),
            "gonex1{alphax3{nanx3 } betax3{nanx6 alphax3{nanx3 } } gammax1{gammax1{gammax1{alphax1{nanx1 } } } } } ");
  EXPECT_EQ(CProfiler::State().scopeCount, 0);
}

std::string WayName(const ::testing::TestParamInfo<Way>& info) {
  static const char* const names[] = {"General", "Words", "Decoded", "Tree"};
  return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Ways, ProfilerPaths, ::testing::Values(Way::General, Way::Words, Way::Decoded, Way::Tree),
                         WayName);

}  // namespace
