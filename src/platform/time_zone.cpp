#include "platform/time_zone.h"

#include <ctime>

namespace zl {

long StandardBiasMinutes() {
  tzset();
  return timezone / 60;  // seconds west of UTC
}

}  // namespace zl
