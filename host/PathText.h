#pragma once
// A path as kestrum-host takes it: bytes, from the command line to the system call, split and
// joined as bytes (PathBytes.h), and made text only to be shown (shownPath, ShownText.h).
#include "framework/text/ShownText.h"

#include "framework/files/PathBytes.h"
