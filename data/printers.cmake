# The printer table ov-print.tbl, compiled by orv-printc from printers.txt
# into build/share/orvenda.
set(orv_printer_table ${ORVENDA_SHARE_DIR}/ov-print.tbl)
add_custom_command(OUTPUT ${orv_printer_table}
  COMMAND orv-printc ${CMAKE_CURRENT_LIST_DIR}/printers.txt ${orv_printer_table}
  DEPENDS orv-printc ${CMAKE_CURRENT_LIST_DIR}/printers.txt
  COMMENT "Compiling ov-print.tbl" VERBATIM)
add_custom_target(orv_printer_table ALL DEPENDS ${orv_printer_table})
install(FILES ${orv_printer_table} DESTINATION share/orvenda)

# The list data tests read the shipped table (and the screen files of the
# set-up screens), the tool tests run the compiler; the test folders are
# added after this one, so the dependencies are set once they exist.
function(orv_printer_table_for_tests)
  if(TARGET listdata_tests)
    add_dependencies(listdata_tests orv_printer_table)
    if(TARGET orv_screen_data)
      add_dependencies(listdata_tests orv_screen_data)
    endif()
  endif()
  if(TARGET tool_tests)
    add_dependencies(tool_tests orv-printc)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL orv_printer_table_for_tests)
