// Whether an OpenGL renderer is software rasterisation on the CPU rather than a GPU.
#pragma once

#include <string_view>

// True for the renderer strings of software rasterisers (Mesa's llvmpipe and softpipe and
// its older swrast, SwiftShader, lavapipe under zink, Windows' basic render driver and GDI
// generic) and for an empty string, which stands for no usable OpenGL at all. A GPU driver
// (one that a virtual machine passes to its host's GPU included) is false.
bool IsSoftwareRenderer(std::string_view glRenderer);
