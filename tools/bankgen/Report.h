#pragma once

#include "BankLayout.h"

#include <string>

namespace bankgen
{

// Prints, for tuning, a Markdown table of every descriptor's mean and range (min–max) per surface,
// the strength ranges, the expected orderings of the surface means, the leave-one-out classifier
// score and the takes it misplaces; writes one line per take (name, offset, size, strength, attack ms,
// centroid, low share, tail share, decay ms) to `tablePath` when it is not empty. Then the clop figures of
// the first 150 ms as surface medians against their limits, and, to `profilePath` when it is not empty,
// the surfaces' median 1/6-octave profiles beside the real hoof's (one band a line, tab-separated).
void printReport(const std::vector<BankEntryBytes>& entries, const std::string& tablePath,
                 const std::string& profilePath);

} // namespace bankgen
