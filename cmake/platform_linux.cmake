# What the core's Linux files (*_linux.cpp) need beyond Qt Core: the sleep guard speaks to logind
# over D-Bus, and the phone link asks the desktop's MTP service to let go of a phone over D-Bus.
# Another system brings its own platform_<system>.cmake beside this one.
find_package(Qt6 REQUIRED COMPONENTS DBus)
target_link_libraries(ferrily_core PRIVATE Qt6::DBus)
# The phone link's target lives in its own folder, where an imported target of this one is unseen.
set_target_properties(Qt6::DBus PROPERTIES IMPORTED_GLOBAL TRUE)
target_link_libraries(ferrily_phone PRIVATE Qt6::DBus)
