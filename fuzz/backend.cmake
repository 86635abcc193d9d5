# The backend's answers: the router list and the access configuration.
orvane_add_fuzzer(backend_devices SOURCES backend_devices_fuzz.cpp LIBS orvane_backend)
orvane_add_fuzzer(backend_wg_config SOURCES backend_wg_config_fuzz.cpp LIBS orvane_backend)
