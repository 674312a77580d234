# The screen unit's data files: messages, key bars, screens and input masks,
# compiled by orv-datac from the sources beside this file into
# build/share/orvenda.
set(orv_screen_sources ${CMAKE_CURRENT_LIST_DIR})
set(orv_screen_outputs
  ${ORVENDA_SHARE_DIR}/QV-ERROR.MSG
  ${ORVENDA_SHARE_DIR}/OV.MNU
  ${ORVENDA_SHARE_DIR}/ORVND.SCR
  ${ORVENDA_SHARE_DIR}/ORVNDFLD.SCR
  ${ORVENDA_SHARE_DIR}/QV-MASK.TBL)

add_custom_command(OUTPUT ${ORVENDA_SHARE_DIR}/QV-ERROR.MSG
  COMMAND orv-datac messages ${orv_screen_sources}/messages.txt ${ORVENDA_SHARE_DIR}/QV-ERROR.MSG
  DEPENDS orv-datac ${orv_screen_sources}/messages.txt
  COMMENT "Compiling QV-ERROR.MSG" VERBATIM)
add_custom_command(OUTPUT ${ORVENDA_SHARE_DIR}/OV.MNU
  COMMAND orv-datac keybars ${orv_screen_sources}/keybars.txt ${ORVENDA_SHARE_DIR}/OV.MNU
  DEPENDS orv-datac ${orv_screen_sources}/keybars.txt
  COMMENT "Compiling OV.MNU" VERBATIM)
add_custom_command(OUTPUT ${ORVENDA_SHARE_DIR}/ORVND.SCR ${ORVENDA_SHARE_DIR}/ORVNDFLD.SCR
  COMMAND orv-datac screens ${orv_screen_sources}/screens.txt ${ORVENDA_SHARE_DIR}/ORVND.SCR
          ${ORVENDA_SHARE_DIR}/ORVNDFLD.SCR
  DEPENDS orv-datac ${orv_screen_sources}/screens.txt
  COMMENT "Compiling ORVND.SCR and ORVNDFLD.SCR" VERBATIM)
add_custom_command(OUTPUT ${ORVENDA_SHARE_DIR}/QV-MASK.TBL
  COMMAND orv-datac masks ${orv_screen_sources}/masks.txt ${ORVENDA_SHARE_DIR}/QV-MASK.TBL
  DEPENDS orv-datac ${orv_screen_sources}/masks.txt
  COMMENT "Compiling QV-MASK.TBL" VERBATIM)

add_custom_target(orv_screen_data ALL DEPENDS ${orv_screen_outputs})
install(FILES ${orv_screen_outputs} DESTINATION share/orvenda)
