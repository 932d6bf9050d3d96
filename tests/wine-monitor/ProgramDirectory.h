// The directory of the running program, with its closing '\': the deliverables
// under test sit beside it.
#pragma once

#include <string>

std::wstring ProgramDirectory();
