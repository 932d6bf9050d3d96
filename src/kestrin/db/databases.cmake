# The two print-mode databases compiled into kestrinmod, written at build time
# from the sources in this folder.
include(${CMAKE_SOURCE_DIR}/tools/zemvi-dbwrite/ZemviDatabases.cmake)

set(kestrin_db ${CMAKE_CURRENT_SOURCE_DIR}/db)
zemvi_database(kestrin_config kKestrinPrimaryDatabase ${kestrin_db}/primary.db ${kestrin_db}/heads.db ${kestrin_db}/modes.db
               ${kestrin_db}/multipass-modes.db)
zemvi_database(kestrin_config kKestrinAlternateDatabase ${kestrin_db}/alternate.db ${kestrin_db}/heads.db ${kestrin_db}/modes.db
               ${kestrin_db}/multipass-modes.db)
target_sources(kestrin_config PRIVATE ${kestrin_db}/KestrinDatabases.cpp)
