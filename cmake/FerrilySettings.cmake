# Settings every Ferrily target shares, carried by one INTERFACE target.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# cmake/FerrilyPch.cmake
option(FERRILY_PCH "Precompile the Qt, standard and GoogleTest headers most files include" ON)

add_library(ferrily_settings INTERFACE)
target_compile_features(ferrily_settings INTERFACE cxx_std_20)
target_include_directories(ferrily_settings INTERFACE "${PROJECT_SOURCE_DIR}")
target_compile_options(ferrily_settings INTERFACE -Wall -Wextra -Wpedantic)
if(FERRILY_WERROR)
    target_compile_options(ferrily_settings INTERFACE -Werror)
endif()
target_compile_definitions(ferrily_settings INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    # Qt 6.4 ignores it (it came with 6.7); from 6.7 on it refuses connect() without a context object.
    QT_NO_CONTEXTLESS_CONNECT
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_FOREACH)

if(FERRILY_SANITIZE)
    # Applied to the whole build so that every object, test and library is instrumented alike.
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

if(FERRILY_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "FERRILY_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
    endif()
    # Coverage for the fuzzer in every object; only the harnesses link libFuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
