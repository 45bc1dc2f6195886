// The source the test programs' shared precompiled header is built with
// (talma_test_pch in tests/CMakeLists.txt); it holds nothing of its own.
