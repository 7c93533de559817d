# System libraries from Debian, gathered into one interface target.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(SDL2 CONFIG REQUIRED)
find_package(OpenAL REQUIRED)
find_package(box2d CONFIG REQUIRED)
find_package(json-c CONFIG REQUIRED)
find_package(Freetype REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(GIF REQUIRED)
find_package(ZLIB REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
pkg_check_modules(LIBZIP     REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(VORBISIDEC REQUIRED IMPORTED_TARGET vorbisidec)
pkg_check_modules(ALUT       REQUIRED IMPORTED_TARGET freealut)
pkg_check_modules(MPG123     REQUIRED IMPORTED_TARGET libmpg123)
pkg_check_modules(EPOXY      REQUIRED IMPORTED_TARGET epoxy)
# The shader compiler: the HLSL front end to SPIR-V, and SPIR-V back to GLSL. glslang's package
# looks for Threads itself, so Threads comes first (above); its package config also names the
# command-line tools, so glslang-tools is installed with it.
find_package(glslang CONFIG REQUIRED)
find_package(spirv_cross_core CONFIG REQUIRED)
find_package(spirv_cross_glsl CONFIG REQUIRED)

add_library(runner_deps INTERFACE)
target_compile_definitions(runner_deps INTERFACE AL_ALEXT_PROTOTYPES ENABLE_HLSL=1)
target_link_libraries(runner_deps INTERFACE
  SDL2::SDL2 OpenAL::OpenAL PkgConfig::ALUT PkgConfig::VORBISIDEC PkgConfig::MPG123 box2d::box2d
  PkgConfig::LIBZIP json-c::json-c Freetype::Freetype PNG::PNG JPEG::JPEG GIF::GIF
  ZLIB::ZLIB CURL::libcurl PkgConfig::EPOXY OpenGL::EGL
  glslang::glslang glslang::SPIRV glslang::glslang-default-resource-limits spirv-cross-glsl spirv-cross-core
  Threads::Threads ${CMAKE_DL_LIBS})
