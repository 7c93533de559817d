#include "shader/Shader_Compile.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_glsl.hpp>

#include <cctype>
#include <cstring>

namespace {

bool g_compilerReady = false;

// Replaces every character of [begin, end) but newlines by a space.
void Blank(std::string& text, size_t begin, size_t end) {
  for (size_t k = begin; k < end && k < text.size(); ++k)
    if (text[k] != '\n' && text[k] != '\r') text[k] = ' ';
}

bool IsWord(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

size_t SkipSpace(const std::string& text, size_t at) {
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  return at;
}

// The positions where `word` stands as a whole word.
std::vector<size_t> WordsAt(const std::string& text, const char* word) {
  std::vector<size_t> found;
  const size_t n = std::strlen(word);
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + n))
    if ((at == 0 || !IsWord(text[at - 1])) && (at + n >= text.size() || !IsWord(text[at + n]))) found.push_back(at);
  return found;
}

// "TEXCOORD" -> "TEXCOORD0", "color1" -> "COLOR1".
std::string SemanticName(std::string semantic) {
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
  return base.size() < semantic.size() ? uint32_t(std::stoul(semantic.substr(base.size()))) : 0;
}

bool ToSpirV(const std::string& text, D3DShaderStage stage, std::vector<uint32_t>* spirv, std::string* messages) {
  const EShLanguage language = stage == D3DShaderStage::kVertex ? EShLangVertex : EShLangFragment;
  glslang::TShader shader(language);
  const char* source = text.c_str();
  shader.setStrings(&source, 1);
  shader.setEntryPoint("main");
  shader.setSourceEntryPoint("main");
  shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientVulkan, 100);
  shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
  shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
  shader.setEnvTargetHlslFunctionality1();
  shader.setAutoMapLocations(true);
  shader.setAutoMapBindings(true);
  const auto rules = EShMessages(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl | EShMsgHlslDX9Compatible);
  const bool parsed = shader.parse(GetDefaultResources(), 100, false, rules);
  *messages += shader.getInfoLog();
  if (!parsed) return false;
  glslang::TProgram program;
  program.addShader(&shader);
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
  return !spirv->empty() && log.find("error") == std::string::npos &&
         log.find("Missing functionality") == std::string::npos;
}

// Stage inputs and outputs named by semantic, the built-in ones turned into GLSL built-ins.
void RenameStageIO(spirv_cross::CompilerGLSL& glsl, D3DShaderStage stage) {
  const spirv_cross::ShaderResources resources = glsl.get_shader_resources();
  const bool vertex = stage == D3DShaderStage::kVertex;
  auto name = [&](const spirv_cross::Resource& r, bool input) {
    const std::string semantic = SemanticName(glsl.get_decoration_string(r.id, spv::DecorationUserSemantic));
    const std::string base = SemanticBase(semantic);
    if (!vertex && input && (base == "VPOS" || (base == "POSITION"))) {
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
      glsl.set_decoration(r.id, spv::DecorationLocation, SemanticIndex(semantic));
      return;
    }
    glsl.set_name(r.id, (vertex && input ? "a_" : "v_") + semantic);
    glsl.unset_decoration(r.id, spv::DecorationLocation);
  };
  for (const auto& r : resources.stage_inputs) name(r, true);
  for (const auto& r : resources.stage_outputs) name(r, false);
}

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
      const uint32_t vectors = type.columns > 1 && rowMajor ? type.vecsize : type.columns;
      const uint32_t components = type.columns > 1 && rowMajor ? type.columns : type.vecsize;
      const uint32_t matrixStride = type.columns > 1 ? glsl.type_struct_member_matrix_stride(block, m) : 0;
      c.registerIndex = next[uint32_t(c.set)];
      if (c.cls == D3DXPC_STRUCT) {
        c.registerCount = (c.bytes + 15) / 16;
      } else if (c.set == D3DRegisterSet::kBool) {
        c.registerCount = c.elements * c.columns;
        for (uint32_t e = 0; e < c.elements; ++e)
          code->plan.push_back({c.set, uint8_t(c.columns), uint16_t(c.registerIndex + e * c.columns),
                                offset + e * arrayStride});
      } else {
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

// The device's half-pixel shift, added after the y flip.
bool AddPixelOffset(std::string& glsl) {
  const std::string flip = "gl_Position.y = -gl_Position.y;";
  const size_t at = glsl.find(flip);
  if (at == std::string::npos) return false;
  glsl.insert(at + flip.size(), "\n    gl_Position.xy += u_PixelOffset * gl_Position.w;");
  const size_t header = glsl.find('\n');
  glsl.insert(header + 1, "uniform vec2 u_PixelOffset;\n");
  return true;
}

}  // namespace

void Shader_CompileInit() {
  if (g_compilerReady) return;
  glslang::InitializeProcess();
  g_compilerReady = true;
}

std::string Shader_PrePass(const std::string& text) {
  std::string out = text;
  // "texture name ...;"
  for (size_t at : WordsAt(text, "texture")) {
    const size_t name = SkipSpace(text, at + 7);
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
    if (close != std::string::npos) Blank(out, equals - 1, close + 1);
  }
  // ": register(cN)", bN and iN too
  for (size_t at : WordsAt(text, "register")) {
    size_t colon = at;
    while (colon > 0 && std::isspace(static_cast<unsigned char>(text[colon - 1]))) --colon;
    size_t k = SkipSpace(text, at + 8);
    if (colon == 0 || text[colon - 1] != ':' || k >= text.size() || text[k] != '(') continue;
    k = SkipSpace(text, k + 1);
    if (k >= text.size() || std::strchr("cbiCBI", text[k]) == nullptr) continue;
    size_t digits = k + 1;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
    const size_t close = SkipSpace(text, digits);
    if (digits == k + 1 || close >= text.size() || text[close] != ')') continue;
    Blank(out, colon - 1, close + 1);
  }
  return out;
}

bool Shader_Compile(const std::string& text, D3DShaderStage stage, D3DShaderCode* code, std::string* messages) {
  messages->clear();
  *code = D3DShaderCode{};
  code->stage = stage;
  code->blockName = stage == D3DShaderStage::kVertex ? "VertexConstants" : "PixelConstants";
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
    *messages = "empty shader text\n";
    return false;
  }
  Shader_CompileInit();
  std::vector<uint32_t> spirv;
  if (!ToSpirV(Shader_PrePass(text), stage, &spirv, messages)) {
    if (messages->empty()) *messages = "shader compile failed\n";
    return false;
  }
  try {
    spirv_cross::CompilerGLSL glsl(std::move(spirv));
    spirv_cross::CompilerGLSL::Options options;
    options.version = 330;
    options.es = false;
    options.enable_420pack_extension = false;
    options.vertex.fixup_clipspace = true;
    options.vertex.flip_vert_y = true;
    glsl.set_common_options(options);
    RenameStageIO(glsl, stage);
    ReflectConstants(glsl, code);
    code->glsl = glsl.compile();
  } catch (const std::exception& e) {
    *messages += e.what();
    *messages += '\n';
    return false;
  }
  if (stage == D3DShaderStage::kVertex && !AddPixelOffset(code->glsl)) {
    *messages += "vertex program writes no position\n";
    return false;
  }
  return true;
}
