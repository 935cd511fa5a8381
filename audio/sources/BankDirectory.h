#pragma once

#include <cstdint>
#include <span>

namespace clop
{

// One entry of sounds.bin: where a complete audio file lies inside the headerless bank.
struct BankEntry
{
    const char* name; // path inside the bank, "/"-separated
    std::int32_t offset;
    std::int32_t size;
};

// The directory of the shipped sounds.bin, generated at build time together with the bank itself.
std::span<const BankEntry> builtInBankDirectory();

} // namespace clop
