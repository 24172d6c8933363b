// terminal.h: whether the program's standard error is a terminal, so progress can be
// redrawn in place there and written as plain lines into logs and pipes.
#pragma once

bool StandardErrorIsTerminal();
