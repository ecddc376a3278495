# Sources of the video test support (GL read-back with PNG dumps; the log
# capture is header-only).  Tests list ${QD_TEST_VIDEO_SOURCES} in their
# SOURCES and link PNG::PNG and OpenGL::GL; in a test (qd_add_test) they come
# compiled once from qd_test_video.
set(QD_TEST_VIDEO_SOURCES "${CMAKE_CURRENT_LIST_DIR}/gl_readback.cpp")
find_package(PNG REQUIRED)
find_package(OpenGL REQUIRED)
