// The unit that builds the tests' shared precompiled header (qd_test_pch in
// tests/CMakeLists.txt); it has no code of its own.
