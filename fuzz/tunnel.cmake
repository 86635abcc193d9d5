# Tunnel control: the reader of the WireGuard configuration, and the
# checks that keep anything but a dotted quad, and any path cmd would not read as itself, out
# of the elevated commands.
orvane_add_fuzzer(tunnel_status SOURCES ${CMAKE_CURRENT_LIST_DIR}/tunnel_status_fuzz.cpp
                  LIBS orvane_tunnel)
