// Script texts: any bytes through the parser. A good script gives commands in
// line order, each with at least one step and sound events; a bad one gives
// no commands and an error that names a line of the text.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/script/script.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string base = "/fuzz/base";
    const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;

    std::vector<pc::ScriptCommand> commands;
    std::string error;
    const bool ok = pc::ParseScript(text, base, commands, error);
    if (!ok) {
        fuzz::Check(commands.empty(), "a bad script left commands");
        fuzz::Check(error.rfind("line ", 0) == 0, "the error names no line:", error);
        const int n = std::atoi(error.c_str() + 5);
        fuzz::Check(n >= 1 && n <= lines, "the error names a line outside the text:", error);
        const std::string prefix = "line " + std::to_string(n) + ": ";
        fuzz::Check(error.rfind(prefix, 0) == 0 && error.size() > prefix.size(),
                    "the error says nothing:", error);
        return 0;
    }
    int previous = 0;
    for (const pc::ScriptCommand& c : commands) {
        fuzz::Check(c.line > previous && c.line <= lines, "commands out of line order");
        previous = c.line;
        fuzz::Check(!c.steps.empty(), "a command without steps");
        for (const pc::ScriptStep& step : c.steps) {
            fuzz::Check(!step.empty(), "an empty step");
            for (const pc::ScriptEvent& e : step) {
                switch (e.kind) {
                    case pc::ScriptEvent::kKey:
                        fuzz::Check(e.scan != 0 && e.scan < 0x80, "a key without a scan code");
                        break;
                    case pc::ScriptEvent::kButton:
                        fuzz::Check(e.button == 0 || e.button == 1, "a button other than two");
                        break;
                    case pc::ScriptEvent::kShot:
                    case pc::ScriptEvent::kVram:
                    case pc::ScriptEvent::kText:
                        fuzz::Check(!e.path.empty(), "a dump without a file");
                        break;
                    default:
                        break;
                }
            }
        }
    }
    // The same text parses to the same commands again: nothing is kept
    // between calls.
    std::vector<pc::ScriptCommand> again;
    fuzz::Check(pc::ParseScript(text, base, again, error) && again.size() == commands.size(),
                "a second parse differs");
    return 0;
}
