# cmake -DSHARE=... -DLOADER=... -DPACK=orv-lhapack -P loaderdisks.cmake
# Loader disk 1 (LOADER/A): the INSTALL file, the files an update keeps
# loose (layouts, label formats and the operator's tables, which the
# installer leaves alone when they are installed) and ORVENDA.LZH with the
# suite's other files. Loader disk 2 (LOADER/B): its name file 0002 and
# SAMPLES.LZH with the sample lists' data and index files. The list directory
# and ORVNDA.CFG are the installer's own work and are on no disk.
file(REMOVE_RECURSE ${LOADER}/A ${LOADER}/B)
file(MAKE_DIRECTORY ${LOADER}/A ${LOADER}/B)
file(GLOB shipped RELATIVE ${SHARE} ${SHARE}/*)
set(archived)
set(samples)
foreach(name ${shipped})
  string(TOUPPER ${name} upper)
  if(IS_DIRECTORY ${SHARE}/${name} OR upper STREQUAL "QV-DIR.3" OR upper STREQUAL "ORVNDA.CFG")
    continue()
  endif()
  if(upper MATCHES "^0(PRESORT|MAINT)\\.")
    list(APPEND samples ${SHARE}/${name})
  elseif(upper MATCHES "QV86|OVSUFFX|OVCAPS|OV-PRINT|OV-ABBV|OV-PSFRM")
    file(COPY ${SHARE}/${name} DESTINATION ${LOADER}/A)
  else()
    list(APPEND archived ${SHARE}/${name})
  endif()
endforeach()
file(WRITE ${LOADER}/A/INSTALL "MAIN\r\n2\r\n")
file(WRITE ${LOADER}/B/0002 "Orvenda loader disk 2\r\n")
execute_process(COMMAND ${PACK} ${LOADER}/A/ORVENDA.LZH ${archived} RESULT_VARIABLE packed)
if(NOT packed EQUAL 0)
  message(FATAL_ERROR "Cannot write ${LOADER}/A/ORVENDA.LZH")
endif()
execute_process(COMMAND ${PACK} ${LOADER}/B/SAMPLES.LZH ${samples} RESULT_VARIABLE packed)
if(NOT packed EQUAL 0)
  message(FATAL_ERROR "Cannot write ${LOADER}/B/SAMPLES.LZH")
endif()
