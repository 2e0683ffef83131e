# The terminal's players through the real agent and the real player, on a
# virtual X server of each test's own (included from CMakeLists.txt).
add_executable(quorvel_terminalplayback_tests terminalplayback_test.cpp)
target_include_directories(quorvel_terminalplayback_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(quorvel_terminalplayback_tests PRIVATE
  quorvel_agentapp_testsupport quorvel_client quorvel_platform_windows Qt6::Core GTest::gtest)
target_compile_definitions(quorvel_terminalplayback_tests PRIVATE
  QUORVEL_AGENT_PROGRAM="$<TARGET_FILE:tarrow>"
  QUORVEL_PLAYER_PROGRAM="$<TARGET_FILE:browser>")
add_dependencies(quorvel_terminalplayback_tests tarrow browser)
gtest_discover_tests(quorvel_terminalplayback_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
