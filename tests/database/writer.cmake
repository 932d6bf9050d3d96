# Tests of the database writer and the compiled-in databases it makes.
zemvi_add_test(database SOURCES DatabaseWriterTest.cpp LIBS zemvi_dbwriter orvel_config kestrin_config dalmor_config)
target_compile_definitions(test_database PRIVATE ZEMVI_DBWRITE_TOOL="$<TARGET_FILE:zemvi-dbwrite>")
add_dependencies(test_database zemvi-dbwrite)
