// The render interface as a host built by any compiler reads it: every
// operation called by its slot number through the object's tables, with the
// effect each slot's operation has.  Plain C++ without a test framework, so
// that the Windows host under Wine runs the same checks as the Linux tests.
#pragma once

#include <string>
#include <vector>

#include "zemvi_encap/CRenderModuleBase.h"

// What failed, one line each; empty when every slot did what it should.
// dpi: a resolution the module's print modes take.
//
// 32-bit Windows programs may run under an emulator whose threads share one
// thread-area table: once a module's writer thread has started, a structured
// exception unwound on the host's thread reloads another thread's block.  So
// every check here that throws comes before the first job, and a Windows host
// checks each module in a process of its own, NullStreamErrorCode first.
std::vector<std::string> CheckRenderSlots(RenderModuleFactory factory, int dpi);

// SetHost with a null output stream, called through slot 16: the code of the
// CZeltException the host caught, or -1 when none (or something else) came.
long NullStreamErrorCode(RenderModuleFactory factory);
