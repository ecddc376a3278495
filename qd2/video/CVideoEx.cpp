/*
 * Builds the one settings record on first use, with its defaults.
 */
#include "CVideoEx.h"

namespace qd2video {

CVideoEx& VideoEx() {
  static CVideoEx record;
  return record;
}

}  // namespace qd2video
