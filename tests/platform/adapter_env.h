// Boots a test machine whose video BIOS answers as the adapter named, for the
// life of the object; the destructor boots a default machine again.
#pragma once

#include <cstdlib>

#include "platform/devices/machine.h"

class AdapterEnv {
  public:
    explicit AdapterEnv(const char* name) {
        if (name)
            setenv("DORVEK_ADAPTER", name, 1);
        else
            unsetenv("DORVEK_ADAPTER");
        pc::BootTestMachine();
    }
    ~AdapterEnv() {
        unsetenv("DORVEK_ADAPTER");
        pc::BootTestMachine();
    }
    AdapterEnv(const AdapterEnv&) = delete;
    AdapterEnv& operator=(const AdapterEnv&) = delete;
};
