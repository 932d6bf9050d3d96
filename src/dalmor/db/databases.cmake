# The print-mode database compiled into dalmormod, written at build time from
# the source in this folder.
include(${CMAKE_SOURCE_DIR}/tools/zemvi-dbwrite/ZemviDatabases.cmake)

set(dalmor_db ${CMAKE_CURRENT_SOURCE_DIR}/db)
zemvi_database(dalmor_config kDalmorDatabase ${dalmor_db}/database.db ${dalmor_db}/records.db ${dalmor_db}/modes.db
  ${dalmor_db}/media.db ${dalmor_db}/black.db ${dalmor_db}/directory.db)
target_sources(dalmor_config PRIVATE ${dalmor_db}/DalmorDatabases.cpp)
