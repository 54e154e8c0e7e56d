# Windows XP SP3 must be able to load what we ship: the import tables of the
# built executables against the DLLs XP has and the functions it lacks.
find_program(QL_PYTHON3 python3)
if(QL_PYTHON3)
  if(QL_WINDOWS)
    set(ql_check ${CMAKE_SOURCE_DIR}/scripts/check_imports.py)
    # Both run as administrator: they import only what Windows always takes
    # from the system folder and load the rest by full path on first use.
    set(ql_static_dlls kernel32.dll,user32.dll,gdi32.dll,advapi32.dll,msvcrt.dll)
    add_test(NAME quietlynx-cli_xp_imports COMMAND ${QL_PYTHON3} ${ql_check}
      --static-only ${ql_static_dlls} $<TARGET_FILE:quietlynx-cli>)
    # The program loads user32 and gdi32 on their first call, exactly the
    # functions its lists name (cmake/delayed_imports.cmake).
    add_test(NAME quietlynx_xp_imports COMMAND ${QL_PYTHON3} ${ql_check}
      --static-only ${ql_static_dlls} --delay-loaded user32.dll,gdi32.dll
      --delay-list ${CMAKE_SOURCE_DIR}/app/delayed/user32.def
      --delay-list ${CMAKE_SOURCE_DIR}/app/delayed/gdi32.def
      $<TARGET_FILE:quietlynx>)
    # The rights each declares, read back from the built image.
    set(ql_manifest ${CMAKE_SOURCE_DIR}/scripts/check_manifest.py)
    add_test(NAME quietlynx_manifest COMMAND ${QL_PYTHON3} ${ql_manifest}
      --level requireAdministrator --common-controls $<TARGET_FILE:quietlynx>)
    add_test(NAME quietlynx-cli_manifest COMMAND ${QL_PYTHON3} ${ql_manifest}
      --level asInvoker $<TARGET_FILE:quietlynx-cli>)
    # A test executable carries GoogleTest and the thread library along:
    # what it would need beyond XP is reported, not failed on.
    add_test(NAME test_executable_xp_imports
      COMMAND ${QL_PYTHON3} ${ql_check} --report-only $<TARGET_FILE:xp_tick_count_test>)
  else()
    # The checker itself, on images built by the test.
    add_test(NAME check_imports_test
      COMMAND ${QL_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/check_imports_test.py)
    add_test(NAME check_manifest_test
      COMMAND ${QL_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/check_manifest_test.py)
  endif()
endif()
