#pragma once

namespace clop
{

// clopwright_droptool --target [--answer copy|move|link|ask] [--into DIR] [--at X Y]: runs the drop
// target until its window is closed; returns the exit status.
int runDropTarget(int argc, char** argv);

} // namespace clop
