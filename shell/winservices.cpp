#include "shell/winservices.h"

namespace {
CWindowServices* g_services = nullptr;
}

void SetWindowServices(CWindowServices* services) { g_services = services; }
CWindowServices* WindowServices() { return g_services; }
