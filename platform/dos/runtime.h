// The language run-time of the program: its heap with exact-length blocks,
// run-time errors, the command line, the environment, standard output and the
// end of the program.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/base/pstring.h"

namespace pc {

// Heap blocks are allocated and released with their exact length. Running out
// of the heap ends the program with run-time error 203 (heap overflow);
// releasing a block with a length other than its own is a program fault and
// ends it with run-time error 204 (invalid pointer operation).
void* GetMem(uint16_t size);
void FreeMem(void* block, uint16_t size);
// Bytes of heap in use (tests use it to prove that blocks are released).
uint32_t HeapInUse();

// "Runtime error N" on standard output, then the end of the program with exit code N.
[[noreturn]] void RunError(uint16_t code);

// Ends the program with the exit code: the machine is shut down (window
// closed, low memory detached) and the process exits.
[[noreturn]] void Halt(uint16_t code);
// Called by Halt before the machine goes away; the platform registers its own.
void AtHalt(void (*fn)());

// The command line as DOS gives it: ParamStr(0) is the DOS form of the
// running executable's real path (upper case, '\' separators).
void SetCommandLine(int argc, char** argv);
uint16_t ParamCount();
ShortString ParamStr(uint16_t n);
// The length of parameter n before ParamStr cuts it to a string's 255
// characters: a longer own path has no DOS form that names the program.
std::size_t ParamLength(uint16_t n);

// The DOS environment: the host's variables, and COMSPEC always there: the
// host's COMSPEC when set, else the DOS path of the host's shell ($SHELL,
// else /bin/sh), so the shell task works on any machine.
ShortString GetEnv(std::string_view name);

// Standard output, byte for byte.
void WriteStdout(std::string_view bytes);

}  // namespace pc
