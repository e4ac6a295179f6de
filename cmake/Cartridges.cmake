# Building our own test programs for the emulated processors from source with
# Debian's cross assemblers. Nothing here is committed as a binary.

find_program(VR_M68K_AS m68k-linux-gnu-as)
find_program(VR_M68K_LD m68k-linux-gnu-ld)
find_program(VR_M68K_OBJCOPY m68k-linux-gnu-objcopy)
find_program(VR_SH_AS sh4-linux-gnu-as)
find_program(VR_SH_LD sh4-linux-gnu-ld)
find_program(VR_SH_OBJCOPY sh4-linux-gnu-objcopy)
find_program(VR_Z80ASM z80asm)

# vr_m68k_rom(name SOURCES a.s ... [DEPENDS files...])
# Assembles and links at address 0 into a raw big-endian ROM image
# ${CMAKE_CURRENT_BINARY_DIR}/${name}.bin, built by the target rom_${name}.
# Sources may .include files from their own folder and from the binary folder.
function(vr_m68k_rom name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPENDS" ${ARGN})
  set(objs)
  foreach(src IN LISTS A_SOURCES)
    get_filename_component(base ${src} NAME_WE)
    set(obj ${CMAKE_CURRENT_BINARY_DIR}/${name}_${base}.o)
    add_custom_command(OUTPUT ${obj}
      COMMAND ${VR_M68K_AS} -m68000 --register-prefix-optional
              -I ${CMAKE_CURRENT_SOURCE_DIR} -I ${CMAKE_CURRENT_BINARY_DIR}
              -o ${obj} ${CMAKE_CURRENT_SOURCE_DIR}/${src}
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${src} ${A_DEPENDS}
      COMMENT "Assembling 68000 ${src}" VERBATIM)
    list(APPEND objs ${obj})
  endforeach()
  set(bin ${CMAKE_CURRENT_BINARY_DIR}/${name}.bin)
  add_custom_command(OUTPUT ${bin}
    COMMAND ${VR_M68K_LD} -e 0 -Ttext=0 -o ${name}.elf ${objs}
    COMMAND ${VR_M68K_OBJCOPY} -O binary ${name}.elf ${bin}
    DEPENDS ${objs}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    COMMENT "Linking ROM ${name}.bin" VERBATIM)
  add_custom_target(rom_${name} ALL DEPENDS ${bin})
endfunction()

# vr_sh2_binary(name SOURCE s.s [ORIGIN addr]): SH-2 code, big-endian, raw image.
function(vr_sh2_binary name)
  cmake_parse_arguments(A "" "SOURCE;ORIGIN" "DEPENDS" ${ARGN})
  if(NOT A_ORIGIN)
    set(A_ORIGIN 0)
  endif()
  set(obj ${CMAKE_CURRENT_BINARY_DIR}/${name}.o)
  set(bin ${CMAKE_CURRENT_BINARY_DIR}/${name}.bin)
  add_custom_command(OUTPUT ${bin}
    COMMAND ${VR_SH_AS} --isa=sh2 -big -I ${CMAKE_CURRENT_SOURCE_DIR} -o ${obj} ${CMAKE_CURRENT_SOURCE_DIR}/${A_SOURCE}
    COMMAND ${VR_SH_LD} -EB -e ${A_ORIGIN} -Ttext=${A_ORIGIN} -o ${name}.elf ${obj}
    COMMAND ${VR_SH_OBJCOPY} -O binary ${name}.elf ${bin}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${A_SOURCE} ${A_DEPENDS}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    COMMENT "Assembling SH-2 ${A_SOURCE}" VERBATIM)
  add_custom_target(sh2_${name} ALL DEPENDS ${bin})
endfunction()

# vr_z80_binary(name SOURCE s.asm): Z80 code as a raw image.
function(vr_z80_binary name)
  cmake_parse_arguments(A "" "SOURCE" "DEPENDS" ${ARGN})
  set(bin ${CMAKE_CURRENT_BINARY_DIR}/${name}.bin)
  add_custom_command(OUTPUT ${bin}
    COMMAND ${VR_Z80ASM} -I ${CMAKE_CURRENT_SOURCE_DIR} -o ${bin} ${CMAKE_CURRENT_SOURCE_DIR}/${A_SOURCE}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${A_SOURCE} ${A_DEPENDS}
    COMMENT "Assembling Z80 ${A_SOURCE}" VERBATIM)
  add_custom_target(z80_${name} ALL DEPENDS ${bin})
endfunction()

# vr_cartridge_blob(name [GAME_NAME text]): packs the ROM image of
# vr_m68k_rom(name) with cartridge-pack into the cartridge blob the front end
# loads, ${CMAKE_CURRENT_BINARY_DIR}/${name}.blob, built by the target blob_${name}.
function(vr_cartridge_blob name)
  cmake_parse_arguments(A "" "GAME_NAME" "" ${ARGN})
  set(options)
  if(A_GAME_NAME)
    list(APPEND options --name ${A_GAME_NAME})
  endif()
  set(bin ${CMAKE_CURRENT_BINARY_DIR}/${name}.bin)
  set(blob ${CMAKE_CURRENT_BINARY_DIR}/${name}.blob)
  add_custom_command(OUTPUT ${blob}
    COMMAND cartridge-pack ${bin} ${blob} ${options}
    DEPENDS cartridge-pack ${bin}
    COMMENT "Packing cartridge ${name}.blob" VERBATIM)
  add_custom_target(blob_${name} ALL DEPENDS ${blob})
  add_dependencies(blob_${name} rom_${name})
endfunction()
