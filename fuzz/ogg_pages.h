// Fuzz helper for targets that read Ogg streams: mutated pages would mostly
// fail their checksum and never reach the reader's own code, so every whole
// page's checksum is put right before the bytes are read.
#pragma once

#include <ogg/ogg.h>

#include <cstddef>
#include <string>

inline void FixPageChecksums(std::string& bytes) {
  for (std::size_t at = bytes.find("OggS"); at != std::string::npos; at = bytes.find("OggS", at + 1)) {
    if (at + 27 > bytes.size()) break;
    const std::size_t segments = static_cast<unsigned char>(bytes[at + 26]);
    if (at + 27 + segments > bytes.size()) break;
    std::size_t body = 0;
    for (std::size_t i = 0; i < segments; ++i) body += static_cast<unsigned char>(bytes[at + 27 + i]);
    if (at + 27 + segments + body > bytes.size()) break;
    ogg_page page;
    page.header = reinterpret_cast<unsigned char*>(&bytes[at]);
    page.header_len = static_cast<long>(27 + segments);
    page.body = reinterpret_cast<unsigned char*>(&bytes[at + 27 + segments]);
    page.body_len = static_cast<long>(body);
    ogg_page_checksum_set(&page);
  }
}
