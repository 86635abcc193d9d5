# Build helpers shared by every folder.

function(orvane_setup_toolchain)
  if(WIN32)
    # Static: the product is one self-contained executable.
    add_link_options(-static -static-libgcc -static-libstdc++)
    add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
    # nlohmann/json is header-only; expose just its folder, not the host's /usr/include.
    set(shim ${CMAKE_BINARY_DIR}/third_party_include)
    file(MAKE_DIRECTORY ${shim})
    file(CREATE_LINK /usr/include/nlohmann ${shim}/nlohmann SYMBOLIC)
    set(ORVANE_JSON_INCLUDE ${shim} CACHE INTERNAL "")
  else()
    set(ORVANE_JSON_INCLUDE "" CACHE INTERNAL "")
  endif()
  if(ORVANE_SANITIZE OR ORVANE_TSAN OR ORVANE_FUZZ)
    # Line tables are all a sanitizer's report needs (file and line of each frame); full
    # debug information makes every compile of these builds about a third slower.
    add_compile_options(-g1)
  endif()
  if(ORVANE_SANITIZE)
    # -O1 keeps the sanitized suite fast enough to run in full on every change.
    add_compile_options(-O1 -fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
  endif()
  if(ORVANE_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
  endif()
  if(ORVANE_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
  endif()
endfunction()

# Warnings on and treated as errors for our own targets.
function(orvane_warnings target)
  # C and C++ only: the resource compiler of the Windows programs takes none of these.
  set(code "$<COMPILE_LANGUAGE:C,CXX>")
  target_compile_options(${target} PRIVATE
                         "$<${code}:-Wall;-Wextra;-Werror;-Wno-missing-field-initializers>")
  if(ORVANE_SANITIZE OR ORVANE_TSAN)
    # GCC 12 reports false "maybe uninitialized" warnings inside the standard library
    # when sanitizers instrument it.
    target_compile_options(${target} PRIVATE "$<${code}:-Wno-maybe-uninitialized>")
  endif()
endfunction()

# A static library from the listed sources, with the tree's root on the include path.
function(orvane_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  if(ORVANE_JSON_INCLUDE)
    target_include_directories(${name} SYSTEM PUBLIC ${ORVANE_JSON_INCLUDE})
  endif()
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  orvane_warnings(${name})
endfunction()

# Sources of this folder for the current platform: *.cpp, plus win/*.cpp on Windows or
# posix/*.cpp elsewhere.
function(orvane_platform_sources out dir)
  file(GLOB common CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(WIN32)
    file(GLOB specific CONFIGURE_DEPENDS ${dir}/win/*.cpp)
  else()
    file(GLOB specific CONFIGURE_DEPENDS ${dir}/posix/*.cpp)
  endif()
  set(${out} ${common} ${specific} PARENT_SCOPE)
endfunction()
