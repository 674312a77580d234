# The sample report definitions of data/reports, added by orv-reportdefs to
# QV86.RPT / QV86FLD.RPT in build/share/orvenda and made the current report
# of their lists in the QV-DIR.3 the sample lists write there
# (data/samplelists.cmake). The stamp stands for the added definitions.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/samplelists.cmake)
  set(orv_report_source ${CMAKE_CURRENT_LIST_DIR}/reports/reports.txt)
  set(orv_report_stamp ${CMAKE_CURRENT_BINARY_DIR}/reports.stamp)
  add_custom_command(OUTPUT ${orv_report_stamp}
    COMMAND orv-reportdefs ${orv_report_source} ${ORVENDA_SHARE_DIR}
    COMMAND ${CMAKE_COMMAND} -E touch ${orv_report_stamp}
    DEPENDS orv-reportdefs ${orv_report_source} ${ORVENDA_SHARE_DIR}/QV86.LAY ${ORVENDA_SHARE_DIR}/QV-DIR.3
            ${orv_label_stamp}
    COMMENT "Adding the sample report definitions" VERBATIM)
  add_custom_target(orv_report_definitions ALL DEPENDS ${orv_report_stamp})
  install(FILES ${ORVENDA_SHARE_DIR}/QV86.RPT ${ORVENDA_SHARE_DIR}/QV86FLD.RPT DESTINATION share/orvenda)
endif()
