# Checks the layers of the runtime's source folders: an `#include "folder/..."` may point to its
# own level or a lower one, never higher, and no chain of includes between folders comes back to
# where it started. Each include against the table is printed as `file:line: from (level) includes
# to (level)`, each folder cycle with its folders; either makes the check fail.
#
#   cmake -DSOURCE_DIR=<src> -P CheckLayers.cmake
#
# `graphics/device` counts as a folder of its own; `main.cpp` at the top of SOURCE_DIR is the top
# level. An include without a folder (same folder) is not checked. A folder missing from the table
# fails the check, so a new folder gets its level here.

cmake_minimum_required(VERSION 3.25)

set(LAYER_TABLE
  "platform=1"
  "base=2"
  "os=3"
  "support=4" "variable=4" "buffer=4" "option=4" "debug=4"
  "code=5"
  "graphics/device=6"
  "graphics=7"
  "sprite=8" "background=8" "font=8" "path=8" "timeline=8" "object=8" "sound=8"
  "animation=8" "shader=8" "particle=8" "physics=8" "extension=8" "networking=8" "iap=8"
  "steam=8"
  "io=9"
  "room=10" "motion=10"
  "function=11"
  "runner=12"
  "run=13"
  "main.cpp=14")

if(NOT SOURCE_DIR OR NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "layer check: SOURCE_DIR must name the source folder")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

set(folders "")
foreach(row ${LAYER_TABLE})
  string(REPLACE "=" ";" pair "${row}")
  list(GET pair 0 name)
  list(GET pair 1 level)
  set("level_${name}" ${level})
  set("out_${name}" "")
endforeach()

# The folder a path (relative to SOURCE_DIR) belongs to.
function(layer_folder path out)
  if(path MATCHES "^graphics/device/")
    set(${out} "graphics/device" PARENT_SCOPE)
  elseif(path MATCHES "^([^/]+)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "${path}" PARENT_SCOPE)
  endif()
endfunction()

set(errors 0)
set(upward 0)
file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
list(SORT files)
foreach(file ${files})
  layer_folder("${file}" from)
  if(NOT DEFINED "level_${from}")
    message("${file}: folder '${from}' has no level in the layer table")
    math(EXPR errors "${errors} + 1")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
  if(NOT includes)
    continue()
  endif()
  set(content "")
  foreach(line ${includes})
    if(NOT line MATCHES "\"([^\"]+/[^\"]+)\"")
      continue()
    endif()
    layer_folder("${CMAKE_MATCH_1}" to)
    if(to STREQUAL from)
      continue()
    endif()
    if(NOT DEFINED "level_${to}")
      message("${file}: includes ${CMAKE_MATCH_1} from folder '${to}', which has no level")
      math(EXPR errors "${errors} + 1")
      continue()
    endif()
    set(included "${CMAKE_MATCH_1}")
    list(APPEND "out_${from}" "${to}")
    if(${level_${to}} GREATER ${level_${from}})
      # The line number, found by the include's text; only read for a failing include.
      if(content STREQUAL "")
        file(READ "${SOURCE_DIR}/${file}" content)
      endif()
      string(FIND "${content}" "${line}" at)
      string(SUBSTRING "${content}" 0 ${at} before)
      string(REGEX MATCHALL "\n" newlines "${before}")
      list(LENGTH newlines number)
      math(EXPR number "${number} + 1")
      message("${file}:${number}: ${from} (level ${level_${from}}) includes ${to} (level ${level_${to}}): ${included}")
      math(EXPR upward "${upward} + 1")
    endif()
  endforeach()
endforeach()

# Folder cycles: the folders each folder reaches through includes; two folders that reach each
# other lie on one cycle. Each strongly connected component is reported once.
set(names "")
foreach(row ${LAYER_TABLE})
  string(REGEX REPLACE "=.*" "" name "${row}")
  list(APPEND names "${name}")
  if(out_${name})
    list(REMOVE_DUPLICATES "out_${name}")
  endif()
endforeach()
foreach(name ${names})
  set(reach ${out_${name}})
  set(queue ${out_${name}})
  while(queue)
    list(POP_FRONT queue next)
    foreach(to ${out_${next}})
      if(NOT to IN_LIST reach)
        list(APPEND reach "${to}")
        list(APPEND queue "${to}")
      endif()
    endforeach()
  endwhile()
  set("reach_${name}" ${reach})
endforeach()
set(cycles 0)
set(largest 0)
set(placed "")
foreach(name ${names})
  if(name IN_LIST placed OR NOT name IN_LIST reach_${name})
    continue()
  endif()
  set(component "")
  foreach(other ${names})
    if(other STREQUAL name OR (other IN_LIST reach_${name} AND name IN_LIST reach_${other}))
      list(APPEND component "${other}")
    endif()
  endforeach()
  list(APPEND placed ${component})
  list(LENGTH component size)
  if(size GREATER largest)
    set(largest ${size})
  endif()
  math(EXPR cycles "${cycles} + 1")
  string(REPLACE ";" " " shown "${component}")
  message("folder cycle of ${size} folders: ${shown}")
endforeach()

message("layer check: ${upward} includes against the layer table, ${cycles} folder cycles (largest ${largest} folders)")
if(upward GREATER 0 OR cycles GREATER 0 OR errors GREATER 0)
  message(FATAL_ERROR "layer check failed")
endif()
