# What the core's Linux files (*_linux.cpp) need beyond Qt Core: the sleep guard speaks to logind
# over D-Bus. Another system brings its own platform_<system>.cmake beside this one.
find_package(Qt6 REQUIRED COMPONENTS DBus)
target_link_libraries(ferrily_core PRIVATE Qt6::DBus)
