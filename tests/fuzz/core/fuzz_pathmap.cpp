// Whatever a table or a user names, a path taken for a folder stays inside that folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/pathmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path(reinterpret_cast<const char*>(data), size);
    // A folder that does not exist, so no file system state changes the outcome.
    static const std::string folder = "/nonexistent-larimos-fuzz/DATA";
    CPathMap map;
    map.SetDrive('C', "/nonexistent-larimos-fuzz");
    std::string mappedFolder, native;
    if (!map.Map(folder, mappedFolder))
        abort();
    if (map.MapInside(folder, path, native) && !PathIsInside(mappedFolder, native))
        abort();
    map.Map(path, native);
    return 0;
}
