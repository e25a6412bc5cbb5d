# Writes the man page of kado from its own help (cmake -P).
#   -DKADO=path/to/kado -DOUT=kado.1 -DVERSION=x.y.z [-DHELP2MAN=path/to/help2man]
# help2man gives the usual sections; without it (or when it fails) the page is the help text as it
# is, under a NAME section, so that the build never depends on it.
set(name "read Swedish bank files through the rule books of an index file")

set(done FALSE)
if(HELP2MAN)
    execute_process(
        COMMAND ${HELP2MAN} --no-info --no-discard-stderr --section=1 --name=${name}
                --version-string=${VERSION} --help-option=--help-all --output=${OUT} ${KADO}
        RESULT_VARIABLE result ERROR_VARIABLE errors)
    if(result EQUAL 0)
        set(done TRUE)
    else()
        message(WARNING "help2man failed (${errors}); kado's man page is its plain help text")
    endif()
else()
    message(STATUS "help2man not found; kado's man page is its plain help text")
endif()

if(NOT done)
    execute_process(COMMAND ${KADO} --help-all OUTPUT_VARIABLE help RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${KADO} --help-all failed: ${result}")
    endif()
    string(REPLACE "${KADO}" "kado" help "${help}")
    # roff: backslashes are escapes, and a line starting with '.' or "'" would be a request.
    string(REPLACE "\\" "\\e" help "${help}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
    string(TIMESTAMP month "%B %Y" UTC)
    file(WRITE ${OUT} ".TH KADO 1 \"${month}\" \"kado ${VERSION}\" \"User Commands\"\n"
                      ".SH NAME\nkado \\- ${name}\n.SH DESCRIPTION\n.nf\n${help}.fi\n")
endif()
