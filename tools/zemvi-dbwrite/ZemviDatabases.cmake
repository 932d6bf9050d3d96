# zemvi_database(<target> <symbol> <source>...): at build time zemvi-dbwrite
# writes the database the sources describe into a C++ file holding its bytes
# as zemvi_databases::<symbol>, which is compiled into <target>.
include_guard(GLOBAL)

function(zemvi_database target symbol)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/db)
  file(MAKE_DIRECTORY ${dir})
  set(out ${dir}/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND zemvi-dbwrite --cpp ${out} --symbol ${symbol} ${ARGN}
    DEPENDS zemvi-dbwrite ${ARGN}
    COMMENT "Writing print-mode database ${symbol}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
