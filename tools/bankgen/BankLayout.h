#pragma once

#include "Encoders.h"
#include "HoofBank.h"

#include <string>
#include <vector>

namespace bankgen
{

// The sizes the shipped bank must have; every program's directory depends on them.
constexpr std::size_t kBankSize = 15'908'752;
constexpr std::size_t kFirstEntrySize = 38'572;
constexpr std::size_t kGeneralSaddleOffset = 13'648'912;
constexpr std::size_t kGeneralSaddleSize = 1'462'080;
constexpr std::size_t kWalkSaddleOffset = 15'110'992;
constexpr std::size_t kWalkSaddleSize = 797'760;

struct BankEntryBytes
{
    std::string name;
    Bytes bytes;
};

// Chooses each hoof take's final length so the 142 WAV files fill exactly the space before the
// saddle recordings: the natural lengths are stretched evenly (more of the decaying tail, never
// beyond 1.45 s), and the last few bytes go into a JUNK chunk.
std::vector<int> fitHoofLengths(const std::vector<HoofTake>& takes);

std::vector<BankEntryBytes> buildBank();

void writeBankFile(const std::vector<BankEntryBytes>& entries, const std::string& path);
void writeDirectorySource(const std::vector<BankEntryBytes>& entries, const std::string& path);

} // namespace bankgen
