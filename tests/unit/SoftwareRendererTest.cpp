// IsSoftwareRenderer: the renderer strings of software rasterisers and of GPUs.
#include "app/SoftwareRenderer.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* renderer;
  bool software;
};

const Case kCases[] = {
    {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
    {"softpipe", true},
    {"Software Rasterizer", true},
    {"Google SwiftShader", true},
    {"zink (lavapipe)", true},
    {"D3D12 (Microsoft Basic Render Driver)", true},
    {"GDI Generic", true},
    {"LLVMPIPE (LLVM 11.0.1, 128 bits)", true},
    {"", true},  // no usable OpenGL at all
    {"  ", true},
    {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
    {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
    {"NVIDIA GeForce GTX 1650/PCIe/SSE2", false},
    {"virgl (Intel(R) UHD Graphics 630)", false},  // a virtual machine on its host's GPU
    {"SVGA3D; build: RELEASE;  LLVM;", false},
};

TEST(SoftwareRenderer, TellsSoftwareRasterisersFromGpus) {
  for (const Case& c : kCases) EXPECT_EQ(IsSoftwareRenderer(c.renderer), c.software) << c.renderer;
}

}  // namespace
