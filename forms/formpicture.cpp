#include "forms/formpicture.h"

#include <utility>

namespace {

CFormPictureLoader& Loader()
{
    static CFormPictureLoader loader;
    return loader;
}

} // namespace

CFormPictureLoader SetFormPictureLoader(CFormPictureLoader loader)
{
    return std::exchange(Loader(), std::move(loader));
}

std::unique_ptr<CHostPicture> LoadFormPicture(const std::string& path)
{
    return Loader() && !path.empty() ? Loader()(path) : nullptr;
}
