# Round trips through the real programs: school document -> pontevia export
# -> horalia-standin -> pontevia import, checked by roundtrip_check. Most
# give the stand-in --clashes, a random solution with clashes and day 0
# records, which the import must carry as it is; the sample in half hours and
# the first generated school take its timetable without clashes, and are
# checked to have none.
# Included from CMakeLists.txt of this folder, before anything there returns.
if(NOT WIN32)

add_executable(roundtrip_check roundtrip_check.cpp)
target_link_libraries(roundtrip_check PRIVATE pontevia_core)

set(PONTEVIA_ROUNDTRIP bash ${CMAKE_CURRENT_SOURCE_DIR}/roundtrip.sh
    --bin ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
set(PONTEVIA_ROUNDTRIP_WORK ${CMAKE_CURRENT_BINARY_DIR}/work)
set(PONTEVIA_SAMPLE --school ${CMAKE_SOURCE_DIR}/samples/ies_mestral.xml
    --levels ${CMAKE_SOURCE_DIR}/samples/ies_mestral_nivells.csv)

add_test(NAME integration.roundtrip_sample
         COMMAND ${PONTEVIA_ROUNDTRIP} --work ${PONTEVIA_ROUNDTRIP_WORK}/sample ${PONTEVIA_SAMPLE}
                 -- --clashes --seed 3)
add_test(NAME integration.roundtrip_sample_half_hours
         COMMAND ${PONTEVIA_ROUNDTRIP} --work ${PONTEVIA_ROUNDTRIP_WORK}/sample_half
                 ${PONTEVIA_SAMPLE} -- --half-hours --days 5 --periods 16 --seed 4)

add_test(NAME integration.import_exit_statuses
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/import_cli.sh ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
                 ${PONTEVIA_ROUNDTRIP_WORK}/cli ${CMAKE_SOURCE_DIR}/samples/ies_mestral.xml
                 ${CMAKE_SOURCE_DIR}/samples/ies_mestral_nivells.csv)

add_test(NAME integration.command_line_speaks_the_chosen_language
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/language_cli.sh ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
                 ${PONTEVIA_ROUNDTRIP_WORK}/language ${CMAKE_SOURCE_DIR}/samples/ies_mestral.xml
                 ${CMAKE_SOURCE_DIR}/samples/ies_mestral_nivells.csv)

add_test(NAME integration.restore_lists_restores_and_refuses
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/restore_cli.sh ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
                 ${PONTEVIA_ROUNDTRIP_WORK}/restore)

# The main job of the README, on programs already built: it must exit 0.
add_test(NAME integration.sample_school_road_exits_zero
         COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/run_sample_school ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
                 ${PONTEVIA_ROUNDTRIP_WORK}/demo)

# The import report of that road, as a browser renders it.
find_program(PONTEVIA_CHROMIUM chromium)
if(NOT PONTEVIA_CHROMIUM)
  set(PONTEVIA_CHROMIUM chromium)  # the test says it is missing
endif()
add_test(NAME integration.import_report_in_browser
         COMMAND ${PONTEVIA_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/report_in_browser.py ${PONTEVIA_CHROMIUM} import
                 "${PONTEVIA_ROUNDTRIP_WORK}/demo/saga/Informe de importación.html"
                 ${CMAKE_BINARY_DIR}/report-artifacts)
add_test(NAME integration.export_report_in_browser
         COMMAND ${PONTEVIA_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/report_in_browser.py ${PONTEVIA_CHROMIUM} export
                 "${PONTEVIA_ROUNDTRIP_WORK}/demo/htemp/Informe de exportación.html"
                 ${CMAKE_BINARY_DIR}/report-artifacts)
set_tests_properties(integration.sample_school_road_exits_zero PROPERTIES FIXTURES_SETUP sample_road)
set_tests_properties(integration.import_report_in_browser integration.export_report_in_browser
                     PROPERTIES FIXTURES_REQUIRED sample_road TIMEOUT 300)

# A school with every kind of trouble the reports must show, its pages tall
# enough for the screenshots to hold them whole.
set(PONTEVIA_TROUBLED_WORK ${PONTEVIA_ROUNDTRIP_WORK}/troubled)
add_test(NAME integration.troubled_school_road
         COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/troubled_school.py ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
                 ${PONTEVIA_TROUBLED_WORK} ${CMAKE_SOURCE_DIR}/tests/data/report)
set_tests_properties(integration.troubled_school_road PROPERTIES FIXTURES_SETUP troubled_road)
foreach(page IN ITEMS
        "import-troubled|saga/Informe de importación.html|importación|5200"
        "export-troubled|htemp/Informe de exportación.html|exportación|4200"
        "export-troubled-first|primera_exportacion.html|primera exportación|2600")
  string(REPLACE "|" ";" page "${page}")
  list(GET page 0 kind)
  list(GET page 1 report)
  list(GET page 2 shot)
  list(GET page 3 height)
  string(REPLACE "-" "_" name "${kind}")
  add_test(NAME integration.${name}_report_in_browser
           COMMAND ${PONTEVIA_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/report_in_browser.py ${PONTEVIA_CHROMIUM} ${kind}
                   "${PONTEVIA_TROUBLED_WORK}/${report}" ${CMAKE_BINARY_DIR}/report-artifacts
                   "Centro con problemas - ${shot}" ${height})
  set_tests_properties(integration.${name}_report_in_browser
                       PROPERTIES FIXTURES_REQUIRED troubled_road TIMEOUT 300)
endforeach()

# The Windows programs under Wine: the document is written by MSXML.
if(NOT PONTEVIA_SANITIZE)
  set(PONTEVIA_WINDOWS_BIN ${CMAKE_SOURCE_DIR}/build/windows/bin CACHE PATH "Where the Windows build puts its programs")
  add_test(NAME wine.roundtrip_sample_half_hours
           COMMAND ${PONTEVIA_ROUNDTRIP} --work ${PONTEVIA_ROUNDTRIP_WORK}/wine ${PONTEVIA_SAMPLE}
                   --wine ${PONTEVIA_WINDOWS_BIN} -- --clashes --half-hours --seed 7)
  set_tests_properties(wine.roundtrip_sample_half_hours PROPERTIES TIMEOUT 300)
endif()

# Schools nobody here wrote by hand.
if(TARGET school_generator)
  add_test(NAME integration.roundtrip_generated
           COMMAND ${PONTEVIA_ROUNDTRIP} --work ${PONTEVIA_ROUNDTRIP_WORK}/generated
                   --generate 11 -- --seed 11)
  add_test(NAME integration.roundtrip_generated_half_hours
           COMMAND ${PONTEVIA_ROUNDTRIP} --work ${PONTEVIA_ROUNDTRIP_WORK}/generated_half
                   --generate 12 -- --clashes --half-hours --days 6 --periods 18 --seed 12)
endif()

# SOLUC written again by an independent dBase writer (Free Pascal's TDbf),
# with other numeric column types and deleted records.
find_program(PONTEVIA_FPC fpc)
if(PONTEVIA_FPC)
  set(tdbf_dir ${CMAKE_CURRENT_BINARY_DIR}/tdbf)
  add_custom_command(
    OUTPUT ${tdbf_dir}/soluc_tdbf
    COMMAND ${CMAKE_COMMAND} -E make_directory ${tdbf_dir}
    COMMAND ${PONTEVIA_FPC} -v0 -FU${tdbf_dir} -o${tdbf_dir}/soluc_tdbf
            ${CMAKE_CURRENT_SOURCE_DIR}/soluc_tdbf.pas
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/soluc_tdbf.pas
    COMMENT "Compilando soluc_tdbf con Free Pascal")
  add_custom_target(soluc_tdbf ALL DEPENDS ${tdbf_dir}/soluc_tdbf)
  add_test(NAME integration.roundtrip_tdbf_dbase4
           COMMAND ${PONTEVIA_ROUNDTRIP} --work ${PONTEVIA_ROUNDTRIP_WORK}/tdbf4 ${PONTEVIA_SAMPLE}
                   --tdbf ${tdbf_dir}/soluc_tdbf 4 -- --clashes --seed 5)
  add_test(NAME integration.roundtrip_tdbf_dbase7_half_hours
           COMMAND ${PONTEVIA_ROUNDTRIP} --work ${PONTEVIA_ROUNDTRIP_WORK}/tdbf7 ${PONTEVIA_SAMPLE}
                   --tdbf ${tdbf_dir}/soluc_tdbf 7 -- --clashes --half-hours --seed 6)
  if(TARGET school_generator)
    add_test(NAME integration.roundtrip_generated_tdbf_dbase7
             COMMAND ${PONTEVIA_ROUNDTRIP} --work ${PONTEVIA_ROUNDTRIP_WORK}/generated_tdbf7
                     --generate 13 --tdbf ${tdbf_dir}/soluc_tdbf 7 -- --clashes --seed 13)
  endif()
else()
  pontevia_missing_tool("fpc no está instalado: no se prueban las ida y vuelta con TDbf (ejecute scripts/setup).")
endif()
endif()
