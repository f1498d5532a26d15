#include "host/help.h"

std::string HelpFolder(const std::string& helpPath)
{
    const size_t slash = helpPath.find_last_of('/');
    const size_t dot = helpPath.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return helpPath;
    return helpPath.substr(0, dot);
}
