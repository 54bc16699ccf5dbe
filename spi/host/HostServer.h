// The plug-in host process's side: loads plug-ins of its own processor in
// this process and answers the program's requests for them (HostProtocol.h)
// until the program goes away. Every request is checked before it is used.
#pragma once

#include "platform/process/ChildProcess.h"

namespace quirn {

// Serves requests on channel; the process's exit code: 0 when the program
// closed the channel, 2 when the exchange broke down.
int ServePlugIns(TChannel& channel);

}  // namespace quirn
