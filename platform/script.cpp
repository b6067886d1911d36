// Placeholder: the script runner arrives with its own change.
#include "platform/script.h"

namespace pc {
void InitScript() {}
bool ScriptActive() {
    return false;
}
void ScriptOnWaiting() {}
bool ScriptBusy() {
    return false;
}
}  // namespace pc
