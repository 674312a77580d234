# The sample label formats of data/labels, added by orv-labeldefs to the
# QV86.LAB / QV86FLD.LAB that the sample lists write into
# build/share/orvenda (data/samplelists.cmake), which also holds the layouts
# the formats name. The stamp stands for the added formats.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/samplelists.cmake)
  set(orv_label_source ${CMAKE_CURRENT_LIST_DIR}/labels/labels.txt)
  set(orv_label_stamp ${CMAKE_CURRENT_BINARY_DIR}/labels.stamp)
  add_custom_command(OUTPUT ${orv_label_stamp}
    COMMAND orv-labeldefs ${orv_label_source} ${ORVENDA_SHARE_DIR}
    COMMAND ${CMAKE_COMMAND} -E touch ${orv_label_stamp}
    DEPENDS orv-labeldefs ${orv_label_source} ${ORVENDA_SHARE_DIR}/QV86.LAY ${ORVENDA_SHARE_DIR}/QV86.LAB
    COMMENT "Adding the sample label formats" VERBATIM)
  add_custom_target(orv_label_formats ALL DEPENDS ${orv_label_stamp})
endif()
