# Plain text tables the installation gets as they stand: ovsuffx.tbl, the
# name suffixes the transfer keeps with a surname when it splits a name
# (every blank-separated word of every line is a suffix; the operator may
# add their own).
set(orv_text_tables ${ORVENDA_SHARE_DIR}/ovsuffx.tbl)
add_custom_command(OUTPUT ${orv_text_tables}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/tables/ovsuffx.tbl ${orv_text_tables}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/tables/ovsuffx.tbl
  COMMENT "Copying ovsuffx.tbl" VERBATIM)
add_custom_target(orv_text_tables ALL DEPENDS ${orv_text_tables})
install(FILES ${orv_text_tables} DESTINATION share/orvenda)
