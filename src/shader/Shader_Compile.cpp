/*
 * Translates shader text written for the HLSL front end into GLSL 330, along with a table of its
 * constants and a plan for copying them into device registers. Shader_Compile strips effect syntax
 * with Shader_PrePass and has glslang build SPIR-V. SPIRV-Cross then renames the stage interface,
 * reflects the uniform block and the samplers, and emits GLSL, after which WrapMain rewrites the
 * entry point and CheckGlsl rejects calls that GLSL 330 lacks. Shader_CompileContained runs the
 * same compiles in forked children that send serialised results back over a pipe, so a crash
 * inside the compiler costs one job rather than the process. glslang's process-wide setup runs
 * once, guarded by g_compilerReady.
 */
#include "shader/Shader_Compile.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_glsl.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace {

// Set once per process by Shader_CompileInit; forked children inherit it already set.
bool g_compilerReady = false;

// Replaces every character of [begin, end) but newlines by a space.
void Blank(std::string& text, size_t begin, size_t end) {
  // Newlines are kept, so the remaining text keeps its line numbers in compiler messages. An end
  // past the text is clamped.
  for (size_t k = begin; k < end && k < text.size(); ++k)
    if (text[k] != '\n' && text[k] != '\r') text[k] = ' ';
}

// The cast keeps negative char values out of isalnum, which is undefined for them.
bool IsWord(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

size_t SkipSpace(const std::string& text, size_t at) {
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  return at;
}

// The positions where `word` stands as a whole word outside comments.
std::vector<size_t> WordsAt(const std::string& text, const char* word) {
  // Matches must stand alone: in "texture2D" the following '2' is a word character, and in
  // "my_texture" the preceding '_' is, so neither counts as "texture".
  std::vector<size_t> found;
  const size_t n = std::strlen(word);
  size_t at = 0;
  while (at < text.size()) {
    if (text.compare(at, 2, "//") == 0) {
      // At a line comment the scan jumps to its newline; with no newline left, the result is npos
      // and the scan ends below.
      at = text.find('\n', at);
    } else if (text.compare(at, 2, "/*") == 0) {
      // An unclosed block comment ends the scan.
      at = text.find("*/", at + 2);
      if (at != std::string::npos) at += 2;
    } else if (text.compare(at, n, word) == 0 && (at == 0 || !IsWord(text[at - 1])) &&
               (at + n >= text.size() || !IsWord(text[at + n]))) {
      found.push_back(at);
      at += n;
    } else {
      ++at;
    }
    if (at == std::string::npos) break;
  }
  return found;
}

// "TEXCOORD" -> "TEXCOORD0", "color1" -> "COLOR1".
std::string SemanticName(std::string semantic) {
  // Examples: "sv_target" becomes "SV_TARGET", then "TARGET", then "COLOR", then "COLOR0".
  // "texcoord3" becomes "TEXCOORD3". An empty semantic becomes "0".
  for (char& c : semantic) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (semantic.rfind("SV_", 0) == 0) semantic = semantic.substr(3);
  if (semantic == "TARGET") semantic = "COLOR";
  if (semantic.empty() || !std::isdigit(static_cast<unsigned char>(semantic.back()))) semantic += '0';
  return semantic;
}

std::string SemanticBase(const std::string& semantic) {
  size_t end = semantic.size();
  while (end > 0 && std::isdigit(static_cast<unsigned char>(semantic[end - 1]))) --end;
  return semantic.substr(0, end);
}

uint32_t SemanticIndex(const std::string& semantic) {
  const std::string base = SemanticBase(semantic);
  // Example: "COLOR12" gives 12, and a name with no trailing digits gives 0.
  return base.size() < semantic.size() ? uint32_t(std::stoul(semantic.substr(base.size()))) : 0;
}

bool ToSpirV(const std::string& text, D3DShaderStage stage, std::vector<uint32_t>* spirv, std::string* messages) {
  const EShLanguage language = stage == D3DShaderStage::kVertex ? EShLangVertex : EShLangFragment;
  glslang::TShader shader(language);
  const char* source = text.c_str();
  shader.setStrings(&source, 1);
  shader.setEntryPoint("main");
  shader.setSourceEntryPoint("main");
  // HLSL in, Vulkan 1.0 SPIR-V 1.0 out, with DX9 compatibility rules, so DX9-style semantics such
  // as COLOR and VPOS are accepted.
  shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientVulkan, 100);
  shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
  shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
  shader.setEnvTargetHlslFunctionality1();
  // Auto-mapping gives every interface variable a location and every resource a binding.
  // ReflectConstants later reads a sampler's binding as its register index.
  shader.setAutoMapLocations(true);
  shader.setAutoMapBindings(true);
  const auto rules = EShMessages(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl | EShMsgHlslDX9Compatible);
  const bool parsed = shader.parse(GetDefaultResources(), 100, false, rules);
  *messages += shader.getInfoLog();
  if (!parsed) return false;
  glslang::TProgram program;
  program.addShader(&shader);
  // mapIO is what applies the auto-mapped locations and bindings.
  const bool linked = program.link(rules) && program.mapIO();
  *messages += program.getInfoLog();
  if (!linked || program.getIntermediate(language) == nullptr) return false;
  glslang::SpvOptions options;
  options.disableOptimizer = false;
  options.validate = true;
  spv::SpvBuildLogger logger;
  glslang::GlslangToSpv(*program.getIntermediate(language), *spirv, &logger, &options);
  const std::string log = logger.getAllMessages();
  *messages += log;
  // The SPIR-V build reports trouble only through its log, so the text is searched as well as the
  // output being checked for emptiness.
  return !spirv->empty() && log.find("error") == std::string::npos &&
         log.find("Missing functionality") == std::string::npos;
}

// GLSL built-ins that the translation may call and GLSL 330 core lacks (they came with 4.00 and
// later); a text that calls one fails with a message here rather than on the device.
bool CheckGlsl(const std::string& text, std::string* messages) {
  static const char* const kNewer[] = {
      "frexp",           "ldexp",           "fma",             "bitCount",       "bitfieldExtract",
      "bitfieldInsert",  "bitfieldReverse", "findLSB",         "findMSB",        "uaddCarry",
      "usubBorrow",      "umulExtended",    "imulExtended",    "packUnorm2x16",  "packSnorm2x16",
      "packUnorm4x8",    "packSnorm4x8",    "unpackUnorm2x16", "unpackSnorm2x16", "unpackUnorm4x8",
      "unpackSnorm4x8",  "packHalf2x16",    "unpackHalf2x16",  "textureGather",  "textureGatherOffset",
      "textureQueryLod", "textureQueryLevels", "interpolateAtCentroid", "interpolateAtSample",
      "interpolateAtOffset", "dFdxFine",    "dFdyFine",        "dFdxCoarse",     "dFdyCoarse",
      "fwidthFine",      "fwidthCoarse"};
  // Only a call counts, meaning the name followed by optional spaces and '('. The first such call
  // found fails the text with one message.
  for (const char* name : kNewer)
    for (size_t at : WordsAt(text, name))
      if (const size_t open = SkipSpace(text, at + std::strlen(name)); open < text.size() && text[open] == '(') {
        *messages += std::string("error: '") + name + "' has no GLSL 330 equivalent\n";
        return false;
      }
  return true;
}

// A stage input or output that the GLSL text reaches through a plain global of the program's own
// width ("io_<SEMANTIC>"), set from the interface before the program runs or copied to it after:
//   - widened varyings: the interface is "v_<SEMANTIC>" as vec4 in both stages, so stages whose
//     varyings differ in width link (a shorter output is padded with 0 and a w of 1);
//   - VPOS: the pixel's integer coordinates, from gl_FragCoord;
//   - VFACE: 1 for a front-facing (clockwise) primitive, -1 for a back-facing one.
struct IOPatch {
  // The kind selects the glue that WrapMain adds; width is the variable's own vector size, from 1
  // to 4.
  enum Kind { kWidenOut, kWidenIn, kVPos, kVFace } kind;
  std::string semantic;
  uint32_t width = 4;
};

// Stage inputs and outputs named by semantic, the built-in ones turned into GLSL built-ins; the
// ones the text must patch are listed in *patches.
void RenameStageIO(spirv_cross::CompilerGLSL& glsl, D3DShaderStage stage, std::vector<IOPatch>* patches) {
  const spirv_cross::ShaderResources resources = glsl.get_shader_resources();
  // Naming scheme: vertex inputs become "a_<SEMANTIC>" and varyings "v_<SEMANTIC>", both with
  // their locations removed so that stages link by name. Pixel outputs become "o_<SEMANTIC>" at
  // the semantic's index. POSITION, PSIZE and DEPTH become GLSL built-ins.
  const bool vertex = stage == D3DShaderStage::kVertex;
  auto patch = [&](const spirv_cross::Resource& r, IOPatch::Kind kind, const std::string& semantic) {
    glsl.set_name(r.id, "io_" + semantic);
    glsl.unset_decoration(r.id, spv::DecorationLocation);
    // The width comes from the variable's vector size, so it is 1 to 3 for a narrow float.
    patches->push_back({kind, semantic, glsl.get_type(r.type_id).vecsize});
  };
  auto name = [&](const spirv_cross::Resource& r, bool input) {
    const std::string semantic = SemanticName(glsl.get_decoration_string(r.id, spv::DecorationUserSemantic));
    const std::string base = SemanticBase(semantic);
    const spirv_cross::SPIRType& type = glsl.get_type(r.type_id);
    const bool narrowFloat = type.basetype == spirv_cross::SPIRType::Float && type.columns == 1 &&
                             type.array.empty() && type.vecsize < 4;
    // VPOS and VFACE are patched only as pixel inputs; for them the HLSL type is kept and a value
    // is filled in from gl_FragCoord or gl_FrontFacing.
    if (!vertex && input && base == "VPOS") return patch(r, IOPatch::kVPos, semantic);
    if (!vertex && input && base == "VFACE") return patch(r, IOPatch::kVFace, semantic);
    if (!vertex && input && base == "POSITION") {
      glsl.set_decoration(r.id, spv::DecorationBuiltIn, spv::BuiltInFragCoord);
      return;
    }
    if (vertex && !input && base == "POSITION") {
      glsl.set_decoration(r.id, spv::DecorationBuiltIn, spv::BuiltInPosition);
      return;
    }
    if (vertex && !input && base == "PSIZE") {
      glsl.set_decoration(r.id, spv::DecorationBuiltIn, spv::BuiltInPointSize);
      return;
    }
    if (!vertex && !input && base == "DEPTH") {
      glsl.set_decoration(r.id, spv::DecorationBuiltIn, spv::BuiltInFragDepth);
      return;
    }
    if (!vertex && !input) {
      glsl.set_name(r.id, "o_" + semantic);
      // Example: "SV_Target1" gives the semantic COLOR1, so the output is named "o_COLOR1" at
      // location 1.
      glsl.set_decoration(r.id, spv::DecorationLocation, SemanticIndex(semantic));
      return;
    }
    // vertex != input is true only for varyings, meaning vertex outputs and pixel inputs. Example:
    // a float2 TEXCOORD0 output is widened out in the vertex stage and widened in in the pixel
    // stage, so both meet as vec4 v_TEXCOORD0.
    if (narrowFloat && vertex != input) return patch(r, vertex ? IOPatch::kWidenOut : IOPatch::kWidenIn, semantic);
    glsl.set_name(r.id, (vertex && input ? "a_" : "v_") + semantic);
    glsl.unset_decoration(r.id, spv::DecorationLocation);
  };
  for (const auto& r : resources.stage_inputs) name(r, true);
  for (const auto& r : resources.stage_outputs) name(r, false);
}

// Builds a table entry for one member of the uniform block. Example: a float3 array[2] has rows 1,
// columns 3, elements 2 and 24 bytes, while a float4x4 has rows 4, columns 4 and 64 bytes. Only
// the first array dimension counts as elements.
D3DShaderConstant Describe(const spirv_cross::CompilerGLSL& glsl, const spirv_cross::SPIRType& block, uint32_t member,
                           const std::string& name) {
  const spirv_cross::SPIRType& type = glsl.get_type(block.member_types[member]);
  D3DShaderConstant c;
  c.name = name;
  c.elements = type.array.empty() ? 1 : type.array[0];
  if (type.basetype == spirv_cross::SPIRType::Struct) {
    c.cls = D3DXPC_STRUCT;
    c.type = D3DXPT_VOID;
    c.bytes = uint32_t(glsl.get_declared_struct_member_size(block, member));
    return c;
  }
  // The front end turns the program's rows into SPIR-V columns.
  c.rows = type.columns;
  c.columns = type.vecsize;
  if (type.columns > 1) {
    // The program's column_major comes out as row-major storage.
    c.cls = glsl.has_member_decoration(block.self, member, spv::DecorationRowMajor) ? D3DXPC_MATRIX_COLUMNS
                                                                                   : D3DXPC_MATRIX_ROWS;
  } else {
    c.cls = type.vecsize > 1 ? D3DXPC_VECTOR : D3DXPC_SCALAR;
  }
  switch (type.basetype) {
    case spirv_cross::SPIRType::Boolean:
    case spirv_cross::SPIRType::UInt:  // bool values are stored as uint
      c.type = D3DXPT_BOOL;
      c.set = D3DRegisterSet::kBool;
      break;
    case spirv_cross::SPIRType::Int:
      c.type = D3DXPT_INT;
      c.set = D3DRegisterSet::kInt4;
      break;
    default: c.type = D3DXPT_FLOAT; break;
  }
  // Four bytes per component, with no padding counted; a struct instead takes its declared size
  // above.
  c.bytes = c.rows * c.columns * c.elements * 4;
  return c;
}

// The constant table and copy plan of the stage's uniform block.
void ReflectConstants(spirv_cross::CompilerGLSL& glsl, D3DShaderCode* code) {
  const spirv_cross::ShaderResources resources = glsl.get_shader_resources();
  uint32_t next[4] = {0, 0, 0, 0};
  for (const auto& buffer : resources.uniform_buffers) {
    const spirv_cross::SPIRType& block = glsl.get_type(buffer.base_type_id);
    glsl.set_name(buffer.base_type_id, code->blockName);
    glsl.set_name(buffer.id, code->blockName == "VertexConstants" ? "vc" : "pc");
    code->blockBytes = uint32_t(glsl.get_declared_struct_size(block));
    std::vector<bool> active(block.member_types.size(), false);
    for (const auto& range : glsl.get_active_buffer_ranges(buffer.id)) active[range.index] = true;
    for (uint32_t m = 0; m < block.member_types.size(); ++m) {
      if (!active[m]) continue;
      D3DShaderConstant c = Describe(glsl, block, m, glsl.get_member_name(buffer.base_type_id, m));
      const uint32_t offset = glsl.type_struct_member_offset(block, m);
      const spirv_cross::SPIRType& type = glsl.get_type(block.member_types[m]);
      const uint32_t arrayStride =
          type.array.empty() ? 0 : glsl.type_struct_member_array_stride(block, m);
      // Registers per element: a matrix is stored as vectors MatrixStride apart, one per register
      // (the program's columns with column_major, its rows with row_major).
      const bool rowMajor = glsl.has_member_decoration(block.self, m, spv::DecorationRowMajor);
      // Example: a program float2x4 arrives with columns 2 and vecsize 4. Without RowMajor it
      // takes 2 registers of 4 components; with RowMajor it takes 4 registers of 2 components.
      const uint32_t vectors = type.columns > 1 && rowMajor ? type.vecsize : type.columns;
      const uint32_t components = type.columns > 1 && rowMajor ? type.columns : type.vecsize;
      const uint32_t matrixStride = type.columns > 1 ? glsl.type_struct_member_matrix_stride(block, m) : 0;
      c.registerIndex = next[uint32_t(c.set)];
      if (c.cls == D3DXPC_STRUCT) {
        // A struct takes one register per 16 bytes, rounded up (40 bytes gives 3), and adds no
        // copy steps.
        c.registerCount = (c.bytes + 15) / 16;
      } else if (c.set == D3DRegisterSet::kBool) {
        // A bool value takes one register per component, and each element gets one step copying
        // its components into consecutive registers.
        c.registerCount = c.elements * c.columns;
        for (uint32_t e = 0; e < c.elements; ++e)
          code->plan.push_back({c.set, uint8_t(c.columns), uint16_t(c.registerIndex + e * c.columns),
                                offset + e * arrayStride});
      } else {
        // Example: a float4x4 at offset 64, after 2 float registers are taken, gets registers 2 to
        // 5. With a MatrixStride of 16 its steps copy from offsets 64, 80, 96 and 112.
        c.registerCount = c.elements * vectors;
        for (uint32_t e = 0; e < c.elements; ++e)
          for (uint32_t v = 0; v < vectors; ++v)
            code->plan.push_back({c.set, uint8_t(components), uint16_t(c.registerIndex + e * vectors + v),
                                  offset + e * arrayStride + v * matrixStride});
      }
      next[uint32_t(c.set)] += c.registerCount;
      code->constants.push_back(c);
    }
  }
  for (const auto& sampler : resources.sampled_images) {
    D3DShaderConstant c;
    // The program's name is read before the rename below, so the table keeps it while the GLSL
    // uses "s<N>".
    c.name = glsl.get_name(sampler.id);
    c.set = D3DRegisterSet::kSampler;
    c.registerIndex = glsl.get_decoration(sampler.id, spv::DecorationBinding);
    c.registerCount = 1;
    c.cls = D3DXPC_OBJECT;
    const spirv_cross::SPIRType& type = glsl.get_type(sampler.type_id);
    c.type = type.image.dim == spv::DimCube ? D3DXPT_SAMPLERCUBE : D3DXPT_SAMPLER2D;
    c.bytes = 4;
    code->constants.push_back(c);
    glsl.set_name(sampler.id, "s" + std::to_string(c.registerIndex));
  }
}

// Indexed by width: 1 to 3 narrow a vec4 or pad out to one, and 4 needs neither. Example, width 2:
// ".xy", and vec4(io_X, 0.0, 1.0).
const char* const kSwizzles[5] = {"", ".x", ".xy", ".xyz", ""};
const char* const kPadding[5] = {"", ", 0.0, 0.0, 1.0", ", 0.0, 1.0", ", 1.0", ""};

// Turns the interface declaration of a patched variable into a plain global (and, for a widened
// varying, the vec4 interface beside it). False when the declaration is not found.
bool PatchDeclaration(std::string& glsl, const IOPatch& p) {
  // The declaration is found as an "in" or "out" line that ends in " io_<SEMANTIC>;". Only the
  // type is kept, so "in vec2 io_TEXCOORD0;" becomes "vec2 io_TEXCOORD0;". For a widened varying,
  // "in vec4 v_TEXCOORD0;" is added after it with the same qualifiers.
  const std::string local = "io_" + p.semantic;
  const std::string tail = " " + local + ";";
  for (size_t begin = 0; begin < glsl.size();) {
    size_t end = glsl.find('\n', begin);
    if (end == std::string::npos) end = glsl.size();
    const std::string line = glsl.substr(begin, end - begin);
    const bool interface = line.rfind("in ", 0) == 0 || line.rfind("out ", 0) == 0 ||
                           line.find(" in ") != std::string::npos || line.find(" out ") != std::string::npos;
    if (interface && line.size() > tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0) {
      const size_t typeEnd = line.size() - tail.size();
      // The type is the word just before the name; a line with no space before it is refused.
      const size_t typeBegin = line.rfind(' ', typeEnd - 1);
      if (typeBegin == std::string::npos) return false;
      const std::string type = line.substr(typeBegin + 1, typeEnd - typeBegin - 1);
      std::string replacement = type + tail;
      if (p.kind == IOPatch::kWidenIn || p.kind == IOPatch::kWidenOut)
        replacement += "\n" + line.substr(0, typeBegin + 1) + "vec4 v_" + p.semantic + ";";
      glsl.replace(begin, end - begin, replacement);
      // Only the first matching line is rewritten.
      return true;
    }
    begin = end + 1;
  }
  return false;
}

// The program's main becomes "shader_main" inside a new main that sets the patched inputs before
// it and, after it, copies the widened outputs and adds the device's half-pixel shift (after the y
// flip, which the program's main makes at each of its returns). Answers what went wrong, or "".
std::string WrapMain(std::string& glsl, D3DShaderStage stage, const std::vector<IOPatch>& patches) {
  const std::string entry = "\nvoid main()\n";
  // The search relies on SPIRV-Cross writing the entry point on its own line.
  const size_t at = glsl.find(entry);
  if (at == std::string::npos) return "no main in the translated program\n";
  glsl.replace(at, entry.size(), "\nvoid shader_main()\n");
  std::string before, after;
  for (const IOPatch& p : patches) {
    // Declarations are rewritten while the glue lines are collected, so the first patch with no
    // declaration stops the whole wrap.
    if (!PatchDeclaration(glsl, p)) return "no declaration of " + p.semantic + " in the translated program\n";
    const std::string local = "    io_" + p.semantic + " = ";
    const char* swizzle = kSwizzles[p.width <= 4 ? p.width : 4];
    switch (p.kind) {
      case IOPatch::kWidenIn: before += local + "v_" + p.semantic + swizzle + ";\n"; break;
      // Example for a float2 VPOS0: "io_VPOS0 = vec4(floor(gl_FragCoord.xy), 0.0, 1.0).xy;".
      case IOPatch::kVPos: before += local + "vec4(floor(gl_FragCoord.xy), 0.0, 1.0)" + swizzle + ";\n"; break;
      case IOPatch::kVFace: before += local + "vec4(gl_FrontFacing ? 1.0 : -1.0)" + swizzle + ";\n"; break;
      case IOPatch::kWidenOut:
        after += "    v_" + p.semantic + " = vec4(io_" + p.semantic + kPadding[p.width <= 4 ? p.width : 4] + ");\n";
        break;
    }
  }
  if (stage == D3DShaderStage::kVertex) {
    // The flip written by flip_vert_y in Shader_Compile is taken as proof that gl_Position is set.
    if (glsl.find("gl_Position.y = -gl_Position.y;") == std::string::npos) return "vertex program writes no position\n";
    // Scaling by w makes the shift equal u_PixelOffset after the perspective divide.
    after += "    gl_Position.xy += u_PixelOffset * gl_Position.w;\n";
    const size_t header = glsl.find('\n');
    // Inserted after the first line, which holds the "#version" directive.
    glsl.insert(header + 1, "uniform vec2 u_PixelOffset;\n");
  }
  glsl += "void main()\n{\n" + before + "    shader_main();\n" + after + "}\n";
  return "";
}

}  // namespace

// Safe to call before every compile; glslang is set up only on the first call.
void Shader_CompileInit() {
  if (g_compilerReady) return;
  glslang::InitializeProcess();
  g_compilerReady = true;
}

std::string Shader_PrePass(const std::string& text) {
  // Spans are found in the original text and blanked in the copy. Blanking keeps the length, so
  // every position stays valid across the three passes.
  std::string out = text;
  // "texture name ...;"
  for (size_t at : WordsAt(text, "texture")) {
    const size_t name = SkipSpace(text, at + 7);
    // "texture" must be followed by whitespace and a name. Example: "texture tex0;" is blanked
    // through its ';'.
    if (name == at + 7 || name >= text.size() || !IsWord(text[name])) continue;
    const size_t end = text.find(';', name);
    if (end != std::string::npos) Blank(out, at, end + 1);
  }
  // "= sampler_state { ... }"
  for (size_t at : WordsAt(text, "sampler_state")) {
    size_t equals = at;
    while (equals > 0 && std::isspace(static_cast<unsigned char>(text[equals - 1]))) --equals;
    const size_t open = SkipSpace(text, at + 13);
    if (equals == 0 || text[equals - 1] != '=' || open >= text.size() || text[open] != '{') continue;
    const size_t close = text.find('}', open);
    // Blanks from the '=' through the '}', so "sampler2D s = sampler_state { ... };" keeps only
    // "sampler2D s" and the ';'.
    if (close != std::string::npos) Blank(out, equals - 1, close + 1);
  }
  // ": register(cN)", bN and iN too
  for (size_t at : WordsAt(text, "register")) {
    size_t colon = at;
    while (colon > 0 && std::isspace(static_cast<unsigned char>(text[colon - 1]))) --colon;
    size_t k = SkipSpace(text, at + 8);
    if (colon == 0 || text[colon - 1] != ':' || k >= text.size() || text[k] != '(') continue;
    k = SkipSpace(text, k + 1);
    // Only the c, b and i register letters are removed, so sampler and texture registers such as
    // register(s0) stay for glslang.
    if (k >= text.size() || std::strchr("cbiCBI", text[k]) == nullptr) continue;
    size_t digits = k + 1;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
    const size_t close = SkipSpace(text, digits);
    if (digits == k + 1 || close >= text.size() || text[close] != ')') continue;
    // Example: "float4 tint : register(c2);" leaves "float4 tint" and the ';'.
    Blank(out, colon - 1, close + 1);
  }
  return out;
}

bool Shader_Compile(const std::string& text, D3DShaderStage stage, D3DShaderCode* code, std::string* messages) {
  // Both outputs are reset first, so a failure never carries over an earlier compile's code or
  // messages.
  messages->clear();
  *code = D3DShaderCode{};
  code->stage = stage;
  // Set before reflection, which names the uniform block from it.
  code->blockName = stage == D3DShaderStage::kVertex ? "VertexConstants" : "PixelConstants";
  // Whitespace-only text is refused before glslang is touched.
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
    *messages = "empty shader text\n";
    return false;
  }
  Shader_CompileInit();
  std::vector<uint32_t> spirv;
  if (!ToSpirV(Shader_PrePass(text), stage, &spirv, messages)) {
    // A generic message is used when glslang failed without logging anything.
    if (messages->empty()) *messages = "shader compile failed\n";
    return false;
  }
  std::vector<IOPatch> patches;
  try {
    spirv_cross::CompilerGLSL glsl(std::move(spirv));
    spirv_cross::CompilerGLSL::Options options;
    options.version = 330;
    options.es = false;
    options.enable_420pack_extension = false;
    // flip_vert_y writes the "gl_Position.y = -gl_Position.y;" line that WrapMain looks for.
    options.vertex.fixup_clipspace = true;
    options.vertex.flip_vert_y = true;
    glsl.set_common_options(options);
    // Names and decorations must be set before compile(), which emits them. SPIRV-Cross reports
    // errors by throwing, which is caught below.
    RenameStageIO(glsl, stage, &patches);
    ReflectConstants(glsl, code);
    code->glsl = glsl.compile();
  } catch (const std::exception& e) {
    *messages += e.what();
    *messages += '\n';
    return false;
  }
  const std::string wrapped = WrapMain(code->glsl, stage, patches);
  if (!wrapped.empty()) {
    *messages += wrapped;
    return false;
  }
  // The check runs on the final text, including the wrapper.
  if (!CheckGlsl(code->glsl, messages)) return false;
  return true;
}

// ---- Contained compiles ----

namespace {

// Native byte order: the reader is the forked parent on the same machine.
void PutU32(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }
void PutText(std::string& out, const std::string& text) {
  PutU32(out, uint32_t(text.size()));
  out += text;
}

// Field order must match Deserialise exactly. The whole record is prefixed with its length, so the
// parent can split a stream of records and stop at a cut-off one.
std::string Serialise(const ShaderResult& r) {
  std::string out;
  PutU32(out, r.ok ? 1 : 0);
  PutText(out, r.messages);
  PutU32(out, uint32_t(r.code.stage));
  PutText(out, r.code.glsl);
  PutText(out, r.code.blockName);
  PutU32(out, r.code.blockBytes);
  PutU32(out, uint32_t(r.code.constants.size()));
  for (const D3DShaderConstant& c : r.code.constants) {
    PutText(out, c.name);
    for (uint32_t v : {uint32_t(c.set), c.registerIndex, c.registerCount, c.cls, c.type, c.rows, c.columns, c.elements,
                       c.bytes})
      PutU32(out, v);
  }
  PutU32(out, uint32_t(r.code.plan.size()));
  for (const D3DShaderCopy& step : r.code.plan)
    for (uint32_t v : {uint32_t(step.set), uint32_t(step.components), uint32_t(step.reg), step.offset}) PutU32(out, v);
  std::string framed;
  PutU32(framed, uint32_t(out.size()));
  return framed + out;
}

// Reads one record from the child's bytes at *at; false when they are short or malformed.
class RecordReader {
 public:
  // m_end bounds one record, so no field can read into the next. The checks subtract from m_end so
  // they cannot overflow, and the reader must not outlive the bytes it refers to.
  RecordReader(const std::string& bytes, size_t at, size_t end) : m_bytes(bytes), m_at(at), m_end(end) {}
  bool U32(uint32_t* v) {
    if (m_end - m_at < 4) return false;
    std::memcpy(v, m_bytes.data() + m_at, 4);
    m_at += 4;
    return true;
  }
  bool Text(std::string* text) {
    uint32_t n = 0;
    // The text's length prefix is checked against what is left of the record.
    if (!U32(&n) || m_end - m_at < n) return false;
    text->assign(m_bytes, m_at, n);
    m_at += n;
    return true;
  }

 private:
  const std::string& m_bytes;
  size_t m_at, m_end;
};

bool Deserialise(RecordReader& in, ShaderResult* r) {
  uint32_t ok = 0, stage = 0, count = 0;
  if (!in.U32(&ok) || !in.Text(&r->messages) || !in.U32(&stage) || !in.Text(&r->code.glsl) ||
      !in.Text(&r->code.blockName) || !in.U32(&r->code.blockBytes) || !in.U32(&count))
    return false;
  r->ok = ok == 1;
  // 0 means vertex, and any other value means pixel.
  r->code.stage = stage == 0 ? D3DShaderStage::kVertex : D3DShaderStage::kPixel;
  for (uint32_t k = 0; k < count; ++k) {
    D3DShaderConstant c;
    uint32_t v[9];
    if (!in.Text(&c.name)) return false;
    for (uint32_t& x : v)
      if (!in.U32(&x)) return false;
    // Set values above kSampler, more than 4 components, or a register past 16 bits mark the
    // record malformed.
    if (v[0] > uint32_t(D3DRegisterSet::kSampler)) return false;
    c.set = D3DRegisterSet(v[0]);
    c.registerIndex = v[1], c.registerCount = v[2], c.cls = v[3], c.type = v[4], c.rows = v[5], c.columns = v[6];
    c.elements = v[7], c.bytes = v[8];
    r->code.constants.push_back(std::move(c));
  }
  if (!in.U32(&count)) return false;
  for (uint32_t k = 0; k < count; ++k) {
    uint32_t v[4];
    for (uint32_t& x : v)
      if (!in.U32(&x)) return false;
    if (v[0] > uint32_t(D3DRegisterSet::kSampler) || v[1] > 4 || v[2] > 0xFFFF) return false;
    r->code.plan.push_back({D3DRegisterSet(v[0]), uint8_t(v[1]), uint16_t(v[2]), v[3]});
  }
  return true;
}

void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A failed write ends the child with status 3, which the parent sees as a short stream.
    if (n <= 0) _exit(3);
    done += size_t(n);
  }
}

// Runs jobs [first, last) in one child; appends the results it sent to *results and answers
// how the child ended (a wait status), or -1 when no child could be made.
int RunChild(const std::vector<ShaderJob>& jobs, size_t first, size_t last, std::vector<ShaderResult>* results) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return -1;
  }
  if (pid == 0) {
    close(fds[0]);
    // Each result is sent as soon as it is made, so the results before a crash still reach the
    // parent.
    for (size_t k = first; k < last; ++k) {
      ShaderResult r;
      r.ok = Shader_Compile(jobs[k].text, jobs[k].stage, &r.code, &r.messages);
      WriteAll(fds[1], Serialise(r));
    }
    close(fds[1]);
    // _exit leaves without running the parent's exit handlers or destructors in the child.
    _exit(0);
  }
  close(fds[1]);
  std::string bytes;
  char buffer[65536];
  // The pipe is read to its end before waiting, so a child that fills the pipe is never left
  // blocked while the parent waits on it.
  for (;;) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, size_t(n));
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  size_t at = 0;
  // Records are taken until `last` results exist, or until the first cut-off or malformed record.
  // results->size() indexes the jobs because first equals it.
  while (results->size() < last && bytes.size() - at >= 4) {
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + at, 4);
    if (bytes.size() - at - 4 < size) break;
    RecordReader reader(bytes, at + 4, at + 4 + size);
    ShaderResult r;
    if (!Deserialise(reader, &r)) break;
    results->push_back(std::move(r));
    at += 4 + size;
  }
  return status;
}

ShaderResult Crashed(int status) {
  ShaderResult r;
  // The message names the signal when the child was killed by one; any other early end, such as
  // exit status 3, is reported as a plain failure.
  r.messages = WIFSIGNALED(status) ? "shader compiler crashed (signal " + std::to_string(WTERMSIG(status)) + ")\n"
                                   : std::string("shader compiler failed\n");
  return r;
}

}  // namespace

std::vector<ShaderResult> Shader_CompileContained(const std::vector<ShaderJob>& jobs) {
  std::vector<ShaderResult> results;
  if (jobs.empty()) return results;
  // The warm compile runs once in this process, so glslang's setup is done before any fork and
  // each child starts from it.
  static bool warmed = false;
  if (!warmed) {
    // The warm compile, once: every child inherits the front end's tables.
    D3DShaderCode warm;
    std::string messages;
    Shader_Compile("float4 main() : COLOR0 { return 1; }", D3DShaderStage::kPixel, &warm, &messages);
    warmed = true;
  }
  bool single = false;  // after a crash, one child per job
  // Example: 5 jobs, and the child crashes in job 2 after sending jobs 0 and 1. Job 2 gets a crash
  // result, and jobs 3 and 4 then run each in their own child.
  while (results.size() < jobs.size()) {
    const size_t first = results.size();
    const size_t last = single ? first + 1 : jobs.size();
    const int status = RunChild(jobs, first, last, &results);
    if (status == -1) {
      // No child could be made: the job fails rather than risk this process.
      ShaderResult r;
      r.messages = "shader compiler could not start\n";
      results.push_back(std::move(r));
      // The loop goes on with the next job, so every job gets a result.
      continue;
    }
    // The first job without a result is blamed, and from then on each job runs alone so that a
    // crash affects only itself.
    if (results.size() < last) {
      results.push_back(Crashed(status));
      single = true;
    }
  }
  return results;
}
