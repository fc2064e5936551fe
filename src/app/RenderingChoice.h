// How the window's view is drawn, chosen from what the machine offers before the GUI starts.
#pragma once

// On a machine whose OpenGL is a software rasteriser, or that has none, Qt Quick's software
// backend draws the view (the engine then composites on the CPU as well, its renderers with
// one raster worker each): the same pixels for far less work than rasterising OpenGL on the
// CPU. A GPU keeps the GPU path. A choice already made in the environment (QT_QUICK_BACKEND,
// QSG_RHI_BACKEND) stands. Called in the main process before the application object exists.
void ChooseRendering();
