// The menu executable: boot the emulated PC, then run the program on it.
#include "core/startup.h"
#include "platform/devices/machine.h"
#include "platform/sdl/sdl_host.h"

int main(int argc, char** argv) {
    pc::BootMachine(argc, argv, &pc::MakeSdlHost);
    ProgramStart();
}
