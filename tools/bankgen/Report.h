#pragma once

#include "BankLayout.h"

#include <string>

namespace bankgen
{

// Prints, for tuning, every take's analysis features and descriptors, the per-surface means and
// ranges, the leave-one-out classifier score and the surface orderings; writes one line per take
// (name, offset, size, strength) to `tablePath` when it is not empty.
void printReport(const std::vector<BankEntryBytes>& entries, const std::string& tablePath);

} // namespace bankgen
