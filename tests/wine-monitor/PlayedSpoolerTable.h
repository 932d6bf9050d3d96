// The functions the monitor looks up in spoolss.dll, as the test program that
// plays the spooler gives them to its own spoolss.dll to forward to.
#pragma once

#include "platform/bidi.h"
#include "platform/spooler.h"

struct PlayedSpoolerTable {
    win::OpenPrinterWFn openPrinter;
    win::ClosePrinterFn closePrinter;
    win::GetJobWFn getJob;
    win::SetJobWFn setJob;
    win::SetPortWFn setPort;
    win::RouterAllocBidiResponseContainerFn allocResponse;
    win::RouterAllocBidiMemFn allocMem;
};

using InstallPlayedSpoolerFn = void (*)(const PlayedSpoolerTable* table);
