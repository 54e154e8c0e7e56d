# user32.dll and gdi32.dll for quietlynx.exe are loaded on the first call
# instead of with the process: the command line shows no window, and in Wine
# a process that imports user32 starts about 45 ms later. Every other target
# (the console companion, the tests) imports them as usual.
#
# The import libraries are made from the lists in app/delayed/ by dlltool.
# Its delay-load stubs carry each import slot's first value, the address of
# the stub's own loader code; ld drops a stub's code when only the
# `__imp_` slot is referenced, which leaves the slot 0 and the first call
# jumping to address 0. So the Windows build declares the user32 and gdi32
# functions without dllimport (calls go to the stubs, which keeps them), and
# the program is checked afterwards for empty slots (scripts/check_imports.py).
add_compile_definitions(WINUSERAPI= _GDI32_)

find_program(QL_DLLTOOL NAMES i686-w64-mingw32-dlltool REQUIRED)
set(QL_DELAYED_IMPORT_LIBS)
foreach(dll user32 gdi32)
  set(def ${CMAKE_SOURCE_DIR}/app/delayed/${dll}.def)
  set(lib ${CMAKE_BINARY_DIR}/delayed/lib${dll}_delayed.a)
  add_custom_command(OUTPUT ${lib}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/delayed
    COMMAND ${QL_DLLTOOL} --input-def ${def} --output-delaylib ${lib} --dllname ${dll}.dll --kill-at
    DEPENDS ${def}
    COMMENT "delay-load import library for ${dll}.dll"
    VERBATIM)
  list(APPEND QL_DELAYED_IMPORT_LIBS ${lib})
endforeach()
add_custom_target(ql_delayed_import_libs DEPENDS ${QL_DELAYED_IMPORT_LIBS})

# What the window layer links for user32 and gdi32: the ordinary import
# libraries, or the delay-load ones for a target with QL_DELAY_LOAD_USER set.
# Either way they come where the window layer's dependencies come, after
# every library that calls them.
add_library(ql_user32_gdi32 INTERFACE)
set(ql_delayed "$<BOOL:$<TARGET_PROPERTY:QL_DELAY_LOAD_USER>>")
target_link_libraries(ql_user32_gdi32 INTERFACE
  "$<$<NOT:${ql_delayed}>:user32>" "$<$<NOT:${ql_delayed}>:gdi32>")
foreach(lib ${QL_DELAYED_IMPORT_LIBS})
  target_link_libraries(ql_user32_gdi32 INTERFACE "$<${ql_delayed}:${lib}>")
endforeach()
