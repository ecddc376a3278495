# Sources of the sound test support (tone Ogg builder, level and tone
# measurement).  Tests and benchmarks of the sound code list
# ${QD_TEST_SOUND_SOURCES} in their SOURCES and link PkgConfig::QD_VORBISENC;
# in a test (qd_add_test) they come compiled once from qd_test_sound.
set(QD_TEST_SOUND_SOURCES
  "${CMAKE_CURRENT_LIST_DIR}/tone_ogg.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/pcm_analysis.cpp")
set(QD_TEST_SOUND_INCLUDE "${CMAKE_CURRENT_LIST_DIR}/../..")
find_package(PkgConfig REQUIRED)
pkg_check_modules(QD_VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
