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

// The runtime's hook on __tls_get_addr guesses where a module's dynamic TLS
// block starts; for a block that the address sanitizer's malloc placed 16
// bytes into a page it takes the allocator's chunk header for a glibc TLS
// header and records a made-up range, which the leak checker then scans and
// dies on ("Tracer caught signal 11"; it depends on the heap layout, so it
// came and went with Mesa's dynamic TLS).  Without the hook those blocks are
// still scanned as ordinary heap blocks reachable from the thread's DTV.
extern "C" const char* __lsan_default_options() { return "intercept_tls_get_addr=0"; }

// Mesa's software driver draws on worker threads of its own, and OpenAL
// Soft's mixer thread takes the source and listener changes a caller makes
// (alSourcef and the like) through the library's own lock-free update
// blocks; both libraries are built without the thread sanitizer, so their
// atomic hand-over is invisible to it and their copies of those blocks look
// like races.
extern "C" const char* __tsan_default_suppressions() {
  return
      "race:swrast_dri.so\n"
      "race:libopenal.so.1\n";
}

// Shared modules stay loaded until the process ends.  The leak checker runs
// at exit, after libGL has unloaded Mesa's driver: the memory the driver's
// globals still point to (6,931 bytes from SDL_GL_CreateContext) would look
// lost, with stacks that can no longer be named or suppressed.  With the
// module kept, that memory is reachable and nothing needs suppressing.
extern "C" int dlclose(void*) { return 0; }
