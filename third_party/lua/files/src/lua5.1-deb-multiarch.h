/* Debian's module search path names the multiarch triplet; its own build
   generates this header, ours provides it. */
#ifndef QD_LUA_DEB_MULTIARCH_H
#define QD_LUA_DEB_MULTIARCH_H
#define DEB_HOST_MULTIARCH "x86_64-linux-gnu"
#endif
