# The screen unit's data files: messages, key bars, screens and input masks,
# compiled by orv-datac from the sources beside this file into
# build/share/orvenda.
set(orv_screen_sources ${CMAKE_CURRENT_LIST_DIR})
# Each program's own entries may stand in files of their own beside the main
# source: messages-*.txt, keybars-*.txt, screens-*.txt, masks-*.txt.
foreach(kind messages keybars screens masks)
  file(GLOB orv_more_${kind} CONFIGURE_DEPENDS ${orv_screen_sources}/${kind}-*.txt)
  list(SORT orv_more_${kind})
endforeach()
set(orv_screen_outputs
  ${ORVENDA_SHARE_DIR}/QV-ERROR.MSG
  ${ORVENDA_SHARE_DIR}/OV.MNU
  ${ORVENDA_SHARE_DIR}/ORVND.SCR
  ${ORVENDA_SHARE_DIR}/ORVNDFLD.SCR
  ${ORVENDA_SHARE_DIR}/QV-MASK.TBL)

add_custom_command(OUTPUT ${ORVENDA_SHARE_DIR}/QV-ERROR.MSG
  COMMAND orv-datac messages ${orv_screen_sources}/messages.txt ${ORVENDA_SHARE_DIR}/QV-ERROR.MSG ${orv_more_messages}
  DEPENDS orv-datac ${orv_screen_sources}/messages.txt ${orv_more_messages}
  COMMENT "Compiling QV-ERROR.MSG" VERBATIM)
add_custom_command(OUTPUT ${ORVENDA_SHARE_DIR}/OV.MNU
  COMMAND orv-datac keybars ${orv_screen_sources}/keybars.txt ${ORVENDA_SHARE_DIR}/OV.MNU ${orv_more_keybars}
  DEPENDS orv-datac ${orv_screen_sources}/keybars.txt ${orv_more_keybars}
  COMMENT "Compiling OV.MNU" VERBATIM)
add_custom_command(OUTPUT ${ORVENDA_SHARE_DIR}/ORVND.SCR ${ORVENDA_SHARE_DIR}/ORVNDFLD.SCR
  COMMAND orv-datac screens ${orv_screen_sources}/screens.txt ${ORVENDA_SHARE_DIR}/ORVND.SCR
          ${ORVENDA_SHARE_DIR}/ORVNDFLD.SCR ${orv_more_screens}
  DEPENDS orv-datac ${orv_screen_sources}/screens.txt ${orv_more_screens}
  COMMENT "Compiling ORVND.SCR and ORVNDFLD.SCR" VERBATIM)
add_custom_command(OUTPUT ${ORVENDA_SHARE_DIR}/QV-MASK.TBL
  COMMAND orv-datac masks ${orv_screen_sources}/masks.txt ${ORVENDA_SHARE_DIR}/QV-MASK.TBL ${orv_more_masks}
  DEPENDS orv-datac ${orv_screen_sources}/masks.txt ${orv_more_masks}
  COMMENT "Compiling QV-MASK.TBL" VERBATIM)

add_custom_target(orv_screen_data ALL DEPENDS ${orv_screen_outputs})

# The numbers the code may name (kMessageN, kBarN, kBarN<Caption>), written
# into build/generated/common/screen/registry.h from the same sources: a
# message or choice the code names that no source holds fails the build.
set(orv_registry_header ${CMAKE_BINARY_DIR}/generated/common/screen/registry.h)
add_custom_command(OUTPUT ${orv_registry_header}
  COMMAND orv-registry ${orv_registry_header}
          --messages ${orv_screen_sources}/messages.txt ${orv_more_messages}
          --keybars ${orv_screen_sources}/keybars.txt ${orv_more_keybars}
  DEPENDS orv-registry ${orv_screen_sources}/messages.txt ${orv_more_messages}
          ${orv_screen_sources}/keybars.txt ${orv_more_keybars}
  COMMENT "Writing the message and key-bar registry" VERBATIM)
add_custom_target(orv_registry DEPENDS ${orv_registry_header})
add_dependencies(orv_screen orv_registry)
install(FILES ${orv_screen_outputs} DESTINATION share/orvenda)
