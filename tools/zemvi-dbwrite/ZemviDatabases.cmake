# zemvi_database(<target> <symbol> <source>...): at build time zemvi-dbwrite
# writes the database the sources describe into a C++ file holding its bytes
# as zemvi_databases::<symbol>, which is compiled into <target>.
include_guard(GLOBAL)

function(zemvi_database target symbol)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/db)
  file(MAKE_DIRECTORY ${dir})
  zemvi_generator(dbwrite zemvi-dbwrite)
  set(out ${dir}/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${dbwrite} --cpp ${out} --symbol ${symbol} ${ARGN}
    DEPENDS ${dbwrite} ${ARGN}
    COMMENT "Writing print-mode database ${symbol}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
