#pragma once
// Help by context id: a folder of HTML files named after the help path ("VEMBA.HLP" gives the
// folder "VEMBA"), "<id>.html" per topic and "index.html" as the contents, shown in the program's
// own viewer. Local files only.
#include <string>

class CHostHelp {
public:
    virtual ~CHostHelp() = default;
    // The help path of the application, a native path; empty: none installed.
    virtual void SetHelpPath(const std::string& path) = 0;
    // The topic of the context; a missing topic shows the contents. `popup` asks for a small window.
    virtual void ShowTopic(int context, bool popup) = 0;
    virtual void ShowContents() = 0;
};

// The folder that holds the topics of a help path: the path without its extension.
std::string HelpFolder(const std::string& helpPath);
