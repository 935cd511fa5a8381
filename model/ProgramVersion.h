#pragma once

namespace clop
{

// The program's version, the one place it is written: the window reports it, files record it, and the build
// reads it from here for its own project version.
inline constexpr const char* programVersion = "2.1.0";

} // namespace clop
