# The postal reference tables the presort reads, compiled by orv-postalc from
# the SAMPLE sources in data/postal into build/share/orvenda (see
# data/postal/README.md and docs/formats/postal-tables.md).
set(orv_postal_sources ${CMAKE_CURRENT_LIST_DIR}/postal)
set(orv_postal_outputs)

# orv_postal_table(OUTPUT KIND SOURCE [SIZE]): one table from one source.
function(orv_postal_table output kind source)
  set(size ${ARGN})
  add_custom_command(OUTPUT ${ORVENDA_SHARE_DIR}/${output}
    COMMAND orv-postalc ${kind} ${size} ${orv_postal_sources}/${source} ${ORVENDA_SHARE_DIR}/${output}
    DEPENDS orv-postalc ${orv_postal_sources}/${source}
    COMMENT "Compiling ${output}" VERBATIM)
  set(orv_postal_outputs ${orv_postal_outputs} ${ORVENDA_SHARE_DIR}/${output} PARENT_SCOPE)
endfunction()

orv_postal_table(QV.UNQ flags unique-3digit.txt)
orv_postal_table(QV.SCF prefix scf.txt)
orv_postal_table(qv1.804 prefix adc.txt)
orv_postal_table(qv23.804 prefix adc.txt)
orv_postal_table(QV.SDT prefix partitions.txt)
orv_postal_table(QV.SD2 prefix partitions.txt)
orv_postal_table(QV.SD3 prefix partitions.txt)
orv_postal_table(QVP1.804 prefix aadc.txt)
orv_postal_table(QVP23.804 prefix aadc.txt)
orv_postal_table(QV.101 prefix flats-groups.txt)
orv_postal_table(QV.201 prefix flats-groups.txt)
orv_postal_table(QV.701 prefix flats-groups.txt)
orv_postal_table(ov-blktb.bmc byprefix bmc-groups.txt)
orv_postal_table(QV122.63C record qv122-63c.txt 125)
orv_postal_table(QVXLATE.SCF prefix xlate-scf.txt)
orv_postal_table(QVXLATE.BMC fromzero bmc-groups.txt)
orv_postal_table(OV-BLKTB.D names scf-names.txt)
orv_postal_table(M122_63S.TBL lines bmc-names.txt)
orv_postal_table(ov-rate.tbl rates rates.txt)
# The destination lines of sack and tray labels.
orv_postal_table(OV-BLKTB.B names city-names.txt)
orv_postal_table(QV.202 prefix states.txt)
orv_postal_table(QV.703 prefix states.txt)
orv_postal_table(L.202 pairs state-lines.txt)
orv_postal_table(L.703 pairs state-lines.txt)
orv_postal_table(QV.203 prefix mixed-states.txt)
orv_postal_table(QV.706 prefix mixed-states.txt)
orv_postal_table(L.203 pairs mixed-state-lines.txt)
orv_postal_table(L.706 pairs mixed-state-lines.txt)
orv_postal_table(QVL1.804 pairs adc-lines.txt)
orv_postal_table(QVL23.804 pairs adc-lines.txt)
orv_postal_table(qv_122.63e pairs adc-group-lines.txt)
orv_postal_table(qv_122.63f pairs adc-group-lines.txt)
orv_postal_table(qv_122.63g pairs adc-group-lines.txt)

add_custom_target(orv_postal_tables ALL DEPENDS ${orv_postal_outputs})
install(FILES ${orv_postal_outputs} DESTINATION share/orvenda)

# The output tests read the compiled screen files and the tool tests run the
# postal compiler; the test folders are added after this one, so the
# dependencies are set once they exist.
function(orv_presort_for_tests)
  if(TARGET output_tests)
    add_dependencies(output_tests orv_screen_data)
  endif()
  if(TARGET tool_tests)
    add_dependencies(tool_tests orv-postalc orv_postal_tables)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL orv_presort_for_tests)
