#pragma once

// The main routine and the main loop (filled in as the subsystems land).
