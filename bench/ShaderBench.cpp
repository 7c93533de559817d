// The shader benchmark: 50 vertex and pixel program pairs compiled contained (one forked child,
// Shader_CompileContained) against compiling the same 100 programs in this process, as a ratio of
// the two medians of runs made in turn. Prints one line and exits non-zero when the ratio is
// above 1.5 or the two sides' GLSL differs. Run by BENCH=shaders bash scripts/bench.
#include <string>
#include <vector>

#include "shader/Shader_Compile.h"

#include "BenchRatio.h"

namespace {

constexpr int kPairs = 50;

// Pair k: a textured, tinted program pair with its own constant, so no two texts are alike.
std::vector<ShaderJob> Jobs() {
  std::vector<ShaderJob> jobs;
  for (int k = 0; k < kPairs; ++k) {
    const std::string scale = std::to_string(1.0 + k / 100.0);
    jobs.push_back({"float4x4 tw_Matrices[5];\n"
                    "struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };\n"
                    "VS_OUT main(float4 pos : POSITION, float4 col : COLOR0, float2 uv : TEXCOORD0) {\n"
                    "  VS_OUT o; o.pos = mul(tw_Matrices[4], pos * " + scale + "); o.col = col; o.uv = uv;\n"
                    "  return o; }\n",
                    D3DShaderStage::kVertex});
    jobs.push_back({"sampler2D tw_BaseTexture;\nfloat4 tint;\n"
                    "float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 {\n"
                    "  return tex2D(tw_BaseTexture, uv) * col * tint * " + scale + "; }\n",
                    D3DShaderStage::kPixel});
  }
  return jobs;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = Bench_Runs(argc, argv, 5);
  if (runs < 0) return 2;
  const std::vector<ShaderJob> jobs = Jobs();
  std::vector<ShaderResult> contained, direct;
  Shader_CompileInit();
  const auto [ours, reference] = Bench_MedianMs(
      runs, [&] { contained = Shader_CompileContained(jobs); },
      [&] {
        direct.assign(jobs.size(), ShaderResult{});
        for (size_t k = 0; k < jobs.size(); ++k)
          direct[k].ok = Shader_Compile(jobs[k].text, jobs[k].stage, &direct[k].code, &direct[k].messages);
      });
  bool agree = contained.size() == direct.size();
  for (size_t k = 0; agree && k < jobs.size(); ++k)
    agree = contained[k].ok && direct[k].ok && contained[k].code.glsl == direct[k].code.glsl;
  return Bench_Report(10, "contained", ours, reference, 1.5, agree) ? 0 : 1;
}
