# Run after linking a plug-in DLL:
#   cmake -DOBJDUMP=... -DMODULE=file.spi [-DEXPORTS=a;b] -P CheckPluginModule.cmake
# Fails the build when an export name is decorated (stdcall's "Name@12"),
# when a named export is missing, or when the DLL imports anything beyond
# the system DLLs (a libgcc, libstdc++, winpthread or zlib DLL would have to
# travel with the plug-in).
execute_process(COMMAND ${OBJDUMP} -p ${MODULE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} cannot read ${MODULE}")
endif()
string(REGEX MATCHALL "\n\t\\[ *[0-9]+\\] [^\n+][^\n]*" names "${dump}")
foreach(line ${names})
  if(line MATCHES "@[0-9]+$")
    message(FATAL_ERROR "${MODULE}: decorated export${line}")
  endif()
endforeach()
foreach(name ${EXPORTS})
  if(NOT dump MATCHES "\n\t\\[ *[0-9]+\\] ${name}\n")
    message(FATAL_ERROR "${MODULE}: no export ${name}")
  endif()
endforeach()
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
foreach(line ${imports})
  string(REPLACE "DLL Name: " "" dll "${line}")
  string(TOLOWER "${dll}" dll)
  if(NOT dll MATCHES "^(kernel32|msvcrt|user32|gdi32|msimg32|advapi32|ole32|oleaut32|windowscodecs)\\.dll$|^api-ms-win-")
    message(FATAL_ERROR "${MODULE}: imports ${dll}, which is not a system DLL")
  endif()
endforeach()
