# The Catalan catalogue is compiled into the program: po/ca.po becomes a C++
# table in OUT_DIR/catalogue_ca.inc, which src/text/catalogue.cpp includes.
# Any python3 will do; the script needs nothing beyond the standard library.
function(pontevia_generate_catalogue source_dir out_dir out_var)
  find_program(PONTEVIA_BUILD_PYTHON3 NAMES python3 REQUIRED)
  set(output ${out_dir}/catalogue_ca.inc)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${PONTEVIA_BUILD_PYTHON3} ${source_dir}/cmake/po_to_cpp.py ${source_dir}/po/ca.po ${output}
    DEPENDS ${source_dir}/po/ca.po ${source_dir}/cmake/po_to_cpp.py
    COMMENT "Catálogo catalán (po/ca.po)")
  set(${out_var} ${output} PARENT_SCOPE)
endfunction()
