#include "forms/formpicture.h"

#include "forms/blankrow.h"

// One loader for the cells the storage reads and the ones the editor chooses.
CFormPictureLoader SetFormPictureLoader(CFormPictureLoader loader)
{
    CFormPictureLoader previous = BlankPictureLoader();
    SetBlankPictureLoader(std::move(loader));
    return previous;
}

std::unique_ptr<CHostPicture> LoadFormPicture(const std::string& path)
{
    const CBlankPictureLoader& loader = BlankPictureLoader();
    return loader && !path.empty() ? loader(path) : nullptr;
}
