// The printer whose port and printer data the job start reads.  A setting so
// that an installation can name its own queue.
#pragma once

#include "platform/wintypes.h"

inline constexpr char16_t kDefaultJobStartPrinter[] = u"QV Lumira 4410 Series";

win::WString JobStartPrinterName();
// An empty name restores the default.
void SetJobStartPrinterName(const win::WString& name);
