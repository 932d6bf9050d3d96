# cmake -DOBJDUMP=... -DFILE=... -DFORMAT=pei-x86-64 -DEXPORTS=a;b -P CheckPe.cmake
# Passes when FILE is a PE file of FORMAT whose exports are exactly EXPORTS and
# whose imports are Windows system libraries or libraries that sit beside it.
cmake_minimum_required(VERSION 3.25)

set(system_libraries kernel32.dll advapi32.dll user32.dll gdi32.dll msvcrt.dll ucrtbase.dll ntdll.dll
    winspool.drv version.dll ole32.dll oleaut32.dll shell32.dll comctl32.dll)

execute_process(COMMAND ${OBJDUMP} -p ${FILE} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} cannot read ${FILE}")
endif()
if(NOT dump MATCHES "file format ${FORMAT}\n")
  message(FATAL_ERROR "${FILE} is not ${FORMAT}")
endif()

string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n(\t\\[ *[0-9]+\\] [^\n]+\n)*" table "${dump}")
string(REGEX MATCHALL "\t\\[ *[0-9]+\\] [^\n]+" entries "${table}")
set(names)
foreach(entry ${entries})
  string(REGEX REPLACE "^\t\\[ *[0-9]+\\] " "" name "${entry}")
  list(APPEND names ${name})
endforeach()
if(NOT "${names}" STREQUAL "${EXPORTS}")
  message(FATAL_ERROR "${FILE} exports '${names}', not '${EXPORTS}'")
endif()

get_filename_component(directory ${FILE} DIRECTORY)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
foreach(import ${imports})
  string(REPLACE "DLL Name: " "" library "${import}")
  string(TOLOWER "${library}" lower)
  if(NOT lower IN_LIST system_libraries AND NOT lower MATCHES "^api-ms-win-" AND NOT EXISTS ${directory}/${library})
    message(FATAL_ERROR "${FILE} imports ${library}, neither a system library nor beside it")
  endif()
endforeach()
message(STATUS "${FILE}: ${FORMAT}, exports ${names}, imports only system libraries or its neighbours")
