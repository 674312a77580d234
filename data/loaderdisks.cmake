# The loader disks the installer INST-QV installs from, as the folders
# build/loader/A and build/loader/B (drive A: and the second disk), made from
# build/share/orvenda by cmake/loaderdisks.cmake after every data set.
set(ORVENDA_LOADER_DIR ${CMAKE_BINARY_DIR}/loader)
add_custom_target(orv_loader_disks ALL
  COMMAND ${CMAKE_COMMAND} -DSHARE=${ORVENDA_SHARE_DIR} -DLOADER=${ORVENDA_LOADER_DIR} -DPACK=$<TARGET_FILE:orv-lhapack>
          -P ${CMAKE_SOURCE_DIR}/cmake/loaderdisks.cmake
  COMMENT "Writing the loader disks" VERBATIM)
add_dependencies(orv_loader_disks orv-lhapack orv_screen_data orv_printer_table orv_postal_tables orv_label_formats
                 orv_report_definitions
                 orv_sample_lists)
