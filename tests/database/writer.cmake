# Tests of the database writer and the compiled-in databases it makes.
zemvi_add_test(database writer SOURCES DatabaseWriterTest.cpp LIBS zemvi_dbwriter)
