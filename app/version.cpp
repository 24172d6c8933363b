#include "app/version.h"

#include "duskwave_revision.h"

std::string ProgramVersion() { return std::string(DUSKWAVE_VERSION) + " (" + DUSKWAVE_REVISION + ")"; }
