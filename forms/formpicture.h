#pragma once
// Pictures of picture cells come from a loader that the desktop installs (BMP files through its
// capped reader); without one, no picture is read.
#include <functional>
#include <memory>
#include <string>

#include "host/printing.h"

using CFormPictureLoader = std::function<std::unique_ptr<CHostPicture>(const std::string& path)>;

// Returns the loader installed before.
CFormPictureLoader SetFormPictureLoader(CFormPictureLoader loader);
// None when the file cannot be read as a picture.
std::unique_ptr<CHostPicture> LoadFormPicture(const std::string& path);
