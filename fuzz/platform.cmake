# The platform layer: the directory of an icon file.
orvane_add_fuzzer(ico SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ico_fuzz.cpp LIBS orvane_platform)
