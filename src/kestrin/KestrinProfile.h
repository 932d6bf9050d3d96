/*
 * Declares access to the one constant profile of the kestrin module.
 */
#pragma once

#include "zemvi_encap/ModuleProfile.h"

const ModuleProfile& KestrinProfile();
