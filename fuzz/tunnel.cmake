# Tunnel control: the readers of sc.exe output and of the WireGuard configuration, and the
# check that keeps anything but a dotted quad out of the elevated scripts.
orvane_add_fuzzer(tunnel_status SOURCES ${CMAKE_CURRENT_LIST_DIR}/tunnel_status_fuzz.cpp
                  LIBS orvane_tunnel)
