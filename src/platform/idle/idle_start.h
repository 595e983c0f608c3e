// nuvo_k48 --idle SECONDS: runs `saver /s` as a child each time the session has been idle
// that long, one saver at a time, until a signal ends it.
#pragma once

#include <string>
#include <vector>

namespace nuvo::idle {

// Status 0 when SIGTERM, SIGINT or SIGHUP ends it (its running saver gets SIGTERM and is
// waited for); 1 with a line on stderr when no idle service can be had or it goes away.
int RunIdleStart(unsigned seconds, const std::string& saverExecutable);

// The whole of `nuvo_k48 --idle SECONDS` (the arguments from argv[1] on): a command line it
// cannot take ends with status 1 and a line on stderr; otherwise it runs this program's own
// executable as the saver.
int RunIdleCommandLine(const std::vector<std::string>& arguments);

}  // namespace nuvo::idle
