# The include edges of the shipped code against the layer order, and the
# check's own cases.
add_test(NAME LayerCheck.SourceTree
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/check_layers.py ${PROJECT_SOURCE_DIR})
add_test(NAME LayerCheck.SelfTest
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/check_layers_test.py)
set_tests_properties(LayerCheck.SourceTree LayerCheck.SelfTest PROPERTIES LABELS unit TIMEOUT 120)
