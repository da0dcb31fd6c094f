# Shared build helpers.

# Warnings for our own code; -Werror keeps main clean. A few GCC 12 diagnostics that misfire at -O2
# on std containers stay warnings.
function(zorbel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror
    $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized -Wno-error=stringop-overflow -Wno-error=array-bounds -Wno-error=restrict>)
endfunction()

# zorbel_subsystem(TARGET DIR [STATIC] [DEPS targets...] [LIBS libraries...] [SOURCES generated files...]):
# every .cpp and .c file below DIR makes one library: an OBJECT library, which the program's static
# library gathers, or with STATIC a static library of its own, which the linker reads in the order
# of the DEPS chain; a file added to DIR is picked up at the next build without editing CMake. A
# subsystem with no sources yet is an INTERFACE library, so the program can name it before it has code.
function(zorbel_subsystem target dir)
  cmake_parse_arguments(A "STATIC" "" "DEPS;LIBS;SOURCES" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  list(SORT srcs)
  if(srcs OR A_SOURCES)
    if(A_STATIC)
      add_library(${target} STATIC ${srcs} ${A_SOURCES})
    else()
      add_library(${target} OBJECT ${srcs} ${A_SOURCES})
    endif()
    target_link_libraries(${target} PUBLIC ${A_DEPS} ${A_LIBS})
    zorbel_warnings(${target})
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${A_DEPS} ${A_LIBS})
  endif()
endfunction()

# zorbel_pch(TARGET HEADERS...): precompiles the heaviest headers TARGET's sources share, once per
# target instead of once per source; a build without the option (or without the target's sources)
# compiles as before. Only what every source may see: standard and library headers, no header of ours
# that has settings to choose.
function(zorbel_pch target)
  get_target_property(type ${target} TYPE)
  if(ZORBEL_PCH AND NOT type STREQUAL "INTERFACE_LIBRARY")
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# zorbel_embed(TARGET SYMBOL FILE): links FILE's bytes into TARGET; C++ reads them through
# `std::span<const unsigned char> SYMBOL()` declared with ZORBEL_EMBEDDED(SYMBOL) from common/embed.h.
function(zorbel_embed target symbol file)
  get_filename_component(abs ${file} ABSOLUTE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.S)
  file(WRITE ${out}.in
"    .section .rodata\n    .balign 16\n    .global zorbel_embed_${symbol}_begin\n    .global zorbel_embed_${symbol}_end\nzorbel_embed_${symbol}_begin:\n    .incbin \"${abs}\"\nzorbel_embed_${symbol}_end:\n    .byte 0\n    .section .note.GNU-stack,\"\",@progbits\n")
  configure_file(${out}.in ${out} COPYONLY)
  set_source_files_properties(${out} PROPERTIES OBJECT_DEPENDS ${abs})
  target_sources(${target} PRIVATE ${out})
endfunction()

# zorbel_nasm_program(NAME SRC): assembles SRC (nasm, -f bin) into NAME in the current binary dir.
# DOS test programs carry their own MZ header through tests/kit/mz.inc.
function(zorbel_nasm_program name src)
  get_filename_component(abs ${src} ABSOLUTE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name})
  # Include files beside the sources: a change to any of them reassembles.
  get_filename_component(dir ${abs} DIRECTORY)
  file(GLOB incs CONFIGURE_DEPENDS ${dir}/*.inc)
  add_custom_command(OUTPUT ${out}
    COMMAND nasm -f bin -I${CMAKE_SOURCE_DIR}/tests/kit/ -I${CMAKE_CURRENT_SOURCE_DIR}/ -o ${out} ${abs}
    DEPENDS ${abs} ${incs} ${CMAKE_SOURCE_DIR}/tests/kit/mz.inc
    COMMENT "nasm ${name}" VERBATIM)
  add_custom_target(nasm_${name} ALL DEPENDS ${out})
endfunction()
