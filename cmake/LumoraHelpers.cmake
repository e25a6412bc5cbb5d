# lumora_add_test(NAME name SOURCES a.cpp ... LIBS lib ... [ENV VAR=value ...])
# One GoogleTest executable; its tests are discovered into CTest and run
# with the build tree's registry and the source folders known.
function(lumora_add_test)
    cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;ENV" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
    target_compile_definitions(${T_NAME} PRIVATE
        LUMORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        LUMORA_BINARY_DIR="${PROJECT_BINARY_DIR}"
        LUMORA_SAMPLES_DIR="${PROJECT_SOURCE_DIR}/../shared/samples")
    gtest_discover_tests(${T_NAME}
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "LUMORA_REGISTRY_DIR=${LUMORA_BUILD_REGISTRY};${T_ENV}")
endfunction()

# lumora_add_qt_test(NAME name SOURCES a.cpp ... LIBS lib ... [ENV VAR=value ...])
# One QtTest executable, run headless (offscreen platform, WebEngine without its sandbox, which
# refuses to start as root) against the build tree's registry. Screenshots that tests save go to
# LUMORA_SCREENSHOT_DIR in the build folder.
function(lumora_add_qt_test)
    cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;ENV" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    set_target_properties(${T_NAME} PROPERTIES AUTOMOC ON)
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} Qt6::Test)
    target_compile_definitions(${T_NAME} PRIVATE
        LUMORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        LUMORA_BINARY_DIR="${PROJECT_BINARY_DIR}"
        LUMORA_SAMPLES_DIR="${PROJECT_SOURCE_DIR}/../shared/samples")
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES
        TIMEOUT 300
        ENVIRONMENT "LUMORA_REGISTRY_DIR=${LUMORA_BUILD_REGISTRY};QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1;XDG_RUNTIME_DIR=${LUMORA_XDG_RUNTIME_DIR};LUMORA_SCREENSHOT_DIR=${PROJECT_BINARY_DIR}/screenshots;${T_ENV}")
endfunction()
