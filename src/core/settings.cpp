/*
 * Returns an OptionSettings holding only its member defaults.
 */
#include "core/settings.h"

namespace veltrane {

OptionSettings defaultOptionSettings() { return OptionSettings{}; }

}  // namespace veltrane
