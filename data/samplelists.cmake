# The files a new installation starts from: the list directory QV-DIR.3 with
# the two demonstration lists, their data and index files, the layouts and
# label formats, ORVNDA.CFG and the start screen, made by orv-samplelists
# from the tables in data/samplelists into build/share/orvenda.
set(orv_sample_tables ${CMAKE_CURRENT_LIST_DIR}/samplelists)
file(GLOB orv_sample_sources CONFIGURE_DEPENDS ${orv_sample_tables}/*.txt)
set(orv_sample_files QV-DIR.3 QV86.LAY QV86FLD.LAY QV86.LAB QV86FLD.LAB 0PRESORT.DAT 0PRESORT.ID1 0MAINT.DAT
    0MAINT.ID1 0MAINT.ID2 0MAINT.ID3 ORVNDA.CFG QV-CMPTR.SCR)
list(TRANSFORM orv_sample_files PREPEND ${ORVENDA_SHARE_DIR}/ OUTPUT_VARIABLE orv_sample_outputs)

add_custom_command(OUTPUT ${orv_sample_outputs}
  COMMAND orv-samplelists ${orv_sample_tables} ${orv_sample_tables}/start-screen.txt ${ORVENDA_SHARE_DIR}
  DEPENDS orv-samplelists ${orv_sample_sources}
  COMMENT "Writing the sample lists" VERBATIM)
add_custom_target(orv_sample_lists ALL DEPENDS ${orv_sample_outputs})
install(FILES ${orv_sample_outputs} DESTINATION share/orvenda)
