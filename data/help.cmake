# The help file qv.hlp, compiled by orv-datac from help.txt and every
# help-*.txt beside it into build/share/orvenda.
file(GLOB orv_more_help CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/help-*.txt)
list(SORT orv_more_help)
set(orv_help_file ${ORVENDA_SHARE_DIR}/qv.hlp)
add_custom_command(OUTPUT ${orv_help_file}
  COMMAND orv-datac help ${CMAKE_CURRENT_LIST_DIR}/help.txt ${orv_help_file} ${orv_more_help}
  DEPENDS orv-datac ${CMAKE_CURRENT_LIST_DIR}/help.txt ${orv_more_help}
  COMMENT "Compiling qv.hlp" VERBATIM)
add_custom_target(orv_help_file ALL DEPENDS ${orv_help_file})
install(FILES ${orv_help_file} DESTINATION share/orvenda)
