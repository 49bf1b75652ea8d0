# Precompiled headers: the Qt and standard headers most files include are parsed once per target
# instead of once per file, which was most of each file's compile time. FERRILY_PCH=OFF (as
# tools/test --sanitize builds) compiles every file on its own includes alone, so a missing one
# still fails a build.
if(NOT FERRILY_PCH)
    return()
endif()

set(_ferrily_pch_core
    <QByteArray> <QCoreApplication> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QObject>
    <QSet> <QString> <QStringList>
    <algorithm> <atomic> <chrono> <filesystem> <functional> <memory> <mutex> <optional> <string>
    <thread> <vector>)
set(_ferrily_pch_tests <QTemporaryDir> <gtest/gtest.h>)

function(_ferrily_pch_list out)
    set(list)
    foreach(header ${ARGN})
        string(REPLACE ">" "$<ANGLE-R>" header "${header}")
        list(APPEND list "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
    endforeach()
    set(${out} "${list}" PARENT_SCOPE)
endfunction()

# Every target on the phone link takes Qt Core through it; the tests' support adds its own.
_ferrily_pch_list(_core ${_ferrily_pch_core})
target_precompile_headers(ferrily_phone PUBLIC ${_core})
if(TARGET ferrily_test_support)
    _ferrily_pch_list(_tests ${_ferrily_pch_tests})
    target_precompile_headers(ferrily_test_support INTERFACE ${_tests})
endif()
