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
