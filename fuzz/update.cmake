# Updates: the manifest's decoder, the version comparisons and the check that only a plain
# SHA-256 digest reaches the elevated command.
orvane_add_fuzzer(update_version SOURCES ${CMAKE_CURRENT_LIST_DIR}/update_version_fuzz.cpp
                  LIBS orvane_update)
