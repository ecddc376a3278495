/*
 * Both directions run through one iconv loop that takes its encoding names as arguments.
 */
#include "texttable/sjis.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace texttable {
namespace {

std::string Convert(const std::string& in, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    throw std::runtime_error(std::string("no conversion from ") + from + " to " + to);
  }
  std::string out;
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char buf[256];
  // A full buf makes iconv stop with E2BIG, having moved src and srcLeft past what it converted,
  // so the next pass resumes there with the whole buffer free again. Other errors throw, and the
  // count of consumed bytes gives the offset of the failing sequence.
  while (srcLeft > 0) {
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buf, dst - buf);
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      iconv_close(cd);
      throw std::runtime_error(std::string("text cannot be converted to ") + to + " at byte " +
                               std::to_string(in.size() - srcLeft));
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::string Utf8ToSjis(const std::string& utf8) { return Convert(utf8, "CP932", "UTF-8"); }

std::string SjisToUtf8(const std::string& sjis) { return Convert(sjis, "UTF-8", "CP932"); }

}  // namespace texttable
