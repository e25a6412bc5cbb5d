# lumora_register_server(<target>)
# Registers a component server library into the build's registry after each build of it,
# by running regsvr on the built library with LUMORA_REGISTRY_DIR=${LUMORA_BUILD_REGISTRY}.
# It also keeps the symbols of the static libraries linked into the server out of its export
# table, so only the server's own entry points are visible.
function(lumora_register_server target)
    target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E env "LUMORA_REGISTRY_DIR=${LUMORA_BUILD_REGISTRY}"
                $<TARGET_FILE:regsvr> -s $<TARGET_FILE:${target}>
        COMMENT "Registering ${target} in ${LUMORA_BUILD_REGISTRY}"
        VERBATIM)
    # regsvr must be built before the server it registers.
    add_dependencies(${target} regsvr)
endfunction()
