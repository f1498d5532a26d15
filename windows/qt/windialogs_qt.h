#pragma once
// The Qt dialogs of the window menu's models (114, 112, 111).

// Registers them as the Qt desktop's runners of their models; the start calls it once.
void RegisterWindowMenuDialogs();
