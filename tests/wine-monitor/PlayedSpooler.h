// The spooler's side of the monitor's spooler calls: printers open for any
// name, jobs have the status given them, port states and job commands are
// recorded, and the bidirectional blocks handed out are counted until freed.
#pragma once

#include <vector>

#include "wine-monitor/PlayedSpoolerTable.h"

class PlayedSpooler {
public:
    struct PortState {
        win::DWORD status;
        win::DWORD severity;
    };
    struct JobCommand {
        win::DWORD jobId;
        win::DWORD command;
    };

    static const PlayedSpoolerTable& Table();
    static std::vector<PortState> PortStates();
    static std::vector<JobCommand> JobCommands();
    static int OpenPrinters();
    // Frees a response and every text in it, as the spooler does after the call.
    static void FreeBidiResponse(win::BIDI_RESPONSE_CONTAINER* response);
    static int BidiBlocksOutstanding();
};
