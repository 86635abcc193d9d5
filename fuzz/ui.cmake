# The dialog host: page-to-native messages and script literals.
orvane_add_fuzzer(ui_bridge SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ui_bridge_fuzz.cpp LIBS orvane_ui)
