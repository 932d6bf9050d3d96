# Tests of the database readers, the configuration and the descriptors, with
# fixtures written by the database writer.
zemvi_add_test(database
  SOURCES DbFixtures.cpp DatabaseOracle.cpp ContainerReaderTest.cpp PrintModeConfigTest.cpp DescriptorTest.cpp OverrideFileTest.cpp ReaderFuzzTest.cpp
  LIBS zemvi_dbwriter orvel_config kestrin_config dalmor_config)
