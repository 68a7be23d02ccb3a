# Every library and program names its sources one by one, so a file is built
# because a list says so, not because of where it lies. Two checks keep the
# lists honest: a listed file that does not exist fails the configure, and so
# does a .cpp under src/ that no list names (every list is recorded, also the
# lists of the other platform and of the Windows programs, which a Linux
# build does not compile).

# Sets `out_var` to the absolute paths of the files given, relative to the
# current CMakeLists.txt, and records them as listed.
function(pontevia_sources out_var)
  set(files)
  foreach(name IN LISTS ARGN)
    set(path ${CMAKE_CURRENT_SOURCE_DIR}/${name})
    if(NOT EXISTS ${path})
      message(FATAL_ERROR "No existe ${path}, nombrado en ${CMAKE_CURRENT_LIST_FILE}.")
    endif()
    list(APPEND files ${path})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY PONTEVIA_LISTED_SOURCES ${files})
  set(${out_var} ${files} PARENT_SCOPE)
endfunction()

# Called once at the end of the top-level CMakeLists.txt. The glob only finds
# files to check; CONFIGURE_DEPENDS makes a new file rerun this check.
function(pontevia_check_sources_listed)
  file(GLOB_RECURSE present CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp)
  get_property(listed GLOBAL PROPERTY PONTEVIA_LISTED_SOURCES)
  set(missing)
  foreach(path IN LISTS present)
    if(NOT path IN_LIST listed)
      file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${path})
      string(APPEND missing "\n  ${name}")
    endif()
  endforeach()
  if(missing)
    message(FATAL_ERROR "Estos archivos de src/ no figuran en ninguna lista de fuentes; "
                        "añádalos al CMakeLists.txt de su carpeta (los del núcleo, a cmake/core_sources.cmake):${missing}")
  endif()
endfunction()
