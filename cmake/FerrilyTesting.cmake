include(GoogleTest)

# ferrily_add_test(NAME name SOURCES ... [LIBS ...] [GUI] [ENVIRONMENT VAR=value ...] [PROPERTIES ...])
# One GoogleTest binary, its cases registered with CTest one by one.
function(ferrily_add_test)
    cmake_parse_arguments(T "GUI" "NAME" "SOURCES;LIBS;ENVIRONMENT;PROPERTIES" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    set_target_properties(${T_NAME} PROPERTIES AUTOMOC ON)
    if(T_GUI)
        target_link_libraries(${T_NAME} PRIVATE ferrily_test_main_gui)
    else()
        target_link_libraries(${T_NAME} PRIVATE ferrily_test_main)
    endif()
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS})
    set(env "QT_QPA_PLATFORM=offscreen" ${T_ENVIRONMENT})
    # ENVIRONMENT takes a list; escaped so that test discovery keeps it one property value.
    string(REPLACE ";" "\\;" env "${env}")
    gtest_discover_tests(${T_NAME}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300 ${T_PROPERTIES})
endfunction()
