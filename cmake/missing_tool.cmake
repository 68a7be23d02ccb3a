# A tool that some tests need is not installed. On a developer's machine
# those tests are left out with a warning, so the rest can still be built
# and run; under CI (the CI environment variable set to anything but a false
# value) the configure fails instead, so a runner without the tool cannot
# report green while whole groups of tests were never registered.
function(pontevia_missing_tool text)
  set(ci "$ENV{CI}")
  if(NOT ci STREQUAL "" AND NOT ci MATCHES "^([0Nn]|[Ff][Aa][Ll][Ss][Ee]|[Nn][Oo]|[Oo][Ff][Ff])$")
    message(FATAL_ERROR "${text} (CI=${ci}: en integración continua no se puede omitir ninguna prueba)")
  else()
    message(WARNING "${text}")
  endif()
endfunction()
