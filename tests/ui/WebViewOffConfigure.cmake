# A tree configured with -DBRINDLECOVE_WEBVIEW=OFF links the window program without Qt WebEngine
# and builds no web view module; this tree, with the web view, has both.
# cmake -DSOURCE=<source> -DWORK=<scratch build dir> -DTHIS_TREE=<this build dir> -P this file
file(REMOVE_RECURSE ${WORK})
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK} -G Ninja -DCMAKE_BUILD_TYPE=Debug
            -DBRINDLECOVE_WEBVIEW=OFF -DBRINDLECOVE_TESTS=OFF -DBRINDLECOVE_BENCH=OFF
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "configure without the web view failed:\n${errors}")
endif()

function(window_link tree out)
    file(READ ${tree}/build.ninja ninja)
    string(REGEX MATCH "\nbuild brindlecove: [^\n]*\n(  [^\n]*\n)*" link "${ninja}")
    if(link STREQUAL "")
        message(FATAL_ERROR "no link step of brindlecove in ${tree}/build.ninja")
    endif()
    set(${out} "${link}" PARENT_SCOPE)
    string(FIND "${ninja}" "brindlecove-webview" module)
    set(${out}_module ${module} PARENT_SCOPE)
endfunction()

window_link(${WORK} off)
if(off MATCHES "WebEngine" OR NOT off_module EQUAL -1)
    message(FATAL_ERROR "without the web view the program still has it:\n${off}")
endif()
window_link(${THIS_TREE} on)
if(on MATCHES "WebEngine" OR on_module EQUAL -1)
    message(FATAL_ERROR "with the web view the program must not link it, only build its module")
endif()
file(REMOVE_RECURSE ${WORK})
