// Sanitizer settings for what dependencies do and no code of ours can
// change: memory they keep, races inside them.  Every program of a sanitized
// build and every fuzz program links this file (cmake/QdSanitizers.cmake).
// Each entry names the dependency (and its call where it can be named) and
// says why, so that a fault in our own code still fails.
extern "C" const char* __lsan_default_suppressions() {
  return
      // libvorbisenc keeps a block of every six-channel set-up after
      // vorbis_info_clear.
      "leak:vorbis_encode_setup_init\n"
      // libvorbisfile 1.3.7 loses 8 bytes (its serial-number list) when
      // ov_open_callbacks fails on some damaged streams; our failure path
      // frees everything of ours.
      "leak:libvorbisfile.so\n"
      // Mesa's software driver keeps one block of about 1 MiB (and its
      // 496-byte holder) for every multisampled context after the context
      // is deleted.
      "leak:swrast_dri.so\n";
}

// Mesa's software driver draws on worker threads of its own, built without
// the thread sanitizer: their hand-over is invisible to it.
extern "C" const char* __tsan_default_suppressions() { return "race:swrast_dri.so\n"; }

// Shared modules stay loaded until the process ends.  The leak checker runs
// at exit, after libGL has unloaded Mesa's driver: the memory the driver's
// globals still point to (6,931 bytes from SDL_GL_CreateContext) would look
// lost, with stacks that can no longer be named or suppressed.  With the
// module kept, that memory is reachable and nothing needs suppressing.
extern "C" int dlclose(void*) { return 0; }
