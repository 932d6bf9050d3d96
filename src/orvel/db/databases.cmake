# The six print-mode databases compiled into orvelmod, written at build time
# from the sources in this folder: databaseN.db (directory) with the heads of
# the models that use it.
include(${CMAKE_SOURCE_DIR}/tools/zemvi-dbwrite/ZemviDatabases.cmake)

set(orvel_db ${CMAKE_CURRENT_SOURCE_DIR}/db)
zemvi_database(orvel_config kOrvelDatabase1 ${orvel_db}/modes.db ${orvel_db}/database1.db ${orvel_db}/heads-model-5.db)
zemvi_database(orvel_config kOrvelDatabase2 ${orvel_db}/modes.db ${orvel_db}/database2.db ${orvel_db}/heads-model-4.db)
zemvi_database(orvel_config kOrvelDatabase3 ${orvel_db}/modes.db ${orvel_db}/database3.db ${orvel_db}/heads-model-3.db)
zemvi_database(orvel_config kOrvelDatabase4 ${orvel_db}/modes.db ${orvel_db}/database4.db ${orvel_db}/uber-modes.db
                ${orvel_db}/heads-model-2.db)
zemvi_database(orvel_config kOrvelDatabase5 ${orvel_db}/modes.db ${orvel_db}/database5.db ${orvel_db}/heads-models-0-1.db)
zemvi_database(orvel_config kOrvelDatabase6 ${orvel_db}/modes.db ${orvel_db}/database6.db ${orvel_db}/heads-models-0-1.db)
target_sources(orvel_config PRIVATE ${orvel_db}/OrvelDatabases.cpp)
